/*
 * Checks the template renderer by painting into images and reading back pixels. Render paints a
 * whole page through DrawPage and RenderArea paints one area through DrawArea. Both paint into a
 * white RGB32 image, and the tests compare pixels by colour within a tolerance or count dark
 * pixels in a region. The calculation helpers for print quality, megapixel labels, tiling, arrow
 * heads and the bitmap cache counters are checked with worked numbers. Each test builds its own
 * TPATemplate, and the picture files are written under Env.Root(). A pixel position follows from
 * the page size in cm and the image size in pixels; for example, a 12 cm page painted at 240
 * pixels is 20 pixels per cm.
 */
#include "templates/UTemplateRenderer.h"

#include "templates/UPATemplate.h"

#include "LayoutFixture.h"
#include "TestHelpers.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <memory>

using namespace ovo;
using namespace ovo::test;

namespace {

const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);
const QColor Blue(0, 0, 255);
const QColor Yellow(255, 255, 0);
const QColor White(255, 255, 255);
const QColor Black(0, 0, 0);
const QColor SilverGrey(192, 192, 192);
// One step below pure green in the green channel. Near with a tolerance of 2 can tell it from
// Green, which the transparent-colour test needs.
const QColor KeyGreen(0, 254, 0);

// Each channel on its own must lie within the tolerance. The default of 12 lets antialiased edges
// and JPEG noise pass, while a pixel mixed with another colour fails.
bool Near(QRgb pixel, const QColor& colour, int tolerance = 12)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance
           && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Uses Qt's weighted grey, so pure red and pure blue also count as ink, not only black. The
// ink-counting tests therefore draw black on white or count regions where nothing else is painted.
bool Inked(QRgb pixel)
{
    return qGray(pixel) < 128;
}

// The region is first cut to the image, so regions that reach past an edge are allowed. A region
// wholly outside the image counts 0.
int InkIn(const QImage& image, const QRect& region)
{
    int count = 0;
    const QRect inside = region.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += Inked(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// Gives a pixel as "(r, g, b)" for the failure messages after EXPECT.
std::string Describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(qRed(pixel))
        .arg(qGreen(pixel))
        .arg(qBlue(pixel))
        .toStdString();
}

// Holds no state of its own beyond OvoTest's Env. Every helper builds images or areas afresh, so
// tests share nothing except the files under Env.Root().
class TemplateRendererTest : public OvoTest {
protected:
    // A picture file of exact colours: PNG keeps them.
    QString Picture(const QString& name, const vips::VImage& image) const
    {
        // libvips picks the file format from the suffix, so a name ending in ".png" gives a
        // lossless file whose colours read back exactly.
        const QString path = Env.Root() + QLatin1Char('/') + name;
        image.write_to_file(QFile::encodeName(path).constData());
        return path;
    }

    // The colour's channels are passed as doubles because FlatPicture takes band values.
    QString FlatPng(const QString& name, int width, int height, const QColor& colour) const
    {
        return Picture(name, FlatPicture(width, height,
                                         {double(colour.red()), double(colour.green()),
                                          double(colour.blue())}));
    }

    // The rectangle is in centimetres and is copied into the area's float fields without scaling;
    // the pixel position depends only on the page size and the render size.
    static TPATemplateArea* Area(TPATemplate& layout, int kind, int page, const QRectF& cm)
    {
        TPATemplateArea* area = layout.AddArea(kind, page);
        area->Left = float(cm.left());
        area->Top = float(cm.top());
        area->Width = float(cm.width());
        area->Height = float(cm.height());
        return area;
    }

    // The true flag makes the area own the picture. The broken-file test relies on owned pictures
    // being the ones the renderer may drop.
    static void Show(TPATemplateArea* area, const QString& path)
    {
        area->SetPicture(std::make_shared<TPImage>(path), true);
    }

    // The page painted at size on white.
    static QImage Render(const TPATemplate& layout, int page, const QSize& size,
                         TPADrawMode mode = dmNormal, bool quality = false)
    {
        // The image is filled with white before painting, so anything the page or its areas leave
        // unpainted reads as White.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawPage(layout, page, painter, image.rect(), mode, quality);
        return image;
    }

    // One area painted on its own into rect at scale.
    static QImage RenderArea(TPATemplateArea& area, const QSize& size, const QRect& rect,
                             double scale, TPADrawMode mode = dmNormal, bool markEmpty = false,
                             const TPAAdjustments* adjustments = nullptr)
    {
        // Paints one area with no page behind it. rect is the area's pixel rectangle and scale is
        // pixels per cm, for example 20.0 for a 5 cm area drawn 100 pixels wide.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawArea(area, painter, rect, scale, mode, false, markEmpty, adjustments);
        return image;
    }

    // A 12 x 12 cm page, white unless said otherwise.
    static void SquarePage(TPATemplate& layout, const QColor& colour = White)
    {
        // Painted at 240 x 240 pixels this page gives 20 pixels per cm, which most of the tests
        // below assume.
        layout.PageSettings.Width = 12;
        layout.PageSettings.Height = 12;
        layout.PageSettings.BackgroundColor = colour;
    }
};

TEST_F(TemplateRendererTest, QualityOfACropInATenCentimetreAreaIsJudgedAtThreeHundredDpi)
{
    struct Case {
        int cropWidth;
        int percent;
        QColor colour;
    };
    // A 10 cm area at 300 dpi needs 1181 source pixels. Each crop width adds one pixel through
    // QualitySourceWidth, so 1181 gives 1182 and 100 percent, while 599 gives 600 and 51.
    const Case cases[] = {{1181, 100, Green}, {599, 51, Yellow}, {300, 26, Red}};
    const QString path = FlatPng(QStringLiteral("grey.png"), 1300, 1000, QColor(128, 128, 128));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cropWidth);
        TPATemplate layout;
        SquarePage(layout);
        TPATemplateArea* area = Area(layout, akImage, 1, QRectF(1, 1, 10, 8));
        Show(area, path);
        area->Crop = QRect(10, 10, c.cropWidth, 800);
        // The width used for quality is the crop's width plus one, not the picture's width.
        EXPECT_EQ(QualitySourceWidth(*area), c.cropWidth + 1);
        const int percent = QualityPercent(area->Width, QualitySourceWidth(*area));
        EXPECT_EQ(percent, c.percent);
        // The percent picks the colour of the quality box.
        EXPECT_EQ(QualityColor(percent), c.colour);

        // 20 pixels per cm: the area is (20, 20, 200, 160); the box runs along its bottom and
        // its text stands at the left.
        const QImage shown = Render(layout, 1, QSize(240, 240), dmNormal, true);
        // (212, 176) lies inside the area (20..220 x 20..180) near its bottom right, where the
        // quality box is drawn.
        EXPECT_TRUE(Near(shown.pixel(212, 176), c.colour)) << Describe(shown.pixel(212, 176));
        // Higher up, the area still shows the plain grey picture, so the box covers only a strip.
        EXPECT_TRUE(Near(shown.pixel(212, 100), QColor(128, 128, 128)));
        // The overlay's text at the lower left has to leave more than 20 dark pixels.
        EXPECT_GT(InkIn(shown, QRect(21, 130, 60, 50)), 20) << "the lines of the overlay";

        // With the quality flag off, the same point shows only the picture's grey.
        const QImage plain = Render(layout, 1, QSize(240, 240), dmNormal, false);
        EXPECT_TRUE(Near(plain.pixel(212, 176), QColor(128, 128, 128)));
    }
}

