/*
 * Tests the price arithmetic of formats, the splitting of order items at price tiers, goods and
 * order totals with vouchers, fees and options, delivery and payment charges, order weights,
 * order-count checks and the texts built from amounts. Each test adds formats and items through
 * the PriceTest fixture. Its Add, Item, ItemList and FormatList hand the same objects to the
 * functions under test, and an item's copies count towards its format's OrderedCount. A fake
 * voucher lets the voucher-aware totals be checked by what they consume and record. One randomized
 * test with a fixed seed checks that the different ways of pricing the same prints agree.
 */
#include "catalogue/UFees.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/UHiddenOptions.h"

#include "PriceFixture.h"

#include <functional>
#include <limits>
#include <numeric>
#include <random>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;
using ovo::test::TMethod;

namespace {

// A voucher that keeps what the arithmetic does with it.
class TFakeVoucher : public TPriceVoucher {
public:
    int Kind() const override { return FKind; }
    int Class() const override { return FClass; }
    double Credit() const override { return FCredit; }
    QString Product() const override { return FProduct; }
    // Free prints still available: the granted count less what Consume has added since the last
    // ResetUsage.
    int FreePrintsLeft() const override { return FreePrints - UsedPrints; }
    // Calls are kept in order, so a test can compare the exact list of article and print-count
    // pairs that a goods total reported.
    void RecordOrderPrints(const QString& article, int prints) override
    {
        Recorded.append({article, prints});
    }
    // Only an exact match with Article counts as applying.
    bool AppliesTo(const QString& article) const override { return article == Article; }
    // The minimums and percentages are fixed at zero, so only credit, free prints and value limits
    // can change a total.
    int MinPrints() const override { return 0; }
    double MinValue() const override { return 0; }
    double ProductValueLeft() const override { return ProductValue - UsedProductValue; }
    double ProductPercentage() const override { return 0; }
    double OrderValueLeft() const override { return OrderValue - UsedOrderValue; }
    double OrderPercentage() const override { return 0; }
    // A second total that starts afresh, as ProductValueDiscountStopsAtTheItemsWorth expects,
    // depends on this clearing all three counters.
    void ResetUsage() override
    {
        UsedPrints = 0;
        UsedProductValue = 0;
        UsedOrderValue = 0;
    }
    // Adds rather than overwrites, so the Used fields tell how much of each allowance the totals
    // took since the last reset.
    void Consume(int prints, double orderValue, double productValue) override
    {
        UsedPrints += prints;
        UsedOrderValue += orderValue;
        UsedProductValue += productValue;
    }
    // Whether the voucher counts as used is not part of what these tests check, so this keeps no
    // state.
    void MarkUsed() override {}
    // Starts at -1, so a test can tell an untouched price from one set to 0.
    void SetDiscountedUnitPrice(double price) override { DiscountedUnitPrice = price; }
    bool FreeShipping() override { return GrantsFreeShipping; }

    // The tests use kind 2 for free prints of FProduct and kind 4 for a product value limited to
    // Article; the default kind 1 lets OrderTotal take FCredit off the goods.
    int FKind = 1;
    int FClass = 0;
    double FCredit = 0;
    QString FProduct;
    QString Article;
    int FreePrints = 0;
    double ProductValue = 0;
    double OrderValue = 0;
    bool GrantsFreeShipping = false;
    int UsedPrints = 0;
    double UsedProductValue = 0;
    double UsedOrderValue = 0;
    double DiscountedUnitPrice = -1;
    QList<QPair<QString, int>> Recorded;
};

// The fee charges Price as ProductId normally. It charges AntiPrice as AntiProductId instead when
// a method is free or a voucher grants free shipping, as DeliveryAndPaymentCostsFollowTheirFees
// shows.
std::unique_ptr<TFee> Fee(int id, double price, const char* product, double antiPrice,
                          const char* antiProduct)
{
    auto fee = std::make_unique<TFee>();
    fee->Id = id;
    fee->Price = price;
    fee->ProductId = QLatin1String(product);
    fee->AntiPrice = antiPrice;
    fee->AntiProductId = QLatin1String(antiProduct);
    return fee;
}

// "copies:mark" of every split item.
QString Parts(const std::vector<std::unique_ptr<TNodeStructure>>& parts)
{
    QStringList text;
    for (const auto& part : parts)
        text << QStringLiteral("%1:%2").arg(part->Copies).arg(part->PartNumber);
    return text.join(QLatin1Char(' '));
}

} // namespace

