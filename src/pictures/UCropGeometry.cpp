/*
 * Geometry of the crop frame drawn over a picture on screen, and of the crop it stands for in
 * picture pixels. HitZone classifies a press, and DragFrame turns a drag from that zone into a new
 * frame under TFrameRules. FrameToCrop and CropToFrame convert between screen and picture scale,
 * and the turn functions carry a crop through a quarter turn of the picture. Drag math runs in
 * doubles through TBox and is rounded back to a QRect only at the end, so intermediate ratios are
 * not truncated.
 */
#include "UCropGeometry.h"

#include "foundation/UTools.h"

#include <algorithm>
#include <cmath>

namespace ovo {

namespace {

// A frame in doubles, right and bottom exclusive.
struct TBox {
    double L, T, R, B;
    double W() const { return R - L; }
    double H() const { return B - T; }
};

// Right and bottom are left plus width and top plus height, not QRect's inclusive right(): a
// 10-wide rect at 0 gives R = 10.
TBox BoxOf(const QRect& rect)
{
    return {double(rect.left()), double(rect.top()), double(rect.left() + rect.width()),
            double(rect.top() + rect.height())};
}

QRect RectOf(const TBox& box)
{
    // Each edge is rounded, not the width, so neighbouring frames keep shared edges: L 0.4 and R
    // 10.6 give left 0, width 11.
    const int left = int(std::lround(box.L));
    const int top = int(std::lround(box.T));
    return QRect(left, top, int(std::lround(box.R)) - left, int(std::lround(box.B)) - top);
}

// Centred on the old centre along one axis, then moved back inside [low, high).
void Centre(double& low, double& high, double size, double lowest, double highest)
{
    // Example: low 90, high 110, size 40, range 0 to 100: centred to 80..120, then shifted to
    // 60..100. When size exceeds the range, the low clamp runs last and high ends past highest.
    const double middle = (low + high) / 2;
    low = middle - size / 2;
    high = low + size;
    if (high > highest) {
        low -= high - highest;
        high = highest;
    }
    if (low < lowest) {
        high += lowest - low;
        low = lowest;
    }
}

bool Corner(THitZone zone)
{
    return zone == THitZone::TopLeft || zone == THitZone::TopRight || zone == THitZone::BottomLeft
           || zone == THitZone::BottomRight;
}

bool Moves(THitZone zone, THitZone a, THitZone b, THitZone c)
{
    return zone == a || zone == b || zone == c;
}

} // namespace

THitZone HitZone(const QRect& frame, const QPoint& point)
{
    const QRect outer(frame.left(), frame.top(), frame.width(), frame.height());
    if (!outer.contains(point))
        return THitZone::None;
    // The grips are bands GripWidth pixels inside each edge; in a frame narrower than twice that
    // they overlap, and left wins over right by the order of the tests below.
    const bool left = point.x() < outer.left() + GripWidth;
    const bool right = point.x() >= outer.left() + outer.width() - GripWidth;
    const bool top = point.y() < outer.top() + GripWidth;
    const bool bottom = point.y() >= outer.top() + outer.height() - GripWidth;
    if (top && left)
        return THitZone::TopLeft;
    if (top && right)
        return THitZone::TopRight;
    if (bottom && left)
        return THitZone::BottomLeft;
    if (bottom && right)
        return THitZone::BottomRight;
    if (top)
        return THitZone::Top;
    if (bottom)
        return THitZone::Bottom;
    if (left)
        return THitZone::Left;
    if (right)
        return THitZone::Right;
    return THitZone::Inside;
}

QRect DragFrame(const QRect& start, THitZone zone, const QPoint& delta, TFrameRules& rules)
{
    // The allowed box reaches FrameOvershoot pixels past the picture area on each side.
    const TBox allowed = BoxOf(
        rules.Area.adjusted(-FrameOvershoot, -FrameOvershoot, FrameOvershoot, FrameOvershoot));
    TBox box = BoxOf(start);
    if (zone == THitZone::None)
        return start;
    if (zone == THitZone::Inside) {
        box.L += delta.x();
        box.R += delta.x();
        box.T += delta.y();
        box.B += delta.y();
        // Moving keeps the size; Centre with the box's own size only shifts it back into the
        // allowed box.
        Centre(box.L, box.R, box.W(), allowed.L, allowed.R);
        Centre(box.T, box.B, box.H(), allowed.T, allowed.B);
        return RectOf(box);
    }
    if (!rules.Sizable)
        return start;
    // A ratio of 0 or less is treated as square.
    const double ratio = rules.Ratio > 0 ? rules.Ratio : 1;
    const bool movesLeft = Moves(zone, THitZone::Left, THitZone::TopLeft, THitZone::BottomLeft);
    const bool movesTop = Moves(zone, THitZone::Top, THitZone::TopLeft, THitZone::TopRight);
    const bool movesBottom =
        Moves(zone, THitZone::Bottom, THitZone::BottomLeft, THitZone::BottomRight);

    if (Corner(zone)) {
        // The opposite corner stays; the side the mouse moved further leads.
        const double fixedX = movesLeft ? box.R : box.L;
        const double fixedY = movesTop ? box.B : box.T;
        const double mouseX = (movesLeft ? box.L : box.R) + delta.x();
        const double mouseY = (movesTop ? box.T : box.B) + delta.y();
        // Each side is the mouse's distance from the fixed corner, 0 when the mouse crossed over
        // it.
        double width = std::max(movesLeft ? fixedX - mouseX : mouseX - fixedX, 0.0);
        double height = std::max(movesTop ? fixedY - mouseY : mouseY - fixedY, 0.0);
        // The side that is larger relative to the ratio leads: ratio 1.5, width 300, height 150
        // gives height 200.
        if (width / ratio >= height)
            height = width / ratio;
        else
            width = height * ratio;
        // The minimum side is applied first and the room from the fixed corner to the allowed
        // edges last, each keeping the ratio, so the frame stays inside even if that leaves a side
        // under MinimumFrameSide.
        if (width < MinimumFrameSide) {
            width = MinimumFrameSide;
            height = width / ratio;
        }
        if (height < MinimumFrameSide) {
            height = MinimumFrameSide;
            width = height * ratio;
        }
        const double roomX = movesLeft ? fixedX - allowed.L : allowed.R - fixedX;
        const double roomY = movesTop ? fixedY - allowed.T : allowed.B - fixedY;
        if (width > roomX) {
            width = roomX;
            height = width / ratio;
        }
        if (height > roomY) {
            height = roomY;
            width = height * ratio;
        }
        box.L = movesLeft ? fixedX - width : fixedX;
        box.R = box.L + width;
        box.T = movesTop ? fixedY - height : fixedY;
        box.B = box.T + height;
        return RectOf(box);
    }

    // Edge drags: side is the dragged dimension with the moving edge stopped at the allowed edge.
    const bool vertical = movesTop || movesBottom; // the height changes
    double side;
    if (vertical)
        side = movesTop ? box.B - std::max(box.T + delta.y(), allowed.T)
                        : std::min(box.B + delta.y(), allowed.B) - box.T;
    else
        side = movesLeft ? box.R - std::max(box.L + delta.x(), allowed.L)
                         : std::min(box.R + delta.x(), allowed.R) - box.L;
    side = std::max(side, double(MinimumFrameSide));

    double newRatio = ratio;
    // The variable side of a free range: the ratio follows the mouse within its bounds.
    if (rules.FreeRange() && (ratio < 1) == vertical) {
        double low = std::min(rules.RatioMin, rules.RatioMax);
        double high = std::max(rules.RatioMin, rules.RatioMax);
        newRatio = std::clamp(vertical ? box.W() / side : side / box.H(), low, high);
        // Written back so the next drag starts from the ratio reached.
        rules.Ratio = newRatio;
    }
    // The other side follows the ratio; its minimum and the allowed box's full extent cap it, and
    // side is recomputed to keep the ratio.
    double other = vertical ? side * newRatio : side / newRatio;
    if (other < MinimumFrameSide) {
        other = MinimumFrameSide;
        side = vertical ? other / newRatio : other * newRatio;
    }
    const double otherRoom = vertical ? allowed.R - allowed.L : allowed.B - allowed.T;
    if (other > otherRoom) {
        other = otherRoom;
        side = vertical ? other / newRatio : other * newRatio;
    }
    if (vertical) {
        if (movesTop)
            box.T = box.B - side;
        else
            box.B = box.T + side;
        // The other side is re-centred on its old middle, so it grows or shrinks evenly on both
        // sides.
        Centre(box.L, box.R, other, allowed.L, allowed.R);
    } else {
        if (movesLeft)
            box.L = box.R - side;
        else
            box.R = box.L + side;
        Centre(box.T, box.B, other, allowed.T, allowed.B);
    }
    return RectOf(box);
}

QRect FrameToCrop(const QRect& frame, const QSize& screen, const QSize& picture, double ratio)
{
    // Empty sizes give an empty crop instead of a division by zero.
    if (screen.isEmpty() || picture.isEmpty())
        return {};
    // Example: a 400x300 screen area over a 4000x3000 picture scales by 10, so frame 10,20 100x50
    // becomes 100,200 1000x500.
    const double scaleX = double(picture.width()) / screen.width();
    const double scaleY = double(picture.height()) / screen.height();
    int left = int(std::lround(frame.left() * scaleX));
    int top = int(std::lround(frame.top() * scaleY));
    int right = int(std::lround((frame.left() + frame.width()) * scaleX));
    int bottom = int(std::lround((frame.top() + frame.height()) * scaleY));
    // Without a ratio the scaled frame's own shape is used, each side at least 1.
    if (ratio <= 0)
        ratio = double(std::max(right - left, 1)) / std::max(bottom - top, 1);
    // Overhang at the left or top shifts the crop inward at its size.
    if (left < 0) {
        right -= left;
        left = 0;
    }
    if (top < 0) {
        bottom -= top;
        top = 0;
    }
    const int width = picture.width();
    const int height = picture.height();
    // Overhang at the right shifts the crop left when it fits; otherwise it takes the full width
    // and its height follows the ratio.
    if (right > width) {
        if (right - left <= width) {
            left -= right - width;
            right = width;
        } else {
            left = 0;
            right = width;
            bottom = top + int(std::lround(width / ratio));
        }
    }
    // The bottom works the same way; a crop too high takes the full height with its width from the
    // ratio, pushed left and capped to the picture width.
    if (bottom > height) {
        if (bottom - top <= height) {
            top -= bottom - height;
            bottom = height;
        } else {
            top = 0;
            bottom = height;
            const int fitted = int(std::lround(height * ratio));
            right = left + fitted;
            if (right > width) {
                left = std::max(width - fitted, 0);
                right = std::min(left + fitted, width);
            }
        }
    }
    return QRect(left, top, right - left, bottom - top);
}

QRect CropToFrame(const QRect& crop, const QSize& picture, const QSize& screen)
{
    if (picture.isEmpty())
        return {};
    const double scaleX = double(screen.width()) / picture.width();
    const double scaleY = double(screen.height()) / picture.height();
    const int left = int(std::lround(crop.left() * scaleX));
    const int top = int(std::lround(crop.top() * scaleY));
    return QRect(left, top, int(std::lround((crop.left() + crop.width()) * scaleX)) - left,
                 int(std::lround((crop.top() + crop.height()) * scaleY)) - top);
}

QRect TurnCropLeft(const QRect& crop, const QSize& picture)
{
    const int l = crop.left(), t = crop.top();
    const int r = l + crop.width(), b = t + crop.height();
    const int w = picture.width();
    // L, T, R, B -> T, W - R, B, W - L
    return QRect(t, w - r, b - t, (w - l) - (w - r));
}

QRect TurnCropRight(const QRect& crop, const QSize& picture)
{
    const int l = crop.left(), t = crop.top();
    const int r = l + crop.width(), b = t + crop.height();
    const int h = picture.height();
    // L, T, R, B -> H - B, L, H - T, R
    return QRect(h - b, l, (h - t) - (h - b), r - l);
}

QRect DefaultCrop(const QSize& picture, const QSize& aspect)
{
    return FitToAspect(QRect(QPoint(0, 0), picture), aspect.width(), aspect.height());
}

int SafetyMargin(const QSize& frame, double printWidth, double printHeight)
{
    // Without a print size there is no margin.
    if (printWidth <= 0 || printHeight <= 0)
        return 0;
    // 2 mm is a fifth of a centimetre.
    const double perCm = std::max(frame.width() / printWidth, frame.height() / printHeight);
    // The larger pixels-per-cm of the two axes counts: a 500x300 frame printed at 10x6 cm has 50
    // per cm, giving 10 pixels.
    return int(std::lround(perCm / 5));
}

} // namespace ovo