TEST_F(TemplateRendererTest, QualityWithoutCropJudgesTheWholePictureAndNothingWithoutPicture)
{
    TPATemplate layout;
    TPATemplateArea* area = Area(layout, akImage, 1, QRectF(0, 0, 10, 8));
    // The picture is 600 pixels wide and is given no crop.
    Show(area, FlatPng(QStringLiteral("p.png"), 600, 400, White));
    // The file's information is read here, before the source width is asked for.
    area->Picture->ReadInfo();
    EXPECT_EQ(QualitySourceWidth(*area), 600);
    // The crop counts from a width of 1 on; a crop of height only does not.
    area->Crop = QRect(0, 0, 0, 300);
    EXPECT_EQ(QualitySourceWidth(*area), 600);
    area->Crop = QRect(0, 0, 1, 300);
    // A crop of width 1 already counts and gives 1 + 1 = 2.
    EXPECT_EQ(QualitySourceWidth(*area), 2);

    // A zero source width, and a zero or negative area width, all give 0 percent.
    EXPECT_EQ(QualityPercent(10.0f, 0), 0);
    EXPECT_EQ(QualityPercent(0.0f, 1181), 0);
    EXPECT_EQ(QualityPercent(-3.0f, 1181), 0);
    // A picture far beyond the print resolution does not divide by zero.
    EXPECT_EQ(QualityPercent(0.01f, 1'000'000), 10000);
    // The colour boundaries: 62 and above is green, 44 to 61 is yellow, and 43 and below is red.
    EXPECT_EQ(QualityColor(62), Green);
    EXPECT_EQ(QualityColor(61), Yellow);
    EXPECT_EQ(QualityColor(44), Yellow);
    EXPECT_EQ(QualityColor(43), Red);
}

TEST_F(TemplateRendererTest, MegapixelsRoundAfterAddingAHalfAndShortenToFitTheArea)
{
    const double mega = 1048576.0;
    EXPECT_DOUBLE_EQ(Megapixels(mega), 1.0);       // 10.5 rounds to the even 10
    EXPECT_DOUBLE_EQ(Megapixels(1.5 * mega), 1.6); // 15.5 to 16
    EXPECT_DOUBLE_EQ(Megapixels(0), 0.0);
    // 1181 x 800 = 944800 pixels, which is 0.901 of 1048576. Ten times that plus a half is 9.51,
    // which rounds to 10 and so to 1.0.
    EXPECT_DOUBLE_EQ(Megapixels(1181.0 * 800.0), 1.0);
    EXPECT_DOUBLE_EQ(Megapixels(12.0 * mega), 12.0);

    // Six pixels a character.
    const auto width = [](const QString& text) { return int(text.size()) * 6; };
    // available is the width in pixels that the label may take, measured by the given width
    // function.
    struct Case {
        int available;
        QString label;
    };
    // The labels tried are " 1.6 MPixel", " 1.6 MP", "1.6 MPixel", "1.6 MP" and "1.6", then
    // nothing, and the first that fits is taken. At 6 pixels a character, 66 takes all 11
    // characters, 65 takes " 1.6 MP" (42), 41 takes "1.6 MP" (36), 35 takes "1.6" (18), and 17
    // leaves none.
    const Case cases[] = {
        {66, QStringLiteral(" 1.6 MPixel")},
        {65, QStringLiteral(" 1.6 MP")},
        {41, QStringLiteral("1.6 MP")},
        {35, QStringLiteral("1.6")},
        {17, QString()},
    };
    // A label whose width equals available still fits: 66 = 11 x 6.
    for (const Case& c : cases)
        EXPECT_EQ(MegapixelLabel(1.5 * mega, c.available, width), c.label) << c.available;
    // Where the bare value with " MPixel" is shorter than the blank and " MP" it comes third.
    const auto blankIsWide = [](const QString& text) {
        // Labels that start with a blank get 100 extra pixels, so at 60 the first two (166 and
        // 142) fail and "1.6 MPixel" fits exactly at 60.
        return int(text.size()) * 6 + (text.startsWith(QLatin1Char(' ')) ? 100 : 0);
    };
    EXPECT_EQ(MegapixelLabel(1.5 * mega, 60, blankIsWide), QStringLiteral("1.6 MPixel"));
    // Twelve megapixels show as "12", with no decimal place.
    EXPECT_EQ(MegapixelLabel(12.0 * mega, 1000, width), QStringLiteral(" 12 MPixel"));
}

TEST_F(TemplateRendererTest, APictureTiledAtThreeHundredDpiFillsATenCentimetreAreaInFiveColumns)
{
    // 20 pixels per cm: one picture pixel is 20 x 2.54 / 300 pixels, a 300-pixel tile 50.8.
    const double scale = 20.0;
    // -1 stands for 300 dpi and -2 for 96 dpi. One picture pixel then covers scale x 2.54 / dpi
    // screen pixels.
    EXPECT_DOUBLE_EQ(TilePixel(-1, scale), scale * 2.54 / 300.0);
    EXPECT_DOUBLE_EQ(TilePixel(-2, scale), scale * 2.54 / 96.0);
    // Zero and positive values give no tile size at all.
    EXPECT_DOUBLE_EQ(TilePixel(0, scale), 0.0);
    EXPECT_DOUBLE_EQ(TilePixel(3, scale), 0.0);
    // A 300 x 200 picture tile at 300 dpi and 20 pixels per cm is 50.8 x 33.87 pixels.
    const QSizeF tile(300 * TilePixel(-1, scale), 200 * TilePixel(-1, scale));
    // The area holds 200 / 50.8 = 3.94 tiles across and 160 / 33.87 = 4.72 tiles down, and the
    // expected counts are 5 and 6.
    EXPECT_EQ(TileCount(QSizeF(200, 160), tile), QSize(5, 6)); // 4.72 tiles high
    // At 96 dpi the tile is 158.75 x 105.83 pixels. The quotients are 1.26 and 1.51, and the
    // expected counts are 2 and 3.
    EXPECT_EQ(TileCount(QSizeF(200, 160), QSizeF(300, 200) * TilePixel(-2, scale)), QSize(2, 3));
    // A tile of zero width gives an empty count, with no division.
    EXPECT_TRUE(TileCount(QSizeF(200, 160), QSizeF(0, 10)).isEmpty());

    // A red stripe 30 pixels wide at the left of each white tile.
    const vips::VImage stripe = FlatPicture(30, 200, {255, 0, 0});
    // Joined after the 30-pixel red stripe, this makes a 300 x 200 tile.
    const vips::VImage rest = FlatPicture(270, 200, {255, 255, 255});
    const QString path =
        Picture(QStringLiteral("tile.png"), stripe.join(rest, VIPS_DIRECTION_HORIZONTAL));
    TPATemplate layout;
    SquarePage(layout, Blue);
    TPATemplateArea* area = Area(layout, akImage, 1, QRectF(1, 1, 10, 8));
    Show(area, path);
    // A FrameRows of -1 tiles the picture at 300 dpi, the same code TilePixel takes.
    area->FrameRows = -1;
    const QImage shown = Render(layout, 1, QSize(240, 240));
    // The area is (20, 20, 200, 160); its clip ends at 222, so four of five columns show.
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        // Each column starts 50.8 pixels after the last, truncated, so at 20, 70, 121 and 172.
        const int start = 20 + int(column * 50.8);
        EXPECT_TRUE(Near(shown.pixel(start + 2, 60), Red)) << Describe(shown.pixel(start + 2, 60));
        EXPECT_TRUE(Near(shown.pixel(start + 25, 60), White));
    }
    // Rows start one pixel below the area's top; the page shows above them.
    EXPECT_TRUE(Near(shown.pixel(22, 20), Blue)) << Describe(shown.pixel(22, 20));
    // The first row begins at y 21, one pixel below the area's top edge at 20.
    EXPECT_TRUE(Near(shown.pixel(22, 21), Red)) << Describe(shown.pixel(22, 21));
    // The second row starts 200 picture pixels lower.
    EXPECT_TRUE(Near(shown.pixel(22, 21 + 34), Red));
    // x 22 lies in the red stripe of the first column, and the stripe runs the full tile height.
    // The pixels checked sit in the second row, which starts about 34 pixels lower.
    EXPECT_TRUE(Near(shown.pixel(22, 21 + 34 + 3), Red));
    // Nothing beyond the clip of the area.
    EXPECT_TRUE(Near(shown.pixel(230, 60), Blue));
    EXPECT_TRUE(Near(shown.pixel(60, 190), Blue));
}