// The worked examples: price 0.50, from 100 prints 0.40, from 200 prints 0.30.
TEST_F(PriceTest, WorkedExamples)
{
    // Both formats have the same prices. The trailing 1 selects tier mode, where each print costs
    // the price of its own number; without it, the whole quantity costs the unit price it reaches
    // (150 x 0.40 = 60.00).
    const TFormatSpecification* whole = Add(MakeFormat("W", 0.50, {{100, 0.40}, {200, 0.30}}));
    const TFormatSpecification* tiered = Add(MakeFormat("T", 0.50, {{100, 0.40}, {200, 0.30}}, 1));
    // Limit2 never reached: the tier has no price.
    const TFormatSpecification* open = Add(MakeFormat("O", 0.50, {{100, 0.40}, {200, 0}}, 1));
    // The same unreachable tier in default mode, where all 5000 prints cost the last price that
    // has a value.
    const TFormatSpecification* openWhole = Add(MakeFormat("OW", 0.50, {{100, 0.40}, {200, 0}}));
    // A price that is no number makes the operations fail.
    const auto broken = MakeFormat("X", 0.50, {{10, std::numeric_limits<double>::quiet_NaN()}});
    // MaximumCount 0 and MinimumCount -1 set no bounds, so even 7 ordered prints give an empty
    // message.
    TFormatSpecification* bounded = Add(MakeFormat("B", 1.00, {}));
    bounded->MaximumCount = 0;
    bounded->MinimumCount = -1;
    bounded->OrderedCount = 7;
    // The same lack of bounds with nothing ordered, for the check over every format.
    TFormatSpecification* unordered = Add(MakeFormat("U", 1.00, {}));
    unordered->MaximumCount = 0;
    unordered->MinimumCount = -1;
    // 120 prints of T in two items. The first 80 fall in tier 1 (prints 1 to 99), the second
    // item's next 19 do too, and its last 21 fall in tier 2 from print 100.
    Item(QStringLiteral("T"), 80);
    Item(QStringLiteral("T"), 40);

    // Each case is a lambda, so it runs inside the loop after the formats and items above exist,
    // and its failure names the case.
    const struct {
        const char* What;
        std::function<double()> Actual;
        double Expected;
    } amounts[] = {
        {"unit price of 99: below the first limit", [&] { return whole->UnitPrice(99); }, 0.50},
        {"unit price of 100", [&] { return whole->UnitPrice(100); }, 0.40},
        {"unit price of 250", [&] { return whole->UnitPrice(250); }, 0.30},
        {"unit price of 0", [&] { return whole->UnitPrice(0); }, 0.50},
        {"150 prints, default mode", [&] { return whole->TotalPrice(150); }, 60.00},
        {"150 prints, tier mode: 99 x 0.50 + 51 x 0.40", [&] { return tiered->TotalPrice(150); },
         69.90},
        {"progressive price of 150 without free prints",
         [&] { return tiered->ProgressivePrice(150, 0); }, 69.90},
        {"share of 50 in 150, tier mode: prints 101 to 150",
         [&] { return tiered->SharePrice(150, 50); }, 50 * 0.40},
        {"share of 50 in 150, default mode", [&] { return whole->SharePrice(150, 50); }, 50 * 0.40},
        {"150 free of 250 come off the lowest tiers: 49 x 0.40 + 51 x 0.30",
         [&] { return tiered->ProgressivePrice(250, 150); }, 49 * 0.40 + 51 * 0.30},
        {"all prints free", [&] { return tiered->ProgressivePrice(150, 500); }, 0},
        {"disabled Limit2: 5000 prints at Price1", [&] { return open->UnitPrice(5000); }, 0.40},
        {"disabled Limit2, tier mode", [&] { return open->TotalPrice(5000); },
         99 * 0.50 + 4901 * 0.40},
        {"disabled Limit2, default mode", [&] { return openWhole->TotalPrice(5000); }, 5000 * 0.40},
        {"tier 1 is priced at 99", [&] { return tiered->TierUnitPrice(1); }, 0.50},
        {"tier 2 is priced at 199", [&] { return tiered->TierUnitPrice(2); }, 0.40},
        {"tier 3 of a format without it", [&] { return tiered->TierUnitPrice(3); }, 0.30},
        {"tier mark 0 is priced at quantity 0", [&] { return tiered->TierUnitPrice(0); }, 0.50},
        {"tier mark 6 is priced at quantity 0", [&] { return tiered->TierUnitPrice(6); }, 0.50},
        {"failed TierUnitPrice", [&] { return broken->TierUnitPrice(2); }, 9999.9},
        {"failed UnitPrice", [&] { return broken->UnitPrice(10); }, 9999.99},
        {"failed TotalPrice", [&] { return broken->TotalPrice(20); }, 9999.99},
        {"TotalPrice of a negative quantity", [&] { return whole->TotalPrice(-1); }, 9999.99},
        {"ProgressivePrice with negative free prints",
         [&] { return tiered->ProgressivePrice(10, -1); }, 9999.99},
        {"SharePrice of more prints than there are", [&] { return tiered->SharePrice(5, 6); },
         9999.99},
        {"SharePrice of a negative count", [&] { return whole->SharePrice(5, -1); }, 9999.99},
    };
    // A tier starts at its limit: print 99 still costs 0.50 and print 100 costs 0.40, so 150
    // prints in tier mode cost 99 x 0.50 + 51 x 0.40 = 69.90. Invalid counts and the NaN price
    // yield the large failure amounts listed rather than throwing.
    for (const auto& example : amounts)
        EXPECT_NEAR(example.Actual(), example.Expected, 1e-9) << example.What;

    // These cover the tier split, count messages without bounds, amount formatting and the article
    // number of each tier.
    const struct {
        const char* What;
        std::function<QString()> Actual;
        QString Expected;
    } texts[] = {
        {"80 + 40 copies split at 100", [&] { return Parts(SplitAtTiers(ItemList())); },
         "80:1 19:1 21:2"},
        {"bounds 0 and -1, formats with prints",
         [&] { return OrderCountMessage({bounded}, false); }, ""},
        {"bounds 0 and -1, every format",
         [&] {
             // Checking every format includes one with nothing ordered; without bounds neither
             // gives a complaint.
             return OrderCountMessage({bounded, unordered}, true);
         },
         ""},
        {"amount, currency after", [] { return FormatAmount(12.5, "EUR", false); }, "12.50 EUR"},
        {"amount, currency before", [] { return FormatAmount(12.5, "EUR", true); }, "EUR 12.50"},
        {"amount without currency", [] { return FormatAmount(3, "", false); }, "3.00"},
        {"two decimals, rounded", [] { return FormatAmount(0.125001, "EUR", false); }, "0.13 EUR"},
        {"amount in German notation",
         [] {
             // The default locale is process-wide, so it is set for this one call only, and
             // restoring the C locale keeps the other cases in decimal-point notation.
             QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
             // The German locale gives a decimal comma and no thousands separator here.
             const QString text = FormatAmount(1234.5, "EUR", false);
             QLocale::setDefault(QLocale::c());
             return text;
         },
         "1234,50 EUR"},
        {"total label", [] { return TotalText(12.5, "EUR", false, false, 1); },
         "Gesamtsumme: 12.50 EUR"},
        {"total label, currency before", [] { return TotalText(12.5, "EUR", true, false, 1); },
         "Gesamtsumme: EUR 12.50"},
        {"two currencies with the euro sign",
         [] { return TotalText(24.45, "DM", false, true, 1.95583); },
         QStringLiteral("Gesamtsumme: 24.45 DM (12.50 \u20ac)")},
        {"article below the first limit", [&] { return tiered->ArticleIdFor(99); }, "T"},
        {"article of tier 1", [&] { return tiered->ArticleIdFor(150); }, "T1"},
        {"article of tier 2", [&] { return tiered->ArticleIdFor(250); }, "T2"},
        {"article of tier mark 2", [&] { return tiered->TierArticleId(2); }, "T1"},
    };
    // The two-currency case divides by the factor: 24.45 / 1.95583 is about 12.501, shown as
    // 12.50. TierArticleId(2) names the same article as ArticleIdFor(150), because mark 1 is the
    // base price.
    for (const auto& example : texts)
        EXPECT_EQ(example.Actual(), example.Expected) << example.What;
}

