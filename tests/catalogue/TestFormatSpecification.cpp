/*
 * Tests how TCatalogue reads Formate.inf. Each test writes an INI text, turns its LF line ends
 * into CR LF, resets the global catalogue, loads it, and then checks formats, tier limits, sizes,
 * the choice list, categories, compatibility groups, the info section and expiry. DealerWith
 * writes dealer settings into locale.inf before a load, and those settings change what the load
 * yields, such as the currency or the resolution. TearDown resets the catalogue so that the next
 * test does not inherit the formats loaded here.
 */
#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

#include <climits>
#include <functional>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

class CatalogueTest : public OvoTest {
protected:
    void TearDown() override { ResetCatalogue(); }

    // Writes Formate.inf (8-bit, CR LF) and loads it.
    TCatalogue& Load(const QByteArray& ini, quint8 surface = 0)
    {
        // The input must use bare "\n". Text that already has CR LF would become "\r\r\n".
        QByteArray crlf = ini;
        crlf.replace("\n", "\r\n");
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"), crlf);
        // Resetting first means that fields a previous load set cannot carry over into this one.
        // The result of LoadCatalogue is ignored, and the tests inspect the contents instead.
        ResetCatalogue();
        Catalogue().LoadCatalogue(surface);
        return Catalogue();
    }

    void DealerWith(const QString& settings)
    {
        // The settings go into a Unicode locale.inf under a [SETTINGS] header.
        // Individualization(true) is called before the next Load, which the currency check in
        // InfoSectionAndDealerFile depends on.
        Env.WriteFile(QStringLiteral("program/locale.inf"),
                      ovo::test::UnicodeFile(QStringLiteral("[SETTINGS]\r\n") + settings));
        Individualization(true);
    }
};

qint64 Today()
{
    // Midnight UTC of today's local date, in seconds. The expiry cases move from it by 86400
    // seconds per day or 604800 per week.
    return QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
}

} // namespace

TEST_F(CatalogueTest, FieldsDefaultsAndClamps)
{
    // Section 2 is dropped for its comma price, but reading goes on to section 3. The id=0 of
    // section 4 stops the reading, so section 5 is never read.
    TCatalogue& catalogue = Load("[1]\nid=101\nname=9x13\nprice=0.29\nprice1=0,25\nlimit1=99.6\n"
                                 "price2=1.5\nlimit2=0\nprice3=0\nlimit3=50\nround=5\n"
                                 "width=102,5\nheight=152.5\ndpi=254\nweight=0,02\n"
                                 "[2]\nid=102\nname=comma price\nprice=0,35\n"
                                 "[3]\nid=103\nname=Panorama\nprice=2.5\nround=0\n"
                                 "width=100\nheight=250\nheight2=500\nminheight=abc\n"
                                 "[4]\nid=0\n"
                                 "[5]\nid=105\nname=after the end\nprice=1\n");
    const TFormatSpecification* print = catalogue.FindFormat(QStringLiteral("101"));
    ASSERT_TRUE(print);
    EXPECT_DOUBLE_EQ(print->Price1, 0.25) << "tier prices take either separator";
    // A limit of 99.6 rounds to 100.
    EXPECT_EQ(print->Limit1, 100) << "a limit is rounded";
    EXPECT_EQ(print->Limit2, TFormatSpecification::NeverLimit) << "limit 0";
    EXPECT_EQ(print->Limit3, TFormatSpecification::NeverLimit) << "tier price 0";
    EXPECT_EQ(print->Limit4, TFormatSpecification::NeverLimit) << "no fourth tier price";
    EXPECT_EQ(print->WidthFormat, 2);
    // Sizes in the file are divided by ten: width=102,5 becomes 10.25 and height=152.5 becomes
    // 15.25. Height2 takes Height when it is not given.
    EXPECT_DOUBLE_EQ(print->Width, 10.25);
    EXPECT_DOUBLE_EQ(print->Height, 15.25);
    EXPECT_DOUBLE_EQ(print->Height2, 15.25);
    EXPECT_FALSE(print->IsVariable());
    EXPECT_EQ(print->DotsPerCm, 120) << "catalogue resolutions are off";
    // 1230 = 10.25 × 120 dots per cm.
    EXPECT_EQ(print->RequiredPixelWidth(), 1230);
    EXPECT_EQ(print->ArticleId2, "0");
    EXPECT_EQ(print->ProductType, "standard");
    EXPECT_DOUBLE_EQ(print->Weight, 0.02);

    EXPECT_FALSE(catalogue.FindFormat(QStringLiteral("102"))) << "a price with a comma is no price";
    EXPECT_FALSE(catalogue.FindFormat(QStringLiteral("105"))) << "id 0 ends the catalogue";

    const TFormatSpecification* panorama = catalogue.FindFormat(QStringLiteral("103"));
    ASSERT_TRUE(panorama);
    EXPECT_EQ(panorama->WidthFormat, 1);
    EXPECT_TRUE(panorama->IsVariable());
    // minheight=abc falls back to Height (250 / 10 = 25), and the missing maxheight falls back to
    // Height2 (500 / 10 = 50).
    EXPECT_DOUBLE_EQ(panorama->MinHeight, 25.0) << "an unreadable range takes the heights";
    EXPECT_DOUBLE_EQ(panorama->MaxHeight, 50.0);
    // Two entries: 101 and 103.
    EXPECT_EQ(catalogue.ChoiceList.size(), 2);

    DealerWith(QStringLiteral("CS_EXTERNALDPI=1\r\n"));
    // With CS_EXTERNALDPI set, dpi=254 gives 254 / 2.54 = 100 dots per cm instead of the 120
    // above.
    EXPECT_EQ(Load("[1]\nid=1\nprice=1\ndpi=254\n").FindFormat(QStringLiteral("1"))->DotsPerCm,
              100);
}

