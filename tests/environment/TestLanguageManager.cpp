/*
 * Covers TLanguageManager's texts and TLanguageMaintainer's choice of language. Texts come from
 * lang.def files of "number=text" lines, taken from the data folder's net copy when one exists,
 * else from the program folder; references like %13 are expanded, \p, \n and \r are escapes, and
 * TextWith fills %d and %s. The maintainer copies a language file on first start, maps desktop
 * languages to codes, switches after asking, and picks pages by language. LanguageTest rereads the
 * file after every write and clears the shared managers and hooks after each test.
 */
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QFile>
#include <QFileInfo>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::UnicodeFile;

namespace {

class LanguageTest : public OvoTest {
protected:
    void TearDown() override
    {
        // Managers and hooks are shared by the whole process; without these resets the next test
        // would see this test's texts, computed texts or scripted answers.
        ResetLanguageManager();
        ResetLanguageMaintainer();
        SetDynamicTexts(nullptr);
        SetMessageDialogs(nullptr);
    }
    void Write(const QString& relative, const QByteArray& bytes)
    {
        Env.WriteFile(relative, bytes);
        // Manager("DEF", true) reloads, so the next Text() sees the bytes just written.
        Manager("DEF", true);
    }
    const QString Net = QStringLiteral("home/Documents/My Ovo Files/net/");
};

} // namespace

// Lines without '=', with a non-numeric key or with a space before the number give no text; of the
// two lines for 12 the first counts.
TEST_F(LanguageTest, ReferencesEscapesAndBrokenLines)
{
    Write(QStringLiteral("program/lang.def"),
          UnicodeFile(QStringLiteral("1=Ovo\r\n12=Summe: %13\r\n13=EUR\r\n14=(%12 \\p)\r\n"
                                     "15=100%\r\n16=%0 und %x\r\n17=eins\\nzwei\\rdrei\r\n"
                                     "18=%13/%13\r\n19=%1 und %12\r\nno equals sign\r\n"
                                     "abc=not a number\r\n20=a%21\r\n21=b%20\r\n22=\r\n"
                                     " 23=spaced\r\n12=second\r\n")));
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
        {19, QStringLiteral("Ovo und Summe: EUR"), "all digits after the % make the number"},
        {22, QString(), "an empty text"},
        {99, QString(), "no such number"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.Number), c.Expected) << c.Why;
    // Texts 20 and 21 name each other, so expansion has to stop on its own.
    EXPECT_FALSE(Text(20).isEmpty()) << "a cycle ends instead of hanging";
    EXPECT_EQ(Manager().RawText(12), "Summe: %13") << "the first line of a number counts";
    // Expand works on any text: "%1" becomes "Ovo" and "\p" a bare '%' that is not read again.
    EXPECT_EQ(Manager().Expand(QStringLiteral("%1 sagt \\phallo")), "Ovo sagt %hallo");

    // A lab's file without the number, or with it empty: the message keeps its designed words.
    EXPECT_EQ(TextOr(13, QStringLiteral("designed")), "EUR");
    // TextOr returns the file's text only when it is non-empty; 22 is empty and 99 missing.
    EXPECT_EQ(TextOr(22, QStringLiteral("designed")), "designed");
    EXPECT_EQ(TextOr(99, QStringLiteral("designed")), "designed");
}

