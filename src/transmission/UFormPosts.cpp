/*
 * Builds multipart form bodies from order information and posts them to the lab's scripts,
 * returning the script's answer as text. Card and delivery posts take each value from `info` by
 * its key and append the common query; the extra-info post sends one field as given. Every post
 * goes through Post, which can switch the address to https, reports a failed exchange to `inform`
 * and then throws EFormPostException.
 */
#include "UFormPosts.h"

#include "UHTTPPost.h"
#include "UQX4Exchange.h"

#include "foundation/UTools.h"

#include <QList>
#include <QPair>

namespace ovo {

namespace {

// Form field and the order information key it comes from.
using TFields = QList<QPair<QString, QString>>;

// Form names and order keys are the same here; the order of this list is the order of the parts in
// the body.
const TFields CardFields{{QStringLiteral("ccName"), QStringLiteral("ccName")},
                         {QStringLiteral("ccNumber"), QStringLiteral("ccNumber")},
                         {QStringLiteral("ccValid"), QStringLiteral("ccValid")},
                         {QStringLiteral("ccType"), QStringLiteral("ccType")},
                         {QStringLiteral("ccInstitute"), QStringLiteral("ccInstitute")},
                         {QStringLiteral("ccCSC"), QStringLiteral("ccCSC")}};

// Form names differ from the keys, as the zip field taking "delZipPure" shows; the last three keys
// start with "Del" and are used exactly as written.
const TFields DeliveryFields{{QStringLiteral("deliverGender"), QStringLiteral("delGender")},
                             {QStringLiteral("deliverName"), QStringLiteral("delName")},
                             {QStringLiteral("deliverFirstname"), QStringLiteral("delFirstName")},
                             {QStringLiteral("deliverStreet"), QStringLiteral("delStreet")},
                             {QStringLiteral("deliverAddress2"), QStringLiteral("delAddress2")},
                             {QStringLiteral("deliverAddress3"), QStringLiteral("delAddress3")},
                             {QStringLiteral("deliverCompany"), QStringLiteral("delCompany")},
                             {QStringLiteral("deliverZip"), QStringLiteral("delZipPure")},
                             {QStringLiteral("deliverZipAdd"), QStringLiteral("delZipAdd")},
                             {QStringLiteral("deliverCity"), QStringLiteral("delCity")},
                             {QStringLiteral("deliverLand"), QStringLiteral("delLand")},
                             {QStringLiteral("deliverEmail"), QStringLiteral("delEmail")},
                             {QStringLiteral("deliverPhone"), QStringLiteral("DelPhone")},
                             {QStringLiteral("deliverState"), QStringLiteral("DelState")},
                             {QStringLiteral("deliverStateID"), QStringLiteral("DelStateID")}};

// Picks the separator from what is already there: "a.php" becomes "a.php?" plus the query, and
// "a.php?x=1" becomes "a.php?x=1&" plus the query.
QString WithCommonQuery(const QString& url)
{
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
           + TQX4Manager::CommonQuery();
}

QString Post(QString url, const THTTPPost& form, bool secure, const QString& failure,
             const TInformLine& inform)
{
    if (secure && url.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive))
        url = QStringLiteral("https:") + url.mid(5);
    QByteArray answer;
    const qx4::TExchange exchange = qx4::PostBody(url, form.GetBody(), {}, answer);
    if (!exchange.Ok) {
        if (inform) {
            // With an empty `failure` prefix, as for extra info and delivery, the first line is
            // only "(Error: N)". The exception is thrown whether or not `inform` is set.
            inform(failure + QStringLiteral("(Error: %1)").arg(exchange.Status));
            inform(exchange.Error);
        }
        throw EFormPostException(exchange.Status, exchange.Error);
    }
    return FromAnsi(answer);
}

// Every field is added even without an `info` callback, so the body always has the full set of
// parts, with empty values in that case.
THTTPPost Form(const TFields& fields, const TOrderValues& info)
{
    THTTPPost form;
    for (const auto& [field, key] : fields)
        form.AddFormField(field, info ? info(key) : QString());
    return form;
}

} // namespace

EFormPostException::EFormPostException(long status, const QString& error)
    : std::runtime_error(error.toStdString())
    , Status(status)
{
}

QString PostCardData(const QString& url, const TOrderValues& info, bool secure,
                     const TInformLine& inform)
{
    // Only the card post takes its `secure` flag from the caller.
    return Post(WithCommonQuery(url), Form(CardFields, info), secure,
                QStringLiteral("Your creditcard informations were not accepted! "), inform);
}

QString PostExtraInfo(const QString& url, const QString& text, bool secure,
                      const TInformLine& inform)
{
    THTTPPost form;
    form.AddFormField(QStringLiteral("extrainfo"), text);
    // The address is posted without the common query.
    return Post(url, form, secure, QString(), inform);
}

QString PostDeliveryData(const QString& url, const TOrderValues& info, const TInformLine& inform)
{
    // The delivery post always passes false for `secure`, so its address is never switched to
    // https.
    return Post(WithCommonQuery(url), Form(DeliveryFields, info), false, QString(), inform);
}

} // namespace ovo