// A number read as a decimal and then converted to int was converted as it stood, so "nan",
// "inf" or "1e300" in a catalogue was undefined behaviour. No number reads as unreadable;
// numbers beyond the field's range are clamped.
TEST_F(CatalogueTest, NumbersThatFitNoFieldLoadAsSaneValues)
{
    using TField = std::function<double(const TFormatSpecification&)>;
    // Each lambda reads one field as a double, so the ints and doubles of all cases share one
    // table.
    const TField limit1 = [](const TFormatSpecification& f) { return f.Limit1; };
    const TField pixelWidth = [](const TFormatSpecification& f) { return f.RequiredPixelWidth(); };
    const TField pixelHeight = [](const TFormatSpecification& f) {
        return f.RequiredPixelHeight();
    };
    const struct {
        QByteArray Keys;
        TField Field;
        double Expected;
        const char* Why;
    } cases[] = {
        {"price1=1\nlimit1=nan", limit1, 100000, "a limit that is no number takes the default"},
        {"price1=1\nlimit1=inf", limit1, TFormatSpecification::NeverLimit, "an infinite limit"},
        {"price1=1\nlimit1=-inf", limit1, TFormatSpecification::NeverLimit, "below 0"},
        {"price1=1\nlimit1=1e300", limit1, TFormatSpecification::NeverLimit, "beyond int"},
        {"price1=nan\nlimit1=50", limit1, TFormatSpecification::NeverLimit, "no tier price"},
        {"width=nan", pixelWidth, 0, "a width that is no number is none"},
        {"width=1e300", pixelWidth, INT_MAX, "a width beyond every picture"},
        {"height=inf", pixelHeight, INT_MAX, "an infinite height"},
        {"maxsize=nan", [](const TFormatSpecification& f) { return f.MaxSize; }, 65535,
         "no largest size"},
        {"weight=nan", [](const TFormatSpecification& f) { return f.Weight; }, 0, "no weight"},
        {"height=100\nminheight=nan\nmaxheight=200",
         [](const TFormatSpecification& f) { return f.MinHeight; }, 10,
         "a range that is no number takes the height"},
    };
    QByteArray ini;
    // Each case gets its own section, numbered i + 1 with id i + 1 and price=1, so FindFormat(i +
    // 1) finds it. All of them load in a single file.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QByteArray number = QByteArray::number(qsizetype(i) + 1);
        ini += "[" + number + "]\nid=" + number + "\nprice=1\n" + cases[i].Keys + "\n";
    }
    TCatalogue& catalogue = Load(ini);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TFormatSpecification* format = catalogue.FindFormat(QString::number(i + 1));
        ASSERT_TRUE(format) << cases[i].Why;
        // An exact comparison works here because every expected value is an integer or a clamp
        // bound. Note that a NaN limit gives 100000, while infinity, a negative value or a value
        // beyond int gives NeverLimit.
        EXPECT_EQ(cases[i].Field(*format), cases[i].Expected) << cases[i].Why;
    }
}

