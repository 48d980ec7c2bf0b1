/*
 * Loads the delivery and payment method lists from a local lab server, both through the order
 * service and through the lab's older scripts, and compares the results. Each test starts a
 * TLabServer and configures the client for it. UseScripts then reinstalls the demo so that
 * UsesOrderService is false. The managers reached through DeliveryMethodManager() and
 * PaymentMethodManager() are reset in TearDown, so lists loaded in one test do not reach the next.
 * The parameterised suite injects faults into getShippingInfo and checks the exception type and
 * Kind each list raises.
 */
#include "QX4Fixture.h"

#include "catalogue/UFees.h"
#include "ordering/UWizardFailures.h"
#include "transmission/UMethodManagers.h"
#include "transmission/UTransmissionOrder.h"

#include <functional>

using namespace ovo;
using namespace ovo::test;

namespace {

// The delivery and payment methods of a dealer without vendor, from the lab's script.
class MethodScripts : public QX4Test {
protected:
    void SetUp() override
    {
        // The fee list from the demo lab is passed to every Load call in these tests.
        Fees.LoadFees(QString(), QStringLiteral(OVO_DEMO_LAB "/net/Fees.xml"));
    }
    void TearDown() override
    {
        // Resetting both managers keeps loaded methods and their reload state from carrying into
        // the next test.
        ResetDeliveryMethodManager();
        ResetPaymentMethodManager();
        QX4Test::TearDown();
    }

    TLabServer& StartScriptLab(bool strict, const QStringList& arguments = {})
    {
        TLabServer::TOptions options;
        options.Strict = strict;
        options.Arguments = arguments;
        // The server is held in Lab so it runs until the fixture ends. If it fails to start, only
        // a failure is recorded, with its output attached.
        Lab = std::make_unique<TLabServer>(options);
        EXPECT_TRUE(Lab->Running()) << Lab->Output().toStdString();
        // Configure aims the client at the lab first; UseScripts then reinstalls the demo so the
        // same URL is reached through the scripts.
        Configure(Lab->Url());
        UseScripts();
        return *Lab;
    }

    // The same lab, reached through its older scripts.
    void UseScripts()
    {
        // Lab id 730 set here is what the trace checks later expect as labid=730 in every script
        // query.
        InstallQuietDemo(Env, QStringLiteral("LABID=730\r\n[UPDATE]\r\nAppBaseURL=") + Lab->Url()
                                  + QStringLiteral("\r\n[SETTINGS]\r\n"));
        ResetIndividualization();
        // This helper returns void, so a failed assertion ends only the helper and the caller
        // carries on.
        ASSERT_FALSE(UsesOrderService());
    }

    QString UpdateInf() const
    {
        // update.inf holds the last script answer. The route test deletes it before loading
        // through the scripts, so its content shows a fresh fetch.
        return DataFolder(QStringLiteral("net")) + QStringLiteral("/update.inf");
    }

    TFeeList Fees;
};

// What the customer sees and the transmission bills of each method.
QStringList Listed(const QList<TDeliveryMethod>& methods)
{
    // Each method is joined into one string so that a list comparison prints the first differing
    // method in full. Name and Description share one arg call, which fills %3 and %4.
    QStringList listed;
    for (const TDeliveryMethod& m : methods)
        listed.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                          .arg(m.Id)
                          .arg(m.Kind)
                          .arg(m.Name, m.Description)
                          .arg(m.Price)
                          .arg(m.Fee)
                          .arg(m.FreeShipping));
    return listed;
}

QStringList Listed(const QList<TPaymentMethod>& methods)
{
    QStringList listed;
    for (const TPaymentMethod& m : methods)
        listed.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7%8%9")
                          .arg(m.Id)
                          .arg(m.Kind)
                          .arg(m.Name, m.Description)
                          .arg(m.Price)
                          .arg(m.FeeId())
                          .arg(m.RequireCSC)
                          .arg(m.RequireValidFrom)
                          .arg(m.IsCreditCard));
    return listed;
}

