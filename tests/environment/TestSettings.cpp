/*
 * Exercises TSettings against the ini file behind TSettingsTree: the defaults a fresh tree yields,
 * a write and read round trip that must reproduce the file byte for byte, the HTTP proxy taken
 * from the environment, secrets kept out of every file, clear or scrambled secrets left in the
 * file by older versions, and AskOnce remembering dialog answers in the tree. Each block opens its
 * own TSettingsTree and ends it before the next tree or Read looks at the file, so every write is
 * finished first.
 */
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "foundation/UHttpClient.h"
#include "foundation/UTools.h"

#include "SettingsFixture.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

using namespace ovo;
using ovo::test::SettingsTest;

TEST_F(SettingsTest, FreshTreeGivesTheDealerDefaults)
{
    TSettingsTree tree;
    EXPECT_TRUE(tree.FileName().endsWith(QStringLiteral("/Ovo Test.ini")));
    TSettings settings;
    settings.Read(tree);
    EXPECT_EQ(settings.WinPos.Left, -1) << "centred";
    EXPECT_TRUE(settings.Start.Systray);
    EXPECT_TRUE(settings.Start.SendTo);
    EXPECT_FALSE(settings.Start.Desktop);
    EXPECT_FALSE(settings.Start.Startmen);
    EXPECT_FALSE(settings.Start.KontextMenu);
    EXPECT_TRUE(settings.Start.DisConOpt);
    EXPECT_EQ(settings.Start.AfterOrderOption, 2);
    EXPECT_EQ(settings.Adress.Land, "AT");
    EXPECT_EQ(settings.Options.LANG, "DE");
    EXPECT_TRUE(settings.Options.useThumbnailCache);
    // Ten slots, each holding FreeOrderStoreSlot until an order is stored in it.
    EXPECT_EQ(settings.OrderStore, QStringList(10, FreeOrderStoreSlot));
    EXPECT_EQ(settings.CC.ccExpMonth, 11);
    EXPECT_EQ(settings.Upload.User, "lab-login");
    EXPECT_EQ(settings.Upload.Password, "lab-secret") << "the dealer's until the user has one";
}

TEST_F(SettingsTest, SaveThenLoadKeepsEveryKey)
{
    // Starts from the defaults of a fresh tree, so every key the test leaves alone still holds a
    // real value when written.
    TSettings written;
    {
        TSettingsTree tree;
        written.Read(tree);
    }
    // Left -20 is written as max(-20, 0) = 0, so the value read back differs from the one set
    // here.
    written.WinPos = {-20, 40, 800, 600};
    // 0x1FF has nine bits set; only the low seven survive the round trip, 0x1FF & 0x7F = 0x7F.
    written.Start.FilterSurface = 0x1FF;
    written.Start.Systray = false;
    written.Start.QuickLaunch = true;
    written.Start.PictureFolderPath = QString::fromUtf8("/home/jörg/Bilder/");
    written.Start.StdWSDir = QStringLiteral("/media/");
    written.Start.IntelligentAlwaysCrop = 3;
    written.Start.ProductUseCase = 17;
    // A name with '&', '=', quotes and ';', like the non-ASCII path above, checks that the file's
    // escaping gives the text back unchanged.
    written.Adress.Name = QStringLiteral("Müller & Söhne = \"GmbH\"; Teil 2");
    written.Adress.ShopID = 42;
    written.IP = {true, QStringLiteral("proxy.lan"), 3128};
    written.FTP.ProxyPort = 21;
    written.FtpPassiv = false;
    written.FW.ProxyUser = QStringLiteral("ben");
    written.Options.useImageOptimizer = false;
    written.Options.useThumbnailCache = false;
    written.Options.VENDORID = QStringLiteral("4711");
    // Slot 3 of the ten gets a name=path entry while the others stay free.
    written.OrderStore[3] = QStringLiteral("Urlaub=/orders/3.ord");
    written.CC.ccExpYear = 9;
    QByteArray first;
    {
        TSettingsTree tree;
        written.Write(tree);
    }
    // The bytes of the first write, taken after its tree is gone, are the reference for the
    // write-back below.
    first = Read(TSettingsTree::FileName());

    TSettings read;
    {
        TSettingsTree tree;
        read.Read(tree);
    }
    EXPECT_EQ(read.WinPos.Left, 0) << "written as max(left, 0)";
    EXPECT_EQ(read.WinPos.Top, 40);
    EXPECT_EQ(read.Start.FilterSurface, 0x7F) << "low seven bits";
    EXPECT_EQ(read.Start.PictureFolderPath, written.Start.PictureFolderPath);
    EXPECT_EQ(read.Adress.Name, written.Adress.Name);
    EXPECT_EQ(read.IP.ProxyName, "proxy.lan");
    EXPECT_EQ(read.IP.ProxyPort, 3128);
    EXPECT_EQ(read.OrderStore, written.OrderStore);
    EXPECT_FALSE(read.Options.useImageOptimizer) << "the newer key wins over the older one";
    EXPECT_FALSE(read.Options.useThumbnailCache);

    // Whatever was read writes back to the same file: no key is lost on the way.
    QFile::remove(TSettingsTree::FileName());
    {
        TSettingsTree tree;
        read.Write(tree);
    }
    // Equal only if Write emits the same keys in the same order; the clamped values were already
    // clamped in the first write, so they match too.
    EXPECT_EQ(Read(TSettingsTree::FileName()), first);
}