// A tier without price used to keep its neighbour's prints: 350 prints were charged as 401.
TEST_F(PriceTest, ATierWithoutPriceLeavesNoOverlap)
{
    // Limits 100, 200 and 300 in tier mode; the 200 tier has no price.
    const TFormatSpecification* format =
        Add(MakeFormat("G", 0.50, {{100, 0.40}, {200, 0}, {300, 0.20}}, 1));
    // TierStart(k) is the first print of the k-th tier above the base price. The empty tier gets
    // the next tier's start, so it covers no prints, and a tier that does not exist never starts.
    EXPECT_EQ(format->TierStart(1), 100);
    EXPECT_EQ(format->TierStart(2), 300) << "an empty tier: it starts where the next one does";
    EXPECT_EQ(format->TierStart(3), 300);
    EXPECT_EQ(format->TierStart(4), TFormatSpecification::NeverLimit);
    // Prints 100 to 299 stay at 0.40: 49.50 + 80.00 + 10.20 = 139.70.
    EXPECT_NEAR(format->TotalPrice(350), 99 * 0.50 + 200 * 0.40 + 51 * 0.20, 1e-9);
    EXPECT_DOUBLE_EQ(format->UnitPrice(299), 0.40);
    EXPECT_DOUBLE_EQ(format->UnitPrice(300), 0.20);

    // The 350 prints split as follows. The first item fills mark 1 (99 prints) and mark 2 (151,
    // prints 100 to 250). The second continues in mark 2 up to print 299 (49) and goes on in mark
    // 4 from print 300 (51), skipping mark 3.
    Item(QStringLiteral("G"), 250);
    Item(QStringLiteral("G"), 100);
    EXPECT_EQ(Parts(SplitAtTiers(ItemList())), "99:1 151:2 49:2 51:4")
        << "the empty tier gets no prints";
}

// Billed article numbers never carry the layout suffix; cutting at the layout id's first
// occurrence in the number would cut the article itself.
TEST_F(PriceTest, ArticleIdsLoseOnlyTheLayoutSuffix)
{
    // Here the key and ArticleId1 end in S1 after layout id 1. ArticleIdFor drops that ending,
    // leaving 501 and 5011, and keeps 5012, which has no such ending; cutting at the first 1 would
    // leave 50 of 5011S1.
    auto book = MakeFormat("501", 29.95, {{5, 27.95}, {10, 25.95}});
    book->LayoutId = QStringLiteral("1");
    book->ArticleId1 = QStringLiteral("5011S1");
    book->ArticleId2 = QStringLiteral("5012");
    book->Key = QStringLiteral("501S1");
    const struct {
        int Quantity;
        const char* Article;
    } cases[] = {{1, "501"}, {5, "5011"}, {12, "5012"}};
    for (const auto& c : cases)
        EXPECT_EQ(book->ArticleIdFor(c.Quantity), QLatin1String(c.Article)) << c.Quantity;
    // Mark 2 is tier 1, so it names the same shortened article.
    EXPECT_EQ(book->TierArticleId(2), "5011");
}

