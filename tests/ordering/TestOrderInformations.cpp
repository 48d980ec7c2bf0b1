/*
 * Tests TOrderInformations as a key-value store whose keys match without regard to case, the
 * subset of keys it treats as card data, and the smallest product group over an attached order's
 * items. The first two tests use a bare instance and check Get, Contains, Remove, IsCardKey and
 * ClearCardData. The fixture test registers formats through PriceTest's Add, attaches a list of
 * items together with the format list through AttachOrder, and only then reads
 * MinimumProductGroup.
 */
#include "ordering/UOrderInformations.h"

#include "PriceFixture.h"

#include <climits>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;

namespace {

// Fixture that adds a helper for registering formats that differ only in their product group.
class OrderInformationsTest : public PriceTest {
protected:
    TFormatSpecification* Grouped(const QString& key, int group)
    {
        // Registers a format with a base price of 0.10 and no tiers, then sets the group through
        // the pointer that Add returned.
        TFormatSpecification* format = Add(MakeFormat(key, 0.10, {}));
        format->ProductGroup = group;
        return format;
    }
};

} // namespace

TEST(OrderInformations, KeysAreFoundWithoutRegardToCase)
{
    TOrderInformations info;
    info.Set(QStringLiteral("CustName"), QStringLiteral("Berger"));
    info.Set(QStringLiteral("DelZip"), QStringLiteral("12345 Bayern"));
    // Integer values read back through Get as their decimal text, as the 276 and -1 cases below
    // check.
    info.SetInteger(QStringLiteral("CustLandID"), 276);
    info.SetInteger(QStringLiteral("GID"), -1);
    info.Set(QStringLiteral("CUSTNAME"), QStringLiteral("Huber")); // replaces, never adds

    // Each key is looked up exactly as written. The last two cases show that an unknown key and an
    // empty key both give an empty result.
    const struct {
        const char* Key;
        const char* Expected;
    } cases[] = {
        {"custname", "Huber"}, {"CustName", "Huber"},
        {"CUSTNAME", "Huber"}, {"delzip", "12345 Bayern"},
        {"CustLandID", "276"}, {"gid", "-1"},
        {"CustFirstName", ""}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(info.Get(QLatin1String(c.Key)), QLatin1String(c.Expected)) << c.Key;
    EXPECT_TRUE(info.Contains(QStringLiteral("CUSTLANDID")));
    // Removal also ignores case: the lower-case key drops the entry that was set as CustName and
    // then replaced as CUSTNAME.
    info.Remove(QStringLiteral("custname"));
    EXPECT_FALSE(info.Contains(QStringLiteral("CustName")));
    EXPECT_EQ(info.Get(QStringLiteral("CustName")), QString());
}

// Six card keys in mixed case plus one ordinary key. Setting ccNumber after CCNUMBER checks that a
// card key is replaced too, not duplicated.
TEST(OrderInformations, CardValuesAreClearedOnDemandAndNoOtherValue)
{
    TOrderInformations info;
    info.Set(QStringLiteral("ccName"), QStringLiteral("Eva Berger"));
    info.Set(QStringLiteral("CCNUMBER"), QStringLiteral("5555555555554444"));
    info.Set(QStringLiteral("ccValid"), QStringLiteral("12/2030"));
    info.Set(QStringLiteral("ccType"), QStringLiteral("5"));
    info.Set(QStringLiteral("ccInstitute"), QStringLiteral("Bank"));
    info.Set(QStringLiteral("ccCSC"), QStringLiteral("123"));
    info.Set(QStringLiteral("CustName"), QStringLiteral("Berger"));
    info.Set(QStringLiteral("ccNumber"), QStringLiteral("4111111111111111")); // replaced in place

    EXPECT_EQ(info.Get(QStringLiteral("ccnumber")), QStringLiteral("4111111111111111"));
    for (const char* key : {"ccName", "ccNumber", "ccValid", "ccType", "ccInstitute", "ccCSC"})
        EXPECT_TRUE(TOrderInformations::IsCardKey(QLatin1String(key))) << key;
    EXPECT_FALSE(TOrderInformations::IsCardKey(QStringLiteral("CustName")));
    // A bare "cc" is not a card key, so a key that merely starts with cc does not qualify.
    EXPECT_FALSE(TOrderInformations::IsCardKey(QStringLiteral("cc")));

    // After clearing, none of the six card keys is left, while the customer name survives.
    info.ClearCardData();
    for (const char* key : {"ccName", "ccNumber", "ccValid", "ccType", "ccInstitute", "ccCSC"})
        EXPECT_FALSE(info.Contains(QLatin1String(key))) << key;
    EXPECT_EQ(info.Get(QStringLiteral("CustName")), QStringLiteral("Berger"));
}

// Groups 7, 3, 0 and -4 are registered, plus group 1 under the key "0", which items must still not
// count.
TEST_F(OrderInformationsTest, MinimumProductGroupOfTheItemsFormats)
{
    Grouped(QStringLiteral("G7"), 7);
    Grouped(QStringLiteral("G3"), 3);
    Grouped(QStringLiteral("G0"), 0);
    Grouped(QStringLiteral("GN"), -4);
    Grouped(QStringLiteral("0"), 1); // a format that happens to carry the key "0"

    // INT_MAX is the result when no item contributes a group. Items keyed "0" or empty, and keys
    // with no format, are skipped. G7, G0, GN gives 0 because the scan ends at the 0 before GN's
    // -4, while GN placed first yields -4.
    const struct {
        const char* What;
        std::vector<const char*> Keys;
        int Expected;
    } cases[] = {
        {"empty order", {}, INT_MAX},
        {"only items without format", {"0", ""}, INT_MAX},
        {"an item of format 0 is passed over", {"G7", "0"}, 7},
        {"smallest of several", {"G7", "G3", "G7"}, 3},
        {"an unknown format is passed over", {"NOPE", "G7"}, 7},
        {"stops at 0", {"G7", "G0", "GN"}, 0},
        {"a negative group before 0 counts", {"GN", "G0"}, -4},
    };
    for (const auto& c : cases) {
        // The vector owns the items, so the raw pointers in list stay valid until AttachOrder and
        // MinimumProductGroup have run.
        std::vector<std::unique_ptr<TNodeStructure>> items;
        QList<const TNodeStructure*> list;
        for (const char* key : c.Keys) {
            auto item = std::make_unique<TNodeStructure>();
            item->FormatKey = QLatin1String(key);
            list << item.get();
            items.push_back(std::move(item));
        }
        TOrderInformations info;
        info.AttachOrder(list, FormatList());
        EXPECT_EQ(info.MinimumProductGroup(), c.Expected) << c.What;
    }
}
