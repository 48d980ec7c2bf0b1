/*
 * Checks how the dealer configuration is read: first the Unicode and 8-bit INI readers, then
 * TIndividualization as it merges program/locale.inf, the data folder's net/locale.inf and
 * net/clientconfig.xml. Each TEST_F writes its files into the temporary environment and then calls
 * Individualization(true), so the values checked come from the files just written. The data folder
 * is named after the first file's AppCaption, as in "My Lab Files", or "My Ovo Files" when no
 * caption can be read, so a test's net paths must spell that caption.
 */
#include "environment/UIndividualization.h"
#include "environment/UTnTIniFile.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Dealer files are Unicode text with CR LF line ends.
QByteArray Unicode(const QString& text)
{
    // The literals use LF only; turning each into CR LF here keeps them short while the files get
    // the dealer line ends.
    QString crlf = text;
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return ovo::test::UnicodeFile(crlf);
}

// A complete first dealer file shared by two tests; its AppCaption names the folder where they put
// their net files, and its VENDORID, SID and ICONPATH feed the protocol, SID and icon checks.
const QString FirstLocale = QStringLiteral("[VENDOR]\n"
                                           "VendorName=Fotohaus Lindenberg\n"
                                           "[APP]\n"
                                           "AppName=Lindenberg\n"
                                           "AppCaption=Lindenberg Foto\n"
                                           "[SETTINGS]\n"
                                           "SID=7.1.0.3\n"
                                           "ICONPATH=dealer.ico\n"
                                           "USESYSTRAY=1\n"
                                           "CS_SHOWSPLASHDLG=0\n"
                                           "CS_SKINOPTION3=blue\n"
                                           "VENDORID=4711\n");

} // namespace

// Pins the Unicode reader's rules case by case: split at the first '=', hex only with 0x, no
// trimming, case-insensitive lookups, the first of duplicate keys, nothing before the first
// section.
TEST(TnTIniFile, SplittingAndReading)
{
    ovo::test::TTempEnvironment env;
    const QString file =
        env.WriteFile(QStringLiteral("a.inf"),
                      Unicode(QStringLiteral("Orphan=1\n[S]\nUrl=a=b\nHex=0x1F\nBad=1F\nNeg=-3\n"
                                             " Spaced = x \n=novalue\nDup=first\nDup=second\n"
                                             "Real=1,5\n[Other]\nKey=ü\n")));
    const TTnTIniFile ini(file);
    EXPECT_EQ(ini.ReadString("S", "Url", "-"), "a=b") << "split at the first equals sign";
    EXPECT_EQ(ini.ReadInteger("S", "Hex", 7), 31);
    EXPECT_EQ(ini.ReadInteger("S", "Bad", 7), 7) << "hex needs its prefix";
    EXPECT_EQ(ini.ReadInteger("S", "Neg", 7), -3);
    EXPECT_EQ(ini.ReadString("S", " Spaced ", "-"), " x ") << "nothing is trimmed";
    EXPECT_EQ(ini.ReadString("S", "Spaced", "-"), "-");
    EXPECT_EQ(ini.ReadString("s", "url", "-"), "a=b") << "lookups ignore letter case";
    EXPECT_EQ(ini.ReadString("S", "Dup", "-"), "first");
    EXPECT_EQ(ini.ReadString("S", "Orphan", "-"), "-") << "lines outside a section are ignored";
    EXPECT_TRUE(ini.ReadBool("S", "Hex", false));
    // "1,5" with a decimal comma gives 1.5, while "a=b" is no number and returns the default 2.5.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Real", 0), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "Url", 2.5), 2.5);
    EXPECT_EQ(ini.ReadString("Other", "Key", "-"), QString::fromUtf8("ü"));
    EXPECT_EQ(ini.ReadSections(), QStringList({"S", "Other"}));

    // A missing file is no error: every read returns its default.
    const TTnTIniFile missing(env.Root() + QStringLiteral("/none.inf"));
    EXPECT_EQ(missing.ReadInteger("S", "Hex", 9), 9);

    // The 8-bit reader skips the ';' comment and trims section, key and value, so "[ APP ]" and "
    // Source " are found as APP and Source.
    const TIniFile plain(
        env.WriteFile(QStringLiteral("b.inf"), "; comment\n[ APP ]\n Source = CD-42 \n"));
    EXPECT_EQ(plain.ReadString("APP", "Source", "-"), "CD-42") << "the 8-bit reader trims";
}

