/*
 * Checks the crop-frame geometry helpers by calling them directly with worked rectangles: which
 * grip a point hits, how DragFrame resizes or moves a frame under TFrameRules, how a screen frame
 * maps to a crop in picture pixels and back, quarter turns of a crop, the default crop and the
 * safety margin. Results are compared as "left,top WxH" text, so a change in rounding or in a
 * limit shows in the failure message.
 */
#include "pictures/UCropGeometry.h"

#include <gtest/gtest.h>

using namespace ovo;

namespace {

// Comparing this text instead of the QRect makes a failing expectation print readable numbers.
std::string Text(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.left())
        .arg(rect.top())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

double RatioOf(const QRect& rect)
{
    // Divides as double, so a 38x25 frame gives 1.52 rather than the integer 1.
    return double(rect.width()) / rect.height();
}

} // namespace

TEST(CropGeometry, GripsAreTenPixelsWide)
{
    const QRect frame(100, 100, 200, 100);
    struct Case {
        QPoint At;
        THitZone Zone;
    } cases[] = {
        {{100, 100}, THitZone::TopLeft}, {{109, 109}, THitZone::TopLeft},
        {{110, 109}, THitZone::Top},     {{299, 100}, THitZone::TopRight},
        {{299, 150}, THitZone::Right},   {{290, 199}, THitZone::BottomRight},
        {{200, 199}, THitZone::Bottom},  {{100, 190}, THitZone::BottomLeft},
        {{105, 150}, THitZone::Left},    {{200, 150}, THitZone::Inside},
        {{99, 150}, THitZone::None},     {{300, 150}, THitZone::None},
    };
    // The frame spans x 100..299 and y 100..199 inclusive. A corner grip reaches 10 pixels in from
    // each edge, so (109,109) is still TopLeft while (110,109) is Top, and x 300, one past
    // right(), is None.
    for (const Case& c : cases)
        EXPECT_EQ(HitZone(frame, c.At), c.Zone) << c.At.x() << "," << c.At.y();
}

TEST(CropGeometry, CornerDragsKeepTheRatioAndTheLimits)
{
    const QRect area(0, 0, 600, 400);
    const QRect start(100, 100, 300, 200);
    struct Case {
        const char* Name;
        THitZone Zone;
        QPoint Delta;
        QRect Expected;
    } cases[] = {
        {"grow to the bottom right", THitZone::BottomRight, {60, 0}, {100, 100, 360, 240}},
        {"the farther side leads", THitZone::BottomRight, {0, 60}, {100, 100, 390, 260}},
        {"shrink from the top left", THitZone::TopLeft, {150, 100}, {250, 200, 150, 100}},
        // Not below 25 pixels a side: 25 high at ratio 1.5 is 37.5 wide.
        {"minimum", THitZone::BottomRight, {-400, -400}, {100, 100, 38, 25}},
        // 2 pixels past the picture at most: the bottom stops at 402.
        {"overshoot", THitZone::BottomRight, {400, 400}, {100, 100, 453, 302}},
        {"to the top left edge", THitZone::TopLeft, {-300, -300}, {-2, 32, 402, 268}},
    };
    // Worked cases from a 300x200 start at ratio 1.5. Dragging right by 60 gives width 360 and
    // height 240. Dragging down by 60 gives height 260, which needs width 390; the larger change
    // wins. The overshoot stops the bottom at 402, so 302 high and 453 wide. Dragging the top left
    // to the edge gives left -2 and width 402, so height 268 and top 300 - 268 = 32.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rules are made afresh for each case because DragFrame receives them writable and may
        // change Ratio, as the free-range test checks.
        TFrameRules rules{1.5, 0, 0, area, true};
        const QRect moved = DragFrame(start, c.Zone, c.Delta, rules);
        EXPECT_EQ(Text(moved), Text(c.Expected));
        // Rounding to whole pixels moves the ratio slightly: 38/25 is 1.52.
        EXPECT_NEAR(RatioOf(moved), 1.5, 0.03); // whole pixels
    }
}

TEST(CropGeometry, MovingKeepsTheFrameOnThePicture)
{
    TFrameRules rules{1.5, 0, 0, QRect(0, 0, 600, 400), true};
    const QRect start(100, 100, 300, 200);
    // A move keeps the size and only shifts the frame. The second move clamps to left -2 and top
    // 202, so the bottom sits at 402, the same 2-pixel overshoot that resizing allows.
    EXPECT_EQ(DragFrame(start, THitZone::Inside, {50, -20}, rules), QRect(150, 80, 300, 200));
    EXPECT_EQ(DragFrame(start, THitZone::Inside, {-500, 500}, rules), QRect(-2, 202, 300, 200));
    TFrameRules fixed{1.5, 0, 0, QRect(0, 0, 600, 400), false};
    // When the last rule is false, a corner drag returns the start frame unchanged.
    EXPECT_EQ(DragFrame(start, THitZone::BottomRight, {50, 50}, fixed), start);
}

