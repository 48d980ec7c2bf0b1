#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QFile>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::UnicodeFile;

namespace {

class LanguageTest : public OvoTest {
protected:
    void TearDown() override
    {
        ResetLanguageManager();
        ResetLanguageMaintainer();
        SetDynamicTexts(nullptr);
        SetMessageDialogs(nullptr);
    }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        Env.WriteFile(relative, bytes);
        Manager("DEF", true);
    }
    const QString Net = QStringLiteral("home/Documents/My Ovo Files/net/");
};

} // namespace

TEST_F(LanguageTest, ReferencesEscapesAndBrokenLines)
{
    Write(QStringLiteral("program/lang.def"),
          UnicodeFile(QStringLiteral("1=Ovo\r\n12=Summe: %13\r\n13=EUR\r\n14=(%12 \\p)\r\n"
                                     "15=100%\r\n16=%0 und %x\r\n17=eins\\nzwei\\rdrei\r\n"
                                     "18=%13/%13\r\nno equals sign\r\nabc=not a number\r\n"
                                     "20=a%21\r\n21=b%20\r\n22=\r\n 23=spaced\r\n12=second\r\n")));
    const struct {
        int Number;
        QString Expected;
        const char* Why;
    } cases[] = {
        {12, QStringLiteral("Summe: EUR"), "a reference is replaced by its text"},
        {14, QStringLiteral("(Summe: EUR %)"), "\\p is a percent sign after expansion"},
        {15, QStringLiteral("100%"), "a text ending in % keeps it"},
        {16, QStringLiteral("%0 und %x"), "no number above 0, no reference"},
        {17, QStringLiteral("eins\rzwei\ndrei"), "\\n is CR, \\r is LF"},
        {18, QStringLiteral("EUR/EUR"), "every occurrence"},
        {22, QString(), "an empty text"},
        {99, QString(), "no such number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.Number), c.Expected) << c.Why;
    EXPECT_FALSE(Text(20).isEmpty()) << "a cycle ends instead of hanging";
    EXPECT_EQ(Manager().RawText(12), "Summe: %13") << "the first line of a number counts";
    EXPECT_EQ(Manager().Expand(QStringLiteral("%1 sagt \\phallo")), "Ovo sagt %hallo");

    // A lab's file without the number, or with it empty: the message keeps its designed words.
    EXPECT_EQ(TextOr(13, QStringLiteral("designed")), "EUR");
    EXPECT_EQ(TextOr(22, QStringLiteral("designed")), "designed");
    EXPECT_EQ(TextOr(99, QStringLiteral("designed")), "designed");
}

TEST_F(LanguageTest, EightBitFilesAndComputedNumbers)
{
    Write(QStringLiteral("program/lang.def"), "5=Gr\xfc\xdf"
                                              "e\r\n6=An %900007\r\n");
    EXPECT_EQ(Text(5), QString::fromUtf8("Grüße"));

    class TComputed : public TDynamicTexts {
    public:
        QString DynamicText(int number) override
        {
            if (number == 900008)
                throw std::runtime_error("no order");
            return QStringLiteral("Erika (%1)").arg(number);
        }
    } computed;
    SetDynamicTexts(&computed);
    EXPECT_EQ(Text(6), "An Erika (900007)");
    EXPECT_EQ(Text(900008), "") << "a failure gives an empty text";

    Write(Net + QStringLiteral("lang.def"), UnicodeFile(QStringLiteral("5=aus net\r\n")));
    EXPECT_EQ(Text(5), "aus net") << "the data folder's file wins";
}

TEST_F(LanguageTest, FirstStartCopiesTheUsersLanguage)
{
    Env.WriteFile(QStringLiteral("program/lang.def.FR"),
                  UnicodeFile(QStringLiteral("7=Bonjour\r\n")));
    Env.WriteFile(QStringLiteral("program/lang.def.DE"),
                  UnicodeFile(QStringLiteral("7=Hallo\r\n")));
    TLanguageMaintainer& maintainer = Maintainer();
    maintainer.PrepareFirstStart(nullptr, QLocale::French);
    EXPECT_EQ(Text(7), "Bonjour");
    EXPECT_EQ(maintainer.PendingCode, "FR") << "no main window yet";

    TSettings settings;
    maintainer.PrepareFirstStart(&settings, QLocale::German);
    EXPECT_EQ(settings.Options.LANG, "FR") << "the pending choice reaches the setting";
    EXPECT_TRUE(maintainer.PendingCode.isEmpty());

    maintainer.PrepareFirstStart(&settings, QLocale::German);
    EXPECT_EQ(Text(7), "Bonjour") << "a later start keeps the language file";

    EXPECT_EQ(TLanguageMaintainer::DefaultCode(QLocale::NorwegianBokmal), "NW");
    EXPECT_EQ(TLanguageMaintainer::DefaultCode(QLocale::Swahili), "DE")
        << "the dealer's language for any other";
}

TEST_F(LanguageTest, SwitchingBetweenFilesAtHand)
{
    Env.WriteFile(Net + QStringLiteral("langs.xml"),
                  "<?xml version='1.0'?><DATA><LANGUAGES>"
                  "<LANG><CODE>DE</CODE><DESCR>Deutsch</DESCR></LANG>"
                  "<LANG><CODE>EN</CODE><DESCR>English</DESCR></LANG>"
                  "<LANG><CODE></CODE><DESCR>none</DESCR></LANG>"
                  "</LANGUAGES></DATA>");
    Env.WriteFile(QStringLiteral("program/lang.def.EN"),
                  UnicodeFile(QStringLiteral("7=Hello\r\n")));
    TLanguageMaintainer& maintainer = Maintainer();
    maintainer.Load(QStringLiteral("de"));
    ASSERT_EQ(maintainer.Count(), 2);
    EXPECT_EQ(maintainer.CurrentIndex(), 0);

    ovo::test::TScriptedAnswerer answer;
    answer.Answer = mrNo;
    TSettings settings;
    EXPECT_FALSE(maintainer.SwitchTo(1, settings)) << "the user declined";
    EXPECT_TRUE(settings.Options.LANG.isEmpty());
    ASSERT_EQ(answer.Asked.size(), 1);
    EXPECT_EQ(answer.Asked[0].Kind, mkQuestion);
    EXPECT_EQ(answer.Asked[0].Buttons, mbYes | mbNo);
    answer.Answer = mrYes;
    EXPECT_TRUE(maintainer.SwitchTo(1, settings));
    EXPECT_EQ(settings.Options.LANG, "EN");
    EXPECT_EQ(Text(7), "Hello");
    EXPECT_FALSE(maintainer.SwitchTo(0, settings)) << "no German file at hand";
}
