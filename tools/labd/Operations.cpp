/*
 * Holds the fixed table of the order service's scripts: for each, how the client forms its
 * document, what DATA holds in order, and which paths must hold a value. The shape is written as
 * compact text; ParseShape turns it into a tree of TShape, replacing each bare CLIENT with the
 * parsed ClientBlock. Table parses every row once and prefixes each required path with "/DATA/",
 * and FindOperation builds that table on its first call and then looks names up in it. The names
 * take the same form as the routes, "order/getTAN", so a service route is found by its name.
 */
#include "Operations.h"

#include <QHash>

namespace ovo::labd {

namespace {

struct TRow {
    // The table's key; a row naming a script twice would replace the earlier one.
    const char* Script;
    TForm Form;
    // Element names in order; "?" marks one that may be left out, braces hold the elements of
    // a block, and CLIENT is the CLIENT block.
    const char* Shape;
    const char* Required; // paths below DATA
};

// clang-format off
const TRow Rows[] = {
    {"order/getTAN", TForm::BareLines, "VENDORID TARGET CLIENT", "VENDORID"},
    {"order/openOrder", TForm::Lines,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID FILESTOSEND} CLIENT CUSTOMER{EMAIL}",
     "VENDORID ORDER/TAN ORDER/ORDERID ORDER/FILESTOSEND CLIENT/VERSION"},
    {"order/addExtraInfos", TForm::Lines,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID EXTRAINFOS} CLIENT", "ORDER/TAN ORDER/ORDERID"},
    {"order/addCustomerInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} CUSTOMER{EMAIL COMPANY FIRSTNAME NAME "
     "ADDRESSLINE1 ADDRESSLINE2 ADDRESSLINE3 CITY LAND LANDID ZIP STATE STATEID PHONE "
     "SALUTATION} CLIENT",
     "ORDER/TAN ORDER/ORDERID CUSTOMER/NAME"},
    {"order/addDeliveryInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} DELIVERY{EMAIL COMPANY FIRSTNAME NAME "
     "ADDRESSLINE1 ADDRESSLINE2 ADDRESSLINE3 CITY LAND LANDID ZIP STATE STATEID PHONE "
     "SALUTATION} CLIENT",
     "ORDER/TAN ORDER/ORDERID DELIVERY/NAME"},
    {"order/addPickupInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} PICKUP{TITLE ID NAME ADDRESSLINE1 ADDRESSLINE2 "
     "ADDRESSLINE3 CITY LAND LANDID ZIP STATE STATEID PHONE FAX EMAIL} CLIENT",
     "ORDER/TAN ORDER/ORDERID PICKUP/ID"},
    {"order/addShippingInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} SHIPPING{ID NAME FEE?{ID NAME PRODID COUNT VALUE}} "
     "CLIENT",
     "ORDER/TAN ORDER/ORDERID SHIPPING/ID"},
    {"order/addPaymentInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} PAYMENT{ID NAME FEE?{ID NAME PRODID COUNT VALUE} "
     "CARD?{NAMEONCARD NUMBER CSC INSTITUTE TYPE VALIDFROM VALIDTILL} "
     "DEBIT?{ACCOUNT NUMBER INSTITUTE BLZ}} CLIENT",
     "ORDER/TAN ORDER/ORDERID PAYMENT/ID"},
    {"order/addFeeInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} FEES{FEE{ID NAME PRODID COUNT VALUE}} CLIENT",
     "ORDER/TAN ORDER/ORDERID FEES/FEE/ID"},
    {"order/addOptionInfos", TForm::Document,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID} OPTIONS{OPTION{ID NAME IMGNR VALUE}} CLIENT",
     "ORDER/TAN ORDER/ORDERID OPTIONS/OPTION/ID"},
    {"order/addVoucherInfos", TForm::Lines,
     "VENDORID CUSTOMER{ID PIN} ORDER{TAN ORDERID VENDORID} "
     "VOUCHER{ID DESCRIPTION PRODUCT{ID? USEPRINTS SINGLEPRICE}} CLIENT",
     "ORDER/TAN ORDER/ORDERID VOUCHER/ID"},
    {"order/addZMVoucherInfos", TForm::Lines,
     "VENDORID CUSTOMER{ID PIN} ORDER{TAN ORDERID VENDORID} "
     "VOUCHER{ID DESCRIPTION PRODUCT{USE{FREEPRINTS VALUE}} ORDER{USE{VALUE}}} CLIENT",
     "ORDER/TAN ORDER/ORDERID VOUCHER/ID"},
    {"order/decryptZMVoucher", TForm::Document,
     "VENDORID ZIPPED CUSTOMER{ID PIN} ORDER{VENDORID} VOUCHER{ID} CLIENT", "VOUCHER/ID"},
    {"order/confirmOrder", TForm::Lines,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID COMPLETE} CLIENT", "ORDER/TAN ORDER/ORDERID"},
    {"order/cancelOrder", TForm::Lines,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID REASONID REASON} CLIENT", "ORDER/TAN ORDER/ORDERID"},
    {"order/failureOrder", TForm::Lines,
     "VENDORID CLIENTTYPE ORDER{TAN ORDERID REASONID REASON} CLIENT", "ORDER/TAN ORDER/ORDERID"},
    {"order/canResume", TForm::Lines, "ORDER{TAN} CLIENT", "ORDER/TAN"},
    {"order/isFileOnServer", TForm::Lines, "ORDER{TAN} FILE{MD5 LFDNR} CLIENT",
     "ORDER/TAN FILE/MD5"},
    {"order/clone", TForm::Document,
     "VENDORID ORDER{TAN} FILE{IMAGEID LFDNR ORIGNAME FILENAME FOLDER} "
     "PRODUCT{ID COUNT NAME SINGLEPRICE} CLIENT",
     "ORDER/TAN FILE/IMAGEID FILE/FILENAME PRODUCT/ID"},
    // The manifest of a picture upload, in the "XML" part beside the picture.
    {"image/upload", TForm::Document,
     "VENDORID ORDER{TAN} FILE{LFDNR MD5 NAME ORIGNAME SIZE WIDTH HEIGHT MIMETYPE FOLDER "
     "TRANSMISSIONQUALITY CUSTOMERIMAGES} PRODUCT{ID COUNT PART NAME FULFILLER SINGLEPRICE} "
     "CROPPING{TYPE COORDS{LEFT TOP RIGHT BOTTOM}} CLIENT",
     "VENDORID ORDER/TAN FILE/LFDNR FILE/MD5 FILE/SIZE"},
    {"order/calc", TForm::Lines, "VENDORID ZIPPED CLIENT", ""},
    {"order/callContingent", TForm::Lines,
     "VENDORID ORDER{ORDERID TAN} CUSTOMER{CUSTOMERID} "
     "CONTINGENT{TASK DRYRUN PRODUCTLINE CONTINGENTID AMOUNT VOUCHERCODE} CLIENT",
     "CONTINGENT/CONTINGENTID"}, // the dry run comes before the TAN
    {"updates/getProducts", TForm::Lines, "VENDORID PICKUPID PRODUCTLINE CLIENTTYPE CLIENT",
     "VENDORID"},
    {"updates/getProductListVersion", TForm::Lines,
     "VENDORID PICKUPID PRODUCTLINE CLIENTTYPE CLIENT", "VENDORID"},
    {"updates/getProductlines", TForm::Lines,
     "VENDORID CLIENTTYPE CUSTOMERID PICKUPID VOUCHERCODE CLIENT", "VENDORID"},
    {"updates/getPickups", TForm::Lines, "VENDORID CLIENTTYPE ZIPPED CLIENT", "VENDORID"},
    {"updates/getPickupListVersion", TForm::Lines, "VENDORID CLIENTTYPE CLIENT", "VENDORID"},
    {"updates/getStorefronts", TForm::Lines,
     "ZIPPED CUSTOMER{LANDID ZIP CITY} ORDER{SENDTO} CLIENT", "ORDER/SENDTO"},
    {"updates/getStorefrontInfos", TForm::Lines, "ZIPPED PICKUP{ID} CLIENT", "PICKUP/ID"},
    {"updates/getStorefrontSettings", TForm::Lines, "ZIPPED VENDORID CLIENT", "VENDORID"},
    {"updates/getAvailableCountriesOfStorefronts", TForm::Lines, "ZIPPED CLIENT", ""},
    {"updates/getAvailCountries", TForm::Lines, "VENDORID ZIPPED CLIENT", "VENDORID"},
    {"updates/getDeliveryCountries", TForm::Lines, "VENDORID CLIENTTYPE SRCLAND CLIENT",
     "VENDORID"},
    {"updates/getPaymentCountries", TForm::Lines, "VENDORID CLIENTTYPE CLIENT", "VENDORID"},
    {"updates/getDeliveryMethods", TForm::Lines,
     "VENDORID CLIENTTYPE SRCLAND DESTLAND PRODUCTTOTAL ORDERWEIGHT CLIENT", "SRCLAND DESTLAND"},
    {"updates/getPaymentMethods", TForm::Lines,
     "VENDORID CLIENTTYPE SRCLAND DESTLAND DELIVERYMETHOD CLIENT", "SRCLAND DESTLAND"},
    {"updates/getFEEs", TForm::Lines, "VENDORID ZIPPED CLIENT", "VENDORID"},
    {"updates/getLayoutList", TForm::Lines, "ZIPPED VENDORID CLIENT", "VENDORID"},
    {"updates/getLayout", TForm::Lines, "VENDORID REQUESTLIST CLIENT", "REQUESTLIST"},
    {"updates/getAdditionalFiles", TForm::Lines, "VENDORID FILE?{ID} CLIENT", "VENDORID"},
    {"updates/getTermsAndConditions", TForm::Lines, "VENDORID CLIENTTYPE LANG CLIENT", "LANG"},
    {"updates/getTextTemplate", TForm::Lines,
     "VENDORID CLIENTTYPE LANG DELIVERYID TYPEID CLIENT", "LANG"},
    {"updates/getLangDef", TForm::Lines, "OWNERID VENDORID CLIENTTYPE LANG CLIENT", "LANG"},
    {"updates/getLanguages", TForm::Lines, "VENDORID CLIENTTYPE CLIENT", "VENDORID"},
    {"updates/getLocaleInf", TForm::Lines, "VENDORID CLIENTTYPE CLIENT", "VENDORID"},
    {"updates/getDealerLogo", TForm::Lines, "VENDORID LOGOTYPE CLIENTTYPE CLIENT", "VENDORID"},
    {"updates/getClientVersionInfo", TForm::Lines, "VENDORID CLIENTTYPE PROTOCOL CLIENT",
     "PROTOCOL"},
    {"updates/isValidVersion", TForm::Lines, "VENDORID VERSION CLIENTTYPE PROTOCOL CLIENT",
     "VERSION"},
    {"updates/registerClient", TForm::Lines, "CLIENT OS?{VERSION INFO KERNEL}",
     "CLIENT/VERSION"},
    {"updates/getLIS", TForm::Lines, "CLIENTTYPE CLIENT", "CLIENTTYPE"},
};
// clang-format on

