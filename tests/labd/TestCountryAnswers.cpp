/*
 * Drives a strict lab through the catalogue scripts the wizard calls (payment and delivery
 * countries, delivery and payment methods, store fronts, country lists) and checks the parsed XML
 * answers. Ask posts a client request, expects HTTP 200 and a zero status code, and parses the
 * body. AskZipped writes the body to a temporary zip file and parses its one entry. Children
 * resolves a node path to its named children, and Values maps those children to one value each, in
 * order. Each expectation therefore compares ordered lists and fixes the order in which the lab
 * lists things as well as the content.
 */
#include "LabTest.h"

#include "foundation/PXmlModel.h"
#include "foundation/UZipArchive.h"

#include <QTemporaryDir>

#include <vector>

using namespace ovo;
using namespace ovo::test;

namespace {

// The countries, methods and store fronts as the wizard asks for them, from a strict lab.
class CountryAnswers : public LabTest {
protected:
    // Runs before each test, so every test of this fixture gets a lab started with Strict set.
    void SetUp() override
    {
        TLabServer::TOptions options;
        options.Strict = true;
        StartLab(options);
    }

    // The checks are EXPECTs, not ASSERTs, so a bad status is reported with the script name or
    // body and the body is still parsed. Callers assert on the returned pointer before they use
    // it.
    std::unique_ptr<TPXmlDocument> Ask(const QString& script, const QStringList& lines)
    {
        const THttpAnswer answer = Post(ClientRequest(script, Document(lines)));
        EXPECT_EQ(answer.Status, 200) << script.toStdString();
        EXPECT_EQ(StatusCode(answer), 0) << answer.Body.toStdString();
        return Parse(answer.Body);
    }

    // The single entry of a zipped answer.
    std::unique_ptr<TPXmlDocument> AskZipped(const QString& script, const QStringList& lines)
    {
        // Only the HTTP status is checked here. The body is not an XML answer but archive bytes,
        // which are saved unread.
        const THttpAnswer answer = Post(ClientRequest(script, Document(lines)));
        EXPECT_EQ(answer.Status, 200) << script.toStdString();
        // The temporary folder and the zip file are deleted when the method returns, but the entry
        // has already been copied into the parsed document by then.
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.zip")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(answer.Body);
        // The file is closed before TZipArchive opens it by name, so all written bytes are on disk
        // when the archive is read.
        file.close();
        const TZipArchive archive(file.fileName());
        EXPECT_EQ(archive.Count(), 1);
        // If entry 0 cannot be read, an empty array is parsed instead, and the EXPECT in Parse
        // reports the failure.
        return Parse(archive.Read(0).value_or(QByteArray()));
    }

    // Takes the document out of the parser by moving it. On a parse failure the raw bytes are
    // printed with the failed expectation.
    static std::unique_ptr<TPXmlDocument> Parse(const QByteArray& bytes)
    {
        TPXmlParser parser;
        EXPECT_TRUE(parser.ParseString(bytes)) << bytes.toStdString();
        return std::move(parser.Document);
    }

    // An unresolved path yields an empty list, so a missing section shows up as a list mismatch
    // rather than a crash.
    static std::vector<TPXmlNode*> Children(const TPXmlDocument& doc, const QString& path,
                                            const QString& name)
    {
        std::vector<TPXmlNode*> list;
        if (const TPXmlNode* node = doc.NodeAt(path))
            node->FindChildren(name, list);
        return list;
    }

    // Each path is resolved relative to its node, and one entry is kept per node even when empty,
    // so positions line up across calls on the same nodes.
    static QStringList Values(const std::vector<TPXmlNode*>& nodes, const QString& path)
    {
        QStringList values;
        for (const TPXmlNode* node : nodes)
            values.append(node->ValueByPath(path));
        return values;
    }

