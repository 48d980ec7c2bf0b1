/*
 * Drives TDesignerState through a test fixture that records every change code it reports, covering
 * zoom, generated names, page navigation and insertion, rubber bands, grid dots, undo snapshots,
 * backgrounds and edit-mode rules. Each test builds a template with the fixture helpers, then
 * drains the recorded codes with Reported() just before the call under test. That way each
 * expectation sees only that call's codes, in the order they were raised. Names() and Pictures()
 * flatten the area list into strings, so one comparison checks the order, pages and content of a
 * whole template.
 */
#include "templates/UDesignerState.h"

#include "TempEnvironment.h"

#include <cmath>
#include <limits>

using namespace ovo;
using namespace ovo::test;

namespace {

class DesignerStateTest : public OvoTest {
protected:
    void SetUp() override
    {
        OvoTest::SetUp();
        // The counter is reset through the class, not the instance, so it is shared; without this,
        // generated names such as "(1)" would depend on which tests ran first.
        TDesignerState::ResetNameCounter();
        // The bool& argument is ignored, so the handler never changes how the state goes on after
        // reporting.
        state.OnChange = [this](int code, bool&) { codes.push_back(code); };
    }

    // Takes what was reported so far.
    std::vector<int> Reported() { return std::exchange(codes, {}); }

    // Needs a current template, so NewTemplate must have run first; the returned pointer belongs
    // to the template's Areas.
    TPATemplateArea* Named(int kind, int page, const QString& name)
    {
        TPATemplateArea* area = state.Template()->AddArea(kind, page);
        area->Name = name;
        return area;
    }

    // "page:name" of every area but page areas, in stacking order.
    QStringList Names() const
    {
        QStringList names;
        // Page areas are left out, so page settings that InsertPages or SetPageIndex add never
        // show up in the compared lists.
        for (const auto& area : state.Template()->Areas)
            if (area->Kind != akPage)
                names << QStringLiteral("%1:%2").arg(area->Page).arg(area->Name);
        return names;
    }

    // The picture file of every image area of a page, "-" for none.
    QStringList Pictures(int page) const
    {
        QStringList files;
        for (const auto& area : state.Template()->Areas)
            if (area->Page == page && area->Kind == akImage)
                files << (area->Picture ? area->Picture->FileName : QStringLiteral("-"));
        return files;
    }

