// The designer driven as a user drives it: synthetic mouse and key events on an offscreen
// window, a page of 10 x 15 cm shown at 40 pixels per cm.
#include "templates/ui/UAreaFocusHandler.h"
#include "templates/ui/UBereich.h"
#include "templates/ui/UPAGrabWin.h"
#include "templates/ui/UPASelector.h"
#include "templates/ui/UVorlage.h"

#include "pictures/UImagePool.h"
#include "pictures/ui/UImagePool.h"

#include "TempEnvironment.h"

#include "foundation/UZipArchive.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace ovo {
namespace {

using test::OvoTest;

// The designer window is sized to the page at this scale, 400 x 600 pixels, so every point the
// tests send is centimetres times 40: image 1 at (1, 1) cm starts at pixel (40, 40), and a drag of
// 20 pixels is 0.5 cm.
constexpr double PixelsPerCm = 40;

// Image 1 at (1, 1) 4 x 3 cm, image 2 at (6, 1) 3 x 3 cm, a text at (1, 6) 6 x 1 cm.
std::unique_ptr<TPATemplate> PageWithAreas()
{
    auto layout = std::make_unique<TPATemplate>();
    layout->PageSettings.Width = 10;
    layout->PageSettings.Height = 15;
    // Each area goes on page 1 and is made moveable, so a drag moves it unless a test clears
    // Moveable itself.
    auto add = [&](int kind, float left, float top, float width, float height, int number) {
        TPATemplateArea* area = layout->AddArea(kind, 1);
        area->Left = left;
        area->Top = top;
        area->Width = width;
        area->Height = height;
        area->AreaNr = number;
        area->Moveable = true;
        return area;
    };
    // The order of adding is the order in Areas that Area(index) and Control(index) rely on: 0 is
    // image 1 at pixels (40, 40) to (200, 160), 1 is image 2 at (240, 40) to (360, 160), 2 is the
    // text at (40, 240) to (280, 280); (300, 500) hits none of them.
    add(akImage, 1, 1, 4, 3, 1);
    add(akImage, 6, 1, 3, 3, 2);
    TPATemplateArea* text = add(akText, 1, 6, 6, 1, 1);
    text->Text.Lines = {QStringLiteral("Urlaub")};
    // The typing tests depend on how much text of this size fits the 6 x 1 cm area.
    text->Text.Font.setPointSize(16);
    return layout;
}

// Each test gets a fresh designer showing the three-area page; Codes collects the Change codes in
// the order they come, and Target is the widget holding the mouse between a press and its release.
class DesignerTest : public OvoTest {
protected:
    DesignerTest()
    {
        Designer.resize(int(10 * PixelsPerCm), int(15 * PixelsPerCm));
        Designer.LoadTemplate(*PageWithAreas());
        // Out of preview mode the designer shows one control per area, which the press and drag
        // tests hit.
        Designer.SetPreviewMode(false);
        Designer.show();
        // The handler only records the code and leaves the bool argument as it is; tests clear
        // Codes before the step they check.
        QObject::connect(&Designer, &TVorlage::Change,
                         [this](int code, bool&) { Codes.push_back(code); });
    }

    // Control goes from the area in the template to the designer's control for it, so the two can
    // be compared after undo and redo rebuild things.
    TPATemplateArea& Area(int index) const { return *Designer.Template()->Areas[size_t(index)]; }
    TBereich* Control(int index) const { return Designer.ControlOf(&Area(index)); }
    int Count(int code) const { return int(std::count(Codes.begin(), Codes.end(), code)); }