    // The common head of the method requests: vendor, client type, source 276 and the given
    // destination. The destination is passed through as text, so a non-numeric value can be tried
    // as well.
    static QStringList Methods(const QString& kind)
    {
        return {El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1")),
                El(QStringLiteral("SRCLAND"), QStringLiteral("276")),
                El(QStringLiteral("DESTLAND"), kind)};
    }
};

// The vendor and client-type fields shared by the country scripts. The locator test sends only the
// first of them.
const QStringList Vendor{El(QStringLiteral("VENDORID"), QStringLiteral("4711")),
                         El(QStringLiteral("CLIENTTYPE"), QStringLiteral("1"))};

// Every source country carries the fields the wizard reads; only the USA has states.
TEST_F(CountryAnswers, PaymentCountriesListFourCountriesAndTheStatesOfTheUsa)
{
    const auto doc = Ask(QStringLiteral("updates/getPaymentCountries"), Vendor);
    ASSERT_TRUE(doc);
    const auto sources =
        Children(*doc, QStringLiteral("/DATA/DeliveryCountries"), QStringLiteral("Source"));
    // The sources must come in exactly this order: DE, AT, CH, US.
    EXPECT_EQ(Values(sources, QStringLiteral("COUNTRYISO2")),
              (QStringList{"DE", "AT", "CH", "US"}));
    // StateField lines up with the order above, so only the fourth source (US) is flagged as
    // having states.
    EXPECT_EQ(Values(sources, QStringLiteral("StateField")), (QStringList{"0", "0", "0", "1"}));
    EXPECT_EQ(Values(sources, QStringLiteral("TargetName"))[1], QStringLiteral("Österreich"));
    // Every source must fill each field the wizard reads; an empty value fails with the field's
    // name.
    for (const TPXmlNode* source : sources)
        for (const char* field : {"Country", "TargetName", "ZipLength", "ZipType", "AddressType"})
            EXPECT_FALSE(source->ValueByPath(QString::fromLatin1(field)).isEmpty()) << field;
    const auto states =
        Children(*doc, QStringLiteral("/DATA/CountryStates"), QStringLiteral("Country"));
    // Exactly one country has a state list, and its ID must be 840.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]->ValueByPath(QStringLiteral("ID")), QStringLiteral("840"));
    std::vector<TPXmlNode*> list;
    // FindChildren returns the number of matches found, so this requires more than ten State
    // entries.
    EXPECT_GT(states[0]->FindChildren(QStringLiteral("State"), list), 10);
}

// Germany ships to its neighbours; the USA only to itself.
TEST_F(CountryAnswers, DeliveryCountriesGiveTheDestinationsOfEachSource)
{
    // SRCLAND names 276, yet the routes of source 840 are checked too, so the answer must still
    // list every source with its destinations.
    const auto doc =
        Ask(QStringLiteral("updates/getDeliveryCountries"),
            Vendor + QStringList{El(QStringLiteral("SRCLAND"), QStringLiteral("276"))});
    ASSERT_TRUE(doc);
    QHash<QString, QStringList> routes;
    for (const TPXmlNode* source :
         Children(*doc, QStringLiteral("/DATA/DeliveryCountries"), QStringLiteral("Source"))) {
        std::vector<TPXmlNode*> dests;
        source->FindChildren(QStringLiteral("Dest"), dests);
        // Keyed by the source's Country value. QHash::insert replaces on a duplicate key, so a
        // repeated source keeps only its last destination list.
        routes.insert(source->ValueByPath(QStringLiteral("Country")),
                      Values(dests, QStringLiteral("COUNTRYISO2")));
    }
    // value() gives an empty list for a missing key, so an absent source fails as a mismatch.
    EXPECT_EQ(routes.value(QStringLiteral("276")), (QStringList{"DE", "AT", "CH"}));
    EXPECT_EQ(routes.value(QStringLiteral("840")), QStringList{"US"});
}

// At home there are parcel, pickup and express; abroad no pickup, and dearer.
TEST_F(CountryAnswers, DeliveryMethodsDependOnTheDestination)
{
    struct TCase {
        const char* Dest;
        QStringList Kinds;
        QStringList Costs;
    };
    // A non-numeric destination, "Land", must get the same answer as destination 40: kinds 1 and 3
    // at 12.90 and 24.90, without kind 2.
    for (const TCase& c : {TCase{"276", {"1", "2", "3"}, {"4.95", "0.00", "9.95"}},
                           TCase{"40", {"1", "3"}, {"12.90", "24.90"}},
                           TCase{"Land", {"1", "3"}, {"12.90", "24.90"}}}) {
        const auto doc =
            Ask(QStringLiteral("updates/getDeliveryMethods"),
                Methods(QString::fromLatin1(c.Dest))
                    + QStringList{El(QStringLiteral("PRODUCTTOTAL"), QStringLiteral("12.500")),
                                  El(QStringLiteral("ORDERWEIGHT"), QStringLiteral("0.25"))});
        ASSERT_TRUE(doc);
        const auto methods = Children(*doc, QStringLiteral("/DATA/DeliveryMethods"),
                                      QStringLiteral("DeliveryMethod"));
        EXPECT_EQ(Values(methods, QStringLiteral("DeliveryKind")), c.Kinds) << c.Dest;
        EXPECT_EQ(Values(methods, QStringLiteral("Shippingcosts")), c.Costs) << c.Dest;
        // The names must still hold the literal "$price" placeholder, unreplaced by any value.
        for (const QString& name : Values(methods, QStringLiteral("Name")))
            EXPECT_TRUE(name.contains(QStringLiteral("$price"))) << name.toStdString();
    }
}

// Invoice with its fee, a card that needs its security code, and direct debit.
TEST_F(CountryAnswers, PaymentMethodsOfferInvoiceCardAndDirectDebit)
{
    const auto doc =
        Ask(QStringLiteral("updates/getPaymentMethods"),
            Methods(QStringLiteral("276"))
                + QStringList{El(QStringLiteral("DELIVERYMETHOD"), QStringLiteral("1"))});
    ASSERT_TRUE(doc);
    const auto methods =
        Children(*doc, QStringLiteral("/DATA/PaymentMethods"), QStringLiteral("PaymentMethod"));
    // The kinds are listed as 1, 4, 3, not sorted; the other lists below depend on this position.
    EXPECT_EQ(Values(methods, QStringLiteral("PaymentMethodKind/ID")),
              (QStringList{"1", "4", "3"}));
    // Only the second method, kind 4, requires the security code.
    EXPECT_EQ(Values(methods, QStringLiteral("PaymentMethodKind/RequireCSC")),
              (QStringList{"0", "1", "0"}));
    // Only the first method, kind 1, has a fee, given as 202.
    EXPECT_EQ(Values(methods, QStringLiteral("Fee")), (QStringList{"202", "0", "0"}));
}

// Mail lists the store fronts themselves; pickup lists their pickup points.
TEST_F(CountryAnswers, StoreFrontsListPickupPointsOnlyForPickup)
{
    for (const QString& sendTo : {QStringLiteral("Home"), QStringLiteral("Shop")}) {
        // Both passes ask for a zipped answer with LANDID -1, an empty ZIP and an empty CITY. Each
        // Block is joined with CRLF into a single element of the document lines, and only SENDTO
        // changes between passes.
        const auto doc = AskZipped(
            QStringLiteral("updates/getStorefronts"),
            {El(QStringLiteral("ZIPPED"), QStringLiteral("1")),
             Block(QStringLiteral("CUSTOMER"),
                   {El(QStringLiteral("LANDID"), QStringLiteral("-1")),
                    El(QStringLiteral("ZIP"), QString()), El(QStringLiteral("CITY"), QString())})
                 .join(QStringLiteral("\r\n")),
             Block(QStringLiteral("ORDER"), {El(QStringLiteral("SENDTO"), sendTo)})
                 .join(QStringLiteral("\r\n"))});
        ASSERT_TRUE(doc);
        // Pickup means SENDTO "Shop"; the answer must mark it with RESULTTYPE 1, and "Home" with
        // 0.
        const bool pickup = sendTo == QStringLiteral("Shop");
        EXPECT_EQ(doc->ValueAt(QStringLiteral("/DATA/RESULTTYPE")),
                  pickup ? QStringLiteral("1") : QStringLiteral("0"));
        const auto fronts =
            Children(*doc, QStringLiteral("/DATA/STOREFRONTS"), QStringLiteral("STOREFRONT"));
        // The same two store fronts are returned whatever SENDTO says; only their pickup lists
        // differ.
        EXPECT_EQ(Values(fronts, QStringLiteral("VENDORID")), (QStringList{"1001", "1002"}));
        for (const TPXmlNode* front : fronts) {
            std::vector<TPXmlNode*> points;
            // A front without a PICKUPS node counts as zero pickup points. So "Home" passes
            // whether the node is absent or empty, and "Shop" needs two points, each with a
            // non-empty ID.
            if (const TPXmlNode* pickups = front->FindChild(QStringLiteral("PICKUPS")))
                pickups->FindChildren(QStringLiteral("PICKUP"), points);
            EXPECT_EQ(points.size(), pickup ? 2u : 0u);
            for (const TPXmlNode* point : points)
                EXPECT_FALSE(point->ValueByPath(QStringLiteral("ID")).isEmpty());
        }
    }
}

// The countries of the store fronts and the full list with their codes.
TEST_F(CountryAnswers, CountryListsOfTheStoreFrontLocator)
{
    // Sent with no vendor fields at all, only the ZIPPED flag.
    const auto withFronts = AskZipped(QStringLiteral("updates/getAvailableCountriesOfStorefronts"),
                                      {El(QStringLiteral("ZIPPED"), QStringLiteral("1"))});
    ASSERT_TRUE(withFronts);
    // The locator's countries are given by each front's LAND value: 276, then 40.
    EXPECT_EQ(Values(Children(*withFronts, QStringLiteral("/DATA/STOREFRONTS"),
                              QStringLiteral("STOREFRONT")),
                     QStringLiteral("LAND")),
              (QStringList{"276", "40"}));
    // The full list is asked for with VENDORID alone; mid(0, 1) drops CLIENTTYPE.
    const auto all = AskZipped(
        QStringLiteral("updates/getAvailCountries"),
        Vendor.mid(0, 1) + QStringList{El(QStringLiteral("ZIPPED"), QStringLiteral("1"))});
    ASSERT_TRUE(all);
    EXPECT_EQ(Values(Children(*all, QStringLiteral("/DATA/COUNTRIES"), QStringLiteral("COUNTRY")),
                     QStringLiteral("COUNTRYISO2")),
              (QStringList{"DE", "AT", "CH", "US"}));
}

} // namespace
