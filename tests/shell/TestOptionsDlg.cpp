/*
 * Exercises the options dialog and the login connection dialog against a temporary environment.
 * Each test builds TSettings from the settings tree, opens a TOptionsDlg or TLoginDlg on it,
 * drives widgets found by object name, and reads back through Stored() what the next start would
 * see. Before every test the fixture writes a dealer locale.inf and reloads the individualization
 * from it. It also unsets the session bus variable, creates the shell folders that desktop entries
 * go to, and installs a scripted answerer for message boxes. LoginDlg tests install a modal runner
 * that calls exec(), and TScriptedLoginDlg's exec() runs the User callback while the dialog is
 * open.
 */
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "environment/ui/ULoginDlg.h"
#include "environment/ui/UModal.h"
#include "foundation/UTools.h"
#include "shell/UShellIntegration.h"
#include "shell/ui/UOptionsDlg.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Takes the addresses the dialog opens, instead of the desktop's mail program.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL passed to Open, in order; the help test compares the whole list, so a second or a
    // missing open shows up as a difference.
    QList<QUrl> Opened;
public Q_SLOTS:
    // The name must match the method name given to QDesktopServices::setUrlHandler, which reaches
    // this slot by name.
    void Open(const QUrl& url) { Opened << url; }
};

// The dealer every test starts with; GID, LABID and SupportEmail show on the help tab.
const QString BaseDealer = QStringLiteral("[APP]\r\nAppName=Ovo Test\r\nDesktopName=Ovo Test\r\n"
                                          "[VENDOR]\r\nSupportEmail=hilfe@labor.example\r\n"
                                          "[SETTINGS]\r\nGID=17\r\nLABID=42\r\n");

// Base fixture for the options dialog tests, and through LoginDlg for the login dialog tests too;
// Env comes from OvoTest and roots every file the tests write.
class OptionsDlg : public OvoTest {
protected:
    // The steps run in order: hide the keyring, write the default dealer, create the shell
    // folders, then install the answerer.
    void SetUp() override
    {
        // No keyring: secrets must then simply not be kept, and the user's own stays untouched.
        Bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The default dealer sets IMGOPT=1, which OptimizersAreForcedOnUnlessTheCustomerMayChoose
        // shows is what offers the image optimizer tab.
        WriteDealer(QStringLiteral("IMGOPT=1\r\n"));
        // The folders must exist so CancelChangesNothing can check that they stay empty and
        // DesktopEntriesFollowTheirBoxes has somewhere to find the entries.
        const TShellFolders folders = TShellFolders::Current();
        for (const QString& folder : {folders.Programs, folders.Desktop, folders.Autostart})
            QDir().mkpath(folder);
        Answerer = std::make_unique<ovo::test::TScriptedAnswerer>();
    }