TEST_F(SettingsTest, ProxyFromTheEnvironmentWhenNoPortIsStored)
{
    // Each case gives the http_proxy value, then the expected switch, host and port.
    struct Case {
        const char* Environment;
        bool On;
        const char* Host;
        int Port;
    } cases[] = {
        {"http://user:pw@proxy.lan:3128/", true, "proxy.lan", 3128},
        {"proxy.lan", true, "proxy.lan", 0},
        {"proxy.lan:web", true, "proxy.lan", 80},
        {"", false, "", -1},
    };
    // A user and password in the URL are dropped from the host; no port gives 0, a port that is no
    // number gives 80, and an empty variable turns the proxy off with port -1.
    for (const Case& c : cases) {
        qputenv("http_proxy", c.Environment);
        // A fresh tree per case, with no stored proxy port, so the environment is read each time.
        TSettingsTree tree;
        TSettings settings;
        settings.Read(tree);
        EXPECT_EQ(settings.IP.ProxyOpt, c.On) << c.Environment;
        EXPECT_EQ(settings.IP.ProxyName, c.Host) << c.Environment;
        EXPECT_EQ(settings.IP.ProxyPort, c.Port) << c.Environment;
        EXPECT_FALSE(settings.FTP.ProxyOpt) << "no ftp_proxy, no FTP proxy";
    }
    qputenv("http_proxy", "other:1");
    TSettingsTree tree;
    // Once a port is stored, the stored host is kept and http_proxy, here other:1, is not
    // consulted.
    tree.WriteInteger("IP", "ProxyPort", 8080);
    tree.WriteString("IP", "ProxyName", "stored");
    TSettings settings;
    settings.Read(tree);
    EXPECT_EQ(settings.IP.ProxyName, "stored") << "a stored port means the user chose";
    qunsetenv("http_proxy");

    settings.IP.ProxyOpt = true;
    // FW is cleared first so only the login set below reaches the proxy.
    settings.FW = {};
    settings.FW.ProxyLogin = true;
    settings.FW.ProxyUser = QStringLiteral("ben");
    settings.FW.ProxyPassword = QStringLiteral("pw");
    // ApplyProxy hands host and port from IP and the user from FW to the proxy that HttpProxy()
    // reports.
    settings.ApplyProxy();
    EXPECT_EQ(HttpProxy().Host, "stored");
    EXPECT_EQ(HttpProxy().Port, 8080);
    EXPECT_EQ(HttpProxy().User, "ben");
}

TEST_F(SettingsTest, NoSecretReachesAFileWithoutAKeyring)
{
    // Six values, one per secret field set below; each must be absent from every file afterwards.
    const QString secrets[] = {QStringLiteral("proxy-pw-0815"), QStringLiteral("fw-pw-4711"),
                               QStringLiteral("Erika Mustermann"),
                               QStringLiteral("4111111111111111"), QStringLiteral("737"),
                               QStringLiteral("upload-pw-42")};
    {
        TSettingsTree tree;
        TSettings settings;
        settings.Read(tree);
        settings.FW.ProxyPassword = secrets[0];
        settings.FW.Password = secrets[1];
        settings.CC.ccName = secrets[2];
        settings.CC.ccNumber = secrets[3];
        settings.CC.ccCSC = secrets[4];
        settings.Upload.Password = secrets[5];
        settings.Write(tree);
    }
    // An empty list for a secret means FilesHolding found no file containing it.
    for (const QString& secret : secrets)
        EXPECT_EQ(FilesHolding(secret), QStringList()) << secret.toStdString();

    TSettingsTree tree;
    TSettings settings;
    // Read again from the file: the secrets come back empty, except the upload password, which
    // falls back to the dealer's.
    settings.Read(tree);
    EXPECT_TRUE(settings.FW.ProxyPassword.isEmpty()) << "without a keyring the user is asked again";
    EXPECT_TRUE(settings.CC.ccNumber.isEmpty());
    EXPECT_EQ(settings.Upload.Password, "lab-secret") << "the dealer's again";
}

