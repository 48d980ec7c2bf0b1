/*
 * Exercises the lab's script protocol, the plain .php addresses the client calls for heartbeats,
 * orders, card data and shipping info, against lenient and strict labs. Fetch sends a GET with the
 * query in the address. ScriptRequest posts the query as form fields followed by the Common keys.
 * FormPost posts its own fields and moves the query into the address. Scripts::OpenOrder chains
 * getTAN, db_get_soid and openOrder, passing each answer body into the next request. StrictScripts
 * and ShippingInfo are parameterised: each case changes one detail of a client request, and the
 * strict lab must name the rule that detail breaks before the ':' of its 400 answer.
 */
#include "LabTest.h"
#include "UploadWire.h"

using namespace ovo::test;

namespace {

// A script fetched as the client fetches it, the query in the address.
THttpAnswer Fetch(int port, const QByteArray& target)
{
    // TWireRequest is used only to format the request line and headers the same way as the other
    // requests.
    TWireRequest request;
    request.Method = "GET";
    request.Target = target;
    request.Headers = {"Host: 127.0.0.1", "Cache-Control: max-age=0"};
    const QByteArray bytes = request.Bytes();
    // A GET has no body: the head alone.
    return Exchange(port, bytes.left(bytes.indexOf("Content-Length")) + "\r\n");
}

class Heartbeat : public LabTest {
protected:
    // Every query value is fixed except the TAN, which is inserted as given; spaces and '@' are
    // already percent-encoded.
    THttpAnswer Beat(const QString& tan)
    {
        return Fetch(Lab->Port(),
                     "/heartBeat.php?kind=730&vendor=Ovo%20Demo&lab=Ovo%20Lab&orderid=1&tan="
                         + tan.toUtf8() + "&email=a%40b.de&sid=0.1.0.0");
    }
};

// The answer is the next interval; each beat is counted with its order, an unknown TAN still
// gets its answer.
TEST_F(Heartbeat, AnswersTheIntervalAndCountsTheBeats)
{
    TLabServer::TOptions options;
    options.Strict = true;
    // HeartbeatAnswer is the body the lab answers each beat with, here "12".
    options.HeartbeatAnswer = QStringLiteral("12");
    StartLab(options);
    const TOrderRef order = NewOrder(Lab->Port());
    ASSERT_FALSE(order.Tan.isEmpty());
    for (int i = 0; i < 2; ++i) {
        const THttpAnswer answer = Beat(order.Tan);
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Body, "12");
    }
    // A TAN the lab does not know still gets the interval, and the order's count stays at the two
    // real beats.
    EXPECT_EQ(Beat(QStringLiteral("0BADC0DE")).Body, "12");
    EXPECT_EQ(Lab->Order(order.Tan).Beats, 2);
}

using TPairs = QList<QPair<QByteArray, QByteArray>>;

// Appended after each script's own keys in this order, with vendorid and ver2 sent empty. Dropping
// the last of them is enough for the strict lab to refuse the request.
const TPairs Common{{"vendorid", ""}, {"coopid", "1"}, {"clienttype", "1"}, {"labid", "730"},
                    {"gid", "0"},     {"lang", "DE"},  {"ver2", ""}};

// A script request as the client's exchange sends it: the query as form fields.
TWireRequest ScriptRequest(const QByteArray& path, const TPairs& keys)
{
    // ClientRequest supplies the headers; the target and all its parts are then replaced.
    TWireRequest request = ClientRequest(QString(), QString());
    request.Target = path;
    request.Parts.clear();
    // The request's own keys come first and the Common keys after them, each becoming one form
    // part.
    for (const auto& [name, value] : keys + Common)
        request.Parts.append({name, value});
    return request;
}

// A form of its own posted to the address with its query.
TWireRequest FormPost(const QByteArray& path, const TPairs& query, const TPairs& fields)
{
    // The Common parts are cleared, because only the given fields are posted. The query is
    // appended raw to the address, so values must arrive already encoded: path plus kind 730 and
    // tan X gives path?kind=730&tan=X.
    TWireRequest request = ScriptRequest(path, {});
    request.Parts.clear();
    for (const auto& [name, value] : fields)
        request.Parts.append({name, value});
    for (const auto& [name, value] : query)
        request.Target += (request.Target.contains('?') ? "&" : "?") + name + "=" + value;
    return request;
}

TPairs Card()
{
    return {{"ccName", "M Muster"}, {"ccNumber", "4111111111111111"}, {"ccValid", "12/2030"},
            {"ccType", "2"},        {"ccInstitute", "Bank"},          {"ccCSC", "7391"}};
}

