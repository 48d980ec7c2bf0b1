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
    const QList<TShop> shops = ReadShopList(Env.WriteFile(QStringLiteral("h.inf"), Haendler));
    QStringList order;
    for (const TShop& shop : shops)
        order << shop.Zip + QLatin1Char(' ') + shop.City;
    EXPECT_EQ(order, QStringList({"10115 Berlin", "10115 berlin", "20095 Hamburg", "53111 Bonn",
                                  "80331 München"}))
        << "same zip: city, compared exactly";
    EXPECT_EQ(shops.at(1).Id, 0) << "an id that is no number";
    EXPECT_EQ(shops.at(2).Street, "Jungfernstieg 1");
    ASSERT_TRUE(ShopById(shops, 9));
    EXPECT_EQ(ShopById(shops, 9)->Name, "Foto Bonn") << "the last shop without a line end";
    EXPECT_FALSE(ShopById(shops, 999)) << "the infos section is no shop";
    EXPECT_TRUE(ReadShopList(Env.Root() + QStringLiteral("/missing")).isEmpty());

    const TRowRange ones = ZipBlock(shops, QStringLiteral("1"));
    EXPECT_EQ(ones.First, 0);
    EXPECT_EQ(ones.Last, 2);
    EXPECT_EQ(ZipBlock(shops, QStringLiteral("9")).Last, 0);
    const TRowRange all = ZipBlock(shops, QStringLiteral("-"));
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

    form.ZipCBox->setCurrentText(QStringLiteral("5"));
    EXPECT_TRUE(form.ShopGrid->isRowHidden(0));
    EXPECT_FALSE(form.ShopGrid->isRowHidden(3));
    ASSERT_TRUE(form.SelectedShop());
    EXPECT_EQ(form.SelectedShop()->City, "Bonn") << "the block's first row is selected";

    form.ZipCBox->setCurrentText(QStringLiteral("-"));
    form.SearchEdt->setText(QStringLiteral("mün"));
    form.Search();
    EXPECT_EQ(form.SelectedShop()->Id, 8);
    form.SearchEdt->setText(QStringLiteral("xyz"));
    form.Search();
    EXPECT_EQ(form.SelectedShop()->Id, 8) << "no match keeps the selection";
}