// Random formats and orders, fixed seed. Splitting at the tiers and pricing the parts at their
// marks must give the progressive price of the whole quantity, every print must cost the unit
// price of its number, and the shares of a quantity must add up to its price.
TEST_F(PriceTest, SplitPartsSharesAndProgressivePricesAgree)
{
    // A fixed seed makes every round reproducible, and SCOPED_TRACE names the failing round.
    std::mt19937 random(20240611);
    const auto uniform = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto cents = [&uniform](int low, int high) { return uniform(low, high) / 100.0; };

    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::pair<int, double>> tiers;
        // Limits grow from 1 by 1 to 60 each, so the last one generated is the largest. The
        // per-print loop below relies on that even after a shuffle.
        int limit = 1;
        for (int k = uniform(0, 4); k > 0; --k) {
            limit += uniform(1, 60);
            // Now and then a tier without price (it never starts).
            tiers.push_back({limit, uniform(0, 6) == 0 ? 0.0 : cents(1, 300)});
        }
        // Now and then limits out of order: tiers must still not overlap.
        if (tiers.size() > 1 && uniform(0, 5) == 0)
            std::shuffle(tiers.begin(), tiers.end(), random);
        // Both formats get the same base price and tiers, one in tier mode and one in default
        // mode, under keys new to the round.
        const double base = cents(5, 300);
        const QString key = QStringLiteral("P%1").arg(round);
        const QString twinKey = QStringLiteral("Q%1").arg(round);
        const TFormatSpecification* progressive = Add(MakeFormat(key, base, tiers, 1));
        const TFormatSpecification* whole = Add(MakeFormat(twinKey, base, tiers, 0));

        // Items of earlier rounds are dropped; the formats stay, but their keys are never reused.
        Items.clear();
        int total = 0;
        const int count = uniform(1, 6);
        for (int i = 0; i < count; ++i) {
            // Copies can be 0, so a part of 0 copies is allowed by the checks below.
            const int copies = uniform(0, 150);
            // PicturePath carries the item's index, so each split part can be traced back to its
            // item.
            Item(key, copies)->PicturePath = QString::number(i);
            Item(twinKey, copies);
            total += copies;
        }
        // The fixture adds every item's copies to its format's OrderedCount.
        ASSERT_EQ(progressive->OrderedCount, total);

        // Pieces of the progressive items, in list order, each within one tier.
        QList<const TNodeStructure*> progressiveItems;
        for (const TNodeStructure* item : ItemList()) {
            if (item->FormatKey == key)
                progressiveItems << item;
        }
        // The parts must be copies made for pricing, each with a mark from 1 (base) to 5 (at most
        // four tiers), in the order of their items, and their copies must add up to each item's.
        const auto parts = SplitAtTiers(progressiveItems);
        double priced = 0;
        QList<int> perItem(count, 0);
        int lastItem = 0;
        for (const auto& part : parts) {
            ASSERT_GE(part->PartNumber, 1);
            ASSERT_LE(part->PartNumber, 5);
            ASSERT_GE(part->Copies, 0);
            EXPECT_TRUE(part->IsTransientCopy);
            const int index = part->PicturePath.toInt();
            ASSERT_GE(index, lastItem) << "parts keep the list order";
            lastItem = index;
            perItem[index] += part->Copies;
            // Pricing each part at its mark's unit price must give the progressive price of all
            // prints.
            priced += part->Copies * progressive->TierUnitPrice(part->PartNumber);
        }
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(perItem[i], progressiveItems[i]->Copies) << "item " << i;
        EXPECT_NEAR(priced, progressive->ProgressivePrice(total, 0), 1e-6);
        // In tier mode TotalPrice is the progressive price with no free prints.
        EXPECT_NEAR(progressive->TotalPrice(total), progressive->ProgressivePrice(total, 0), 1e-9);
        // The parts a hint explains the total with add up to it, in both modes.
        for (const TFormatSpecification* format : {progressive, whole}) {
            // PriceParts splits a total into counts at unit prices. The counts must cover every
            // print, and the sum of counts times prices must equal the total.
            double explained = 0;
            int prints = 0;
            for (const auto& part : format->PriceParts(total)) {
                explained += part.Count * part.UnitPrice;
                prints += part.Count;
            }
            EXPECT_EQ(prints, total);
            EXPECT_NEAR(explained, format->TotalPrice(total), 1e-6);
        }

        // Print number m costs the unit price of m: the tiers cover every print exactly once.
        double running = 0;
        // Running 5 past the largest limit crosses every tier boundary even when few prints are
        // ordered. Checking only each seventh print and the total keeps the ProgressivePrice calls
        // few.
        for (int m = 1; m <= std::max(total, limit + 5); ++m) {
            running += progressive->UnitPrice(m);
            if (m % 7 == 0 || m == total) {
                ASSERT_NEAR(progressive->ProgressivePrice(m, 0), running, 1e-6) << m;
            }
        }

        // Default mode: any partition of the prints shares the total.
        double shares = 0;
        // Random parts, from 1 up to what is left, until nothing is left. In default mode every
        // print costs the same unit price, so the shares add up to the total.
        for (int left = total; left > 0;) {
            const int part = uniform(1, left);
            shares += whole->SharePrice(total, part);
            left -= part;
        }
        EXPECT_NEAR(shares, whole->TotalPrice(total), 1e-6);
        // Tier mode: the charged share and the free prints (the lowest ones) make the whole.
        const int paid = uniform(0, total);
        EXPECT_NEAR(progressive->SharePrice(total, paid)
                        + progressive->ProgressivePrice(total - paid, 0),
                    progressive->TotalPrice(total), 1e-6);

        // Without voucher, both ways of pricing the goods agree.
        TOrderGoods goods;
        // TOrderGoods takes non-const format pointers, hence the const_cast.
        goods.Formats = {const_cast<TFormatSpecification*>(progressive),
                         const_cast<TFormatSpecification*>(whole)};
        goods.Items = ItemList();
        // With no voucher, options or fees, both totals must equal the sum of the two formats'
        // TotalPrice.
        EXPECT_NEAR(GoodsTotal(goods), VoucherGoodsTotal(goods), 1e-6);
        EXPECT_NEAR(GoodsTotal(goods), whole->TotalPrice(total) + progressive->TotalPrice(total),
                    1e-6);
    }
}

