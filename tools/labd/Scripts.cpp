/*
 * Describes each script of the older protocol in one row: its path, how it is called, the query
 * keys it takes, whether it takes the common query, its form fields and whether it needs a secure
 * connection. The rows are expanded once, on the first FindScript, into a table of TScript entries
 * that is then searched by exact path. Key lists are space-separated, and a trailing "?" marks a
 * key that may be left out. QueryPairs splits a request target's query into raw name and value
 * pairs.
 */
#include "Scripts.h"

namespace ovo::labd {

namespace {

struct TRow {
    const char* Path;
    TScriptWay Way;
    // Null only for the payment row, whose keys Table builds from FeeKeys.
    const char* Query; // "?" after a key: it may be left out
    bool CommonQuery;
    const char* Form;
    bool Secure;
};

// Every fee key may be left out, so a payment without a fee still matches.
const char* const FeeKeys = "feecount? feetype? feename? feeprodid? feeprice?";

// clang-format off
const TRow Rows[] = {
    {"/getTAN.php", TScriptWay::Request, "kind vendor lab sid", false, "", false},
    {"/db_get_soid.php", TScriptWay::Request, "kind target appkind vendor lab tan sid", false, "",
     false},
    {"/openOrder.php", TScriptWay::Request, "kind vendor lab orderid tan email sid", false, "",
     false},
    {"/heartBeat.php", TScriptWay::Fetch, "kind vendor lab orderid tan email sid", false, "",
     false},
    {"/extrainfo/addExtraInfos.php", TScriptWay::FormPost, "kind vendor lab orderid tan sid",
     false, "extrainfo", false},
    {"/addDeliveryInfos.php", TScriptWay::FormPost, "kind vendor lab orderid tan sid", true,
     "deliverGender deliverName deliverFirstname deliverStreet deliverAddress2 deliverAddress3 "
     "deliverCompany deliverZip deliverZipAdd deliverCity deliverLand deliverEmail deliverPhone "
     "deliverState deliverStateID", false},
    {"/cc/addCCInfos.php", TScriptWay::FormPost, "kind vendor lab orderid tan email sid", true,
     "ccName ccNumber ccValid ccType ccInstitute ccCSC", true},
    {"/options/addOrderOption.php", TScriptWay::Request,
     "kind vendor lab orderid tan email sid opttype optvalue imgnr", false, "", false},
    {"/fee/addFeeInfo.php", TScriptWay::Request,
     "sid tan orderid feecount feetype feename feeprodid feeprice", false, "", false},
    {"/shipping/addShippingInfo.php", TScriptWay::Request, "tan orderid type name", false, "",
     false},
    {"/payment/addPaymentInfo.php", TScriptWay::Request, nullptr, false, "", false},
    {"/addCustomerInfos.php", TScriptWay::Request,
     "tan orderid customerGender customerName customerFirstname customerStreet customerAddress2 "
     "customerPhone customerZip customerCity customerLand customerEmail customerState "
     "customerStateID", false, "", false},
    {"/productline/contingent.php", TScriptWay::Request,
     "productline customerid task amount contingent tan oid dryrun", false, "", false},
    {"/cancelOrder.php", TScriptWay::Request, "orderid tan lab vendor sid kind", false, "", false},
    {"/failureOrder.php", TScriptWay::Request, "orderid tan lab vendor sid kind", false, "", false},
    {"/closeOrder.php", TScriptWay::Request, "orderid tan lab vendor sid kind", false, "", false},
    // The delivery methods between two countries, or the payment methods of one of them.
    {"/qx3admin/getShippingInfo.php", TScriptWay::Fetch, "labid task sourceid destid delmethod?",
     true, "", false},
};
// clang-format on

QList<TScriptKey> Keys(const QString& text)
{
    // "email?" becomes key "email", marked optional; runs of spaces give no empty keys.
    QList<TScriptKey> keys;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool optional = word.endsWith(QLatin1Char('?'));
        if (optional)
            word.chop(1);
        keys.append({word, optional});
    }
    return keys;
}

QList<TScript> Table()
{
    QList<TScript> table;
    for (const TRow& row : Rows) {
        TScript script;
        script.Path = QLatin1String(row.Path);
        // "/cc/addCCInfos.php" gives the name "addCCInfos": the last path segment, up to its first
        // dot.
        script.Name = script.Path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        script.Way = row.Way;
        // A payment names its fee when it has one and the bank account of a direct debit.
        script.Query = row.Query ? Keys(QLatin1String(row.Query))
                                 : Keys(QStringLiteral("tan orderid %1 paytype payaccount? "
                                                       "paybank? payktnr? payblz?")
                                            .arg(QLatin1String(FeeKeys)));
        script.CommonQuery = row.CommonQuery;
        // An empty form string gives an empty list.
        script.Form = QString::fromLatin1(row.Form).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        script.Secure = row.Secure;
        table.append(script);
    }
    return table;
}

} // namespace

QList<TScriptKey> CommonQueryKeys()
{
    return Keys(QStringLiteral("vendorid coopid clienttype labid gid lang email? ver2"));
}

QList<QPair<QByteArray, QByteArray>> QueryPairs(const QByteArray& target)
{
    QList<QPair<QByteArray, QByteArray>> pairs;
    // A target without '?' has no pairs.
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return pairs;
    // Empty pieces are kept and nothing is percent-decoded here: "?a=1&&b" gives ("a","1"),
    // ("","") and ("b","").
    for (const QByteArray& pair : target.mid(question + 1).split('&')) {
        const qsizetype equals = pair.indexOf('=');
        pairs.append({equals < 0 ? pair : pair.left(equals),
                      equals < 0 ? QByteArray() : pair.mid(equals + 1)});
    }
    return pairs;
}

const TScript* FindScript(const QString& path)
{
    // Built once, on the first call; the pointers it hands out stay valid for the rest of the
    // program.
    static const QList<TScript> table = Table();
    // The path must match exactly and case-sensitively; a path with a query string matches
    // nothing.
    for (const TScript& script : table)
        if (script.Path == path)
            return &script;
    return nullptr;
}

} // namespace ovo::labd
