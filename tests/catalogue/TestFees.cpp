/*
 * Tests for the fee list. LoadFees first takes the OPTIONFEE sections of Formate.inf and then the
 * FEE entries of Fees.xml, adding them in that order, and each load starts from an empty list.
 * FindFee, by number or by decimal text, returns the first fee with that id. FeeTotal adds up the
 * fees of the hidden options that are switched on. Each test writes its input files into the net
 * data folder before it calls LoadFees.
 */
#include "catalogue/UFees.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/UHiddenOptions.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"

#include <QFile>
#include <QSet>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

class FeesTest : public OvoTest {
protected:
    // The expected names of the catalogue fees come from this German lang.def, since their
    // sections give only a feestringid. The result of the copy is not checked.
    void SetUp() override
    {
        QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.DE"),
                    Env.ProgramDir() + QStringLiteral("/lang.def"));
    }

    // The file is truncated, so a second Write in the same test replaces the first. A failed
    // ASSERT here returns only from this helper, not from the test.
    static void Write(const char* name, const QByteArray& content)
    {
        QFile file(DataFolder(QStringLiteral("net")) + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // Seven fields joined by "|" let one string comparison check a whole fee. arg() prints a
    // double in its shortest form, so a price of 1.20 appears as "1.2".
    static QString Describe(const TFee& fee)
    {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(fee.Id)
            .arg(fee.Name)
            .arg(fee.Price)
            .arg(fee.ProductId)
            .arg(fee.AntiPrice)
            .arg(fee.AntiProductId)
            .arg(fee.FromCatalogue);
    }

    static QStringList Described(const TFeeList& fees)
    {
        QStringList lines;
        for (int i = 0; i < fees.Count(); ++i)
            lines << Describe(fees.Fee(i));
        return lines;
    }
};

// The section without a feeprice (OPTIONFEE5) ends the reading, so OPTIONFEE6 with its valid price
// is never read. Sections 2 and 3 are skipped over without ending the list.
const QByteArray CatalogueText = "[1]\r\nid=1\r\nprice=1\r\n"
                                 "[OPTIONFEE1]\r\nfeeid=9\r\nfeestringid=26160\r\nfeeprice=0.99\r\n"
                                 "[OPTIONFEE2]\r\nfeeid=4\r\nfeeprice=0,50\r\n"
                                 "[OPTIONFEE3]\r\nfeeid=5\r\nfeeprice=0\r\n"
                                 "[OPTIONFEE4]\r\nfeestringid=26160\r\nfeeprice=1.20\r\n"
                                 "[OPTIONFEE5]\r\nfeeid=7\r\n"
                                 "[OPTIONFEE6]\r\nfeeid=8\r\nfeeprice=2.00\r\n";

// Unlike a catalogue price, the ANTIPRICE "5,00" is read here (the expected line shows 5). The ID
// "nine" loads as 0, and id 9 repeats the id of a catalogue fee.
const QByteArray FeesFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA><FEES>\n"
    "<FEE><ID>101</ID><TIER><PRODUCTID>9101</PRODUCTID><ANTIPRODUCTID>9100</ANTIPRODUCTID>"
    "<PRICE>4.95</PRICE><ANTIPRICE>0.00</ANTIPRICE></TIER></FEE>\n"
    "<FEE><ID>102</ID><TIER><PRODUCTID>9102</PRODUCTID><PRICE>abc</PRICE>"
    "<ANTIPRICE>5,00</ANTIPRICE></TIER></FEE>\n"
    "<FEE><ID>nine</ID><TIER><PRICE>3.00</PRICE></TIER></FEE>\n"
    "<FEE><ID>9</ID><TIER><PRICE>7.77</PRICE></TIER></FEE>\n"
    "</FEES></DATA>\n";

} // namespace

TEST_F(FeesTest, OptionFeesOfTheCatalogueThenTheFeesFile)
{
    Write("Formate.inf", CatalogueText);
    Write("Fees.xml", FeesFile);
    TFeeList fees;
    fees.LoadFees();
    EXPECT_EQ(Described(fees), QStringList({
                                   // a price with a comma, or of 0, is passed over
                                   QStringLiteral("9|Wei\u00dfer Rand|0.99|0|0|0|1"),
                                   // no id: 0; the section without price ends the list
                                   QStringLiteral("0|Wei\u00dfer Rand|1.2|0|0|0|1"),
                                   QStringLiteral("101||4.95|9101|0|9100|0"),
                                   // an unreadable price keeps 0, the rest is read
                                   QStringLiteral("102||0|9102|5|0|0"),
                                   QStringLiteral("0||3|0|0|0|0"),
                                   QStringLiteral("9||7.77|0|0|0|0"),
                               }));

    ASSERT_TRUE(fees.FindFee(9));
    // FindFee(9) gives the catalogue's fee, not the file's 7.77 fee.
    EXPECT_DOUBLE_EQ(fees.FindFee(9)->Price, 0.99) << "the first of two with the same id";
    EXPECT_EQ(fees.FindFee(QStringLiteral("9")), fees.FindFee(9));
    EXPECT_EQ(fees.FindFee(QStringLiteral("09")), nullptr) << "by the id's decimal text";
    // Two fees have id 0: the catalogue's section without feeid (1.2) and the file's "nine" (3).
    // The earlier one wins.
    EXPECT_DOUBLE_EQ(fees.FindFee(0)->Price, 1.2);
    // Ids 4 and 8 belong to sections that were skipped or never reached, so they find nothing.
    EXPECT_EQ(fees.FindFee(4), nullptr);
    EXPECT_EQ(fees.FindFee(8), nullptr);

    // Six, not twelve: the second load does not add to the first.
    fees.LoadFees();
    EXPECT_EQ(fees.Count(), 6) << "a reload starts empty";
    fees.Clear();
    EXPECT_EQ(fees.Count(), 0);
}

