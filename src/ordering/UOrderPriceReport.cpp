/*
 * Turns an order's goods and prices into a report of what the price panel shows, then renders that
 * report either as aligned terminal text or as JSON for scripts. MakePriceReport builds the format
 * rows with their tier cells, the fees of hidden options, and the shipping, payment and flat-fee
 * lines; PriceReportTable and PriceReportJson only read the finished report. TierCell works out
 * which price tiers a count is billed at and whether the next tier is near. OrderPrices builds the
 * price input and lets the methods chosen in the wizard set the shipping and payment charges.
 */
#include "UOrderPriceReport.h"

#include "UOrderWizardData.h"
#include "catalogue/UFees.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "foundation/UTools.h"

#include <QJsonArray>
#include <QStringList>

// text numbers: 33, 34, 38, 39, 343, 344, 11101, 25094

namespace ovo {

namespace {

// Cents as shown, so that a script reads the numbers the panel prints.
double Cents(double amount)
{
    // FixedDecimals with two places, so the JSON numbers carry the same cents that the grid cells
    // print.
    return FixedDecimals(amount, 2);
}

// Columns a text takes on a terminal: combining marks add none.
int DisplayWidth(const QString& text)
{
    // Counts code points rather than UTF-16 units, and nonspacing or enclosing marks add nothing;
    // so "e" followed by a combining accent takes one column.
    int width = 0;
    for (char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            ++width;
    }
    return width;
}

QString Padded(const QString& text, int width, bool right)
{
    // Never negative: text already wider than the column comes back unpadded, which pushes the
    // later columns right.
    const QString fill(std::max(width - DisplayWidth(text), 0), QLatin1Char(' '));
    return right ? fill + text : text + fill;
}

// The unit-price cell in one line: every part, those billed in brackets when there is a choice.
QString TierText(const TTierCell& tiers)
{
    // Brackets only when there are several prices. For example, parts 0.50, 0.40 and 0.30 with
    // only the second lit give "0.50 [0.40] 0.30".
    QStringList parts;
    for (int part = 0; part < tiers.Prices.size(); ++part) {
        const QString price = TOrderPriceReport::Cell(tiers.Prices[part]);
        parts << (tiers.Prices.size() > 1 && tiers.Lit[part]
                      ? QLatin1Char('[') + price + QLatin1Char(']')
                      : price);
    }
    return parts.join(QLatin1Char(' '));
}

QJsonValue ChargeJson(const std::optional<TPriceReportCharge>& charge)
{
    // Callers pass only a charge that is set.
    return QJsonObject{{QStringLiteral("name"), charge->Name},
                       {QStringLiteral("amount"), Cents(charge->Amount)}};
}

} // namespace

TTierCell TierCell(const TFormatSpecification& format, int count)
{
    TTierCell cell;
    const std::array<double, 5> prices{format.Price, format.Price1, format.Price2, format.Price3,
                                       format.Price4};
    // Parts stop at the first zero price, so a zero in Price2 hides Price3 and Price4 even when
    // they are set.
    for (int part = 0; part < int(prices.size()) && prices[size_t(part)] != 0; ++part) {
        cell.Prices.append(prices[size_t(part)]);
        // The base part starts at print 1; each later part starts at the format's start for that
        // tier.
        cell.Starts.append(part == 0 ? 1 : format.TierStart(part));
    }
    // The tier is the highest of 1 to 4 whose start the count reaches, or 0 when none does. For
    // example, starts 10 and 50 with a count of 60 give tier 2.
    int tier = 0;
    for (int k = 1; k <= 4; ++k)
        if (count >= format.TierStart(k))
            tier = k;
    for (int part = 0; part < cell.Prices.size(); ++part)
        cell.Lit.append(format.TierMode == 0 ? part == tier : part <= tier);
    // The hint is given only when something is ordered and a priced part lies above the current
    // tier, and only when that tier's start is 1 to 5 prints away and is not NeverLimit. For
    // example, start 50 and count 46 give 4 missing, and "%d" in the text becomes 4.
    if (count > 0 && tier + 1 < cell.Prices.size()) {
        const int start = format.TierStart(tier + 1);
        const int missing = start - count;
        if (start != TFormatSpecification::NeverLimit && missing > 0 && missing <= 5)
            cell.Missing = Text(11101).replace(QLatin1String("%d"), QString::number(missing));
    }
    return cell;
}

QString TOrderPriceReport::Cell(double amount)
{
    // Fixed two decimals with a point, whatever the locale; 3.5 becomes "3.50".
    return QString::number(amount, 'f', 2);
}

QString TOrderPriceReport::Amount(double amount) const
{
    return FormatAmount(amount, Currency, LeadingCurrency);
}

QString TOrderPriceReport::ChargeText(const TPriceReportCharge& charge) const
{
    return charge.Name + QStringLiteral(": ") + Amount(charge.Amount);
}

TOrderPrices OrderPrices(const TCatalogue& catalogue, const TOrderGoods& goods,
                         const TOrderWizardData& chosen)
{
    // Starts from the catalogue's prices; the goods total is always recomputed from the goods.
    TOrderPrices prices = TOrderPrices::FromCatalogue(catalogue);
    prices.GoodsTotal = GoodsTotal(goods);
    // An empty id means no method is chosen yet, so whatever FromCatalogue set stays.
    if (!chosen.DeliveryMethod.Id.isEmpty())
        prices.ShippingPrice = chosen.DeliveryMethod.Charge.Amount;
    if (!chosen.PaymentMethod.Id.isEmpty())
        prices.PaymentPrice = chosen.PaymentMethod.Charge.Amount;
    return prices;
}

TOrderPriceReport MakePriceReport(const TOrderGoods& goods, const TOrderPrices& prices)
{
    const TIndividualization& dealer = Individualization();
    TOrderPriceReport report;
    report.Currency = prices.Currency;
    // Both dealer flags are kept in the report and passed on to the label helpers below.
    report.LeadingCurrency = dealer.Flag(QStringLiteral("LEADINGCURRENCY"));
    report.DualCurrency = dealer.Flag(QStringLiteral("DualCurrency"));

    // Header texts in column order. The second and fourth columns hold prices and get the currency
    // before or after the text, as the leading-currency flag says.
    const std::array<int, 4> headers{33, 38, 34, 39};
    for (size_t column = 0; column < headers.size(); ++column) {
        QString text = Text(headers[column]);
        if (column == 1 || column == 3)
            text = report.LeadingCurrency ? prices.Currency + QLatin1Char(' ') + text
                                          : text + QLatin1Char(' ') + prices.Currency;
        // Trimmed, so an empty text leaves only the currency without a stray space.
        report.Headers[column] = text.trimmed();
    }

    for (TFormatSpecification* format : goods.Formats) {
        // Null entries in the goods' format list are skipped.
        if (!format)
            continue;
        // Unit price, tier cell and total are all derived from the format's ordered count.
        const int count = format->OrderedCount;
        report.Formats.append({format, format->Key, format->DisplayLabel(), count,
                               format->UnitPrice(count), TierCell(*format, count),
                               format->TotalPrice(count)});
    }

    // Fee rows need both the options and the fee list; an option whose number has no fee gets no
    // row.
    if (goods.Options && goods.Fees) {
        for (const auto& [number, option] : goods.Options->Options()) {
            if (const TFee* fee = goods.Fees->FindFee(number)) {
                const bool on = option->Value();
                // An option that is off still gets a row, with amount 0.
                report.Fees.append({number, fee->Name, fee->Price, on, on ? fee->Price : 0.0});
            }
        }
    }

    // Shipping and payment are in the total: each gets its line, so that the total adds up.
    const double shipping = LabelShipping(prices, report.DualCurrency);
    // Only positive amounts get a line. The label helpers receive the dual-currency flag, so they
    // decide how much the total holds.
    if (shipping > 0)
        report.Shipping = TPriceReportCharge{Text(344), shipping};
    const double payment = LabelPayment(prices, report.DualCurrency);
    if (payment > 0)
        report.Payment = TPriceReportCharge{Text(25094), payment};
    // The flat fee is taken from the prices directly, not through a label helper.
    if (prices.FlatFee > 0)
        report.FlatFee = TPriceReportCharge{Text(343), prices.FlatFee};

    report.GoodsTotal = prices.GoodsTotal;
    // The total comes from LabelTotal, not from adding up the rows and lines above.
    report.Total = LabelTotal(prices, report.DualCurrency);
    report.TotalText = TotalText(prices);
    return report;
}

QString PriceReportTable(const TOrderPriceReport& report)
{
    // The headers are row 0, so the width pass below measures them too.
    QList<std::array<QString, 4>> rows{report.Headers};
    for (const TPriceReportFormat& format : report.Formats)
        rows.append({format.Name, TierText(format.Tiers), QString::number(format.Count),
                     TOrderPriceReport::Cell(format.Total)});
    for (const TPriceReportFee& fee : report.Fees)
        rows.append({fee.Name, TOrderPriceReport::Cell(fee.Price), QString::number(fee.Count()),
                     TOrderPriceReport::Cell(fee.Amount)});

    // Each column is as wide as its widest cell, measured in display columns.
    std::array<int, 4> widths{};
    for (const auto& row : rows)
        for (size_t column = 0; column < widths.size(); ++column)
            widths[column] = std::max(widths[column], DisplayWidth(row[column]));
    const QString gap = QStringLiteral("  ");
    // Three gaps separate the four columns. For example, widths 12, 20, 5 and 8 give 45 plus 6, a
    // rule of 51 dashes.
    const int tableWidth = widths[0] + widths[1] + widths[2] + widths[3] + 3 * int(gap.size());

    QStringList lines;
    const auto addRow = [&](const std::array<QString, 4>& row) {
        // The first column is left-aligned and the others are right-aligned.
        QString line = Padded(row[0], widths[0], false);
        for (size_t column = 1; column < row.size(); ++column)
            line += gap + Padded(row[column], widths[column], true);
        lines << line;
    };
    addRow(rows.first());
    lines << QString(tableWidth, QLatin1Char('-'));
    for (qsizetype row = 1; row < rows.size(); ++row)
        addRow(rows[row]);
    lines << QString(tableWidth, QLatin1Char('-'));

    QStringList below;
    // Only the charges that are set get a line. The total text follows them, and all of these
    // lines are right-aligned to the table's width.
    for (const auto* charge : {&report.Shipping, &report.Payment, &report.FlatFee})
        if (*charge)
            below << report.ChargeText(**charge);
    below << report.TotalText;
    for (const QString& line : below)
        lines << Padded(line, tableWidth, true);

    // Next-tier notes come last, one for each format that has one.
    for (const TPriceReportFormat& format : report.Formats)
        if (!format.Tiers.Missing.isEmpty())
            lines << format.Name + QStringLiteral(": ") + format.Tiers.Missing;
    // Ends with a newline so the text can be written straight to a terminal.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QJsonObject PriceReportJson(const TOrderPriceReport& report)
{
    QJsonArray formats;
    for (const TPriceReportFormat& format : report.Formats) {
        QJsonArray tiers;
        for (int part = 0; part < format.Tiers.Prices.size(); ++part) {
            // A start of NeverLimit becomes JSON null, since that part is never reached.
            const int start = format.Tiers.Starts[part];
            tiers.append(QJsonObject{
                {QStringLiteral("from"),
                 start == TFormatSpecification::NeverLimit ? QJsonValue() : QJsonValue(start)},
                {QStringLiteral("price"), format.Tiers.Prices[part]},
                {QStringLiteral("billed"), format.Tiers.Lit[part]}});
        }
        // unitPrice is written as stored, while total goes through Cents.
        QJsonObject row{{QStringLiteral("key"), format.Key},
                        {QStringLiteral("name"), format.Name},
                        {QStringLiteral("count"), format.Count},
                        {QStringLiteral("unitPrice"), format.UnitPrice},
                        {QStringLiteral("tiers"), tiers},
                        {QStringLiteral("total"), Cents(format.Total)}};
        // nextTier is present only when TierCell produced a hint.
        if (!format.Tiers.Missing.isEmpty())
            row.insert(QStringLiteral("nextTier"), format.Tiers.Missing);
        formats.append(row);
    }
    QJsonArray fees;
    for (const TPriceReportFee& fee : report.Fees)
        fees.append(QJsonObject{{QStringLiteral("id"), fee.Id},
                                {QStringLiteral("name"), fee.Name},
                                {QStringLiteral("price"), fee.Price},
                                {QStringLiteral("on"), fee.On},
                                {QStringLiteral("count"), fee.Count()},
                                {QStringLiteral("amount"), Cents(fee.Amount)}});

    QJsonObject json{{QStringLiteral("currency"), report.Currency},
                     {QStringLiteral("leadingCurrency"), report.LeadingCurrency},
                     {QStringLiteral("dualCurrency"), report.DualCurrency},
                     {QStringLiteral("formats"), formats},
                     {QStringLiteral("fees"), fees},
                     {QStringLiteral("goodsTotal"), Cents(report.GoodsTotal)},
                     {QStringLiteral("total"), Cents(report.Total)},
                     {QStringLiteral("totalText"), report.TotalText}};
    // Charges missing from the report are left out of the object rather than written as null.
    if (report.Shipping)
        json.insert(QStringLiteral("shipping"), ChargeJson(report.Shipping));
    if (report.Payment)
        json.insert(QStringLiteral("payment"), ChargeJson(report.Payment));
    if (report.FlatFee)
        json.insert(QStringLiteral("flatFee"), ChargeJson(report.FlatFee));
    return json;
}

} // namespace ovo
