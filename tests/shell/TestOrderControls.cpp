/*
 * Tests TOrderControls, the order panel with its format box and sub box, copies box, cropping-type
 * boxes, quality label and add button, on top of OrderListFixture's List, Settings and dealer
 * keys. SetUp builds the controls on the list and connects PicturesChosen to List->AddPictures,
 * the path chosen files and scans take into the list. Tests move the selection by setting
 * List->Selected and calling FollowSelection, and mimic a user's pick with Choose. Subclasses
 * override DealerKeys to turn on the format change warning or the cropping types, or to turn off
 * the scanner interface.
 */
#include "environment/LanguageManager.h"
#include "environment/ui/UCopiesEdit.h"
#include "shell/ui/UOrderControls.h"

#include "OrderListFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

using namespace ovo;
using ovo::test::TScriptedAnswerer;

namespace {

// Fixture with one TOrderControls working on the fixture's list and settings.
class OrderControlsTest : public ovo::test::OrderListFixture {
protected:
    void SetUp() override
    {
        OrderListFixture::SetUp();
        // Built after the base SetUp because it needs List and Settings.
        Controls = std::make_unique<TOrderControls>(*List, Settings);
        // Using Controls as the context object ends the connection when the controls are
        // destroyed.
        QObject::connect(Controls.get(), &TOrderControls::PicturesChosen, Controls.get(),
                         [this](const QStringList& files) { List->AddPictures(files); });
    }
    void TearDown() override
    {
        // The controls go first, before the list they work on is torn down.
        Controls.reset();
        OrderListFixture::TearDown();
    }

    // What a user's choice in a box does: the entry changes, then the box reports it.
    static void Choose(QComboBox* box, const QString& text)
    {
        // A failed ASSERT only returns from this helper; the test then goes on with the box
        // unchanged.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices, so
        // it is emitted by hand.
        Q_EMIT box->activated(index);
    }
    // Makes one item the whole selection and lets the controls show it.
    void SelectOnly(int index)
    {
        List->Selected = {index};
        Controls->FollowSelection();
    }

    std::unique_ptr<TOrderControls> Controls;
};

class WarningControlsTest : public OrderControlsTest {
    QString DealerKeys() const override { return QStringLiteral("CS_FORMATCHANGEWARNING=1\r\n"); }
};

class CroppingControlsTest : public OrderControlsTest {
    QString DealerKeys() const override { return QStringLiteral("CS_INTELLIGENTALWAYSCROP=1\r\n"); }
};

class NoScannerControlsTest : public OrderControlsTest {
    QString DealerKeys() const override { return QStringLiteral("CS_SUPPORTTWAININTERFACE=0\r\n"); }
};

} // namespace

