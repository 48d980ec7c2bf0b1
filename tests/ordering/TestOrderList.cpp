/*
 * Tests TOrderList, the list of pictures in an order, through OrderListFixture. It covers adding
 * pictures in batches with a wait window and error reports, choosing and changing formats under
 * the product-group mixing rules, copies, duplication, deletion and surface changes. It also
 * covers the Qt item model that mirrors the list and the marking of pictures that vanished from
 * disk. TScriptedAnswerer records every question the list asks and returns scripted answers, so a
 * test sets Answer before a call and inspects Asked afterwards. Ordered gives the copies in the
 * order for a format key, which lets each test see that changes to the list reach the totals.
 */
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "environment/UWaitWindow.h"
#include "ordering/UOrderList.h"
#include "ordering/UOrderListModel.h"

#include "OrderListFixture.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QFile>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TScriptedAnswerer;

namespace {

// Takes the list, settings, wait window and helpers from OrderListFixture unchanged.
class OrderListTest : public ovo::test::OrderListFixture {};

} // namespace

TEST_F(OrderListTest, AddingReportsBadFilesAndKeepsTheRest)
{
    TScriptedAnswerer answers;
    // One path is unreadable, and the third has a non-ASCII name to check that display names keep
    // it intact.
    const QStringList files = {QStringLiteral("/p/a.jpg"), QStringLiteral("/p/bad.txt"),
                               QStringLiteral("/p/ü.jpg")};
    // Only the two good files are added and selected. The bad one is reported in a single error
    // question whose text ends with its bare file name and the damage text.
    EXPECT_EQ(List->AddPictures(files), 2);
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked[0].Text.endsWith(QStringLiteral("\nbad.txt – ")
                                               + TextOr(26167, QStringLiteral("beschädigt"))));
    EXPECT_EQ(answers.Asked[0].Kind, mkError);
    EXPECT_EQ(List->Count(), 2);
    EXPECT_EQ(List->Selected, QList<int>({0, 1}));
    EXPECT_EQ(Ordered("10"), 2);
    EXPECT_EQ(List->Item(1).DisplayName, QString::fromUtf8("ü.jpg"));
    EXPECT_TRUE(List->OrderChanged);
    EXPECT_EQ(Wait.Shown, 0) << "five files or fewer show no wait window";

    // Batches counts calls to the opener; six files take two calls and show the wait window once.
    Batches = 0;
    EXPECT_EQ(List->AddPictures(Files(6)), 6);
    EXPECT_EQ(Wait.Shown, 1);
    EXPECT_EQ(Batches, 2) << "pictures are opened a few at a time";
    // AbortAfter two steps past the current count makes the wait window report a cancel during
    // this run. Only two of the eight files get in, so format 10 rises from 8 to 10.
    Wait.AbortAfter = Wait.Steps + 2;
    EXPECT_EQ(List->AddPictures(Files(8, "q")), 2) << "cancel stops after the current file";
    EXPECT_EQ(Ordered("10"), 10);
}

TEST_F(OrderListTest, FormatChoiceAndTemplates)
{
    TScriptedAnswerer answers;
    // With ShowAppDlg on, the list asks ChooseFormat before adding, and an empty optional cancels
    // the whole add.
    Settings.Start.ShowAppDlg = true;
    List->ChooseFormat = [] { return std::optional<std::pair<QString, int>>(); };
    EXPECT_EQ(List->AddPictures(Files(2)), 0) << "a cancelled choice adds nothing";
    // The chosen pair holds a format key and a number of copies; 80 copies are asked for, 50 are
    // kept.
    List->ChooseFormat = [] {
        return std::make_optional(std::make_pair(QStringLiteral("30"), 80));
    };
    EXPECT_EQ(List->AddPictures(Files(1)), 1);
    EXPECT_EQ(List->Item(0).FormatKey, "30");
    EXPECT_EQ(List->Item(0).Copies, 50) << "clamped to the dealer's maximum";

    // The item keeps format 30, and exactly one question is asked.
    List->ApplyFormat(QStringLiteral("50"), -1, false);
    EXPECT_EQ(List->Item(0).FormatKey, "30") << "designed products wait for their own release";
    EXPECT_EQ(answers.Asked.size(), 1);
}