TEST_F(TemplateRendererTest, AnArrowHeadIsFifteenPixelsLongAndFourWideEachSideAtEveryScale)
{
    // At a line width of 0.1 the head is 15 long and reaches 4 to each side of the line, with the
    // tip at the line's end.
    const TPAArrowHead head = ArrowHead(QPointF(0, 0), QPointF(100, 0), 0.1f);
    EXPECT_EQ(head.Tip, QPointF(100, 0));
    EXPECT_EQ(head.Left, QPointF(85, 4));
    EXPECT_EQ(head.Right, QPointF(85, -4));
    // The 30-40 direction has length 50, so the head's base lies 15 back along that slant.
    const TPAArrowHead slanted = ArrowHead(QPointF(0, 0), QPointF(30, 40), 0.1f);
    const QPointF base = (slanted.Left + slanted.Right) / 2.0;
    EXPECT_NEAR(std::hypot(base.x() - 30, base.y() - 40), 15.0, 1e-9);
    EXPECT_NEAR(std::hypot(slanted.Left.x() - base.x(), slanted.Left.y() - base.y()), 4.0, 1e-9);
    // At a width of 0.5 the head is five times as long: 75.
    const TPAArrowHead wide = ArrowHead(QPointF(0, 0), QPointF(0, 100), 0.5f);
    EXPECT_NEAR(wide.Tip.y() - wide.Left.y(), 75.0, 1e-9);

    // Each scale must give the same pixels in the checks below, because the page size shrinks with
    // the scale.
    for (const double scale : {1.0, 2.0, 5.0}) {
        for (const int transparent : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("scale %1 transparent %2")
                             .arg(scale)
                             .arg(transparent)
                             .toStdString());
            // A 200 x 100 pixel page with a line from (20, 50) to (180, 50), its head at the end.
            TPATemplate layout;
            // A page of 200 / scale cm painted 200 pixels wide gives exactly scale pixels per cm,
            // so every centimetre value below is divided by scale.
            layout.PageSettings.Width = float(200 / scale);
            layout.PageSettings.Height = float(100 / scale);
            TPATemplateArea* line =
                Area(layout, akLine, 1, QRectF(20 / scale, 40 / scale, 160 / scale, 20 / scale));
            // Direction 3 runs from the left centre to the right centre, here from (20, 50) to
            // (180, 50).
            line->LineDirection = 3;
            // LineArrow2 puts the head at the line's end point, the tip at x 180.
            line->LineArrow2 = 1;
            line->LineWidth = 0.1f;
            line->LineColor = Black;
            line->BackgroundColor = Red;
            // When not transparent, the head is filled with the red background colour. When
            // transparent, only its outline is drawn.
            line->Transparent = quint8(transparent);
            const QImage shown = Render(layout, 1, QSize(200, 100));
            // Base at x 165, corners at y 46 and 54, tip at 180.
            for (int y = 40; y <= 44; ++y)
                EXPECT_TRUE(Near(shown.pixel(168, y), White)) << y;
            for (int y = 56; y <= 60; ++y)
                EXPECT_TRUE(Near(shown.pixel(168, y), White)) << y;
            EXPECT_TRUE(Near(shown.pixel(160, 46), White)) << "before the base";
            EXPECT_TRUE(Near(shown.pixel(184, 50), White)) << "beyond the tip";
            // x 166 lies just behind the base at 165. With 0.1 cm rounded up to the pen, the
            // corners near y 46 and 54 are painted.
            EXPECT_FALSE(Near(shown.pixel(166, 46), White)) << "the base's corner";
            EXPECT_FALSE(Near(shown.pixel(166, 53), White)) << "the base's other corner";
            // Filled with the background colour, or two strokes around an empty inside.
            if (transparent)
                EXPECT_TRUE(Near(shown.pixel(168, 48), White)) << Describe(shown.pixel(168, 48));
            else
                EXPECT_TRUE(Near(shown.pixel(168, 48), Red, 40)) << Describe(shown.pixel(168, 48));
        }
    }
}

TEST_F(TemplateRendererTest, LinesRunByTheirDirectionAndTurnWithTheArea)
{
    // inked must show more than three dark pixels in the 5 x 5 square around it, and blank must
    // show none.
    struct Case {
        int direction;
        int angle;
        QPoint inked;
        QPoint blank;
    };
    // The area is (40, 40, 120, 60) on a 200 x 140 page.
    const Case cases[] = {
        {0, 0, QPoint(100, 70), QPoint(100, 45)},  // top left to bottom right
        {1, 0, QPoint(100, 70), QPoint(150, 95)},  // top right to bottom left
        {1, 0, QPoint(150, 45), QPoint(150, 95)},  //
        {2, 0, QPoint(100, 45), QPoint(60, 70)},   // top centre to bottom centre
        {3, 0, QPoint(60, 70), QPoint(100, 45)},   // left centre to right centre
        {3, 90, QPoint(100, 30), QPoint(60, 70)},  // turned upright about the centre
        {3, 45, QPoint(130, 40), QPoint(130, 70)}, // counter-clockwise: the right end rises
    };
    // At 10 pixels per cm the area (4, 4, 12, 6) cm is (40, 40, 120, 60) pixels, with its centre
    // at (100, 70).
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("direction %1 angle %2").arg(c.direction).arg(c.angle).toStdString());
        TPATemplate layout;
        layout.PageSettings.Width = 20;
        layout.PageSettings.Height = 14;
        TPATemplateArea* line = Area(layout, akLine, 1, QRectF(4, 4, 12, 6));
        line->LineDirection = c.direction;
        line->Angle = c.angle;
        // 0.3 cm at 10 pixels per cm gives 3 pixels, enough for the ink count to pass.
        line->LineWidth = 0.3f; // 3 pixels
        line->LineColor = Black;
        const QImage shown = Render(layout, 1, QSize(200, 140));
        // The 5 x 5 square around each point tolerates the rounding of a slanted line.
        EXPECT_GT(InkIn(shown, QRect(c.inked - QPoint(2, 2), QSize(5, 5))), 3);
        EXPECT_EQ(InkIn(shown, QRect(c.blank - QPoint(2, 2), QSize(5, 5))), 0);
    }
}

TEST_F(TemplateRendererTest, RectanglesAndEllipsesFillUnlessTransparentAndStayInsideTheirArea)
{
    // Both kinds are checked with the same area, pen and fill.
    for (const int kind : {int(akRectangle), int(akEllipse)}) {
        for (const int transparent : {0, 1}) {
            SCOPED_TRACE(
                QStringLiteral("kind %1 transparent %2").arg(kind).arg(transparent).toStdString());
            TPATemplate layout;
            SquarePage(layout);
            TPATemplateArea* shape = Area(layout, kind, 1, QRectF(2, 2, 8, 6));
            // 0.5 cm at 20 pixels per cm makes a 10-pixel pen, drawn within the area's 40..200 x
            // 40..160 pixels.
            shape->LineWidth = 0.5f; // 10 pixels
            shape->LineColor = Blue;
            shape->BackgroundColor = Red;
            shape->Transparent = quint8(transparent);
            const QImage shown = Render(layout, 1, QSize(240, 240));
            // The area is (40, 40, 160, 120); the pen lies inside it.
            EXPECT_TRUE(Near(shown.pixel(120, 100), transparent ? White : Red));
            EXPECT_TRUE(Near(shown.pixel(120, 38), White)) << "above the area";
            // y 44 falls in the top pen band from 40 to 50, and y 155 falls in the bottom band
            // from 150 to 160.
            EXPECT_TRUE(Near(shown.pixel(120, 44), Blue)) << Describe(shown.pixel(120, 44));
            EXPECT_TRUE(Near(shown.pixel(120, 155), Blue)) << Describe(shown.pixel(120, 155));
            EXPECT_TRUE(Near(shown.pixel(120, 161), White)) << "below the area";
            // An ellipse leaves the corners; a rectangle's pen fills them.
            EXPECT_TRUE(Near(shown.pixel(43, 43), kind == akEllipse ? White : Blue));
        }
    }

    // Turned by 45 degrees, the rectangle leaves its corners and reaches beyond its sides.
    TPATemplate layout;
    SquarePage(layout);
    // 3..9 cm is 60..180 pixels, a square centred at (120, 120).
    TPATemplateArea* turned = Area(layout, akRectangle, 1, QRectF(3, 3, 6, 6));
    // Turned by 45 degrees, its corners lie about 85 pixels from the centre, so the top corner
    // reaches y 35.
    turned->Angle = 45;
    turned->Transparent = 0;
    turned->BackgroundColor = Red;
    turned->LineColor = Red;
    const QImage shown = Render(layout, 1, QSize(240, 240));
    // (64, 64) is inside the unturned corner but outside the turned square.
    EXPECT_TRUE(Near(shown.pixel(64, 64), White)) << "a corner of the unturned area";
    EXPECT_TRUE(Near(shown.pixel(120, 50), Red)) << "above the unturned area";
    EXPECT_TRUE(Near(shown.pixel(120, 120), Red));
}