    TDesignerState state;
    std::vector<int> codes;
};

// Traced from zoom 1: 0.5 is below range and leaves 1 unreported, 12 clamps to 10, NaN falls back
// to 1, and -3 leaves the current 1 unchanged.
TEST_F(DesignerStateTest, ZoomIsClampedAndOnlyARealChangeIsReported)
{
    struct Step {
        double value;
        double zoom;
        bool reported;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Step steps[] = {
        {0.5, 1, false}, // clamps to the current value
        {12, 10, true},  {10, 10, false},  {12, 10, false},   {nan, 1, true},
        {-3, 1, false},  {2.5, 2.5, true}, {2.5, 2.5, false}, {1, 1, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        state.SetZoom(step.value);
        EXPECT_EQ(state.Zoom(), step.zoom);
        // Only a step that really changes the zoom may report chZoom, so repeating 10 or 2.5 must
        // report nothing.
        EXPECT_EQ(Reported(), step.reported ? std::vector<int>{chZoom} : std::vector<int>{});
    }
}

TEST_F(DesignerStateTest, GeneratedNamesCountUpAndLoadingCopiesTheSource)
{
    // A zoom of 4 is set first so the test can see NewTemplate put it back to 1, which is the
    // chZoom at the head of the expected codes.
    state.SetZoom(4);
    state.NewTemplate();
    EXPECT_EQ(state.Template()->Name, "(1)");
    EXPECT_EQ(state.Zoom(), 1);
    state.NewTemplate();
    EXPECT_EQ(state.Template()->Name, "(2)");
    EXPECT_EQ(Reported(), (std::vector<int>{chZoom, chTemplate, chTemplate}));

    TPATemplate source;
    source.Name = QStringLiteral("Book");
    source.AddArea(akText, 1)->Name = QStringLiteral("title");
    source.AddArea(akImage, 2);
    source.Changed = false;
    // The third argument selects page 2; loading reports chTemplateCopied before chTemplate.
    state.LoadTemplate(source, false, 2);
    EXPECT_EQ(Reported(), (std::vector<int>{chTemplateCopied, chTemplate}));
    // The state holds its own template, not the source object it was given.
    ASSERT_NE(state.Template(), &source);
    EXPECT_EQ(state.Template()->Name, "Book");
    EXPECT_FALSE(state.Template()->Changed);
    EXPECT_EQ(state.PageCount(), 2);
    EXPECT_EQ(state.PageIndex(), 2);
    // A copy: editing it leaves the source alone.
    state.Template()->Areas.front()->Name = QStringLiteral("changed");
    EXPECT_EQ(source.Areas.front()->Name, "title");

    // With false, both the source's name and its Changed flag carry over; with true, a new name is
    // generated and the template is marked changed even when the source was not.
    source.Changed = true;
    state.LoadTemplate(source, false);
    EXPECT_TRUE(state.Template()->Changed);
    source.Changed = false;
    state.LoadTemplate(source, true);
    EXPECT_EQ(state.Template()->Name, "(3)");
    EXPECT_TRUE(state.Template()->Changed);
}

// Every call here must quietly do nothing when no template exists, and the page readers must fall
// back to 1.
TEST_F(DesignerStateTest, WithoutTemplateEverythingReadsOneAndNothingHappens)
{
    EXPECT_EQ(state.Template(), nullptr);
    state.SetPageIndex(5);
    state.InsertPages(1, 2, ikEmpty);
    state.SetBackground(1, std::make_shared<TPImage>(QStringLiteral("b.jpg")));
    state.SaveUndo(1, 1);
    EXPECT_FALSE(state.Undo());
    EXPECT_EQ(state.PageIndex(), 1);
    EXPECT_EQ(state.PageCount(), 1);
    EXPECT_TRUE(Reported().empty());
}

TEST_F(DesignerStateTest, PageIndexBeyondTheLastAppendsOneEmptyPageAndShowsIt)
{
    state.NewTemplate();
    Named(akImage, 1, QStringLiteral("a"));
    TPATemplateArea* second = Named(akPage, 2, QStringLiteral("p2"));
    second->Width = 30;
    second->Height = 20;
    Reported();

    // Setting the page already shown must not report chPage a second time.
    state.SetPageIndex(2);
    EXPECT_EQ(Reported(), std::vector<int>{chPage});
    state.SetPageIndex(2);
    EXPECT_TRUE(Reported().empty());

    // Going one past the last page appends exactly one page; with two pages this makes page 3.
    state.SetPageIndex(state.PageCount() + 1);
    EXPECT_EQ(Reported(), std::vector<int>{chPage});
    EXPECT_EQ(state.PageCount(), 3);
    EXPECT_EQ(state.PageIndex(), 3);
    // Empty: only the page's own settings, sized like the page before.
    int onThird = 0;
    // Counts areas on page 3: only its page area is expected, copied at page 2's size of 30 by 20.
    for (const auto& area : state.Template()->Areas)
        onThird += area->Page == 3 ? 1 : 0;
    EXPECT_EQ(onThird, 1);
    ASSERT_NE(state.Template()->PageArea(3), nullptr);
    EXPECT_EQ(state.Template()->PageSize(3), QSizeF(30, 20));

    // A stored page outside the template reads 1.
    state.SetPageIndex(0);
    EXPECT_EQ(state.PageIndex(), 1);
    state.SetPageIndex(-4);
    EXPECT_EQ(state.PageIndex(), 1);
}

TEST_F(DesignerStateTest, RubberBandsSelectTheSameAreasWhicheverWayTheyAreDragged)
{
    const std::vector<QRect> areas = {
        QRect(20, 20, 30, 30),   // inside
        QRect(90, 40, 30, 30),   // sticks out on the right
        QRect(10, 10, 100, 100), // exactly the band
        QRect(60, 100, 20, 11),  // one pixel below
        QRect(300, 300, 5, 5),   // far away
    };
    // The band from (10,10) to (110,110) covers 100 by 100 pixels, so area 2 matches it exactly,
    // and area 3, whose bottom pixel is row 110, lies one row outside.
    const QPoint topLeft(10, 10);
    const QPoint bottomRight(110, 110);
    const std::vector<int> expected = {0, 2};
    // All four drag directions must give the same normalized band and so the same indices, 0 and
    // 2.
    const std::pair<QPoint, QPoint> drags[] = {
        {topLeft, bottomRight},
        {bottomRight, topLeft},
        {QPoint(110, 10), QPoint(10, 110)},
        {QPoint(10, 110), QPoint(110, 10)},
    };
    for (const auto& [start, end] : drags) {
        SCOPED_TRACE(testing::Message() << start.x() << "," << start.y());
        EXPECT_EQ(TDesignerState::AreasInBand(areas, TDesignerState::BandFrom(start, end)),
                  expected);
    }
    EXPECT_TRUE(TDesignerState::AreasInBand(areas, QRect(10, 10, 0, 0)).empty());
}

TEST_F(DesignerStateTest, GridDotsAreMultiplesOfTheGridScaledToTheClient)
{
    state.NewTemplate();
    state.Template()->PageSettings.Width = 10;
    state.Template()->PageSettings.Height = 15;
    state.ShowGrid = true;
    state.GridWidth = 1;
    state.GridHeight = 1;

    // A 10 by 15 page on a 400 by 600 client is 40 pixels per unit; a 1 by 1 grid gives columns
    // 0..9 and rows 0..14, which makes 150 dots, the last at (360,560), with none on the far
    // edges.
    const std::vector<QPointF> dots = state.GridDots(1, QSizeF(400, 600));
    ASSERT_EQ(dots.size(), 150u);
    EXPECT_EQ(dots.front(), QPointF(0, 0));
    EXPECT_EQ(dots[1], QPointF(40, 0));
    EXPECT_EQ(dots.back(), QPointF(360, 560));

    struct Case {
        float width, height;
        QSizeF client;
        size_t count;
    };
    // A spacing of 2.5 by 5 gives columns 0, 2.5, 5 and 7.5 and rows 0, 5 and 10, which is 12
    // dots; 0.01 units is 0.4 pixels, too close to draw, so no dots.
    const Case cases[] = {
        {2.5f, 5, QSizeF(400, 600), 12},       // 4 columns, 3 rows
        {0.1f, 0.1f, QSizeF(400, 600), 15000}, // sums of 0.1 would drift past the edge
        {3, 4, QSizeF(400, 600), 16},          // 0 3 6 9, 0 4 8 12
        {0, 1, QSizeF(400, 600), 0},
        {1, -1, QSizeF(400, 600), 0},
        {0.01f, 0.01f, QSizeF(400, 600), 0}, // closer than a pixel
        {1, 1, QSizeF(0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(TDesignerState::GridDots(QSizeF(10, 15), c.client, c.width, c.height).size(),
                  c.count);
    }

    // Read-only mode and a hidden grid each suppress all dots, whatever the spacing.
    state.ReadOnly = true;
    EXPECT_TRUE(state.GridDots(1, QSizeF(400, 600)).empty());
    state.ReadOnly = false;
    state.ShowGrid = false;
    EXPECT_TRUE(state.GridDots(1, QSizeF(400, 600)).empty());
}

TEST_F(DesignerStateTest, UndoAndRedoRestoreOnlyTheSnapshotPages)
{
    state.NewTemplate();
    Named(akText, 1, QStringLiteral("one"));
    Named(akText, 2, QStringLiteral("two"));
    state.Template()->Changed = false;

    EXPECT_EQ(state.UndoFirstPage(), 0);
    // Saving a snapshot of page 2 alone marks the template changed and records 2 as the snapshot's
    // first page.
    state.SaveUndo(2, 2);
    EXPECT_TRUE(state.Template()->Changed);
    EXPECT_EQ(state.UndoFirstPage(), 2);
    state.Template()->Areas[1]->Name = QStringLiteral("two edited");
    Named(akImage, 2, QStringLiteral("added"));
    // Page 1 is outside the snapshot, so undo must keep this edit, while page 2 goes back to its
    // saved single area.
    state.Template()->Areas[0]->Name = QStringLiteral("one edited"); // outside the snapshot
    const QStringList edited = {"1:one edited", "2:two edited", "2:added"};
    ASSERT_EQ(Names(), edited);

    ASSERT_TRUE(state.Undo());
    EXPECT_EQ(Names(), (QStringList{"1:one edited", "2:two"}));
    EXPECT_FALSE(state.CanUndo());
    ASSERT_TRUE(state.Redo());
    EXPECT_EQ(Names(), edited);
    for (const auto& area : state.Template()->Areas)
        EXPECT_EQ(area->Owner, state.Template());
    ASSERT_TRUE(state.Undo());

    // A new change forgets what could be redone.
    EXPECT_TRUE(state.CanRedo());
    // A new snapshot after an undo clears the redo history.
    state.SaveUndo(1, 1);
    EXPECT_FALSE(state.CanRedo());
    EXPECT_FALSE(state.Redo());

    state.EnableUndo = false;
    // With undo disabled, SaveUndo is ignored and the count stays at the single snapshot left from
    // before.
    state.SaveUndo(1, 1);
    EXPECT_EQ(state.UndoCount(), 1);
}

TEST_F(DesignerStateTest, TheThirtyFirstSnapshotDropsTheFirst)
{
    state.NewTemplate();
    TPATemplateArea* area = Named(akText, 1, QStringLiteral("v0"));
    // Snapshot i captures the name v(i-1); of the 31 snapshots v0..v30, the first is dropped, so
    // undoing all of them ends at v1.
    for (int i = 1; i <= 31; ++i) {
        state.SaveUndo(1, 1);
        area = state.Template()->Areas.front().get();
        area->Name = QStringLiteral("v%1").arg(i);
    }
    EXPECT_EQ(state.UndoCount(), TDesignerState::MaxUndo);
    while (state.Undo()) {
    }
    // v0 was only in the first snapshot.
    EXPECT_EQ(Names(), QStringList{"1:v1"});
    EXPECT_EQ(state.RedoCount(), TDesignerState::MaxUndo);
}

TEST_F(DesignerStateTest, InsertPagesCopiesThePageBeforeByKind)
{
    struct Case {
        TPAInsertKind kind;
        QStringList pictures; // of each new page
    };
    // The picture in "own" is set with true and the one in "pool" with false; ikLayout copies only
    // the first kind, ikWithPictures copies both, and ikBlank copies neither.
    const Case cases[] = {
        {ikLayout, {"own.jpg", "-", "-"}},
        {ikWithPictures, {"own.jpg", "pool.jpg", "-"}},
        {ikBlank, {"-", "-", "-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        state.NewTemplate();
        Named(akImage, 1, QStringLiteral("own"))
            ->SetPicture(std::make_shared<TPImage>(QStringLiteral("own.jpg")), true);
        TPATemplateArea* pool = Named(akImage, 1, QStringLiteral("pool"));
        pool->SetPicture(std::make_shared<TPImage>(QStringLiteral("pool.jpg")), false);
        // A copied pool area that loses its picture must also lose this crop.
        pool->Crop = QRect(1, 2, 30, 40);
        Named(akImage, 1, QStringLiteral("empty"));
        Named(akText, 2, QStringLiteral("later"));
        Reported();

        // Two pages go in after page 1, copying its areas, and "later" moves from page 2 to page
        // 4.
        state.InsertPages(1, 2, c.kind);
        EXPECT_EQ(Reported(), std::vector<int>{chPage});
        EXPECT_EQ(state.PageCount(), 4);
        EXPECT_EQ(Names(), (QStringList{"1:own", "1:pool", "1:empty", "2:own", "2:pool", "2:empty",
                                        "3:own", "3:pool", "3:empty", "4:later"}));
        EXPECT_EQ(Pictures(2), c.pictures);
        EXPECT_EQ(Pictures(3), c.pictures);
        EXPECT_EQ(Pictures(1), (QStringList{"own.jpg", "pool.jpg", "-"}));
        EXPECT_NE(state.Template()->PageArea(2), nullptr);
        EXPECT_NE(state.Template()->PageArea(3), nullptr);
        for (const auto& area : state.Template()->Areas) {
            if (area->Page == 2 && area->Name == "pool" && !area->Picture) {
                EXPECT_FALSE(area->HasCrop());
            }
        }

        // One undo takes the inserted pages out again.
        ASSERT_TRUE(state.Undo());
        // One undo removes both inserted pages and moves "later" back to page 2.
        EXPECT_EQ(Names(), (QStringList{"1:own", "1:pool", "1:empty", "2:later"}));
    }
}

TEST_F(DesignerStateTest, InsertPagesEmptyAndFromAnotherTemplate)
{
    state.NewTemplate();
    Named(akText, 1, QStringLiteral("a"));
    Named(akText, 2, QStringLiteral("b"));
    Reported();

    // Inserting before page 1 shifts every page up by one and puts the new page area at the front
    // of Areas.
    state.InsertPages(0, 1, ikEmpty, nullptr, true);
    EXPECT_EQ(Reported(), std::vector<int>{chPage});
    EXPECT_EQ(Names(), (QStringList{"2:a", "3:b"}));
    EXPECT_EQ(state.PageIndex(), 1);
    ASSERT_NE(state.Template()->PageArea(1), nullptr);
    EXPECT_EQ(state.Template()->Areas.front()->Kind, akPage);

    TPATemplate source;
    source.AddArea(akText, 1)->Name = QStringLiteral("s1");
    source.AddArea(akText, 2)->Name = QStringLiteral("s2");
    source.AddArea(akImage, 2)->Name = QStringLiteral("s2 picture");
    // The count is that of the source's pages.
    state.InsertPages(2, 9, ikTemplate, &source);
    // With ikTemplate the count of 9 is ignored, and the source's two pages go in after page 2,
    // leaving the source's own areas on their original pages.
    EXPECT_EQ(Reported(), (std::vector<int>{chPagesCopied, chPage}));
    EXPECT_EQ(Names(), (QStringList{"2:a", "3:s1", "4:s2", "4:s2 picture", "5:b"}));
    EXPECT_EQ(source.Areas.front()->Page, 1);

    // ikTemplate without a source and a count of 0 both change nothing and report nothing.
    state.InsertPages(1, 1, ikTemplate, nullptr);
    state.InsertPages(1, 0, ikEmpty);
    EXPECT_TRUE(Reported().empty());
    EXPECT_EQ(state.PageCount(), 5);
}

TEST_F(DesignerStateTest, BackgroundIsPublishedBackUnlessOnlyForItsPage)
{
    state.NewTemplate();
    for (int page = 1; page <= 3; ++page) {
        TPATemplateArea* area = Named(akImage, page, QStringLiteral("p%1").arg(page));
        area->Cache.Picture = QImage(2, 2, QImage::Format_RGB32);
    }
    auto cached = [this](int page) {
        for (const auto& area : state.Template()->Areas)
            if (area->Page == page && area->Kind == akImage)
                return !area->Cache.IsEmpty();
        return false;
    };
    Reported();

    // A background for page 2 only; only page 2's image caches are cleared, so pages 1 and 3 still
    // render from their caches.
    state.SetBackground(2, std::make_shared<TPImage>(QStringLiteral("paper.jpg")), true);
    EXPECT_EQ(Reported(), std::vector<int>{chBackground});
    TPATemplateArea* background = state.Template()->BackgroundFor(2);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(state.Template()->BackgroundFor(3), nullptr);
    EXPECT_TRUE(cached(1));
    EXPECT_FALSE(cached(2));
    EXPECT_TRUE(cached(3));
    // Lowest on its page, and as large as it.
    EXPECT_EQ(Names().indexOf("2:"), 1);
    // Its area is unnamed, so "2:" at index 1 places it straight after page 1's area, below
    // everything else on page 2; it covers the whole page.
    EXPECT_EQ(background->Rect(), QRectF(0, 0, 21, 29.7f));

    // With false, the same background area now also serves page 3, which gets a new picture,
    // FrameRows of -1 and a gray color, and page 3's cache is cleared.
    state.SetBackground(2, std::make_shared<TPImage>(QStringLiteral("wood.jpg")), false, true,
                        Qt::gray);
    EXPECT_EQ(state.Template()->BackgroundFor(2), background); // replaced, not added
    EXPECT_EQ(state.Template()->BackgroundFor(3), background);
    EXPECT_EQ(background->Picture->FileName, "wood.jpg");
    EXPECT_EQ(background->FrameRows, -1);
    EXPECT_EQ(background->Color, QColor(Qt::gray));
    EXPECT_FALSE(cached(3));
    EXPECT_TRUE(cached(1));

    state.Template()->Areas.back()->Cache.Picture = QImage(2, 2, QImage::Format_RGB32);
    // A null picture removes the background for every page that used it.
    state.SetBackground(2, nullptr);
    EXPECT_EQ(state.Template()->BackgroundFor(3), nullptr);
    EXPECT_EQ(state.Template()->BackgroundFor(2), nullptr);
    EXPECT_FALSE(cached(3)); // lost the background it used

    // Each change can be undone.
    EXPECT_EQ(state.UndoCount(), 3);
    // Each of the three SetBackground calls saved a snapshot, so one undo brings back the wood
    // background.
    ASSERT_TRUE(state.Undo());
    ASSERT_NE(state.Template()->BackgroundFor(3), nullptr);
    EXPECT_EQ(state.Template()->BackgroundFor(3)->Picture->FileName, "wood.jpg");
}

TEST_F(DesignerStateTest, EditModeReportsChangesAndItsRules)
{
    state.SetEditMode(emSelect);
    EXPECT_TRUE(Reported().empty());
    state.SetEditMode(emFillText);
    state.SetEditMode(emFillText);
    EXPECT_EQ(Reported(), std::vector<int>{chEditMode});
    EXPECT_EQ(state.EditMode(), emFillText);

    // Every mode with its rules: clears the selection, starts a band, selects on release.
    const QString rules[] = {
        "-bs", "---", "-bs", "cb-", "cb-", "cb-", "cb-", "-bs",
        "c--", "cb-", "cb-", "cb-", "c--", "c--", "c--",
    };
    // Each mode is checked against a three-letter pattern: c if it clears the selection, b if it
    // starts a band, s if it selects on release.
    for (int mode = emSelect; mode <= emFillText; ++mode) {
        SCOPED_TRACE(mode);
        const auto m = TPAEditMode(mode);
        const QString got = QString(TDesignerState::ClearsSelection(m) ? "c" : "-")
                            + (TDesignerState::StartsBand(m) ? "b" : "-")
                            + (TDesignerState::SelectsOnRelease(m) ? "s" : "-");
        EXPECT_EQ(got, rules[mode]);
    }
}

} // namespace