TPairs CardQuery(const QByteArray& tan, const QByteArray& orderId)
{
    // The plus in the e-mail is sent percent-encoded; a raw plus is refused in the
    // RawPlusInTheEmail case.
    return TPairs{{"kind", "730"}, {"vendor", "Foto"},      {"lab", "Lab"},    {"orderid", orderId},
                  {"tan", tan},    {"email", "a%2Bb@x.de"}, {"sid", "0.1.0.0"}}
           + Common;
}

class Scripts : public LabTest {
protected:
    // A TAN and order id of the script protocol, the order opened.
    TOrderRef OpenOrder()
    {
        TOrderRef order;
        // The whole getTAN body is taken as the TAN, without trimming; the vendor value carries an
        // encoded space and ampersand.
        order.Tan =
            QString::fromLatin1(Post(ScriptRequest("/getTAN.php", {{"kind", "730"},
                                                                   {"vendor", "Foto%20%26%20Co"},
                                                                   {"lab", "Lab"},
                                                                   {"sid", "0.1.0.0"}}))
                                    .Body);
        // The db_get_soid body is the order id, asked for with target "home" and the TAN just
        // issued.
        order.OrderId = QString::fromLatin1(
            Post(ScriptRequest("/db_get_soid.php", {{"kind", "730"},
                                                    {"target", "home"},
                                                    {"appkind", "730"},
                                                    {"vendor", "Foto"},
                                                    {"lab", "Lab"},
                                                    {"tan", order.Tan.toLatin1()},
                                                    {"sid", "0.1.0.0"}}))
                .Body);
        const THttpAnswer opened =
            Post(ScriptRequest("//openOrder.php", {{"kind", "730"},
                                                   {"vendor", "Foto"},
                                                   {"lab", "Lab"},
                                                   {"orderid", order.OrderId.toLatin1()},
                                                   {"tan", order.Tan.toLatin1()},
                                                   {"email", ""},
                                                   {"sid", "0.1.0.0"}}));
        // An EXPECT, not an ASSERT, so the ids are returned even if opening fails.
        EXPECT_EQ(opened.Body, "OK") << opened.Body.toStdString();
        return order;
    }
};

// Over plain http the lenient lab takes the card, the strict one refuses it; neither keeps it.
TEST_F(Scripts, CardDataIsMaskedAndRefusedOverPlainHttpWhenStrict)
{
    for (const bool strict : {false, true}) {
        TLabServer::TOptions options;
        options.Strict = strict;
        StartLab(options);
        const TOrderRef order = OpenOrder();
        const THttpAnswer answer =
            Post(FormPost("//cc/addCCInfos.php",
                          CardQuery(order.Tan.toLatin1(), order.OrderId.toLatin1()), Card()));
        // The strict lab refuses the card over plain http with 400, and its answer body starts
        // with "https:".
        if (strict) {
            EXPECT_EQ(answer.Status, 400);
            EXPECT_TRUE(answer.Body.startsWith("https:")) << answer.Body.toStdString();
        } else {
            EXPECT_EQ(answer.Body, "OK");
            // The lenient lab keeps the number masked, with twelve asterisks followed by the last
            // four digits, on a CRLF-ended line.
            EXPECT_TRUE(Lab->InboxContent().contains("ccNumber=************1111\r\n"));
        }
        // In both modes neither the full number nor the security code may appear anywhere in the
        // inbox.
        const QByteArray inbox = Lab->InboxContent();
        EXPECT_FALSE(inbox.contains("4111111111111111"));
        EXPECT_FALSE(inbox.contains("7391"));
    }
}

// Name becomes the test's name suffix. Rule is the expected text before the ':' of the 400 body.
// Build makes the broken request from the opened order.
struct TScriptCase {
    const char* Name;
    const char* Rule;
    std::function<TWireRequest(const TOrderRef&)> Build;
};

class StrictScripts : public Scripts, public ::testing::WithParamInterface<TScriptCase> {};

// Each request differs from the client's in one rule: refused by name, nothing kept.
TEST_P(StrictScripts, EachBrokenRuleByName)
{
    TLabServer::TOptions options;
    options.Strict = true;
    StartLab(options);
    const TOrderRef order = OpenOrder();
    // The order's document count is taken before the request, to prove the refused request left
    // nothing behind.
    const int documents = int(Lab->Order(order.Tan).Documents.size());
    const THttpAnswer answer = Post(GetParam().Build(order));
    EXPECT_EQ(answer.Status, 400);
    EXPECT_TRUE(answer.Body.startsWith(QByteArray(GetParam().Rule) + ':'))
        << answer.Body.toStdString();
    EXPECT_EQ(Lab->Order(order.Tan).Documents.size(), documents);
}