TEST_F(CatalogueTest, SurfaceFilterOffersButIndexesAll)
{
    // Surface filter 2 offers the sections with surface 0 or 2 only. Surface 1 and the value 16
    // are filtered out.
    TCatalogue& catalogue = Load("[1]\nid=1\nname=any\nprice=1\nsurface=0\n"
                                 "[2]\nid=2\nname=matt\nprice=1\nsurface=1\n"
                                 "[3]\nid=3\nname=gloss\nprice=1\nsurface=2\n"
                                 "[4]\nid=4\nname=odd\nprice=1\nsurface=16\n",
                                 2);
    QStringList offered;
    for (const TChoiceEntry& entry : catalogue.ChoiceList)
        offered << entry.Label;
    EXPECT_EQ(offered, QStringList({"any", "gloss"}));
    // Filtered sections are still indexed, so FindFormat finds all four.
    for (const char* key : {"1", "2", "3", "4"})
        EXPECT_TRUE(catalogue.FindFormat(QLatin1String(key))) << key;
}

TEST_F(CatalogueTest, CategoriesCompatibilityAndLookups)
{
    // The Poster sections 20, 30 and 50 become one choice entry named after their kat1, placed
    // where the first of them stands.
    TCatalogue& catalogue =
        Load("[1]\nid=10\nname=Einzel\nprice=1\npgroup=5\n"
             "[2]\nid=20\nname=Poster A\nprice=9\nkat1=Poster\nkat2=60x90\nid1=21\nid2=22\n"
             "[3]\nid=30\nname=Poster B\nprice=9\nkat1=Poster\nkat2=40x60\n"
             "[4]\nid=40\nname=Buch\nprice=20\nkat1=Fotobuch\nkat2=A4\n"
             "[5]\nid=50\nname=Poster C\nprice=9\nkat1=Poster\nkat2=60x90\n"
             "[COMPAT]\nCOMPAT0=5;2,7\nCOMPAT1=x;9\nCOMPAT2=3;1\nCOMPAT3=no separator\n"
             "COMPAT4=8;9\n[INFO]\ndefault=3\n");
    QStringList labels;
    for (const TChoiceEntry& entry : catalogue.ChoiceList)
        labels << entry.Label;
    EXPECT_EQ(labels, QStringList({"Einzel", "Poster", "Fotobuch"}))
        << "a category is one entry, in the order of its first section";
    EXPECT_EQ(catalogue.SelectedChoice, 2);
    EXPECT_EQ(catalogue.FindFormat(QStringLiteral("30"))->Name, "Poster")
        << "a registered format takes its category's name";
    EXPECT_EQ(catalogue.FindFormat(QStringLiteral("30"))->CatalogueName, "Poster B");
    // The subcategories come from the kat2 values of the category, in section order without
    // duplicates: 60x90 (20), 40x60 (30), and 60x90 again (50), which is dropped. A format without
    // kat1 has none.
    EXPECT_EQ(catalogue.SubcategoryNames(*catalogue.FindFormat(QStringLiteral("50"))),
              QStringList({"60x90", "40x60"}));
    EXPECT_TRUE(catalogue.SubcategoryNames(*catalogue.FindFormat(QStringLiteral("10"))).isEmpty());
    EXPECT_TRUE(catalogue.HasSubcategory(QStringLiteral("40")));

    EXPECT_EQ(catalogue.FindFormat(QStringLiteral("22")),
              catalogue.FindFormat(QStringLiteral("20")))
        << "a tier's article finds its format";
    EXPECT_EQ(catalogue.FindFormat(QStringLiteral("0")), nullptr);
    EXPECT_EQ(catalogue.FindFormat(QString()), nullptr);
    EXPECT_EQ(catalogue.FindFormatByArticle(QStringLiteral("21"))->Key, "20");

    // Counts for one key add up (3 − 1 = 2). Article "21" counts for format 20. An unknown key is
    // ignored.
    catalogue.RecountOrderedPrints({{QStringLiteral("50"), 3},
                                    {QStringLiteral("50"), -1},
                                    {QStringLiteral("21"), 2},
                                    {QStringLiteral("nope"), 9}});
    EXPECT_EQ(catalogue.FindFormat(QStringLiteral("50"))->OrderedCount, 2);
    EXPECT_EQ(catalogue.FindFormat(QStringLiteral("20"))->OrderedCount, 2);
    EXPECT_EQ(catalogue.FindOrderedTwin(QStringLiteral("30"))->Key, "20")
        << "the first format of the same name that is ordered";
    // An empty recount sets every count back to zero, so FindOrderedTwin falls back to the format
    // itself.
    catalogue.RecountOrderedPrints({});
    EXPECT_EQ(catalogue.FindOrderedTwin(QStringLiteral("30"))->Key, "30");

    const struct {
        int A, B;
    } pairs[] = {{5, 7}, {7, 5}, {2, 5}, {1, 3}};
    for (const auto& p : pairs)
        EXPECT_TRUE(catalogue.IsCompatible(p.A, p.B)) << p.A << "-" << p.B;
    EXPECT_FALSE(catalogue.IsCompatible(2, 7)) << "compatibility is not transitive";
    // COMPAT3 has no ";", so COMPAT4 after it is never read.
    EXPECT_FALSE(catalogue.IsCompatible(8, 9)) << "reading ends at a value without \";\"";
}

