/*
 * Maps each update or data script name to its answer, most of them a file from the lab's data
 * folder, read through Data with a built-in status answer passed to ReadOr for use in its place.
 * Answer reads the vendor and language from the request document once, then tests the script name
 * in a fixed order, and the first match returns. Answers are wrapped as XML, zipped, or sent as
 * raw bytes with their own content type, and layout requests go to Layouts. DeliveryMethods and
 * PaymentMethods are public, so other callers get the same answers as the scripts.
 */
#include "UpdateAnswers.h"

#include "RequestDocument.h"

#include <QHash>

namespace ovo::labd {

// Data and Layouts are both rooted at the same data folder. PickupEntry is kept only for the
// zipped getPickups answer.
TUpdateAnswers::TUpdateAnswers(const QString& dataFolder, const QString& pickupEntry)
    : Data(dataFolder)
    , Layouts(dataFolder)
    , PickupEntry(pickupEntry)
{
}

TAnswer TUpdateAnswers::Answer(const QString& script, const TRequestDocument& doc) const
{
    // Only getFEEs uses the vendor.
    const QString vendor = doc.Value(QStringLiteral("/DATA/VENDORID"));
    // Upper-cased so that "de" and "DE" name the same lang.def file. Only getLangDef uses it.
    const QString lang = doc.Value(QStringLiteral("/DATA/LANG")).toUpper();
    if (script == QStringLiteral("getProducts")) {
        // The product line goes through PlainName before it names a file under products/. An empty
        // result reads products/default.xml.
        const QString line = PlainName(doc.Value(QStringLiteral("/DATA/PRODUCTLINE")));
        return Xml(Data.ReadOr(QStringLiteral("products/")
                                   + (line.isEmpty() ? QStringLiteral("default") : line)
                                   + QStringLiteral(".xml"),
                               StatusAnswer(StatusOk, QStringLiteral("<PRODUCTS/>\r\n"))));
    }
    // Both version scripts answer a fixed version 1 whatever the data folder holds.
    if (script == QStringLiteral("getProductListVersion")
        || script == QStringLiteral("getPickupListVersion"))
        return Xml(StatusAnswer(StatusOk, QStringLiteral("<VERSION>1</VERSION>\r\n")));
    if (script == QStringLiteral("getProductlines"))
        return Xml(Data.ReadOr(QStringLiteral("productlines.xml"),
                               StatusAnswer(StatusOk, QStringLiteral("<PRODUCTLINES/>\r\n"))));
    // The pickup list is zipped under the configured entry name. The other zipped answers pass no
    // entry name.
    if (script == QStringLiteral("getPickups")) {
        return ZipAnswer(
            Data.ReadOr(
                QStringLiteral("pickups.xml"),
                StatusAnswer(StatusOk, QStringLiteral("<PICKUPS>\r\n<PICKUP><ID>1</ID><NAME>Ovo "
                                                      "Demolabor</NAME><CITY>Lindenberg</CITY>"
                                                      "</PICKUP>\r\n</PICKUPS>\r\n"))),
            PickupEntry);
    }
    // Built once, on the first call. Each of these scripts answers its file zipped, with a bare
    // status answer in its place.
    static const QHash<QString, QString> zippedFiles = {
        {QStringLiteral("getStorefrontInfos"), QStringLiteral("sfi.xml")},
        {QStringLiteral("getStorefrontSettings"), QStringLiteral("sfs.xml")},
        {QStringLiteral("getAvailableCountriesOfStorefronts"), QStringLiteral("sf-land.xml")},
        {QStringLiteral("getAvailCountries"), QStringLiteral("land.xml")}};
    if (zippedFiles.contains(script))
        return ZipAnswer(Data.ReadOr(zippedFiles.value(script), StatusAnswer(StatusOk)));
    if (script == QStringLiteral("getDeliveryCountries"))
        return Xml(Data.ReadOr(QStringLiteral("dc.xml"),
                               StatusAnswer(StatusOk, QStringLiteral("<COUNTRIES/>\r\n"))));
    if (script == QStringLiteral("getPaymentCountries"))
        return Xml(Data.ReadOr(QStringLiteral("pc.xml"),
                               StatusAnswer(StatusOk, QStringLiteral("<COUNTRIES/>\r\n"))));
    if (script == QStringLiteral("getStorefronts")) {
        // Asked for pickup, the lab lists the pickup points of its store fronts.
        const bool pickup = doc.Value(QStringLiteral("/DATA/ORDER/SENDTO"))
                                .trimmed()
                                .compare(QStringLiteral("Shop"), Qt::CaseInsensitive)
                            == 0;
        // SENDTO is trimmed and compared without case, so " shop " picks storefronts-pickup.xml.
        // Any other value, or none, picks storefronts.xml.
        return ZipAnswer(Data.ReadOr(pickup ? QStringLiteral("storefronts-pickup.xml")
                                            : QStringLiteral("storefronts.xml"),
                                     StatusAnswer(StatusOk)));
    }
    if (script == QStringLiteral("getDeliveryMethods"))
        return DeliveryMethods(doc.Value(QStringLiteral("/DATA/DESTLAND")).trimmed());
    if (script == QStringLiteral("getPaymentMethods"))
        return PaymentMethods();
    // The fees file lives under net/ but is zipped as the entry Fees.xml, and the vendor goes to
    // ZipAnswer as well.
    if (script == QStringLiteral("getFEEs"))
        return ZipAnswer(Data.ReadOr(QStringLiteral("net/Fees.xml"), StatusAnswer(StatusOk)),
                         QStringLiteral("Fees.xml"), vendor);
    if (script == QStringLiteral("getLayoutList"))
        return ZipAnswer(Layouts.LayoutList());
    // REQUESTLIST is passed untouched, and Layouts.Packages builds the whole answer itself.
    if (script == QStringLiteral("getLayout"))
        return Layouts.Packages(doc.Value(QStringLiteral("/DATA/REQUESTLIST")));
    if (script == QStringLiteral("getAdditionalFiles")) {
        // Without a FILE/ID the answer is the file additional/list. A given ID passes through
        // PlainName first. The answer is sent as raw bytes, not wrapped as XML.
        const QString id = doc.Has(QStringLiteral("/DATA/FILE/ID"))
                               ? PlainName(doc.Value(QStringLiteral("/DATA/FILE/ID")))
                               : QStringLiteral("list");
        return {Data.ReadOr(QStringLiteral("additional/") + id,
                            StatusAnswer(StatusOk, QStringLiteral("<FILES/>\r\n"))),
                "application/octet-stream"};
    }
    if (script == QStringLiteral("getTermsAndConditions")) {
        // An empty read is answered with a minimal HTML page.
        const QByteArray html = Data.Read(QStringLiteral("agb.html"));
        return {html.isEmpty() ? QByteArray("<html><body><h1>AGB</h1></body></html>") : html,
                "text/html"};
    }
    if (script == QStringLiteral("getTextTemplate"))
        return Xml(StatusAnswer(StatusOk, QStringLiteral("<TEXT></TEXT>\r\n")));
    if (script == QStringLiteral("getLangDef")) {
        // For example, LANG "en" becomes "EN" and reads lang.def.EN. An empty code reads
        // lang.def.DE.
        const QString code = PlainName(lang);
        return {
            Data.Read(QStringLiteral("lang.def.") + (code.isEmpty() ? QStringLiteral("DE") : code)),
            "application/octet-stream"};
    }
    if (script == QStringLiteral("getLanguages"))
        return Xml(Data.ReadOr(QStringLiteral("langs.xml"), StatusAnswer(StatusOk)));
    // Here and for the logo, no fallback is given, so the answer is whatever Read returns.
    if (script == QStringLiteral("getLocaleInf"))
        return {Data.Read(QStringLiteral("locale.inf")), "application/octet-stream"};
    if (script == QStringLiteral("getDealerLogo"))
        return {Data.Read(QStringLiteral("logo.png")), "image/png"};
    if (script == QStringLiteral("getClientVersionInfo"))
        return Xml(StatusAnswer(StatusOk,
                                QStringLiteral("<VERSION>0.1.0.0</VERSION>\r\n<URL></URL>\r\n")));
    if (script == QStringLiteral("isValidVersion"))
        return Xml(StatusAnswer(StatusOk, QStringLiteral("<VALID>1</VALID>\r\n")));
    return Xml(StatusAnswer(StatusOk)); // registerClient and the rest
}

// A destination's own file is used only when the destination is a number and that file reads
// non-empty. For example, "49" reads methods/delivery-49.xml if it has content, otherwise
// methods/delivery.xml.
TAnswer TUpdateAnswers::DeliveryMethods(const QString& destination) const
{
    // Destinations with methods of their own have a file; the rest share the foreign ones.
    const QString own = QStringLiteral("methods/delivery-") + destination + QStringLiteral(".xml");
    const QByteArray empty = StatusAnswer(StatusOk, QStringLiteral("<DeliveryMethods/>\r\n"));
    // IsNumber is tested first, so non-numeric text never becomes part of a file name. The own
    // file is read once as the test and again for the answer.
    return Xml(IsNumber(destination) && !Data.Read(own).isEmpty()
                   ? Data.ReadOr(own, empty)
                   : Data.ReadOr(QStringLiteral("methods/delivery.xml"), empty));
}

TAnswer TUpdateAnswers::PaymentMethods() const
{
    // One payment file serves every destination, with an empty PaymentMethods element in its
    // place.
    return Xml(Data.ReadOr(QStringLiteral("methods/payment.xml"),
                           StatusAnswer(StatusOk, QStringLiteral("<PaymentMethods/>\r\n"))));
}

} // namespace ovo::labd
