#pragma once

// Geometry and constraints of area controls, the selector and the grab window, kept apart from
// the widgets so that they can be driven without a window.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QVector>

#include <array>
#include <optional>

namespace ovo {

class TPATemplateArea;

enum TDragStyle {
    dsMove,
    dsSize,
    dsSizeTopLeft,
    dsSizeTopRight,
    dsSizeBottomLeft,
    dsSizeBottomRight,
    dsSizeTop,
    dsSizeLeft,
    dsSizeBottom,
    dsSizeRight,
    dsRotate,
    dsNone
};

// Smallest frame side an area may be sized to, in cm.
inline constexpr double MinAreaSizeCm = 0.25;
// Pixels of an area that always stay inside the control.
inline constexpr int KeepInsidePixels = 12;

// Pixels per cm of a page shown in a rectangle of the control.
struct TPageScale {
    QPoint Origin; // the page's top left in control pixels
    QSize Pixels;  // the page's size in control pixels
    double Sx = 12;
    double Sy = 12;
};

// A page of pageCm shown in pageRect; 12 pixels per cm for a page without size.
TPageScale PageScale(const QSizeF& pageCm, const QRect& pageRect);

int NormalizedAngle(int angle);

// The unrotated frame of a cm rectangle in control pixels.
QRect FrameBounds(const QRectF& cm, const TPageScale& scale);
// The four corners of rect turned by angle degrees clockwise around its centre, in the order
// top left, top right, bottom right, bottom left of the unturned rectangle.
std::array<QPointF, 4> RotatedCorners(const QRectF& rect, int angle);
// The smallest pixel rectangle that holds the frame turned by angle.
QRect RotatedBounds(const QRect& frame, int angle);
// The control bounds of an area: its frame, or the box around the turned frame.
QRect UpdateBounds(const TPATemplateArea& area, const TPageScale& scale);
// Writes an unrotated frame in control pixels back into the area's cm rectangle.
void StoreBounds(TPATemplateArea& area, const QRect& frame, const TPageScale& scale);

// Selector handles. The frame is the area's unrotated frame; the selector turns the handles
// with it around the frame's centre.
struct TSelectorHandle {
    TDragStyle Style = dsNone;
    QPointF Point;
};
QVector<TSelectorHandle> SelectorHandles(const QRectF& frame, int angle, bool isLine,
                                         bool rotationHandles);
// The 8 x 8 square a size handle is painted as.
QRect HandleRect(const QPointF& point);
bool HitsHandle(const QPointF& handle, const QPointF& point);
// What a press at point would start: a handle's style, dsMove inside the turned frame, else
// dsNone. Nothing starts while the handles are not live (an unmoveable area in the selection).
TDragStyle HitZone(const QVector<TSelectorHandle>& handles, const QRectF& frame, int angle,
                   const QPointF& point, bool live);
bool HandlesLive(bool allMoveable, bool ignoreMovingFlags);
// The diagonal and straight size cursors are exchanged for frames turned this far.
bool SizeCursorsExchanged(int angle);
bool DragStarted(const QPoint& press, const QPoint& mouse);

// What a drag of one area may do.
struct TDragLimits {
    TPageScale Scale;
    QSize Control; // the control's client size
    bool FitToPage = true;
    bool ShowGrid = false;
    double GridWidth = 0; // cm
    double GridHeight = 0;
    bool KeepRatio = false;
    int FrameRows = 0; // frame cells; the minimum holds for each cell
    int FrameCols = 0;
};

QRect KeepInsideControl(const QRect& frame, const QSize& control);
QRect ApplyMove(const QRect& start, const QPoint& offset, int angle, const TDragLimits& limits);
// The frame after a size handle was dragged by offset; none when the result is refused.
std::optional<QRect> ApplySize(const QRect& start, TDragStyle style, const QPoint& offset,
                               int angle, const TDragLimits& limits);

// The rotation tracked while dragging a rotation handle of an area with these control bounds.
int TrackRotation(int areaAngle, const QRect& bounds, const QPoint& press, const QPoint& mouse);
bool RotationTrackingStarted(const QPoint& press, const QPoint& mouse);
int FinishRotation(int trackedAngle);

// The font size that lets lineCount lines fill a text area heightPixels high.
int FontSizeForHeight(int heightPixels, int lineCount, double sy);

// Kinds of UpdateBounds that moved one edge of the area.
enum TEdgeResize { erTop = 6, erLeft = 7, erBottom = 8, erRight = 9 };
// The crop of a picture areaSize (cm or pixels) shows after an edge resize: proportions of the
// area, the opposite side fixed, and inside the picture.
QRect CropAfterEdgeResize(const QRect& crop, int kind, const QSizeF& areaSize,
                          const QSize& picture);

// Grab window: the visible offset in window pixels of a window showing the crop.
QPoint GrabOffsetFromCrop(const QRect& crop, const QSize& window);
QRect CropFromGrabOffset(const QPoint& offset, const QSize& window, const QRect& crop);
// The offset after the mouse moved by delta over a picture shown at scale.
QPoint MoveGrabOffset(const QPoint& offset, const QPoint& delta, double scale, const QSize& picture,
                      const QSize& window);

} // namespace ovo
