/*
 * Drives a picture window and a keyboard-catching helper with synthetic Qt events and checks what
 * they report. The fixture records every code the window's Changed signal sends, along with the
 * window's cursor at that moment, so each test can compare the reports with the mouse events it
 * sent through Send and Drag. The window tests trace how a drag moves the offset of a scaled
 * picture, where it stops, how the crop follows, and how scroll bars appear and stay in step. The
 * last test checks that the focus helper holds the keyboard only while a selection exists.
 */
#include "templates/ui/UAreaFocusHandler.h"
#include "templates/ui/UPAGrabWin.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ovo {
namespace {

// A plain filled picture of the given size; only its size matters to the window under test.
QImage Picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return image;
}

class GrabWinTest : public ::testing::Test {
protected:
    GrabWinTest()
    {
        // Connected for the fixture's lifetime, so Codes and Cursors collect reports from all of a
        // test's events in order, including signals raised by direct calls such as setting a
        // scroll bar's value.
        QObject::connect(&Win, &TPAGrabWin::Changed, [this](int code) {
            Codes.push_back(code);
            // The cursor is the grab hand from the press until the release.
            Cursors.push_back(Win.cursor().shape());
        });
    }

    // The event arrives as if from the platform: local and global positions agree through
    // mapToGlobal, button is the one that changed, and held is the set of buttons down after the
    // change, which is how Qt describes press, move and release.
    void Send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, QPointF(at), QPointF(Win.mapToGlobal(at)), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&Win, &event);
    }
    // A left-button drag from the window's middle by delta, in four steps as a hand moves.
    void Drag(const QPoint& delta)
    {
        // Fixed start inside the 105 x 105 window; with delta (-20, -8) the moves land at (45,
        // 48), (40, 46), (35, 44) and (30, 42), each a further quarter of the delta.
        const QPoint from(50, 50);
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            Send(QEvent::MouseMove, from + delta * step / 4, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
    }

    // Default-constructed window, which the first test shows is 105 x 105.
    TPAGrabWin Win;
    // Report codes in arrival order: 1 on press, 2 on each move, 3 on release.
    std::vector<int> Codes;
    std::vector<Qt::CursorShape> Cursors;
};

TEST_F(GrabWinTest, DragSlidesThePictureAndTheCropFollows)
{
    EXPECT_EQ(Win.size(), QSize(105, 105));
    // A 1000 x 800 picture of which a 500 x 500 crop from (200, 100) shows: scale 105 / 500.
    Win.SetImage(Picture(1000, 800));
    Win.SetCrop(QRect(200, 100, 500, 500));
    // Scale is the window's side over the crop's side: 105 / 500 = 0.21.
    EXPECT_DOUBLE_EQ(Win.Scale(), 105.0 / 500);
    // The offset is the crop's corner in window pixels: 200 x 0.21 = 42 and 100 x 0.21 = 21.
    EXPECT_EQ(Win.Offset(), QPoint(42, 21));
    EXPECT_EQ(Win.Crop(), QRect(200, 100, 500, 500));

    // Dragging the picture left and up shows more of its right and bottom.
    Drag(QPoint(-20, -8));
    // Moving the picture by (-20, -8) adds (20, 8) to the offset, giving (62, 29).
    EXPECT_EQ(Win.Offset(), QPoint(62, 29));
    const QRect crop = Win.Crop();
    EXPECT_EQ(crop.size(), QSize(500, 500)) << "sliding never resizes the crop";
    // In picture pixels the crop moves by the offset change over the scale, 20 / 0.21 ≈ 95.2
    // across and 8 / 0.21 ≈ 38.1 down; the tolerance of 3 allows for rounding between the two
    // grids.
    EXPECT_NEAR(crop.x(), 200 + 20 * 500 / 105.0, 3);
    EXPECT_NEAR(crop.y(), 100 + 8 * 500 / 105.0, 3);

    // And back: the picture returns where it was.
    Drag(QPoint(20, 8));
    // The exact starting rectangle, so converting offsets to a crop loses nothing over a drag and
    // its reverse.
    EXPECT_EQ(Win.Crop(), QRect(200, 100, 500, 500));
}

