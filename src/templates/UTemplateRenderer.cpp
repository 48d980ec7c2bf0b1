/*
 * Paints template areas and whole pages with QPainter, for the screen, for thumbnails and for page
 * files. DrawPage fills the page through DrawPageBackground and then hands each area of that page
 * to DrawArea, which picks the painter for the area's kind; RenderPageToFile runs DrawPage into an
 * image sized from a dpi and stores it as BMP or JPEG. Area positions and sizes are multiplied by
 * a scale in canvas pixels per page unit, and a turned area is painted under a rotation about its
 * centre. Each change to the painter's pen, clip or transform sits inside a TSavedState, so the
 * next area starts from the caller's state. Painting also writes back to areas: text areas get
 * their Overflow flag, and an image area whose picture cannot be read may lose it.
 */
#include "UTemplateRenderer.h"

#include "environment/UMessageDialog.h"
#include "foundation/UWholeFile.h"
#include "pictures/UImagingToolkit.h"
#include "templates/UTemplatePlaceholders.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <new>

// One painting path serves the screen, thumbnails and page files: QPainter paints a 30 x 30 cm
// page at 300 dpi well within the time a page file may take, so a second path through the
// imaging library would only give two renderings to keep in step.

namespace ovo {

namespace {

// Used for frame rows -1 tiling, for the quality percent and for the megapixels an area needs in
// print.
constexpr double PrintDpi = 300.0;
constexpr double ScreenDpi = 96.0; // frame rows -2 tile at screen pixels
constexpr double CmPerInch = 2.54;
// One typographic point is 0.35278 mm, so a font's point size times this gives its height in
// tenths of a millimetre.
constexpr double TenthsMmPerPoint = 3.5278;
constexpr double TenthsMmPerCm = 100.0;
// A line counts as overflowing only when its bottom passes the area's height plus this.
constexpr int OverflowSlack = 2; // pixels a text line may reach below its area
// A clip set for an area reaches this many pixels past its right and bottom edges.
constexpr int ClipWidening = 2;
// Both arrow constants are multiplied by the raw LineWidth: a width of 0.1 gives a head 15 pixels
// long and 4 pixels to each side.
constexpr double ArrowLength = 150.0; // pixels per cm of line width
constexpr double ArrowSide = 40.0;
// A display bitmap never holds more than this; a larger area is stretched from it.
constexpr qint64 MaxDisplayPixels = 40'000'000;
// Caps keep pixel sizes derived from huge point sizes or line widths at a scale within what Qt can
// handle.
constexpr int MaxFontPixels = 32'000;
constexpr int MaxPenPixels = 100'000;
// Points are those of the screen the overlays were made for.
constexpr int OverlayFontPixels = 13; // 10 points at 96 dpi
constexpr int CornerFontPixels = 11;  // 8 points
// Fill of the crossed box that marks an image area without a picture.
const QColor Silver(192, 192, 192);
const QString NotEnoughMemory = QStringLiteral("Not enough memory !");

// The painter's state comes back however the painting ends.
class TSavedState {
public:
    // Saves on construction and restores in the destructor, so an exception thrown while painting
    // still restores the state; copying is deleted so that each save has one restore.
    explicit TSavedState(QPainter& painter)
        : Painter(painter)
    {
        Painter.save();
    }
    ~TSavedState() { Painter.restore(); }
    TSavedState(const TSavedState&) = delete;
    TSavedState& operator=(const TSavedState&) = delete;

private:
    QPainter& Painter;
};

// Rounding as the measurements ask: to the nearest, ties to even; kept within int.
int Round(double value)
{
    // NaN and infinities become 0; the clamp keeps the conversion to int defined. Under the
    // default rounding mode 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(value))
        return 0;
    return int(std::nearbyint(std::clamp(value, -1.0e9, 1.0e9)));
}

// Pixel coordinates small enough that sums of two stay within int.
int Coordinate(double value)
{
    // With both operands at most 100,000,000, a sum such as x + width stays below INT_MAX.
    return std::clamp(Round(value), -100'000'000, 100'000'000);
}

int NormalAngle(int degrees)
{
    // Brings any angle into 0..359, negatives included: -90 gives (-90 + 360) % 360 = 270.
    return (degrees % 360 + 360) % 360;
}

bool IsThumbnailMode(TPADrawMode mode)
{
    return mode == dmThumbnail || mode == dmThumbImage || mode == dmThumbImageEx;
}

// Turns counter-clockwise on the page by angle degrees about centre, as the frame handles turn
// an area.
QTransform TurnAbout(const QPointF& centre, int angle)
{
    // Qt's rotate turns clockwise on a y-down canvas, so the angle is negated; translating to the
    // centre and back makes the centre the fixed point.
    return QTransform::fromTranslate(centre.x(), centre.y())
        .rotate(-NormalAngle(angle))
        .translate(-centre.x(), -centre.y());
}

// The rectangle turned by the area's angle about its centre: top left, top right, bottom right,
// bottom left.
QPolygonF TurnedCorners(const QRectF& rect, int angle)
{
    // The corner order is relied on by DrawLine (0 and 2 are opposite corners) and by MarkEmpty's
    // diagonals.
    QPolygonF corners{rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
    if (NormalAngle(angle) == 0)
        return corners;
    return TurnAbout(rect.center(), angle).map(corners);
}

QPointF Middle(const QPointF& a, const QPointF& b)
{
    return (a + b) / 2.0;
}

QPen AreaPen(const TPATemplateArea& area, double scale)
{
    // An invalid line colour means no outline at all, and DrawLine then paints nothing but the
    // arrow fills.
    if (!area.LineColor.isValid())
        return Qt::NoPen;
    QPen pen(area.LineColor);
    // LineWidth times the pixel scale, rounded and kept between 0 and MaxPenPixels.
    pen.setWidthF(std::clamp(Round(double(area.LineWidth) * scale), 0, MaxPenPixels));
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QBrush AreaBrush(const TPATemplateArea& area)
{
    // A transparent area or an invalid background colour leaves the inside unfilled.
    if (area.Transparent || !area.BackgroundColor.isValid())
        return Qt::NoBrush;
    return QBrush(area.BackgroundColor);
}

void DrawRectangle(const TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale)
{
    const QPen pen = AreaPen(area, scale);
    // Half the pen width inset keeps the stroke, which is centred on the path, inside the area's
    // rectangle.
    const double inset = pen.style() == Qt::NoPen ? 0.0 : pen.widthF() / 2.0;
    painter.setPen(pen);
    painter.setBrush(AreaBrush(area));
    painter.drawPolygon(
        TurnedCorners(QRectF(rect).adjusted(inset, inset, -inset, -inset), area.Angle));
}

void DrawEllipse(const TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale)
{
    const QPen pen = AreaPen(area, scale);
    const double inset = pen.style() == Qt::NoPen ? 0.0 : pen.widthF() / 2.0;
    painter.setPen(pen);
    painter.setBrush(AreaBrush(area));
    // The ellipse is not turned by the area's angle; only its rectangle is inset for the pen.
    painter.drawEllipse(QRectF(rect).adjusted(inset, inset, -inset, -inset));
}

void DrawArrow(const TPATemplateArea& area, QPainter& painter, const QPointF& from,
               const QPointF& tip)
{
    // A transparent area gets two open strokes in the current pen; otherwise a triangle filled
    // with the background colour, or unfilled when that colour is invalid, outlined by the pen
    // DrawLine set.
    const TPAArrowHead head = ArrowHead(from, tip, area.LineWidth);
    if (area.Transparent) {
        painter.drawLine(head.Tip, head.Left);
        painter.drawLine(head.Tip, head.Right);
        return;
    }
    painter.setBrush(area.BackgroundColor.isValid() ? QBrush(area.BackgroundColor)
                                                    : QBrush(Qt::NoBrush));
    painter.drawPolygon(QPolygonF{head.Tip, head.Left, head.Right});
}

void DrawLine(const TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale)
{
    // LineDirection picks the ends on the turned rectangle: 0 and any unknown value top left to
    // bottom right, 1 top right to bottom left, 2 the middle of the top edge to the middle of the
    // bottom edge, 3 the middle of the left edge to the middle of the right edge.
    const QPolygonF c = TurnedCorners(QRectF(rect), area.Angle);
    QPointF start = c[0];
    QPointF end = c[2];
    switch (area.LineDirection) {
    case 1:
        start = c[1];
        end = c[3];
        break;
    case 2:
        start = Middle(c[0], c[1]);
        end = Middle(c[3], c[2]);
        break;
    case 3:
        start = Middle(c[0], c[3]);
        end = Middle(c[1], c[2]);
        break;
    default:
        break;
    }
    QPen pen = AreaPen(area, scale);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawLine(start, end);
    // Arrow 1 puts its tip at the start point, arrow 2 at the end point.
    if (area.LineArrow1 == 1)
        DrawArrow(area, painter, end, start);
    if (area.LineArrow2 == 1)
        DrawArrow(area, painter, start, end);
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Lines of the wrapped text one at a time, so that a long text is wrapped only as far as it is
// shown. Widths in the measuring font's pixels (tenths of a millimetre).
class TLineWrapper {
public:
    // Holds the paragraphs and metrics by reference: both must outlive the wrapper, as
    // DrawTextArea's locals do.
    TLineWrapper(const QStringList& paragraphs, const QFontMetricsF& metrics, double width)
        : Paragraphs(paragraphs)
        , Metrics(metrics)
        , Width(width)
    {
    }

    // Gives one line per call and false once every paragraph is used up. An empty paragraph yields
    // exactly one empty line; Started records that a paragraph's first line was handed out so the
    // empty case is not repeated.
    bool Next(QString& line)
    {
        while (Index < Paragraphs.size()) {
            const QString& text = Paragraphs[Index];
            if (Position == 0 && !Started) {
                Started = true;
                if (text.isEmpty()) {
                    NextParagraph();
                    line.clear();
                    return true;
                }
            }
            // A paragraph whose last word has been taken moves on without yielding a further line.
            if (Position >= text.size()) {
                NextParagraph();
                continue;
            }
            line = TakeLine(text);
            return true;
        }
        return false;
    }

private:
    void NextParagraph()
    {
        ++Index;
        Position = 0;
        Started = false;
    }

    // Words with their hyphen, then the blanks after them; breaks fall after the blanks.
    QString TakeLine(const QString& text)
    {
        // A word ends after a hyphen, so "well-known" can break as "well-" and "known". The first
        // word of a line is taken even when it is wider than Width, so each call moves Position
        // forward and a single long word is never split.
        const qsizetype n = text.size();
        const qsizetype begin = Position;
        qsizetype end = begin;
        qsizetype shownEnd = begin;
        double used = 0.0;
        while (end < n) {
            qsizetype at = end;
            while (at < n && !IsBlank(text[at]) && text[at] != QLatin1Char('-'))
                ++at;
            if (at < n && text[at] == QLatin1Char('-'))
                ++at;
            const qsizetype wordEnd = at;
            while (at < n && IsBlank(text[at]))
                ++at;
            const double word = Metrics.horizontalAdvance(text.mid(end, wordEnd - end));
            // Adding a word that would pass Width ends the line, unless the line has no word yet.
            if (end > begin && used + word > Width)
                break;
            // Blanks after a word count at the width of one space each toward the line's width but
            // are left out of the line's text, since shownEnd stops at the word.
            used += word + Metrics.horizontalAdvance(QLatin1Char(' ')) * double(at - wordEnd);
            shownEnd = wordEnd;
            end = at;
        }
        // The next line starts after the blanks, so a break never puts blanks at the start of a
        // line.
        Position = end;
        return text.mid(begin, shownEnd - begin);
    }

    const QStringList& Paragraphs;
    const QFontMetricsF& Metrics;
    double Width;
    qsizetype Index = 0;
    qsizetype Position = 0;
    bool Started = false;
};

// The characters of a long line that can reach from .. to, with two more each side for
// overhanging glyphs; x moves from the line's start to theirs. A text of one endless word
// then costs what is shown of it.
QString VisiblePart(const QString& line, const QFontMetricsF& metrics, double from, double to,
                    double& x)
{
    // Lines of up to 256 characters are drawn whole; only longer ones are cut down.
    constexpr qsizetype Short = 256;
    constexpr qsizetype Overhang = 2;
    const qsizetype n = line.size();
    if (n <= Short)
        return line;
    qsizetype first = 0;
    // Skips characters whose right edge lies left of from, adding their advance to x so the kept
    // part is drawn where it would be in the whole line.
    while (first < n && x + metrics.horizontalAdvance(line[first]) < from)
        x += metrics.horizontalAdvance(line[first++]);
    for (qsizetype k = 0; k < Overhang && first > 0; ++k)
        x -= metrics.horizontalAdvance(line[--first]);
    // Backs up one more when the cut would start on the second half of a surrogate pair, so no
    // character is split.
    if (first > 0 && line[first].isLowSurrogate())
        x -= metrics.horizontalAdvance(line[--first]);
    qsizetype last = first;
    double at = x;
    while (last < n && at <= to)
        at += metrics.horizontalAdvance(line[last++]);
    // Two more characters after the last one reaching past to, and the second half of a pair that
    // would be cut off.
    last = std::min(n, last + Overhang);
    if (last < n && line[last - 1].isHighSurrogate())
        ++last;
    return line.mid(first, last - first);
}

void DrawTextArea(TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale)
{
    // Placeholders are replaced only for an area that has an Owner template; otherwise the raw
    // lines are shown. Tabs become single spaces before wrapping.
    QStringList paragraphs = area.Owner ? ShownText(*area.Owner, area) : area.Text.Lines;
    for (QString& paragraph : paragraphs)
        paragraph.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const int angle = NormalAngle(area.Angle);
    const bool turned = angle != 0;

    const QColor background = area.Text.BackgroundColor;
    // The text background is painted for a turned area even when the text is blank; an unturned
    // area with blank text gets none.
    if (background.isValid()
        && (turned || !paragraphs.join(QLatin1Char(' ')).trimmed().isEmpty())) {
        painter.setPen(QPen(background));
        painter.setBrush(background);
        painter.drawPolygon(TurnedCorners(QRectF(rect), angle));
    }

    const double points = std::min(area.Text.Font.pointSizeF(), 2000.0);
    if (!(points > 0.0))
        return;
    // Points to canvas pixels with scale in pixels per centimetre: 12 points at scale 100 gives 12
    // * 100 * 2.54 / 72 = 42.33, so 42 pixels. Below 2 pixels nothing is drawn.
    const int drawPixels = std::min(Round(points * scale * CmPerInch / 72.0), MaxFontPixels);
    if (drawPixels < 2)
        return;

    // Wrapping is done in tenths of a millimetre, so that the lines break alike at any scale.
    QFont measure = area.Text.Font;
    // The measuring font is sized in tenths of a millimetre: 12 points gives 12 * 3.5278 = 42.3,
    // so 42. toPixels turns these units into canvas pixels, since a tenth of a millimetre is a
    // hundredth of a centimetre.
    measure.setPixelSize(std::max(1, Round(points * TenthsMmPerPoint)));
    const QFontMetricsF metrics(measure);
    const double toPixels = scale / TenthsMmPerCm;
    const double lineHeight = metrics.height() * toPixels;
    if (!(lineHeight > 0.0))
        return;

    // Only lines that can be seen, and the one that tells whether the text overflows.
    const double height = rect.height();
    // Example: a 100-pixel-high area with 30-pixel lines wraps floor(102 / 30) + 2 = 5 lines, so
    // the line after the last one shown is always wrapped and can mark the overflow.
    const double seen = std::floor((height + OverflowSlack) / lineHeight) + 2.0;
    const qsizetype wanted = qsizetype(std::min(seen, 1.0e6));
    QStringList lines;
    // Wrap width is the area's width in centimetres times 100, in the measuring font's units.
    TLineWrapper wrapper(paragraphs, metrics, double(area.Width) * TenthsMmPerCm);
    QString line;
    while (lines.size() < wanted && wrapper.Next(line))
        lines << line;

    QFont font = area.Text.Font;
    font.setPixelSize(drawPixels);
    // Metrics of the drawing font on the painter's device, used for the baseline and for cutting
    // long lines.
    const QFontMetricsF drawn(font, painter.device());
    painter.setFont(font);
    painter.setPen(area.Text.FontColor.isValid() ? area.Text.FontColor : QColor(Qt::black));
    // Combined with the existing transform, so a page offset or scale set by the caller is kept.
    if (turned)
        painter.setTransform(TurnAbout(QRectF(rect).center(), angle), true);

    // What of the text's own coordinates can reach the canvas at all.
    QRectF visible = painter.combinedTransform().inverted().mapRect(
        QRectF(0, 0, painter.device()->width(), painter.device()->height()));
    if (painter.hasClipping())
        visible &= painter.clipBoundingRect();

    // Vertical alignment 2 centres the text only when it has exactly one line; several lines
    // always start at the top.
    const bool centred = area.Text.VerticalAlignment == 2 && lines.size() == 1;
    // Overflow is reset on each paint, so it tells about the last painting only.
    area.Overflow = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double top = centred ? (height - lineHeight) / 2.0 : double(i) * lineHeight;
        // A turned text stops at the first overflowing line; an unturned one still draws the lines
        // the clip cuts until a line starts below the slack.
        if (top + lineHeight > height + OverflowSlack) {
            area.Overflow = true;
            if (turned)
                break;
        }
        if (top >= height + OverflowSlack)
            break;
        const double y = rect.y() + top;
        // Lines wholly above or below what can reach the canvas are skipped but still counted for
        // position.
        if (y > visible.bottom() || y + lineHeight < visible.top())
            continue;
        double left = 0.0;
        // Alignment 1 is right and 2 is centred, both measured in the measuring font and scaled;
        // any other value is left aligned.
        if (area.Text.Alignment == 1 || area.Text.Alignment == 2) {
            const double width = metrics.horizontalAdvance(lines[i]) * toPixels;
            left = area.Text.Alignment == 1 ? rect.width() - width : (rect.width() - width) / 2.0;
        }
        double x = rect.x() + left;
        const QString shown = VisiblePart(lines[i], drawn, visible.left(), visible.right(), x);
        painter.drawText(QPointF(x, y + drawn.ascent()), shown);
    }
}

// A bitmap no larger than twice the canvas each way and MaxDisplayPixels: an area far larger
// than what it is painted on is stretched from less.
QSize Bounded(const QSize& size, const QPaintDevice* device)
{
    // Example: a 5000 x 3000 bitmap on a 1000 x 800 canvas gets f = 2000 / 5000 = 0.4, so 2000 x
    // 1200; the pixel cap only shrinks it further above 40,000,000 pixels.
    double f = 1.0;
    if (device) {
        const double side = 2.0 * std::max({device->width(), device->height(), 1});
        f = std::min(f, side / std::max(size.width(), size.height()));
    }
    const double pixels = double(size.width()) * double(size.height()) * f * f;
    if (pixels > double(MaxDisplayPixels))
        f *= std::sqrt(double(MaxDisplayPixels) / pixels);
    // Never enlarges: a factor of 1 or more returns the size asked for.
    if (f >= 1.0)
        return size;
    return QSize(std::max(1, int(size.width() * f)), std::max(1, int(size.height() * f)));
}

void MarkEmpty(QPainter& painter, const QRect& rect, int angle)
{
    // Areas with no width or height get no mark.
    if (rect.width() < 1 || rect.height() < 1)
        return;
    const TSavedState saved(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The outline on the area's outermost pixels.
    const QPolygonF c =
        TurnedCorners(QRectF(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1), angle);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Silver);
    painter.drawPolygon(c);
    painter.drawLine(c[0], c[2]);
    painter.drawLine(c[1], c[3]);
}

QFont OverlayFont(int pixels)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    return font;
}

void DrawQualityOverlay(TPATemplateArea& area, QPainter& painter, const QRect& rect)
{
    TPImage& picture = *area.Picture;
    // The picture's header is read on demand, since its pixel size is needed below.
    if (!picture.InfoRead())
        picture.ReadInfo();
    // Percent 0, when the picture's width is unknown or the area has no width, means no overlay.
    const int percent = QualityPercent(area.Width, QualitySourceWidth(area));
    if (percent <= 0)
        return;
    const QFont font = OverlayFont(OverlayFontPixels);
    const QFontMetrics metrics(font, painter.device());
    const int line = metrics.height(); // of "M": a line of the font
    const int bottom = rect.y() + rect.height();
    const auto width = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    const int available = rect.width() - 1;
    // Pixels the area needs at print resolution: 10 x 15 cm needs 1181.1 x 1771.7, about 2,092,530
    // pixels, shown as 2.0.
    const double needed =
        (PrintDpi * area.Width / CmPerInch) * (PrintDpi * area.Height / CmPerInch);
    const QString lines[3] = {
        QStringLiteral(" ") + QString() + QStringLiteral(" (") + QString::number(percent)
            + QStringLiteral("%)"),
        MegapixelLabel(needed, available, width),
        MegapixelLabel(double(picture.PixelWidth) * double(picture.PixelHeight), available, width),
    };

    const TSavedState saved(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QualityColor(percent));
    // Three lines stacked at the bottom of the area in a box coloured by the quality level; each
    // label is the longest of its forms that fits the box's width.
    const int boxHeight = 3 * line + 4;
    painter.drawRect(QRect(rect.x(), bottom - boxHeight, rect.width() - 1, boxHeight - 1));
    painter.setFont(font);
    for (int i = 0; i < 3; ++i) {
        const int top = bottom - ((3 - i) * line + 3);
        painter.drawText(QPoint(rect.x() + 1, top + metrics.ascent()), lines[i]);
    }
}

void DrawTiles(QPainter& painter, const QRect& rect, const QImage& bitmap, const QSizeF& tile)
{
    // Whole tiles plus one each way, so the tiles reach past the area's right and bottom edges;
    // the clip set by DrawArea or DrawImageArea cuts them off.
    const QSize count = TileCount(QSizeF(rect.size()), tile);
    if (count.isEmpty())
        return;
    // One brush for all tiles: the work is that of the pixels covered, not of the tiles.
    QBrush brush(bitmap);
    // The tiles start one pixel below the area's top.
    const QPointF origin(rect.x(), rect.y() + 1);
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y())
                           .scale(tile.width() / bitmap.width(), tile.height() / bitmap.height()));
    painter.fillRect(
        QRectF(origin, QSizeF(count.width() * tile.width(), count.height() * tile.height())),
        brush);
}

void DrawImageArea(TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale,
                   TPADrawMode mode, bool quality, bool markEmpty,
                   const TPAAdjustments* adjustments)
{
    const int angle = NormalAngle(area.Angle);
    // Empty areas are marked in the thumbnail and thumb-image modes, and in normal mode only when
    // markEmpty is asked for.
    const bool marks =
        mode == dmThumbnail || mode == dmThumbImage || (mode == dmNormal && markEmpty);
    if (!area.Picture) {
        // An empty area with a mask is left unmarked.
        if (!area.Mask && marks)
            MarkEmpty(painter, rect, angle);
        return;
    }
    if (rect.width() < 1 || rect.height() < 1)
        return;
    try {
        // Frame rows -1 and -2 tile the picture's cropped part at print or screen pixel size; any
        // other value stretches one bitmap over the whole area.
        const double pixel = TilePixel(area.FrameRows, scale);
        QSizeF tile;
        QSize wanted = rect.size();
        if (pixel > 0.0) {
            const QRect part = SourcePart(area.Crop, ShownSize(*area.Picture));
            tile = QSizeF(part.width() * pixel, part.height() * pixel);
            // In tile mode the bitmap is asked for at one tile's size, not the area's size, then
            // bounded against the canvas.
            wanted = QSize(std::max(1, Round(tile.width())), std::max(1, Round(tile.height())));
        }
        wanted = Bounded(wanted, painter.device());

        const QImage bitmap = AreaBitmap(area, wanted, mode, adjustments);

        const TSavedState saved(painter);
        if (angle != 0)
            painter.setTransform(TurnAbout(QRectF(rect).center(), angle), true);
        if (pixel > 0.0) {
            // Turned areas get no clip in DrawArea, so the tiles' overhang is clipped here under
            // the rotation.
            if (angle != 0)
                painter.setClipRect(rect.adjusted(0, 0, ClipWidening, ClipWidening),
                                    Qt::IntersectClip);
            DrawTiles(painter, rect, bitmap, tile);
        } else {
            painter.drawImage(QRectF(rect), bitmap);
        }
    } catch (const TImagingException&) {
        // A picture of the layout that cannot be read is dropped; a shared one stays for its
        // owner to decide.
        if (area.OwnsPicture)
            area.Picture.reset();
        area.Cache.Clear();
        if (marks)
            MarkEmpty(painter, rect, angle);
        return;
    }
    // Only image areas, not backgrounds, get the quality overlay; a failure there leaves the
    // picture already painted.
    if (quality && area.Kind == akImage) {
        try {
            DrawQualityOverlay(area, painter, rect);
        } catch (const TImagingException&) {
            // No verdict without the picture's size.
        }
    }
}

void DrawCornerMark(QPainter& painter, const QRect& page, int count)
{
    // A square of a third of the page's width in its top right corner, crossed from corner to
    // corner, with the page count in its lower left quarter; pages under 12 pixels wide get none.
    const int side = page.width() / 3;
    if (side < 4)
        return;
    const QRect square(page.x() + page.width() - side, page.y(), side, side);
    const TSavedState saved(painter);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(Qt::black, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::white);
    // A 2-pixel pen on these edges covers the square's two outermost pixels.
    const QRectF inner = QRectF(square).adjusted(1, 1, -1, -1);
    painter.drawRect(inner);
    painter.drawLine(inner.topLeft(), inner.bottomRight());
    painter.setFont(OverlayFont(CornerFontPixels));
    painter.drawText(QRect(square.x() + 2, square.y() + side / 2, side / 2, side / 2 - 2),
                     Qt::AlignCenter, QString::number(count));
}

void SetHints(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

bool Drawable(const TPATemplateArea& area)
{
    // Areas with infinite, NaN or negative sizes are not painted at all.
    return std::isfinite(area.Left) && std::isfinite(area.Top) && std::isfinite(area.Width)
           && std::isfinite(area.Height) && area.Width >= 0 && area.Height >= 0;
}

} // namespace

// Area units times the scale, offset by origin, each value clamped by Coordinate. With scale 100
// and origin (0, 0), an area at 2 with width 5 gives x = 200 and width 500.
QRect AreaRect(const TPATemplateArea& area, const QPointF& origin, double scaleX, double scaleY)
{
    const double width = double(area.Width) * scaleX;
    const double height = double(area.Height) * scaleY;
    return QRect(Coordinate(origin.x() + double(area.Left) * scaleX),
                 Coordinate(origin.y() + double(area.Top) * scaleY), Coordinate(width),
                 Coordinate(height));
}

void DrawArea(TPATemplateArea& area, QPainter& painter, const QRect& rect, double scale,
              TPADrawMode mode, bool quality, bool markEmpty, const TPAAdjustments* adjustments)
{
    // A scale that is zero, negative, NaN or infinite paints nothing.
    if (!Drawable(area) || !(scale > 0.0) || !std::isfinite(scale))
        return;
    const TSavedState saved(painter);
    SetHints(painter);
    // Only unturned areas are clipped to their rectangle here; a turned one would lose its corners
    // to an unturned clip.
    if (NormalAngle(area.Angle) == 0)
        painter.setClipRect(rect.adjusted(0, 0, ClipWidening, ClipWidening), Qt::IntersectClip);
    try {
        switch (area.Kind) {
        case akImage:
        case akBackground:
            DrawImageArea(area, painter, rect, scale, mode, quality, markEmpty, adjustments);
            break;
        case akText:
            DrawTextArea(area, painter, rect, scale);
            break;
        case akLine:
            DrawLine(area, painter, rect, scale);
            break;
        case akRectangle:
            DrawRectangle(area, painter, rect, scale);
            break;
        case akEllipse:
            DrawEllipse(area, painter, rect, scale);
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // One area that cannot be painted leaves the others.
    }
}

bool DrawPageBackground(const TPATemplate& layout, int page, QPainter& painter, const QRect& target,
                        TPADrawMode mode)
{
    // False tells DrawPage to paint no areas: an empty target, or a page size that is not positive
    // and finite, for which the target is filled with the page colour first.
    if (target.isEmpty())
        return false;
    const QSizeF size = layout.PageSize(page);
    const QColor pageColour = layout.PageSettings.BackgroundColor.isValid()
                                  ? layout.PageSettings.BackgroundColor
                                  : Qt::white;
    const TSavedState saved(painter);
    painter.setClipRect(target, Qt::IntersectClip);
    SetHints(painter);
    if (!(size.width() > 0.0) || !(size.height() > 0.0) || !std::isfinite(size.width())
        || !std::isfinite(size.height())) {
        painter.fillRect(target, pageColour);
        return false;
    }
    if (TPATemplateArea* background = layout.BackgroundFor(page)) {
        // The background area's own colour wins over the page colour, and its picture, if any, is
        // stretched or tiled over the whole target without quality overlay or empty mark.
        painter.fillRect(target, background->Color.isValid() ? background->Color : pageColour);
        if (background->Picture) {
            const TSavedState picture(painter);
            try {
                DrawImageArea(*background, painter, target, target.width() / size.width(), mode,
                              false, false, nullptr);
            } catch (const std::exception&) {
                // The colour stays.
            }
        }
    } else {
        painter.fillRect(target, pageColour);
    }
    return true;
}

void DrawPage(const TPATemplate& layout, int page, QPainter& painter, const QRect& target,
              TPADrawMode mode, bool quality)
{
    if (!DrawPageBackground(layout, page, painter, target, mode))
        return;
    const QSizeF size = layout.PageSize(page);
    const TSavedState saved(painter);
    painter.setClipRect(target, Qt::IntersectClip);
    SetHints(painter);
    // Horizontal and vertical scales may differ when the target's proportions differ from the
    // page's; fonts, pens and tiles use scaleX only.
    const double scaleX = target.width() / size.width();
    const double scaleY = target.height() / size.height();
    for (const auto& area : layout.Areas) {
        // Background and page areas are left out here, as the background was painted already.
        // Areas are painted in the order of layout.Areas, later ones over earlier ones.
        if (area->Page != page || area->Kind == akBackground || area->Kind == akPage)
            continue;
        DrawArea(*area, painter, AreaRect(*area, target.topLeft(), scaleX, scaleY), scaleX, mode,
                 quality);
    }

    // The corner mark with the page count only goes on thumbnails of layouts with more than one
    // page.
    if (IsThumbnailMode(mode)) {
        const int pages = layout.PageCount();
        if (pages > 1)
            DrawCornerMark(painter, target, pages);
    }
}

bool RenderPageToFile(const TPATemplate& layout, int page, const QString& path, int dpi,
                      int jpegQuality)
{
    const QSizeF size = layout.PageSize(page);
    const double perCm = dpi / CmPerInch;
    // Page size times pixels per centimetre: a 30 x 30 cm page at 300 dpi is 30 * 118.11 = 3543
    // pixels each way.
    const double width = std::round(size.width() * perCm);
    const double height = std::round(size.height() * perCm);
    if (!(dpi > 0) || !(width >= 1.0) || !(height >= 1.0))
        return false;
    QImage image;
    // Sizes above the bitmap limit, and an allocation that fails, both show the memory message
    // rather than painting.
    if (width * height <= double(MaxPageBitmapPixels) && width <= 1.0e6 && height <= 1.0e6)
        image = QImage(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) {
        ShowMessageDialog(NotEnoughMemory, mkError, mbOK);
        return false;
    }
    // Dots per metre from dpi: 300 dpi gives 11,811.
    const int dotsPerMeter = Round(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    try {
        {
            // The painter lives in its own block so that painting ends before the image is
            // encoded.
            QPainter painter(&image);
            DrawPage(layout, page, painter, image.rect(), dmQuality, false);
        }
        const bool bitmap =
            QFileInfo(path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // The image is encoded into memory first, so an encoding failure returns false before the
        // file is written.
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, bitmap ? "bmp" : "jpeg");
        if (!bitmap)
            writer.setQuality(std::clamp(jpegQuality, 1, 100));
        // Both writers store an opaque 32-bit bitmap with 24 bits per pixel.
        if (!writer.write(image))
            return false;
        buffer.close();
        return WriteWholeFile(path, bytes);
    } catch (const std::bad_alloc&) {
        ShowMessageDialog(NotEnoughMemory, mkError, mbOK);
        return false;
    }
}

TPAArrowHead ArrowHead(const QPointF& from, const QPointF& tip, float lineWidth)
{
    // Length and half-width of the head are rounded from the line width in its own units and not
    // scaled.
    const double length = Round(double(lineWidth) * ArrowLength);
    const double side = Round(double(lineWidth) * ArrowSide);
    QPointF along = tip - from;
    const double norm = std::hypot(along.x(), along.y());
    // A zero-length line points its head along +x instead of dividing by zero.
    along = norm > 0.0 ? along / norm : QPointF(1.0, 0.0);
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * length;
    return TPAArrowHead{tip, base + across * side, base - across * side};
}

QSize TileCount(const QSizeF& area, const QSizeF& tile)
{
    if (!(tile.width() > 0.0) || !(tile.height() > 0.0) || area.width() < 0 || area.height() < 0)
        return QSize();
    // Example: an area 100 wide with 30-wide tiles gives round(3.33) + 1 = 4 tiles, 120 pixels. A
    // missing or non-positive tile, or a negative area, gives an empty size and no tiles.
    return QSize(Round(area.width() / tile.width()) + 1, Round(area.height() / tile.height()) + 1);
}

double TilePixel(int frameRows, double scale)
{
    // Canvas pixels per picture pixel: at scale 100 pixels per cm, -1 gives 100 * 2.54 / 300 =
    // 0.847 and -2 gives 2.646. Other values give 0, meaning stretch instead of tile.
    if (frameRows == -1)
        return scale * CmPerInch / PrintDpi;
    if (frameRows == -2)
        return scale * CmPerInch / ScreenDpi;
    return 0.0;
}

int QualityPercent(float areaWidth, int sourceWidth)
{
    if (sourceWidth <= 0 || !(areaWidth > 0.0f) || !std::isfinite(areaWidth))
        return 0;
    // Example: 3000 source pixels cover 3000 / 300 * 2.54 = 25.4 cm in print. An area 12.7 cm wide
    // gives ratio 50 and 200 percent; 50.8 cm gives ratio 200 and 50 percent.
    const double printed = sourceWidth / PrintDpi * CmPerInch; // cm at print resolution
    const int ratio = std::max(1, Round(double(areaWidth) * 100.0 / printed));
    return Round(10000.0 / ratio);
}

int QualitySourceWidth(const TPATemplateArea& area)
{
    // A crop wider than zero supplies the width, plus one; without one the picture's full pixel
    // width is used.
    if (area.Crop.width() >= 1)
        return area.Crop.width() + 1;
    return area.Picture ? area.Picture->PixelWidth : 0;
}

TPAQualityLevel QualityLevel(int percent)
{
    // 62 and above is good, 44 to 61 fair, below 44 poor; zero and negative percents count as
    // poor.
    return percent >= 62   ? TPAQualityLevel::Good
           : percent >= 44 ? TPAQualityLevel::Fair
                           : TPAQualityLevel::Poor;
}

QColor QualityColor(int percent)
{
    switch (QualityLevel(percent)) {
    case TPAQualityLevel::Good:
        return QColor(0, 255, 0);
    case TPAQualityLevel::Fair:
        return QColor(255, 255, 0);
    case TPAQualityLevel::Poor:
        break;
    }
    return QColor(255, 0, 0);
}

double Megapixels(double pixelCount)
{
    // Tenths of a mebipixel with 0.5 added before rounding to nearest: 3,000,000 pixels is 28.61 +
    // 0.5 = 29.11, shown as 2.9.
    return std::nearbyint(pixelCount / 1048576.0 * 10.0 + 0.5) / 10.0;
}

QString MegapixelLabel(double pixelCount, int available,
                       const std::function<int(const QString&)>& textWidth)
{
    const QString value =
        QString::number(Megapixels(pixelCount), 'f', QLocale::FloatingPointShortest);
    const QString candidates[] = {
        QStringLiteral(" ") + value + QStringLiteral(" MPixel"),
        QStringLiteral(" ") + value + QStringLiteral(" MP"),
        value + QStringLiteral(" MPixel"),
        value + QStringLiteral(" MP"),
        value,
    };
    // Tried from longest to shortest, leading blank and full unit first; an empty string when even
    // the bare number does not fit.
    for (const QString& candidate : candidates)
        if (textWidth(candidate) <= available)
            return candidate;
    return QString();
}

} // namespace ovo