// Unusable values are replaced: a zero per-print limit gives 100, a zero factor 1.0, and terms
// mode 3 falls to 0 without terms documents; keys the file lacks take built-in defaults.
TEST_F(OvoTest, DealerDefaultsAndDerivations)
{
    Env.WriteFile(QStringLiteral("program/locale.inf"),
                  Unicode(QStringLiteral("[APP]\nAppName=Lab\nAppCaption=\n[SETTINGS]\n"
                                         "CS_MAXORDERPERPRINT=0\n"
                                         "CS_UNITSOFMESSUREMENTFACTOR=0\nCOOPID=0x10\n"
                                         "CS_AGBCONFIRMATIONMODE=3\n")));
    const TIndividualization& dealer = Individualization(true);
    EXPECT_EQ(dealer.AppCaption(), "Lab") << "an empty caption takes the application name";
    EXPECT_EQ(dealer.DesktopName(), "Lab");
    EXPECT_EQ(dealer.Number("CS_MAXORDERPERPRINT"), 100);
    EXPECT_DOUBLE_EQ(dealer.Decimal("CS_UNITSOFMESSUREMENTFACTOR"), 1.0);
    EXPECT_EQ(dealer.CoopId(), 16);
    EXPECT_EQ(dealer.ClientType(), 1) << "-1 is passed on as 1";
    EXPECT_EQ(dealer.LabId(), 730);
    EXPECT_EQ(dealer.ProtocolVersion(), 3) << "no vendor id, older protocol";
    EXPECT_EQ(dealer.Number("CS_AGBCONFIRMATIONMODE"), 0) << "no terms documents to confirm";
    EXPECT_TRUE(dealer.Flag("CS_ENFORCEORDERLIMITS"));
    EXPECT_EQ(dealer.Value("CS_PICKUPSORTCRITERIA_L3"), "4");
    EXPECT_DOUBLE_EQ(dealer.Decimal("EUROFACTOR"), 1.95583);
    // The empty caption fell back to "Lab", so the data folder becomes "My Lab Files".
    EXPECT_EQ(UserDataFolder(), Env.Documents() + QStringLiteral("/My Lab Files/"));
}

// A net/locale.inf replaces the dealer values as a whole: keys it lacks return to their defaults,
// except an empty AppName or AppCaption, a SID already set, and ICONPATH, which only the first
// file gives.
TEST_F(OvoTest, NetOverrideResetsWhatItDoesNotSay)
{
    Env.WriteFile(QStringLiteral("program/locale.inf"), Unicode(FirstLocale));
    Env.WriteFile(QStringLiteral("home/Documents/My Lindenberg Foto Files/net/locale.inf"),
                  Unicode(QStringLiteral("[SETTINGS]\nCS_USEPROMODE=1\nSID=9.9.9.9\n"
                                         "ICONPATH=other.ico\n")));
    const TIndividualization& dealer = Individualization(true);
    EXPECT_TRUE(dealer.Flag("CS_USEPROMODE"));
    EXPECT_EQ(dealer.AppName(), "Lindenberg") << "an empty name keeps the first file's";
    EXPECT_EQ(dealer.AppCaption(), "Lindenberg Foto");
    EXPECT_EQ(dealer.DesktopName(), "Lindenberg");
    EXPECT_EQ(dealer.Value("VendorName"), "") << "every other key takes its default again";
    EXPECT_FALSE(dealer.Flag("USESYSTRAY"));
    EXPECT_TRUE(dealer.Flag("CS_SHOWSPLASHDLG"));
    EXPECT_EQ(dealer.SkinOptions.at(2), "");
    // VENDORID went back to its default with the rest, so the protocol drops to 3.
    EXPECT_EQ(dealer.ProtocolVersion(), 3);
    EXPECT_EQ(dealer.Value("SID"), "7.1.0.3") << "a SID once set stays";
    EXPECT_EQ(dealer.Value("ICONPATH"), "dealer.ico") << "the icon only from the first file";

    // LocaleValue reads the file itself, net copy first, so it sees the SID that
    // TIndividualization keeps out.
    EXPECT_EQ(LocaleValue("SETTINGS", "SID", "-"), "9.9.9.9") << "read from net when there";
    EXPECT_EQ(VersionPart(1), 7) << "the foundation sees the dealer's SID";
}