TEST_F(PriceTest, GoodsTotalChargesPrintsAndSwitchedOnOptions)
{
    // Format 10 is in default mode, 13 is in tier mode from print 25, and 99 has no items.
    Add(MakeFormat("10", 0.29, {{50, 0.24}, {100, 0.19}}));
    Add(MakeFormat("13", 0.49, {{25, 0.42}}, 1));
    Add(MakeFormat("99", 5.00, {}));
    // Items of one format are priced together: 60 prints of 10 and 30 of 13.
    Item(QStringLiteral("10"), 30);
    Item(QStringLiteral("13"), 20);
    Item(QStringLiteral("10"), 30);
    Item(QStringLiteral("13"), 10);

    TFeeList fees;
    // Fees are matched to options by id. Only a switched-on option whose fee is above 0 adds to
    // the goods; an option without a fee adds nothing.
    fees.Add(Fee(9, 0.99, "0", 0, "0"));
    fees.Add(Fee(3, 2.50, "0", 0, "0"));
    fees.Add(Fee(5, 0, "0", 0, "0"));
    THiddenOptionList options;
    options.AddOption(9, false)->SetValue(true);
    options.AddOption(3, false)->SetValue(false);
    options.AddOption(5, false)->SetValue(true);  // a fee of 0 is no charge
    options.AddOption(12, false)->SetValue(true); // no fee for it

    TOrderGoods goods{FormatList(), ItemList(), &options, &fees};
    // 60 prints at 0.24; 24 x 0.49 + 6 x 0.42 progressive; the unordered format adds nothing.
    EXPECT_NEAR(GoodsTotal(goods), 0.99 + 60 * 0.24 + 24 * 0.49 + 6 * 0.42, 1e-9);
    // Here the value checked against a minimum equals the goods total, option fee included.
    EXPECT_NEAR(MinimumCheckValue(goods), GoodsTotal(goods), 1e-9);
    // VoucherGoodsTotal leaves the option fees out.
    EXPECT_NEAR(VoucherGoodsTotal(goods), 60 * 0.24 + 24 * 0.49 + 6 * 0.42, 1e-9)
        << "the items alone";
}

// A product whose items cannot be edited is billed by the copies of its first item, not by
// those of whatever item happens to head the order.
TEST_F(PriceTest, FixedProductIsBilledByItsFirstItem)
{
    Add(MakeFormat("10", 0.30, {}));
    TFormatSpecification* cd = Add(MakeFormat("CD", 9.90, {}));
    // LayoutKind 2 makes CD a product whose items cannot be edited, billed once by the copies of
    // its own first item.
    cd->LayoutKind = 2;
    Item(QStringLiteral("10"), 5);
    Item(QStringLiteral("CD"), 2);
    Item(QStringLiteral("CD"), 2);
    Item(QStringLiteral("CD"), 2);
    TOrderGoods goods{FormatList(), ItemList(), nullptr, nullptr};
    // 5 x 0.30 for format 10 plus 2 x 9.90 for CD. CD is billed neither for its 6 copies in all
    // nor for the 5 copies of the order's first item.
    EXPECT_NEAR(GoodsTotal(goods), 5 * 0.30 + 2 * 9.90, 1e-9);
}

TEST_F(PriceTest, FreePrintVoucherCoversItsArticle)
{
    Add(MakeFormat("10", 0.30, {}));
    Add(MakeFormat("20", 1.00, {}));
    Item(QStringLiteral("10"), 10);
    Item(QStringLiteral("20"), 2);
    TFakeVoucher voucher;
    // Kind 2 grants FreePrints of FProduct, so the 10 prints of format 10 lose 3.
    voucher.FKind = 2;
    voucher.FProduct = QStringLiteral("10");
    voucher.FreePrints = 3;
    voucher.FCredit = 100; // the article number read as cents: never a credit
    TOrderGoods goods{FormatList(), ItemList(), nullptr, nullptr};
    // 7 paid prints x 0.30 + 2 x 1.00 = 4.10, and the voucher is told the article and the 3 prints
    // it covered.
    EXPECT_NEAR(GoodsTotal(goods, &voucher), 7 * 0.30 + 2 * 1.00, 1e-9);
    EXPECT_EQ(voucher.Recorded, (QList<QPair<QString, int>>{{QStringLiteral("10"), 3}}));
    // 4.10 in goods plus the 1.50 fee, with no credit taken off, gives 5.60.
    EXPECT_NEAR(OrderTotal(0, 1.50, 4.10, &voucher), 5.60, 1e-9);

    // With no prints of format 10 left, the voucher covers nothing and records 0 for the article.
    Items.front()->SetCopies(0);
    voucher.Recorded.clear();
    EXPECT_NEAR(GoodsTotal(goods, &voucher), 2.00, 1e-9);
    EXPECT_EQ(voucher.Recorded, (QList<QPair<QString, int>>{{QStringLiteral("10"), 0}}))
        << "prints taken out of the order no longer count as used";
}

