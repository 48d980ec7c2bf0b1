/*
 * Prices an order's goods, delivery, payment and totals, and builds the label texts and count
 * checks around them. Items are placed against each progressive format's tier boundaries in list
 * order: TierParts keeps the pieces as light parts for pricing on every change, and SplitAtTiers
 * turns them into transient copies. GoodsTotal adds option fees to per-format share prices and
 * hands kinds 4 and 5 to VoucherGoodsTotal, which prices the parts dearest first and lets the
 * voucher take free prints, values and percentages per article and then on the whole order. Both
 * mutate the voucher's usage on every call, so each call rebuilds it. The label and text helpers
 * read dealer flags on each call.
 */
#include "UPriceCalculation.h"

#include "UFees.h"
#include "UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "foundation/UTools.h"

#include <QLocale>
#include <QSet>
#include <QVariant>

#include <algorithm>
#include <unordered_map>

// text numbers: 12, 26142, 26143, 26150-26153

namespace ovo {

namespace {

// Taken by TotalText whenever the dealer's EUROFACTOR is zero or negative.
constexpr double DefaultEuroFactor = 1.95583;

// The copies of the first item of the format: a product whose items cannot be edited is billed
// by them.
int FirstItemCopies(const QList<const TNodeStructure*>& items, const TFormatSpecification& format)
{
    // The earliest item of the format in list order wins; formats are matched by object identity,
    // not by key.
    for (const TNodeStructure* item : items) {
        if (item && item->Format() == &format)
            return item->Copies;
    }
    // Without an item of the format, the paid count is the whole ordered count, so the share price
    // bills every print.
    return format.OrderedCount;
}

// A class-5 voucher may ask for a number of prints or a goods value first.
bool ConditionsMet(const TOrderGoods& goods, TPriceVoucher& voucher)
{
    // Only class 5 has conditions; any other class always passes.
    if (voucher.Class() != 5)
        return true;
    if (voucher.MinPrints() > 0) {
        qint64 prints = 0;
        for (const TFormatSpecification* format : goods.Formats) {
            // Counts the ordered count of each format the voucher names, not the items' copies.
            if (format && voucher.AppliesTo(format->ArticleId))
                prints += format->OrderedCount;
        }
        if (prints < voucher.MinPrints())
            return false;
    }
    // The goods value is priced item by item with no voucher, so the minimum is compared before
    // any discount; passing nullptr also keeps VoucherGoodsTotal from calling back into this
    // check.
    return !(voucher.MinValue() > 0 && VoucherGoodsTotal(goods, nullptr) < voucher.MinValue());
}

// One piece of an item: its copies within one tier of a progressive format (mark = tier index
// + 1), or the whole item of any other format (mark 0).
struct TTierPart {
    const TNodeStructure* Item;
    TFormatSpecification* Format; // none: the item's format is unknown
    int Copies;
    int Mark;
    double Unit = 0; // filled by the item-by-item pricing
};

// Places n copies of the item against the format's boundaries, splitting where it crosses one.
void Place(const TTierPart& whole, qint64 n, TUsedPrints& used, std::vector<TTierPart>& out)
{
    // Each piece also advances Assigned, so the next item of the same format continues where this
    // one stopped.
    const auto add = [&](qint64 copies, int mark) {
        out.push_back({whole.Item, whole.Format, int(copies), mark, 0});
        used.Assigned += copies;
    };
    // A boundary is the number of the print that opens the next tier. With bounds 10 and 25,
    // Assigned 0 and n 15: 15 is not below 10, so 9 copies go to mark 1, Assigned becomes 9, and
    // the remaining 6 fit below 25 as mark 2.
    for (;;) {
        const qint64 boundary = used.Boundary();
        // Mark 5 is the last tier; its bound is NeverLimit, so it takes everything left.
        if (used.Next >= 5 || used.Assigned + n < boundary) {
            add(n, used.Next);
            return;
        }
        ++used.Next;
        // Without this, a zero-copy piece would be added when the item starts exactly on a
        // boundary.
        if (boundary == used.Assigned + 1)
            continue; // the first of these prints opens the next tier
        const qint64 below = boundary - used.Assigned - 1;
        add(below, used.Next - 1);
        n -= below;
    }
}

// The split without copying the items: the order is priced on every change.
std::vector<TTierPart> TierParts(const QList<const TNodeStructure*>& items)
{
    std::vector<TTierPart> parts;
    parts.reserve(size_t(items.size()) + 8);
    // One counter per format, so items of the same format share the tiers in list order.
    std::unordered_map<const TFormatSpecification*, TUsedPrints> used;
    for (const TNodeStructure* item : items) {
        if (!item)
            continue;
        TFormatSpecification* format = item->Format();
        const TTierPart whole{item, format, item->Copies, 0, 0};
        // Items without a format or of a format without tiers stay whole with mark 0.
        if (!format || format->TierMode == 0) {
            parts.push_back(whole);
            continue;
        }
        // The counter is built from the format only the first time the format is met.
        TUsedPrints& prints = used.try_emplace(format, *format).first->second;
        Place(whole, item->Copies, prints, parts);
    }
    return parts;
}

// Uses the default locale, so 1234.5 becomes "1234.50" or "1234,50" without a thousands separator.
QString TwoDecimals(double amount)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(amount, 'f', 2);
}

} // namespace