TEST_F(TemplateRendererTest, ATextWithMoreLinesThanFitSetsTheOverflowFlagAtAnyScale)
{
    // 24 points: a line is about 1 cm high, so a 1 cm area holds one.
    struct Case {
        // The Overflow flag this text is expected to leave.
        QStringList lines;
        bool overflow;
    };
    // The cases: two lines, words that wrap at spaces, and words that wrap at hyphens all
    // overflow. A word without breaks stays on one line and does not overflow, nor does an empty
    // line.
    const Case cases[] = {
        {{QStringLiteral("One")}, false},
        {{QStringLiteral("One"), QStringLiteral("Two")}, true},
        {{QStringLiteral("one two three four five six seven eight nine ten")}, true},
        {{QStringLiteral("hyphenated-words-break-at-their-hyphens-too-so-this-wraps")}, true},
        {{QStringLiteral("Unbreakablewordthatisfartoolongforitsareabutstaysononeline")}, false},
        {{QString()}, false},
    };
    for (const Case& c : cases) {
        for (const double scale : {20.0, 40.0}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2")
                             .arg(c.lines.join(QLatin1Char('|')))
                             .arg(scale)
                             .toStdString());
            TPATemplate layout;
            SquarePage(layout);
            // The area is 5 x 1 cm, which holds a single 24-point line.
            TPATemplateArea* text = Area(layout, akText, 1, QRectF(1, 1, 5, 1));
            text->Text.Lines = c.lines;
            // The flag is set to the opposite of the expected result, so the test fails unless
            // rendering writes it.
            text->Overflow = !c.overflow;
            // The images are 240 and 480 pixels, which gives 20 and 40 pixels per cm on the 12 cm
            // page.
            Render(layout, 1, QSize(int(12 * scale), int(12 * scale)));
            EXPECT_EQ(text->Overflow, c.overflow);
        }
    }
}

TEST_F(TemplateRendererTest, ARotatedTextStopsAtTheFirstLineThatDoesNotFit)
{
    // 20 pixels per cm: a 24-point line is about 20 pixels; the area (100, 160, 200, 40)
    // holds two lines. Turned upside down, the third line would land above the area.
    for (const int angle : {0, 180}) {
        SCOPED_TRACE(angle);
        TPATemplate layout;
        layout.PageSettings.Width = 20;
        layout.PageSettings.Height = 20;
        // 5..15 x 8..10 cm at 20 pixels per cm is the rectangle (100, 160, 200, 40), two lines
        // high.
        TPATemplateArea* text = Area(layout, akText, 1, QRectF(5, 8, 10, 2));
        text->Angle = angle;
        text->Text.Lines = {QStringLiteral("WWWWWW"), QStringLiteral("MMMMMM"),
                            QStringLiteral("HHHHHH")};
        const QImage shown = Render(layout, 1, QSize(400, 400));
        // Three lines do not fit, so the flag is set whichever way the text is turned.
        EXPECT_TRUE(text->Overflow);
        EXPECT_GT(InkIn(shown, QRect(100, 160, 200, 20)), 50) << "a line in the upper half";
        EXPECT_GT(InkIn(shown, QRect(100, 180, 200, 20)), 50) << "a line in the lower half";
        // When turned by 180 degrees the text grows upward. Drawing must stop at the first line
        // that does not fit, or its ink would appear above y 158.
        EXPECT_EQ(InkIn(shown, QRect(0, 0, 400, 158)), 0) << "nothing above the area";
        EXPECT_EQ(InkIn(shown, QRect(0, 203, 400, 197)), 0) << "nothing below its clip";
    }
}

TEST_F(TemplateRendererTest, TextLinesAlignLeftRightOrCentredAndASingleLineCentresVertically)
{
    struct Case {
        quint8 alignment;
        quint8 vertical;
    };
    // Alignment 0 is left, 1 is right and 2 is centred; vertical 2 centres the line, and vertical
    // 0 is checked with the line at the top.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.alignment).arg(c.vertical).toStdString());
        TPATemplate layout;
        layout.PageSettings.Width = 20;
        layout.PageSettings.Height = 20;
        // The area is (40, 40, 300, 100).
        TPATemplateArea* text = Area(layout, akText, 1, QRectF(2, 2, 15, 5));
        // One short line, so its ink box locates the alignment.
        text->Text.Lines = {QStringLiteral("HHHH")};
        text->Text.Alignment = c.alignment;
        text->Text.VerticalAlignment = c.vertical;
        const QImage shown = Render(layout, 1, QSize(400, 400));
        // Collects the bounding box of all dark pixels on the page.
        QRect ink;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (Inked(shown.pixel(x, y)))
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // The area spans x 40..340. Left alignment puts the ink within 6 pixels of 40, and right
        // alignment within 8 pixels of 340.
        if (c.alignment == 0) {
            EXPECT_LT(ink.left() - 40, 6);
        } else if (c.alignment == 1) {
            EXPECT_LT(340 - ink.right(), 8);
        } else {
            // The centre of 40..340 is 190.
            EXPECT_NEAR(ink.center().x(), 190, 4);
        }
        if (c.vertical == 2) {
            // The centre of 40..140 vertically is 90. Otherwise the ink must start in the area's
            // top 20 pixels.
            EXPECT_NEAR(ink.center().y(), 90, 6);
        } else {
            EXPECT_LT(ink.top(), 60);
        }
    }
}

TEST_F(TemplateRendererTest, TextsAreDrawnWithTheirPlaceholdersReplacedUnlessVariablesShow)
{
    // Builds a fresh three-page layout for each call, so the two renders share nothing.
    const auto render = [](const QString& text, bool showVariables) {
        TPATemplate layout;
        SquarePage(layout);
        layout.ShowVariables = showVariables;
        Area(layout, akText, 1, QRectF(1, 1, 10, 2))->Text.Lines = {text};
        // This empty area on page 3 makes the layout three pages long, so <Pages> becomes 3.
        Area(layout, akText, 3, QRectF(1, 1, 1, 1));
        return Render(layout, 1, QSize(240, 240));
    };
    const QImage replaced = render(QStringLiteral("Pages: <Pages>"), false);
    // Replacing the placeholder must give exactly the image of the literal text.
    EXPECT_EQ(replaced, render(QStringLiteral("Pages: 3"), false));
    // With variables shown, the raw placeholder is drawn, so the image differs.
    EXPECT_NE(render(QStringLiteral("Pages: <Pages>"), true), replaced);
}

