/*
 * Implements the crop frame widget. A left press records the hit zone, the frame's geometry and
 * the global press point. Each later move hands that start frame, the zone, the offset from the
 * press and the current ratio rules to DragFrame, and Place applies the frame it returns, emitting
 * Changed only when the geometry differs. The ratio is read back from the rules after each move,
 * and a change of it shows the print size tooltip. A release ends the drag, and each arrow key
 * step emits Released. Painting goes through the virtual PaintFrame, so the margin variant can
 * draw its own frame.
 */
#include "UStretchHandle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace ovo {

namespace {

// Diagonal corners share one cursor per diagonal and edges get the vertical or horizontal cursor.
// The inside gets the move cursor, and None falls through to the plain arrow.
Qt::CursorShape CursorFor(THitZone zone)
{
    switch (zone) {
    case THitZone::TopLeft:
    case THitZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case THitZone::TopRight:
    case THitZone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case THitZone::Top:
    case THitZone::Bottom:
        return Qt::SizeVerCursor;
    case THitZone::Left:
    case THitZone::Right:
        return Qt::SizeHorCursor;
    case THitZone::Inside:
        return Qt::SizeAllCursor;
    case THitZone::None:
        break;
    }
    return Qt::ArrowCursor;
}

// Formats with one decimal place, e.g. 10 gives "10.0" and 12.36 gives "12.4".
QString Centimetres(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

TStretchHandleSimple::TStretchHandleSimple(QWidget* parent)
    : QWidget(parent)
{
    // Tracking delivers moves with no button held, which mouseMoveEvent needs to update the cursor
    // over the zones. Strong focus lets the frame take the arrow keys.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(24, 24);
}

QString TStretchHandleSimple::SizeHint() const
{
    // Without a print width or a positive ratio there is nothing to show, so the text is empty.
    if (FormatWidth <= 0 || StretchRatio <= 0)
        return {};
    // The width is divided by a ratio below 1 and multiplied by any other ratio, so width 10 with
    // ratio 0.5 or with ratio 2 both give 20.
    const double other = StretchRatio < 1 ? FormatWidth / StretchRatio : FormatWidth * StretchRatio;
    return QStringLiteral("%1 x %2").arg(Centimetres(FormatWidth), Centimetres(other));
}

void TStretchHandleSimple::Place(const QRect& frame)
{
    // An unchanged geometry returns early, so Changed is emitted only on a real move or resize.
    if (frame == geometry())
        return;
    setGeometry(frame);
    Q_EMIT Changed();
}

void TStretchHandleSimple::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintFrame(painter);
}

void TStretchHandleSimple::PaintFrame(QPainter& painter)
{
    painter.setPen(QPen(Color, 1));
    // adjusted(0, 0, -1, -1) keeps the one-pixel pen on the widget's outermost pixels; the dotted
    // line then runs one pixel further in.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

void TStretchHandleEx::PaintFrame(QPainter& painter)
{
    if (Margin <= 0) {
        TStretchHandleSimple::PaintFrame(painter);
        return;
    }
    // The margin rounded down to even, minus one: a margin of 5 gives 3 and 6 gives 5. The white
    // dotted line is drawn at that inset and the black one a pixel inside it.
    const int inset = (Margin / 2) * 2 - 1;
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(rect().adjusted(inset + 1, inset + 1, -inset - 2, -inset - 2));
}

void TStretchHandleSimple::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The zone is tested in widget coordinates. The start frame and the press point are kept in
    // parent and global coordinates, so later moves are measured against the screen even while the
    // widget itself moves.
    Dragging = HitZone(QRect(QPoint(0, 0), size()), event->position().toPoint());
    Start = geometry();
    Pressed = event->globalPosition().toPoint();
    // Bounds given the wrong way round are swapped here, on each press, before any move uses them.
    if (StretchRatioMin > StretchRatioMax)
        std::swap(StretchRatioMin, StretchRatioMax);
    setFocus();
}

void TStretchHandleSimple::mouseMoveEvent(QMouseEvent* event)
{
    if (Dragging == THitZone::None) {
        setCursor(CursorFor(HitZone(QRect(QPoint(0, 0), size()), event->position().toPoint())));
        return;
    }
    TFrameRules rules{StretchRatio, StretchRatioMin, StretchRatioMax, Area, Sizable};
    // The offset always runs from the press point and is applied to the start frame, so small
    // errors do not add up over many moves.
    const QPoint delta = event->globalPosition().toPoint() - Pressed;
    const QRect frame = DragFrame(Start, Dragging, delta, rules);
    const bool ratioMoved = rules.Ratio != StretchRatio;
    StretchRatio = rules.Ratio;
    Place(frame);
    if (ratioMoved)
        QToolTip::showText(event->globalPosition().toPoint() + QPoint(12, 12), SizeHint(), this);
}

void TStretchHandleSimple::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that does not end a left-button drag is ignored, so Released fires once per drag.
    if (event->button() != Qt::LeftButton || Dragging == THitZone::None)
        return;
    Dragging = THitZone::None;
    QToolTip::hideText();
    Q_EMIT Released();
}

void TStretchHandleSimple::keyPressEvent(QKeyEvent* event)
{
    const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
    QPoint delta;
    switch (event->key()) {
    case Qt::Key_Left:
        delta = {-step, 0};
        break;
    case Qt::Key_Right:
        delta = {step, 0};
        break;
    case Qt::Key_Up:
        delta = {0, -step};
        break;
    case Qt::Key_Down:
        delta = {0, step};
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    TFrameRules rules{StretchRatio, StretchRatioMin, StretchRatioMax, Area, Sizable};
    // A key step moves the inside from the current geometry under the same rules. It counts as a
    // finished drag, so it emits Released at once.
    Place(DragFrame(geometry(), THitZone::Inside, delta, rules));
    Q_EMIT Released();
}

} // namespace ovo
