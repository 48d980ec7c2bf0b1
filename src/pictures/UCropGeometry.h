#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace ovo {

// Where a press lands on a crop frame: corners and edges are grips 10 pixels wide, the rest
// moves the frame.
enum class THitZone {
    None,
    TopLeft,
    Top,
    TopRight,
    Right,
    BottomRight,
    Bottom,
    BottomLeft,
    Left,
    Inside,
};

THitZone HitZone(const QRect& frame, const QPoint& point);

// What a frame drag obeys. Ratios are width divided by height.
struct TFrameRules {
    double Ratio = 1;    // kept by corner drags, and by edges without a free range
    double RatioMin = 0; // a free range when it differs from RatioMax
    double RatioMax = 0;
    QRect Area; // the picture on screen; the frame may pass it by 2 pixels
    bool Sizable = true;

    bool FreeRange() const { return RatioMin > 0 && RatioMax > 0 && RatioMin != RatioMax; }
};

constexpr int GripWidth = 10;
constexpr int MinimumFrameSide = 25;
constexpr int FrameOvershoot = 2;

// The frame after the mouse moved by delta from where the drag began on that zone. The result
// keeps its ratio (or a ratio of the free range), at least 25 pixels a side, inside the area
// widened by 2 pixels. Rules.Ratio takes the ratio a free-range edge drag arrived at.
QRect DragFrame(const QRect& start, THitZone zone, const QPoint& delta, TFrameRules& rules);

// Crop rectangle (picture pixels, left/top/right/bottom as QRect(left, top, width, height))
// from a frame on a screen area of that size: scaled back and moved inside the picture; a
// crop wider or higher than the picture becomes as wide or high as it, the other side from the
// ratio.
QRect FrameToCrop(const QRect& frame, const QSize& screen, const QSize& picture, double ratio);
// The frame that shows a crop on a screen area of that size.
QRect CropToFrame(const QRect& crop, const QSize& picture, const QSize& screen);

// A crop of a picture of that size after the picture turned a quarter left or right.
QRect TurnCropLeft(const QRect& crop, const QSize& picture);
QRect TurnCropRight(const QRect& crop, const QSize& picture);

// The largest centred rectangle of that aspect inside the picture.
QRect DefaultCrop(const QSize& picture, const QSize& aspect);

// The 2 mm of print kept clear at the edges, in screen pixels, for a frame of that size
// printed at that size in cm.
int SafetyMargin(const QSize& frame, double printWidth, double printHeight);

} // namespace ovo