TEST_F(PriceTest, ProductValueDiscountStopsAtTheItemsWorth)
{
    Add(MakeFormat("A", 1.00, {}));
    Add(MakeFormat("B", 2.00, {}));
    Item(QStringLiteral("A"), 3);
    Item(QStringLiteral("B"), 1);
    TFakeVoucher voucher;
    // Kind 4 discounts the worth of article A's items, up to ProductValue.
    voucher.FKind = 4;
    voucher.Article = QStringLiteral("A");
    voucher.ProductValue = 5.00;
    TOrderGoods goods{FormatList(), ItemList(), nullptr, nullptr};
    // A is worth 3 x 1.00, so 3.00 of the 5.00 is used and only B's 2.00 remains; A's discounted
    // unit price is recorded as 0.
    EXPECT_NEAR(VoucherGoodsTotal(goods, &voucher), 2.00, 1e-9);
    EXPECT_NEAR(voucher.UsedProductValue, 3.00, 1e-9);
    EXPECT_DOUBLE_EQ(voucher.DiscountedUnitPrice, 0);
    // Had the 3.00 already used still counted, only 2.00 would be left, and the total would be
    // 3.00.
    EXPECT_NEAR(GoodsTotal(goods, &voucher), 2.00, 1e-9) << "the voucher starts afresh";
}

TEST_F(PriceTest, OrderTotalNeverGoesBelowTheFees)
{
    // Kind 1 by default, so this credit comes off the goods.
    TFakeVoucher credit;
    credit.FCredit = 10.00;
    const struct {
        const char* What;
        double Shipping, FlatFee, Base;
        const TPriceVoucher* Voucher;
        double Expected;
    } cases[] = {
        {"credit above the goods", 0, 1.50, 7.00, &credit, 1.50},
        {"credit below the goods", 4.95, 1.50, 12.00, &credit, 4.95 + 1.50 + 2.00},
        {"no voucher", 4.95, 1.50, 7.00, nullptr, 13.45},
        {"negative goods", 0, 1.50, -3.00, nullptr, 1.50},
    };
    // The credit reduces only the goods. 12.00 - 10.00 leaves 2.00 on top of shipping and fee;
    // 7.00 - 10.00 leaves the fee alone; negative goods count as 0.
    for (const auto& c : cases)
        EXPECT_NEAR(OrderTotal(c.Shipping, c.FlatFee, c.Base, c.Voucher), c.Expected, 1e-9)
            << c.What;

    TOrderPrices prices;
    prices.ShippingPrice = 4.95;
    prices.FlatFee = 1.50;
    prices.GoodsTotal = 10.00;
    prices.Currency = QStringLiteral("EUR");
    // 4.95 + 1.50 + 10.00. With two currencies, or with DM as the currency, the shipping is left
    // out.
    EXPECT_NEAR(LabelTotal(prices, false), 16.45, 1e-9);
    EXPECT_NEAR(LabelTotal(prices, true), 11.50, 1e-9) << "two currencies: without shipping";
    prices.Currency = QStringLiteral("DM");
    EXPECT_NEAR(LabelTotal(prices, false), 11.50, 1e-9) << "DM: without shipping";

    // A chosen payment method's charge goes with the shipping, and stays when a credit
    // covers the goods.
    prices.Currency = QStringLiteral("EUR");
    prices.PaymentPrice = 1.50;
    // The payment charge of 1.50 is added with the shipping (17.95) and dropped with it (11.50).
    EXPECT_NEAR(LabelTotal(prices, false), 17.95, 1e-9);
    EXPECT_NEAR(LabelTotal(prices, true), 11.50, 1e-9) << "two currencies: without either";
    prices.GoodsTotal = 0;
    // With goods at 0 the credit has nothing to take, so shipping, fee and payment remain: 7.95.
    EXPECT_NEAR(LabelTotal(prices, false, &credit), 4.95 + 1.50 + 1.50, 1e-9);
}

TEST_F(PriceTest, TotalTextFollowsTheDealer)
{
    TOrderPrices prices;
    prices.GoodsTotal = 24.45;
    prices.Currency = QStringLiteral("DM");
    // DealerWith sets the dealer's settings from INI text. Dual currency with EUROFACTOR appends
    // the amount divided by that factor in euros.
    DealerWith(QStringLiteral("[APP]\r\nDualCurrency=1\r\n[CURRENCY]\r\nEUROFACTOR=1.95583\r\n"));
    EXPECT_EQ(TotalText(prices), QStringLiteral("Gesamtsumme: 24.45 DM (12.50 \u20ac)"));
    prices.Currency = QStringLiteral("EUR");
    // A leading currency puts the currency before the amount.
    DealerWith(QStringLiteral("[SETTINGS]\r\nLEADINGCURRENCY=1\r\n"));
    EXPECT_EQ(TotalText(prices), QStringLiteral("Gesamtsumme: EUR 24.45"));
    // FormatAmount without further arguments takes the catalogue's currency and the dealer's
    // leading-currency setting.
    Catalogue().Info.currency = QStringLiteral("CHF");
    EXPECT_EQ(FormatAmount(3.5), QStringLiteral("CHF 3.50")) << "the catalogue's currency";
}