TEST_F(GrabWinTest, DragStopsAtThePictureEdges)
{
    // Shown at 210 x 168 in a 105 x 105 window: offsets 0..105 across and 0..63 down.
    Win.SetImage(Picture(1000, 800));
    // At 0.21 the picture shows as 210 x 168, so the offset can run from 0 to 210 - 105 = 105
    // across and 168 - 105 = 63 down.
    Win.SetScale(0.21);
    const struct {
        QPoint Delta;
        QPoint Offset;
    } cases[] = {
        {{400, 400}, {0, 0}},      // past the top left
        {{-400, -400}, {105, 63}}, // past the bottom right
        {{400, -400}, {0, 63}},
        {{-400, 400}, {105, 0}},
    };
    for (const auto& c : cases) {
        // Each case starts well inside the limits, so together they prove the clamping in both
        // directions on both axes.
        Win.SetOffset(QPoint(50, 30));
        Drag(c.Delta);
        EXPECT_EQ(Win.Offset(), c.Offset) << c.Delta.x() << ", " << c.Delta.y();
    }
    // Pulled past the edge and straight back: the picture moves again at once.
    Win.SetOffset(QPoint(0, 0));
    const QPoint from(50, 50);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // The move of 30 to the right would push the offset to -30 and is held at 0; the move back by
    // 10 then raises it to 10, because each move is applied from the last position, not from the
    // press, so the overshoot is not owed back first.
    Send(QEvent::MouseMove, from + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseMove, from + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, from + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Win.Offset(), QPoint(10, 0));

    // A picture smaller than the window does not move at all.
    Win.SetImage(Picture(90, 60));
    // At scale 1 the 90 x 60 picture fits inside 105 x 105, so the offset range is empty on both
    // axes and it stays at zero.
    Win.SetScale(1);
    Drag(QPoint(-30, -30));
    EXPECT_EQ(Win.Offset(), QPoint(0, 0));
}

