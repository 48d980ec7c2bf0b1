/*
 * Tests the four lists the order wizard gets from a lab: payment countries, delivery countries,
 * delivery methods and payment methods. The WizardLists tests run each manager's Load against a
 * running demo lab, then check the parsed fields and when NeedsReload asks for a fresh load. They
 * rely on the fee list loaded in SetUp and on the shared managers being reset in TearDown, so that
 * lists and Reload flags from one test never reach the next. The WizardAnswers tests call the
 * parse functions directly on hand-made XML and check the Kind code carried by the exceptions they
 * throw.
 */
#include "QX4Fixture.h"

#include "catalogue/UFees.h"
#include "ordering/UWizardFailures.h"
#include "transmission/UCountriesManagers.h"
#include "transmission/UMethodManagers.h"

#include <functional>

using namespace ovo;
using namespace ovo::test;

namespace {

// The countries and methods the order wizard offers, as a strict demo lab lists them.
class WizardLists : public QX4Test {
protected:
    void SetUp() override
    {
        // The demo lab's fee file is the list the method tests price against; WizardMethod
        // resolves fee articles from it, such as product 9101 for parcel delivery.
        Fees.LoadFees(QString(), QStringLiteral(OVO_DEMO_LAB "/net/Fees.xml"));
    }
    void TearDown() override
    {
        // The managers come from accessor functions that hand out the same object on every call,
        // so each is reset here or its loaded lists would carry into the next test.
        ResetPaymentCountriesManager();
        ResetDeliveryCountriesManager();
        ResetDeliveryMethodManager();
        ResetPaymentMethodManager();
        QX4Test::TearDown();
    }

