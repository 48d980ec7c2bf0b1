/*
 * Tests the order wizard's shipping page against the demo lab started in SetUp. Each test builds a
 * TDOWShipping on the fixture's Data and Host and shows it with Run. A lambda plays the customer:
 * it picks methods, shop rows, zip ranges and search text. The test then checks the page result,
 * the method and shop written back into Data and the fixture's Shop, the questions the scripted
 * answerer got, and the request traced to the lab. Page() builds the page once per test, so later
 * Run calls see what earlier runs left on it.
 */
#include "WizardFixture.h"

#include "catalogue/UPriceCalculation.h"
#include "environment/UShopList.h"
#include "ordering/ui/UDOWShipping.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>

using namespace ovo;
using namespace ovo::test;

namespace {

// Country ids as the wizard data and the lab request carry them; the shipping request writes the
// customer's 276 into both SRCLAND and DESTLAND.
constexpr int Germany = 276;
constexpr int Austria = 40;
constexpr int Usa = 840; // the lab offers one method there, parcel

// Sorted by zip: Dresden 107, Leipzig 108, Berlin 104, Hamburg 103, Kassel 101, Göttingen 102,
// Köln 106, München 105, Nürnberg 109.
int RowOf(const TDOWShipping& page, int id)
{
    // Column 0 holds each shop id as text, and hidden rows are searched too; the result is -1 when
    // no row carries the id.
    for (int row = 0; row < page.ShopGrid->rowCount(); ++row)
        if (page.ShopGrid->item(row, 0)->text() == QString::number(id))
            return row;
    return -1;
}

// Collects column 2 of every row the zip filter leaves visible, in grid order, so a test can
// compare which cities a zip range keeps.
QStringList ShownCities(const TDOWShipping& page)
{
    QStringList cities;
    for (int row = 0; row < page.ShopGrid->rowCount(); ++row)
        if (!page.ShopGrid->isRowHidden(row))
            cities << page.ShopGrid->item(row, 2)->text();
    return cities;
}

// Fixture with a running demo lab, a German customer, a 0.25 weight and a 12.5 goods total,
// counting the page's reports of changed methods.
class ShippingPage : public WizardTest {
protected:
    void SetUp() override
    {
        WizardTest::SetUp();
        StartLab(); // the demo dealer brings the demo shops
        Data.Customer.Country.Id = Germany;
        // Weight and goods total go into the getDeliveryMethods request, where the first test
        // finds them as ORDERWEIGHT and as PRODUCTTOTAL with three decimals.
        Host.Weight = 0.25;
        Host.GoodsTotal = [] { return 12.5; };
        // Counts every call the page makes through the host; one run of the first test must make
        // exactly one, although the method is changed three times in it.
        Host.MethodsChanged = [this] { ++MethodsChangedCalls; };
    }
    // Overwrites the shop list file with the given content, replacing the demo shops; the only
    // caller does this before Page() builds the page.
    void WriteShopList(const QByteArray& content)
    {
        QFile file(ShopListFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The page lives as long as the test, so a second Run shows it with the zip range and grid
    // selection left by the first.
    TDOWShipping& Page()
    {
        if (!ShippingForm)
            ShippingForm = std::make_unique<TDOWShipping>(Data, Host);
        return *ShippingForm;
    }
    // Question texts of the answerer in the order asked, accumulated over all runs of the test, as
    // the count of 2 in the second test shows.
    QStringList Messages() const
    {
        QStringList texts;
        for (const auto& question : Answerer.Asked)
            texts << question.Text;
        return texts;
    }

    std::unique_ptr<TDOWShipping> ShippingForm;
    int MethodsChangedCalls = 0;
};

} // namespace

// Germany gets three methods. The combo shows each with its charge in the host's money format and
// starts on index 1, pickup. The dealer editor is visible only while pickup is current. Going on
// with index 2 stores method 3 with its 9.95 charge and no shop.
TEST_F(ShippingPage, ListsTheMethodsWithTheirHintAndShowsTheShopsOnlyForPickup)
{
    TDOWShipping& page = Page();
    const int result = Run(page, Forward, [&](TDOWBasic&) {
        ASSERT_EQ(page.cbShippingMethod->count(), 3);
        EXPECT_EQ(page.cbShippingMethod->itemText(0),
                  QStringLiteral("Paketversand (") + FormatAmount(4.95) + QStringLiteral(")"));
        EXPECT_EQ(page.cbShippingMethod->currentIndex(), 1) << "pickup comes first";
        EXPECT_EQ(page.lblHintText->text(), QStringLiteral("Abholung bei Ihrem Händler"));
        EXPECT_TRUE(page.PropEdDealer->isVisible());
        page.cbShippingMethod->setCurrentIndex(0);
        EXPECT_EQ(page.lblHintText->text(),
                  QStringLiteral("Lieferung nach Hause in 3-4 Werktagen"));
        EXPECT_FALSE(page.PropEdDealer->isVisible());
        page.cbShippingMethod->setCurrentIndex(1);
        EXPECT_TRUE(page.PropEdDealer->isVisible());
        page.cbShippingMethod->setCurrentIndex(2);
        EXPECT_FALSE(page.PropEdDealer->isVisible());
        // Next with a non-pickup method leaves the page with NextPageResult and asks nothing.
        Click(page, "btnNext");
    });
    EXPECT_EQ(result, NextPageResult);
    EXPECT_TRUE(Messages().isEmpty()) << "no shop needed for express";
    EXPECT_EQ(Data.DeliveryMethod.Id, QStringLiteral("3"));
    EXPECT_EQ(Data.DeliveryMethod.Kind, 3);
    EXPECT_DOUBLE_EQ(Data.DeliveryMethod.Charge.Amount, 9.95);
    EXPECT_EQ(Data.Shop.Number, 0);
    EXPECT_EQ(MethodsChangedCalls, 1);
    // Customer country to itself, with the order's weight and goods.
    const QString asked = LastTrace(QStringLiteral("getDeliveryMethods"));
    // Source and destination are both the customer's country, the goods total has three decimals,
    // and only the weight's leading digits are pinned.
    for (const char* part : {"<SRCLAND>276</SRCLAND>", "<DESTLAND>276</DESTLAND>",
                             "<PRODUCTTOTAL>12.500</PRODUCTTOTAL>", "<ORDERWEIGHT>0.25"})
        EXPECT_TRUE(asked.contains(QLatin1String(part))) << part << "\n" << asked.toStdString();
}

// Pickup is preselected, so Next without a selected shop keeps the page open with one question;
// the second run adds a second question.
TEST_F(ShippingPage, PickupWithoutAShownShopKeepsThePageOpen)
{
    TDOWShipping& page = Page();
    Run(page, Forward, [&](TDOWBasic&) { Click(page, "btnNext"); });
    EXPECT_TRUE(StayedOpen);
    ASSERT_EQ(Messages(), QStringList{Text(327)});
    // Shop is the remembered shop Host.Shop points at; a refused Next leaves its number 0.
    EXPECT_EQ(Shop.Number, 0);

    // A chosen shop that the zip range hides is no choice.
    Run(page, Forward, [&](TDOWBasic&) {
        // The row is selected before the zip range changes, so the filter hides a row that is
        // already selected.
        page.ShopGrid->selectRow(RowOf(page, 103));
        Choose(page, "ZipCBox", QStringLiteral("8"));
        Click(page, "btnNext");
    });
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(Messages().size(), 2);
    EXPECT_EQ(Shop.Number, 0);
}

TEST_F(ShippingPage, AChosenShopIsRememberedWithItsAddress)
{
    // Section names, key case and padding vary on purpose: ' Foto am Markt ' must come back
    // trimmed, and the Kiosk's street key fills the same first address line as AddressLine1.
    WriteShopList("[INFOS]\r\ncount=2\r\n"
                  "[Laden]\r\nID=7\r\nName= Foto am Markt \r\nAddressLine1=Markt 1\r\n"
                  "addressline2=Hinterhaus\r\nZIP=34117\r\ncity=Kassel\r\nFax=0561 2\r\n"
                  "State=3\r\ncountry=276\r\nstatename=Hessen\r\nCountryName=Deutschland\r\n"
                  "[Kiosk]\r\nid=8\r\nname=Kiosk\r\nstreet=Bahnhof 2\r\nzip=34119\r\n"
                  "city=Kassel\r\nphone=0561 3\r\n");
    struct TCase {
        int Id;
        const char* Address;
    };
    // The address text joins its lines with '\r': street, then zip and city, and a 'Tel.:' line
    // only for the shop with a phone; fax and second address line stay out of it.
    for (const TCase& c :
         {TCase{7, "Markt 1\r34117 Kassel"}, TCase{8, "Bahnhof 2\r34119 Kassel\rTel.:0561 3"}}) {
        // Both cases reuse one page, so the second run selects a different row of the same grid.
        TDOWShipping& page = Page();
        const int result = Run(page, Forward, [&](TDOWBasic&) {
            page.ShopGrid->selectRow(RowOf(page, c.Id));
            Click(page, "btnNext");
        });
        EXPECT_EQ(result, NextPageResult) << c.Id;
        EXPECT_EQ(Shop.Number, c.Id);
        EXPECT_EQ(Shop.AddressText, QLatin1String(c.Address));
        EXPECT_EQ(Data.Shop.AddressText, Shop.AddressText);
        EXPECT_EQ(Data.DeliveryMethod.Kind, TWizardMethod::PickupKind);
    }
    // The record of the last shop but one, as the order names it.
    Shop = TWizardShop();
    TDOWShipping& page = Page();
    Run(page, Forward, [&](TDOWBasic&) {
        page.ShopGrid->selectRow(RowOf(page, 7));
        Click(page, "btnNext");
    });
    EXPECT_EQ(Shop.Name, QStringLiteral("Foto am Markt"));
    EXPECT_EQ(Shop.AddressLine2, QStringLiteral("Hinterhaus"));
    EXPECT_EQ(Shop.Fax, QStringLiteral("0561 2"));
    EXPECT_EQ(Shop.StateId, 3);
    EXPECT_EQ(Shop.State, QStringLiteral("Hessen"));
    EXPECT_EQ(Shop.LandId, Germany);
    EXPECT_EQ(Shop.Land, QStringLiteral("Deutschland"));
    EXPECT_EQ(Data.Shop.Number, 7);
}

// A number set in Shop before the page opens makes the page select that shop. A number no row has
// gives an extra question, clears the remembered shop, and then Next fails as for an empty pickup
// choice.
TEST_F(ShippingPage, TheRememberedShopIsChosenAgainOrReportedGone)
{
    Shop.Number = 106;
    TDOWShipping& page = Page();
    // Even when the zip range last shown would hide it.
    Run(page, Forward, [&](TDOWBasic&) {
        // Abort ends the run with the narrower range still set on the reused page.
        Choose(page, "ZipCBox", QStringLiteral("1"));
        Click(page, "btnAbort");
    });
    int result = Run(page, Forward, [&](TDOWBasic&) {
        ASSERT_TRUE(page.SelectedShop());
        EXPECT_EQ(page.SelectedShop()->City, QStringLiteral("Köln"));
        Click(page, "btnNext");
    });
    EXPECT_EQ(result, NextPageResult);
    EXPECT_EQ(Shop.Number, 106);
    EXPECT_TRUE(Messages().isEmpty());

    // No row of the demo list carries 999.
    Shop.Number = 999;
    result = Run(page, Forward, [&](TDOWBasic&) {
        EXPECT_FALSE(page.SelectedShop());
        Click(page, "btnNext");
    });
    EXPECT_TRUE(StayedOpen);
    EXPECT_EQ(Messages(), (QStringList{Text(3055), Text(327)}));
    EXPECT_EQ(Shop.Number, 0) << "forgotten";
    EXPECT_TRUE(Shop.Name.isEmpty());
}

// Without a separate address the methods follow the customer's country (three, with pickup) and
// Back skips the delivery page. With an Austrian delivery address there are two methods and Back
// returns to it.
TEST_F(ShippingPage, BackSkipsTheDeliveryPageUnlessThereIsASeparateAddress)
{
    struct TCase {
        bool Separate;
        int Destination;
        int Methods;
        int Result;
    };
    for (const TCase& c : {TCase{false, Austria, 3, SkipPreviousResult},
                           TCase{true, Austria, 2, PreviousPageResult}}) {
        Data.AlternateDelivery = c.Separate;
        Data.Delivery.Country.Id = c.Destination;
        // Each case starts with no remembered shop and builds its own page, so the method list is
        // read again.
        Shop = TWizardShop();
        TDOWShipping page(Data, Host);
        const int result = Run(page, Forward, [&](TDOWBasic&) {
            EXPECT_EQ(page.cbShippingMethod->count(), c.Methods) << c.Separate;
            // A shop is chosen only while pickup is current; in the first case that choice must
            // survive Back.
            if (page.PropEdDealer->isVisible())
                page.ShopGrid->selectRow(RowOf(page, 105));
            Click(page, "btnBack");
        });
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(Shop.Number, c.Separate ? 0 : 105) << "a chosen pickup shop is kept";
    }
}

// CS_SKIPDELIVERYWITHOUTCHOICE lets the page pass itself over when the lab offers a single method
// that is not pickup. The page is then never shown, the result follows the direction, and method
// 21 at 19.90 is taken.
TEST_F(ShippingPage, OneMethodWithoutPickupIsPassedOverWhenTheDealerSaysSo)
{
    struct TCase {
        bool Skip;
        int Country;
        int Direction;
        int Result;
        bool Shown;
    };
    const TCase cases[] = {
        {true, Usa, Forward, NextPageResult, false},
        {true, Usa, Backward, PreviousPageResult, false},
        {false, Usa, Forward, CloseWizardResult, true},
        {true, Germany, Forward, CloseWizardResult, true},  // pickup among three
        {true, Austria, Backward, CloseWizardResult, true}, // two to choose from
    };
    for (const TCase& c : cases) {
        // Reconfigures the dealer against the running lab, with the skip setting or without it,
        // before each case.
        Configure(Lab->Url(),
                  c.Skip ? QStringLiteral("CS_SKIPDELIVERYWITHOUTCHOICE=1\r\n") : QString());
        // Fresh order data per case, so no method chosen in the previous case remains.
        Data = TOrderWizardData();
        // Austria is reached only as the separate delivery address of a German customer; the other
        // countries are the customer's own.
        Data.Customer.Country.Id = c.Country == Austria ? Germany : c.Country;
        Data.AlternateDelivery = c.Country == Austria;
        Data.Delivery.Country.Id = c.Country;
        TDOWShipping page(Data, Host);
        // The runner sets Shown before act, so a page that is passed over leaves Shown false and
        // act never runs; a shown page is aborted and gives CloseWizardResult.
        const int result = Run(page, c.Direction, [&](TDOWBasic&) { Click(page, "btnAbort"); });
        const std::string name = std::to_string(c.Country) + (c.Skip ? " skip" : "");
        EXPECT_EQ(result, c.Result) << name;
        EXPECT_EQ(Shown, c.Shown) << name;
        if (!c.Shown) {
            EXPECT_EQ(Data.DeliveryMethod.Id, QStringLiteral("21")) << "the one method is chosen";
            EXPECT_DOUBLE_EQ(Data.DeliveryMethod.Charge.Amount, 19.90);
        }
    }
}

// Checks the grid layout and the two ways of narrowing it. The zip combo hides rows, and a search
// started by Enter or StartBtn selects a shown shop whose city matches regardless of case.
TEST_F(ShippingPage, ShopsFilterByZipAndAreFoundByCity)
{
    TDOWShipping& page = Page();
    Run(page, Forward, [&](TDOWBasic&) {
        QTableWidget& grid = *page.ShopGrid;
        ASSERT_EQ(grid.columnCount(), 4);
        QStringList headers;
        for (int column = 0; column < 4; ++column)
            headers << grid.horizontalHeaderItem(column)->text();
        EXPECT_EQ(headers, (QStringList{Text(220), Text(221), Text(222),
                                        Text(224) + " / " + Text(223) + " / " + Text(225)}));
        // Rows are at least three lines high, so the stacked contact column fits.
        EXPECT_GE(grid.rowHeight(0), 3 * grid.fontMetrics().lineSpacing());
        // Column 3 stacks three lines per shop, here name, street and phone.
        EXPECT_EQ(grid.item(RowOf(page, 103), 3)->text(),
                  QStringLiteral("Bilderstube Ahornblatt\nFischmarktgang 18\n01234 560103"));

        // In the zip order listed above RowOf, range 3 leaves Kassel and Göttingen, range 6 leaves
        // none, and '-' shows all nine.
        Choose(page, "ZipCBox", QStringLiteral("3"));
        EXPECT_EQ(ShownCities(page), (QStringList{"Kassel", "Göttingen"}));
        Choose(page, "ZipCBox", QStringLiteral("6"));
        EXPECT_TRUE(ShownCities(page).isEmpty());
        Choose(page, "ZipCBox", QStringLiteral("-"));
        EXPECT_EQ(ShownCities(page).size(), 9);

        // Enter in the search field finds the town and leaves the page open.
        Type(page, "SearchEdt", QStringLiteral("GÖT"));
        // Sent as a real key event, so the page's own handling of Return in the edit is what runs.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(page.SearchEdt, &enter);
        ASSERT_TRUE(page.SelectedShop());
        EXPECT_EQ(page.SelectedShop()->Id, 102);

        // Only among the shown shops; no match keeps the choice.
        Choose(page, "ZipCBox", QStringLiteral("5"));
        Type(page, "SearchEdt", QStringLiteral("Kassel"));
        Click(page, "StartBtn");
        EXPECT_FALSE(page.SelectedShop()) << "Göttingen is hidden";
        Type(page, "SearchEdt", QStringLiteral("kö"));
        Click(page, "StartBtn");
        ASSERT_TRUE(page.SelectedShop());
        EXPECT_EQ(page.SelectedShop()->Id, 106);
        Type(page, "SearchEdt", QStringLiteral("Bonn"));
        Click(page, "StartBtn");
        ASSERT_TRUE(page.SelectedShop());
        EXPECT_EQ(page.SelectedShop()->Id, 106);
    });
    // The run never pressed Next or Abort, so the page was still visible when act returned.
    EXPECT_TRUE(StayedOpen);
    EXPECT_TRUE(Messages().isEmpty());
}