const char* const ClientBlock = "CLIENT{VENDORID VERSION ENGINE CLIENTTYPE LANG CURRENCY}";

// A recursive descent over one level of the shape: it reads elements until a closing brace or the
// end, leaving at on the brace for the caller to skip. "ORDER{TAN} FEE?{ID}" gives a block ORDER
// holding TAN, then an optional block FEE holding ID.
QList<TShape> ParseShape(const QString& text, qsizetype& at)
{
    QList<TShape> shape;
    while (at < text.size() && text.at(at) != QLatin1Char('}')) {
        // Spaces only separate elements.
        if (text.at(at) == QLatin1Char(' ')) {
            ++at;
            continue;
        }
        TShape element;
        // A name runs over letters and digits, so it ends at the first '?', '{', space or '}'.
        while (at < text.size() && text.at(at).isLetterOrNumber())
            element.Name += text.at(at++);
        if (at < text.size() && text.at(at) == QLatin1Char('?')) {
            element.Optional = true;
            ++at;
        }
        if (at < text.size() && text.at(at) == QLatin1Char('{')) {
            element.Block = true;
            element.Children = ParseShape(text, ++at);
            // If the shape ends before its brace, at passes the end and every enclosing loop
            // stops.
            ++at; // the closing brace
        } else if (element.Name == QStringLiteral("CLIENT")) {
            qsizetype inner = 0;
            // ClientBlock parses to exactly one element, CLIENT with its six children, which
            // constFirst takes.
            element = ParseShape(QLatin1String(ClientBlock), inner).constFirst();
        }
        shape.append(element);
    }
    return shape;
}

QHash<QString, TOperation> Table()
{
    QHash<QString, TOperation> table;
    for (const TRow& row : Rows) {
        TOperation operation;
        operation.Script = QLatin1String(row.Script);
        operation.Form = row.Form;
        qsizetype at = 0;
        operation.Shape = ParseShape(QLatin1String(row.Shape), at);
        // An empty Required string gives no paths; "ORDER/TAN" becomes "/DATA/ORDER/TAN", the form
        // TRequestDocument::Value is asked with.
        for (const QString& path :
             QString::fromLatin1(row.Required).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            operation.Required.append(QStringLiteral("/DATA/") + path);
        table.insert(operation.Script, operation);
    }
    return table;
}

} // namespace

const TOperation* FindOperation(const QString& script)
{
    // The function-local static is built once, on the first call, with thread-safe initialisation;
    // since it never changes afterwards, the pointers returned stay valid.
    static const QHash<QString, TOperation> table = Table();
    const auto found = table.constFind(script);
    return found == table.constEnd() ? nullptr : &*found;
}

} // namespace ovo::labd
