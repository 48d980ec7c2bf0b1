#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace ovo {

class TCatalogue;
class TFeeList;
class TFormatSpecification;
class THiddenOptionList;
class TNodeStructure;

// What the price arithmetic asks of the active voucher; the voucher dialog answers for it.
// Kinds: 1 credit, 2 and 3 free prints of one article, 4 and 5 service vouchers.
class TPriceVoucher {
public:
    virtual ~TPriceVoucher() = default;

    virtual int Kind() const = 0;
    virtual int Class() const = 0;
    virtual double Credit() const = 0;      // kind 1: subtracted from the order
    virtual QString Product() const = 0;    // kinds 2, 3: the format key it grants prints of
    virtual int FreePrintsLeft() const = 0; // free prints not used by earlier orders
    virtual void RecordOrderPrints(const QString& article, int prints) = 0;
    virtual bool AppliesTo(const QString& article) const = 0;
    virtual int MinPrints() const = 0;            // class 5: else the voucher does not count
    virtual double MinValue() const = 0;          // class 5: smallest goods value
    virtual double ProductValueLeft() const = 0;  // value discount per article
    virtual double ProductPercentage() const = 0; // a fraction
    virtual double OrderValueLeft() const = 0;
    virtual double OrderPercentage() const = 0; // a fraction
    virtual void ResetUsage() = 0;
    virtual void Consume(int prints, double orderValue, double productValue) = 0;
    virtual void MarkUsed() = 0;
    virtual void SetDiscountedUnitPrice(double price) = 0;
    // Asking counts as using it, as shipping is then billed at the free rate.
    virtual bool FreeShipping() = 0;
    // The computation is done: its text may follow.
    virtual void Refresh() {}
};

// What the cost of a delivery or payment method depends on; the wizard's methods provide it.
class TCostMethod {
public:
    virtual ~TCostMethod() = default;
    virtual double OwnPrice() const = 0; // shipping or handling costs of the method itself
    virtual int FeeId() const = 0;       // 0: none
    virtual bool IsFree() const = 0;     // a delivery method marked as free
};

// An amount and the article it is billed as.
struct TMethodCost {
    double Amount = 0;
    QString ProductId = QStringLiteral("0");
};

// The order-level values the main window keeps; most come from the catalogue's INFO section.
struct TOrderPrices {
    double FlatFee = 0;            // added once to every order
    double ShippingPrice = 0;      // added when the order goes by mail
    double StartShippingCosts = 0; // shown before a delivery method is chosen
    double StartPaymentCosts = 0;  // shown before a payment method is chosen
    double PaymentPrice = 0;       // the chosen payment method's charge, once chosen
    QString Currency;
    double GoodsTotal = 0;
    double MinimumOrderValue = 0; // 0 or less: none

    static TOrderPrices FromCatalogue(const TCatalogue& catalogue);
};

// What the goods of an order are priced from.
struct TOrderGoods {
    QList<TFormatSpecification*> Formats; // each once, with its ordered count
    QList<const TNodeStructure*> Items;   // in list order
    const THiddenOptionList* Options = nullptr;
    const TFeeList* Fees = nullptr;
};

// The formats an order is priced and checked over: the choice list's, then every other format
// that has prints (the counters are kept per format, a category's entry holds only its first).
QList<TFormatSpecification*> OrderFormats(const TCatalogue& catalogue);

// The prints of one format already placed while splitting, against its tier boundaries.
struct TUsedPrints {
    explicit TUsedPrints(const TFormatSpecification& format);
    int Boundary() const { return Bounds[size_t(Next - 1)]; }

    qint64 Assigned = 0;
    int Next = 1;              // index of the next boundary, 1 to 5
    std::array<int, 5> Bounds; // where tiers 1 to 4 start, then never
};

