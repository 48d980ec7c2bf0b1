#include "templates/UAreaGeometry.h"

#include "templates/UPATemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace ovo;

namespace {

// A 10 x 15 cm page at 20 pixels per cm, 5 pixels in from the control's corner.
TDragLimits PageLimits(double pixelsPerCm = 20)
{
    TDragLimits limits;
    const QSize page(int(std::lround(10 * pixelsPerCm)), int(std::lround(15 * pixelsPerCm)));
    limits.Scale = PageScale(QSizeF(10, 15), QRect(QPoint(5, 5), page));
    limits.Control = page + QSize(10, 10);
    return limits;
}

bool Encloses(const QRect& bounds, const QPointF& p)
{
    return p.x() >= bounds.left() - 1e-9 && p.x() <= bounds.left() + bounds.width() + 1e-9
           && p.y() >= bounds.top() - 1e-9 && p.y() <= bounds.top() + bounds.height() + 1e-9;
}

TEST(AreaGeometry, RotatedBoundsEncloseTheTurnedFrameTightly)
{
    const QRect frames[] = {QRect(100, 50, 80, 30), QRect(7, 9, 13, 200)};
    const int angles[] = {0, 1, 15, 30, 45, 89, 90, 135, 180, 210, 270, 300, 359, -30, 390};
    for (const QRect& frame : frames) {
        for (int angle : angles) {
            SCOPED_TRACE(QStringLiteral("frame %1x%2 angle %3")
                             .arg(frame.width())
                             .arg(frame.height())
                             .arg(angle)
                             .toStdString());
            const QRect bounds = RotatedBounds(frame, angle);
            const QRectF exact(frame.x(), frame.y(), frame.width(), frame.height());
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
            for (const QPointF& corner : RotatedCorners(exact, NormalizedAngle(angle))) {
                EXPECT_TRUE(Encloses(bounds, corner)) << corner.x() << "," << corner.y();
                minX = std::min(minX, corner.x());
                maxX = std::max(maxX, corner.x());
                minY = std::min(minY, corner.y());
                maxY = std::max(maxY, corner.y());
            }
            // No more than the pixel rounding around the exact box.
            EXPECT_LE(bounds.width(), maxX - minX + 2);
            EXPECT_LE(bounds.height(), maxY - minY + 2);
        }
    }
    // A quarter turn swaps the sides around the same centre.
    EXPECT_EQ(RotatedBounds(QRect(100, 50, 80, 30), 90), QRect(125, 25, 30, 80));
}

TEST(AreaGeometry, AreaBoundsFromCentimetresAndBack)
{
    const TPageScale scale = PageScale(QSizeF(10, 15), QRect(3, 4, 378, 567));
    EXPECT_DOUBLE_EQ(scale.Sx, 37.8);
    TPATemplateArea area;
    area.Left = 1.2f;
    area.Top = 2.5f;
    area.Width = 4.1f;
    area.Height = 3.3f;
    const QRect frame = FrameBounds(area.Rect(), scale);
    EXPECT_EQ(frame, QRect(3 + 45, 4 + 95, 155, 124));
    EXPECT_EQ(UpdateBounds(area, scale), frame);

    area.Angle = 30;
    const QRect turned = UpdateBounds(area, scale);
    for (const QPointF& corner : RotatedCorners(QRectF(frame), 30))
        EXPECT_TRUE(Encloses(turned, corner));

    TPATemplateArea stored;
    StoreBounds(stored, frame, scale);
    EXPECT_NEAR(stored.Left, area.Left, 0.5 / scale.Sx);
    EXPECT_NEAR(stored.Top, area.Top, 0.5 / scale.Sy);
    EXPECT_NEAR(stored.Width, area.Width, 1 / scale.Sx);
    EXPECT_NEAR(stored.Height, area.Height, 1 / scale.Sy);

    // A page without size is drawn at 12 pixels per cm.
    const TPageScale none = PageScale(QSizeF(0, 0), QRect(0, 0, 300, 200));
    EXPECT_EQ(none.Sx, 12);
    EXPECT_EQ(none.Sy, 12);
}

TEST(AreaGeometry, HandleHitZones)
{
    // Frame 80 x 60 at (100, 100): corners, edge middles, rotation handles at (160, 100) and
    // (120, 160). A handle is hit within 8 pixels across and less than 9 down.
    const QRectF frame(100, 100, 80, 60);
    struct Case {
        int Angle;
        bool Line;
        bool RotationHandles;
        bool Live;
        QPointF Point;
        TDragStyle Expected;
    };
    const Case cases[] = {
        {0, false, true, true, {100, 100}, dsSizeTopLeft},
        {0, false, true, true, {92, 108}, dsSizeTopLeft},
        {0, false, true, true, {91, 100}, dsNone},
        {0, false, true, true, {100, 91}, dsNone},
        {0, false, true, true, {180, 100}, dsSizeTopRight},
        {0, false, true, true, {100, 160}, dsSizeBottomLeft},
        {0, false, true, true, {186, 166}, dsSizeBottomRight},
        {0, false, true, true, {140, 100}, dsSizeTop},
        {0, false, true, true, {100, 130}, dsSizeLeft},
        {0, false, true, true, {140, 160}, dsSizeBottom},
        {0, false, true, true, {180, 130}, dsSizeRight},
        {0, false, true, true, {160, 100}, dsRotate},
        {0, false, true, true, {120, 160}, dsRotate},
        {0, false, true, true, {140, 130}, dsMove},
        {0, false, true, true, {300, 300}, dsNone},
        // Lines have no edge handles; the previewer has no rotation handles.
        {0, true, true, true, {140, 100}, dsMove},
        {0, true, true, true, {180, 100}, dsSizeTopRight},
        {0, false, false, true, {160, 100}, dsMove},
        {0, false, false, true, {120, 160}, dsMove},
        // Unmoveable areas start nothing.
        {0, false, true, false, {100, 100}, dsNone},
        {0, false, true, false, {140, 130}, dsNone},
        // Turned a quarter clockwise around (140, 130): the top left corner lands at (170, 90).
        {90, false, true, true, {170, 90}, dsSizeTopLeft},
        {90, false, true, true, {170, 170}, dsSizeTopRight},
        {90, false, true, true, {170, 130}, dsSizeTop},
        {90, false, true, true, {140, 90}, dsSizeLeft},
        {90, false, true, true, {130, 120}, dsMove},
        {90, false, true, true, {105, 130}, dsSizeBottom},
        {90, false, true, true, {95, 130}, dsNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("angle %1 point %2,%3")
                         .arg(c.Angle)
                         .arg(c.Point.x())
                         .arg(c.Point.y())
                         .toStdString());
        const auto handles = SelectorHandles(frame, c.Angle, c.Line, c.RotationHandles);
        EXPECT_EQ(HitZone(handles, frame, c.Angle, c.Point, c.Live), c.Expected);
    }
    EXPECT_TRUE(HandlesLive(false, true));
    EXPECT_FALSE(HandlesLive(false, false));
    EXPECT_EQ(HandleRect(QPointF(100, 100)), QRect(96, 96, 8, 8));
}

TEST(AreaGeometry, SizingBelowQuarterCentimetreIsRefused)
{
    // 20 pixels per cm: 5 pixels is 0.25 cm. The area is 40 x 40 at (45, 45).
    const QRect start(45, 45, 40, 40);
    struct Case {
        TDragStyle Style;
        QPoint Offset;
        int FrameCols;
        std::optional<QRect> Expected;
    };
    const Case cases[] = {
        {dsSizeRight, {-35, 0}, 0, QRect(45, 45, 5, 40)},
        {dsSizeRight, {-36, 0}, 0, std::nullopt},
        {dsSizeBottom, {0, -36}, 0, std::nullopt},
        {dsSizeTopLeft, {35, 35}, 0, QRect(80, 80, 5, 5)},
        {dsSizeTopLeft, {36, 0}, 0, std::nullopt},
        {dsSizeTop, {0, 50}, 0, std::nullopt},
        {dsSizeLeft, {10, 0}, 0, QRect(55, 45, 30, 40)},
        // Two frame cells: each must keep the minimum.
        {dsSizeRight, {-30, 0}, 2, QRect(45, 45, 10, 40)},
        {dsSizeRight, {-31, 0}, 2, std::nullopt},
        // Never beyond the page origin, never off the page.
        {dsSizeTopLeft, {-100, -100}, 0, QRect(5, 5, 80, 80)},
        {dsSizeBottomRight, {200, 0}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("style %1 offset %2,%3")
                         .arg(c.Style)
                         .arg(c.Offset.x())
                         .arg(c.Offset.y())
                         .toStdString());
        TDragLimits limits = PageLimits();
        limits.FrameCols = c.FrameCols;
        EXPECT_EQ(ApplySize(start, c.Style, c.Offset, 0, limits), c.Expected);
    }
}

TEST(AreaGeometry, SizingKeepsProportionsAndTheFixedCornerOfATurnedArea)
{
    TDragLimits limits = PageLimits();
    limits.KeepRatio = true;
    const QRect start(45, 45, 40, 20);
    // The width decides, unless the mouse lies beyond the bottom edge the width gives.
    EXPECT_EQ(ApplySize(start, dsSizeBottomRight, {20, 0}, 0, limits), QRect(45, 45, 60, 30));
    EXPECT_EQ(ApplySize(start, dsSizeBottomRight, {2, 40}, 0, limits), QRect(45, 45, 120, 60));
    EXPECT_EQ(ApplySize(start, dsSizeBottom, {0, 10}, 0, limits), QRect(45, 45, 60, 30));
    EXPECT_EQ(ApplySize(start, dsSizeTopLeft, {-20, 0}, 0, limits), QRect(25, 35, 60, 30));

    // A quarter turn: the frame's right edge faces down, and the left edge stays in place.
    limits.KeepRatio = false;
    const QRect turned(100, 100, 80, 40);
    const auto resized = ApplySize(turned, dsSizeRight, {0, 20}, 90, limits);
    ASSERT_TRUE(resized.has_value());
    EXPECT_EQ(resized->size(), QSize(100, 40));
    const auto before = RotatedCorners(QRectF(turned), 90);
    const auto after = RotatedCorners(QRectF(*resized), 90);
    for (int corner : {0, 3}) { // top left, bottom left
        EXPECT_NEAR(after[corner].x(), before[corner].x(), 1);
        EXPECT_NEAR(after[corner].y(), before[corner].y(), 1);
    }
}

TEST(AreaGeometry, GridMovesWithFitToPageLandOnGridPositionsInsideThePage)
{
    // The second size leaves more than half a grid step free at the far edges of the page.
    const QSizeF areaSizes[] = {{2, 3}, {2.3, 3.2}}; // cm
    const QPoint offsets[] = {{0, 0},     {13, 7},    {-13, -7},  {29, 31},   {1000, 1000},
                              {-1000, 0}, {0, -1000}, {151, 233}, {-21, 499}, {9, 9}};
    for (double pixelsPerCm : {20.0, 37.8}) {
        TDragLimits limits = PageLimits(pixelsPerCm);
        limits.ShowGrid = true;
        limits.GridWidth = 1;
        limits.GridHeight = 1;
        const TPageScale& s = limits.Scale;
        for (const QSizeF& areaSize : areaSizes) {
            const QRect start = FrameBounds(QRectF(QPointF(1, 1), areaSize), s);
            for (const QPoint& offset : offsets) {
                SCOPED_TRACE(QStringLiteral("%1 px/cm, %2 cm wide, offset %3,%4")
                                 .arg(pixelsPerCm)
                                 .arg(areaSize.width())
                                 .arg(offset.x())
                                 .arg(offset.y())
                                 .toStdString());
                const QRect moved = ApplyMove(start, offset, 0, limits);
                EXPECT_EQ(moved.size(), start.size());
                EXPECT_TRUE(QRect(s.Origin, s.Pixels).contains(moved));
                const long kx = std::lround((moved.left() - s.Origin.x()) / s.Sx);
                const long ky = std::lround((moved.top() - s.Origin.y()) / s.Sy);
                // Grid lines are whole cm from the page origin, rounded to pixels.
                EXPECT_EQ(moved.left(), s.Origin.x() + std::lround(kx * s.Sx));
                EXPECT_EQ(moved.top(), s.Origin.y() + std::lround(ky * s.Sy));
                // The nearest grid line to where the mouse took it, or the last one that keeps
                // the area on the page.
                const long wantX = std::lround((start.left() + offset.x() - s.Origin.x()) / s.Sx);
                if (wantX < 0)
                    EXPECT_EQ(kx, 0);
                else if (std::lround(wantX * s.Sx) + start.width() <= s.Pixels.width())
                    EXPECT_EQ(kx, wantX);
                else
                    EXPECT_GT(std::lround((kx + 1) * s.Sx) + start.width(), s.Pixels.width());
            }
        }
    }
}

TEST(AreaGeometry, MovesWithoutGridStayOnThePageOrKeepTwelvePixelsInside)
{
    TDragLimits limits = PageLimits(); // page (5, 5, 200, 300), control 210 x 310
    EXPECT_EQ(ApplyMove(QRect(50, 50, 40, 40), {500, -500}, 0, limits), QRect(165, 5, 40, 40));
    // Larger than the page: 12 pixels of it stay on the page.
    EXPECT_EQ(ApplyMove(QRect(0, 0, 400, 40), {-600, 0}, 0, limits), QRect(-383, 5, 400, 40));
    // Turned areas are not held on the page, only 12 pixels inside the control.
    EXPECT_EQ(ApplyMove(QRect(50, 50, 40, 40), {500, 0}, 45, limits), QRect(198, 50, 40, 40));
    limits.FitToPage = false;
    EXPECT_EQ(ApplyMove(QRect(50, 50, 40, 40), {-500, 0}, 0, limits), QRect(-28, 50, 40, 40));
}

TEST(AreaGeometry, RotationTracking)
{
    // Bounds 80 x 80 at (100, 100): the reference centre is (140, 140).
    const QRect bounds(100, 100, 80, 80);
    const QPoint top(140, 92), right(188, 140), left(92, 140), bottom(140, 188);
    struct Case {
        int AreaAngle;
        QPoint Press, Mouse;
        int Tracked, Finished;
    };
    const Case cases[] = {
        {10, top, right, 100, 100}, {10, top, left, -80, 280},   {350, top, right, 440, 80},
        {0, right, bottom, 90, 90}, {0, top, {188, 92}, 45, 45}, {0, top, top, 0, 0},
    };
    for (const Case& c : cases) {
        const int tracked = TrackRotation(c.AreaAngle, bounds, c.Press, c.Mouse);
        EXPECT_EQ(tracked, c.Tracked);
        EXPECT_EQ(FinishRotation(tracked), c.Finished);
    }
    EXPECT_FALSE(RotationTrackingStarted({10, 10}, {15, 5}));
    EXPECT_TRUE(RotationTrackingStarted({10, 10}, {16, 10}));
    EXPECT_FALSE(DragStarted({10, 10}, {12, 8}));
    EXPECT_TRUE(DragStarted({10, 10}, {10, 13}));
}

TEST(AreaGeometry, CropStaysValidAfterEachEdgeResize)
{
    const QSize picture(1000, 800);
    const QRect crop(300, 100, 400, 300); // 4 : 3
    struct Case {
        int Kind;
        QSizeF Area;
        std::optional<QRect> Expected; // none: clamped by the picture, checked by its properties
    };
    const Case cases[] = {
        {erTop, {4, 2}, QRect(300, 200, 400, 200)},    // bottom stays at 400
        {erBottom, {4, 2}, QRect(300, 100, 400, 200)}, // top stays
        {erLeft, {6, 3}, QRect(100, 100, 600, 300)},   // right stays at 700
        {erRight, {6, 3}, QRect(300, 100, 600, 300)},  // left stays
        {erTop, {1, 4}, std::nullopt},                 // 1600 high would leave the picture
        {erBottom, {4, 6}, std::nullopt},
        {erLeft, {20, 3}, std::nullopt},
        {erRight, {8, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 area %2x%3")
                         .arg(c.Kind)
                         .arg(c.Area.width())
                         .arg(c.Area.height())
                         .toStdString());
        const QRect result = CropAfterEdgeResize(crop, c.Kind, c.Area, picture);
        if (c.Expected) {
            EXPECT_EQ(result, *c.Expected);
        }
        EXPECT_TRUE(QRect(QPoint(0, 0), picture).contains(result));
        EXPECT_FALSE(result.isEmpty());
        const double ratio = c.Area.width() / c.Area.height();
        EXPECT_NEAR(result.width(), result.height() * ratio, std::max(1.0, ratio));
    }
    // Other kinds of change leave the crop alone.
    EXPECT_EQ(CropAfterEdgeResize(crop, 5, QSizeF(1, 1), picture), crop);
}

TEST(AreaGeometry, GrabWindowOffsetAndCropRoundTrip)
{
    struct Case {
        QRect Crop;
        QSize Window;
    };
    const Case cases[] = {
        {{120, 80, 400, 300}, {200, 150}}, {{123, 77, 400, 300}, {200, 150}},
        {{7, 3, 1999, 1333}, {333, 222}},  {{15, 9, 50, 40}, {105, 84}},
        {{0, 0, 640, 480}, {640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("crop %1,%2").arg(c.Crop.x()).arg(c.Crop.y()).toStdString());
        const QPoint offset = GrabOffsetFromCrop(c.Crop, c.Window);
        const QRect back = CropFromGrabOffset(offset, c.Window, c.Crop);
        EXPECT_EQ(back.size(), c.Crop.size());
        // Within one window pixel's worth of picture.
        EXPECT_LE(std::abs(back.x() - c.Crop.x()), c.Crop.width() / c.Window.width() + 1);
        EXPECT_LE(std::abs(back.y() - c.Crop.y()), c.Crop.height() / c.Window.height() + 1);
        if (c.Window.width() >= c.Crop.width() && c.Window.height() >= c.Crop.height()) {
            EXPECT_EQ(back, c.Crop);
        }
        // An offset the user slid to comes back the same when the picture is shown smaller.
        if (c.Window.width() <= c.Crop.width() && c.Window.height() <= c.Crop.height()) {
            const QPoint slid = offset + QPoint(17, 11);
            EXPECT_EQ(GrabOffsetFromCrop(CropFromGrabOffset(slid, c.Window, c.Crop), c.Window),
                      slid);
        }
    }
    // Sliding stops at the picture's edges: a 1000 x 800 picture at half size in 200 x 150.
    const QSize picture(1000, 800), window(200, 150);
    EXPECT_EQ(MoveGrabOffset({10, 10}, {30, 30}, 0.5, picture, window), QPoint(0, 0));
    EXPECT_EQ(MoveGrabOffset({250, 200}, {-30, -30}, 0.5, picture, window), QPoint(280, 230));
    EXPECT_EQ(MoveGrabOffset({250, 200}, {-100, -300}, 0.5, picture, window), QPoint(300, 250));
}

TEST(AreaGeometry, TextFollowsItsHeightAndCursorsFollowTheAngle)
{
    // Two lines in 2 cm at 20 pixels per cm: 1 cm a line is 28 points.
    EXPECT_EQ(FontSizeForHeight(40, 2, 20), 28);
    EXPECT_EQ(FontSizeForHeight(40, 0, 20), 0);
    const std::pair<int, bool> angles[] = {{0, false},  {22, false}, {23, true},   {67, true},
                                           {68, false}, {203, true}, {-30, false}, {-150, true}};
    for (const auto& [angle, exchanged] : angles)
        EXPECT_EQ(SizeCursorsExchanged(angle), exchanged) << angle;
}

} // namespace