TEST_F(PriceTest, DeliveryAndPaymentCostsFollowTheirFees)
{
    TFeeList fees;
    // Fee 101 charges 4.95 as 9101, or 0.00 as 9100 when free; fee 201's anti product is 0.
    fees.Add(Fee(101, 4.95, "9101", 0.00, "9100"));
    fees.Add(Fee(201, 6.50, "9201", 0.00, "0"));
    TFakeVoucher shipping;
    shipping.GrantsFreeShipping = true;
    TFakeVoucher none;

    const struct {
        const char* What;
        TMethod Method;
        TPriceVoucher* Voucher;
        double Amount;
        const char* Product;
    } deliveries[] = {
        {"fee", {3.00, 101, false}, nullptr, 4.95, "9101"},
        {"fee, free method", {3.00, 101, true}, nullptr, 0.00, "9100"},
        {"fee, free-shipping voucher", {3.00, 101, false}, &shipping, 0.00, "9100"},
        {"fee, voucher without free shipping", {3.00, 101, false}, &none, 4.95, "9101"},
        {"no fee", {3.00, 0, false}, &shipping, 3.00, "0"},
        {"no fee, free method", {3.00, 0, true}, nullptr, 0.00, "0"},
        {"a fee that does not exist", {3.00, 777, false}, nullptr, 3.00, "0"},
    };
    // With a fee, a free method or a free-shipping voucher switches to the fee's anti price and
    // product. Without a usable fee, the method's own 3.00 is charged as product 0, or 0.00 if the
    // method is free, whatever the voucher. DeliveryCost must match DeliveryCharge's amount.
    for (const auto& d : deliveries) {
        const TMethodCost cost = DeliveryCharge(d.Method, fees, d.Voucher);
        EXPECT_NEAR(cost.Amount, d.Amount, 1e-9) << d.What;
        EXPECT_EQ(cost.ProductId, QLatin1String(d.Product)) << d.What;
        EXPECT_NEAR(DeliveryCost(d.Method, fees, d.Voucher), d.Amount, 1e-9) << d.What;
    }

    // Payment follows its fee the same way and falls back to the method's 2.00 for id 0 or an
    // unknown id.
    EXPECT_NEAR(PaymentCost(TMethod(2.00, 201, false), fees), 6.50, 1e-9);
    EXPECT_EQ(PaymentCharge(TMethod(2.00, 201, false), fees).ProductId, "9201");
    EXPECT_NEAR(PaymentCost(TMethod(2.00, 0, false), fees), 2.00, 1e-9);
    EXPECT_NEAR(PaymentCost(TMethod(2.00, 999, false), fees), 2.00, 1e-9);
    EXPECT_EQ(PaymentCharge(TMethod(2.00, 0, false), fees).ProductId, "0");
}

TEST_F(PriceTest, OrderWeightCountsEveryCopy)
{
    Add(MakeFormat("P", 12.90, {}))->Weight = 0.25;
    Add(MakeFormat("M", 12.99, {}))->Weight = 0.45;
    Item(QStringLiteral("P"), 3);
    Item(QStringLiteral("M"), 2);
    // Items of a format not in the catalogue add no weight.
    Item(QStringLiteral("gone"), 4);
    EXPECT_NEAR(OrderWeight(ItemList()), 3 * 0.25 + 2 * 0.45, 1e-9);
}

