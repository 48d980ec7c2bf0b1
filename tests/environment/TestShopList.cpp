/*
 * Tests ReadShopList, which parses an 8-bit ini-style shop file into TShopEntry records sorted by
 * zip and then city, the lookups ShopById, ZipBlock and FindShopByCity on that list, and
 * TChooseShopForm, which filters the list by zip and searches it by city. The fixture's Env writes
 * each input file into a temporary tree before it is read.
 */
#include "environment/UShopList.h"
#include "environment/ui/UChooseShopForm.h"

#include "TempEnvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// An 8-bit file, as the lab writes it.
const QByteArray Haendler = "[infos]\r\n"
                            "id=999\r\n"
                            "[Shop A]\r\n"
                            "ID=3\r\nname=Foto Nord\r\nzip=20095\r\ncity=Hamburg\r\n"
                            "street=  Jungfernstieg 1 \r\nphone=040 123\r\n"
                            "garbage line without equals\r\n"
                            "x\r\n"
                            "\x01\x02\xff=\xfe\r\n"
                            "[Shop B]\r\nid=abc\r\nname=Foto Zwei\r\nzip=10115\r\ncity=berlin\r\n"
                            "[Shop C]\r\nid=7\r\nname=Foto Eins\r\nzip=10115\r\ncity=Berlin\r\n"
                            "[Shop D]\r\nid=8\r\nname=Foto S\xfc"
                            "d\r\nzip=80331\r\ncity=M\xfcnchen\r\n"
                            "[Shop E]\r\nid=9\r\nname=Foto Bonn\r\nzip=53111\r\ncity=Bonn";

} // namespace

TEST_F(OvoTest, ShopListKeepsGoodShopsInZipThenCityOrder)
{
    // The garbage lines inside Shop A are skipped without losing that shop or the ones after it.
    const QList<TShopEntry> shops = ReadShopList(Env.WriteFile(QStringLiteral("h.inf"), Haendler));
    QStringList order;
    for (const TShopEntry& shop : shops)
        order << shop.Zip + QLatin1Char(' ') + shop.City;
    // Exact comparison puts upper-case Berlin before lower-case berlin for the same zip.
    EXPECT_EQ(order, QStringList({"10115 Berlin", "10115 berlin", "20095 Hamburg", "53111 Bonn",
                                  "80331 München"}))
        << "same zip: city, compared exactly";
    // Shop B, with id abc, sorts to index 1; an id that is no number reads as 0.
    EXPECT_EQ(shops.at(1).Id, 0) << "an id that is no number";
    // Values are trimmed of surrounding blanks.
    EXPECT_EQ(shops.at(2).AddressLine1, "Jungfernstieg 1");
    ASSERT_TRUE(ShopById(shops, 9));
    EXPECT_EQ(ShopById(shops, 9)->Name, "Foto Bonn") << "the last shop without a line end";
    EXPECT_FALSE(ShopById(shops, 999)) << "the infos section is no shop";
    EXPECT_TRUE(ReadShopList(Env.Root() + QStringLiteral("/missing")).isEmpty());

    // Two rows have a zip starting with 1, so Last 2 is one past the final row of the block.
    const TRowRange ones = ZipBlock(shops, QStringLiteral("1"));
    EXPECT_EQ(ones.First, 0);
    EXPECT_EQ(ones.Last, 2);
    // No zip starts with 9, so the block is empty with Last 0.
    EXPECT_EQ(ZipBlock(shops, QStringLiteral("9")).Last, 0);
    // '-' selects every row.
    const TRowRange all = ZipBlock(shops, QStringLiteral("-"));
    // The search ignores case and starts at the given row: from row 1 it finds row 1 itself, from
    // row 2 it wraps round to row 0.
    EXPECT_EQ(FindShopByCity(shops, all, 1, QStringLiteral("BER")), 1) << "from the selected row";
    EXPECT_EQ(FindShopByCity(shops, all, 2, QStringLiteral("ber")), 0) << "then from the start";
    EXPECT_EQ(FindShopByCity(shops, all, 0, QStringLiteral("Köln")), -1);
}