    // Undoes SetUp in reverse order: first the answerer, then the dealer data read during the
    // test, and last the saved bus address.
    void TearDown() override
    {
        Answerer.reset();
        // Without this reset the next test would start with this test's dealer keys.
        ResetIndividualization();
        if (!Bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", Bus);
    }

    // A Unicode locale.inf beside the program: the base dealer plus more SETTINGS lines.
    void WriteDealer(const QString& settingsLines)
    {
        // The text is saved as UTF-16 in host byte order behind a byte order mark, so it takes two
        // bytes per QChar: a 10-character text becomes 20 bytes.
        const QString text = QChar(0xFEFF) + BaseDealer + settingsLines;
        Env.WriteFile(QStringLiteral("program/locale.inf"),
                      QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        // This is called after every write; HelpTabNamesTheCodeBaseAndMailsSupport relies on a
        // second WriteDealer taking effect within one test.
        Individualization(true);
    }

    // What the next start reads.
    static TSettings Stored()
    {
        // A fresh tree reads the settings file, so the result shows only what was written and not
        // the dialog's in-memory copy.
        TSettingsTree tree;
        TSettings settings;
        settings.Read(tree);
        return settings;
    }

    // Raw bytes of the settings file, used to prove that a step wrote nothing.
    static QByteArray SettingsFile()
    {
        QFile file(TSettingsTree::FileName());
        // Returns an empty array when the file cannot be opened, so "missing before and after"
        // also counts as unchanged.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Looks up a widget by object name and type and records a test failure when there is none; the
    // caller then gets nullptr.
    template <typename TWidget> static TWidget* Find(const QWidget& dialog, const QString& name)
    {
        auto* widget = dialog.findChild<TWidget*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Answers the message boxes a test raises and records each question in Asked.
    std::unique_ptr<ovo::test::TScriptedAnswerer> Answerer;
    // The session bus address found at SetUp, empty if none was set.
    QByteArray Bus;
};

// Each box of the settings dialog with the setting it stands for.
struct TBoxCase {
    // Object name of the check box in the dialog.
    const char* Box;
    // Reads the flag that the box should set from the stored settings.
    std::function<bool(const TSettings&)> Setting;
};

// The names must match the dialog's object names exactly, because Find looks them up by name and
// checks each one.
const TBoxCase Boxes[] = {
    {"StartMenChk", [](const TSettings& s) { return s.Start.Startmen; }},
    {"SysTrayChk", [](const TSettings& s) { return s.Start.Systray; }},
    {"KontextChk", [](const TSettings& s) { return s.Start.KontextMenu; }},
    {"DesktopChk", [](const TSettings& s) { return s.Start.Desktop; }},
    {"SendToChk", [](const TSettings& s) { return s.Start.SendTo; }},
    {"StartupChk", [](const TSettings& s) { return s.Start.StartUp; }},
    {"QuickLaunchChk", [](const TSettings& s) { return s.Start.QuickLaunch; }},
    {"PicDirChk", [](const TSettings& s) { return s.Start.PictureFolder; }},
    {"AddDlgChk", [](const TSettings& s) { return s.Start.ShowAppDlg; }},
    {"FullImgStdChk", [](const TSettings& s) { return s.Start.FullImgStd; }},
    {"cbDirectLoadToBasket", [](const TSettings& s) { return s.Start.DirectLoad; }},
    {"DisConChk", [](const TSettings& s) { return s.Start.DisConOpt; }},
    {"IPProxyChk", [](const TSettings& s) { return s.IP.ProxyOpt; }},
    {"FTPProxyChk", [](const TSettings& s) { return s.FTP.ProxyOpt; }},
    {"FTPPassivChk", [](const TSettings& s) { return s.FtpPassiv; }},
    {"ProxyLoginChk", [](const TSettings& s) { return s.FW.ProxyLogin; }},
    {"cbOptImage", [](const TSettings& s) { return s.Options.useImageOptimizer; }},
};

} // namespace

// Checks each box in turn against the whole table, so a box wired to another box's key fails two
// rows.
TEST_F(OptionsDlg, EachBoxIsStoredUnderItsOwnKey)
{
    TSettings settings = Stored();
    // Ports set: a proxy without one would follow the (empty) environment on the next start.
    settings.IP.ProxyPort = 3128;
    // 3128 and 2121 are ordinary nonnegative ports; a negative port is what lets the proxy follow
    // the environment.
    settings.FTP.ProxyPort = 2121;
    // The dialog works on this settings object; after OK it holds what was saved, so the next Load
    // starts from the last round.
    TOptionsDlg dialog(settings);
    // One box on at a time: a box wired to the wrong key shows up as two keys wrong.
    for (const TBoxCase& on : Boxes) {
        // Load refreshes every widget from the settings; clearing all boxes afterwards makes each
        // round independent of the one before.
        dialog.Load();
        for (const TBoxCase& box : Boxes)
            Find<QCheckBox>(dialog, box.Box)->setChecked(false);
        Find<QCheckBox>(dialog, on.Box)->setChecked(true);
        dialog.OKBtn->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // Reads back from the file, so this checks what was saved rather than the widgets.
        const TSettings stored = Stored();
        for (const TBoxCase& box : Boxes)
            EXPECT_EQ(box.Setting(stored), box.Box == on.Box)
                << box.Box << " after checking only " << on.Box;
    }
}

// Covers every crop radio button and every after-order button, then text and port fields in one
// OK.
TEST_F(OptionsDlg, RadioChoicesTextsAndPortsSurviveTheNextStart)
{
    TSettings settings = Stored();
    TOptionsDlg dialog(settings);
    for (int crop = 0; crop < 5; ++crop) {
        // Maps crop 0..4 to after-order 1, 2, 3, 1, 2, so all three after-order buttons are
        // reached within the five rounds.
        const int afterOrder = crop % 3 + 1;
        dialog.Load();
        Find<QRadioButton>(dialog, QStringLiteral("rbAutoCropOpt%1").arg(crop))->setChecked(true);
        Find<QRadioButton>(dialog, QStringLiteral("cbAfterOrder%1").arg(afterOrder))
            ->setChecked(true);
        dialog.OKBtn->click();
        const TSettings stored = Stored();
        EXPECT_EQ(stored.Start.IntelligentAlwaysCrop, crop);
        EXPECT_EQ(stored.Start.AfterOrderOption, afterOrder);
    }

    dialog.Load();
    dialog.PicDirChk->setChecked(true);
    dialog.PicDirEdt->setText(QStringLiteral("/home/kunde/Bilder"));
    dialog.IPProxyChk->setChecked(true);
    // The surrounding spaces are expected to be trimmed on saving (see the check on IP.ProxyName
    // below).
    dialog.IPProxyNameEdt->setText(QStringLiteral(" proxy.firma.example "));
    dialog.IPProxyPortEdt->setText(QStringLiteral("3128"));
    dialog.FTPProxyChk->setChecked(true);
    dialog.FTPProxyNameEdt->setText(QStringLiteral("ftp.firma.example"));
    // An empty port field is expected to be saved as 0 with the proxy still on, not as the
    // negative "follow the environment" port.
    dialog.FTPProxyPortEdt->clear();
    dialog.ProxyLoginChk->setChecked(true);
    // The non-ASCII letter checks that the user name survives saving and reading back.
    dialog.ProxyUserEdt->setText(QStringLiteral("Kundin Ä"));
    dialog.OKBtn->click();
    const TSettings stored = Stored();
    EXPECT_EQ(stored.Start.PictureFolderPath, QStringLiteral("/home/kunde/Bilder/"))
        << "typed and confirmed with OK at once: the slash still comes";
    EXPECT_EQ(stored.IP.ProxyName, QStringLiteral("proxy.firma.example"));
    EXPECT_EQ(stored.IP.ProxyPort, 3128);
    EXPECT_TRUE(stored.FTP.ProxyOpt) << "a proxy without port is kept, not handed back to the "
                                        "environment";
    EXPECT_EQ(stored.FTP.ProxyName, QStringLiteral("ftp.firma.example"));
    EXPECT_EQ(stored.FTP.ProxyPort, 0);
    EXPECT_EQ(stored.FW.ProxyUser, QStringLiteral("Kundin Ä"));
}

// Stored crop values 0..4 and after-order values 1..3 are shown as they are; any other value falls
// back to crop 0 and after-order 1.
TEST_F(OptionsDlg, OpeningShowsTheSettingsAndUnknownChoicesFallBack)
{
    struct {
        int Crop, CropShown, AfterOrder, AfterOrderShown, Port;
        // With -1 the port field stays empty, while 0 is shown as "0".
        QString PortShown; // a negative port follows the environment: nothing to show
    } const cases[] = {{-1, 0, 0, 1, -1, {}},
                       {2, 2, 2, 2, 0, QStringLiteral("0")},
                       {4, 4, 3, 3, 3128, QStringLiteral("3128")},
                       {5, 0, 4, 1, -1, {}},
                       {99, 0, -1, 1, 8080, QStringLiteral("8080")}};
    for (const auto& c : cases) {
        TSettings settings = Stored();
        settings.Start.IntelligentAlwaysCrop = c.Crop;
        settings.Start.AfterOrderOption = c.AfterOrder;
        settings.Start.PictureFolderPath = QStringLiteral("/srv/bilder/");
        settings.IP.ProxyName = QStringLiteral("proxy.example");
        settings.IP.ProxyPort = c.Port;
        TOptionsDlg dialog(settings);
        dialog.Load();
        const QString crop = QStringLiteral("rbAutoCropOpt%1").arg(c.CropShown);
        const QString after = QStringLiteral("cbAfterOrder%1").arg(c.AfterOrderShown);
        EXPECT_TRUE(Find<QRadioButton>(dialog, crop)->isChecked()) << "stored " << c.Crop;
        EXPECT_TRUE(Find<QRadioButton>(dialog, after)->isChecked()) << "stored " << c.AfterOrder;
        EXPECT_EQ(dialog.PicDirEdt->text(), settings.Start.PictureFolderPath);
        EXPECT_EQ(dialog.IPProxyNameEdt->text(), settings.IP.ProxyName);
        EXPECT_EQ(dialog.IPProxyPortEdt->text(), c.PortShown);

        // After OK the in-memory settings hold the shown fallback: a stored 99 comes back as 0.
        dialog.OKBtn->click();
        EXPECT_EQ(settings.Start.IntelligentAlwaysCrop, c.CropShown) << "stored " << c.Crop;
        EXPECT_EQ(settings.Start.AfterOrderOption, c.AfterOrderShown) << "stored " << c.AfterOrder;
    }
}

// Cancel must leave the file, the in-memory settings and the shell folders exactly as they were.
TEST_F(OptionsDlg, CancelChangesNothing)
{
    TSettings settings = Stored();
    // A copy taken before the dialog opens, compared flag by flag afterwards.
    const TSettings before = settings;
    const QByteArray file = SettingsFile();
    TOptionsDlg dialog(settings);
    dialog.Load();
    for (const TBoxCase& box : Boxes)
        Find<QCheckBox>(dialog, box.Box)->toggle();
    dialog.IPProxyNameEdt->setText(QStringLiteral("proxy.example"));
    dialog.CancelBtn->click();

    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(SettingsFile(), file);
    for (const TBoxCase& box : Boxes)
        EXPECT_EQ(box.Setting(settings), box.Setting(before)) << box.Box;
    EXPECT_TRUE(settings.IP.ProxyName.isEmpty());
    const TShellFolders folders = TShellFolders::Current();
    // None of the desktop entry boxes may create a file on Cancel.
    for (const QString& folder : {folders.Programs, folders.Desktop, folders.Autostart})
        EXPECT_TRUE(QDir(folder).isEmpty()) << folder.toStdString();
}

// Checks every file under the environment root for the password in four common encodings.
TEST_F(OptionsDlg, ProxyPasswordNeverReachesAFileInClear)
{
    const QString secret = QStringLiteral("Geheim-Pässwort-42");
    TSettings settings = Stored();
    TOptionsDlg dialog(settings);
    dialog.Load();
    // The field must mask the input while it is typed.
    EXPECT_EQ(dialog.ProxyPasswordEdt->echoMode(), QLineEdit::Password);
    dialog.IPProxyChk->setChecked(true);
    dialog.ProxyLoginChk->setChecked(true);
    dialog.ProxyUserEdt->setText(QStringLiteral("kunde"));
    dialog.ProxyPasswordEdt->setText(secret);
    dialog.OKBtn->click();
    // Makes sure a settings file was written, so the scan below covers a real save and not an
    // empty tree.
    ASSERT_TRUE(QFile::exists(TSettingsTree::FileName()));
    // The password stays in the in-memory settings for this run.
    EXPECT_EQ(settings.FW.ProxyPassword, secret) << "kept in memory for this run";

    // Raw UTF-16 bytes of the password, matching how locale.inf is written above.
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    // Walks all files recursively, including hidden ones, because the settings file could be
    // hidden.
    QDirIterator files(Env.Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Plain UTF-8, UTF-16, Base64 and percent-encoded forms are all rejected.
        EXPECT_FALSE(bytes.contains(secret.toUtf8()) || bytes.contains(utf16)
                     || bytes.contains(secret.toUtf8().toBase64())
                     || bytes.contains(QUrl::toPercentEncoding(secret)))
            << file.fileName().toStdString();
    }
}

// Each entry lists the widgets that are enabled only while its box is checked.
TEST_F(OptionsDlg, ControlsAreEnabledOnlyWhileTheirBoxIsChecked)
{
    struct {
        const char* Box;
        QStringList Dependents;
    } const cases[] = {
        {"PicDirChk", {"PicDirEdt", "PicDirBtn"}},
        {"IPProxyChk",
         {"IPProxyNameLbl", "IPProxyNameEdt", "IPProxyPortLbl", "IPProxyPortEdt", "ProxyLoginChk"}},
        {"FTPProxyChk",
         {"FTPProxyNameLbl", "FTPProxyNameEdt", "FTPProxyPortLbl", "FTPProxyPortEdt"}},
        {"ProxyLoginChk", {"ProxyUserLbl", "ProxyUserEdt", "ProxyPasswordLbl", "ProxyPasswordEdt"}},
    };
    // Opening must already apply the rule, whichever way the boxes are stored.
    for (const bool stored : {false, true}) {
        // All four boxes are stored the same way, so every dependent widget is expected to match
        // `stored` when the dialog opens.
        TSettings settings = Stored();
        settings.Start.PictureFolder = settings.IP.ProxyOpt = settings.FTP.ProxyOpt =
            settings.FW.ProxyLogin = stored;
        TOptionsDlg dialog(settings);
        dialog.Load();
        for (const auto& c : cases) {
            for (const QString& name : c.Dependents)
                EXPECT_EQ(Find<QWidget>(dialog, name)->isEnabled(), stored)
                    << name.toStdString() << " on opening with " << c.Box << " " << stored;
        }
    }

    TSettings settings = Stored();
    settings.Start.PictureFolder = settings.IP.ProxyOpt = settings.FTP.ProxyOpt =
        settings.FW.ProxyLogin = true;
    // All boxes start checked, so the first click turns each off and the second turns it back on.
    TOptionsDlg dialog(settings);
    dialog.Load();
    // The order matters: IPProxyChk ends checked before ProxyLoginChk is tested, so the login
    // widgets then follow only their own box.
    for (const auto& c : cases) {
        auto* box = Find<QCheckBox>(dialog, QLatin1String(c.Box));
        for (const bool checked : {false, true}) {
            // click() toggles the box and emits the signals a user's click would, unlike
            // setChecked on a hidden path.
            box->click();
            for (const QString& name : c.Dependents)
                EXPECT_EQ(Find<QWidget>(dialog, name)->isEnabled(), checked)
                    << name.toStdString() << " with " << c.Box << " " << checked;
        }
    }

    // The login belongs to the proxy: it stays off without one, even when checked.
    dialog.IPProxyChk->setChecked(false);
    // The box keeps its checked state while it is disabled.
    EXPECT_TRUE(dialog.ProxyLoginChk->isChecked());
    EXPECT_FALSE(dialog.ProxyUserEdt->isEnabled());
    EXPECT_FALSE(dialog.ProxyPasswordEdt->isEnabled());
    EXPECT_TRUE(dialog.FTPPassivChk->isEnabled()) << "passive mode needs no FTP proxy";
}

// The picture folder is expected to end in a slash, whether it is typed or picked through the
// folder dialog.
TEST_F(OptionsDlg, PictureFolderGetsATrailingSlash)
{
    struct {
        QString Typed;
        bool ViaDialog;
        QString Chosen, Shown;
    } const cases[] = {
        {QStringLiteral("/home/kunde/Bilder"), false, {}, QStringLiteral("/home/kunde/Bilder/")},
        {QStringLiteral("/home/kunde/Bilder/"), false, {}, QStringLiteral("/home/kunde/Bilder/")},
        {QString(), false, {}, QString()}, // nothing typed must not become the root folder
        {QStringLiteral("/alt/"), true, QStringLiteral("/neu/Fotos"),
         QStringLiteral("/neu/Fotos/")},
        {QStringLiteral("/alt/"), true, QString(), QStringLiteral("/alt/")}, // dialog cancelled
    };
    // One dialog serves every case; each Load resets the fields from the settings.
    TSettings settings = Stored();
    TOptionsDlg dialog(settings);
    QString startFolder;
    for (const auto& c : cases) {
        dialog.Load();
        dialog.PicDirChk->setChecked(true);
        dialog.PicDirEdt->setText(c.Typed);
        if (!c.ViaDialog) {
            // Mimics leaving the field after typing, which is when the slash is expected to be
            // added.
            Q_EMIT dialog.PicDirEdt->editingFinished();
        } else {
            // Replaces the folder dialog: it records the folder it was opened on and returns the
            // case's choice, where an empty choice means cancelled.
            dialog.ChooseFolder = [&](const QString& start) {
                startFolder = start;
                return c.Chosen;
            };
            dialog.PicDirBtn->click();
            // The folder dialog must open on what was typed in the field.
            EXPECT_EQ(startFolder, c.Typed);
        }
        EXPECT_EQ(dialog.PicDirEdt->text(), c.Shown) << c.Typed.toStdString();
    }
}

// The code base label is built from GID and LABID, with SID appended when the dealer sets it.
TEST_F(OptionsDlg, HelpTabNamesTheCodeBaseAndMailsSupport)
{
    struct {
        const char* Lines;
        const char* CodeBase;
    } const cases[] = {
        {"", "Codebasis: 17.42"},
        {"SID=2.1.0.7\r\n", "Codebasis: 17.42 / 2.1.0.7"},
    };
    for (const auto& c : cases) {
        // Rewrites the dealer before each case; the individualization is reloaded from the new
        // file.
        WriteDealer(QLatin1String(c.Lines));
        TSettings settings = Stored();
        TOptionsDlg dialog(settings);
        dialog.Load();
        EXPECT_EQ(Find<QLabel>(dialog, QStringLiteral("DealerNR"))->text(),
                  QLatin1String(c.CodeBase));
        EXPECT_TRUE(dialog.VersionLbl->text().contains(VersionText()));
    }

    TSettings settings = Stored();
    TOptionsDlg dialog(settings);
    dialog.Load();
    // The button shows the SupportEmail from the VENDOR section of BaseDealer.
    EXPECT_EQ(dialog.Button1->text(), QStringLiteral("hilfe@labor.example"));
    TUrlCatcher catcher;
    // Routes mailto URLs to the catcher so that clicking opens no mail program.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Open");
    dialog.Button1->click();
    // The handler is removed at once so later tests get the default handling back.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    EXPECT_EQ(catcher.Opened, QList<QUrl>({QUrl(QStringLiteral("mailto:hilfe@labor.example"))}));
}

// The reset button must undo both kinds of silencing: AskOnce's "don't ask again" and the POPUPS
// and splash flags.
TEST_F(OptionsDlg, ResetAsksSilencedMessagesAgainAndShowsTheWelcome)
{
    const QString message = QStringLiteral("Bilder jetzt übertragen?");
    // A fresh tree on every call, so the answer stored by the first call is read back from the
    // file.
    const auto ask = [&] {
        TSettingsTree tree;
        return AskOnce(tree, message, mkQuestion, mbYes | mbNo, -1, -1);
    };
    // The first call asks and stores the answer; the second returns it without asking.
    EXPECT_EQ(ask(), mrYes);
    EXPECT_EQ(ask(), mrYes);
    ASSERT_EQ(Answerer->Asked.size(), 1) << "answered once with the box checked, then silent";

    TSettings settings = Stored();
    settings.Start.ShowSplash2 = false;
    settings.POPUPS.FrameHelp = false;
    settings.POPUPS.Explanation1 = false;
    TOptionsDlg dialog(settings);
    dialog.Load();
    // Button2 is expected to work on the in-memory settings at once, before OK.
    dialog.Button2->click();

    EXPECT_TRUE(settings.Start.ShowSplash2);
    EXPECT_TRUE(settings.POPUPS.FrameHelp);
    EXPECT_TRUE(settings.POPUPS.Explanation1);
    // After the reset the same question is asked again.
    EXPECT_EQ(ask(), mrYes);
    EXPECT_EQ(Answerer->Asked.size(), 2) << "the silenced message is asked again";

    // OK then writes the restored flags to the file.
    dialog.OKBtn->click();
    const TSettings stored = Stored();
    EXPECT_TRUE(stored.Start.ShowSplash2);
    EXPECT_TRUE(stored.POPUPS.FrameHelp);
    EXPECT_TRUE(stored.POPUPS.Explanation1);
}

TEST_F(OptionsDlg, OptimizersAreForcedOnUnlessTheCustomerMayChoose)
{
    // Runs once with the image optimizer offered and once without it.
    for (const bool offered : {false, true}) {
        // A vendor makes it protocol 4; the language tab still needs two languages to choose.
        WriteDealer(QStringLiteral("VENDORID=V1\r\nIMGOPT=%1\r\n").arg(offered ? 1 : 0));
        ASSERT_EQ(Individualization().ProtocolVersion(), 4);
        TSettings settings = Stored();
        // Both optimizers start off, so a forced value shows as true after OK.
        settings.Options.useImageOptimizer = false;
        settings.Options.useTransmissionOptimizer = false;
        TOptionsDlg dialog(settings);
        dialog.Load();
        const QTabWidget& tabs = *dialog.PageControl;
        // Only the image optimizer tab depends on IMGOPT; the transmission and language tabs stay
        // hidden in both rounds.
        EXPECT_EQ(tabs.isTabVisible(tabs.indexOf(dialog.ImageOptSheet)), offered);
        EXPECT_FALSE(tabs.isTabVisible(tabs.indexOf(dialog.TransOptSheet)));
        EXPECT_FALSE(tabs.isTabVisible(tabs.indexOf(dialog.LanguageSheet)));
        EXPECT_TRUE(tabs.isTabVisible(tabs.indexOf(dialog.HilfeSheet)));
        EXPECT_TRUE(dialog.cbDirectLoadToBasket->isHidden());
        EXPECT_TRUE(dialog.QuickLaunchChk->isHidden());

        dialog.OKBtn->click();
        const TSettings stored = Stored();
        // If not offered, the image optimizer is forced on; if offered, the customer's "off" is
        // kept.
        EXPECT_EQ(stored.Options.useImageOptimizer, !offered) << "IMGOPT " << offered;
        EXPECT_TRUE(stored.Options.useTransmissionOptimizer);
    }
}

// Each box must create its desktop entry when checked and remove it when unchecked.
TEST_F(OptionsDlg, DesktopEntriesFollowTheirBoxes)
{
    const TShellFolders folders = TShellFolders::Current();
    struct {
        const char* Box;
        QString Entry;
    } const cases[] = {
        {"StartMenChk", folders.Programs + QStringLiteral("/Ovo Test.desktop")},
        {"DesktopChk", folders.Desktop + QStringLiteral("/Ovo Test.desktop")},
        {"StartupChk", folders.Autostart + QStringLiteral("/Ovo Test.desktop")},
        {"SendToChk", folders.Programs + QStringLiteral("/Ovo Test-open-with.desktop")},
    };
    TSettings settings = Stored();
    TOptionsDlg dialog(settings);
    for (const auto& on : cases) {
        // The unchecked round follows a checked one, so it checks that the entry is removed and
        // not just never written.
        for (const bool checked : {true, false}) {
            dialog.Load();
            for (const auto& c : cases)
                Find<QCheckBox>(dialog, QLatin1String(c.Box))->setChecked(false);
            // The context menu box is cleared too, so only the box under test is on.
            dialog.KontextChk->setChecked(false);
            Find<QCheckBox>(dialog, QLatin1String(on.Box))->setChecked(checked);
            dialog.OKBtn->click();
            for (const auto& c : cases)
                EXPECT_EQ(QFile::exists(c.Entry), checked && c.Box == on.Box)
                    << c.Entry.toStdString() << " after " << on.Box << " " << checked;
        }
    }
}

// Checks the Tag property of named tabs and controls in both dialogs against fixed numbers.
TEST_F(OptionsDlg, ControlsCarryTheirTags)
{
    TSettings settings = Stored();
    TOptionsDlg options(settings);
    TLoginDlg login(settings);
    const std::pair<const QWidget*, std::vector<std::pair<const char*, int>>> dialogs[] = {
        {&options,
         {{"AktivierungSheet", 701},
          {"InternetSheet", 702},
          {"HilfeSheet", 703},
          {"ImageOptSheet", 24000},
          {"TransOptSheet", 24010},
          {"LanguageSheet", 11003}}},
        {&login,
         {{"Text9800", 9800},
          {"Text9801", 9801},
          {"Text9802", 9802},
          {"Text9803", 9803},
          {"MoreOptionsBtn", 721},
          {"DisConChk", 716},
          {"ProxyGroup", 702},
          {"IPProxyChk", 717},
          {"IPProxyNameLbl", 718},
          {"IPProxyPortLbl", 719},
          {"ProxyLoginChk", 726},
          {"ProxyUserLbl", 727},
          {"ProxyPasswordLbl", 728},
          {"OKBtn", 731},
          {"CancelBtn", 732}}},
    };
    // The login dialog itself carries a tag, apart from its controls.
    EXPECT_EQ(login.property("Tag").toInt(), 9805);
    for (const auto& [dialog, tags] : dialogs) {
        for (const auto& [name, tag] : tags) {
            const QWidget* widget = Find<QWidget>(*dialog, QLatin1String(name));
            // Find has already recorded a missing widget; skipping it avoids dereferencing
            // nullptr.
            if (widget) {
                EXPECT_EQ(widget->property("Tag").toInt(), tag) << name;
            }
        }
    }
}

namespace {

// Stands in for the person at the modal dialog: User acts on the open dialog; a dialog still
// open afterwards is closed like a window.
class TScriptedLoginDlg : public TLoginDlg {
public:
    using TLoginDlg::TLoginDlg;
    // Replaces the modal loop: User runs while the dialog is shown, and a dialog still open
    // afterwards is rejected.
    int exec() override
    {
        // Counts the openings, so tests can tell "answered without asking" apart from "asked".
        ++Opened;
        // Starting from Rejected means a dialog closed without a button reports Rejected.
        setResult(QDialog::Rejected);
        // show() makes isVisible() meaningful for the check below and lets User test visibility
        // and enabling.
        show();
        if (User)
            User();
        if (isVisible())
            reject();
        return result();
    }
    // Script for the user; it may click OK or Cancel, which close the dialog.
    std::function<void()> User;
    // Number of calls to exec.
    int Opened = 0;
};

// The dialog scripts itself in its own exec().
class LoginDlg : public OptionsDlg {
protected:
    // The runner calls exec(), which is virtual, so ShowConnectionDialog reaches
    // TScriptedLoginDlg::exec.
    LoginDlg()
    {
        SetModalRunner([](QDialog& dialog) { return dialog.exec(); });
    }
    // Leaves a runner that returns Rejected without opening anything, for whatever runs after this
    // fixture.
    ~LoginDlg() override
    {
        SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    }
};

} // namespace

// With the connection settings hidden by the dealer, the dialog must return mrOk without opening
// or touching the settings.
TEST_F(LoginDlg, AnswersOkUnaskedWhenTheDealerHidesIt)
{
    WriteDealer(QStringLiteral("CS_SHOWCONNECTIONSETTINGS=0\r\n"));
    TSettings settings = Stored();
    settings.IP.ProxyName = QStringLiteral("proxy.example");
    TScriptedLoginDlg dialog(settings);
    EXPECT_EQ(dialog.ShowConnectionDialog(), mrOk);
    EXPECT_EQ(dialog.Opened, 0);
    EXPECT_EQ(settings.IP.ProxyName, QStringLiteral("proxy.example"));
}

// OK copies the changes into the in-memory settings, Cancel drops them, and neither writes the
// file.
TEST_F(LoginDlg, OkTakesTheChoicesIntoMemoryAndCancelDoesNot)
{
    struct {
        bool PressOk;
        int Result;
    } const cases[] = {{true, mrOk}, {false, mrCancel}};
    for (const auto& c : cases) {
        TSettings settings = Stored();
        // Starting with DisConOpt on means the click below turns it off, so a kept change reads
        // false.
        settings.Start.DisConOpt = true;
        const QByteArray file = SettingsFile();
        TScriptedLoginDlg dialog(settings);
        dialog.User = [&] {
            // The connection options are on the second panel, reached through MoreOptionsBtn.
            dialog.MoreOptionsBtn->click();
            dialog.DisConChk->click();
            dialog.IPProxyChk->click();
            dialog.IPProxyNameEdt->setText(QStringLiteral("proxy.firma.example"));
            dialog.IPProxyPortEdt->setText(QStringLiteral("8080"));
            (c.PressOk ? dialog.OKBtn : dialog.CancelBtn)->click();
        };
        EXPECT_EQ(dialog.ShowConnectionDialog(), c.Result);
        EXPECT_EQ(dialog.Opened, 1);
        EXPECT_EQ(settings.Start.DisConOpt, !c.PressOk);
        EXPECT_EQ(settings.IP.ProxyOpt, c.PressOk);
        EXPECT_EQ(settings.IP.ProxyName,
                  c.PressOk ? QStringLiteral("proxy.firma.example") : QString());
        // On Cancel the stored port stays at -1, which makes the proxy follow the environment.
        EXPECT_EQ(settings.IP.ProxyPort, c.PressOk ? 8080 : -1);
        EXPECT_EQ(SettingsFile(), file)
            << "written with all settings when the main window closes, not here";
    }
}

// The dialog opens on the first panel, and proxy enabling follows the stored box each time it
// opens.
TEST_F(LoginDlg, OpensOnTheFirstPanelWithTheProxyRuleApplied)
{
    TSettings settings = Stored();
    settings.IP.ProxyOpt = false;
    // Login is on while the proxy is off, so the login widgets must start disabled even though
    // their box is checked.
    settings.FW.ProxyLogin = true;
    settings.FW.ProxyUser = QStringLiteral("kunde");
    TScriptedLoginDlg dialog(settings);
    dialog.User = [&] {
        EXPECT_EQ(dialog.Panels->currentWidget(), dialog.FirstPanel);
        dialog.MoreOptionsBtn->click();
        EXPECT_EQ(dialog.Panels->currentWidget(), dialog.SecondPanel);
        // These widgets are hidden, yet the stored login survives OK unchanged.
        for (QWidget* login :
             std::initializer_list<QWidget*>{dialog.ProxyLoginChk, dialog.ProxyUserEdt,
                                             dialog.ProxyPasswordEdt, dialog.ProxyUserLbl})
            EXPECT_TRUE(login->isHidden()) << "no skin shows the login";
        // Two clicks check enabling in both directions and leave the proxy box as it started.
        for (int click = 0; click < 2; ++click) {
            const bool proxy = dialog.IPProxyChk->isChecked();
            EXPECT_EQ(dialog.IPProxyNameEdt->isEnabled(), proxy);
            EXPECT_EQ(dialog.IPProxyPortLbl->isEnabled(), proxy);
            EXPECT_EQ(dialog.ProxyLoginChk->isEnabled(), proxy);
            EXPECT_EQ(dialog.ProxyUserEdt->isEnabled(), proxy);
            dialog.IPProxyChk->click();
        }
        dialog.OKBtn->click();
    };
    EXPECT_EQ(dialog.ShowConnectionDialog(), mrOk);
    EXPECT_EQ(settings.FW.ProxyUser, QStringLiteral("kunde")) << "hidden, passed through";
    EXPECT_TRUE(settings.FW.ProxyLogin);

    // Opened again: first panel, and the enabling follows what is stored now.
    settings.IP.ProxyOpt = true;
    // This script presses no button, so exec rejects the dialog and ShowConnectionDialog returns
    // mrCancel.
    dialog.User = [&] {
        EXPECT_EQ(dialog.Panels->currentWidget(), dialog.FirstPanel);
        EXPECT_TRUE(dialog.IPProxyNameEdt->isEnabled());
        EXPECT_TRUE(dialog.ProxyUserEdt->isEnabled());
    };
    EXPECT_EQ(dialog.ShowConnectionDialog(), mrCancel);
    EXPECT_EQ(dialog.Opened, 2);
}

#include "TestOptionsDlg.moc"
