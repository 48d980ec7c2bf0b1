/*
 * Checks how the price panel and its helpers turn formats, ordered prints, fees and charges into
 * grid cells, tooltips, labels and signals. Each test builds formats with MakeFormat and then,
 * through the PriceTest fixture, registers them and orders prints. TierCell and TierHint are
 * checked on their own. Refresh is checked through the PriceGrid rows (a header, one row per
 * format, one per fee) and through the charge and total labels. The prices handed to Refresh
 * always carry a GoodsTotal computed from the same goods just before, and the last test requires
 * every cell and label to equal what MakePriceReport gives for that input.
 */
#include "catalogue/UFees.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/ui/UTranslate.h"
#include "shell/ui/UPricePanel.h"

#include "../catalogue/PriceFixture.h"

#include <QLabel>
#include <QTableWidget>

#include <tuple>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;

namespace {

// Expected next-tier message: text 11101 with its %d placeholder replaced by the prints still
// missing, e.g. Missing(4) for 96 prints before a tier at 100.
QString Missing(int prints)
{
    return Text(11101).replace(QLatin1String("%d"), QString::number(prints));
}

} // namespace

TEST_F(PriceTest, TierCellsSplitAtTheFirstTierWithoutPrice)
{
    // Tier 3 has no price: counting stops there, tier 4's price is never shown.
    const auto gapped = MakeFormat("A", 0.29, {{100, 0.25}, {200, 0.19}, {0, 0}, {500, 0.15}});
    // The trailing 1 makes the tiers progressive: every tier the count has reached stays lit, as
    // the 150 and 250 cases below expect, instead of only the current one.
    const auto progressive = MakeFormat("P", 0.29, {{100, 0.25}, {200, 0.19}}, 1);
    struct TCase {
        const TFormatSpecification* Format;
        int Count;
        QList<bool> Lit;
        QString Missing;
    };
    // The message appears only for a small gap. 96 lacks 4 prints to the tier at 100 and 199 lacks
    // 1 to 200, while 94, 6 short, gets none. 0 prints still light the base price, and 600 lights
    // no cell at all.
    const TCase cases[] = {
        {gapped.get(), 0, {true, false, false}, {}},
        {gapped.get(), 96, {true, false, false}, Missing(4)},
        {gapped.get(), 94, {true, false, false}, {}},
        {gapped.get(), 150, {false, true, false}, {}},
        {gapped.get(), 199, {false, true, false}, Missing(1)},
        {gapped.get(), 600, {false, false, false}, {}},
        {progressive.get(), 150, {true, true, false}, {}},
        {progressive.get(), 250, {true, true, true}, {}},
    };
    for (const TCase& c : cases) {
        const TTierCell cell = TierCell(*c.Format, c.Count);
        EXPECT_EQ(cell.Prices, QList<double>({0.29, 0.25, 0.19})) << c.Count;
        // The key is printed because count 150 occurs for both formats.
        EXPECT_EQ(cell.Lit, c.Lit) << c.Format->Key.toStdString() << " " << c.Count;
        EXPECT_EQ(cell.Missing, c.Missing) << c.Count;
    }
}

