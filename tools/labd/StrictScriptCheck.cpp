/*
 * Checks a request to a script of the older protocol against the way the client reaches that
 * script, returning the first broken rule as "rule: detail" or an empty string. BrokenScriptRule
 * splits the target's query once and passes it to the address, form and value checks, then
 * requires TLS for scripts marked Secure. The script's Way decides where keys travel: Fetch puts
 * the query in the address of a GET, Request sends it as form fields followed by the common query,
 * and FormPost posts its own form with the query in the address.
 */
#include "StrictCheck.h"

#include "FormBody.h"
#include "LabData.h"
#include "Scripts.h"

namespace ovo::labd {

namespace {

// The names against the keys in order; optional keys may be missing.
QString KeyFault(const QList<QByteArray>& names, const QList<TScriptKey>& keys,
                 const QString& where)
{
    // Walks keys and names together: a match advances both, while a missing optional key advances
    // only the keys. For example, keys a, optional b and c pass the names a, c.
    qsizetype at = 0;
    for (const TScriptKey& key : keys) {
        if (at < names.size() && names[at] == key.Name.toLatin1()) {
            ++at;
            continue;
        }
        if (key.Optional)
            continue;
        // Reports the first required key that does not match, naming the name sent in its place
        // when there is one.
        return at < names.size() ? QStringLiteral("%1: \"%2\" where the client sends \"%3\"")
                                       .arg(where, QString::fromLatin1(names[at]), key.Name)
                                 : QStringLiteral("%1: \"%2\" is missing").arg(where, key.Name);
    }
    // Names left after the last key are ones the client never sends, and only the first is named.
    return at < names.size() ? QStringLiteral("%1: \"%2\" is not sent to this script")
                                   .arg(where, QString::fromLatin1(names[at]))
                             : QString();
}

QString CheckAddress(const TScriptReceived& r, const QList<QPair<QByteArray, QByteArray>>& query)
{
    const TScript& script = r.Script;
    const bool fetch = script.Way == TScriptWay::Fetch;
    // Fetch scripts accept only GET; every other way accepts only POST.
    if (r.Request.method != (fetch ? "GET" : "POST"))
        return fetch ? QStringLiteral("address: the client fetches this script")
                     : QStringLiteral("address: the client posts to this script");
    // A request-way script sends its query in the form, so any pair in the address fails.
    if (script.Way == TScriptWay::Request)
        return query.isEmpty()
                   ? QString()
                   : QStringLiteral("address: the query travels as form fields, not in the "
                                    "address");
    QList<QByteArray> names;
    for (const auto& pair : query)
        names.append(pair.first);
    // For FormPost and Fetch, the address must carry the script's query, followed by the common
    // query when CommonQuery is set.
    return KeyFault(names,
                    script.Query + (script.CommonQuery ? CommonQueryKeys() : QList<TScriptKey>()),
                    QStringLiteral("address"));
}

QString CheckForm(const TScriptReceived& r)
{
    // A fetch has no body, so its content type, headers and form are not checked.
    if (r.Script.Way == TScriptWay::Fetch)
        return QString();
    if (const QString fault = ContentTypeFault(r.ContentType); !fault.isEmpty())
        return fault;
    if (r.Request.get_header_value("Cache-Control") != "max-age=0")
        return QStringLiteral("headers: Cache-Control is not \"max-age=0\"");
    if (const QString fault = MultipartFault(r.Form, r.FormParsed); !fault.isEmpty())
        return fault;
    QList<QByteArray> names;
    for (const TFormPart& part : r.Form.Parts) {
        // The older scripts take fields only, so the first file part fails.
        if (part.File)
            return QStringLiteral("form fields: \"%1\" is a file, the client sends fields only")
                .arg(QString::fromLatin1(part.Name));
        names.append(part.Name);
    }
    QList<TScriptKey> keys;
    if (r.Script.Way == TScriptWay::Request) {
        // A request-way form starts with the script's own query keys and ends with the common
        // query.
        keys = r.Script.Query + CommonQueryKeys();
    } else {
        // Every field of a form post is required, in the order the script lists them.
        for (const QString& field : r.Script.Form)
            keys.append({field, false});
    }
    return KeyFault(names, keys, QStringLiteral("form fields"));
}

// The tasks a script is asked for.
QList<QByteArray> Tasks(const TScript& script)
{
    // getShippingInfo takes its two listing tasks; every other script takes only "allocate".
    if (script.Name == QStringLiteral("getShippingInfo"))
        return {"deliverymethods", "paymentmethods"};
    return {"allocate"};
}

// The payment methods depend on the delivery method, the delivery methods on none.
QString ShippingInfoFault(const QList<QPair<QByteArray, QByteArray>>& values)
{
    // Each flag is set by any matching pair, wherever it appears among the values.
    bool payment = false;
    bool deliveryMethod = false;
    for (const auto& [name, value] : values) {
        payment = payment || (name == "task" && value == "paymentmethods");
        deliveryMethod = deliveryMethod || name == "delmethod";
    }
    // The values are consistent when a payment-method ask carries delmethod or a delivery-method
    // ask carries none; for example, task=paymentmethods without delmethod fails.
    if (payment == deliveryMethod)
        return QString();
    return payment ? QStringLiteral("address: the payment methods are asked with delmethod")
                   : QStringLiteral("address: the delivery methods are asked without delmethod");
}

QString CheckValues(const TScriptReceived& r, const QList<QPair<QByteArray, QByteArray>>& query)
{
    QList<QPair<QByteArray, QByteArray>> values = query;
    // Form fields join the address pairs only for the request way, so a form post's own fields are
    // not value-checked here.
    if (r.Script.Way == TScriptWay::Request)
        for (const TFormPart& part : r.Form.Parts)
            values.append({part.Name, part.Bytes()});
    static const QList<QByteArray> numbers{"labid", "sourceid", "destid", "delmethod"};
    for (const auto& [name, value] : values) {
        // These keys must pass IsNumber wherever they appear, so destid=abc fails.
        if (numbers.contains(name) && !IsNumber(QString::fromLatin1(value)))
            return QStringLiteral("values: %1 is not a number").arg(QString::fromLatin1(name));
        if (name == "email")
            if (const QString fault = EmailFault(value); !fault.isEmpty())
                return fault;
        if (name == "target" && value != "home" && value != "shop")
            return QStringLiteral("values: target is neither \"home\" nor \"shop\"");
        if (name == "dryrun" && value != "0" && value != "1")
            return QStringLiteral("values: dryrun is neither 0 nor 1");
        // The task is checked against this script's own list, so task=allocate fails for
        // getShippingInfo.
        if (name == "task" && !Tasks(r.Script).contains(value))
            return QStringLiteral("values: task is none this script is asked for");
    }
    return r.Script.Name == QStringLiteral("getShippingInfo") ? ShippingInfoFault(values)
                                                              : QString();
}

} // namespace

QString BrokenScriptRule(const TScriptReceived& r)
{
    const auto query = QueryPairs(QByteArray::fromStdString(r.Request.target));
    // All three checks are evaluated before the loop runs, and the first fault in this order is
    // reported.
    for (const QString& fault : {CheckAddress(r, query), CheckForm(r), CheckValues(r, query)})
        if (!fault.isEmpty())
            return fault;
    // The TLS rule comes last, so a request broken in another way reports that fault instead.
    return r.Script.Secure && !r.Secure ? QStringLiteral("https: card data comes over plain http")
                                        : QString();
}

} // namespace ovo::labd