    // Kept apart from the local TFeeList in the payment-countries test, so that test can see what
    // Load itself fills in.
    TFeeList Fees;
};

// No lab is started for these tests; they only feed literal bytes to the parse functions.
class WizardAnswers : public OvoTest {};

// Collects each Iso2 in list order, so a comparison checks the order as well as the members; it
// serves both TSourceCountry and TDeliveryCountry lists.
template <typename Country> QStringList Codes(const QList<Country>& countries)
{
    QStringList codes;
    for (const Country& country : countries)
        codes.append(country.Iso2);
    return codes;
}

TEST_F(WizardLists, PaymentCountriesCarryTheirFieldsAndTheStatesOfTheUsa)
{
    StartLab();
    TPaymentCountriesManager& manager = PaymentCountriesManager();
    // NeedsReload is true before any load, false after one, and true again once Reload is set, as
    // checked at the end of the test.
    EXPECT_TRUE(manager.NeedsReload());
    TFeeList fees;
    // An empty fee list goes in; the FindFee(202) check below shows that Load fills it from the
    // lab.
    manager.Load(&fees);
    EXPECT_FALSE(manager.NeedsReload());
    EXPECT_EQ(Codes(manager.Countries), (QStringList{"DE", "AT", "CH", "US"}));
    EXPECT_EQ(manager.Names()[1], QStringLiteral("Österreich"));
    EXPECT_TRUE(QFile::exists(DataFolder(QStringLiteral("net")) + QStringLiteral("/pc.xml")));
    // The fee list comes fresh from the lab before the countries.
    EXPECT_TRUE(fees.FindFee(202));

    // FindLand looks a country up by its numeric id, such as 276, 756 or 840, and gives null for
    // an id the lab did not list, such as 4711.
    const TSourceCountry* germany = FindLand(manager.Countries, 276);
    ASSERT_TRUE(germany);
    EXPECT_EQ(germany->ZipLength, 5);
    EXPECT_EQ(germany->ZipType, 1);
    EXPECT_FALSE(germany->HasStates);
    EXPECT_TRUE(germany->States.isEmpty());
    EXPECT_EQ(FindLand(manager.Countries, 756)->ZipLength, 4);

    const TSourceCountry* usa = FindLand(manager.Countries, 840);
    ASSERT_TRUE(usa);
    EXPECT_TRUE(usa->HasStates);
    EXPECT_EQ(usa->AddressType, 2);
    ASSERT_EQ(usa->States.size(), 15);
    EXPECT_EQ(usa->States[3].Id, QStringLiteral("CA"));
    EXPECT_EQ(usa->States[3].Name, QStringLiteral("California"));
    // The state map is keyed by the country id as text, so "840" holds the same 15 states that are
    // attached to the USA entry.
    EXPECT_EQ(manager.States.value(QStringLiteral("840")).size(), 15);
    EXPECT_FALSE(FindLand(manager.Countries, 4711));

    manager.Reload = true;
    EXPECT_TRUE(manager.NeedsReload());
}

TEST_F(WizardLists, DeliveryCountriesFollowTheSourceCountry)
{
    StartLab();
    TDeliveryCountriesManager& manager = DeliveryCountriesManager();
    // The delivery list belongs to one source country: after loading 276, source 840 needs a
    // reload, and once 840 is loaded, 276 needs one again.
    EXPECT_TRUE(manager.NeedsReload(276));
    manager.Load(276);
    EXPECT_EQ(Codes(manager.Countries), (QStringList{"DE", "AT", "CH"}));
    EXPECT_FALSE(manager.NeedsReload(276));
    EXPECT_TRUE(manager.NeedsReload(840));
    manager.Load(840);
    ASSERT_EQ(Codes(manager.Countries), QStringList{"US"});
    EXPECT_EQ(manager.Countries[0].States.size(), 15);
    EXPECT_TRUE(manager.Countries[0].HasStates);
    EXPECT_TRUE(manager.NeedsReload(276));
    manager.Reload = true;
    EXPECT_TRUE(manager.NeedsReload(840));
}

TEST_F(WizardLists, DeliveryMethodsWithTheirCostsAndFeeArticles)
{
    StartLab();
    TDeliveryMethodManager& manager = DeliveryMethodManager();
    // A domestic order, 276 to 276, gets three methods including pickup; the default is index 1,
    // which is the pickup method, and the weight 0.25 is kept as LastWeight.
    manager.Load(276, 276, 0.25, 12.5, Fees);
    ASSERT_EQ(manager.Methods.size(), 3);
    EXPECT_FALSE(manager.NoPickupMethod);
    EXPECT_EQ(manager.DefaultIndex(), 1);
    EXPECT_EQ(manager.LastWeight, 0.25);
    // A method's name carries its formatted price in brackets, for example "Paketversand (" +
    // FormatAmount(4.95) + ")".
    EXPECT_EQ(manager.Names()[0],
              QStringLiteral("Paketversand (") + FormatAmount(4.95) + QStringLiteral(")"));
    EXPECT_EQ(manager.Names()[1].left(6), QStringLiteral("Abholu"));
    EXPECT_EQ(manager.Methods[1].Description, QStringLiteral("Abholung bei Ihrem Händler"));

    struct TCharge {
        int Kind;
        double Amount;
        const char* Product;
    };
    // Per method, the kind, the charge and the fee product it is billed under; pickup costs
    // nothing and is billed under product "0".
    const TCharge expected[] = {{1, 4.95, "9101"}, {2, 0.0, "0"}, {3, 9.95, "9102"}};
    for (int i = 0; i < 3; ++i) {
        const TWizardMethod sent = manager.Methods[i].WizardMethod(Fees);
        EXPECT_EQ(sent.Id, QString::number(i + 1));
        EXPECT_EQ(sent.Kind, expected[i].Kind);
        EXPECT_DOUBLE_EQ(sent.Charge.Amount, expected[i].Amount);
        EXPECT_EQ(sent.Charge.ProductId, QLatin1String(expected[i].Product));
        EXPECT_FALSE(sent.TakesCardData);
    }

    // Abroad there is no pickup; the methods price themselves without a fee article.
    manager.Load(276, 40, 0.25, 12.5, Fees);
    // For destination 40 the pickup method is gone, so NoPickupMethod is set and the default falls
    // back to index 0.
    ASSERT_EQ(manager.Methods.size(), 2);
    EXPECT_TRUE(manager.NoPickupMethod);
    EXPECT_EQ(manager.DefaultIndex(), 0);
    // The price is worked out from the method and the fee list, even though its charge names no
    // fee product.
    EXPECT_DOUBLE_EQ(DeliveryCost(manager.Methods[0], Fees), 12.90);
    EXPECT_EQ(manager.Methods[0].WizardMethod(Fees).Charge.ProductId, QStringLiteral("0"));
}

TEST_F(WizardLists, PaymentMethodsAndWhenTheyAreAskedForAgain)
{
    StartLab();
    TPaymentMethodManager& manager = PaymentMethodManager();
    // Payment methods are cached per source, destination and delivery method, so the manager
    // starts with nothing loaded for 276, 276, 1.
    EXPECT_TRUE(manager.NeedsReload(276, 276, 1));
    manager.Load(276, 276, 1, Fees);
    ASSERT_EQ(manager.Methods.size(), 3);
    EXPECT_FALSE(manager.NoDataEntryMethod);
    EXPECT_EQ(manager.Names()[0],
              QStringLiteral("Rechnung (") + FormatAmount(1.5) + QStringLiteral(")"));
    // Kind 4 is a credit card that asks for the CSC but not for a valid-from date, and its wizard
    // method takes card data.
    const TPaymentMethod& card = manager.Methods[1];
    EXPECT_EQ(card.Kind, 4);
    EXPECT_TRUE(card.RequireCSC);
    EXPECT_TRUE(card.IsCreditCard);
    EXPECT_FALSE(card.RequireValidFrom);
    EXPECT_TRUE(card.WizardMethod(Fees).TakesCardData);
    const TWizardMethod invoice = manager.Methods[0].WizardMethod(Fees);
    EXPECT_DOUBLE_EQ(invoice.Charge.Amount, 1.5);
    EXPECT_EQ(invoice.Charge.ProductId, QStringLiteral("9202"));
    EXPECT_FALSE(invoice.TakesCardData);
    EXPECT_EQ(manager.Methods[2].WizardMethod(Fees).Kind, TWizardMethod::DirectDebitKind);

    struct TCase {
        int Source, Destination, Delivery;
        bool Reload;
    };
    // Reload is needed as soon as any one of the three keys differs from the last load, for
    // example source 40 instead of 276.
    for (const TCase& c : {TCase{276, 276, 1, false}, TCase{40, 276, 1, true},
                           TCase{276, 40, 1, true}, TCase{276, 276, 2, true}})
        EXPECT_EQ(manager.NeedsReload(c.Source, c.Destination, c.Delivery), c.Reload)
            << c.Source << " " << c.Destination << " " << c.Delivery;
    manager.Reload = true;
    EXPECT_TRUE(manager.NeedsReload(276, 276, 1));
}

// A lab that cannot be asked gives each list its own failure; the lists stay as they were.
TEST_F(WizardLists, FailingRequestsNameTheirList)
{
    // Each request is answered with status 500, and a fault count of 99 covers all four loads.
    StartLab({QStringLiteral("--fault"), QStringLiteral("500"), QStringLiteral("--fault-count"),
              QStringLiteral("99")});
    // Returns the Kind of the connection failure, or 0 if the load went through; any other
    // exception type escapes and fails the test.
    const auto kindOf = [](const std::function<void()>& load) {
        try {
            load();
        } catch (const EInternetConnectionException& failure) {
            return failure.Kind;
        }
        return 0;
    };
    // The kinds number the lists in order: 1 payment countries, 2 delivery countries, 3 delivery
    // methods, 4 payment methods.
    EXPECT_EQ(kindOf([] { PaymentCountriesManager().Load(nullptr); }), 1);
    EXPECT_EQ(kindOf([] { DeliveryCountriesManager().Load(276); }), 2);
    EXPECT_EQ(kindOf([this] { DeliveryMethodManager().Load(276, 276, 1, 1, Fees); }), 3);
    EXPECT_EQ(kindOf([this] { PaymentMethodManager().Load(276, 276, 1, Fees); }), 4);
    EXPECT_TRUE(PaymentCountriesManager().NeedsReload());
    EXPECT_TRUE(DeliveryCountriesManager().NeedsReload(276));
    EXPECT_TRUE(DeliveryMethodManager().NoPickupMethod);
}

TEST_F(WizardLists, ServicePausePassesThroughUnchanged)
{
    // Status 666, and only on the getPaymentCountries request, comes out as the service-pause
    // exception rather than as a connection failure of kind 1.
    StartLab({QStringLiteral("--fault"), QStringLiteral("status:666"),
              QStringLiteral("--fault-path"), QStringLiteral("getPaymentCountries")});
    EXPECT_THROW(PaymentCountriesManager().Load(nullptr), EServiceTemporaryUnavailableException);
}

// Answers the lab should never give: each is refused with the list's code, none crashes.
TEST_F(WizardAnswers, BadAnswersRaiseTheParseFailureOfTheirList)
{
    // A minimal answer with status code 0; "broken" then ends inside an unclosed Source element.
    const QByteArray head = "<?xml version=\"1.0\"?><DATA><STATUS><CODE>0</CODE></STATUS>";
    const QByteArray broken = head + "<DeliveryCountries><Source>";
    TFeeList fees;
    TStateMap states;
    const auto kindOf = [](const std::function<void()>& parse) {
        try {
            parse();
        } catch (const EXMLParseException& failure) {
            return failure.Kind;
        }
        return 0;
    };
    struct TCase {
        const char* Name;
        std::function<void()> Parse;
        int Kind;
    };
    // One method has PaymentMethodKind 0 and the other has no kind at all, so neither is usable
    // and the answer counts as empty.
    const QByteArray kindZero =
        head
        + "<PaymentMethods><PaymentMethod><ID>1</ID><Name>Bar</Name>"
          "<PaymentMethodKind><ID>0</ID></PaymentMethodKind></PaymentMethod>"
          "<PaymentMethod><ID>2</ID><Name>Scheck</Name></PaymentMethod>"
          "</PaymentMethods></DATA>";
    // Malformed XML raises its list's code (1, 2, or 4 for both method lists), while well-formed
    // XML that yields nothing usable raises 5.
    const TCase cases[] = {
        {"brokenPaymentCountries", [&] { ParsePaymentCountries(broken, states); }, 1},
        {"brokenDeliveryCountries", [&] { ParseDeliveryCountries(broken, 276, states); }, 2},
        {"brokenDeliveryMethods", [&] { ParseDeliveryMethods("<DATA><", fees); }, 4},
        {"brokenPaymentMethods", [&] { ParsePaymentMethods("", fees); }, 4},
        {"noSource", [&] { ParsePaymentCountries(head + "</DATA>", states); }, 5},
        {"otherSourceOnly",
         [&] {
             // The only source in this answer is 40 while 276 is asked for, so no destination is
             // usable.
             ParseDeliveryCountries(head
                                        + "<DeliveryCountries><Source><Country>40</Country>"
                                          "<Dest><Country>40</Country></Dest></Source>"
                                          "</DeliveryCountries></DATA>",
                                    276, states);
         },
         5},
        {"noDeliveryMethod",
         [&] { ParseDeliveryMethods(head + "<DeliveryMethods/></DATA>", fees); }, 5},
        {"paymentKindZeroOnly", [&] { ParsePaymentMethods(kindZero, fees); }, 5},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(kindOf(c.Parse), c.Kind) << c.Name;
}

TEST_F(WizardAnswers, MissingElementsKeepTheirDefaults)
{
    TStateMap states;
    // The ZipLength "vier" does not parse, so the country keeps its defaults: zip length 5, zip
    // type 2, address type 1.
    const QList<TSourceCountry> countries = ParsePaymentCountries(
        "<DATA><CountryStates><Country><ID>9</ID><State><ID></ID><Name>Leer</Name></State>"
        "</Country></CountryStates><DeliveryCountries><Source><Country>9</Country>"
        "<ZipLength>vier</ZipLength></Source></DeliveryCountries></DATA>",
        states);
    ASSERT_EQ(countries.size(), 1);
    EXPECT_EQ(countries[0].Id, 9);
    EXPECT_EQ(countries[0].ZipLength, 5);
    EXPECT_EQ(countries[0].ZipType, 2);
    EXPECT_EQ(countries[0].AddressType, 1);
    EXPECT_FALSE(countries[0].HasStates);
    EXPECT_TRUE(countries[0].Name.isEmpty());
    // A state without an id is not kept, and a country without states gets no entry.
    EXPECT_TRUE(states.isEmpty());

    TFeeList fees;
    // The comma in "3,50" leaves the price at 0 and the fee "x" leaves the fee at 0; both "$PRICE"
    // and "$Price" are replaced with the formatted price.
    const QList<TDeliveryMethod> methods = ParseDeliveryMethods(
        "<DATA><DeliveryMethods><DeliveryMethod><ID>7</ID><Name>Kurier $PRICE</Name>"
        "<Shippingcosts>3,50</Shippingcosts><Fee>x</Fee></DeliveryMethod>"
        "<DeliveryMethod><ID>8</ID><Name>Bote $Price</Name><Shippingcosts>2.5</Shippingcosts>"
        "</DeliveryMethod></DeliveryMethods></DATA>",
        fees);
    ASSERT_EQ(methods.size(), 2);
    EXPECT_EQ(methods[0].Price, 0.0); // a comma is no decimal point here
    EXPECT_EQ(methods[0].Fee, 0);
    EXPECT_EQ(methods[0].Name, QStringLiteral("Kurier ") + FormatAmount(0));
    EXPECT_EQ(methods[1].Name, QStringLiteral("Bote ") + FormatAmount(2.5));
}

// Two sources in one answer: only the destinations of the one asked for count.
TEST_F(WizardAnswers, OnlyTheRequestedSourceGivesDestinations)
{
    TStateMap states;
    // The answer holds two sources; only the destinations under 276 are kept, and each destination
    // keeps its own zip length, 4 for country 756.
    const QList<TDeliveryCountry> countries = ParseDeliveryCountries(
        "<DATA><DeliveryCountries>"
        "<Source><Country>40</Country><Dest><Country>40</Country><COUNTRYISO2>AT</COUNTRYISO2>"
        "</Dest></Source>"
        "<Source><Country>276</Country><Dest><Country>276</Country><COUNTRYISO2>DE</COUNTRYISO2>"
        "</Dest><Dest><Country>756</Country><COUNTRYISO2>CH</COUNTRYISO2><ZipLength>4"
        "</ZipLength></Dest></Source></DeliveryCountries></DATA>",
        276, states);
    EXPECT_EQ(Codes(countries), (QStringList{"DE", "CH"}));
    EXPECT_EQ(countries[1].ZipLength, 4);
}

} // namespace