// With one item of format 20 in the list, each case asks whether a given format may join it.
TEST_F(OrderListTest, MixingRules)
{
    TScriptedAnswerer answers;
    List->CurrentFormatKey = QStringLiteral("20");
    List->AddPictures(Files(1));
    const struct {
        const char* Key;
        bool Allowed;
        int Text;
    } cases[] = {
        {"10", true, 0},      // same product group
        {"40", true, 0},      // groups 1 and 8 are compatible
        {"30", false, 21105}, // group 7 is not
        {"21", false, 21114}, // another poster size
        {"99", false, 0},     // no such format
    };
    // Asked is cleared per case so that the text check sees only that case's question. Cases with
    // text 0 check only the verdict.
    for (const auto& c : cases) {
        answers.Asked.clear();
        EXPECT_EQ(List->CanUseFormat(QLatin1String(c.Key), false, false), c.Allowed) << c.Key;
        if (c.Text) {
            EXPECT_EQ(answers.Asked.value(0).Text, Text(c.Text)) << c.Key;
        }
    }
    EXPECT_TRUE(List->CanUseFormat(QStringLiteral("30"), true, true))
        << "only the unselected items count, and there are none";
}

TEST_F(OrderListTest, PicturesArrivingDuringABatchFollowIt)
{
    // The opener lets the event loop turn; a watch folder or a drop may deliver meanwhile.
    bool delivered = false;
    // The opener re-enters AddPictures on its first call, as a late delivery would. The nested
    // call returns 0, and the late picture is appended after the batch, so seven items result with
    // it last.
    TOrderList list(Settings, [&](const QStringList& paths) {
        if (!delivered) {
            delivered = true;
            EXPECT_EQ(list.AddPictures({QStringLiteral("/late/x.jpg")}), 0) << "not yet";
        }
        // Every path opens as a 3000 x 2000 picture with an empty image and no message.
        return std::vector<TOpenedPicture>(size_t(paths.size()),
                                           {QSize(3000, 2000), QImage(), QString()});
    });
    list.CurrentFormatKey = QStringLiteral("10");
    // The count returned covers the six files of the batch plus the late picture.
    EXPECT_EQ(list.AddPictures(Files(6)), 7);
    ASSERT_EQ(list.Count(), 7);
    EXPECT_EQ(list.Item(6).PicturePath, "/late/x.jpg");
    EXPECT_EQ(Ordered("10"), 7);
}

TEST_F(OrderListTest, CopiesDuplicateDeleteAndRemoveAll)
{
    TScriptedAnswerer answers;
    List->AddPictures(Files(2));
    // Copies are held between 1 and 50: 0 becomes 1 and 1000 becomes 50. Both items are selected,
    // so the total is 100.
    List->SetCopiesOfSelected(0);
    EXPECT_EQ(List->Item(0).Copies, 1);
    List->SetCopiesOfSelected(1000);
    EXPECT_EQ(List->Item(1).Copies, 50);
    EXPECT_EQ(Ordered("10"), 100);

    List->Selected = {1};
    List->Item(1).Rotation = 90;
    // The duplicate goes to the end and becomes the only selection. It takes over copies, rotation
    // and crop, which adds another 50.
    List->DuplicateSelected();
    ASSERT_EQ(List->Count(), 3);
    EXPECT_EQ(List->Selected, QList<int>({2}));
    EXPECT_EQ(List->Item(2).Copies, 50);
    EXPECT_EQ(List->Item(2).Rotation, 90);
    EXPECT_EQ(List->Item(2).CropRect, List->Item(1).CropRect);
    EXPECT_EQ(Ordered("10"), 150);

    // With DontShowAgain off the delete question is asked. No keeps the item; Yes removes the
    // selected duplicate and its 50 copies.
    answers.Answer = mrNo;
    answers.DontShowAgain = false;
    EXPECT_FALSE(List->DeleteSelected());
    answers.Answer = mrYes;
    EXPECT_TRUE(List->DeleteSelected());
    EXPECT_EQ(List->Count(), 2);
    EXPECT_EQ(Ordered("10"), 100);

    // RemoveAll(true) asks first. Cancel keeps everything; Ok empties the list and clears
    // OrderChanged. Calling it again on the empty list asks nothing.
    answers.Answer = mrCancel;
    answers.Asked.clear();
    EXPECT_FALSE(List->RemoveAll(true));
    EXPECT_EQ(answers.Asked.size(), 1);
    answers.Answer = mrOk;
    EXPECT_TRUE(List->RemoveAll(true));
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(Ordered("10"), 0);
    EXPECT_FALSE(List->OrderChanged);
    EXPECT_TRUE(List->RemoveAll(true));
    EXPECT_EQ(answers.Asked.size(), 2) << "an empty order is cleared without a question";
}

