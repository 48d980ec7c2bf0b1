/*
 * Answers the scripts of the older protocol under the inbox mutex. heartBeat only counts a beat,
 * and getTAN issues and stores a new order. Every other script needs a known TAN and a matching
 * order id, and stores its masked values as the order's next ".txt" document together with any
 * state change. The answers are plain text: a TAN, an order id, a contingent status, "OK" or
 * "<Error>".
 */
#include "ScriptRequests.h"

#include "CardMask.h"
#include "OrderInbox.h"
#include "Scripts.h"

namespace ovo::labd {

namespace {

const QByteArray Refused = "<Error>";

TAnswer Text(const QByteArray& text, int http = 200)
{
    return {text, "text/plain", http};
}

// The state a script leaves the order in; empty where it stays.
QString StateAfter(const QString& script)
{
    if (script == QStringLiteral("openOrder"))
        return QStringLiteral("open");
    // closeOrder leaves the order "confirmed", the same state the XML protocol's confirmOrder
    // sets, so the booking check works for both protocols.
    if (script == QStringLiteral("closeOrder"))
        return QStringLiteral("confirmed");
    if (script == QStringLiteral("cancelOrder"))
        return QStringLiteral("cancelled");
    if (script == QStringLiteral("failureOrder"))
        return QStringLiteral("failed");
    return QString();
}

TAnswer Heartbeat(const TScriptValues& values, TOrderInbox& inbox, const TScriptOptions& options)
{
    // A beat for an unknown TAN gets the same answer and counts nothing.
    if (TOrder* order = inbox.Find(ValueOf(values, QStringLiteral("tan")))) {
        TOrder changed = *order;
        ++changed.Beats;
        // A beat that cannot be counted still gets its answer: the upload goes on.
        inbox.StoreState(changed);
    }
    return Text(options.HeartbeatAnswer);
}

} // namespace

QString ValueOf(const TScriptValues& values, const QString& key)
{
    // The first pair with that exact key wins; later duplicates are passed over.
    for (const auto& [name, value] : values)
        if (name == key)
            return value.trimmed();
    return QString();
}

QByteArray KeptValues(const TScriptValues& values)
{
    QByteArray kept;
    for (const auto& [name, value] : values) {
        QString shown = value;
        // Only these two exact, case-sensitive names are masked; every other value is kept as
        // sent.
        if (name == QStringLiteral("ccNumber"))
            shown = MaskedCardNumber(value);
        else if (name == QStringLiteral("ccCSC"))
            shown = QLatin1String(MaskedCsc);
        // One "name=value" line, ending in CRLF, per value in the order received; duplicates are
        // kept.
        kept += name.toUtf8() + '=' + shown.toUtf8() + "\r\n";
    }
    return kept;
}

TAnswer ScriptRequest(const TScript& script, const TScriptValues& values, TOrderInbox& inbox,
                      const TScriptOptions& options)
{
    const std::lock_guard lock(inbox.Mutex);
    const QString& name = script.Name;
    const QString suffix = QStringLiteral(".txt");
    if (name == QStringLiteral("heartBeat"))
        return Heartbeat(values, inbox, options);
    if (name == QStringLiteral("getTAN")) {
        const TOrder order = inbox.Issue();
        if (!inbox.Store(order, name, KeptValues(values), suffix))
            return Text(Refused, 500);
        return Text(order.Tan.toLatin1());
    }
    // Worked out before the look-up, because the dry run without a TAN answers it too.
    const QByteArray contingent = options.RefuseContingents ? "status=0" : "status=1";
    const TOrder* found = inbox.Find(ValueOf(values, QStringLiteral("tan")));
    if (!found) {
        // The dry run of the contingents comes before the order has its TAN.
        return name == QStringLiteral("contingent") ? Text(contingent) : Text(Refused);
    }
    // The contingent script carries the order id as "oid"; all the others carry it as "orderid".
    const QString orderId =
        ValueOf(values, name == QStringLiteral("contingent") ? QStringLiteral("oid")
                                                             : QStringLiteral("orderid"));
    // The contingents are booked once the order is closed.
    const bool booking =
        name == QStringLiteral("contingent") && found->State == QStringLiteral("confirmed");
    // An order id that is empty or not sent passes; only a different one refuses.
    if ((!orderId.isEmpty() && orderId != found->OrderId) || (found->Closed() && !booking))
        return Text(Refused);
    TOrder changed = *found;
    if (const QString state = StateAfter(name); !state.isEmpty())
        changed.State = state;
    // A store that fails answers "<Error>" with HTTP 500, and the order stays as it was.
    if (!inbox.Store(changed, name, KeptValues(values), suffix))
        return Text(Refused, 500);
    if (name == QStringLiteral("db_get_soid"))
        return Text(changed.OrderId.toLatin1());
    if (name == QStringLiteral("contingent"))
        return Text(contingent);
    return Text("OK");
}

} // namespace ovo::labd