TEST_F(OvoTest, ShopFormFiltersSearchesAndReturnsTheChoice)
{
    TChooseShopForm form(ReadShopList(Env.WriteFile(QStringLiteral("h.inf"), Haendler)));
    form.show();
    EXPECT_EQ(form.property("Tag").toInt(), 200);
    EXPECT_EQ(form.ShopGrid->columnCount(), 6);
    EXPECT_EQ(form.ShopGrid->horizontalHeaderItem(5)->data(Qt::UserRole).toInt(), 225);

    // Zip prefix 5 leaves only 53111 Bonn, row 3, visible.
    form.ZipCBox->setCurrentText(QStringLiteral("5"));
    EXPECT_TRUE(form.ShopGrid->isRowHidden(0));
    EXPECT_FALSE(form.ShopGrid->isRowHidden(3));
    ASSERT_TRUE(form.SelectedShop());
    EXPECT_EQ(form.SelectedShop()->City, "Bonn") << "the block's first row is selected";

    form.ZipCBox->setCurrentText(QStringLiteral("-"));
    form.SearchEdt->setText(QStringLiteral("mün"));
    // The search text matches München without regard to case, shop id 8.
    form.Search();
    EXPECT_EQ(form.SelectedShop()->Id, 8);
    form.SearchEdt->setText(QStringLiteral("xyz"));
    form.Search();
    EXPECT_EQ(form.SelectedShop()->Id, 8) << "no match keeps the selection";
}

TEST_F(OvoTest, ShopListReadsEveryAddressKeyInAnyCase)
{
    const QList<TShopEntry> shops = ReadShopList(
        Env.WriteFile(QStringLiteral("h.inf"),
                      "[INFOS]\r\nCOUNT=2\r\n"
                      "[one]\r\nID = 4\r\nAddressLine1= Hauptstr. 1 \r\nADDRESSLINE2=Hof\r\n"
                      "addressline3=Tor 2\r\nFax=0561 9\r\nState=3\r\nCountry=276\r\n"
                      "StateName=Hessen\r\nCOUNTRYNAME=Deutschland\r\nZip=34117\r\n"
                      "[two]\r\nid=5\r\nstate=Hessen\r\ncountry=\r\nzip=34119\r\n"));
    ASSERT_EQ(shops.size(), 2);
    const TShopEntry& one = shops.at(0);
    // Key names match in any case, and blanks around key and value are dropped.
    EXPECT_EQ(one.Id, 4) << "blanks around a key";
    EXPECT_EQ(one.AddressLine1, "Hauptstr. 1");
    EXPECT_EQ(one.AddressLine2, "Hof");
    EXPECT_EQ(one.AddressLine3, "Tor 2");
    EXPECT_EQ(one.Fax, "0561 9");
    EXPECT_EQ(one.State, 3);
    EXPECT_EQ(one.Country, 276);
    EXPECT_EQ(one.StateName, "Hessen");
    EXPECT_EQ(one.CountryName, "Deutschland");
    // In the second shop the state is no number and the country is empty; both read as 0.
    EXPECT_EQ(shops.at(1).State, 0) << "a state that is no number";
    EXPECT_EQ(shops.at(1).Country, 0);
}

TEST_F(OvoTest, ShopListReadsNoFurtherThanItsLimit)
{
    // Two shops before the padding and a third after the limit.
    QByteArray file = "[A]\r\nid=1\r\nname=First\r\nzip=1\r\n[B]\r\nid=2\r\nzip=2\r\n";
    const QByteArray cut = "name=Cut at the limit\r\n";
    // With S bytes so far, padding brings the file to S + 2 + (MaxShopListBytes - S - 11 - 4) + 2
    // = MaxShopListBytes - 11 before the 23-byte cut line, so that line straddles the limit.
    file += "x=" + QByteArray(MaxShopListBytes - file.size() - cut.size() / 2 - 4, 'y') + "\r\n";
    file += cut;
    file += "[C]\r\nid=3\r\nzip=3\r\n";
    ASSERT_GT(file.size(), MaxShopListBytes);
    const QList<TShopEntry> shops = ReadShopList(Env.WriteFile(QStringLiteral("big.inf"), file));
    // Shop C lies wholly past the limit and is not read.
    ASSERT_EQ(shops.size(), 2);
    EXPECT_EQ(shops.at(0).Name, "First");
    EXPECT_EQ(shops.at(1).Id, 2);
    EXPECT_TRUE(shops.at(1).Name.isEmpty()) << "the line the limit cuts is dropped";
}
