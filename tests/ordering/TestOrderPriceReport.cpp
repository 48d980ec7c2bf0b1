/*
 * Tests the price report built from an order's formats, items, hidden options and fees. It covers
 * format rows with their price tiers, fee lines, the shipping, payment and flat-fee lines, and the
 * table and JSON renderings of the report. The fixture's Report helper packs the formats,
 * PriceTest's item list, the options and the fees into TOrderGoods. It fills GoodsTotal from those
 * goods and hands both to MakePriceReport, so a test only sets up fees, options, items and the
 * charge fields. OrderPrices is tested on its own for how the catalogue's charges and the chosen
 * delivery and payment methods combine.
 */
#include "ordering/UOrderPriceReport.h"

#include "catalogue/UFees.h"
#include "environment/UHiddenOptions.h"
#include "ordering/UOrderWizardData.h"

#include "PriceFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;

namespace {

QString Missing(int prints)
{
    // Text 11101 with its %d replaced by the prints still needed; for 96 prints short of a tier
    // starting at 100 this is Missing(4).
    return Text(11101).replace(QLatin1String("%d"), QString::number(prints));
}

std::unique_ptr<TFee> Fee(int id, const QString& name, double price)
{
    // Builds a fee with an id, a name and a price, ready to be added to Fees.
    auto fee = std::make_unique<TFee>();
    fee->Id = id;
    fee->Name = name;
    fee->Price = price;
    return fee;
}

QSet<QString> Keys(const QJsonObject& object)
{
    // Turns the object's keys into a set, so key comparisons ignore order.
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

class OrderPriceReportTest : public PriceTest {
protected:
    TOrderPriceReport Report(const QList<TFormatSpecification*>& formats,
                             const TOrderPrices& base = Euro())
    {
        // GoodsTotal is computed from the same goods the report receives, and it is set on a copy,
        // so base is left as it was.
        const TOrderGoods goods{formats, ItemList(), &Options, &Fees};
        TOrderPrices prices = base;
        prices.GoodsTotal = GoodsTotal(goods);
        return MakePriceReport(goods, prices);
    }

    static TOrderPrices Euro()
    {
        // Prices with only the currency set; every charge keeps its default.
        TOrderPrices prices;
        prices.Currency = QStringLiteral("EUR");
        return prices;
    }

    // Both start empty in each test and are filled before Report is called.
    TFeeList Fees;
    THiddenOptionList Options;
};

} // namespace

TEST_F(OrderPriceReportTest, FormatRowsShowTheTierTheCountReaches)
{
    // MakeFormat takes a key, a base price and {start, price} tiers; the progressive format passes
    // a further 1. The scaled format bills the whole count at the tier reached: 96 × 0.30 = 28.80
    // and 100 × 0.25 = 25.00. The progressive format bills each range at its own price: 24 × 0.49
    // + 72 × 0.42 = 42.00.
    TFormatSpecification* scaled = Add(MakeFormat("10", 0.30, {{100, 0.25}}));
    TFormatSpecification* progressive = Add(MakeFormat("13", 0.49, {{25, 0.42}, {100, 0.36}}, 1));
    TFormatSpecification* flat = Add(MakeFormat("20", 2.00, {}));
    const QList<TFormatSpecification*> formats{scaled, progressive, flat};
    struct TCase {
        int Scaled, Progressive, Flat; // prints of each format
        double UnitScaled;
        QList<bool> LitScaled, LitProgressive;
        double TotalScaled, TotalProgressive;
        QString MissingScaled;
    };
    // Lit differs by format. The scaled format lights only the tier it reached, while the
    // progressive one lights every tier up to the one reached. With no prints the base tier is
    // still lit and nothing is reported missing.
    const TCase cases[] = {
        {0, 0, 0, 0.30, {true, false}, {true, false, false}, 0, 0, {}},
        // 96 progressive prints: 24 at the base price, 72 at the first tier.
        {96, 96, 1, 0.30, {true, false}, {true, true, false}, 28.80, 42.00, Missing(4)},
        {100,
         120,
         3,
         0.25,
         {false, true},
         {true, true, true},
         25.00,
         24 * 0.49 + 75 * 0.42 + 21 * 0.36,
         {}},
    };
    for (const TCase& c : cases) {
        Items.clear();
        if (c.Scaled)
            Item("10", c.Scaled);
        if (c.Progressive)
            Item("13", c.Progressive);
        if (c.Flat)
            Item("20", c.Flat);
        const TOrderPriceReport report = Report(formats);
        ASSERT_EQ(report.Formats.size(), 3);
        const TPriceReportFormat& a = report.Formats[0];
        const TPriceReportFormat& b = report.Formats[1];
        const TPriceReportFormat& f = report.Formats[2];
        EXPECT_EQ(a.Key, "10");
        EXPECT_EQ(a.Count, c.Scaled);
        EXPECT_DOUBLE_EQ(a.UnitPrice, c.UnitScaled) << c.Scaled;
        EXPECT_EQ(a.Tiers.Prices, QList<double>({0.30, 0.25}));
        // Starts begin at 1 for the base price, followed by each tier's own start.
        EXPECT_EQ(a.Tiers.Starts, QList<int>({1, 100}));
        EXPECT_EQ(a.Tiers.Lit, c.LitScaled) << c.Scaled;
        EXPECT_NEAR(a.Total, c.TotalScaled, 1e-9) << c.Scaled;
        EXPECT_EQ(a.Tiers.Missing, c.MissingScaled) << c.Scaled;
        EXPECT_EQ(b.Tiers.Lit, c.LitProgressive) << c.Progressive;
        EXPECT_NEAR(b.Total, c.TotalProgressive, 1e-9) << c.Progressive;
        // A format without tiers has a single price, billed flat.
        EXPECT_EQ(f.Tiers.Prices, QList<double>{2.00});
        EXPECT_NEAR(f.Total, 2.00 * c.Flat, 1e-9);
        // The goods total is the sum of the three format totals, as there are no fees.
        EXPECT_NEAR(report.GoodsTotal, c.TotalScaled + c.TotalProgressive + 2.00 * c.Flat, 1e-9);
    }
}

TEST_F(OrderPriceReportTest, FeeLinesFollowTheirOptions)
{
    // Two fees share id 3, and the report uses the one added first.
    Fees.Add(Fee(2, QStringLiteral("Expressversand"), 4.50));
    Fees.Add(Fee(3, QStringLiteral("Glanz"), 1.20));
    Fees.Add(Fee(3, QStringLiteral("Glanz, zweite Liste"), 9.99));
    // Fee 7 has no option, so it gets no line.
    Fees.Add(Fee(7, QStringLiteral("ohne Option"), 3.00));
    Options.AddOption(1, true); // no fee of that id: no line
    THiddenOption* express = Options.AddOption(2, false);
    Options.AddOption(3, true);

    // No formats, so the goods total consists of fee amounts only: option 3 is on and gives 1.20.
    // Express is off and gives count 0 and amount 0, but its price still shows.
    TOrderPriceReport report = Report({});
    ASSERT_EQ(report.Fees.size(), 2) << "a line per option that has a fee";
    const TPriceReportFee& off = report.Fees[0];
    EXPECT_EQ(off.Id, 2);
    EXPECT_EQ(off.Name, "Expressversand");
    EXPECT_DOUBLE_EQ(off.Price, 4.50) << "the price shows while the option is off";
    EXPECT_FALSE(off.On);
    EXPECT_EQ(off.Count(), 0);
    EXPECT_DOUBLE_EQ(off.Amount, 0);
    EXPECT_EQ(report.Fees[1].Name, "Glanz") << "the first fee of an id counts";
    EXPECT_DOUBLE_EQ(report.Fees[1].Amount, 1.20);
    EXPECT_DOUBLE_EQ(report.GoodsTotal, 1.20);

    // With express on, its count is 1, and the total is 4.50 + 1.20 = 5.70, as there are no
    // charges.
    express->SetValue(true);
    report = Report({});
    EXPECT_TRUE(report.Fees[0].On);
    EXPECT_EQ(report.Fees[0].Count(), 1);
    EXPECT_DOUBLE_EQ(report.Fees[0].Amount, 4.50);
    EXPECT_DOUBLE_EQ(report.Total, 5.70);
}

TEST_F(OrderPriceReportTest, ChargesHaveLinesOnlyWhereTheTotalHoldsThem)
{
    TFormatSpecification* print = Add(MakeFormat("10", 0.50, {}));
    Item("10", 20); // 10.00
    struct TCase {
        const char* What;
        const char* Dealer;
        const char* Currency;
        double Shipping, Payment, FlatFee;
        bool HasShipping, HasPayment, HasFlatFee;
        double Total;
        QString TotalText;
    };
    // Prefix of the total line; each case appends amount and currency in the order its dealer
    // sets.
    const QString total = Text(12) + QStringLiteral(": ");
    // All charges give 10.00 + 4.95 + 2.00 + 1.50 = 18.45. With DM only the flat fee is added,
    // which gives 11.50. DualCurrency leaves out all three charges and appends a euro amount.
    // LEADINGCURRENCY puts the currency before the amount.
    const TCase cases[] = {
        {"all charges", "", "EUR", 4.95, 2.00, 1.50, true, true, true, 18.45, total + "18.45 EUR"},
        {"none", "", "EUR", 0, 0, 0, false, false, false, 10.00, total + "10.00 EUR"},
        {"DM leaves shipping and payment out", "", "DM", 4.95, 2.00, 1.50, false, false, true,
         11.50, total + "11.50 DM"},
        {"two currencies leave them out", "[APP]\r\nDualCurrency=1\r\n", "DM", 4.95, 2.00, 0, false,
         false, false, 10.00, total + QStringLiteral("10.00 DM (5.11 \u20ac)")},
        {"currency first", "[SETTINGS]\r\nLEADINGCURRENCY=1\r\n", "EUR", 4.95, 0, 0, true, false,
         false, 14.95, total + "EUR 14.95"},
    };
    for (const TCase& c : cases) {
        // Each case passes its own dealer text, which is empty in the first three.
        DealerWith(QString::fromLatin1(c.Dealer));
        TOrderPrices prices;
        prices.Currency = QString::fromLatin1(c.Currency);
        prices.ShippingPrice = c.Shipping;
        prices.PaymentPrice = c.Payment;
        prices.FlatFee = c.FlatFee;
        const TOrderPriceReport report = Report({print}, prices);
        EXPECT_EQ(report.Shipping.has_value(), c.HasShipping) << c.What;
        EXPECT_EQ(report.Payment.has_value(), c.HasPayment) << c.What;
        EXPECT_EQ(report.FlatFee.has_value(), c.HasFlatFee) << c.What;
        EXPECT_NEAR(report.Total, c.Total, 1e-9) << c.What;
        EXPECT_EQ(report.TotalText, c.TotalText) << c.What;
        if (report.Shipping) {
            EXPECT_EQ(report.Shipping->Name, Text(344));
            EXPECT_DOUBLE_EQ(report.Shipping->Amount, c.Shipping);
        }
        if (report.Payment) {
            // ChargeText joins the charge's name, a colon and the amount followed by the currency.
            EXPECT_EQ(report.ChargeText(*report.Payment),
                      Text(25094) + QStringLiteral(": 2.00 EUR"));
        }
        if (report.FlatFee) {
            EXPECT_EQ(report.FlatFee->Name, Text(343));
        }
    }
    // The last case's dealer text, with LEADINGCURRENCY, is still in force here, so the currency
    // leads the header.
    EXPECT_EQ(Report({print}).Headers[3], QStringLiteral("EUR ") + Text(39))
        << "the price columns carry the currency where the dealer puts it";
}

TEST_F(OrderPriceReportTest, OrderPricesTakeTheChosenMethodsCharges)
{
    TFormatSpecification* print = Add(MakeFormat("10", 0.50, {}));
    Item("10", 4);
    Catalogue().Info.priceshipping = 3.90;
    Catalogue().Info.pricetransfer = 1.00;
    Catalogue().Info.currency = QStringLiteral("EUR");
    // No options or fees, so the goods are 4 prints at 0.50, which makes 2.00.
    const TOrderGoods goods{{print}, ItemList(), nullptr, nullptr};

    // With no method chosen, shipping comes from the catalogue, payment is 0, and pricetransfer
    // becomes the flat fee.
    TOrderWizardData chosen;
    TOrderPrices prices = OrderPrices(Catalogue(), goods, chosen);
    EXPECT_DOUBLE_EQ(prices.GoodsTotal, 2.00);
    EXPECT_DOUBLE_EQ(prices.ShippingPrice, 3.90) << "before a method: the catalogue's";
    EXPECT_DOUBLE_EQ(prices.PaymentPrice, 0);
    EXPECT_DOUBLE_EQ(prices.FlatFee, 1.00);
    EXPECT_EQ(prices.Currency, "EUR");

    // Once methods are set, their charges replace the catalogue's, even a charge of 0. The flat
    // fee stays 1.00, so the total is 2.00 + 2.50 + 1.00 = 5.50.
    chosen.DeliveryMethod.Id = QStringLiteral("4");
    chosen.DeliveryMethod.Charge.Amount = 0; // free shipping
    chosen.PaymentMethod.Id = QStringLiteral("9");
    chosen.PaymentMethod.Charge.Amount = 2.50;
    prices = OrderPrices(Catalogue(), goods, chosen);
    EXPECT_DOUBLE_EQ(prices.ShippingPrice, 0) << "a free method replaces the catalogue's";
    EXPECT_DOUBLE_EQ(prices.PaymentPrice, 2.50);
    EXPECT_DOUBLE_EQ(MakePriceReport(goods, prices).Total, 2.00 + 2.50 + 1.00);
}

TEST_F(OrderPriceReportTest, TableAlignsLongNamesAndUmlauts)
{
    // Long names and names with ß, Ü and a combining mark check that padding counts display
    // columns, not bytes.
    TFormatSpecification* poster = Add(MakeFormat("P", 12.90, {}));
    poster->Name = QStringLiteral("Poster 50 x 70 cm auf Hochglanzpapier");
    TFormatSpecification* card = Add(MakeFormat("K", 0.30, {{100, 0.25}}));
    card->Name = QStringLiteral("Grußkarte Übergröße");
    TFormatSpecification* book = Add(MakeFormat("B", 0.49, {{25, 0.42}, {100, 0.36}}, 1));
    book->Name = QStringLiteral("Mu\u0308nchen"); // a decomposed umlaut: one column
    Fees.Add(Fee(2, QStringLiteral("Expressversand"), 4.50));
    Options.AddOption(2, false);
    Item("P", 1);
    Item("K", 96);
    Item("B", 30);
    TOrderPrices prices = Euro();
    prices.ShippingPrice = 4.95;
    prices.FlatFee = 1.50;

    // In rows with several tiers, brackets mark the billed tiers and a single tier stands bare.
    // Rows: 12.90 + 96 × 0.30 = 28.80 + 24 × 0.49 + 6 × 0.42 = 14.28, express off at 0.00, then
    // 4.95 shipping and 1.50 flat fee, which gives 62.43. The last line is the missing-prints note
    // for the card at 96 prints.
    const QString table = PriceReportTable(Report({poster, card, book}, prices));
    const QString expected =
        QStringLiteral(
            "Format                                     Stückpreis EUR  Anzahl  Summe EUR\n"
            "----------------------------------------------------------------------------\n"
            "Poster 50 x 70 cm auf Hochglanzpapier               12.90       1      12.90\n"
            "Grußkarte Übergröße                           [0.30] 0.25      96      28.80\n"
            "Mu\u0308nchen                                [0.49] [0.42] 0.36      30      14.28\n"
            "Expressversand                                       4.50       0       0.00\n"
            "----------------------------------------------------------------------------\n"
            "                                                     Versandkosten: 4.95 EUR\n"
            "                                             Bearbeitungspauschale: 1.50 EUR\n"
            "                                                      Gesamtsumme: 62.43 EUR\n"
            "Grußkarte Übergröße: %1\n")
            .arg(Missing(4));
    EXPECT_EQ(table, expected) << table.toStdString();
}

TEST_F(OrderPriceReportTest, JsonGivesNumbersAsNumbersUnderTheDocumentedKeys)
{
    // Three prints at 0.10 add up to a little more than 0.30 in binary.
    TFormatSpecification* cheap = Add(MakeFormat("C", 0.10, {{0, 0.08}}));
    // With 97 prints the scaled format stays at 0.30 and lacks 3 prints of the tier at 100.
    TFormatSpecification* scaled = Add(MakeFormat("S", 0.30, {{100, 0.25}}));
    Fees.Add(Fee(2, QStringLiteral("Expressversand"), 4.50));
    Options.AddOption(2, true);
    Item("C", 3);
    Item("S", 97);
    TOrderPrices prices = Euro();
    prices.FlatFee = 1.50;

    // No shipping or payment charge was set, so those keys are absent while flatFee is present.
    const QJsonObject json = PriceReportJson(Report({cheap, scaled}, prices));
    EXPECT_EQ(Keys(json), QSet<QString>({"currency", "leadingCurrency", "dualCurrency", "formats",
                                         "fees", "flatFee", "goodsTotal", "total", "totalText"}))
        << "no shipping or payment line: no key";
    EXPECT_EQ(json["currency"].toString(), "EUR");
    // toBool(true) would pass on a missing key only if the default were false, so this requires
    // the key to exist and hold false.
    EXPECT_FALSE(json["leadingCurrency"].toBool(true));

    const QJsonArray formats = json["formats"].toArray();
    ASSERT_EQ(formats.size(), 2);
    const QJsonObject c = formats[0].toObject();
    EXPECT_EQ(Keys(c), QSet<QString>({"key", "name", "count", "unitPrice", "tiers", "total"}));
    EXPECT_EQ(c["key"].toString(), "C");
    EXPECT_EQ(c["count"].toInt(), 3);
    EXPECT_TRUE(c["total"].isDouble());
    // Exact equality holds only because the total was rounded to cents before it was written.
    EXPECT_EQ(c["total"].toDouble(), 0.3) << "rounded to cents as shown";
    const QJsonArray tiers = c["tiers"].toArray();
    ASSERT_EQ(tiers.size(), 2);
    // The base tier starts at 1, although the cheap format's second tier was given a start of 0.
    EXPECT_EQ(tiers[0].toObject()["from"].toInt(), 1);
    EXPECT_TRUE(tiers[1].toObject()["from"].isNull()) << "a tier that never starts";
    // billed mirrors the lit flag of the tier.
    EXPECT_TRUE(tiers[0].toObject()["billed"].toBool());
    const QJsonObject s = formats[1].toObject();
    EXPECT_EQ(s["nextTier"].toString(), Missing(3));
    EXPECT_EQ(s["tiers"].toArray()[1].toObject()["from"].toInt(), 100);
    EXPECT_DOUBLE_EQ(s["unitPrice"].toDouble(), 0.30);

    const QJsonObject fee = json["fees"].toArray()[0].toObject();
    EXPECT_EQ(Keys(fee), QSet<QString>({"id", "name", "price", "on", "count", "amount"}));
    EXPECT_EQ(fee["id"].toInt(), 2);
    EXPECT_TRUE(fee["on"].toBool());
    EXPECT_EQ(fee["amount"].toDouble(), 4.5);
    const QJsonObject flatFee = json["flatFee"].toObject();
    EXPECT_EQ(flatFee["name"].toString(), Text(343));
    EXPECT_EQ(flatFee["amount"].toDouble(), 1.5);
    // 0.30 + 97 × 0.30 + 4.50 = 33.90 for the goods, and adding the 1.50 flat fee gives 35.40 in
    // total.
    EXPECT_EQ(json["goodsTotal"].toDouble(), 33.9);
    EXPECT_EQ(json["total"].toDouble(), 35.4);
    EXPECT_EQ(json["totalText"].toString(), Text(12) + QStringLiteral(": 35.40 EUR"));
    // What a script reads back.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    EXPECT_TRUE(text.contains("\"total\":35.4")) << text.toStdString();
}