TEST(CropGeometry, FreeRangeEdgeChangesTheRatioOnlyWithinItsBounds)
{
    // A portrait frame of a variable format: 13 cm wide, 17.3 to 18 cm high.
    const double low = 13.0 / 18.0, high = 13.0 / 17.3;
    const QRect start(100, 20, 130, 175);
    const QRect area(0, 0, 400, 300);
    // The deltas cover growing, small moves both ways, no move and a drag far past the bottom. In
    // each case the ratio must land inside [low, high] and the bottom edge must stay put.
    for (int dy : {-60, -5, 0, 3, 40, 400}) {
        SCOPED_TRACE(dy);
        // The rules are made fresh in each pass so that the Ratio adjusted by one drag does not
        // carry into the next.
        TFrameRules rules{130.0 / 175, low, high, area, true};
        const QRect moved = DragFrame(start, THitZone::Top, {0, dy}, rules);
        EXPECT_GE(rules.Ratio, low - 1e-9);
        EXPECT_LE(rules.Ratio, high + 1e-9);
        EXPECT_NEAR(RatioOf(moved), rules.Ratio, 0.01);
        EXPECT_EQ(moved.top() + moved.height(), start.top() + start.height()) << "bottom stays";
        EXPECT_GE(std::min(moved.width(), moved.height()), MinimumFrameSide);
    }
    // The side edges of a portrait frame keep the ratio.
    TFrameRules rules{130.0 / 175, low, high, area, true};
    // A side edge keeps the current ratio: width 150 needs height 150 * 175 / 130, about 202.
    const QRect wider = DragFrame(start, THitZone::Right, {20, 0}, rules);
    EXPECT_DOUBLE_EQ(rules.Ratio, 130.0 / 175);
    EXPECT_EQ(wider.width(), 150);
    EXPECT_NEAR(RatioOf(wider), 130.0 / 175, 0.01);
}

TEST(CropGeometry, FrameBecomesACropInsideThePicture)
{
    const QSize screen(600, 400);
    const QSize picture(3000, 2000);
    struct Case {
        const char* Name;
        QRect Frame;
        QRect Crop;
    } cases[] = {
        {"scaled", {60, 40, 300, 200}, {300, 200, 1500, 1000}},
        {"left of the picture", {-2, 40, 300, 200}, {0, 200, 1500, 1000}},
        {"past the right", {302, 40, 300, 200}, {1500, 200, 1500, 1000}},
        {"wider than the picture", {-2, 0, 604, 402}, {0, 0, 3000, 2000}},
        {"past the bottom", {60, 202, 300, 200}, {300, 1000, 1500, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Text(FrameToCrop(c.Frame, screen, picture, 1.5)), Text(c.Crop));
    }
    // CropToFrame is the inverse for a crop that lies fully inside the picture.
    EXPECT_EQ(CropToFrame(QRect(300, 200, 1500, 1000), picture, screen), QRect(60, 40, 300, 200));
}

TEST(CropGeometry, QuarterTurnsTurnTheCropAlong)
{
    const QSize picture(3000, 2000);
    const QRect crop(100, 200, 1500, 1000); // L 100, T 200, R 1600, B 1200
    const QRect left = TurnCropLeft(crop, picture);
    EXPECT_EQ(Text(left), Text(QRect(200, 1400, 1000, 1500))); // T, W-R, B, W-L
    const QRect right = TurnCropRight(crop, picture);
    EXPECT_EQ(Text(right), Text(QRect(800, 100, 1000, 1500))); // H-B, L, H-T, R
    // Turning back the other way, with the turned picture size, must restore the original crop
    // exactly.
    EXPECT_EQ(TurnCropRight(left, picture.transposed()), crop);
    EXPECT_EQ(TurnCropLeft(right, picture.transposed()), crop);
}

TEST(CropGeometry, DefaultCropAndSafetyMargin)
{
    // At the same aspect as the print, the whole picture is used. For a portrait print of ratio
    // 2/3, the width is 2000 * 2/3 = 1333, centred at (3000 - 1333) / 2 = 833. A 1x1 picture stays
    // 1x1.
    EXPECT_EQ(DefaultCrop(QSize(3000, 2000), QSize(1800, 1200)), QRect(0, 0, 3000, 2000));
    EXPECT_EQ(DefaultCrop(QSize(3000, 2000), QSize(1200, 1800)), QRect(833, 0, 1333, 2000));
    EXPECT_EQ(DefaultCrop(QSize(1, 1), QSize(1800, 1200)), QRect(0, 0, 1, 1));
    // 300 pixels for 15 cm: 20 pixels a centimetre, 2 mm are 4 pixels.
    EXPECT_EQ(SafetyMargin(QSize(300, 200), 15, 10), 4);
    // A physical width of zero yields no margin instead of dividing by zero.
    EXPECT_EQ(SafetyMargin(QSize(300, 200), 0, 10), 0);
}