TEST_F(SettingsTest, SecretsLeftInClearByOlderVersionsLeaveTheFile)
{
    // Builds a value in the scrambled form older files hold: ScrambleText with the card-field
    // constants, base64-decoded, then taken as 8-bit text.
    const auto scrambled = [](const QByteArray& plain) {
        return FromAnsi(QByteArray::fromBase64(
            ScrambleText(plain, CardFieldKey, CardFieldMultiplier, CardFieldAddend)));
    };
    {
        TSettingsTree tree;
        // The proxy password is stored in clear text.
        tree.WriteString("FW", "ProxyPassword", "old-plain-pw");
        tree.WriteString("CC", "ccNumber", scrambled("5500000000000004"));
        tree.WriteString("CC", "ccName", scrambled("J\xf6rg Beispiel"));
        tree.WriteString("CC", "ccCSC", scrambled("123"));
        // The card type is no secret and is kept as a number.
        tree.WriteString("CC", "ccType", "2");
    }
    TSettingsTree tree;
    TSettings settings;
    // One Read decodes the old values into memory and removes their keys from the tree, so they
    // leave the file.
    settings.Read(tree);
    EXPECT_EQ(settings.FW.ProxyPassword, "old-plain-pw");
    EXPECT_EQ(settings.CC.ccNumber, "5500000000000004");
    EXPECT_EQ(settings.CC.ccName, QString::fromUtf8("Jörg Beispiel"));
    EXPECT_TRUE(settings.CC.ccCSC.isEmpty()) << "a security code is dropped";
    EXPECT_EQ(settings.CC.ccType, 2);
    // Each entry is split at '/' into section and key for ValueExists.
    for (const char* key : {"FW/ProxyPassword", "CC/ccNumber", "CC/ccName", "CC/ccCSC"})
        EXPECT_FALSE(tree.ValueExists(QString::fromLatin1(key).section('/', 0, 0),
                                      QString::fromLatin1(key).section('/', 1)))
            << key;
    EXPECT_EQ(FilesHolding(QStringLiteral("old-plain-pw")), QStringList());
}

TEST_F(SettingsTest, AskOnceRemembersUntilTheReset)
{
    // TScriptedAnswerer replies to each dialog with Answer and records it in Asked; its starting
    // answer is mrYes with the don't-show-again box ticked, as the first two calls show.
    ovo::test::TScriptedAnswerer dialogs;
    TSettingsTree tree;
    const QString text = QString::fromUtf8("Möchten Sie wirklich alle Bilder entfernen?");

    // With expected and fixed answer both -1, whatever the dialog answers is remembered.
    EXPECT_EQ(AskOnce(tree, text, mkQuestion, mbYes | mbNo, -1, -1), mrYes);
    dialogs.Answer = mrNo;
    EXPECT_EQ(AskOnce(tree, text, mkQuestion, mbYes | mbNo, -1, -1), mrYes)
        << "the remembered answer, no dialog";
    EXPECT_EQ(dialogs.Asked.size(), 1);
    // The answer is stored in DisabledDialogs under the MD5 of the text in 8-bit form.
    EXPECT_EQ(tree.ReadInteger("DisabledDialogs", Md5OfText(ToAnsi(text)), -1), int(mrYes));

    tree.EraseSection("DisabledDialogs");
    // Expected answer mrYes: the dialog answers mrNo, which is returned but not stored, so the
    // next call asks again.
    EXPECT_EQ(AskOnce(tree, text, mkQuestion, mbYes | mbNo, mrYes, -1), mrNo);
    EXPECT_EQ(AskOnce(tree, text, mkQuestion, mbYes | mbNo, mrYes, -1), mrNo)
        << "only the expected answer may be remembered";
    // Three dialogs in all: one before the reset, two after it.
    EXPECT_EQ(dialogs.Asked.size(), 3);

    const QString other = QStringLiteral("Hinweis");
    dialogs.Answer = mrOk;
    // The fixed answer mrCancel is what gets stored, while this call still returns the dialog's
    // mrOk.
    EXPECT_EQ(AskOnce(tree, other, mkInformation, mbOK, -1, mrCancel), mrOk);
    EXPECT_EQ(AskOnce(tree, other, mkInformation, mbOK, -1, -1), mrCancel)
        << "a fixed answer is what is remembered";
    // With the don't-show-again box left clear, nothing is stored whatever the answer.
    dialogs.DontShowAgain = false;
    EXPECT_EQ(AskOnce(tree, QStringLiteral("third"), mkInformation, mbOK, -1, -1), mrOk);
    EXPECT_FALSE(tree.ValueExists("DisabledDialogs", Md5OfText("third")));
}