TEST_F(FeesTest, AMissingOrBrokenFeesFileLeavesTheOptionFees)
{
    TFeeList fees;
    fees.LoadFees();
    EXPECT_EQ(fees.Count(), 0) << "no catalogue, no fees file";

    Write("Formate.inf", CatalogueText);
    fees.LoadFees();
    EXPECT_EQ(fees.Count(), 2);

    // A truncated document, an empty file and a file with the wrong root element each leave the
    // catalogue's two option fees loaded. None of them clears the list or adds to it.
    for (const QByteArray& broken : {QByteArray("<DATA><FEES><FEE><ID>1</ID>"), QByteArray(""),
                                     QByteArray("<OTHER><FEE><ID>1</ID></FEE></OTHER>")}) {
        Write("Fees.xml", broken);
        fees.LoadFees();
        EXPECT_EQ(fees.Count(), 2) << broken.constData();
    }
}

TEST_F(FeesTest, FeeTotalChargesTheSwitchedOnOptions)
{
    TFeeList fees;
    // The lambda builds fees directly, so this test needs no files.
    const auto add = [&fees](int id, double price) {
        auto fee = std::make_unique<TFee>();
        fee->Id = id;
        fee->Price = price;
        fees.Add(std::move(fee));
    };
    add(9, 0.99);
    add(3, 2.50);
    add(5, 0);
    // The second fee with id 9 must change no total: the case "two options" comes to 0.99 + 2.50 =
    // 3.49, not 2.50 + 5.00.
    add(9, 5.00); // never found: the first id 9 counts
    add(101, 4.95);

    const struct {
        const char* What;
        QList<QPair<int, bool>> Options;
        double Total;
    } cases[] = {
        {"nothing switched on", {{9, false}, {3, false}}, 0},
        {"one option", {{9, true}, {3, false}}, 0.99},
        {"two options", {{9, true}, {3, true}}, 3.49},
        {"a fee of 0 and an option without fee", {{5, true}, {12, true}, {3, true}}, 2.50},
    };
    for (const auto& c : cases) {
        THiddenOptionList options;
        for (const auto& [number, on] : c.Options)
            options.AddOption(number, false)->SetValue(on);
        // A tolerance is used because 0.99 + 2.50 is not exact in binary floating point.
        EXPECT_NEAR(FeeTotal(options, fees), c.Total, 1e-9) << c.What;
    }
}

// The demo lab's files must give the fees a lab would mean: a slip drops a charge silently.
TEST_F(FeesTest, DemoLabFees)
{
    // The real demo lab files are used here instead of the inline texts above.
    const QString net = DataFolder(QStringLiteral("net"));
    for (const char* name : {"Formate.inf", "Fees.xml"})
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/net/") + QLatin1String(name),
                        net + QLatin1String(name)))
            << name;
    TFeeList fees;
    fees.LoadFees();
    ASSERT_TRUE(fees.FindFee(9)) << "the white border option";
    EXPECT_EQ(fees.FindFee(9)->Name, QStringLiteral("Wei\u00dfer Rand"));
    EXPECT_DOUBLE_EQ(fees.FindFee(9)->Price, 0.99);
    EXPECT_EQ(fees.FindFee(9)->FromCatalogue, 1);

    QSet<int> ids;
    int fromFile = 0;
    for (int i = 0; i < fees.Count(); ++i) {
        const TFee& fee = fees.Fee(i);
        // Ids must be unique across the catalogue fees and the file fees together, since FindFee
        // would hide every later duplicate.
        EXPECT_FALSE(ids.contains(fee.Id)) << "id " << fee.Id << " twice";
        ids.insert(fee.Id);
        if (fee.FromCatalogue)
            continue;
        ++fromFile;
        // Fees from the file must have a price above 0, an anti-price between 0 and that price,
        // and a product id other than "0".
        EXPECT_GT(fee.Price, 0) << fee.Id;
        EXPECT_GE(fee.AntiPrice, 0) << fee.Id;
        EXPECT_LE(fee.AntiPrice, fee.Price) << fee.Id;
        EXPECT_NE(fee.ProductId, QStringLiteral("0")) << fee.Id;
        EXPECT_GT(fee.Id, 20) << "option numbers 1 to 20 would charge it as an option fee";
    }
    // Four of the fees must come from Fees.xml and not from the catalogue.
    EXPECT_EQ(fromFile, 4);
    EXPECT_DOUBLE_EQ(fees.FindFee(101)->Price, 4.95);
    EXPECT_EQ(fees.FindFee(101)->AntiProductId, QStringLiteral("9100"));
}
