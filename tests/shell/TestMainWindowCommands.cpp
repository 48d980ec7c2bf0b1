/*
 * Drives the main window's order commands against a small two-format catalogue written into the
 * temporary environment. The fixture installs the demo dealer with extra keys, writes Formate.inf,
 * then builds and shows the window. It can also fill the order with generated pictures in a chosen
 * format. Scripted answerers and dialog recorders collect the messages asked and the dialogs
 * opened, so each test checks which of them came up and in what order. The tests cover the lab's
 * disable notice, format minimums, order limits, the command buttons, first-show dialogs, a
 * missing catalogue, maximising, dynamic texts and the external editor.
 */
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "platform/UFolders.h"
#include "shell/ui/UBasicMainWindow.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"
#include "UiTestHelpers.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QThread>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TScriptedAnswerer;
using ovo::test::TScriptedDialogs;

namespace {

// A catalogue of two prints, the first with a minimum of 10, and optionally a lab's notice.
class MainWindowCommandsTest : public OvoTest {
protected:
    // dealerKeys go to the demo dealer's settings, and disable is appended verbatim after format
    // 20, so a [DISABLE] section follows the formats. The window gets no command-line arguments.
    // Events are processed once after show, so work queued at first show has run before the test
    // looks.
    void Start(const QString& dealerKeys = QString(), const QString& disable = QString())
    {
        ovo::test::InstallQuietDemo(Env, dealerKeys);
        Individualization(true);
        // Format 10 carries minimum=10, which the minimum test needs with only 4 pictures; format
        // 20 has no minimum.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                      "[INFO]\r\nshopname=Testlabor\r\ncurrency=EUR\r\n"
                      "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
                      "minimum=10\r\n"
                      "[2]\r\nid=20\r\nname=13 x 18\r\nprice=0.5\r\nwidth=130\r\nheight=180\r\n"
                          + disable.toUtf8());
        Window = std::make_unique<TDMainWindow>(QStringList{});
        Window->show();
        QCoreApplication::processEvents();
    }
    // Writes count identical 300x200 JPEGs named by key and index (e.g. "20-0.jpg", "20-1.jpg"),
    // so two calls with the same key write the same files. It sets the list's current format key
    // before adding, so the pictures go into that format. ASSERT_EQ in a void helper ends only the
    // helper, not the test.
    void AddPictures(const char* formatKey, int count)
    {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << Env.Root() + QStringLiteral("/%1-%2.jpg").arg(QLatin1String(formatKey)).arg(i);
            picture.save(files.last());
        }
        Window->OrderList->CurrentFormatKey = QLatin1String(formatKey);
        ASSERT_EQ(Window->OrderList->AddPictures(files), count);
    }
    // The window is closed before it is destroyed, so its close handling runs on a live window;
    // the null check covers tests that never made one.
    void TearDown() override
    {
        if (Window)
            Window->close();
        Window.reset();
    }

    std::unique_ptr<TDMainWindow> Window;
};

} // namespace

// With DISABLED=2 the notice is asked once at start, the window stays visible and usable, and an
// order is refused with a second message. With DISABLED=3 the window sets MustClose after the
// message and is not visible.
TEST_F(MainWindowCommandsTest, LabNoticeSuspendsOrderingOrTheProgram)
{
    // DISABLEDTAG names the text shown as the notice, which is why the first message is compared
    // with Text(6025).
    const QString notice = QStringLiteral("[DISABLE]\r\nDISABLED=%1\r\nDISABLEDTAG=6025\r\n");
    {
        TScriptedAnswerer answers;
        Start(QString(), notice.arg(2));
        ASSERT_EQ(answers.Asked.size(), 1);
        EXPECT_EQ(answers.Asked[0].Text, Text(6025));
        EXPECT_TRUE(Window->isVisible()) << "level 2 lets the program start";
        AddPictures("20", 1);
        EXPECT_FALSE(Window->OrderCommand());
        EXPECT_EQ(answers.Asked.size(), 2) << "and refuses the order";
        EXPECT_TRUE(Window->isEnabled());
        // Closed here because the second block's Start replaces Window.
        Window->close();
    }
    {
        TScriptedAnswerer answers;
        // The catalogue is reset so the second Start reads the rewritten file with level 3.
        ResetCatalogue();
        Start(QString(), notice.arg(3));
        // Gives anything posted after the message a chance to run before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers.Asked.size(), 1);
        EXPECT_TRUE(Window->MustClose);
        EXPECT_FALSE(Window->isVisible()) << "level 3 closes after the message";
    }
}