TEST_F(PriceTest, OrderCountsNameTheFirstOffendingFormat)
{
    // F has neither bound, so 500 prints pass.
    TFormatSpecification* free = Add(MakeFormat("F", 1.00, {}));
    free->Name = QStringLiteral("Frei");
    free->OrderedCount = 500;
    TFormatSpecification* poster = Add(MakeFormat("P", 12.90, {}));
    poster->Name = QStringLiteral("Poster");
    poster->MaximumCount = 10;
    TFormatSpecification* small = Add(MakeFormat("S", 0.25, {}));
    small->Name = QStringLiteral("9 x 13");
    small->MinimumCount = 10;
    const QList<TFormatSpecification*> formats = FormatList();

    // The lines of a message are separated by carriage returns.
    const QString minimum =
        QStringLiteral("Bestellmenge f\u00fcr \u201e9 x 13\u201c:\rEs sind mindestens 10 "
                       "Abz\u00fcge erforderlich, bestellt sind 4.\rBitte passen Sie die Anzahl "
                       "an.");
    const struct {
        const char* What;
        int Posters, Small;
        bool AllFormats;
        QString Message;
    } cases[] = {
        {"within the bounds", 10, 10, false, QString()},
        {"too few", 10, 4, false, minimum},
        {"too many, then too few: the first ends the check", 11, 4, false,
         QStringLiteral("Bestellmenge f\u00fcr \u201ePoster\u201c:\rEs sind h\u00f6chstens 10 "
                        "Abz\u00fcge m\u00f6glich, bestellt sind 11.\rBitte passen Sie die "
                        "Anzahl an.")},
        {"a format without prints is no complaint", 1, 0, false, QString()},
        {"unless every format is checked", 1, 0, true,
         QString(minimum).replace(QStringLiteral("sind 4."), QStringLiteral("sind 0."))},
    };
    // Formats are checked in list order, and the first one out of bounds gives the message.
    // Without AllFormats, a format with 0 prints is skipped.
    for (const auto& c : cases) {
        poster->OrderedCount = c.Posters;
        small->OrderedCount = c.Small;
        EXPECT_EQ(OrderCountMessage(formats, c.AllFormats), c.Message) << c.What;
    }

    // The scripted answerer records each question CheckOrderCounts asks instead of showing it.
    ovo::test::TScriptedAnswerer answerer;
    poster->OrderedCount = 1;
    small->OrderedCount = 0;
    // Under the dealer's default, the 0 prints of 9 x 13 break its minimum, so the check asks once
    // and fails.
    EXPECT_FALSE(CheckOrderCounts(formats)) << "the dealer checks every format by default";
    ASSERT_EQ(answerer.Asked.size(), 1);
    EXPECT_TRUE(answerer.Asked.front().Text.contains(QStringLiteral("sind 0.")));
    // With CS_ENFORCEORDERLIMITS off, only formats with prints are checked, and 1 poster is within
    // bounds.
    DealerWith(QStringLiteral("[SETTINGS]\r\nCS_ENFORCEORDERLIMITS=0\r\n"));
    EXPECT_TRUE(CheckOrderCounts(formats));
    EXPECT_EQ(answerer.Asked.size(), 1) << "nothing to complain about";

    // Without language files the complaint has no words, and still stops the order.
    QFile::remove(Env.ProgramDir() + QStringLiteral("/lang.def"));
    ResetLanguageManager();
    small->OrderedCount = 4;
    // 4 prints of 9 x 13 still fail, and a second question is asked.
    EXPECT_FALSE(CheckOrderCounts(formats));
    EXPECT_EQ(answerer.Asked.size(), 2);
}

TEST_F(PriceTest, OrderFormatsAreTheChoicesAndEveryOtherOrderedFormat)
{
    TFormatSpecification* print = Add(MakeFormat("10", 0.30, {}));
    auto posterA = MakeFormat("PA", 12.90, {});
    posterA->Category1 = QStringLiteral("Poster");
    posterA->Category2 = QStringLiteral("40 x 60");
    auto posterB = MakeFormat("PB", 16.90, {});
    posterB->Category1 = QStringLiteral("Poster");
    posterB->Category2 = QStringLiteral("50 x 70");
    // Both posters share Category1, so the choice list has one entry for them next to the print
    // format.
    TFormatSpecification* first = Add(std::move(posterA));
    TFormatSpecification* second = Add(std::move(posterB));
    ASSERT_EQ(Catalogue().ChoiceList.size(), 2) << "one entry for the category";
    // Of a category only its first format is offered, until an item of another of its formats is
    // ordered.
    EXPECT_EQ(OrderFormats(Catalogue()), (QList<TFormatSpecification*>{print, first}));

    Item(QStringLiteral("PB"), 2);
    EXPECT_EQ(OrderFormats(Catalogue()), (QList<TFormatSpecification*>{print, first, second}));
    TOrderGoods goods{OrderFormats(Catalogue()), ItemList(), nullptr, nullptr};
    // PB's items are charged at PB's 16.90, not at the price of the category's first format.
    EXPECT_NEAR(GoodsTotal(goods), 2 * 16.90, 1e-9) << "priced at its own price";
}

TEST_F(PriceTest, OrderPricesComeFromTheCatalogueAndTheDealer)
{
    // The minimum order value comes from the client configuration, written with a decimal comma.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/clientconfig.xml"),
                  "<DATA><SETTINGS><CS_MINORDERVALUE><VALUE>5,00</VALUE></CS_MINORDERVALUE>"
                  "</SETTINGS></DATA>");
    // Formate.inf carries the currency and the order costs, with both decimal points and commas,
    // plus one format.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                  "[INFO]\r\ncurrency=EUR\r\npricetransfer=1.50\r\npriceshipping=4,95\r\n"
                  "startshippingcosts=3.95\r\nstartpaymentcosts=0.50\r\n"
                  "[1]\r\nid=1\r\nprice=1\r\n");
    Individualization(true);
    ResetCatalogue();
    // The catalogue is reset so it loads the files just written.
    ASSERT_TRUE(Catalogue().LoadCatalogue());
    const TOrderPrices prices = TOrderPrices::FromCatalogue(Catalogue());
    EXPECT_DOUBLE_EQ(prices.FlatFee, 1.50);
    EXPECT_DOUBLE_EQ(prices.ShippingPrice, 4.95);
    EXPECT_DOUBLE_EQ(prices.StartShippingCosts, 3.95);
    EXPECT_DOUBLE_EQ(prices.StartPaymentCosts, 0.50);
    EXPECT_EQ(prices.Currency, QStringLiteral("EUR"));
    EXPECT_DOUBLE_EQ(prices.MinimumOrderValue, 5.00);
    // Nothing is ordered, so the goods total starts at 0.
    EXPECT_DOUBLE_EQ(prices.GoodsTotal, 0);
}