// A lab's file whose texts refer to themselves hung every start: expansion must stay bounded
// in output and work however the references are knotted.
TEST_F(LanguageTest, SelfReferencesExpandToBoundedTexts)
{
    // Builds one "n=text(n)" line for each n from first to last.
    const auto lines = [](int first, int last, const auto& text) {
        QString file;
        for (int n = first; n <= last; ++n)
            file += QStringLiteral("%1=%2\r\n").arg(QString::number(n), text(n));
        return file;
    };
    // For n = 1 this gives "%2%2%2%2"; forty deep, unbounded expansion would reach 4 to the 40th
    // copies.
    const auto fourTimes = [](int n) { return QStringLiteral("%%1").arg(n + 1).repeated(4); };
    const auto everyText = [](int) {
        QString all;
        for (int n = 1; n <= 300; ++n)
            all += QStringLiteral("%%1").arg(n);
        return all;
    };
    const struct {
        QString File;
        const char* Why;
    } cases[] = {
        {QStringLiteral("1=%1%1\r\n"), "a text that names itself twice"},
        {QStringLiteral("1=%2%2\r\n2=%1%1\r\n"), "two texts that name each other twice"},
        {QStringLiteral("1=a%2b%3\r\n2=%3%1\r\n3=%1%2%1\r\n"), "a knot of three"},
        {lines(1, 40, fourTimes), "each text names the next four times, forty deep"},
        {lines(1, 300, everyText), "three hundred texts that each name all the others"},
        {QStringLiteral("1=") + QStringLiteral("%1").repeated(2048), "a full line of itself"},
        {lines(1, 99, [](int n) { return QStringLiteral("x%%1").arg(n + 1); })
             + QStringLiteral("100=%1\r\n"),
         "a cycle through a hundred texts"},
    };
    for (const auto& c : cases) {
        Write(QStringLiteral("program/lang.def"), UnicodeFile(c.File));
        const QString text = Text(1);
        EXPECT_FALSE(text.isEmpty()) << c.Why;
        // However knotted, the result stays within MaxTextLength plus MaxAddedLength characters.
        EXPECT_LE(text.size(), TLanguageManager::MaxTextLength + TLanguageManager::MaxAddedLength)
            << c.Why;
    }

    // Text from outside the file is bounded the same way, relative to its own length.
    Write(QStringLiteral("program/lang.def"), UnicodeFile(QStringLiteral("1=%1%1\r\n")));
    // Thirty thousand characters, each "%1" of which would grow without a bound.
    const QString outside = QStringLiteral("%1 ").repeated(10000);
    // For outside text the limit is its own length plus MaxAddedLength.
    EXPECT_LE(Manager().Expand(outside).size(), outside.size() + TLanguageManager::MaxAddedLength);

    // The bounds leave room for what a sane file does.
    Write(QStringLiteral("program/lang.def"),
          UnicodeFile(lines(1, 15, [](int n) { return QStringLiteral("%%1").arg(n + 1); })
                      + QStringLiteral("16=end \\p\r\n")));
    // 1 names 2 and so on up to 16, so a chain of fifteen references must still expand fully.
    EXPECT_EQ(Text(1), "end %") << "references fifteen deep";
}

// Placeholders are filled left to right, one value each: missing values leave the rest standing,
// extra values are dropped.
TEST_F(LanguageTest, PlaceholdersFilledInTheOrderTheyStand)
{
    Write(QStringLiteral("program/lang.def"),
          UnicodeFile(QStringLiteral("1=Bild %d von %d - %s\r\n2=ohne\r\n3=%s und %s\r\n")));
    const struct {
        int Number;
        QStringList Values;
        const char* Expected;
    } cases[] = {
        {1, {"2", "3", "a.jpg"}, "Bild 2 von 3 - a.jpg"},
        {1, {"2"}, "Bild 2 von %d - %s"},
        {2, {"x"}, "ohne"},
        {3, {"%s", "b"}, "%s und b"}, // a value is never filled again
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextWith(c.Number, c.Values), QString::fromUtf8(c.Expected)) << c.Expected;
}

// A file of plain 8-bit bytes, not written through UnicodeFile, still reads to the expected
// letters.
TEST_F(LanguageTest, EightBitFilesAndComputedNumbers)
{
    Write(QStringLiteral("program/lang.def"), "5=Gr\xfc\xdf"
                                              "e\r\n6=An %900007\r\n");
    EXPECT_EQ(Text(5), QString::fromUtf8("Grüße"));

    // Numbers from 900000 up come from the TDynamicTexts hook, also when referenced inside a text;
    // a throw must become an empty text.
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

    // With a net copy present, the program folder's text 5 is no longer used.
    Write(Net + QStringLiteral("lang.def"), UnicodeFile(QStringLiteral("5=aus net\r\n")));
    EXPECT_EQ(Text(5), "aus net") << "the data folder's file wins";
}