// PaymentPrice and GoodsTotal are left at zero here.
TOrderPrices TOrderPrices::FromCatalogue(const TCatalogue& catalogue)
{
    TOrderPrices prices;
    prices.FlatFee = catalogue.Info.pricetransfer;
    prices.ShippingPrice = catalogue.Info.priceshipping;
    prices.StartShippingCosts = catalogue.Info.startshippingcosts;
    prices.StartPaymentCosts = catalogue.Info.startpaymentcosts;
    prices.Currency = catalogue.Info.currency;
    prices.MinimumOrderValue = Individualization().MinOrderValue;
    return prices;
}

// Formats are de-duplicated by pointer: the choice list's come first in its order, then formats
// with prints that it does not hold.
QList<TFormatSpecification*> OrderFormats(const TCatalogue& catalogue)
{
    QList<TFormatSpecification*> formats;
    QSet<const TFormatSpecification*> seen;
    for (const TChoiceEntry& entry : catalogue.ChoiceList) {
        if (entry.Format && !seen.contains(entry.Format)) {
            seen.insert(entry.Format);
            formats.append(entry.Format);
        }
    }
    for (TFormatSpecification* format : catalogue.Formats()) {
        if (format->OrderedCount > 0 && !seen.contains(format)) {
            seen.insert(format);
            formats.append(format);
        }
    }
    return formats;
}

// NeverLimit serves as a sentinel bound, so Place never reads past the array.
TUsedPrints::TUsedPrints(const TFormatSpecification& format)
    : Bounds{format.TierStart(1), format.TierStart(2), format.TierStart(3), format.TierStart(4),
             TFormatSpecification::NeverLimit}
{
}

// Parts of a tiered format always carry a mark of 1 or more, even when the item fits in one tier;
// only mark-0 copies keep their own copies and part number.
std::vector<std::unique_ptr<TNodeStructure>> SplitAtTiers(const QList<const TNodeStructure*>& items)
{
    std::vector<std::unique_ptr<TNodeStructure>> out;
    const std::vector<TTierPart> parts = TierParts(items);
    out.reserve(parts.size());
    for (const TTierPart& part : parts) {
        std::unique_ptr<TNodeStructure> copy = part.Item->CreateCopy();
        if (part.Mark > 0) {
            // Quietly, because the transient copy must not change the format's ordered count.
            copy->SetCopiesQuietly(part.Copies);
            copy->PartNumber = part.Mark;
        }
        out.push_back(std::move(copy));
    }
    return out;
}

double GoodsTotal(const TOrderGoods& goods, TPriceVoucher* voucher)
{
    double total = 0;
    if (goods.Options && goods.Fees)
        total += FeeTotal(*goods.Options, *goods.Fees);
    // Without a voucher the kind is 0, which takes the plain path.
    const int kind = voucher ? voucher->Kind() : 0;
    if (kind == 4 || kind == 5)
        return total + VoucherGoodsTotal(goods, voucher);

    const bool freePrints = kind == 2 || kind == 3;
    bool recorded = false;
    for (TFormatSpecification* format : goods.Formats) {
        try {
            if (!format || format->OrderedCount <= 0)
                continue;
            const int ordered = format->OrderedCount;
            // These layout kinds are billed by the first item's copies, clamped to 0..ordered: 12
            // ordered with a first item of 4 pays for 4.
            if (format->LayoutKind == 2 || format->LayoutKind == 3) {
                const int paid = std::clamp(FirstItemCopies(goods.Items, *format), 0, ordered);
                total += format->SharePrice(ordered, paid);
                continue;
            }
            // freePrints implies a voucher of kind 2 or 3, so voucher is not null here.
            const bool covered = freePrints && voucher->Product() == format->Key;
            const int free = covered ? std::max(voucher->FreePrintsLeft(), 0) : 0;
            // With 10 ordered and 3 free left, 7 are paid and 3 recorded; with 15 free left, 0 are
            // paid and all 10 recorded.
            const int paid = std::max(ordered - free, 0);
            total += format->SharePrice(ordered, paid);
            if (covered) {
                voucher->RecordOrderPrints(format->Key, ordered - paid);
                recorded = true;
            }
        } catch (...) {
            // The format stays out of the total; the others are still priced.
        }
    }
    // Prints of the voucher's article taken out of the order no longer count as used.
    if (freePrints && !recorded)
        voucher->RecordOrderPrints(voucher->Product(), 0);
    return total;
}