TEST_F(GrabWinTest, ReportsPressMovesAndReleaseInOrderWithTheGrabHand)
{
    Win.SetImage(Picture(400, 400));
    Drag(QPoint(-12, 0));
    // The four moves from Drag give four 2s between the press's 1 and the release's 3.
    EXPECT_EQ(Codes, (std::vector<int>{1, 2, 2, 2, 2, 3}));
    ASSERT_EQ(Cursors.size(), 6u);
    // Every report up to the last move still sees the closed hand.
    for (size_t i = 0; i + 1 < Cursors.size(); ++i)
        EXPECT_EQ(Cursors[i], Qt::ClosedHandCursor) << i;
    // The arrow is already back by the time the release reports 3.
    EXPECT_EQ(Cursors.back(), Qt::ArrowCursor) << "the hand goes with the release";

    // Other buttons and moves without a press report nothing.
    Codes.clear();
    // A move with no button held, then a full right-button press, move and release: none is a
    // left-button grab, so nothing is reported and the picture stays where the earlier drag of -12
    // left it.
    Send(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    Send(QEvent::MouseMove, QPoint(30, 30), Qt::NoButton, Qt::RightButton);
    Send(QEvent::MouseButtonRelease, QPoint(30, 30), Qt::RightButton, Qt::NoButton);
    EXPECT_TRUE(Codes.empty());
    EXPECT_EQ(Win.Offset(), QPoint(12, 0));
}

TEST_F(GrabWinTest, ScrollBarsOnlyWhenScrollingAndThePictureIsLarger)
{
    // A 105 x 105 picture exactly fills the window and gets no bar: a bar shows only on an axis
    // where the picture is strictly larger than the window, and only with scrolling on.
    const struct {
        QSize Picture;
        bool Scrolling;
        bool Horz, Vert;
    } cases[] = {
        {{400, 300}, true, true, true},   {{400, 300}, false, false, false},
        {{100, 100}, true, false, false}, {{105, 105}, true, false, false},
        {{400, 80}, true, true, false},   {{80, 400}, true, false, true},
    };
    for (const auto& c : cases) {
        // A fresh window per case, so bars from an earlier case cannot stay visible.
        TPAGrabWin win;
        win.SetScrolling(c.Scrolling);
        win.SetImage(Picture(c.Picture.width(), c.Picture.height()));
        // Shown, because isVisible is false for any child of a hidden widget.
        win.show();
        EXPECT_EQ(win.HorzScrollBar()->isVisible(), c.Horz) << c.Picture.width();
        EXPECT_EQ(win.VertScrollBar()->isVisible(), c.Vert) << c.Picture.height();
        if (c.Horz) {
            EXPECT_EQ(win.HorzScrollBar()->height(), TPAGrabWin::ScrollBarSize);
        }
        if (c.Vert) {
            EXPECT_EQ(win.VertScrollBar()->width(), TPAGrabWin::ScrollBarSize);
        }
    }

    // The bars move the picture as a drag does, within the same limits, and follow a drag.
    Win.SetScrolling(true);
    Win.SetImage(Picture(400, 300));
    Win.show();
    // The ranges are the picture's overshoot, 400 - 105 = 295 and 300 - 105 = 195, the same as the
    // drag limits at scale 1.
    EXPECT_EQ(Win.HorzScrollBar()->maximum(), 295);
    EXPECT_EQ(Win.VertScrollBar()->maximum(), 195);
    Win.HorzScrollBar()->setValue(100);
    EXPECT_EQ(Win.Offset(), QPoint(100, 0));
    // Moving the bar is reported like a single drag move.
    EXPECT_EQ(Codes, (std::vector<int>{2}));
    Drag(QPoint(0, -40));
    // Dragging the picture up by 40 raises the vertical offset, and the bar follows to 40.
    EXPECT_EQ(Win.VertScrollBar()->value(), 40);
    // Scaled down to fit, the bars go.
    Win.SetScale(0.25);
    EXPECT_FALSE(Win.HorzScrollBar()->isVisible());
    EXPECT_EQ(Win.Offset(), QPoint(0, 0));
}

TEST(AreaFocusHandler, TakesTheKeyboardWhileSomethingIsSelected)
{
    QWidget designer;
    designer.resize(300, 200);
    // A child of the designer; with nothing selected it has no size and is hidden.
    auto* handler = new TAreaFocusHandler(&designer);
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    QObject::connect(
        handler, &TAreaFocusHandler::KeyPressed,
        [&keys](int key, Qt::KeyboardModifiers mods) { keys.emplace_back(key, mods); });
    designer.show();
    designer.activateWindow();
    // Makes the designer the active window, so giving the handler focus takes effect.
    QApplication::setActiveWindow(&designer);
    EXPECT_EQ(handler->size(), QSize(0, 0));
    EXPECT_FALSE(handler->isVisible()) << "nothing selected yet";

    // A non-empty selection shows the handler and hands it the keyboard focus.
    handler->SetSelectionEmpty(false);
    EXPECT_TRUE(handler->isVisible());
    EXPECT_TRUE(handler->hasFocus());

    // Arrow keys with and without Shift, Delete, Tab and a Control shortcut: each must reach
    // KeyPressed unchanged and in order.
    const std::pair<int, Qt::KeyboardModifiers> sent[] = {
        {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Down, Qt::ShiftModifier},
        {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier},
    };
    for (const auto& [key, mods] : sent) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        // Sent to whatever holds the focus, so the keys reach the handler only if it really has
        // it.
        QApplication::sendEvent(QApplication::focusWidget(), &event);
    }
    EXPECT_EQ(keys, (std::vector<std::pair<int, Qt::KeyboardModifiers>>(std::begin(sent),
                                                                        std::end(sent))));
    // Tab is reported like any other key instead of moving focus to the next widget.
    EXPECT_EQ(QApplication::focusWidget(), handler) << "Tab stays with the selection";

    // Emptying the selection hides the handler, which also gives up the focus.
    handler->SetSelectionEmpty(true);
    EXPECT_FALSE(handler->isVisible());
    EXPECT_FALSE(handler->hasFocus());
}

} // namespace
} // namespace ovo