// The items priced one tier at a time: an item of a progressive format that crosses a tier
// boundary becomes one transient copy per tier, marked (PartNumber) with the tier index + 1;
// other items are copied unchanged.
std::vector<std::unique_ptr<TNodeStructure>>
SplitAtTiers(const QList<const TNodeStructure*>& items);

// Option fees plus the prints of every format; a voucher of kind 4 or 5 prices the items itself.
double GoodsTotal(const TOrderGoods& goods, TPriceVoucher* voucher = nullptr);
// The prints item by item, dearest first, with the voucher's discounts (none: no voucher).
double VoucherGoodsTotal(const TOrderGoods& goods, TPriceVoucher* voucher = nullptr);

TMethodCost DeliveryCharge(const TCostMethod& method, const TFeeList& fees,
                           TPriceVoucher* voucher = nullptr);
TMethodCost PaymentCharge(const TCostMethod& method, const TFeeList& fees);
double DeliveryCost(const TCostMethod& method, const TFeeList& fees,
                    TPriceVoucher* voucher = nullptr);
double PaymentCost(const TCostMethod& method, const TFeeList& fees);

// Never below the fees: a credit larger than the goods leaves shipping and flat fee.
double OrderTotal(double shipping, double flatFee, double base,
                  const TPriceVoucher* voucher = nullptr);
// What the total label shows: without shipping for "DM" or with two currencies.
double LabelTotal(const TOrderPrices& prices, bool dualCurrency,
                  const TPriceVoucher* voucher = nullptr);
// The shipping the total label holds: none for "DM" or with two currencies.
double LabelShipping(const TOrderPrices& prices, bool dualCurrency);
// The payment charge the total label holds, under the same rule as shipping.
double LabelPayment(const TOrderPrices& prices, bool dualCurrency);
double OrderWeight(const QList<const TNodeStructure*>& items);

// The value the minimum is checked against: the goods total without the voucher.
double MinimumCheckValue(const TOrderGoods& goods);
bool MinimumOrderValueReached(double minimum, double current);

// Labels that tell how far the order is from the minimum value; shown only when there is one.
class TMinimumOrderValueObserver {
public:
    // Anything with the properties "text" and "visible"; not owned.
    void Register(QObject* label);
    void Refresh(double minimum, double current);
    static QString LabelText(double minimum, double current);

private:
    QList<QPointer<QObject>> Labels;
};

// "at least 5 prints" for a format with a minimum order quantity; empty without one.
QString MinimumCountText(const TFormatSpecification& format);
// A format's hint: its catalogue name, and its minimum order quantity before an order is
// refused for it.
QString FormatHint(const TFormatSpecification& format);
// How the format's total for that count comes about, a line per tier billed ("24 × 0.49 =
// 11.76"); empty without prints.
QString PriceBreakdown(const TFormatSpecification& format, int count);

// The complaint about the first format whose count is outside its bounds; empty when none is.
// allFormats checks formats without prints too.
QString OrderCountMessage(const QList<TFormatSpecification*>& formats, bool allFormats);
// Shows the complaint; false when the order must not be sent.
bool CheckOrderCounts(const QList<TFormatSpecification*>& formats, bool allFormats);
// allFormats from the dealer (CS_ENFORCEORDERLIMITS).
bool CheckOrderCounts(const QList<TFormatSpecification*>& formats);

// Two decimals in the user's notation, with the currency before or after.
QString FormatAmount(double amount, const QString& currency, bool leadingCurrency);
// The catalogue's currency, placed as the dealer wants it (LEADINGCURRENCY).
QString FormatAmount(double amount);
// "Total: 12.50 EUR", or with two currencies "Total: 24.45 DM (12.50 €)"; euroFactor is the
// catalogue currency's units per euro.
QString TotalText(double total, const QString& currency, bool leadingCurrency, bool dualCurrency,
                  double euroFactor);
// The total label of the main window, with the dealer's keys.
QString TotalText(const TOrderPrices& prices, const TPriceVoucher* voucher = nullptr);

} // namespace ovo