// The format box and the sub box show the selected items' format and set it on all selected items.
TEST_F(OrderControlsTest, FormatBoxAndSubBoxFollowAndChangeTheSelection)
{
    for (QCheckBox* box : Controls->cbCroppingType)
        EXPECT_FALSE(box->isVisibleTo(Controls.get())) << "only where the dealer decides it";
    // With an empty list the selection controls are disabled, while adding pictures enables the
    // format box and RestartBtn.
    EXPECT_FALSE(Controls->cbFormat->isEnabled()) << "nothing selected";
    EXPECT_FALSE(Controls->CopiesEdt->isEnabled());
    EXPECT_FALSE(Controls->DelBtn->isEnabled());
    EXPECT_FALSE(Controls->RestartBtn->isEnabled());

    List->AddPictures({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    EXPECT_TRUE(Controls->cbFormat->isEnabled());
    EXPECT_TRUE(Controls->RestartBtn->isEnabled());
    EXPECT_EQ(Controls->cbFormat->currentText(), "10 x 15 matt");
    EXPECT_FALSE(Controls->ComboBox1->isVisibleTo(Controls.get()));

    // Choosing the Poster category gives the items the category's first format, "20", and shows
    // the sub box with its two formats.
    Choose(Controls->cbFormat, QStringLiteral("Poster"));
    EXPECT_TRUE(Controls->ComboBox1->isVisibleTo(Controls.get()));
    EXPECT_EQ(Controls->ComboBox1->count(), 2);
    EXPECT_EQ(List->Item(0).FormatKey, "20") << "the category's first format";
    EXPECT_EQ(List->Item(1).FormatKey, "20");
    Choose(Controls->ComboBox1, QStringLiteral("40x60"));
    EXPECT_EQ(List->Item(0).FormatKey, "21");
    // Ordered counts copies per format key: both items are now "21", one copy each.
    EXPECT_EQ(Ordered("21"), 2);
    EXPECT_EQ(Ordered("20"), 0);
    EXPECT_EQ(Ordered("10"), 0);
    EXPECT_EQ(List->CurrentFormatKey, "21") << "new pictures follow the box";

    // The second item goes back to prints; selecting the first shows its poster again.
    SelectOnly(1);
    Choose(Controls->cbFormat, QStringLiteral("10 x 15 matt"));
    EXPECT_FALSE(Controls->ComboBox1->isVisibleTo(Controls.get()));
    SelectOnly(0);
    EXPECT_EQ(Controls->cbFormat->currentText(), "Poster");
    EXPECT_EQ(Controls->ComboBox1->currentText(), "40x60");
    EXPECT_EQ(Ordered("21"), 1);
    EXPECT_EQ(Ordered("10"), 1);
}

// New pictures take the format the box shows, which follows the selection.
TEST_F(OrderControlsTest, NewPicturesTakeTheFormatTheBoxShows)
{
    List->AddPictures({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    SelectOnly(1);
    Choose(Controls->cbFormat, QStringLiteral("10 x 15 glanz"));
    // Item 1 is now glossy, but the box shows item 0's matt format again.
    SelectOnly(0); // the box shows the first item's format again
    ASSERT_EQ(Controls->cbFormat->currentText(), "10 x 15 matt");
    List->AddPictures({QStringLiteral("/p/c.jpg")});
    // "10" is the matt format shown; after selecting item 1 the glossy "11" is used.
    EXPECT_EQ(List->Item(2).FormatKey, "10") << "what the box showed";
    SelectOnly(1);
    List->AddPictures({QStringLiteral("/p/d.jpg")});
    EXPECT_EQ(List->Item(3).FormatKey, "11");
}

// A format not compatible with the items asks Text(21105); here the scripted answer leaves item
// and box unchanged.
TEST_F(OrderControlsTest, RefusedFormatLeavesItemsAndBoxAsTheyWere)
{
    TScriptedAnswerer answers;
    List->AddPictures({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    SelectOnly(1);
    Choose(Controls->cbFormat, QStringLiteral("Tasse"));
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(21105));
    EXPECT_EQ(List->Item(1).FormatKey, "10");
    EXPECT_EQ(Controls->cbFormat->currentText(), "10 x 15 matt");

    // A compatible format changes only the selected item and asks nothing.
    Choose(Controls->cbFormat, QStringLiteral("Kalender"));
    EXPECT_EQ(answers.Asked.size(), 1) << "listed as compatible";
    EXPECT_EQ(List->Item(1).FormatKey, "40");
    EXPECT_EQ(List->Item(0).FormatKey, "10") << "only the selection changes";
}

// The dealer's maximum of 50 copies applies to every selected item.
TEST_F(OrderControlsTest, CopiesBoxClampsToTheDealerMaximum)
{
    List->AddPictures({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    EXPECT_EQ(Controls->CopiesEdt->maximum(), 50);
    Controls->CopiesEdt->setValue(7);
    EXPECT_EQ(List->Item(0).Copies, 7);
    EXPECT_EQ(List->Item(1).Copies, 7);
    // Two items with 7 copies each count as 14 of format "10".
    EXPECT_EQ(Ordered("10"), 14);
    Controls->CopiesEdt->setValue(80);
    EXPECT_EQ(List->Item(1).Copies, 50);

    // Showing another item's copies changes nothing.
    List->Item(0).SetCopies(3);
    SelectOnly(0);
    EXPECT_EQ(Controls->CopiesEdt->value(), 3);
    EXPECT_EQ(List->Item(1).Copies, 50);

    // Typed by hand: a number above the maximum is taken, and put on the maximum on leaving.
    auto* edit = Controls->CopiesEdt->findChild<QLineEdit*>();
    // "5000" is put on the maximum of 50, and "0" is raised to the minimum of 1.
    for (const auto& [typed, expected] : {std::pair{"5000", 50}, std::pair{"0", 1}}) {
        Controls->CopiesEdt->setValue(7);
        edit->setText(QLatin1String(typed));
        // editingFinished comes before interpretText here, matching the order of the comment above
        // the loop.
        Q_EMIT Controls->CopiesEdt->editingFinished();
        Controls->CopiesEdt->interpretText();
        EXPECT_EQ(List->Item(0).Copies, expected) << typed;
    }
}

// Clamped reports the maximum only when a typed number is above it; "0" is raised to 1 without it.
TEST_F(OrderControlsTest, ACopiesNumberPutOnTheMaximumIsToldWithTheMaximum)
{
    List->AddPictures({QStringLiteral("/p/a.jpg")});
    QList<int> told;
    QObject::connect(Controls->CopiesEdt, &TCopiesEdit::Clamped,
                     [&](int maximum) { told.append(maximum); });
    auto* edit = Controls->CopiesEdt->findChild<QLineEdit*>();
    for (const char* typed : {"5000", "12", "0"}) {
        edit->setText(QLatin1String(typed));
        // Return in the spin box commits the typed text.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(Controls->CopiesEdt, &enter);
    }
    EXPECT_EQ(told, QList<int>({50})) << "only the number above the maximum is told";
    EXPECT_EQ(List->Item(0).Copies, 1);
    // The message built for a maximum of 50 must contain that number.
    EXPECT_TRUE(TCopiesEdit::ClampText(50).contains(QStringLiteral("50")));
}

// The quality label describes the first selected item in the chosen format and colours its
// background.
TEST_F(OrderControlsTest, QualityInformationShowsTheFirstSelectedItem)
{
    List->AddPictures({QStringLiteral("/p/a.jpg")});
    struct TCase {
        const char* Format;
        int TextNumber;
        int Hue; // of the background
    };
    // 3000 x 2000 pixels: plenty for 10 x 15 cm, far too few for 60 x 90 cm.
    for (const TCase& c : {TCase{"10 x 15 matt", 51, 120}, TCase{"Poster", 53, 0}}) {
        Choose(Controls->cbFormat, QLatin1String(c.Format));
        EXPECT_TRUE(Controls->ImgInfo->isVisibleTo(Controls.get())) << c.Format;
        EXPECT_EQ(Controls->ImgInfo->text(), Text(c.TextNumber)) << c.Format;
        EXPECT_NEAR(Controls->ImgInfo->palette().color(QPalette::Window).hue(), c.Hue, 10)
            << c.Format;
    }
    // With no selection the label is hidden and emptied.
    List->Selected.clear();
    Controls->FollowSelection();
    EXPECT_FALSE(Controls->ImgInfo->isVisibleTo(Controls.get()));
    EXPECT_TRUE(Controls->ImgInfo->text().isEmpty());
}

// Answers to the format change warning: yes fits the new format into the user's crop, no centres
// it on the whole picture, and abort keeps everything.
TEST_F(WarningControlsTest, FormatChangeWarningDecidesAboutTheCrop)
{
    struct TCase {
        int Answer;
        const char* Format;
        TCropRect Crop;
    };
    // Left, top, right, bottom: a 1500 x 1000 (3:2) crop at (100, 100).
    const TCropRect chosen{100, 100, 1600, 1100};
    // The square calendar in the user's 3:2 crop, or freshly centred on the 3000 x 2000 picture.
    const TCase cases[] = {
        {mrYes, "40", {350, 100, 1350, 1100}},
        {mrNo, "40", {500, 0, 2500, 2000}},
        {mrAbort, "10", chosen},
    };
    for (const TCase& c : cases) {
        List->RemoveAll(false);
        // Reset because the previous round may have changed the current format to "40".
        List->CurrentFormatKey = QStringLiteral("10");
        List->AddPictures({QStringLiteral("/p/a.jpg")});
        List->Item(0).CropRect = chosen;
        TScriptedAnswerer answers;
        answers.Answer = c.Answer;
        Choose(Controls->cbFormat, QStringLiteral("Kalender"));
        ASSERT_EQ(answers.Asked.size(), 1);
        EXPECT_EQ(answers.Asked[0].Text, Text(25010));
        EXPECT_EQ(List->Item(0).FormatKey, c.Format) << c.Answer;
        EXPECT_EQ(List->Item(0).CropRect, c.Crop) << c.Answer;
        EXPECT_EQ(Controls->cbFormat->currentText(),
                  c.Answer == mrAbort ? "10 x 15 matt" : "Kalender");
    }

    // Nothing is cropped: nothing to warn about.
    Settings.Start.FullImgStd = true;
    List->RemoveAll(false);
    List->CurrentFormatKey = QStringLiteral("10");
    List->AddPictures({QStringLiteral("/p/a.jpg")});
    TScriptedAnswerer answers;
    Choose(Controls->cbFormat, QStringLiteral("Kalender"));
    EXPECT_TRUE(answers.Asked.isEmpty());
    EXPECT_EQ(List->Item(0).FormatKey, "40");
}

// The cropping-type boxes act like radio buttons, apply to all selected items and recompute their
// crops.
TEST_F(CroppingControlsTest, CroppingTypeBoxesAreExclusiveAndFollowTheFormat)
{
    for (QCheckBox* box : Controls->cbCroppingType)
        EXPECT_TRUE(box->isVisibleTo(Controls.get()));
    List->AddPictures({QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")});
    auto enabled = [this] {
        QList<bool> states;
        for (QCheckBox* box : Controls->cbCroppingType)
            states << box->isEnabled();
        return states;
    };
    // For prints only the first box is enabled; the digital format enables all four.
    EXPECT_EQ(enabled(), QList<bool>({true, false, false, false}));

    Choose(Controls->cbFormat, QStringLiteral("13 x 18 digital"));
    EXPECT_EQ(enabled(), QList<bool>({true, true, true, true}));
    Controls->cbCroppingType[1]->click();
    for (int index : {0, 1}) {
        EXPECT_EQ(List->Item(index).CroppingType, TNodeStructure::Digital);
        // 13 x 17.3 cm turned to the landscape picture: the full height, a narrower width.
        EXPECT_EQ(List->Item(index).CropRect, (TCropRect{169, 0, 2831, 2000}));
    }
    Controls->cbCroppingType[0]->click();
    EXPECT_FALSE(Controls->cbCroppingType[1]->isChecked());
    EXPECT_TRUE(Controls->cbCroppingType[0]->isChecked());
    EXPECT_EQ(List->Item(1).CroppingType, TNodeStructure::Analogue);
    // 18 / 13 of 2000 is about 2769 pixels, centred: left 115, right 2884.
    EXPECT_EQ(List->Item(1).CropRect, (TCropRect{115, 0, 2884, 2000})) << "13 x 18 cm";
}

// Without the scanner interface the add button opens the file dialog directly; the folder of the
// first chosen file becomes the new start folder.
TEST_F(NoScannerControlsTest, FileDialogAddsPicturesAndRemembersTheFolder)
{
    const QString start = Env.Root() + QStringLiteral("/start");
    QDir().mkpath(start);
    Settings.Start.StdAppDir = start;
    QString askedFolder, askedFilter;
    QStringList answer;
    // Replaces the file dialog: it records the folder and filter it was opened with and returns
    // `answer`, where an empty list means cancelled.
    Controls->ChooseFiles = [&](QWidget*, const QString& folder, const QString& filter) {
        askedFolder = folder;
        askedFilter = filter;
        return answer;
    };
    Controls->addBtnClick();
    // The start folder is passed with a trailing slash.
    EXPECT_EQ(askedFolder, start + QLatin1Char('/'));
    EXPECT_TRUE(askedFilter.startsWith(Text(620))) << askedFilter.toStdString();
    EXPECT_TRUE(askedFilter.contains(QLatin1String("*.jpg")));
    EXPECT_EQ(List->Count(), 0) << "cancelled";
    // Cancelling leaves the remembered folder as it was.
    EXPECT_EQ(Settings.Start.StdAppDir, start);

    answer = {QStringLiteral("/holiday/day1/a.jpg"), QStringLiteral("/holiday/day2/b.jpg")};
    Controls->addBtnClick();
    EXPECT_EQ(List->Count(), 2);
    // The first file's folder is kept, even though the second file lies in another folder.
    EXPECT_EQ(Settings.Start.StdAppDir, "/holiday/day1");
}

// With a scanner, the add button opens a source menu instead of the file dialog.
TEST_F(OrderControlsTest, ScannerDealersGetTheSourceMenu)
{
    bool dialogShown = false;
    Controls->ChooseFiles = [&](QWidget*, const QString&, const QString&) {
        dialogShown = true;
        return QStringList();
    };
    // Shown so the popup menu can become visible; it is hidden again at the end.
    Controls->show();
    Controls->addBtnClick();
    EXPECT_TRUE(Controls->AddMenu->isVisible());
    EXPECT_FALSE(dialogShown);
    QStringList entries;
    for (QAction* action : Controls->AddMenu->actions())
        entries << action->text();
    EXPECT_EQ(entries, QStringList({"aus Datei", "aus Kamera oder Scanner", "TWAIN-Auswahl"}));
    Controls->AddMenu->hide();
}

// Scans with the SANE test backend when it is available; the first scan asks for the source and
// the next uses the stored one.
TEST_F(OrderControlsTest, ScannedPagesBecomeItems)
{
    ovo::test::TSaneTestBackend sane;
    if (!sane.Available())
        GTEST_SKIP() << ovo::test::TSaneTestBackend::Missing;
    std::vector<TScanSource> offered;
    // Records the sources offered and always picks "test:0".
    Controls->ChooseSource = [&](QWidget*, const std::vector<TScanSource>& sources) {
        offered = sources;
        return std::make_optional(QByteArray("test:0"));
    };
    Controls->MenuItem2Click();
    EXPECT_FALSE(offered.empty()) << "the first scan asks for the source";
    EXPECT_EQ(Controls->ScanSource, "test:0");
    ASSERT_EQ(List->Count(), 1);
    // Scans are numbered in the order taken and saved under Temp.
    EXPECT_TRUE(List->Item(0).PicturePath.endsWith(QLatin1String("/Temp/Scan1.jpg")));

    offered.clear();
    Controls->MenuItem2Click();
    EXPECT_TRUE(offered.empty()) << "the chosen source is kept";
    ASSERT_EQ(List->Count(), 2);
    EXPECT_TRUE(List->Item(1).PicturePath.endsWith(QLatin1String("/Temp/Scan2.jpg")));
}