// On first start the desktop language's file is copied into the data folder; without settings the
// code waits in PendingCode until a call with settings stores it in LANG.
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

    // The copy now exists, so the German locale changes nothing.
    maintainer.PrepareFirstStart(&settings, QLocale::German);
    EXPECT_EQ(Text(7), "Bonjour") << "a later start keeps the language file";

    EXPECT_EQ(TLanguageMaintainer::DefaultCode(QLocale::NorwegianBokmal), "NW");
    EXPECT_EQ(TLanguageMaintainer::DefaultCode(QLocale::Swahili), "DE")
        << "the dealer's language for any other";
}

// Windows gives Norwegian Bokmål and Nynorsk one language, and Croatian, Serbian and Bosnian
// another: each must get the code of its language, not the dealer's.
TEST_F(LanguageTest, DesktopLanguagesMapToTheCodeTable)
{
    // The dealer's language XX marks every desktop language the table lacks.
    Env.WriteFile(QStringLiteral("program/locale.inf"),
                  UnicodeFile(QStringLiteral("[SETTINGS]\r\nCS_CLIENTLANGUAGE=XX\r\n")));
    Individualization(true);
    const struct {
        QLocale::Language Language;
        const char* Code;
    } cases[] = {
        {QLocale::NorwegianBokmal, "NW"}, {QLocale::NorwegianNynorsk, "NW"},
        {QLocale::Serbian, "CR"},         {QLocale::Bosnian, "CR"},
        {QLocale::Croatian, "CR"},        {QLocale::German, "DE"},
        {QLocale::English, "EN"},         {QLocale::Japanese, "JP"},
        {QLocale::Swahili, "XX"},         {QLocale::AnyLanguage, "XX"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLanguageMaintainer::DefaultCode(c.Language).toStdString(), c.Code)
            << QLocale::languageToString(c.Language).toStdString();
}

// Languages come from the data folder's langs.xml, skipping entries with an empty CODE; a switch
// asks a Yes/No question and needs the program's lang.def file of the target code.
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
    // The lower-case code still finds DE at index 0.
    maintainer.Load(QStringLiteral("de"));
    ASSERT_EQ(maintainer.Count(), 2);
    EXPECT_EQ(maintainer.CurrentIndex(), 0);

    // TScriptedAnswerer records each question and returns Answer instead of showing a dialog.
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
    // langs.xml lists DE, but program/lang.def.DE does not exist.
    EXPECT_FALSE(maintainer.SwitchTo(0, settings)) << "no German file at hand";
}

// PageInLanguage prefers name.CODE.html for the current code, else for the dealer's language; a
// plain name.html left by an update wins over both, and no page gives an empty path.
TEST_F(LanguageTest, PagesComeInTheCurrentLanguageUnlessTheUpdateLeftOne)
{
    Env.WriteFile(QStringLiteral("program/locale.inf"),
                  UnicodeFile(QStringLiteral("[SETTINGS]\r\nCS_CLIENTLANGUAGE=DE\r\n")));
    Individualization(true);
    const QString text = Env.Documents() + QStringLiteral("/My Ovo Files/text/");
    const QString terms = text + QStringLiteral("agb.html");
    EXPECT_TRUE(PageInLanguage(terms).isEmpty()) << "no page at all";
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/text/agb.DE.html"), "de");
    EXPECT_EQ(PageInLanguage(terms), text + QStringLiteral("agb.DE.html")) << "the dealer's";
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/text/agb.EN.html"), "en");
    Maintainer().CurrentCode = QStringLiteral("EN");
    EXPECT_EQ(PageInLanguage(terms), text + QStringLiteral("agb.EN.html"));
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/text/agb.html"), "update");
    EXPECT_EQ(PageInLanguage(terms), terms) << "what the update brought";
}

// The demo data must carry real pages, over 200 bytes, for the terms and both help pages in each
// language.
TEST(LanguageFiles, TheDemoShipsTermsAndHelpInBothLanguages)
{
    for (const char* page : {"text/agb", "files/helpfiles/index", "files/helpfiles/howto"}) {
        for (const char* language : {"DE", "EN"}) {
            const QString path = QStringLiteral(OVO_SOURCE_DIR "/data/lab/") + QLatin1String(page)
                                 + QLatin1Char('.') + QLatin1String(language)
                                 + QStringLiteral(".html");
            EXPECT_GT(QFileInfo(path).size(), 200) << path.toStdString();
        }
    }
}