TEST_F(TemplateRendererTest, TextBackgroundFillsOnlyBehindTextOrWhenTurned)
{
    struct Case {
        QString text;
        int angle;
        bool filled;
    };
    // A visible character fills the background, a line of blanks leaves it empty, and a turned
    // area fills it even for blanks.
    const Case cases[] = {{QStringLiteral("x"), 0, true},
                          {QStringLiteral("   "), 0, false},
                          {QStringLiteral("   "), 30, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        TPATemplate layout;
        SquarePage(layout);
        TPATemplateArea* text = Area(layout, akText, 1, QRectF(2, 2, 8, 8));
        text->Text.Lines = {c.text};
        text->Text.BackgroundColor = Yellow;
        text->Angle = c.angle;
        const QImage shown = Render(layout, 1, QSize(240, 240));
        // (120, 150) lies inside the area (40..200) but below the single line, so the colour shows
        // the fill of the whole area, not only the text's line.
        EXPECT_EQ(Near(shown.pixel(120, 150), Yellow), c.filled);
    }
}

TEST_F(TemplateRendererTest, ThumbnailsOfTemplatesWithSeveralPagesShowTheCountInTheCorner)
{
    // A 15 x 20 cm page painted at 150 x 200 pixels is 10 pixels per cm.
    const auto layoutOf = [](int pages) {
        auto layout = std::make_unique<TPATemplate>();
        layout->PageSettings.Width = 15;
        layout->PageSettings.Height = 20;
        layout->PageSettings.BackgroundColor = SilverGrey;
        // One text area on each page numbered 1 to pages sets the page count shown in the corner.
        for (int page = 1; page <= pages; ++page)
            layout->AddArea(akText, page);
        return layout;
    };
    const auto three = layoutOf(3);
    // A 150 x 200 thumbnail: the square is (100, 0, 50, 50).
    const QImage shown = Render(*three, 1, QSize(150, 200), dmThumbnail);
    // Black on the left, right, top and bottom edges, each two pixels thick, and at the centre of
    // the 50-pixel square at (100, 0).
    for (const QPoint p :
         {QPoint(100, 25), QPoint(101, 25), QPoint(148, 25), QPoint(149, 25), QPoint(125, 0),
          QPoint(125, 1), QPoint(125, 48), QPoint(125, 49), QPoint(125, 25)})
        EXPECT_TRUE(Near(shown.pixel(p), Black)) << p.x() << "," << p.y();
    EXPECT_TRUE(Near(shown.pixel(99, 25), SilverGrey)) << "left of the square";
    EXPECT_TRUE(Near(shown.pixel(125, 51), SilverGrey)) << "below the square";
    // The count in the lower left half.
    const QRect count(103, 27, 21, 20);
    EXPECT_GT(InkIn(shown, count), 8);
    // Two pages must draw different ink than three, so the number is drawn rather than a fixed
    // sign.
    const QImage two = Render(*layoutOf(2), 1, QSize(150, 200), dmThumbImage);
    EXPECT_NE(two.copy(count), shown.copy(count)) << "the count, not a fixed mark";
    // dmThumbImageEx also draws the square, even on page 2.
    EXPECT_TRUE(Near(Render(*three, 2, QSize(150, 200), dmThumbImageEx).pixel(149, 25), Black));

    // Normal and quality rendering draw no square, nor does a thumbnail of a single page.
    EXPECT_TRUE(Near(Render(*three, 1, QSize(150, 200), dmNormal).pixel(149, 25), SilverGrey));
    EXPECT_TRUE(Near(Render(*three, 1, QSize(150, 200), dmQuality).pixel(149, 25), SilverGrey));
    EXPECT_TRUE(
        Near(Render(*layoutOf(1), 1, QSize(150, 200), dmThumbnail).pixel(149, 25), SilverGrey));
}

TEST_F(TemplateRendererTest, BackgroundsComeFromThePageOrFromAnEarlierPageThatPublishesBack)
{
    TPATemplate layout;
    SquarePage(layout, Yellow);
    // The background area is only 1 cm, but the expected colours show its colour over the whole
    // page.
    TPATemplateArea* first = Area(layout, akBackground, 1, QRectF(0, 0, 1, 1));
    first->Color = Red;
    Area(layout, akText, 2, QRectF(1, 1, 1, 1));
    TPATemplateArea* third = Area(layout, akBackground, 3, QRectF(0, 0, 1, 1));
    third->Color = Blue;
    // This blue background serves only page 3. Page 4 takes the red from page 1, which does
    // publish.
    third->PublishBack = false;
    Area(layout, akText, 4, QRectF(1, 1, 1, 1));
    TPATemplateArea* fifth = Area(layout, akBackground, 5, QRectF(2, 2, 1, 1));
    // A background picture, also filling every sampled pixel of its page.
    Show(fifth, FlatPng(QStringLiteral("bg.png"), 40, 30, Green));

    // The colour expected on pages 1 to 5.
    const QColor expected[] = {Red, Red, Blue, Red, Green};
    for (int page = 1; page <= 5; ++page) {
        const QImage shown = Render(layout, page, QSize(120, 120));
        for (const QPoint p : {QPoint(0, 0), QPoint(60, 60), QPoint(119, 119)})
            EXPECT_TRUE(Near(shown.pixel(p), expected[page - 1]))
                << "page " << page << " " << Describe(shown.pixel(p));
    }
    // With page 1 no longer publishing, page 2 falls back to its own yellow page colour.
    first->PublishBack = false;
    EXPECT_TRUE(Near(Render(layout, 2, QSize(120, 120)).pixel(60, 60), Yellow));
}

TEST_F(TemplateRendererTest, AreasArePaintedInListOrderClippedToThePage)
{
    TPATemplate layout;
    SquarePage(layout);
    // Red at 2..8 cm is added before blue at 4..10 cm, so at 20 pixels per cm they overlap on
    // 80..160 pixels.
    for (const QColor& colour : {Red, Blue}) {
        const double left = colour == Red ? 2 : 4;
        TPATemplateArea* box = Area(layout, akRectangle, 1, QRectF(left, 2, 6, 6));
        box->Transparent = 0;
        box->BackgroundColor = colour;
        box->LineColor = colour;
    }
    // Runs from 10 to 16 cm, past the 12 cm page, so the clip must cut it off.
    TPATemplateArea* beyond = Area(layout, akRectangle, 1, QRectF(10, 10, 6, 6));
    beyond->Transparent = 0;
    beyond->BackgroundColor = Green;
    // An area on page 2 must not appear when page 1 is drawn.
    Area(layout, akRectangle, 2, QRectF(0, 0, 12, 12))->Transparent = 0;

    QImage image(260, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The page is drawn into a rectangle offset by 10 pixels, so every expected position adds
        // 10.
        DrawPage(layout, 1, painter, QRect(10, 10, 240, 240), dmNormal);
    }
    // x 60 is covered by red only, while x 120 is under both boxes and shows the later blue.
    EXPECT_TRUE(Near(image.pixel(10 + 60, 10 + 100), Red));
    EXPECT_TRUE(Near(image.pixel(10 + 120, 10 + 100), Blue)) << "the later area lies above";
    EXPECT_TRUE(Near(image.pixel(10 + 230, 10 + 230), Green));
    // (255, 255) lies outside the target rectangle, and green must not spill there.
    EXPECT_TRUE(Near(image.pixel(255, 255), White)) << "outside the page";
    EXPECT_TRUE(Near(image.pixel(5, 5), White));
}

TEST_F(TemplateRendererTest, AnEmptyImageAreaIsMarkedInThumbnailsAndWhereTheCallerAsks)
{
    struct Case {
        TPADrawMode mode;
        bool markEmpty;
        bool marked;
    };
    // Thumbnails mark an empty area except dmThumbImageEx. Normal rendering marks it only when
    // asked, and quality rendering never does.
    const Case cases[] = {
        {dmThumbnail, false, true}, {dmThumbImage, false, true}, {dmThumbImageEx, false, false},
        {dmNormal, false, false},   {dmNormal, true, true},      {dmQuality, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("mode %1 ask %2").arg(c.mode).arg(c.markEmpty).toStdString());
        // An area with no layout behind it and no picture.
        TPATemplateArea area(nullptr, akImage, 1);
        area.Width = 5;
        area.Height = 3;
        // The rectangle (20, 20, 100, 60).
        const QImage shown =
            RenderArea(area, QSize(140, 100), QRect(20, 20, 100, 60), 20.0, c.mode, c.markEmpty);
        // (70, 30) is inside the rectangle away from the diagonals, where the mark's silver-grey
        // fill would show.
        const QRgb inside = shown.pixel(70, 30);
        EXPECT_EQ(Near(inside, SilverGrey), c.marked) << Describe(inside);
        EXPECT_EQ(Near(shown.pixel(20, 50), Black), c.marked) << "the outline";
        EXPECT_EQ(Near(shown.pixel(119, 50), Black), c.marked);
        // The squares at (45, 35) and (95, 35) lie on the two diagonals of the 100 x 60 rectangle.
        EXPECT_EQ(InkIn(shown, QRect(43, 33, 5, 5)) > 0, c.marked) << "a diagonal";
        EXPECT_EQ(InkIn(shown, QRect(93, 33, 5, 5)) > 0, c.marked) << "the other diagonal";
        // Just right of the rectangle the image stays white.
        EXPECT_TRUE(Near(shown.pixel(121, 50), White));
    }

    // In a page's thumbnail too, and turned with the area.
    TPATemplate layout;
    SquarePage(layout);
    // An empty image area turned by 45 degrees, with no picture.
    Area(layout, akImage, 1, QRectF(3, 3, 6, 6))->Angle = 45;
    const QImage turned = Render(layout, 1, QSize(240, 240), dmThumbnail);
    // The turned mark reaches above the unturned area's top edge at 60, and leaves its corner at
    // (64, 64) white.
    EXPECT_TRUE(Near(turned.pixel(120, 60), SilverGrey)) << "above the unturned area";
    EXPECT_TRUE(Near(turned.pixel(64, 64), White)) << "its corner";
    // Outside thumbnails the same empty area stays unmarked.
    EXPECT_TRUE(Near(Render(layout, 1, QSize(240, 240)).pixel(120, 60), White));
}

TEST_F(TemplateRendererTest, AnOwnedPictureThatCannotBeReadIsDroppedAndTheAreaMarked)
{
    // Data that no picture reader accepts.
    const QString path = Env.WriteFile(QStringLiteral("broken.jpg"), QByteArray("not a picture"));
    TPATemplate layout;
    SquarePage(layout);
    TPATemplateArea* owned = Area(layout, akImage, 1, QRectF(1, 1, 4, 4));
    Show(owned, path);
    TPATemplateArea* shared = Area(layout, akImage, 1, QRectF(6, 1, 4, 4));
    shared->SetPicture(std::make_shared<TPImage>(path), false);
    // Rendering in a thumbnail mode is what drops the owned picture and marks the area.
    const QImage shown = Render(layout, 1, QSize(240, 240), dmThumbnail);
    // Only the owned picture is released.
    EXPECT_FALSE(owned->HoldsPicture());
    EXPECT_TRUE(shared->HoldsPicture()) << "the program's own picture stays for it to decide";
    // Both areas are marked as empty, including the one still holding its unreadable shared
    // picture.
    EXPECT_TRUE(Near(shown.pixel(60, 30), SilverGrey));
    EXPECT_TRUE(Near(shown.pixel(160, 30), SilverGrey));
}

TEST_F(TemplateRendererTest, ATurnedPictureLeavesItsCornersTransparentAndReachesBeyondItsSides)
{
    TPATemplate layout;
    SquarePage(layout, Blue);
    // The area (20, 20, 200, 200), turned about its centre (120, 120).
    TPATemplateArea* area = Area(layout, akImage, 1, QRectF(1, 1, 10, 10));
    Show(area, FlatPng(QStringLiteral("red.png"), 400, 400, Red));
    area->Angle = 45;
    for (const TPADrawMode mode : {dmNormal, dmQuality, dmThumbnail}) {
        SCOPED_TRACE(mode);
        const QImage shown = Render(layout, 1, QSize(240, 240), mode);
        // (24, 24) and (215, 215) sit in corners of the unturned area that the 45-degree turn
        // leaves uncovered.
        EXPECT_TRUE(Near(shown.pixel(24, 24), Blue)) << Describe(shown.pixel(24, 24));
        EXPECT_TRUE(Near(shown.pixel(215, 215), Blue));
        EXPECT_TRUE(Near(shown.pixel(120, 120), Red));
        // Turned, the picture reaches beyond the area's top edge at 20.
        EXPECT_TRUE(Near(shown.pixel(120, 12), Red)) << "above the unturned area";
    }
}

TEST_F(TemplateRendererTest, TheTransparentColourOfAnAreaShowsWhatLiesBelow)
{
    // Left half red, right half the default transparent green; 200 x 150 pixels, painted
    // into a 10 x 7.5 cm area at 20 pixels per cm without resampling.
    const vips::VImage left = FlatPicture(100, 150, {255, 0, 0});
    // 254, not 255, in green; this is the KeyGreen colour.
    const vips::VImage right = FlatPicture(100, 150, {0, 254, 0});
    const QString path =
        Picture(QStringLiteral("halves.png"), left.join(right, VIPS_DIRECTION_HORIZONTAL));
    struct Case {
        QColor transparent;
        QColor left;
        QColor right;
    };
    // QColor() is an invalid colour and means no transparent colour.
    const Case cases[] = {
        {QColor(), Red, KeyGreen},             // none: the picture as it is
        {ColorFromValue(0), Red, Blue},        // black set: the default green is transparent
        {ColorFromValue(255), Blue, KeyGreen}, // red
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ColorValue(c.transparent));
        TPATemplate layout;
        SquarePage(layout, Blue);
        TPATemplateArea* area = Area(layout, akImage, 1, QRectF(1, 1, 10, 7.5));
        Show(area, path);
        area->TransparentColor = c.transparent;
        const QImage shown = Render(layout, 1, QSize(240, 240));
        // A tolerance of 2 demands the picture's colours nearly exactly, because 200 pixels into
        // 10 cm at 20 pixels per cm needs no resampling.
        EXPECT_TRUE(Near(shown.pixel(60, 80), c.left, 2)) << Describe(shown.pixel(60, 80));
        EXPECT_TRUE(Near(shown.pixel(180, 80), c.right, 2)) << Describe(shown.pixel(180, 80));
    }
}