TEST_F(CatalogueTest, InfoSectionAndDealerFile)
{
    DealerWith(QStringLiteral("CS_USEKELVO=0\r\n[CURRENCY]\r\nname=EUR\r\n"));
    // mailorder=0 and fetching=0 together would leave no way of delivery. The empty Line2 of the
    // address is dropped, not kept as a blank line.
    TCatalogue& catalogue =
        Load("[1]\nid=1\nprice=1\n[INFO]\nshopname=Fotohaus\npricetransfer=1,50\n"
             "mailorder=0\nfetching=0\nuncompressed=1\nmaxtrfs=7\n"
             "[CDADDRESS]\nLine1=Labor\nLine2=\nLine3=Strasse 1\n");
    EXPECT_EQ(catalogue.Info.shopname, "Fotohaus");
    EXPECT_DOUBLE_EQ(catalogue.Info.pricetransfer, 1.5);
    EXPECT_TRUE(catalogue.Info.mailorder) << "one way of delivery stays";
    EXPECT_EQ(catalogue.Info.currency, "EUR");
    EXPECT_EQ(catalogue.Info.maxtrfs, 7);
    EXPECT_EQ(catalogue.CdAddress, QStringList({"Labor", "Strasse 1"}));
    // Without Haendler.inf the version is -1.
    EXPECT_EQ(catalogue.DealerFileVersion, -1);
    EXPECT_FALSE(catalogue.UpdateRequired) << "no pickup, no dealer file needed";

    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Haendler.inf"),
                  "[INFOS]\r\nVersion=12\r\n");
    TCatalogue& again = Load("[1]\nid=1\nprice=1\n[INFO]\nfetching=1\n");
    // Once Haendler.inf exists, its Version is read. The currency from locale.inf still applies on
    // this second load.
    EXPECT_EQ(again.DealerFileVersion, 12);
    EXPECT_EQ(again.Info.currency, "EUR");
}