double VoucherGoodsTotal(const TOrderGoods& goods, TPriceVoucher* voucher)
{
    if (voucher) {
        // Usage is reset even when the conditions fail, so an unmet voucher ends with nothing
        // consumed.
        voucher->ResetUsage();
        if (!ConditionsMet(goods, *voucher))
            voucher = nullptr;
    }

    std::vector<TTierPart> parts = TierParts(goods.Items);
    for (TTierPart& part : parts) {
        if (const TFormatSpecification* format = part.Format) {
            // A tiered part takes its tier's unit price by mark; any other part takes the unit
            // price at the format's whole ordered count. Parts without a format keep 0 and sort
            // last.
            part.Unit = format->TierMode != 0 ? format->TierUnitPrice(part.Mark)
                                              : format->UnitPrice(format->OrderedCount);
        }
    }
    // The voucher's free prints and discounts go to the dearest prints first.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const TTierPart& a, const TTierPart& b) { return a.Unit > b.Unit; });

    double total = 0;
    for (const TTierPart& part : parts) {
        try {
            const int n = part.Copies;
            const TFormatSpecification* format = part.Format;
            // Guarantees n is above zero for the division into the discounted unit price below.
            if (n <= 0 || !format || format->OrderedCount <= 0)
                continue;
            const bool applies = voucher && voucher->AppliesTo(format->ArticleId);
            const int free = applies ? std::max(voucher->FreePrintsLeft(), 0) : 0;
            // With 5 copies and 2 free prints left, 2 are consumed and 3 are billed at the part's
            // unit price.
            if (free > 0)
                voucher->Consume(std::min(free, n), 0, 0);
            double amount = double(std::max(n - free, 0)) * part.Unit;
            if (amount > 0 && applies) {
                const double value = voucher->ProductValueLeft();
                if (value > 0) {
                    const double before = amount;
                    // An amount of 1.50 against a value of 1.00 leaves 0.50 and consumes 1.00;
                    // against 3.00 it leaves 0 and consumes only 1.50.
                    amount = std::max(0.0, amount - value);
                    voucher->Consume(0, 0, std::min(value, before));
                }
                const double percent = voucher->ProductPercentage();
                if (percent > 0) {
                    // The percentage works on what the value discount left, and the discount goes
                    // through FixedDecimals at two places.
                    amount -= FixedDecimals(amount * percent, 2);
                    voucher->MarkUsed();
                }
                voucher->SetDiscountedUnitPrice(amount / n);
            }
            total += amount;
        } catch (...) {
            // The item stays out of the total; the others are still priced.
        }
    }

    // The order-level value and percentage apply after all items, in that order, to the sum of the
    // discounted items.
    if (voucher) {
        const double value = voucher->OrderValueLeft();
        if (value > 0) {
            const double before = total;
            total = std::max(total - value, 0.0);
            voucher->Consume(0, std::min(value, before), 0);
        }
        const double percent = voucher->OrderPercentage();
        if (percent > 0) {
            total -= FixedDecimals(total * percent, 2);
            voucher->MarkUsed();
        }
        voucher->Refresh();
    }
    return total;
}

TMethodCost DeliveryCharge(const TCostMethod& method, const TFeeList& fees, TPriceVoucher* voucher)
{
    // A fee id that finds no fee is billed like a method without one.
    const TFee* fee = method.FeeId() != 0 ? fees.FindFee(method.FeeId()) : nullptr;
    if (!fee)
        return {method.IsFree() ? 0.0 : method.OwnPrice(), QStringLiteral("0")};
    // The voucher is asked before the method's own flag, so it is asked, and so counts as used,
    // even for a free method.
    const bool free = (voucher && voucher->FreeShipping()) || method.IsFree();
    return free ? TMethodCost{fee->AntiPrice, fee->AntiProductId}
                : TMethodCost{fee->Price, fee->ProductId};
}

// Payment never depends on a voucher.
TMethodCost PaymentCharge(const TCostMethod& method, const TFeeList& fees)
{
    const TFee* fee = method.FeeId() != 0 ? fees.FindFee(method.FeeId()) : nullptr;
    if (!fee)
        return {method.OwnPrice(), QStringLiteral("0")};
    return {fee->Price, fee->ProductId};
}

