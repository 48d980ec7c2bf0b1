/*
 * Tests the store front locator against a demo lab. It loads the country list and keeps it in a
 * file, searches store fronts by mail or by pickup, and chooses one of the found store fronts by
 * index. A failed request or a bad answer must leave no store fronts. Each test starts its own lab
 * and owns a locator; TearDown resets the shared locator state before the base fixture tears down.
 */
#include "QX4Fixture.h"

#include "transmission/UQX4Exchange.h"
#include "transmission/USFLManager.h"

using namespace ovo;
using namespace ovo::test;

namespace {

// The store front locator against a strict demo lab.
class SFLManager : public QX4Test {
protected:
    void TearDown() override
    {
        // Clears the locator state that outlives this instance, so the next test starts with
        // nothing loaded.
        ResetSFLManager();
        QX4Test::TearDown();
    }

    TSFLManager Locator;
};

QStringList Names(const QList<TStoreFrontAddress>& fronts)
{
    QStringList names;
    for (const TStoreFrontAddress& front : fronts)
        names.append(front.Name);
    return names;
}

TEST_F(SFLManager, OffersOnlyCountriesWithStoreFrontsAndKeepsTheCountryList)
{
    StartLab();
    // Store front countries are loaded first, so OfferedCountries can narrow the four countries
    // down to the two that have store fronts.
    Locator.LoadStoreFrontCountries();
    ASSERT_TRUE(Locator.LoadCountries());
    EXPECT_EQ(Locator.Countries.size(), 4);
    EXPECT_EQ(Locator.StoreFrontCountries.size(), 2);
    QStringList offered;
    for (const TLand& land : Locator.OfferedCountries())
        offered.append(land.Iso2);
    EXPECT_EQ(offered, (QStringList{"DE", "AT"}));
    // The country list is written to this temporary file, which the second locator below reads.
    EXPECT_TRUE(QFile::exists(qx4::TmpFile(QStringLiteral("sf-land.xml"))));

    // The list kept in the folder "net" serves the next run without asking the lab.
    TSFLManager again;
    ASSERT_TRUE(again.LoadCountries());
    EXPECT_EQ(again.Countries.size(), 4);
    // Still one trace: the second locator took its list from the kept file.
    EXPECT_EQ(Traces(QStringLiteral("getAvailCountries")).size(), 1);
    // Without store front countries every country is offered.
    EXPECT_EQ(again.OfferedCountries().size(), 4);
}

TEST_F(SFLManager, MailFindsStoreFrontsAndPickupFindsTheirPickupPoints)
{
    StartLab();
    ASSERT_TRUE(Locator.LoadCountries());
    // A mail search finds store fronts with empty pickup ids.
    ASSERT_TRUE(Locator.Search(TSFLManager::MailRetrieval, -1, QString(), QString()));
    EXPECT_EQ(Names(Locator.StoreFronts), (QStringList{"Bildwerk Wien", "Foto Lindner"}));
    EXPECT_TRUE(Locator.StoreFronts[0].PickupId.isEmpty());

    ASSERT_TRUE(
        Locator.Search(TSFLManager::PickupRetrieval, 40, QStringLiteral("Wien"), QString()));
    ASSERT_EQ(Locator.StoreFronts.size(), 4);
    EXPECT_EQ(Names(Locator.StoreFronts).first(), QStringLiteral("Bildwerk Landstraße"));
    const TStoreFrontAddress& first = Locator.StoreFronts.first();
    EXPECT_EQ(first.PickupId, QStringLiteral("P1002-2"));
    EXPECT_EQ(first.VendorId, QStringLiteral("1002"));
    EXPECT_EQ(first.LandText, QStringLiteral("Österreich"));
    EXPECT_EQ(first.Zip, QStringLiteral("1030"));

    // With four store fronts the valid indexes are 0 to 3, so 4 is refused and nothing is chosen.
    EXPECT_FALSE(Locator.Choose(4));
    EXPECT_FALSE(Locator.Chosen);
    // Choosing the last entry copies it to ChosenStoreFront and takes its vendor id.
    ASSERT_TRUE(Locator.Choose(3));
    EXPECT_TRUE(Locator.Chosen);
    EXPECT_EQ(Locator.VendorId, QStringLiteral("1001"));
    EXPECT_EQ(Locator.ChosenStoreFront.Name, Locator.StoreFronts[3].Name);
}

TEST_F(SFLManager, FailedSearchOrBadAnswersFindNothing)
{
    StartLab({QStringLiteral("--fault"), QStringLiteral("500"), QStringLiteral("--fault-count"),
              QStringLiteral("99"), QStringLiteral("--fault-path"),
              QStringLiteral("getStorefronts")});
    // With every getStorefronts request failing, Search returns false and the list stays empty.
    EXPECT_FALSE(Locator.Search(TSFLManager::MailRetrieval, -1, QString(), QString()));
    EXPECT_TRUE(Locator.StoreFronts.isEmpty());

    // A truncated answer, an empty answer and a store front without a number each leave the list
    // empty.
    for (const QByteArray& answer :
         {QByteArray("<DATA><STOREFRONTS><STOREFRONT>"), QByteArray(),
          QByteArray("<DATA><STOREFRONTS><STOREFRONT><NAME>Ohne Nummer</NAME></STOREFRONT>"
                     "</STOREFRONTS></DATA>")}) {
        Locator.ReadStoreFronts(answer);
        EXPECT_TRUE(Locator.StoreFronts.isEmpty()) << answer.toStdString();
    }
}

} // namespace
