/*
 * Builds the query addresses of the lab's order scripts and sends each one as a single request,
 * returning the lab's answer as text. Every call assembles a TScriptKeys list in sending order
 * from the dealer's individualization values (LABID, VendorName, LabName), the client version and
 * the caller's order data. ScriptAddress then turns that list into AppBaseURL, the script and a
 * query string. Plain requests go through Send and TQX4Manager::ServerRequest, while extra,
 * delivery and card data go through the form posts, which report to Inform. The tan that GetTan
 * returns is a parameter of every other call.
 */
#include "UOrderScripts.h"

#include "environment/UIndividualization.h"
#include "foundation/UTools.h"

#include <QList>
#include <QPair>

namespace ovo {

namespace {

// Each value is converted to the ANSI code page before it is URL-encoded. The encoded bytes are
// read back as Latin-1, one character per byte.
QString Encoded(const QString& value)
{
    return QString::fromLatin1(UrlEncode(ToAnsi(value)));
}

// The dealer's LABID is sent as `kind` and, in GetOrderId, also as `appkind`.
QString Kind()
{
    return Individualization().Value(QStringLiteral("LABID"));
}

QString Vendor()
{
    return Individualization().Value(QStringLiteral("VendorName"));
}

QString Lab()
{
    return Individualization().Value(QStringLiteral("LabName"));
}

QString Sid()
{
    return VersionText(false);
}

// Sends the address with an empty second argument and decodes, as ANSI, whatever bytes
// ServerRequest put into `result`. The caller gets only this text and never the call's return
// value.
QString Send(const QString& url)
{
    QByteArray result;
    TQX4Manager::ServerRequest(url, QString(), result);
    return FromAnsi(result);
}

// The keys of the scripts that end an order.
TScriptKeys Ending(const QString& tan, const QString& orderId)
{
    // Cancel, failure and close all send these same six keys in this order. Unlike OrderKeys,
    // `sid` is included here and `orderid` comes first.
    return {{QStringLiteral("orderid"), orderId}, {QStringLiteral("tan"), tan},
            {QStringLiteral("lab"), Lab()},       {QStringLiteral("vendor"), Vendor()},
            {QStringLiteral("sid"), Sid()},       {QStringLiteral("kind"), Kind()}};
}

// kind, vendor, lab, orderid, tan, then `more`.
TScriptKeys OrderKeys(const QString& tan, const QString& orderId, const TScriptKeys& more)
{
    // For example, OpenOrder ends up sending kind, vendor, lab, orderid, tan, email and sid, in
    // that order.
    return TScriptKeys{{QStringLiteral("kind"), Kind()},
                       {QStringLiteral("vendor"), Vendor()},
                       {QStringLiteral("lab"), Lab()},
                       {QStringLiteral("orderid"), orderId},
                       {QStringLiteral("tan"), tan}}
           + more;
}

TScriptKeys FeeKeys(const TScriptFee& fee)
{
    // Count comes first and is "1" unless the caller sets it. AddFeeInfo and AddPaymentInfo both
    // send these same five keys.
    return {{QStringLiteral("feecount"), fee.Count},
            {QStringLiteral("feetype"), fee.Type},
            {QStringLiteral("feename"), fee.Name},
            {QStringLiteral("feeprodid"), fee.ProdId},
            {QStringLiteral("feeprice"), fee.Price}};
}

} // namespace

// The script is appended to AppBaseURL exactly as given, so a leading slash in the script name
// stays in the address. The separator depends on the address built so far: the first key gets '?'
// unless the base or the script already contains one. Only values are encoded, never names. For
// example, base B, script s.php and keys kind=A, lab=L give "Bs.php?kind=A&lab=L".
QString ScriptAddress(const QString& script, const TScriptKeys& keys)
{
    QString url = Individualization().Value(QStringLiteral("AppBaseURL")) + script;
    for (const auto& [name, value] : keys)
        url += (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + name
               + QLatin1Char('=') + Encoded(value);
    return url;
}

QString TOrderScripts::GetTan()
{
    // This call needs no order data, only the dealer's keys and the version. Its answer is
    // returned untrimmed.
    return Send(ScriptAddress(QStringLiteral("getTAN.php"), {{QStringLiteral("kind"), Kind()},
                                                             {QStringLiteral("vendor"), Vendor()},
                                                             {QStringLiteral("lab"), Lab()},
                                                             {QStringLiteral("sid"), Sid()}}));
}

// `target` separates pickup at a shop from home delivery. The answer is trimmed so that
// surrounding whitespace or a line break does not become part of the id.
QString TOrderScripts::GetOrderId(const QString& tan, bool shop)
{
    return Send(ScriptAddress(QStringLiteral("db_get_soid.php"),
                              {{QStringLiteral("kind"), Kind()},
                               {QStringLiteral("target"),
                                shop ? QStringLiteral("shop") : QStringLiteral("home")},
                               {QStringLiteral("appkind"), Kind()},
                               {QStringLiteral("vendor"), Vendor()},
                               {QStringLiteral("lab"), Lab()},
                               {QStringLiteral("tan"), tan},
                               {QStringLiteral("sid"), Sid()}}))
        .trimmed();
}

QString TOrderScripts::OpenOrder(const QString& tan, const QString& orderId, const QString& email)
{
    return Send(ScriptAddress(
        QStringLiteral("/openOrder.php"),
        OrderKeys(tan, orderId,
                  {{QStringLiteral("email"), email}, {QStringLiteral("sid"), Sid()}})));
}

// The text travels in the post body, not in the query. `secure` is handed on to PostExtraInfo
// unchanged.
QString TOrderScripts::AddExtraInfos(const QString& tan, const QString& orderId,
                                     const QString& text, bool secure)
{
    return PostExtraInfo(ScriptAddress(QStringLiteral("/extrainfo/addExtraInfos.php"),
                                       OrderKeys(tan, orderId, {{QStringLiteral("sid"), Sid()}})),
                         text, secure, Inform);
}

QString TOrderScripts::AddDeliveryInfos(const QString& tan, const QString& orderId,
                                        const TOrderValues& info)
{
    return PostDeliveryData(
        ScriptAddress(QStringLiteral("/addDeliveryInfos.php"),
                      OrderKeys(tan, orderId, {{QStringLiteral("sid"), Sid()}})),
        info, Inform);
}

// Card data goes through PostCardData with its flag set to true, never into the query string.
QString TOrderScripts::AddCCInfos(const QString& tan, const QString& orderId, const QString& email,
                                  const TOrderValues& info)
{
    return PostCardData(ScriptAddress(QStringLiteral("/cc/addCCInfos.php"),
                                      OrderKeys(tan, orderId,
                                                {{QStringLiteral("email"), email},
                                                 {QStringLiteral("sid"), Sid()}})),
                        info, true, Inform);
}

QString TOrderScripts::AddOrderOption(const QString& tan, const QString& orderId,
                                      const QString& email, const QString& optionType,
                                      const QString& optionValue, const QString& imageNr)
{
    return Send(ScriptAddress(QStringLiteral("options/addOrderOption.php"),
                              OrderKeys(tan, orderId,
                                        {{QStringLiteral("email"), email},
                                         {QStringLiteral("sid"), Sid()},
                                         {QStringLiteral("opttype"), optionType},
                                         {QStringLiteral("optvalue"), optionValue},
                                         {QStringLiteral("imgnr"), imageNr}})));
}

// Unlike the other calls, this one sends `sid` as the fixed text "2.0" and no dealer keys. The fee
// keys follow tan and orderid.
QString TOrderScripts::AddFeeInfo(const QString& tan, const QString& orderId, const TScriptFee& fee)
{
    return Send(ScriptAddress(QStringLiteral("/fee/addFeeInfo.php"),
                              TScriptKeys{{QStringLiteral("sid"), QStringLiteral("2.0")},
                                          {QStringLiteral("tan"), tan},
                                          {QStringLiteral("orderid"), orderId}}
                                  + FeeKeys(fee)));
}

QString TOrderScripts::AddShippingInfo(const QString& tan, const QString& orderId,
                                       const QString& type, const QString& name)
{
    // Only these four keys are sent: no dealer keys and no version.
    return Send(ScriptAddress(QStringLiteral("/shipping/addShippingInfo.php"),
                              {{QStringLiteral("tan"), tan},
                               {QStringLiteral("orderid"), orderId},
                               {QStringLiteral("type"), type},
                               {QStringLiteral("name"), name}}));
}

// The keys go in this order: tan, orderid, the five fee keys when `fee` is set, paytype, then the
// four account keys when `account` is set. A null pointer simply leaves its keys out, so a payment
// with neither sends only tan, orderid and paytype.
QString TOrderScripts::AddPaymentInfo(const QString& tan, const QString& orderId,
                                      const QString& payType, const TScriptFee* fee,
                                      const TScriptAccount* account)
{
    TScriptKeys keys{{QStringLiteral("tan"), tan}, {QStringLiteral("orderid"), orderId}};
    if (fee)
        keys += FeeKeys(*fee);
    keys.append({QStringLiteral("paytype"), payType});
    if (account)
        keys += TScriptKeys{{QStringLiteral("payaccount"), account->Holder},
                            {QStringLiteral("paybank"), account->Bank},
                            {QStringLiteral("payktnr"), account->Number},
                            {QStringLiteral("payblz"), account->BankCode}};
    return Send(ScriptAddress(QStringLiteral("/payment/addPaymentInfo.php"), keys));
}

QString TOrderScripts::AddCustomerInfos(const QString& tan, const QString& orderId,
                                        const TOrderValues& info)
{
    // Each pair is a script key and the order-information key it is read from. The list is static,
    // so it is built once.
    static const QList<QPair<const char*, const char*>> fields{
        {"customerGender", "CustGender"},       {"customerName", "CustName"},
        {"customerFirstname", "CustFirstName"}, {"customerStreet", "CustStreet"},
        {"customerAddress2", "CustAddress2"},   {"customerPhone", "CustPhone"},
        {"customerZip", "CustZipPure"},         {"customerCity", "CustCity"},
        {"customerLand", "CustLand"},           {"customerEmail", "CustEmail"},
        {"customerState", "CustState"},         {"customerStateID", "CustStateID"}};
    TScriptKeys keys{{QStringLiteral("tan"), tan}, {QStringLiteral("orderid"), orderId}};
    for (const auto& [field, key] : fields)
        keys.append({QLatin1String(field), info ? info(QLatin1String(key)) : QString()});
    return Send(ScriptAddress(QStringLiteral("/addCustomerInfos.php"), keys));
}

// `task` is always "allocate", dryRun becomes "1" or "0", and the order id is sent as `oid` rather
// than `orderid`.
QString TOrderScripts::Contingent(const QString& productLine, const QString& customerId,
                                  const QString& amount, const QString& contingentId,
                                  const QString& tan, const QString& orderId, bool dryRun)
{
    return Send(ScriptAddress(
        QStringLiteral("/productline/contingent.php"),
        {{QStringLiteral("productline"), productLine},
         {QStringLiteral("customerid"), customerId},
         {QStringLiteral("task"), QStringLiteral("allocate")},
         {QStringLiteral("amount"), amount},
         {QStringLiteral("contingent"), contingentId},
         {QStringLiteral("tan"), tan},
         {QStringLiteral("oid"), orderId},
         {QStringLiteral("dryrun"), dryRun ? QStringLiteral("1") : QStringLiteral("0")}}));
}

QString TOrderScripts::CancelOrder(const QString& tan, const QString& orderId)
{
    return Send(ScriptAddress(QStringLiteral("/cancelOrder.php"), Ending(tan, orderId)));
}

QString TOrderScripts::FailureOrder(const QString& tan, const QString& orderId)
{
    return Send(ScriptAddress(QStringLiteral("/failureOrder.php"), Ending(tan, orderId)));
}

QString TOrderScripts::CloseOrder(const QString& tan, const QString& orderId)
{
    return Send(ScriptAddress(QStringLiteral("/closeOrder.php"), Ending(tan, orderId)));
}

// Only builds the address and sends nothing. It carries the same keys as OpenOrder and is static
// because it uses no member.
QString TOrderScripts::HeartbeatUrl(const QString& tan, const QString& orderId,
                                    const QString& email)
{
    return ScriptAddress(
        QStringLiteral("heartBeat.php"),
        OrderKeys(tan, orderId,
                  {{QStringLiteral("email"), email}, {QStringLiteral("sid"), Sid()}}));
}

} // namespace ovo