// clientconfig.xml holds one element per setting with a VALUE inside; non-empty values replace the
// dealer file's.
TEST_F(OvoTest, ClientConfigCompletesTheDealerFiles)
{
    Env.WriteFile(QStringLiteral("program/locale.inf"), Unicode(FirstLocale));
    Env.WriteFile(QStringLiteral("home/Documents/My Lindenberg Foto Files/net/clientconfig.xml"),
                  "<DATA><SETTINGS>"
                  "<CS_SKINOPTION3><VALUE></VALUE></CS_SKINOPTION3>"
                  "<CS_SKINOPTION99><VALUE>late</VALUE></CS_SKINOPTION99>"
                  "<CS_MINORDERVALUE><VALUE>7,50</VALUE></CS_MINORDERVALUE>"
                  "<CS_AGBURL><VALUE>http://lab/agb.html</VALUE></CS_AGBURL>"
                  "<CS_DEALERWEBPAGEURL><VALUE>http://dealer/</VALUE></CS_DEALERWEBPAGEURL>"
                  "</SETTINGS></DATA>");
    const TIndividualization& dealer = Individualization(true);
    // SkinOptions is zero-based: CS_SKINOPTION3 sits at index 2 and CS_SKINOPTION99 at 98.
    EXPECT_EQ(dealer.SkinOptions.at(2), "blue") << "an empty value keeps the dealer file's";
    EXPECT_EQ(dealer.SkinOptions.at(98), "late");
    EXPECT_DOUBLE_EQ(dealer.MinOrderValue, 7.5);
    EXPECT_EQ(dealer.Value("CS_DEALERWEBPAGEURL"), "http://dealer/");
    // VENDORID from the first file stays, so protocol 4 applies.
    EXPECT_EQ(dealer.ProtocolVersion(), 4);
}

// Each broken input, written to both locale.inf and clientconfig.xml, must leave the checked
// values at their defaults instead of failing the load.
TEST_F(OvoTest, BrokenDealerFilesGiveTheDefaults)
{
    // Because 131 is odd, every 256 bytes of this pattern hold each byte value once.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 131) & 0xFF);
    const QByteArray truncated = Unicode(FirstLocale).left(57);
    // No caption can be read from these files, so the data folder keeps its default name.
    const QString net = QStringLiteral("home/Documents/My Ovo Files/net/");
    for (const QByteArray& bytes : {QByteArray(), binary, truncated, QByteArray("\xFF\xFE[")}) {
        Env.WriteFile(QStringLiteral("program/locale.inf"), bytes);
        Env.WriteFile(net + QStringLiteral("clientconfig.xml"), bytes);
        const TIndividualization& dealer = Individualization(true);
        EXPECT_EQ(dealer.Number("CS_MAXORDERPERPRINT"), 100);
        EXPECT_TRUE(dealer.Flag("CS_SHOWSPLASHDLG"));
        EXPECT_DOUBLE_EQ(dealer.MinOrderValue, 0.0);
    }
}

// The marker comes from the first source present: VERSION2 in SETTINGS, then Source in
// program/perso.inf, then "CD" if program/ICDV.inf exists, else "WWW".
TEST_F(OvoTest, DistributionMarkerFallsBackInOrder)
{
    Env.WriteFile(QStringLiteral("program/locale.inf"), Unicode(QStringLiteral("[APP]\n")));
    Individualization(true);
    EXPECT_EQ(DistributionMarker(), "WWW");
    // No reload between these steps: the marker looks at the program folder on each call.
    Env.WriteFile(QStringLiteral("program/ICDV.inf"), "");
    EXPECT_EQ(DistributionMarker(), "CD");
    Env.WriteFile(QStringLiteral("program/perso.inf"), "[APP]\r\nSource=SHOP-7\r\n");
    EXPECT_EQ(DistributionMarker(), "SHOP-7");
    // VERSION2 wins although perso.inf is still there, but it needs the reload below.
    Env.WriteFile(QStringLiteral("program/locale.inf"),
                  Unicode(QStringLiteral("[SETTINGS]\nVERSION2=EDITION\n")));
    Individualization(true);
    EXPECT_EQ(DistributionMarker(), "EDITION");
}
