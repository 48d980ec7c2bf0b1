#pragma once

#include "catalogue/UPriceCalculation.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace ovo {

class TCatalogue;
class TFormatSpecification;
struct TOrderWizardData;

// A unit-price cell: one part per tier from the base price up to the first tier without a
// price; the parts the count is billed at are lit.
struct TTierCell {
    QList<double> Prices;
    QList<bool> Lit;
    QList<int> Starts; // the first print of each part; NeverLimit for one never reached
    QString Missing;   // how few prints are left to the next tier, when it is close
};
TTierCell TierCell(const TFormatSpecification& format, int count);

// A format row of the price grid.
struct TPriceReportFormat {
    TFormatSpecification* Format = nullptr; // not owned
    QString Key;
    QString Name; // as the grid names it
    int Count = 0;
    double UnitPrice = 0; // of the tier the whole count reaches
    TTierCell Tiers;      // what the unit-price cell shows
    double Total = 0;
};

// The fee of a hidden option: charged once while the option is on.
struct TPriceReportFee {
    int Id = 0; // the option's number, which is the fee's id
    QString Name;
    double Price = 0;
    bool On = false;
    double Amount = 0; // the price while on, else 0
    int Count() const { return On ? 1 : 0; }
};

// A charge with a line of its own below the grid.
struct TPriceReportCharge {
    QString Name;
    double Amount = 0;
};

// What the main window's price panel shows for an order, without the panel.
struct TOrderPriceReport {
    QString Currency;
    bool LeadingCurrency = false;   // the currency stands before amounts
    bool DualCurrency = false;      // the total also in euro; shipping and payment left out
    std::array<QString, 4> Headers; // format, unit price, count, total; currency at the prices
    QList<TPriceReportFormat> Formats;
    QList<TPriceReportFee> Fees;
    // Each only when the total holds it and it is above 0.
    std::optional<TPriceReportCharge> Shipping;
    std::optional<TPriceReportCharge> Payment;
    std::optional<TPriceReportCharge> FlatFee; // the base window leaves it out
    double GoodsTotal = 0;
    double Total = 0;
    QString TotalText; // the total label

    // A grid cell: two decimals with a point, no currency.
    static QString Cell(double amount);
    // The amount with the currency, as the labels show it.
    QString Amount(double amount) const;
    // "Shipping costs: 4.95 EUR".
    QString ChargeText(const TPriceReportCharge& charge) const;
};

// The prices the main window shows: the catalogue's, the goods of the order, and once the
// wizard has methods their charges in place of the catalogue's shipping.
TOrderPrices OrderPrices(const TCatalogue& catalogue, const TOrderGoods& goods,
                         const TOrderWizardData& chosen);

TOrderPriceReport MakePriceReport(const TOrderGoods& goods, const TOrderPrices& prices);

// The report as aligned plain text for a terminal: the grid, billed tiers in brackets, the
// charge lines and the total right-aligned below it, then the next-tier notes.
QString PriceReportTable(const TOrderPriceReport& report);

// The report for scripts; amounts rounded to cents as shown. Keys:
//   currency (text), leadingCurrency, dualCurrency (booleans)
//   formats: [{key, name, count, unitPrice, total,
//              tiers: [{from (first print; null when never reached), price, billed}],
//              nextTier (text, only when the next tier is a few prints away)}]
//   fees: [{id, name, price, on, count, amount}]
//   shipping, payment, flatFee: {name, amount}, each only when the panel shows the line
//   goodsTotal, total (numbers), totalText (the total label)
QJsonObject PriceReportJson(const TOrderPriceReport& report);

} // namespace ovo