TEST_F(TemplateRendererTest, AMaskHidesThePictureWhereItIsBlack)
{
    const vips::VImage black = FlatPicture(50, 50, {0, 0, 0});
    const vips::VImage white = FlatPicture(50, 50, {255, 255, 255});
    // The left 50 x 50 of the mask is black, the right white.
    const QString mask =
        Picture(QStringLiteral("mask.png"), black.join(white, VIPS_DIRECTION_HORIZONTAL));
    TPATemplate layout;
    SquarePage(layout, Blue);
    TPATemplateArea* area = Area(layout, akImage, 1, QRectF(1, 1, 10, 5));
    // The area 1..11 x 1..6 cm covers pixels 20..220 x 20..120, and the red picture fills it.
    Show(area, FlatPng(QStringLiteral("red.png"), 100, 50, Red));
    area->Mask = std::make_unique<TPImage>(mask);
    const QImage shown = Render(layout, 1, QSize(240, 240));
    // x 60 lies under the black half of the mask and shows the blue page, while x 180 lies under
    // the white half and shows red.
    EXPECT_TRUE(Near(shown.pixel(60, 70), Blue)) << Describe(shown.pixel(60, 70));
    EXPECT_TRUE(Near(shown.pixel(180, 70), Red)) << Describe(shown.pixel(180, 70));
}

TEST_F(TemplateRendererTest, ACropOfATurnedPictureShowsThatPartAsTheAreaShowsIt)
{
    // Stored 200 x 100: red top left, green top right, blue bottom left, white bottom right.
    const auto quadrants = [] {
        const vips::VImage top =
            FlatPicture(100, 50, {255, 0, 0})
                .join(FlatPicture(100, 50, {0, 255, 0}), VIPS_DIRECTION_HORIZONTAL);
        const vips::VImage bottom =
            FlatPicture(100, 50, {0, 0, 255})
                .join(FlatPicture(100, 50, {255, 255, 255}), VIPS_DIRECTION_HORIZONTAL);
        return top.join(bottom, VIPS_DIRECTION_VERTICAL);
    }();
    // A lossless copy, with the quadrants exactly as described.
    const QString png = Picture(QStringLiteral("quadrants.png"), quadrants);
    // The same picture as a camera stores it lying on its side (orientation 6: turn right).
    const QString jpeg =
        Env.WriteFile(QStringLiteral("camera.jpg"),
                      WithStamp(JpegBytes(quadrants.rot(VIPS_ANGLE_D270), 95), FlatJpeg(8, 8), 6));
    // The crop is given in the coordinates of the picture as shown after its turn, not as stored.
    struct Case {
        QString path;
        int angle;
        QRect crop; // of the shown picture
        QColor colour;
    };
    // Each crop picks one quadrant of the turned picture, for example blue for the top left after
    // a 90-degree turn. The jpeg cases must agree once the stored orientation 6 is applied.
    const Case cases[] = {
        {png, 0, QRect(0, 0, 100, 50), Red},       {png, 0, QRect(100, 50, 100, 50), White},
        {png, 90, QRect(0, 0, 50, 100), Blue},     // shown 100 x 200: blue top left
        {png, 90, QRect(50, 100, 50, 100), Green}, // green bottom right
        {png, 180, QRect(0, 0, 100, 50), White},   {png, 180, QRect(100, 0, 100, 50), Blue},
        {png, 270, QRect(0, 0, 50, 100), Green},   {png, 270, QRect(0, 100, 50, 100), Red},
        {jpeg, 0, QRect(0, 0, 100, 50), Red},      {jpeg, 0, QRect(100, 0, 100, 50), Green},
        {jpeg, 90, QRect(50, 0, 50, 100), Red},
    };
    for (const Case& c : cases) {
        // The same results are expected whether the picture is drawn from the file or from what
        // Load() holds in memory.
        for (const bool loaded : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 turned %2 crop %3,%4 loaded %5")
                             .arg(QFileInfo(c.path).fileName())
                             .arg(c.angle)
                             .arg(c.crop.x())
                             .arg(c.crop.y())
                             .arg(loaded)
                             .toStdString());
            auto picture = std::make_shared<TPImage>(c.path);
            // The picture's own turn, applied before the crop.
            picture->ImageAngle = c.angle;
            if (loaded)
                picture->Load();
            TPATemplateArea area(nullptr, akImage, 1);
            area.Width = 4;
            area.Height = 4;
            area.SetPicture(picture, true);
            area.Crop = c.crop;
            // 80 pixels at 20 pixels per cm fill the 4 x 4 cm area, so every sampled point must
            // show the one cropped quadrant.
            const QImage shown = RenderArea(area, QSize(80, 80), QRect(0, 0, 80, 80), 20.0);
            for (const QPoint p : {QPoint(10, 10), QPoint(40, 40), QPoint(70, 70)})
                EXPECT_TRUE(Near(shown.pixel(p), c.colour, 24)) << Describe(shown.pixel(p));
        }
    }
}