TEST_F(PriceTest, TierHintListsEveryPricedTier)
{
    // The C locale makes amounts print with a dot, so the "0.25" checks below hold whatever the
    // machine's locale.
    QLocale::setDefault(QLocale::c());
    const auto scaled = MakeFormat("S", 0.29, {{100, 0.25}, {200, 0.19}});
    const QString hint = TierHint(*scaled);
    // Expected: a header line, then one line per priced tier; the first gives its range 100 to 199
    // and its price, and the last gives only its start, 200.
    const QStringList lines = hint.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << hint.toStdString();
    EXPECT_EQ(lines[0], DisplayText(Text(25121)));
    EXPECT_TRUE(lines[1].contains(QLatin1String("100"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QLatin1String("199")));
    EXPECT_TRUE(lines[1].contains(QLatin1String("0.25")));
    EXPECT_FALSE(lines[2].contains(QLatin1String("$END"))) << "the last tier has no end";
    EXPECT_TRUE(lines[2].contains(QLatin1String("200")));

    EXPECT_TRUE(TierHint(*MakeFormat("F", 0.29, {})).isEmpty()) << "no scale, no hint";
}

TEST_F(PriceTest, PanelShowsFormatsFeesAndTheTotal)
{
    DealerWith(QStringLiteral("[SETTINGS]\r\nCS_PRICEGRIDSELECTPRODUCT=1\r\n"));
    TFormatSpecification* small = Add(MakeFormat("10", 0.30, {{100, 0.25}}));
    TFormatSpecification* large = Add(MakeFormat("20", 2.00, {}));
    Item("10", 3);
    Item("20", 2);
    TFeeList fees;
    auto fee = std::make_unique<TFee>();
    fee->Id = 2;
    fee->Name = QStringLiteral("Expressversand");
    fee->Price = 4.5;
    fees.Add(std::move(fee));
    THiddenOptionList options;
    options.AddOption(1, false);
    THiddenOption* express = options.AddOption(2, false);

    // The row count follows the fee list: hidden option 1 has no fee, so only fee 2, tied to
    // option 2 by its id, gets a line.
    TOrderGoods goods{{small, large}, ItemList(), &options, &fees};
    TOrderPrices prices;
    prices.Currency = QStringLiteral("EUR");
    prices.FlatFee = 1.5;
    TPricePanel panel;
    panel.ShowFlatFee = true;
    prices.GoodsTotal = GoodsTotal(goods);
    panel.Refresh(goods, prices);

    const QTableWidget& grid = *panel.PriceGrid;
    ASSERT_EQ(grid.rowCount(), 4) << "header, two formats, one fee line";
    EXPECT_EQ(grid.item(0, 0)->text(), Text(33));
    EXPECT_EQ(grid.item(0, 3)->text(), Text(39) + QStringLiteral(" EUR"));
    EXPECT_EQ(grid.item(1, 2)->text(), "3");
    // 3 prints stay under the tier at 100, so they cost 3 × 0.30 = 0.90.
    EXPECT_EQ(grid.item(1, 3)->text(), "0.90");
    EXPECT_FALSE(grid.item(1, 1)->toolTip().isEmpty()) << "a scale has its hint";
    EXPECT_TRUE(grid.item(2, 1)->toolTip().isEmpty());
    EXPECT_EQ(grid.item(3, 0)->text(), "Expressversand");
    EXPECT_EQ(grid.item(3, 1)->text(), "4.50");
    EXPECT_EQ(grid.item(3, 2)->text(), "0") << "option off: not ordered";
    EXPECT_EQ(grid.item(3, 3)->text(), "0.00");
    EXPECT_NE(grid.item(3, 0)->foreground(), grid.item(2, 0)->foreground()) << "looks off";
    EXPECT_EQ(panel.FmGes->text(), TotalText(prices));
    EXPECT_TRUE(panel.PauschaleLabel->isVisibleTo(&panel));
    EXPECT_FALSE(panel.ShippingLabel->isVisibleTo(&panel)) << "no shipping in the total";

    // Switching the option on changes the fee row only after GoodsTotal is computed again and the
    // next Refresh runs: 0.90 + 4.00 + 4.50 = 9.40.
    express->SetValue(true);
    prices.GoodsTotal = GoodsTotal(goods);
    EXPECT_DOUBLE_EQ(prices.GoodsTotal, 0.90 + 4.00 + 4.50);
    prices.ShippingPrice = 4.95;
    panel.Refresh(goods, prices);
    EXPECT_EQ(grid.item(3, 2)->text(), "1");
    EXPECT_EQ(grid.item(3, 3)->text(), "4.50");
    EXPECT_EQ(panel.FmGes->text(), TotalText(prices));
    EXPECT_TRUE(panel.ShippingLabel->isVisibleTo(&panel))
        << "the shipping in the total has its line";
    EXPECT_TRUE(panel.ShippingLabel->text().contains(QStringLiteral("4.95")));

    QStringList clicked;
    // Clicks are simulated by emitting the grid's cellClicked; row 2 is format "20" and yields its
    // key, while row 3 is a fee line.
    QObject::connect(&panel, &TPricePanel::FormatClicked,
                     [&](const QString& key) { clicked << key; });
    Q_EMIT panel.PriceGrid->cellClicked(2, 0);
    Q_EMIT panel.PriceGrid->cellClicked(3, 0);
    EXPECT_EQ(clicked, QStringList{"20"}) << "fee lines choose nothing";
}

TEST_F(PriceTest, PanelReportsTheNextTierWhenItIsClose)
{
    TFormatSpecification* small = Add(MakeFormat("10", 0.30, {{100, 0.25}}));
    Item("10", 96);
    TPricePanel panel;
    QStringList messages;
    QObject::connect(&panel, &TPricePanel::TierMessage,
                     [&](const QString& text) { messages << text; });
    // No options or fees are given; 96 prints with a tier at 100 leave 4 missing, so Refresh emits
    // one TierMessage to the listener connected before it.
    panel.Refresh({{small}, ItemList(), nullptr, nullptr}, {});
    EXPECT_EQ(messages, QStringList{Missing(4)});
}

TEST_F(PriceTest, PanelExplainsHowATotalComesAboutAndTellsTheMinimum)
{
    // The C locale keeps the tooltip's amounts and the ones built here through FormatAmount alike.
    QLocale::setDefault(QLocale::c());
    // 13 x 18 cm in progressive tiers: 96 prints are 24 at the base price and 72 at tier 1.
    TFormatSpecification* print = Add(MakeFormat("13", 0.49, {{25, 0.42}, {100, 0.36}}, 1));
    print->MinimumCount = 5;
    Item("13", 96);
    TPricePanel panel;
    panel.Refresh({{print}, ItemList(), nullptr, nullptr}, {});
    const QTableWidget& grid = *panel.PriceGrid;
    // 42.00 = 24 × 0.49 + 72 × 0.42 = 11.76 + 30.24; the tooltip lists each part on its own line
    // and then the sum.
    EXPECT_EQ(grid.item(1, 3)->text(), "42.00");
    EXPECT_EQ(grid.item(1, 3)->toolTip().split(QLatin1Char('\n')),
              QStringList({QStringLiteral("24 \u00d7 ") + FormatAmount(0.49) + QStringLiteral(" = ")
                               + FormatAmount(11.76),
                           QStringLiteral("72 \u00d7 ") + FormatAmount(0.42) + QStringLiteral(" = ")
                               + FormatAmount(30.24),
                           QStringLiteral("= ") + FormatAmount(42.00)}));
    EXPECT_TRUE(grid.item(1, 0)->toolTip().endsWith(MinimumCountText(*print)));
    EXPECT_TRUE(MinimumCountText(*print).contains(QStringLiteral("5")));
    print->MinimumCount = 1;
    EXPECT_TRUE(MinimumCountText(*print).isEmpty()) << "one print is no minimum";
}

TEST_F(PriceTest, PanelCellsAreTheReportsRows)
{
    // Scale, progressive and flat prices, an option on and one off, every charge line.
    TFormatSpecification* scaled = Add(MakeFormat("10", 0.30, {{100, 0.25}}));
    // 30 progressive prints cost 24 × 0.49 + 6 × 0.42 = 11.76 + 2.52 = 14.28, and 96 scaled prints
    // stay under 100 and cost 96 × 0.30 = 28.80.
    TFormatSpecification* progressive = Add(MakeFormat("13", 0.49, {{25, 0.42}, {100, 0.36}}, 1));
    TFormatSpecification* poster = Add(MakeFormat("50", 12.90, {}));
    // The non-ASCII name checks that names reach the cells unchanged.
    poster->Name = QStringLiteral("Poster Übergröße");
    // A format with no prints still gets a row: 1 header + 4 formats + 2 fees.
    TFormatSpecification* unused = Add(MakeFormat("60", 0.80, {}));
    Item("10", 96);
    Item("13", 30);
    Item("50", 1);
    TFeeList fees;
    for (const auto& [id, name, price] :
         {std::tuple{2, "Expressversand", 4.50}, std::tuple{3, "Glanz", 1.20}}) {
        auto fee = std::make_unique<TFee>();
        fee->Id = id;
        fee->Name = QString::fromUtf8(name);
        fee->Price = price;
        fees.Add(std::move(fee));
    }
    THiddenOptionList options;
    options.AddOption(2, true);
    options.AddOption(3, false);
    const TOrderGoods goods{{scaled, progressive, poster, unused}, ItemList(), &options, &fees};
    TOrderPrices prices;
    prices.Currency = QStringLiteral("EUR");
    prices.ShippingPrice = 4.95;
    prices.PaymentPrice = 2.00;
    prices.FlatFee = 1.50;
    prices.GoodsTotal = GoodsTotal(goods);
    // The report built from the same goods and prices is the reference every cell and label below
    // must match.
    const TOrderPriceReport report = MakePriceReport(goods, prices);

    TPricePanel panel;
    panel.ShowFlatFee = true;
    panel.Refresh(goods, prices);
    EXPECT_EQ(PriceReportTable(panel.Report()), PriceReportTable(report));

    const QTableWidget& grid = *panel.PriceGrid;
    ASSERT_EQ(grid.rowCount(), 1 + 4 + 2);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(grid.item(0, column)->text(), report.Headers[size_t(column)]);
    for (int index = 0; index < report.Formats.size(); ++index) {
        const TPriceReportFormat& format = report.Formats[index];
        const int row = 1 + index;
        EXPECT_EQ(grid.item(row, 0)->text(), format.Name);
        EXPECT_EQ(grid.item(row, 1)->text(), QString()) << "the tier drawer paints it";
        EXPECT_EQ(grid.item(row, 2)->text(), QString::number(format.Count));
        EXPECT_EQ(grid.item(row, 3)->text(), TOrderPriceReport::Cell(format.Total));
    }
    for (int index = 0; index < report.Fees.size(); ++index) {
        const TPriceReportFee& fee = report.Fees[index];
        const int row = 1 + int(report.Formats.size()) + index;
        EXPECT_EQ(grid.item(row, 0)->text(), fee.Name);
        EXPECT_EQ(grid.item(row, 1)->text(), TOrderPriceReport::Cell(fee.Price));
        EXPECT_EQ(grid.item(row, 2)->text(), QString::number(fee.Count()));
        EXPECT_EQ(grid.item(row, 3)->text(), TOrderPriceReport::Cell(fee.Amount));
    }
    ASSERT_TRUE(report.Shipping && report.Payment && report.FlatFee);
    const std::pair<const QLabel*, QString> labels[] = {
        {panel.ShippingLabel, report.ChargeText(*report.Shipping)},
        {panel.PaymentLabel, report.ChargeText(*report.Payment)},
        {panel.PauschaleLabel, report.ChargeText(*report.FlatFee)},
        {panel.FmGes, report.TotalText},
    };
    for (const auto& [label, text] : labels) {
        EXPECT_TRUE(label->isVisibleTo(&panel)) << label->objectName().toStdString();
        EXPECT_EQ(label->text(), text) << label->objectName().toStdString();
    }
    // Glanz is off and adds nothing, so 12.90 + 28.80 + 14.28 + 4.50 + shipping 4.95 + payment
    // 2.00 + flat fee 1.50 = 68.93.
    EXPECT_NEAR(report.Total, 12.90 + 28.80 + 14.28 + 4.50 + 4.95 + 2.00 + 1.50, 1e-9);

    TPricePanel base;
    base.Refresh(goods, prices);
    EXPECT_FALSE(base.PauschaleLabel->isVisibleTo(&base)) << "the base window shows no flat fee";
    EXPECT_EQ(base.FmGes->text(), report.TotalText) << "but holds it in the total";
}
