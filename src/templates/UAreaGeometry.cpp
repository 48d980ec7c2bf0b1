/*
 * Converts template areas between centimetres on the page and screen pixels, and works out each
 * step of editing them with the mouse: hit testing of the selector handles, moving, sizing within
 * grid, page, ratio and minimum-size limits, rotation tracking, and how a picture's crop and grab
 * offset follow. A TPageScale from PageScale holds the page's pixel origin and pixels per cm;
 * FrameBounds and StoreBounds use it to convert one way and back, and the drag limits carry it
 * into the move and size steps. Frames are kept unturned, with the angle applied separately around
 * each frame's centre by Turned. ApplyMove and ApplySize work from a start frame and the mouse
 * offset given with it.
 */
#include "templates/UAreaGeometry.h"

#include "templates/UPATemplate.h"

#include <algorithm>
#include <cmath>

namespace ovo {

namespace {

constexpr double Pi = 3.14159265358979323846;

// With y running down, a positive angle turns clockwise; a negative angle turns back into a
// frame's own axes, as HitZone and ApplySize use it.
QPointF Turned(const QPointF& point, const QPointF& centre, int angle)
{
    const double rad = angle * Pi / 180.0;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const QPointF d = point - centre;
    // Clockwise on screen, where y runs down.
    return centre + QPointF(d.x() * c - d.y() * s, d.x() * s + d.y() * c);
}

// The arguments are swapped relative to the usual atan2(y, x), so the result is a bearing from
// straight up, clockwise when x is right and y is up: (1, 0) gives 90, (0, -1) gives 180, (-1, 0)
// gives -90.
int RoundedDegrees(double x, double y)
{
    return int(std::lround(std::atan2(x, y) * 180.0 / Pi));
}

// Grid position k of an axis starting at origin with step pixels.
int GridPosition(int origin, double step, double k)
{
    return origin + int(std::lround(k * step));
}

// Nearest grid line: origin 10, step 37.8, value 50 gives (50 - 10) / 37.8 = 1.06, rounded to 1,
// so 10 + 38 = 48.
int SnapToGrid(int value, int origin, double step)
{
    return GridPosition(origin, step, std::round((value - origin) / step));
}

} // namespace

// Sx and Sy are pixels per cm; for a page with no positive size they keep TPageScale's defaults.
TPageScale PageScale(const QSizeF& pageCm, const QRect& pageRect)
{
    TPageScale scale;
    scale.Origin = pageRect.topLeft();
    scale.Pixels = pageRect.size();
    if (pageCm.width() > 0 && pageCm.height() > 0) {
        scale.Sx = pageRect.width() / pageCm.width();
        scale.Sy = pageRect.height() / pageCm.height();
    }
    return scale;
}

// Maps any int into 0 .. 359, also for negatives: -90 gives 270, 725 gives 5.
int NormalizedAngle(int angle)
{
    return ((angle % 360) + 360) % 360;
}

// Edges are rounded, not the width, so areas that touch in cm touch in pixels: left 1.0 cm, width
// 2.0 cm at 37.8 px/cm gives left 38, right lround(113.4) = 113, width 75.
QRect FrameBounds(const QRectF& cm, const TPageScale& scale)
{
    const int left = int(std::lround(cm.left() * scale.Sx));
    const int top = int(std::lround(cm.top() * scale.Sy));
    const int right = int(std::lround((cm.left() + cm.width()) * scale.Sx));
    const int bottom = int(std::lround((cm.top() + cm.height()) * scale.Sy));
    return QRect(QPoint(left, top), QSize(right - left, bottom - top)).translated(scale.Origin);
}

std::array<QPointF, 4> RotatedCorners(const QRectF& rect, int angle)
{
    const QPointF centre = rect.center();
    return {Turned(rect.topLeft(), centre, angle), Turned(rect.topRight(), centre, angle),
            Turned(rect.bottomRight(), centre, angle), Turned(rect.bottomLeft(), centre, angle)};
}

// The box of the turned frame in screen pixels, floor and ceil so it covers every turned pixel:
// 100 x 50 at (0, 0) turned 90 has corners at x 25 .. 75 and y -25 .. 75, giving QRect(25, -25,
// 50, 100).
QRect RotatedBounds(const QRect& frame, int angle)
{
    if (NormalizedAngle(angle) == 0)
        return frame;
    // QRect's right() is one short of left + width; the turned rectangle is the exact one.
    const QRectF exact(frame.x(), frame.y(), frame.width(), frame.height());
    const auto corners = RotatedCorners(exact, NormalizedAngle(angle));
    double minX = corners[0].x(), maxX = minX, minY = corners[0].y(), maxY = minY;
    for (const QPointF& p : corners) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const int left = int(std::floor(minX));
    const int top = int(std::floor(minY));
    return QRect(left, top, int(std::ceil(maxX)) - left, int(std::ceil(maxY)) - top);
}

// The screen rectangle an area covers, turned by its angle.
QRect UpdateBounds(const TPATemplateArea& area, const TPageScale& scale)
{
    return RotatedBounds(FrameBounds(area.Rect(), scale), area.Angle);
}

// The inverse of FrameBounds for an unturned frame in pixels; the area's angle is left as it is.
void StoreBounds(TPATemplateArea& area, const QRect& frame, const TPageScale& scale)
{
    const QPoint local = frame.topLeft() - scale.Origin;
    area.Left = float(local.x() / scale.Sx);
    area.Top = float(local.y() / scale.Sy);
    area.Width = float(frame.width() / scale.Sx);
    area.Height = float(frame.height() / scale.Sy);
}

// Corners come first in the list, which HitZone's order depends on; lines get no edge handles.
QVector<TSelectorHandle> SelectorHandles(const QRectF& frame, int angle, bool isLine,
                                         bool rotationHandles)
{
    const QPointF c = frame.center();
    QVector<TSelectorHandle> handles{
        {dsSizeTopLeft, frame.topLeft()},
        {dsSizeTopRight, frame.topRight()},
        {dsSizeBottomLeft, frame.bottomLeft()},
        {dsSizeBottomRight, frame.bottomRight()},
    };
    if (!isLine) {
        handles += {dsSizeTop, QPointF(c.x(), frame.top())};
        handles += {dsSizeLeft, QPointF(frame.left(), c.y())};
        handles += {dsSizeBottom, QPointF(c.x(), frame.bottom())};
        handles += {dsSizeRight, QPointF(frame.right(), c.y())};
    }
    if (rotationHandles) {
        // The two rotation handles sit 20 pixels in from the top-right and bottom-left corners,
        // along the top and bottom edges, before everything is turned with the frame.
        handles += {dsRotate, frame.topRight() - QPointF(20, 0)};
        handles += {dsRotate, frame.bottomLeft() + QPointF(20, 0)};
    }
    for (TSelectorHandle& handle : handles)
        handle.Point = Turned(handle.Point, c, NormalizedAngle(angle));
    return handles;
}

// The 8 x 8 square a handle is drawn in, centred on its rounded point.
QRect HandleRect(const QPointF& point)
{
    return QRect(int(std::lround(point.x())) - 4, int(std::lround(point.y())) - 4, 8, 8);
}

// The hit area is about 17 pixels across, larger than the 8-pixel square drawn, so a handle is
// easy to catch.
bool HitsHandle(const QPointF& handle, const QPointF& point)
{
    return std::abs(point.x() - handle.x()) <= 8 && std::abs(point.y() - handle.y()) < 9;
}

TDragStyle HitZone(const QVector<TSelectorHandle>& handles, const QRectF& frame, int angle,
                   const QPointF& point, bool live)
{
    if (!live)
        return dsNone;
    // Handles are listed corners first, so a corner wins over an edge of a tiny area.
    for (const TSelectorHandle& handle : handles)
        if (HitsHandle(handle.Point, point))
            return handle.Style;
    // The point is turned back into the frame's unturned axes, so a plain contains test works at
    // any angle.
    const QPointF local = Turned(point, frame.center(), -NormalizedAngle(angle));
    return frame.contains(local) ? dsMove : dsNone;
}

bool HandlesLive(bool allMoveable, bool ignoreMovingFlags)
{
    return allMoveable || ignoreMovingFlags;
}

// True only for turns of 23 .. 67 and 203 .. 247 degrees, that is near 45 and 225; 135 gives
// false.
bool SizeCursorsExchanged(int angle)
{
    const int a = NormalizedAngle(angle) % 180;
    return a >= 23 && a <= 67;
}

// A press that jitters by 2 pixels or less is still a click, not a move.
bool DragStarted(const QPoint& press, const QPoint& mouse)
{
    return std::abs(mouse.x() - press.x()) > 2 || std::abs(mouse.y() - press.y()) > 2;
}

// At least KeepInsidePixels of the frame stays within the control on each side, so a dragged area
// can always be grabbed again.
QRect KeepInsideControl(const QRect& frame, const QSize& control)
{
    QRect r = frame;
    if (r.left() + r.width() < KeepInsidePixels)
        r.moveLeft(KeepInsidePixels - r.width());
    if (r.top() + r.height() < KeepInsidePixels)
        r.moveTop(KeepInsidePixels - r.height());
    if (r.left() > control.width() - KeepInsidePixels)
        r.moveLeft(control.width() - KeepInsidePixels);
    if (r.top() > control.height() - KeepInsidePixels)
        r.moveTop(control.height() - KeepInsidePixels);
    return r;
}

namespace {

// One axis of a move kept on the page: the whole area when it fits, else 12 pixels of it; on
// the grid the last position is the last grid line that still keeps the area on the page.
int FitAxis(int pos, int size, int origin, int pageSize, bool grid, double step)
{
    // A frame bigger than the page can slide until only KeepInsidePixels of it overlaps the page.
    if (size > pageSize)
        return std::clamp(pos, origin + KeepInsidePixels - size,
                          origin + pageSize - KeepInsidePixels);
    if (pos < origin)
        return origin;
    // On the grid the end position is floored, so the area never runs off: page 400, size 150,
    // step 37.8 gives floor(250 / 37.8) = 6, position origin + 227, ending at 377.
    if (pos + size > origin + pageSize)
        return grid ? GridPosition(origin, step, std::floor((pageSize - size) / step))
                    : origin + pageSize - size;
    return pos;
}

} // namespace

// The grid snap comes first and the page fit second, so the fit can move a snapped frame, but only
// onto grid positions or the page edge.
QRect ApplyMove(const QRect& start, const QPoint& offset, int angle, const TDragLimits& limits)
{
    // Turning happens around the frame's centre, so the frame moves by the mouse offset itself.
    QRect r = start.translated(offset);
    const TPageScale& s = limits.Scale;
    const double stepX = limits.GridWidth * s.Sx;
    const double stepY = limits.GridHeight * s.Sy;
    const bool grid = limits.ShowGrid && stepX > 0 && stepY > 0;
    if (grid)
        r.moveTopLeft(QPoint(SnapToGrid(r.left(), s.Origin.x(), stepX),
                             SnapToGrid(r.top(), s.Origin.y(), stepY)));
    // The page fit uses unturned axes and is applied only to unturned frames.
    if (limits.FitToPage && NormalizedAngle(angle) == 0) {
        r.moveLeft(FitAxis(r.left(), r.width(), s.Origin.x(), s.Pixels.width(), grid, stepX));
        r.moveTop(FitAxis(r.top(), r.height(), s.Origin.y(), s.Pixels.height(), grid, stepY));
    }
    return KeepInsideControl(r, limits.Control);
}

std::optional<QRect> ApplySize(const QRect& start, TDragStyle style, const QPoint& offset,
                               int angle, const TDragLimits& limits)
{
    const bool moveLeft =
        style == dsSizeTopLeft || style == dsSizeBottomLeft || style == dsSizeLeft;
    const bool moveTop = style == dsSizeTopLeft || style == dsSizeTopRight || style == dsSizeTop;
    const bool moveRight = style == dsSize || style == dsSizeTopRight || style == dsSizeBottomRight
                           || style == dsSizeRight;
    const bool moveBottom = style == dsSize || style == dsSizeBottomLeft
                            || style == dsSizeBottomRight || style == dsSizeBottom;
    // A style that moves no edge, such as dsMove or dsRotate, gives no size.
    if (!moveLeft && !moveTop && !moveRight && !moveBottom)
        return std::nullopt;

    const int a = NormalizedAngle(angle);
    const TPageScale& s = limits.Scale;
    // The mouse offset in the frame's own, unturned axes.
    const QPointF d = Turned(QPointF(offset), QPointF(0, 0), -a);
    int left = start.left(), top = start.top();
    int right = left + start.width(), bottom = top + start.height();
    if (moveLeft)
        left += int(std::lround(d.x()));
    if (moveRight)
        right += int(std::lround(d.x()));
    if (moveTop)
        top += int(std::lround(d.y()));
    if (moveBottom)
        bottom += int(std::lround(d.y()));

    // The page origin and the grid are in screen axes: they hold for unturned frames only.
    if (a == 0) {
        left = std::max(left, s.Origin.x());
        top = std::max(top, s.Origin.y());
        const double stepX = limits.GridWidth * s.Sx;
        const double stepY = limits.GridHeight * s.Sy;
        if (limits.ShowGrid && stepX > 0 && stepY > 0) {
            if (moveLeft)
                left = SnapToGrid(left, s.Origin.x(), stepX);
            if (moveRight)
                right = SnapToGrid(right, s.Origin.x(), stepX);
            if (moveTop)
                top = SnapToGrid(top, s.Origin.y(), stepY);
            if (moveBottom)
                bottom = SnapToGrid(bottom, s.Origin.y(), stepY);
        }
    }

    int width = right - left, height = bottom - top;
    // With a corner drag the larger of the two sizes wins: start 200 x 100 (ratio 2), drag to 300
    // x 120 gives height 150, so 300 x 150; drag to 300 x 200 gives width 400, so 400 x 200.
    if (limits.KeepRatio && start.width() > 0 && start.height() > 0) {
        const double ratio = double(start.width()) / start.height();
        const bool horizontal = moveLeft || moveRight;
        const bool vertical = moveTop || moveBottom;
        int fromWidth = int(std::lround(width / ratio));
        if (horizontal && (!vertical || height <= fromWidth)) {
            height = fromWidth;
        } else {
            // The mouse lies beyond the edge the width gives, or only a top or bottom edge moves.
            width = int(std::lround(height * ratio));
        }
        // The edges that moved take up the change; with no horizontal edge moving, the width grows
        // to the right.
        if (moveLeft)
            left = right - width;
        else
            right = left + width;
        if (moveTop)
            top = bottom - height;
        else
            bottom = top + height;
    }

    // Each frame cell keeps the minimum; the gaps between cells are left out of the account.
    const int cols = std::max(1, limits.FrameCols);
    const int rows = std::max(1, limits.FrameRows);
    // The epsilon keeps a size that is the minimum up to float rounding from being refused; a
    // refused step gives nullopt.
    if (width / s.Sx / cols < MinAreaSizeCm - 1e-9 || height / s.Sy / rows < MinAreaSizeCm - 1e-9)
        return std::nullopt;

    QRect r(left, top, width, height);
    if (a != 0) {
        // The unmoved corner stays where it is on screen.
        const QPointF anchor(moveLeft ? right : left, moveTop ? bottom : top);
        // The anchor is the corner opposite the moved edges, in unturned coordinates; turning it
        // about the old and the new centre shows how far the new frame must shift to leave that
        // corner in place on screen.
        const QRectF before(start.x(), start.y(), start.width(), start.height());
        const QRectF after(left, top, width, height);
        const QPointF shift =
            Turned(anchor, before.center(), a) - Turned(anchor, after.center(), a);
        r.translate(int(std::lround(shift.x())), int(std::lround(shift.y())));
    }
    // With a fit to the page, the turned frame must lie wholly on the page, otherwise the step is
    // refused.
    if (limits.FitToPage && !QRect(s.Origin, s.Pixels).contains(RotatedBounds(r, a)))
        return std::nullopt;
    return KeepInsideControl(r, limits.Control);
}

int TrackRotation(int areaAngle, const QRect& bounds, const QPoint& press, const QPoint& mouse)
{
    // The reference box is the bounds grown by 8 pixels; only its size and top-left matter, as the
    // centre is taken from them.
    const QRect ref = bounds.adjusted(-8, -8, 8, 8);
    const double cx = ref.width() / 2.0;
    const double cy = ref.height() / 2.0;
    const QPointF p = QPointF(mouse - ref.topLeft());
    const QPointF p0 = QPointF(press - ref.topLeft());
    // The change of bearing from press to mouse is added to the area's angle: press straight above
    // the centre (0) and mouse straight right (90) add 90; the result may leave 0 .. 359 until
    // FinishRotation.
    return areaAngle + RoundedDegrees(p.x() - cx, cy - p.y())
           - RoundedDegrees(p0.x() - cx, cy - p0.y());
}

// A larger threshold than DragStarted's 2 pixels, so a click on a rotation handle does not turn
// the area.
bool RotationTrackingStarted(const QPoint& press, const QPoint& mouse)
{
    return std::abs(mouse.x() - press.x()) > 5 || std::abs(mouse.y() - press.y()) > 5;
}

// A tracked angle can also fall below 0; the area holds 0 .. 359 either way.
int FinishRotation(int trackedAngle)
{
    return NormalizedAngle(trackedAngle);
}

// Pixels per line divided by sy gives cm, by 2.54 inches, times 72 points: 200 pixels, 2 lines,
// 37.8 px/cm gives 100 * 72 / 96.012 = 74.99, so 75; 0 for no lines or no scale.
int FontSizeForHeight(int heightPixels, int lineCount, double sy)
{
    if (lineCount <= 0 || sy <= 0)
        return 0;
    return int(std::lround(double(heightPixels) / lineCount * 72.0 / (sy * 2.54)));
}

QRect CropAfterEdgeResize(const QRect& crop, int kind, const QSizeF& areaSize, const QSize& picture)
{
    if (crop.isEmpty() || areaSize.width() <= 0 || areaSize.height() <= 0 || picture.isEmpty())
        return crop;
    const double ratio = areaSize.width() / areaSize.height();
    int x = crop.x(), y = crop.y(), w = crop.width(), h = crop.height();
    // A top or bottom edge keeps the crop's width and takes the height the area's new ratio gives:
    // crop 400 x 300 for a 4 x 2 cm area gives height 200.
    if (kind == erTop || kind == erBottom) {
        int nh = int(std::lround(w / ratio));
        if (nh > picture.height()) {
            // Too tall for the picture: narrow the crop around its centre instead.
            nh = picture.height();
            const int nw = std::max(1, int(std::lround(nh * ratio)));
            x += (w - nw) / 2;
            w = nw;
        }
        // Moving the top edge keeps the crop's bottom in place: the crop above becomes (0, 100,
        // 400, 200) with erTop, (0, 0, 400, 200) with erBottom.
        if (kind == erTop)
            y += h - nh;
        h = std::max(1, nh);
    } else if (kind == erLeft || kind == erRight) {
        int nw = int(std::lround(h * ratio));
        if (nw > picture.width()) {
            nw = picture.width();
            const int nh = std::max(1, int(std::lround(nw / ratio)));
            y += (h - nh) / 2;
            h = nh;
        }
        if (kind == erLeft)
            x += w - nw;
        w = std::max(1, nw);
    } else {
        return crop;
    }
    // The shift to keep the crop on the picture comes last, after the narrowing around the centre.
    x = std::clamp(x, 0, picture.width() - w);
    y = std::clamp(y, 0, picture.height() - h);
    return QRect(x, y, w, h);
}

// The crop's position in window pixels at the scale where the crop fills the window: crop (100,
// 50, 400, 300) in a 200 x 150 window gives (50, 25).
QPoint GrabOffsetFromCrop(const QRect& crop, const QSize& window)
{
    if (crop.isEmpty() || window.isEmpty())
        return QPoint();
    return QPoint(int(std::lround(double(crop.x()) * window.width() / crop.width())),
                  int(std::lround(double(crop.y()) * window.height() / crop.height())));
}

QRect CropFromGrabOffset(const QPoint& offset, const QSize& window, const QRect& crop)
{
    if (window.isEmpty())
        return crop;
    // The inverse of GrabOffsetFromCrop with the crop's size kept: (50, 25) in that window gives
    // back (100, 50).
    const int x = int(std::lround(double(offset.x()) / window.width() * crop.width()));
    const int y = int(std::lround(double(offset.y()) / window.height() * crop.height()));
    return QRect(QPoint(x, y), crop.size());
}

QPoint MoveGrabOffset(const QPoint& offset, const QPoint& delta, double scale, const QSize& picture,
                      const QSize& window)
{
    // The offset is kept in window pixels, the unit the designer turns into the crop, so the
    // mouse movement applies as it is; dragging the picture right shows more of its left.
    const int maxX = std::max(0, int(std::lround(picture.width() * scale)) - window.width());
    // The offset is clamped between 0 and how far the scaled picture overhangs the window; a
    // picture smaller than the window cannot move.
    const int maxY = std::max(0, int(std::lround(picture.height() * scale)) - window.height());
    return QPoint(std::clamp(offset.x() - delta.x(), 0, maxX),
                  std::clamp(offset.y() - delta.y(), 0, maxY));
}

} // namespace ovo