TEST_F(TemplateRendererTest, AdjustmentsChangeThePictureInTheirOrder)
{
    const QString path = FlatPng(QStringLiteral("grey.png"), 40, 40, QColor(100, 100, 100));
    struct Case {
        TPAAdjustments adjustments;
        QColor colour;
    };
    // So low a brightness drives every channel to 0.
    TPAAdjustments darker;
    darker.Brightness = -1000;
    TPAAdjustments redder;
    redder.Red = 200; // 300: kept at 255
    // 100 - 150 would be -50, so the blue channel is held at 0.
    redder.Blue = -150;
    TPAAdjustments lighter;
    // The expected 160 needs the exponent 1/2: 255 x sqrt(100 / 255) = 159.7.
    lighter.Gamma = 200;
    const Case cases[] = {
        {TPAAdjustments(), QColor(100, 100, 100)},
        {darker, Black},
        {redder, QColor(255, 100, 0)},
        {lighter, QColor(160, 160, 160)}, // 255 x (100 / 255)^(1 / 2)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Describe(c.colour.rgb()));
        TPATemplateArea area(nullptr, akImage, 1);
        area.Width = 2;
        area.Height = 2;
        area.SetPicture(std::make_shared<TPImage>(path), true);
        const QImage shown = RenderArea(area, QSize(40, 40), QRect(0, 0, 40, 40), 20.0, dmNormal,
                                        false, &c.adjustments);
        // A tolerance of 3 allows for rounding in the adjustment steps.
        EXPECT_TRUE(Near(shown.pixel(20, 20), c.colour, 3)) << Describe(shown.pixel(20, 20));
    }
}

TEST_F(TemplateRendererTest, TheDisplayBitmapIsRebuiltOnlyWhenItsKeyChanges)
{
    const QString path = FlatPng(QStringLiteral("p.png"), 400, 300, Red);
    TPATemplateArea area(nullptr, akImage, 1);
    area.Width = 10;
    area.Height = 7.5f;
    area.SetPicture(std::make_shared<TPImage>(path), true);
    // Returns how many display bitmaps this one paint built. The scale is width / 10 pixels per
    // cm, so the 10 cm area always fills the rectangle.
    const auto paint = [&](TPADrawMode mode, int width = 200) {
        const int before = DisplayBitmapBuilds();
        RenderArea(area, QSize(320, 240), QRect(0, 0, width, width * 3 / 4), width / 10.0, mode);
        return DisplayBitmapBuilds() - before;
    };
    // The first paint builds the bitmap and the second reuses it.
    EXPECT_EQ(paint(dmNormal), 1);
    EXPECT_EQ(paint(dmNormal), 0);
    area.Left += 1;
    area.Top += 2;
    EXPECT_EQ(paint(dmNormal), 0) << "where the area lies matters only to a mask";
    area.Width += 0.004f;
    // 0.004 cm does not change the width in hundredths of a centimetre, so the key stays the same.
    EXPECT_EQ(paint(dmNormal), 0) << "the same hundredth of a centimetre";
    area.Width += 0.1f;
    // 0.1 cm does change it, so the bitmap is rebuilt, as it is for a new crop or angle.
    EXPECT_EQ(paint(dmNormal), 1);
    area.Crop = QRect(10, 10, 200, 150);
    EXPECT_EQ(paint(dmNormal), 1);
    area.Angle = 10;
    EXPECT_EQ(paint(dmNormal), 1);
    // A kept bitmap serves targets up to 50 pixels wider, and any narrower target. 251 is 51 wider
    // than 200, so it is rebuilt.
    EXPECT_EQ(paint(dmNormal, 250), 0) << "50 pixels wider";
    EXPECT_EQ(paint(dmNormal, 251), 1) << "more than 50 pixels wider";
    EXPECT_EQ(paint(dmNormal, 100), 0) << "narrower";

    // A page file's rendering is always made afresh and leaves what the screen keeps.
    const int kept = area.Cache.Picture.width();
    // Each quality paint builds anew, and the bitmap kept for the screen keeps its width, so the
    // next normal paint builds nothing.
    EXPECT_EQ(paint(dmQuality, 300), 1);
    EXPECT_EQ(paint(dmQuality, 300), 1);
    EXPECT_EQ(area.Cache.Picture.width(), kept);
    EXPECT_EQ(paint(dmNormal), 0);

    // Thumbnails take a kept bitmap as it is, or build one from the preview, which the screen
    // then replaces.
    EXPECT_EQ(paint(dmThumbnail), 0);
    // With nothing kept, a thumbnail builds from the picture's preview and marks the bitmap as
    // such.
    area.Cache.Clear();
    EXPECT_EQ(paint(dmThumbnail), 1);
    EXPECT_TRUE(area.Cache.FromPreview);
    EXPECT_EQ(paint(dmThumbImage), 0);
    // A normal paint does not accept a preview-built bitmap and replaces it with a full one.
    EXPECT_EQ(paint(dmNormal), 1);
    EXPECT_FALSE(area.Cache.FromPreview);

    area.Mask = std::make_unique<TPImage>(FlatPng(QStringLiteral("m.png"), 40, 30, White));
    area.Cache.Clear();
    // With a mask, even moving the area by half a centimetre counts as a change of key.
    EXPECT_EQ(paint(dmNormal), 1);
    area.Left += 0.5f;
    EXPECT_EQ(paint(dmNormal), 1) << "a mask is tied to where the area lies";
}

TEST_F(TemplateRendererTest, ThumbnailsWorkFromThePreviewWithoutDecodingThePicture)
{
    // 2400 x 1600 would be costly to decode, so a thumbnail is expected to avoid it.
    const QString path = Env.WriteFile(QStringLiteral("big.jpg"), FlatJpeg(2400, 1600));
    TPATemplate layout;
    SquarePage(layout);
    TPATemplateArea* area = Area(layout, akImage, 1, QRectF(1, 1, 9, 6));
    Show(area, path);
    area->Crop = QRect(0, 0, 1200, 800);
    // The preview is built first, so the thumbnail has something to draw from.
    area->Picture->BuildPreview();
    // DecodeCount must not change during the thumbnail render.
    const int before = DecodeCount();
    const QImage shown = Render(layout, 1, QSize(120, 120), dmThumbnail);
    EXPECT_EQ(DecodeCount(), before);
    // A pixel inside the 1..10 x 1..7 cm area (10 pixels per cm) still shows the picture's colour
    // from the preview.
    EXPECT_TRUE(Near(shown.pixel(50, 40), QColor(200, 40, 40), 20));
    // The full picture stays unloaded after the thumbnail.
    EXPECT_FALSE(area->Picture->IsLoaded());
}