TEST_F(OrderListTest, SurfaceChangeNeedsATwinForEveryItem)
{
    TScriptedAnswerer answers;
    List->AddPictures(Files(2));
    // Both items move from format 10 to 11, and the totals per format follow.
    EXPECT_TRUE(List->ChangeSurface(2, 0));
    EXPECT_EQ(List->Item(0).FormatKey, "11") << "the glossy twin of the same group";
    EXPECT_EQ(Ordered("11"), 2);
    EXPECT_EQ(Ordered("10"), 0);
    EXPECT_TRUE(Catalogue().FindFormat(QStringLiteral("10")))
        << "reloaded with the filter, still indexed";

    // A poster of format 20 is added unselected, so the next surface change must find a twin for
    // it as well.
    List->CurrentFormatKey = QStringLiteral("20");
    List->Selected.clear();
    List->AddPictures(Files(1, "poster"));
    answers.Asked.clear();
    EXPECT_FALSE(List->ChangeSurface(3, 2)) << "nothing is offered in surface 3";
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(21120));
    EXPECT_EQ(List->Item(0).FormatKey, "11") << "a refused change changes no item";
    EXPECT_EQ(List->Item(2).FormatKey, "20");
}

TEST_F(OrderListTest, ItemModelFollowsTheList)
{
    // One model reset per AddPictures batch. The display text combines copies and format name, and
    // QualityRole carries a TQuality value as an int.
    TScriptedAnswerer answers;
    TOrderListModel model(*List);
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    List->AddPictures(Files(3));
    EXPECT_EQ(resets, 1) << "one reset for one batch";
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex first = model.index(0);
    EXPECT_EQ(model.data(first, Qt::DisplayRole).toString(), "1 * 10 x 15 matt");
    EXPECT_EQ(model.data(first, TOrderListModel::QualityRole).toInt(), int(TQuality::Green));
    EXPECT_EQ(model.data(first, TOrderListModel::PathRole).toString(), "/pictures/p0.jpg");
    // RemoveAll(false) empties the list without a question, and the model follows to zero rows.
    List->RemoveAll(false);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(OrderListTest, APictureThatLeftTheDiskIsMarkedUntilItIsBack)
{
    // Real files in the temporary environment, so that renaming one takes it off the disk.
    const QString kept = Env.WriteFile(QStringLiteral("kept.jpg"), "x");
    const QString moved = Env.WriteFile(QStringLiteral("moved.jpg"), "x");
    ASSERT_EQ(List->AddPictures({kept, moved}), 2);
    int changes = 0;
    QObject::connect(List.get(), &TOrderList::Changed, [&] { ++changes; });
    // CheckPictures emits Changed only when some item's PictureGone flag flips; a pass that finds
    // no difference stays silent.
    List->CheckPictures();
    EXPECT_EQ(changes, 0) << "nothing gone, nothing to show";

    ASSERT_TRUE(QFile::rename(moved, moved + QStringLiteral(".away")));
    List->CheckPictures();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(List->Item(0).PictureGone);
    EXPECT_TRUE(List->Item(1).PictureGone);
    List->CheckPictures();
    EXPECT_EQ(changes, 1) << "no news, no change";

    // Renaming the file back clears the flag on the next check and emits one more Changed.
    ASSERT_TRUE(QFile::rename(moved + QStringLiteral(".away"), moved));
    List->CheckPictures();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(List->Item(1).PictureGone);
}

namespace {

// Dealer keys reduced to a single CS_FORMATCHANGEWARNING line. With it, ChangeFormat on a cropped
// item asks a question, as the second half of the test shows.
class WarnedOrderListTest : public ovo::test::OrderListFixture {
protected:
    QString DealerKeys() const override { return QStringLiteral("CS_FORMATCHANGEWARNING=1\r\n"); }
};

} // namespace

TEST_F(WarnedOrderListTest, AFormatThatCannotJoinIsRefusedBeforeTheCropQuestion)
{
    TScriptedAnswerer answers;
    List->AddPictures({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    List->Selected = {1};
    ASSERT_TRUE(List->Item(1).EffectiveCropActive()) << "a crop the question would be about";
    // The mixing check comes before the crop question, so the refused format 30 shows only the
    // refusal text.
    EXPECT_FALSE(List->ChangeFormat(QStringLiteral("30"), true)); // group 7 does not mix
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(21105)) << "only the refusal";

    answers.Asked.clear();
    // Format 11 can join the list, so the change goes through after the crop question is asked.
    EXPECT_TRUE(List->ChangeFormat(QStringLiteral("11"), true));
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(25010)) << "a format that can join is asked about";
}