double DeliveryCost(const TCostMethod& method, const TFeeList& fees, TPriceVoucher* voucher)
{
    return DeliveryCharge(method, fees, voucher).Amount;
}

double PaymentCost(const TCostMethod& method, const TFeeList& fees)
{
    return PaymentCharge(method, fees).Amount;
}

double OrderTotal(double shipping, double flatFee, double base, const TPriceVoucher* voucher)
{
    const int kind = voucher ? voucher->Kind() : 0;
    // Free-print vouchers carry an article, not an amount, where a credit would be.
    if (kind == 2 || kind == 3)
        return shipping + flatFee + std::max(base, 0.0);
    // Credit is read for every kind but 2 and 3. Shipping 4.90, flat fee 1, goods 10 and credit 15
    // give 5.90.
    const double credit = voucher ? voucher->Credit() : 0.0;
    return shipping + flatFee + std::max(base - credit, 0.0);
}

namespace {

bool WithoutShipping(const TOrderPrices& prices, bool dualCurrency)
{
    // The comparison with "DM" is exact and case-sensitive.
    return prices.Currency == QLatin1String("DM") || dualCurrency;
}

} // namespace

double LabelShipping(const TOrderPrices& prices, bool dualCurrency)
{
    return WithoutShipping(prices, dualCurrency) ? 0.0 : prices.ShippingPrice;
}

double LabelPayment(const TOrderPrices& prices, bool dualCurrency)
{
    return WithoutShipping(prices, dualCurrency) ? 0.0 : prices.PaymentPrice;
}

double LabelTotal(const TOrderPrices& prices, bool dualCurrency, const TPriceVoucher* voucher)
{
    // The payment charge is billed with the shipping: a credit never takes it away either.
    return OrderTotal(LabelShipping(prices, dualCurrency) + LabelPayment(prices, dualCurrency),
                      prices.FlatFee, prices.GoodsTotal, voucher);
}

// Items without a format add no weight; each other item adds its copies times its format's weight.
double OrderWeight(const QList<const TNodeStructure*>& items)
{
    double weight = 0;
    for (const TNodeStructure* item : items) {
        if (!item)
            continue;
        if (const TFormatSpecification* format = item->Format())
            weight += item->Copies * format->Weight;
    }
    return weight;
}

// Option fees are included; vouchers are not.
double MinimumCheckValue(const TOrderGoods& goods)
{
    return GoodsTotal(goods, nullptr);
}

bool MinimumOrderValueReached(double minimum, double current)
{
    // A current value equal to the minimum reaches it.
    return minimum <= 0 || !(current < minimum);
}

void TMinimumOrderValueObserver::Register(QObject* label)
{
    // Duplicates are ignored; QPointer lets a destroyed label turn null instead of dangling.
    if (label && !Labels.contains(label))
        Labels.append(label);
}

void TMinimumOrderValueObserver::Refresh(double minimum, double current)
{
    // Without a minimum the labels are hidden and their text is left as it was.
    const bool shown = minimum > 0;
    const QString text = shown ? LabelText(minimum, current) : QString();
    for (const QPointer<QObject>& label : Labels) {
        if (!label)
            continue;
        if (shown)
            label->setProperty("text", text);
        label->setProperty("visible", shown);
    }
}

QString TMinimumOrderValueObserver::LabelText(double minimum, double current)
{
    // Text 26142 while below the minimum, 26143 once it is reached.
    QString text = Text(current < minimum ? 26142 : 26143);
    text.replace(QLatin1String("$MINORDERVALUE"), FormatAmount(minimum));
    text.replace(QLatin1String("$CURRENTORDERVALUE"), FormatAmount(current));
    return text;
}

namespace {

// The first format whose count is outside its bounds and the text number of the complaint.
std::pair<const TFormatSpecification*, int>
CountViolation(const QList<TFormatSpecification*>& formats, bool allFormats)
{
    for (const TFormatSpecification* format : formats) {
        // With allFormats, a format with no prints and a minimum of 2 is a violation.
        if (!format || (!allFormats && format->OrderedCount <= 0))
            continue;
        // The maximum is checked first, so each format yields at most one complaint, the
        // maximum's.
        if (format->MaximumCount > 0 && format->OrderedCount > format->MaximumCount)
            return {format, 26150};
        if (format->MinimumCount > 0 && format->OrderedCount < format->MinimumCount)
            return {format, 26151};
    }
    return {nullptr, 0};
}

} // namespace