TEST_F(TemplateRendererTest, APageFileHasThePageSizeAtItsResolutionAndTheScreensPixels)
{
    TPATemplate layout;
    layout.PageSettings.Width = 10;
    layout.PageSettings.Height = 15;
    TPATemplateArea* box = Area(layout, akRectangle, 1, QRectF(1, 2, 5, 6));
    box->Transparent = 0;
    box->BackgroundColor = Red;
    Show(Area(layout, akImage, 1, QRectF(2, 9, 6, 4)),
         FlatPng(QStringLiteral("p.png"), 300, 200, Blue));
    Area(layout, akText, 1, QRectF(1, 13, 8, 1.5))->Text.Lines = {QStringLiteral("Text")};

    const QString jpeg = Env.Root() + QStringLiteral("/page.jpg");
    // Without a resolution the file is 300 dpi: 10 / 2.54 x 300 = 1181.1 and 15 / 2.54 x 300 =
    // 1771.7, which round to 1181 x 1772.
    ASSERT_TRUE(RenderPageToFile(layout, 1, jpeg));
    QImageReader reader(jpeg);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1181, 1772));
    const QImage written = reader.read();
    // The red box's centre at 3.5 x 5 cm is converted to pixels at 300 dpi.
    EXPECT_TRUE(Near(written.pixel(int(3.5 / 2.54 * 300), int(5 / 2.54 * 300)), Red, 6));

    const QString bmp = Env.Root() + QStringLiteral("/page.BMP");
    // At 100 dpi the page is 393.7 x 590.6, so 394 x 591. The suffix in capitals still selects
    // BMP.
    ASSERT_TRUE(RenderPageToFile(layout, 1, bmp, 100));
    const QByteArray header = ReadAll(bmp).left(30);
    ASSERT_EQ(header.size(), 30);
    // In a BMP's info header, the two bytes at offset 28 hold the bits per pixel.
    EXPECT_EQ(int(uchar(header[28])), 24) << "bits per pixel";
    QImageReader bitmapReader(bmp);
    EXPECT_EQ(bitmapReader.format(), QByteArray("bmp"));
    const QImage file = bitmapReader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(file.size(), QSize(394, 591));
    // The screen's painting of the same size: the same pixels.
    const QImage screen = Render(layout, 1, file.size());
    // The file must hold exactly the pixels that DrawPage paints on screen at that size.
    EXPECT_EQ(file, screen);
}

TEST_F(TemplateRendererTest, APageTooLargeForMemorySaysSoAndWritesNothing)
{
    // Records every question put to the user, so the test can read what was asked.
    TScriptedAnswerer answers;
    TPATemplate layout;
    // A 1 km square page, far beyond what a bitmap can hold.
    layout.PageSettings.Width = 100000;
    layout.PageSettings.Height = 100000;
    const QString path = Env.Root() + QStringLiteral("/huge.jpg");
    EXPECT_FALSE(RenderPageToFile(layout, 1, path));
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked.front().Text, QStringLiteral("Not enough memory !"));
    // When the render fails, no file is left behind.
    EXPECT_FALSE(QFile::exists(path));

    // A page without size is no memory problem: nothing is asked.
    layout.PageSettings.Width = -5;
    // A negative width fails without asking, so the count of questions stays at 1.
    EXPECT_FALSE(RenderPageToFile(layout, 1, path));
    EXPECT_EQ(answers.Asked.size(), 1);
    // A folder that does not exist makes the write fail, even at 10 dpi.
    EXPECT_FALSE(RenderPageToFile(layout, 1, Env.Root() + QStringLiteral("/no/folder.jpg"), 10));
}

TEST_F(TemplateRendererTest, TenThousandAreasOfEveryKindAndSizeRender)
{
    TPATemplate layout;
    SquarePage(layout);
    const QString path = FlatPng(QStringLiteral("p.png"), 64, 48, Green);
    // As many areas as the layout allows, all on page 1.
    for (int i = 0; i < TPATemplate::MaxAreas; ++i) {
        // Kinds 1 to 5 in turn.
        const int kind = 1 + i % 5;
        // Sizes from -2 to 4 cm, so some areas are empty or inside out.
        const double size = (i % 7) - 2.0; // negative, zero and positive
        TPATemplateArea* area =
            Area(layout, kind, 1, QRectF((i % 13) - 1.0, (i % 11) - 1.0, size, size * 0.7));
        area->Angle = (i % 4) * 33;
        area->LineArrow1 = i % 2;
        area->LineArrow2 = 1;
        area->LineDirection = i % 5;
        // Line widths of -0.1, 0.1 and 0.3 cm.
        area->LineWidth = float((i % 3) * 0.2 - 0.1);
        area->Transparent = quint8(i % 2);
        area->BackgroundColor = Blue;
        // FrameRows of 0, -1 and -2, so some image areas are tiled at each resolution.
        area->FrameRows = -(i % 3);
        if (kind == akText)
            area->Text.Lines = {QStringLiteral("Line %1 with some words").arg(i)};
        if (kind == akImage && i % 10 == 0)
            Show(area, path);
    }
    for (const TPADrawMode mode : {dmNormal, dmThumbnail, dmQuality}) {
        // With the quality overlay on, the test only needs every mode to finish and give an image.
        const QImage shown = Render(layout, 1, QSize(240, 240), mode, true);
        EXPECT_FALSE(shown.isNull());
    }
}

TEST_F(TemplateRendererTest, LongTextsAndOddSizesRenderWithoutHarm)
{
    TPATemplate layout;
    SquarePage(layout);
    QString words;
    // Appends until the text reaches the maximum length, with hyphens, tabs and blanks to break
    // at.
    while (words.size() < TPATemplate::MaxTextLength)
        words += QStringLiteral("word- and\tmore ");
    // A text of the maximum length with nowhere to break.
    const QString unbroken(TPATemplate::MaxTextLength, QLatin1Char('x'));
    std::vector<TPATemplateArea*> wrapped;
    for (const QString& text : {words, unbroken}) {
        for (const int angle : {0, 30}) {
            TPATemplateArea* area = Area(layout, akText, 1, QRectF(1, 1, 10, 10));
            area->Text.Lines = {text};
            area->Angle = angle;
            area->Text.Font.setPointSize(8);
            if (text == words)
                wrapped.push_back(area);
        }
    }
    // A zero-sized area must neither divide by zero nor draw outside itself.
    TPATemplateArea* tiny = Area(layout, akText, 1, QRectF(1, 1, 0, 0));
    tiny->Text.Lines = {words};
    // A million-centimetre area with a million-point font.
    TPATemplateArea* huge = Area(layout, akText, 1, QRectF(1, 1, 1e6f, 1e6f));
    huge->Text.Lines = {words};
    huge->Text.Font.setPointSizeF(1e6);
    // A picture area of 2e9 cm with no picture, placed far into negative coordinates.
    Area(layout, akImage, 1, QRectF(-1e9, -1e9, 2e9, 2e9));
    Show(Area(layout, akImage, 1, QRectF(0, 0, 1e5f, 1e5f)),
         FlatPng(QStringLiteral("p.png"), 30, 20, Green));
    // A NaN left edge must not stop the other areas from being drawn.
    Area(layout, akRectangle, 1, QRectF(qQNaN(), 1, 2, 2));
    // Close to the float maximum, with an arrow head at the far end.
    Area(layout, akLine, 1, QRectF(1, 1, 3e38f, 3e38f))->LineArrow2 = 1;

    for (const TPADrawMode mode : {dmNormal, dmThumbnail}) {
        const QImage shown = Render(layout, 1, QSize(600, 600), mode);
        // The ordinary texts at 1..11 cm must still leave plenty of ink in spite of the extreme
        // areas painted around them.
        EXPECT_GT(InkIn(shown, QRect(20, 20, 200, 200)), 100);
    }
    // The long word texts overflow their 10 cm areas whether turned or not.
    for (const TPATemplateArea* area : wrapped)
        EXPECT_TRUE(area->Overflow);

    // Pages without a size, or beyond the layout, paint their colour.
    layout.PageSettings.Width = 0;
    // A zero width gives a blank page in its white colour.
    EXPECT_TRUE(Near(Render(layout, 1, QSize(50, 50)).pixel(25, 25), White));
    layout.PageSettings.Width = 12;
    // Page 9 has no areas and shows only the page colour.
    EXPECT_TRUE(Near(Render(layout, 9, QSize(50, 50)).pixel(25, 25), White));
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    // A negative target rectangle and a zero scale must return without painting harm.
    DrawPage(layout, 1, painter, QRect(0, 0, -5, 10), dmNormal);
    DrawArea(*layout.Areas.front(), painter, QRect(0, 0, 5, 5), 0.0, dmNormal);
}

} // namespace