TEST_F(CatalogueTest, ExpiredCatalogueIsDeletedOncePerRun)
{
    const QByteArray yesterday = QByteArray::number(Today() - 86400);
    const QByteArray tomorrow = QByteArray::number(Today() + 86400);
    // pricefrom eight weeks ago with pricevalid 4 ended four weeks ago, while 12 weeks reaches
    // into the future. pricevalid=-1 counts as no end.
    const QByteArray eightWeeksAgo = QByteArray::number(Today() - 8 * 604800);
    const struct {
        QByteArray Info;
        bool Expired;
    } cases[] = {
        {"pricetill=" + yesterday, true},
        {"pricetill=" + tomorrow, false},
        {"pricefrom=" + eightWeeksAgo + "\npricevalid=4", true},
        {"pricefrom=" + eightWeeksAgo + "\npricevalid=12", false},
        {"pricefrom=" + eightWeeksAgo + "\npricevalid=-1", false},
    };
    for (const auto& c : cases) {
        // No pickup: the dealer file's absence needs no update either.
        TCatalogue& catalogue = Load("[Info]\nfetching=0\n" + c.Info + "\n[1]\nid=1\nprice=1\n");
        EXPECT_EQ(catalogue.UpdateRequired, c.Expired) << c.Info.constData();
        EXPECT_EQ(catalogue.FindFormat(QStringLiteral("1")) == nullptr, c.Expired);
        EXPECT_EQ(QFile::exists(TCatalogue::FileName()), !c.Expired);
    }

    // A second expired catalogue in the same run stays on disk, still unused.
    TCatalogue catalogue;
    const QString file =
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                      "[Info]\r\npricetill=" + yesterday + "\r\n");
    EXPECT_FALSE(catalogue.LoadCatalogue());
    EXPECT_FALSE(QFile::exists(file));
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                  "[Info]\r\npricetill=" + yesterday + "\r\n[1]\r\nid=1\r\nprice=1\r\n");
    EXPECT_FALSE(catalogue.LoadCatalogue());
    EXPECT_TRUE(QFile::exists(file));

    QFile::remove(file);
    // With no file at all the load fails, and UpdateRequired asks for a catalogue.
    EXPECT_FALSE(catalogue.LoadCatalogue());
    EXPECT_TRUE(catalogue.UpdateRequired) << "no catalogue, an update is needed";
}

TEST_F(CatalogueTest, BrokenCataloguesLoadWhatTheyCan)
{
    // 64 KiB of bytes made by a formula, then 10 MiB of repeated broken lines. Each load must
    // finish without crashing.
    QByteArray binary(64 * 1024, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) >> 3);
    QByteArray garbage;
    while (garbage.size() < 10 * 1024 * 1024)
        garbage += "[" + QByteArray::number(garbage.size() % 977) + "]\nid=x\n=\n\xff\xfe==[[\n";
    // The first 40 bytes end right after "price=" of section 2, before its value. That leaves
    // section 2 with an empty price, so only section 1 is offered.
    const QByteArray good = "[1]\nid=1\nprice=1\nname=ok\n[2]\nid=2\nprice=2\nname=cut";
    for (const QByteArray& bytes : {binary, garbage, good.left(40), good})
        Load(bytes);
    // The full good text ends in "name=cut" without a newline, and both of its sections are still
    // offered.
    EXPECT_EQ(Catalogue().ChoiceList.size(), 2);
    Load(good.left(40));
    EXPECT_EQ(Catalogue().ChoiceList.size(), 1) << "a file cut in the second section";
}