// Four pictures in format 10, whose minimum is 10, with limits not enforced: the order is refused
// with one message. That message is text 26152 with $FORMATNAME replaced by "10 x 15", and it
// names both the minimum and the count of prints.
TEST_F(MainWindowCommandsTest, FormatMinimumRefusesTheOrderWithTheComposedMessage)
{
    Start(QStringLiteral("CS_ENFORCEORDERLIMITS=0\r\n"));
    AddPictures("10", 4);
    // Created after the pictures are added, so only the order's own messages are counted.
    TScriptedAnswerer answers;
    EXPECT_FALSE(Window->OrderCommand());
    ASSERT_EQ(answers.Asked.size(), 1);
    const QString text = answers.Asked[0].Text;
    EXPECT_TRUE(text.startsWith(
        Text(26152).replace(QLatin1String("$FORMATNAME"), QLatin1String("10 x 15"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("10"))) << "the minimum";
    EXPECT_TRUE(text.contains(QLatin1String("4"))) << "the prints";
    EXPECT_FALSE(text.contains(QLatin1Char('$'))) << "every variable replaced";
}

// Three pictures go into format 20, while format 10 has a minimum of 10 and no prints. With
// CS_ENFORCEORDERLIMITS=1 the empty format 10 still refuses the order (text 26152, OrderCommand
// false). With 0 the wizard starts, asks its first question (text 24030) and, cancelled there,
// OrderCommand returns true.
TEST_F(MainWindowCommandsTest, EnforcedLimitsCountFormatsWithoutPrints)
{
    struct TCase {
        const char* Keys;
        int Expected; // the text of the only message: the limit, or the wizard's first question
    };
    for (const TCase& c : {TCase{"CS_ENFORCEORDERLIMITS=1\r\n", 26152},
                           TCase{"CS_ENFORCEORDERLIMITS=0\r\n", 24030}}) {
        // Each case starts from a freshly read catalogue with its own dealer key.
        ResetCatalogue();
        Start(QLatin1String(c.Keys));
        AddPictures("20", 3);
        TScriptedAnswerer answers;
        answers.Answer = mrCancel; // the wizard is left at its first question
        EXPECT_EQ(Window->OrderCommand(), c.Expected == 24030) << c.Keys;
        ASSERT_EQ(answers.Asked.size(), 1) << c.Keys;
        // The composed message can differ from the raw text where variables are replaced, as the
        // previous test shows, so only a prefix of the raw text is compared.
        EXPECT_TRUE(answers.Asked[0].Text.startsWith(Text(c.Expected).left(12)))
            << answers.Asked[0].Text.toStdString();
        // Closed before the next case's Start replaces Window.
        Window->close();
    }
}

TEST_F(MainWindowCommandsTest, EmptyOrderCannotBeSentAndTheButtonSaysSo)
{
    Start();
    EXPECT_FALSE(Window->orderBtn->isEnabled());
    AddPictures("20", 1);
    EXPECT_TRUE(Window->orderBtn->isEnabled());
}

// Each command is checked by the class name of the dialog it opens; settings and info both open
// OptionsDlg, so it is listed twice.
TEST_F(MainWindowCommandsTest, CommandsOpenTheirDialogs)
{
    Start();
    TScriptedDialogs dialogs;
    Window->PriceBtnClick();
    Window->AGBsBtnClick();
    Window->HowToBtnClick();
    Window->SettingsBtnClick();
    Window->InfoClick();
    EXPECT_EQ(dialogs.Shown, QStringList({"BasicPriceDlg", "DAGBWindow", "SplashDlg", "OptionsDlg",
                                          "OptionsDlg"}));
}

// The two dealer keys switch on the splash and explanation dialogs, which come in that order; a
// second show adds none.
TEST_F(MainWindowCommandsTest, FirstShowOffersWelcomeAndExplanationWhenTheDealerWantsThem)
{
    TScriptedDialogs dialogs;
    Start(QStringLiteral("CS_SHOWSPLASHDLG=1\r\nCS_SHOWEXPLANATION1=1\r\n"));
    EXPECT_EQ(dialogs.Shown, QStringList({"Splash2Dlg", "DExplanation"}));
    Window->hide();
    Window->show();
    EXPECT_EQ(dialogs.Shown.size(), 2) << "only at the first show";
}

// No catalogue is written here, only locale.inf with both start dialogs off, so the login dialog
// is the only one shown. When it is not accepted, the window sets MustClose and is not visible.
TEST_F(MainWindowCommandsTest, MissingCatalogueAsksForTheConnectionFirst)
{
    TScriptedDialogs dialogs;
    Env.WriteFile(QStringLiteral("program/locale.inf"),
                  ovo::test::UnicodeFile(QStringLiteral(
                      "[SETTINGS]\r\nCS_SHOWSPLASHDLG=0\r\nCS_SHOWEXPLANATION1=0\r\n")));
    Window = std::make_unique<TDMainWindow>(QStringList{});
    Window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.Shown, QStringList{"LoginDlg"});
    EXPECT_TRUE(Window->MustClose) << "cancelling the connection ends the program";
    EXPECT_FALSE(Window->isVisible());
}

// In this table, screens below 1280 wide or below 1024 high are maximised, and 1280x1024 itself is
// not.
TEST_F(MainWindowCommandsTest, ScreenSizeDecidesAboutMaximising)
{
    struct TCase {
        QSize Screen;
        bool Maximise;
    };
    for (const TCase& c :
         {TCase{{1024, 768}, true}, TCase{{1280, 768}, true}, TCase{{1024, 900}, true},
          TCase{{1280, 1024}, false}, TCase{{1920, 1080}, false}})
        EXPECT_EQ(TDBasicMainWindow::ShouldMaximise(c.Screen), c.Maximise)
            << c.Screen.width() << "x" << c.Screen.height();
}

// Numbers in the 900000 range are compared with values from the running program: the order name,
// the shop name from the catalogue's [INFO], the formatted minimum order value and the user files
// folder.
TEST_F(MainWindowCommandsTest, DynamicTexts)
{
    Start();
    EXPECT_EQ(Text(900002), Window->OrderName);
    EXPECT_EQ(Text(900010), "Testlabor");
    EXPECT_EQ(Text(900260), FormatAmount(Individualization().MinOrderValue));
    EXPECT_EQ(Text(900031), " ") << "an unknown number gives a blank";
    EXPECT_EQ(Text(900251), UserDataFolder() + QStringLiteral("files"));
}

// The script writes each argument on its own line to a .part file and renames it only at the end,
// so received.txt appears complete or not at all. With only item 1 selected, the editor gets that
// picture's path followed by "/EI".
TEST_F(MainWindowCommandsTest, ExternalEditorGetsTheSelectedPicturesAsArguments)
{
    Start();
    AddPictures("20", 2);
    Window->OrderList->Selected = {1};
    const QString received = Env.Root() + QStringLiteral("/received.txt");
    const QString editor = Env.WriteFile(
        QStringLiteral("bin/editor"),
        QStringLiteral(
            "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '%1.part' && mv '%1.part' '%1'\n")
            .arg(received)
            .toUtf8());
    // Owner-only rights including execute, so the script can be started.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    TScriptedAnswerer answers;
    Window->Settings.Start.ExternalEditor = editor;
    Window->callKelvoClick();
    QFile file(received);
    // The editor runs as a separate process; this polls up to 100 times 50 ms, about 5 s, for its
    // output.
    for (int wait = 0; wait < 100 && !file.exists(); ++wait)
        QThread::msleep(50);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({Window->OrderList->Item(1).PicturePath, "/EI"}));
    EXPECT_TRUE(answers.Asked.isEmpty());

    // A path that does not exist yields exactly one question, text 3260, answered No.
    Window->Settings.Start.ExternalEditor = Env.Root() + QStringLiteral("/missing");
    answers.Answer = mrNo;
    Window->callKelvoClick();
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(3260));
}