QString MinimumCountText(const TFormatSpecification& format)
{
    // A minimum of 0 or 1 gives no text.
    if (format.MinimumCount <= 1)
        return QString();
    return TextOr(26172, QStringLiteral("mindestens %d Stück"))
        .replace(QLatin1String("%d"), QString::number(format.MinimumCount));
}

QString FormatHint(const TFormatSpecification& format)
{
    const QString minimum = MinimumCountText(format);
    return minimum.isEmpty() ? format.CatalogueName
                             : format.CatalogueName + QLatin1Char('\n') + minimum;
}

QString PriceBreakdown(const TFormatSpecification& format, int count)
{
    const QList<TFormatSpecification::TPricePart> parts = format.PriceParts(count);
    QStringList lines;
    for (const TFormatSpecification::TPricePart& part : parts)
        lines << QStringLiteral("%1 \u00d7 %2 = %3")
                     .arg(part.Count)
                     .arg(FormatAmount(part.UnitPrice), FormatAmount(part.Count * part.UnitPrice));
    // The summing line appears only when the count spans more than one tier.
    if (parts.size() > 1)
        lines << QStringLiteral("= ") + FormatAmount(format.TotalPrice(count));
    return lines.join(QLatin1Char('\n'));
}

QString OrderCountMessage(const QList<TFormatSpecification*>& formats, bool allFormats)
{
    const auto [format, selected] = CountViolation(formats, allFormats);
    if (!format)
        return QString();
    // The middle text is 26150 for too many prints, 26151 for too few.
    QString message = Text(26152) + Text(selected) + Text(26153);
    message.replace(QLatin1String("$MINORDERCOUNT"), QString::number(format->MinimumCount),
                    Qt::CaseInsensitive);
    message.replace(QLatin1String("$MAXORDERCOUNT"), QString::number(format->MaximumCount),
                    Qt::CaseInsensitive);
    message.replace(QLatin1String("$PRINTCOUNT"), QString::number(format->OrderedCount),
                    Qt::CaseInsensitive);
    // Last, so that a name never brings placeholders of its own.
    message.replace(QLatin1String("$FORMATNAME"), format->Name, Qt::CaseInsensitive);
    return message;
}

bool CheckOrderCounts(const QList<TFormatSpecification*>& formats, bool allFormats)
{
    // Decided on the counts, not on the text: without language files the text is empty.
    if (!CountViolation(formats, allFormats).first)
        return true;
    // Shown as an information box with an OK button only.
    ShowMessageDialog(OrderCountMessage(formats, allFormats), mkInformation, mbOK);
    return false;
}

bool CheckOrderCounts(const QList<TFormatSpecification*>& formats)
{
    return CheckOrderCounts(formats,
                            Individualization().Flag(QStringLiteral("CS_ENFORCEORDERLIMITS")));
}

QString FormatAmount(double amount, const QString& currency, bool leadingCurrency)
{
    // An empty currency gives the bare number; 12.5 with "EUR" after it gives "12.50 EUR".
    const QString number = TwoDecimals(amount);
    if (currency.isEmpty())
        return number;
    return leadingCurrency ? currency + QLatin1Char(' ') + number
                           : number + QLatin1Char(' ') + currency;
}

QString FormatAmount(double amount)
{
    return FormatAmount(amount, Catalogue().Info.currency,
                        Individualization().Flag(QStringLiteral("LEADINGCURRENCY")));
}

QString TotalText(double total, const QString& currency, bool leadingCurrency, bool dualCurrency,
                  double euroFactor)
{
    // In dual mode leadingCurrency is ignored: the currency always follows the number.
    if (!dualCurrency)
        return Text(12) + QStringLiteral(": ") + FormatAmount(total, currency, leadingCurrency);
    // The second amount is the total divided by the factor: 24.00 with factor 2 shows 12.00.
    const double factor = euroFactor > 0 ? euroFactor : DefaultEuroFactor;
    return QStringLiteral("%1: %2 %3 (%4 %5)")
        .arg(Text(12), TwoDecimals(total), currency, TwoDecimals(total / factor),
             FromAnsi(QByteArray("\x80")));
}

QString TotalText(const TOrderPrices& prices, const TPriceVoucher* voucher)
{
    const TIndividualization& dealer = Individualization();
    // The dealer's flags are read on every call, so a changed setting shows at the next refresh.
    const bool dual = dealer.Flag(QStringLiteral("DualCurrency"));
    return TotalText(LabelTotal(prices, dual, voucher), prices.Currency,
                     dealer.Flag(QStringLiteral("LEADINGCURRENCY")), dual,
                     dealer.Decimal(QStringLiteral("EUROFACTOR")));
}

} // namespace ovo