// The script lists what the order service lists, at home (with pickup) and abroad (without);
// its answer is kept as update.inf and the payment methods are asked for the delivery method.
TEST_F(MethodScripts, ScriptsListTheMethodsOfTheOrderService)
{
    StartScriptLab(true);
    struct TRoute {
        int Source, Destination, Delivery;
        bool Pickup;
    };
    // The home route uses delivery method 2 and offers pickup; the route to 40 uses method 11 and
    // has none. Each pass loads through the service first to get the expected lists.
    for (const TRoute& route : {TRoute{276, 276, 2, true}, TRoute{276, 40, 11, false}}) {
        const QString where = QStringLiteral("%1 to %2").arg(route.Source).arg(route.Destination);
        Configure(Lab->Url());
        // The same arguments are used on both paths, so any difference comes from the protocol
        // alone.
        DeliveryMethodManager().Load(route.Source, route.Destination, 0.25, 12.5, Fees);
        PaymentMethodManager().Load(route.Source, route.Destination, route.Delivery, Fees);
        const QStringList serviceDelivery = Listed(DeliveryMethodManager().Methods);
        const QStringList servicePayment = Listed(PaymentMethodManager().Methods);
        ASSERT_FALSE(serviceDelivery.isEmpty()) << where.toStdString();
        // Both managers are reset and update.inf is removed so the script load cannot reuse the
        // service result.
        ResetDeliveryMethodManager();
        ResetPaymentMethodManager();
        QFile::remove(UpdateInf());

        UseScripts();
        TDeliveryMethodManager& delivery = DeliveryMethodManager();
        delivery.Load(route.Source, route.Destination, 0.25, 12.5, Fees);
        EXPECT_EQ(Listed(delivery.Methods), serviceDelivery) << where.toStdString();
        EXPECT_EQ(delivery.NoPickupMethod, !route.Pickup) << where.toStdString();
        EXPECT_EQ(delivery.LastDestination, route.Destination);
        EXPECT_TRUE(ReadTextFile(UpdateInf()).contains(QStringLiteral("<DeliveryMethods>")));
        // The query sends an empty vendorid, as a dealer without vendor does.
        EXPECT_TRUE(LastTrace(QStringLiteral("getShippingInfo"))
                        .contains(QStringLiteral("?labid=730&task=deliverymethods&sourceid=%1"
                                                 "&destid=%2&vendorid=&")
                                      .arg(route.Source)
                                      .arg(route.Destination)))
            << LastTrace(QStringLiteral("getShippingInfo")).toStdString();

        TPaymentMethodManager& payment = PaymentMethodManager();
        payment.Load(route.Source, route.Destination, route.Delivery, Fees);
        EXPECT_EQ(Listed(payment.Methods), servicePayment) << where.toStdString();
        EXPECT_FALSE(payment.NoDataEntryMethod);
        // Right after a load with the same source, destination and delivery method, NeedsReload is
        // false, so a repeated request would not fetch again.
        EXPECT_FALSE(payment.NeedsReload(route.Source, route.Destination, route.Delivery));
        EXPECT_TRUE(ReadTextFile(UpdateInf()).contains(QStringLiteral("<PaymentMethods>")));
        EXPECT_TRUE(LastTrace(QStringLiteral("getShippingInfo"))
                        .contains(QStringLiteral("?labid=730&task=paymentmethods&sourceid=%1"
                                                 "&destid=%2&delmethod=%3&vendorid=&")
                                      .arg(route.Source)
                                      .arg(route.Destination)
                                      .arg(route.Delivery)))
            << LastTrace(QStringLiteral("getShippingInfo")).toStdString();
    }
}

// Connection selects which exception type is expected. DeliveryKind and PaymentKind are the Kind
// values the two lists' exceptions must carry.
struct TFailureCase {
    const char* Name;
    bool Strict;
    QStringList Arguments;
    int Source;
    bool Connection; // else the answer could not be read
    int DeliveryKind, PaymentKind;
};

class FailingMethodScripts : public MethodScripts,
                             public ::testing::WithParamInterface<TFailureCase> {};

// A lab that cannot answer gives each list its own failure; the methods stay as they were.
TEST_P(FailingMethodScripts, NameTheirList)
{
    const TFailureCase& c = GetParam();
    StartScriptLab(c.Strict, c.Arguments);
    // Each load is mapped to a pair: whether a connection exception was thrown, and its Kind. A
    // load that throws neither gives (false, 0), which matches no case, so the expectation fails.
    const auto failure = [](const std::function<void()>& load) {
        try {
            load();
        } catch (const EInternetConnectionException& failure) {
            return std::pair(true, failure.Kind);
        } catch (const EXMLParseException& failure) {
            return std::pair(false, failure.Kind);
        }
        return std::pair(false, 0);
    };
    EXPECT_EQ(failure([&] { DeliveryMethodManager().Load(c.Source, 276, 1, 1, Fees); }),
              std::pair(c.Connection, c.DeliveryKind));
    EXPECT_EQ(failure([&] { PaymentMethodManager().Load(c.Source, 276, 1, Fees); }),
              std::pair(c.Connection, c.PaymentKind));
    // Nothing was loaded before, so "as they were" means an empty delivery list with
    // NoPickupMethod set, and a payment manager that still needs a reload.
    EXPECT_TRUE(DeliveryMethodManager().Methods.isEmpty());
    EXPECT_TRUE(DeliveryMethodManager().NoPickupMethod);
    EXPECT_TRUE(PaymentMethodManager().NeedsReload(c.Source, 276, 1));
}

// Fault options aimed at getShippingInfo. The value after --fault comes last, so each case appends
// its mode.
const QStringList ScriptFault{QStringLiteral("--fault-count"), QStringLiteral("99"),
                              QStringLiteral("--fault-path"), QStringLiteral("getShippingInfo"),
                              QStringLiteral("--fault")};

// A 500, a dropped connection and the lab's marker give connection exceptions with Kind 3 for
// delivery and 4 for payment. An HTML page gives parse exceptions with Kind 5 for both. The last
// lambda turns each case's Name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Labs, FailingMethodScripts,
    ::testing::Values(
        TFailureCase{"ServerError", true, ScriptFault + QStringList{"500"}, 276, true, 3, 4},
        TFailureCase{"BrokenConnection", true, ScriptFault + QStringList{"close"}, 276, true, 3, 4},
        // The lab's failure marker: it knows no source country "-1".
        TFailureCase{"ErrorMarker", false, {}, -1, true, 3, 4},
        TFailureCase{"HtmlPage", true, ScriptFault + QStringList{"html"}, 276, false, 5, 5}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