// The keys closeOrder takes, in this order. ScriptRequest appends the Common keys after them.
TPairs Ending(const TOrderRef& order)
{
    return {{"orderid", order.OrderId.toLatin1()},
            {"tan", order.Tan.toLatin1()},
            {"lab", "Lab"},
            {"vendor", "Foto"},
            {"sid", "0.1.0.0"},
            {"kind", "730"}};
}

INSTANTIATE_TEST_SUITE_P(
    Deviations, StrictScripts,
    ::testing::Values(TScriptCase{"QueryInTheAddress", "address",
                                  [](const TOrderRef& o) {
                                      // The tan is sent both as a field and in the address, which
                                      // breaks the address rule.
                                      TWireRequest r = ScriptRequest("/closeOrder.php", Ending(o));
                                      r.Target += "?tan=" + o.Tan.toLatin1();
                                      return r;
                                  }},
                      TScriptCase{"KeysOutOfOrder", "form fields",
                                  [](const TOrderRef& o) {
                                      TWireRequest r = ScriptRequest("/closeOrder.php", Ending(o));
                                      // Swaps the first two fields, orderid and tan.
                                      r.Parts.swapItemsAt(0, 1);
                                      return r;
                                  }},
                      TScriptCase{"KeyMissing", "form fields",
                                  [](const TOrderRef& o) {
                                      TWireRequest r = ScriptRequest("/closeOrder.php", Ending(o));
                                      // Drops the third field, lab.
                                      r.Parts.removeAt(2);
                                      return r;
                                  }},
                      TScriptCase{"NoCommonQuery", "form fields",
                                  [](const TOrderRef& o) {
                                      TWireRequest r = ScriptRequest("/closeOrder.php", Ending(o));
                                      // Drops the last Common field, ver2.
                                      r.Parts.removeLast();
                                      return r;
                                  }},
                      TScriptCase{"UnknownTarget", "values",
                                  [](const TOrderRef& o) {
                                      // A target the lab does not accept, "moon", breaks the
                                      // values rule.
                                      return ScriptRequest("/db_get_soid.php",
                                                           {{"kind", "730"},
                                                            {"target", "moon"},
                                                            {"appkind", "730"},
                                                            {"vendor", "Foto"},
                                                            {"lab", "Lab"},
                                                            {"tan", o.Tan.toLatin1()},
                                                            {"sid", "0.1.0.0"}});
                                  }},
                      TScriptCase{"RawPlusInTheEmail", "e-mail",
                                  [](const TOrderRef& o) {
                                      TWireRequest r = ScriptRequest("/closeOrder.php", Ending(o));
                                      // Inserts the e-mail just before the last part, ver2, with
                                      // its plus left unencoded.
                                      r.Parts.insert(r.Parts.size() - 1, {"email", "a+b@x.de"});
                                      return r;
                                  }},
                      TScriptCase{"DeliveryFieldsIncomplete", "form fields",
                                  [](const TOrderRef& o) {
                                      // Only two delivery fields are posted, so the form is
                                      // incomplete.
                                      return FormPost(
                                          "/addDeliveryInfos.php",
                                          TPairs{{"kind", "730"},
                                                 {"vendor", "Foto"},
                                                 {"lab", "Lab"},
                                                 {"orderid", o.OrderId.toLatin1()},
                                                 {"tan", o.Tan.toLatin1()},
                                                 {"sid", "0.1.0.0"}}
                                              + Common,
                                          {{"deliverGender", "1"}, {"deliverName", "N"}});
                                  }},
                      TScriptCase{"HeartbeatPosted", "address",
                                  [](const TOrderRef& o) {
                                      // The heartbeat is posted with no fields, while clients
                                      // fetch it with a GET.
                                      return FormPost("/heartBeat.php",
                                                      {{"kind", "730"},
                                                       {"vendor", "Foto"},
                                                       {"lab", "Lab"},
                                                       {"orderid", o.OrderId.toLatin1()},
                                                       {"tan", o.Tan.toLatin1()},
                                                       {"email", ""},
                                                       {"sid", "0.1.0.0"}},
                                                      {});
                                  }}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TShippingCase {
    const char* Name;
    TPairs Keys;
    // A value starting with '<' is an answer fragment; any other value is a rule name.
    QByteArray Strict;  // what the strict lab's answer holds, or the rule it is refused by
    QByteArray Lenient; // what the lenient lab's answer holds, "<Error>" when it refuses
    // False for the one case whose address lacks the Common keys.
    bool Common = true; // the common query follows the keys
    // When set, the address is posted with no form fields instead of being fetched.
    bool Posted = false;
};

// The fixed key order is labid, task, sourceid, destid, then any extras.
TPairs Shipping(const QByteArray& task, const QByteArray& source, const QByteArray& destination,
                const TPairs& more = {})
{
    return TPairs{{"labid", "730"}, {"task", task}, {"sourceid", source}, {"destid", destination}}
           + more;
}

class ShippingInfo : public LabTest, public ::testing::WithParamInterface<TShippingCase> {};

// The methods the order service lists, to the script's tasks between two countries; a query
// the client would never send is refused by the rule it breaks, or, when the lab cannot
// answer it at all, with the script protocol's failure marker.
TEST_P(ShippingInfo, AnswersTheClientsQueryOnly)
{
    const TShippingCase& c = GetParam();
    // The address is built once for both labs: the case's keys, then the Common keys unless the
    // case leaves them out.
    QByteArray target = "/qx3admin/getShippingInfo.php";
    for (const auto& [name, value] : c.Keys + (c.Common ? Common : TPairs()))
        target += (target.contains('?') ? "&" : "?") + name + "=" + value;
    for (const bool strict : {false, true}) {
        TLabServer::TOptions options;
        options.Strict = strict;
        StartLab(options);
        TWireRequest posted = ScriptRequest(target, {});
        posted.Parts.clear();
        const THttpAnswer answer = c.Posted ? Post(posted) : Fetch(Lab->Port(), target);
        // Refused only in strict mode when the expected value is a rule name. UnknownTask, for
        // example, needs a 400 answer starting with "values:" from the strict lab, and a 200
        // answer containing "<Error>" from the lenient one.
        const QByteArray expected = strict ? c.Strict : c.Lenient;
        const bool refused = strict && !expected.startsWith('<');
        EXPECT_EQ(answer.Status, refused ? 400 : 200) << strict;
        EXPECT_TRUE(refused ? answer.Body.startsWith(expected + ':')
                            : answer.Body.contains(expected))
            << strict << " " << answer.Body.toStdString();
    }
}

// Fragments that only need to appear somewhere in a 200 body.
const QByteArray Delivery = "<DeliveryMethods>";
const QByteArray Payment = "<PaymentMethods>";

// Every lenient answer is a 200. The strict lab agrees with it on the first three cases only and
// refuses the rest by the rule given.
INSTANTIATE_TEST_SUITE_P(
    Queries, ShippingInfo,
    ::testing::Values(
        TShippingCase{"DeliveryMethodsAtHome", Shipping("deliverymethods", "276", "276"),
                      "<Name>Abholung", "<Name>Abholung"},
        TShippingCase{"DeliveryMethodsAbroad", Shipping("deliverymethods", "276", "40"),
                      "<Name>Paketversand international", "<Name>Paketversand international"},
        TShippingCase{"PaymentMethods",
                      Shipping("paymentmethods", "276", "40", {{"delmethod", "11"}}), Payment,
                      Payment},
        TShippingCase{"UnknownTask", Shipping("shippingcosts", "276", "276"), "values", "<Error>"},
        TShippingCase{"DestinationNotANumber", Shipping("deliverymethods", "276", "AT"), "values",
                      "<Error>"},
        TShippingCase{"NegativeSource", Shipping("deliverymethods", "-1", "276"), "values",
                      "<Error>"},
        TShippingCase{"DeliveryMethodNotANumber",
                      Shipping("paymentmethods", "276", "40", {{"delmethod", "1%3B2"}}), "values",
                      Payment},
        TShippingCase{"PaymentWithoutDeliveryMethod", Shipping("paymentmethods", "276", "40"),
                      "address", Payment},
        TShippingCase{"DeliveryWithDeliveryMethod",
                      Shipping("deliverymethods", "276", "40", {{"delmethod", "11"}}), "address",
                      Delivery},
        TShippingCase{
            "KeysOutOfOrder",
            {{"task", "deliverymethods"}, {"labid", "730"}, {"sourceid", "276"}, {"destid", "40"}},
            "address",
            Delivery},
        TShippingCase{"NoCommonQuery", Shipping("deliverymethods", "276", "40"), "address",
                      Delivery, false},
        TShippingCase{"Posted", Shipping("deliverymethods", "276", "40"), "address", Delivery, true,
                      true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