    // A mouse event goes to the widget under the press and stays with it until the release,
    // as the window system does it.
    void Send(QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A press or double click picks the widget under the point anew; a move with no press
        // before it also goes to whatever lies under it.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || !Target) {
            Target = Designer.childAt(at);
            if (!Target)
                Target = &Designer;
        }
        // Points are given in the designer's coordinates and turned into the target's own before
        // sending, as a real event would arrive.
        const QPoint local = Target->mapFrom(&Designer, at);
        QMouseEvent event(type, QPointF(local), QPointF(Target->mapToGlobal(local)), button, held,
                          modifiers);
        QApplication::sendEvent(Target, &event);
        // Clearing the grab on release lets the next press, or a lone move, find its widget again.
        if (type == QEvent::MouseButtonRelease)
            Target = nullptr;
    }
    // The moves are spread evenly and the last lands on the end point: from (120, 100) to (160,
    // 140) in 4 steps the pointer passes (130, 110), (140, 120), (150, 130) and (160, 140).
    void Drag(const QPoint& from, const QPoint& to, int steps = 4,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (int step = 1; step <= steps; ++step)
            Send(QEvent::MouseMove, from + (to - from) * step / steps, Qt::NoButton, Qt::LeftButton,
                 modifiers);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    // A click is a drag with no moves, a press and release at one point.
    void Click(const QPoint& at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Drag(at, at, 0, modifiers);
    }
    // Press, release, double click and release is the order in which a real double click arrives.
    void DoubleClick(const QPoint& at)
    {
        Click(at);
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The events are sent straight to the given widget, so it needs no keyboard focus.
    void Key(QWidget* to, int key, const QString& text = QString(),
             Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(to, &release);
    }
    void Type(const QString& text)
    {
        // Qt's key codes of letters and the space are their upper-case characters.
        for (QChar c : text)
            Key(Designer.Memo(), c.toUpper().unicode(), QString(c));
    }
    // Red grows along x and green along y, so a shifted or cropped picture shows; for 1200 pixels
    // wide the last column's red is 1199 * 255 / 1200 = 254.
    QString WritePicture(const QString& name, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 90));
        const QString path = Env.Root() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }
    // A drag of these files from the tray onto the area control.
    void DropFromTray(TBereich* target, const QStringList& files)
    {
        // The entries are packed as the image pool packs a drag, so the control sees the same mime
        // data as from a real tray drag.
        TImagePoolEntries entries;
        for (const QString& file : files)
            entries.append(std::make_shared<TImagePoolEntry>(file));
        // The test owns the mime data and frees it after both events; the events only point to it.
        std::unique_ptr<QMimeData> data(PoolDragData(entries));
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // As with a real drag, a control that refuses the enter gets no drop, which is how text
        // areas turn down a picture.
        if (!enter.isAccepted())
            return;
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // The designer is a member, so its widgets live exactly as long as the test.
    TVorlage Designer;
    std::vector<int> Codes;
    QWidget* Target = nullptr;
};

// A position and size in centimetres with the angle, compared exactly: undo and redo must restore
// the very same values.
struct TAreaState {
    QRectF Rect;
    int Angle = 0;
    bool operator==(const TAreaState&) const = default;
};

TAreaState StateOf(const TPATemplateArea& area)
{
    return {QRectF(area.Left, area.Top, area.Width, area.Height), area.Angle};
}

// Lets gtest print a state in failure messages, as "x,y wxh @angle".
std::ostream& operator<<(std::ostream& out, const TAreaState& s)
{
    return out << s.Rect.x() << "," << s.Rect.y() << " " << s.Rect.width() << "x" << s.Rect.height()
               << " @" << s.Angle;
}

// Each case drags from a point of image 1's frame, selected first, and checks the result, the
// change codes, and that undo and redo restore each side exactly.
TEST_F(DesignerTest, MoveResizeAndRotateAnAreaThenUndoAndRedoEach)
{
    // Image 1's frame is (40, 40) to (200, 160); its rotation handle on the top edge is 20
    // pixels left of the top right corner.
    const struct {
        const char* What;
        QPoint From, To;
        TAreaState After;
    } cases[] = {
        {"move", {120, 100}, {160, 140}, {{2, 2, 4, 3}, 0}},
        {"size bottom right", {200, 160}, {240, 180}, {{1, 1, 5, 3.5}, 0}},
        {"size left edge", {40, 100}, {20, 100}, {{0.5, 1, 4.5, 3}, 0}},
        {"size top edge", {120, 40}, {120, 60}, {{1, 1.5, 4, 2.5}, 0}},
        // From 45 degrees right of straight up (seen from the centre) to straight right.
        {"rotate", {180, 40}, {260, 100}, {{1, 1, 4, 3}, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Reloading puts every case back on the same page and history; the click selects image 1
        // so its handles exist, and Codes is cleared after it so only the drag's codes are
        // counted.
        Designer.LoadTemplate(*PageWithAreas());
        Click({120, 100});
        Codes.clear();
        const TAreaState before = StateOf(Area(0));
        Drag(c.From, c.To);
        const TAreaState after = StateOf(Area(0));
        EXPECT_NEAR(after.Rect.x(), c.After.Rect.x(), 1e-4) << after;
        EXPECT_NEAR(after.Rect.y(), c.After.Rect.y(), 1e-4) << after;
        EXPECT_NEAR(after.Rect.width(), c.After.Rect.width(), 1e-4) << after;
        EXPECT_NEAR(after.Rect.height(), c.After.Rect.height(), 1e-4) << after;
        EXPECT_EQ(after.Angle, c.After.Angle);
        // Tracked on every move, one end.
        EXPECT_GE(Count(chDragging), 1);
        // Exactly one end and as the last code: the drag is reported as ended only on release.
        EXPECT_EQ(Count(chDragEnded), 1);
        EXPECT_EQ(Codes.back(), chDragEnded);
        EXPECT_EQ(Designer.SelectedArea(), Control(0)) << "the area stays selected";
        EXPECT_TRUE(Designer.Template()->Changed);

        ASSERT_TRUE(Designer.Undo());
        EXPECT_EQ(StateOf(Area(0)), before);
        // 40, 40, 160, 120 is (1, 1) 4 x 3 cm at 40 pixels per cm.
        EXPECT_EQ(Control(0)->geometry(), QRect(40, 40, 160, 120)) << "the control follows";
        ASSERT_TRUE(Designer.Redo());
        EXPECT_EQ(StateOf(Area(0)), after);
        // One drag is one step of the history, so after one redo nothing is left to redo.
        EXPECT_FALSE(Designer.Redo());
        EXPECT_EQ(Designer.Areas().size(), 3u) << "one control per area after undo and redo";
    }
}

TEST_F(DesignerTest, RotatedAreaControlHoldsItsTurnedFrameAndTakesPressesOnlyThere)
{
    // The angle is set on the area directly, so the page is refreshed and the control's bounds
    // recomputed before they are checked.
    Area(0).Angle = 45;
    Designer.RefreshPage();
    Control(0)->UpdateBounds();
    const QRect bounds = Control(0)->geometry();
    // Turned by 45 degrees the 160 x 120 frame spans about 198 pixels each way; half a pixel of
    // room allows for the control's whole-pixel geometry.
    for (const QPointF& corner : RotatedCorners(QRectF(40, 40, 160, 120), 45))
        EXPECT_TRUE(QRectF(bounds).adjusted(-0.5, -0.5, 0.5, 0.5).contains(corner))
            << corner.x() << ", " << corner.y();
    // The control's corner lies outside the turned frame: a press there is a press on the page.
    Click(bounds.topLeft() + QPoint(2, 2));
    EXPECT_EQ(Designer.SelectedArea(), nullptr);
    Click(QRect(40, 40, 160, 120).center());
    EXPECT_EQ(Designer.SelectedArea(), Control(0));
}

// Only the bottom right handle is dragged, and in one move, so no in-between size is taken before
// the end point.
TEST_F(DesignerTest, SizingBelowAQuarterCentimetreIsRefused)
{
    Click({120, 100});
    const TAreaState before = StateOf(Area(0));
    // To 5 x 5 pixels (0.125 cm) in one move.
    Drag({200, 160}, {45, 45}, 1);
    EXPECT_EQ(StateOf(Area(0)), before);
    // 10 x 10 pixels is exactly the minimum and is taken.
    Drag({200, 160}, {50, 50}, 1);
    EXPECT_NEAR(Area(0).Width, 0.25, 1e-4);
    EXPECT_NEAR(Area(0).Height, 0.25, 1e-4);
}

TEST_F(DesignerTest, WithAGridAndFitToPageMovedAreasLandOnGridPositionsInsideThePage)
{
    // A 1 cm grid; with FitToPage an area also stays wholly on the page.
    Designer.SetShowGrid(true, 1, 1);
    Designer.FitToPage = true;
    const struct {
        QPoint By;
        QPointF At; // cm
    } cases[] = {
        {{53, 27}, {2, 2}},      // 1 + 1.325 and 1 + 0.675, snapped
        {{1000, 1000}, {6, 12}}, // as far as the page lets a 4 x 3 cm area go
        {{-1000, -1000}, {0, 0}},
        {{13, 12}, {0, 0}}, // less than half a step: it stays
    };
    // The cases run in order, each from where the one before left the area: (2, 2), then the
    // page's far end 10 - 4 and 15 - 3, then (0, 0), where a move of 13 and 12 pixels, 0.325 and
    // 0.3 cm, rounds back to the same grid point.
    for (const auto& c : cases) {
        // The centre is read anew each time because the control moved with the area.
        const QPoint centre = Control(0)->geometry().center();
        Drag(centre, centre + c.By);
        EXPECT_NEAR(Area(0).Left, c.At.x(), 1e-4) << c.By.x() << ", " << c.By.y();
        EXPECT_NEAR(Area(0).Top, c.At.y(), 1e-4) << c.By.x() << ", " << c.By.y();
    }
    // 150 grid dots on the 10 x 15 cm page.
    EXPECT_EQ(Designer.GridDots().size(), 150u);
}

TEST_F(DesignerTest, PressOnEmptySpaceClearsTheSelectionAndBandsSelectTheSameEitherWay)
{
    Click({120, 100});
    ASSERT_EQ(Designer.SelectedArea(), Control(0));
    Codes.clear();
    Click({300, 500});
    EXPECT_TRUE(Designer.Selector()->Items().isEmpty());
    EXPECT_FALSE(Designer.Selector()->isVisible());
    EXPECT_EQ(Codes, (std::vector<int>{chSelection, chSelection})) << "cleared, then the band";

    // Both images lie inside, the text only partly.
    const QPoint a(20, 20), b(380, 260);
    // The band runs from (20, 20) to (380, 260) in either direction: it encloses both images but
    // cuts the text at (40, 240) to (280, 280), and only the enclosed areas are selected.
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        Drag(from, to);
        const auto& items = Designer.Selector()->Items();
        EXPECT_EQ(items.size(), 2);
        EXPECT_TRUE(items.contains(Control(0)));
        EXPECT_TRUE(items.contains(Control(1)));
        EXPECT_EQ(Designer.BandRect(), QRect(20, 20, 360, 240));
        EXPECT_EQ(Designer.SelectedArea(), nullptr) << "two areas are no single selected area";
    }
    // Both move together.
    Drag({120, 100}, {120, 140});
    // A drag on image 1 of 40 pixels down moves both selected areas by 1 cm, from 1 to 2.
    EXPECT_NEAR(Area(0).Top, 2, 1e-4);
    EXPECT_NEAR(Area(1).Top, 2, 1e-4);
}

TEST_F(DesignerTest, ControlClickAddsToTheSelection)
{
    Click({120, 100});
    // (300, 80) lies inside image 2; with Control it joins image 1 instead of replacing it.
    Click({300, 80}, Qt::ControlModifier);
    EXPECT_EQ(Designer.Selector()->Items().size(), 2);
    Click({300, 500});
    // After the selection is cleared, a plain click selects image 2 alone.
    Click({300, 80});
    EXPECT_EQ(Designer.SelectedArea(), Control(1));
}

TEST_F(DesignerTest, PreviewerShowsNoRotationHandles)
{
    Click({120, 100});
    auto styles = [this] {
        std::vector<TDragStyle> out;
        for (const TSelectorHandle& handle : Designer.Selector()->Handles())
            out.push_back(handle.Style);
        return out;
    };
    const auto with = styles();
    // Two of the handles turn the area; hidden, they are gone and the 8 remaining handles are all
    // sizing or moving ones.
    EXPECT_EQ(std::count(with.begin(), with.end(), dsRotate), 2);
    Designer.Selector()->HideRotationHandles = true;
    const auto without = styles();
    EXPECT_EQ(std::count(without.begin(), without.end(), dsRotate), 0);
    EXPECT_EQ(without.size(), 8u);
    // Where the handle was, a drag moves the area instead of turning it.
    Drag({180, 42}, {260, 102});
    // The press at the hidden handle's place lands inside image 1's frame, so the angle stays 0.
    EXPECT_EQ(Area(0).Angle, 0);
}

TEST_F(DesignerTest, UnmoveableAreasStayUnlessMovingFlagsAreIgnored)
{
    Area(0).Moveable = false;
    Drag({120, 100}, {160, 140});
    // An unmoveable area is still selected by the press but its Left stays at 1 cm.
    EXPECT_EQ(Designer.SelectedArea(), Control(0)) << "selectable all the same";
    EXPECT_NEAR(Area(0).Left, 1, 1e-4);
    Designer.SetIgnoreMovingFlags(true);
    Drag({120, 100}, {160, 140});
    // With the flags ignored the same 40-pixel drag moves it by 1 cm.
    EXPECT_NEAR(Area(0).Left, 2, 1e-4);
}

TEST_F(DesignerTest, ArrowKeysNudgeTheSelectionWithUndo)
{
    Click({120, 100});
    QWidget* keys = Designer.FocusHandler();
    Key(keys, Qt::Key_Right);
    Key(keys, Qt::Key_Down, QString(), Qt::ShiftModifier);
    // An arrow moves one pixel, 1 / 40 = 0.025 cm; with Shift ten pixels, 0.25 cm.
    EXPECT_NEAR(Area(0).Left, 1 + 1 / PixelsPerCm, 1e-4);
    EXPECT_NEAR(Area(0).Top, 1 + 10 / PixelsPerCm, 1e-4);
    // Each key press is its own step of the history, so two Ctrl+Z bring back the starting state.
    Key(keys, Qt::Key_Z, QString(), Qt::ControlModifier);
    Key(keys, Qt::Key_Z, QString(), Qt::ControlModifier);
    EXPECT_EQ(StateOf(Area(0)), (TAreaState{{1, 1, 4, 3}, 0}));
}

TEST_F(DesignerTest, TypingIntoATextAreaInPlace)
{
    // (160, 260) lies inside the text area, from (40, 240) to (280, 280).
    DoubleClick({160, 260});
    QPlainTextEdit* memo = Designer.Memo();
    ASSERT_TRUE(Designer.TextEditing());
    EXPECT_TRUE(memo->isVisible());
    EXPECT_FALSE(Control(2)->isVisible()) << "the memo stands in for the area";
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Urlaub"));

    Type(QStringLiteral(" am See"));
    EXPECT_EQ(Area(2).Text.Lines, QStringList{QStringLiteral("Urlaub am See")})
        << "each key reaches the area";

    Codes.clear();
    // A press on empty page ends the editing; the edit is reported before any change of selection.
    Click({300, 500});
    EXPECT_FALSE(Designer.TextEditing());
    EXPECT_FALSE(memo->isVisible());
    EXPECT_TRUE(Control(2)->isVisible());
    ASSERT_FALSE(Codes.empty());
    EXPECT_EQ(Codes.front(), chEditFinished);

    // The whole typed text is one step of the history, so one undo returns to "Urlaub".
    ASSERT_TRUE(Designer.Undo());
    EXPECT_EQ(Area(2).Text.Lines, QStringList{QStringLiteral("Urlaub")});
    ASSERT_TRUE(Designer.Redo());
    EXPECT_EQ(Area(2).Text.Lines, QStringList{QStringLiteral("Urlaub am See")});
}

TEST_F(DesignerTest, ACharacterThatWouldNotFitIsRefused)
{
    DoubleClick({160, 260});
    ASSERT_TRUE(Designer.TextEditing());
    // 6 is the length of "Urlaub"; the kept text lies strictly between it and all 66 characters.
    Type(QString(60, QLatin1Char('W')));
    const QString kept = Area(2).Text.Lines.join(QString());
    EXPECT_LT(kept.size(), 6 + 60) << "typing stops where the area is full";
    EXPECT_GT(kept.size(), 6);
    // A new line that does not fit under the first is refused too.
    Key(Designer.Memo(), Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_EQ(Area(2).Text.Lines.size(), 1);
    // Ending the edit keeps what was typed as it was at the refused Return.
    Designer.EndTextEdit();
    EXPECT_EQ(Area(2).Text.Lines.join(QString()), kept);
}

TEST_F(DesignerTest, ATrayPictureDroppedOnAnImageAreaFillsItCroppedToTheArea)
{
    const QString file = WritePicture(QStringLiteral("strand.jpg"), 1200, 800);
    Codes.clear();
    DropFromTray(Control(0), {file});
    ASSERT_TRUE(Area(0).Picture);
    EXPECT_EQ(Area(0).Picture->FileName, file);
    // 4 x 3 cm from 1200 x 800: the whole height, centred.
    const QRect crop = Area(0).Crop;
    // The 4 x 3 cm area is 1.333 wide per unit of height and the picture 1.5, so the crop keeps
    // all 800 rows and takes 800 * 4 / 3 = 1066.7 columns, from about 66.7 so that its centre is
    // at 600.
    EXPECT_EQ(crop.height(), 800);
    EXPECT_NEAR(crop.width(), 1066.7, 1);
    EXPECT_NEAR(crop.x() + crop.width() / 2.0, 600, 1);
    EXPECT_EQ(Designer.SelectedArea(), Control(0));
    // Selection, picture and the end of the edit, in that order.
    EXPECT_EQ(Codes, (std::vector<int>{chSelection, chPicture, chEditFinished}));

    // Text areas and drags that carry no picture are not drop targets.
    DropFromTray(Control(2), {file});
    EXPECT_FALSE(Area(2).Picture);

    // The drop on the text area was refused and made no step, so this one undo removes the picture
    // from image 1.
    ASSERT_TRUE(Designer.Undo());
    EXPECT_FALSE(Area(0).Picture) << "the drop is one step of the history";
}

TEST_F(DesignerTest, ABrokenPictureDroppedLeavesTheAreaAsItWas)
{
    const QString file = Env.WriteFile(QStringLiteral("kaputt.jpg"), "not a picture");
    DropFromTray(Control(0), {file});
    EXPECT_FALSE(Area(0).Picture);
    // A file that does not load as a picture leaves no step in the history.
    EXPECT_FALSE(Designer.State.CanUndo());
}

TEST_F(DesignerTest, TheGrabWindowSlidesThePictureInsideItsArea)
{
    DropFromTray(Control(0), {WritePicture(QStringLiteral("strand.jpg"), 1200, 800)});
    const QRect before = Area(0).Crop;
    DoubleClick({120, 100});
    TPAGrabWin* grab = Designer.GrabWin();
    ASSERT_TRUE(grab->isVisible());
    EXPECT_FALSE(Control(0)->isVisible());
    // The grab window covers exactly the area's frame and stands in for its control.
    EXPECT_EQ(grab->geometry(), QRect(40, 40, 160, 120));

    Codes.clear();
    // Pulled right: more of the picture's left shows, all the way to its edge.
    Drag({120, 100}, {180, 100});
    EXPECT_FALSE(grab->isVisible());
    EXPECT_TRUE(Control(0)->isVisible());
    EXPECT_EQ(Area(0).Crop, QRect(0, 0, before.width(), before.height()));
    // The release closes the grab window and reports one finished edit.
    EXPECT_EQ(Codes, (std::vector<int>{chEditFinished}));
    ASSERT_TRUE(Designer.Undo());
    EXPECT_EQ(Area(0).Crop, before);
}

TEST_F(DesignerTest, PagesShownOneAtATimeWithControlsOfThatPageOnly)
{
    Designer.InsertPages(1, 1, ikWithPictures);
    ASSERT_EQ(Designer.PageCount(), 2);
    // The page shown is still page 1, with its three controls.
    EXPECT_EQ(Designer.Areas().size(), 3u);
    Click({120, 100});
    Designer.SetPageIndex(2);
    EXPECT_TRUE(Designer.Selector()->Items().isEmpty()) << "a new page drops the selection";
    for (TBereich* control : Designer.Areas())
        EXPECT_EQ(control->TmplArea()->Page, 2);
    Designer.SetPageIndex(3);
    EXPECT_EQ(Designer.PageCount(), 3) << "one page past the last appends one";
    EXPECT_TRUE(Designer.Areas().empty());

    // The preview shows pages and no area controls; its scroll bar turns the pages.
    Designer.SetPreviewMode(true);
    EXPECT_TRUE(Designer.Areas().empty());
    EXPECT_TRUE(Designer.PageScrollBar()->isVisible());
    // The scroll bar's value is taken as the page index: 1 shows page 1.
    Designer.PageScrollBar()->setValue(1);
    EXPECT_EQ(Designer.PageIndex(), 1);
    Click({120, 100});
    // In preview a press selects nothing, since there are no area controls.
    EXPECT_TRUE(Designer.Selector()->Items().isEmpty());
}

TEST_F(DesignerTest, ReadOnlyShowsButNeitherSelectsNorEdits)
{
    Designer.SetReadOnly(true);
    // Neither the drag nor the double click changes anything on a read-only designer.
    Drag({120, 100}, {160, 140});
    DoubleClick({160, 260});
    EXPECT_TRUE(Designer.Selector()->Items().isEmpty());
    EXPECT_FALSE(Designer.TextEditing());
    EXPECT_NEAR(Area(0).Left, 1, 1e-4);
}

} // namespace
} // namespace ovo

namespace ovo {
namespace {

// Pictures of a photo book page being edited, for a person to look at:
// OVO_DESIGNER_SHOTS=folder runs it.
TEST_F(DesignerTest, ShotsOfAPhotoBookPageBeingEdited)
{
    // Without the variable the test is skipped, so a normal run writes no screenshots.
    const QString folder = qEnvironmentVariable("OVO_DESIGNER_SHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "set OVO_DESIGNER_SHOTS to a folder to take the screenshots";
    // The book's layout.xml is unpacked into the test folder, since the reader is given a file.
    const QString xml = Env.WriteFile(
        QStringLiteral("book/layout.xml"),
        TZipArchive(QStringLiteral(OVO_SOURCE_DIR "/data/lab/layouts/fotobuecher/1.zip"))
            .Read(QStringLiteral("layout.xml"))
            .value_or(QByteArray()));
    TPATemplate book;
    ASSERT_TRUE(book.ReadFromFile(xml, true));
    // Two window heights with A4's 21 x 29.7 shape: 708 pixels high gives 501 wide, 1000 gives
    // 707.
    for (const int height : {708, 1000}) {
        Designer.resize(int(std::lround(height * 21 / 29.7)), height);
        Designer.LoadTemplate(book, false, 5);
        Designer.SetIgnoreMovingFlags(true);
        Designer.SetShowGrid(true, 1, 1);
        int n = 0;
        TBereich* first = nullptr;
        TBereich* last = nullptr;
        // Every image area gets a picture of its own size, 1600 x 1200, 1800 x 1100 and so on, so
        // their crops differ.
        for (TBereich* control : Designer.Areas()) {
            if (!control->IsImageArea())
                continue;
            const QString file =
                WritePicture(QStringLiteral("shot%1.jpg").arg(n), 1600 + n * 200, 1200 - n * 100);
            ASSERT_TRUE(Designer.FillArea(control, file));
            first = first ? first : control;
            last = control;
            ++n;
        }
        ASSERT_NE(first, nullptr);
        const QString size = QString::number(height);
        Click(first->geometry().center());
        // Pending paints are processed before the grab, so the shot shows the selection.
        QApplication::processEvents();
        EXPECT_TRUE(Designer.grab().save(folder + "/designer-" + size + "-selection.png"));
        // The double click opens the grab window on the last image; the press and 25-pixel move
        // without a release catch the picture halfway through its slide.
        DoubleClick(last->geometry().center());
        Send(QEvent::MouseButtonPress, last->geometry().center(), Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, last->geometry().center() + QPoint(25, 0), Qt::NoButton,
             Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(Designer.grab().save(folder + "/designer-" + size + "-grab.png"));
        Send(QEvent::MouseButtonRelease, last->geometry().center() + QPoint(25, 0), Qt::LeftButton,
             Qt::NoButton);
        // A band from the top left corner to half the height, then a drag of the first image; its
        // centre is read again afterwards, since it moved.
        Drag(QPoint(4, 4), QPoint(Designer.width() - 4, Designer.height() / 2), 4);
        Drag(first->geometry().center(), first->geometry().center() + QPoint(30, 20), 2);
        // Again press and move without a release, so the shot shows the area while it is dragged;
        // the release comes after the shot.
        Send(QEvent::MouseButtonPress, first->geometry().center(), Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, first->geometry().center() + QPoint(40, 30), Qt::NoButton,
             Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(Designer.grab().save(folder + "/designer-" + size + "-dragging.png"));
        Send(QEvent::MouseButtonRelease, first->geometry().center() + QPoint(40, 30),
             Qt::LeftButton, Qt::NoButton);
    }
}

} // namespace
} // namespace ovo
