/*
 * Answers the order requests of the XML protocol against the inbox, and checks the price
 * calculation form. OrderRequest holds the inbox mutex for the whole request, so one request's
 * look-up, change and store are never interleaved with another's. getTAN, voucher decryption and a
 * contingent dry run need no known order; every other script finds its order by TAN, checks the
 * order id, and then either answers from the order's state or changes a copy of the order. Only a
 * successful Store makes the changed copy the order the inbox knows.
 */
#include "OrderRequests.h"

#include "FormBody.h"
#include "LabData.h"
#include "OrderInbox.h"
#include "RequestDocument.h"

namespace ovo::labd {

namespace {

// The TAN is answered only after Store has kept the getTAN document, so a client never holds a TAN
// that a restarted lab would not find.
TAnswer IssueTan(const TRequestDocument& doc, TOrderInbox& inbox)
{
    const TOrder order = inbox.Issue();
    if (!inbox.Store(order, QStringLiteral("getTAN"), doc.Kept()))
        return Xml(StatusAnswer(StatusNotKept));
    return Xml(StatusAnswer(StatusOk, QStringLiteral("<ORDER>\r\n<TAN>%1</TAN>\r\n<ORDERID>%2"
                                                     "</ORDERID>\r\n</ORDER>\r\n")
                                          .arg(order.Tan, order.OrderId)));
}

// A clone names a picture the order holds already and the running number it takes as well.
bool AddClone(const TRequestDocument& doc, TOrder& order)
{
    // An image id that names no uploaded file, or a running number that fails IsNumber, refuses
    // the clone and leaves the order as it was.
    const TStoredFile* source = order.Uploaded(doc.Value(QStringLiteral("/DATA/FILE/IMAGEID")));
    const QString lfdnr = doc.Value(QStringLiteral("/DATA/FILE/LFDNR"));
    if (!source || !IsNumber(lfdnr))
        return false;
    // The copy keeps the source's ImageId, Md5 and Name, so the clone points at the same file in
    // "files/"; only the running number, the "clone" marker and the document number are its own.
    TStoredFile clone = *source;
    clone.Lfdnr = lfdnr;
    clone.Lis = QStringLiteral("clone");
    // One past the documents the order holds so far: the number of the document this clone request
    // brings.
    clone.Document = order.Documents + 1;
    order.Files.append(clone);
    return true;
}

// The requested id and amount are HTML-escaped before they go into the answer, so request text
// cannot break its XML; the rest is always 100.
TAnswer ContingentAnswer(const TRequestDocument& doc, bool refuse)
{
    if (refuse)
        return Xml(StatusAnswer(StatusNotFound));
    return Xml(StatusAnswer(
        StatusOk,
        QStringLiteral("<CONTINGENT>\r\n<CONTINGENTID>%1</CONTINGENTID>\r\n<AMOUNT>%2</AMOUNT>"
                       "\r\n<REST>100</REST>\r\n</CONTINGENT>\r\n")
            .arg(doc.Value(QStringLiteral("/DATA/CONTINGENT/CONTINGENTID")).toHtmlEscaped(),
                 doc.Value(QStringLiteral("/DATA/CONTINGENT/AMOUNT")).toHtmlEscaped())));
}

// Type, free prints and value are fixed; only the voucher id comes from the request.
TAnswer VoucherInfo(const TRequestDocument& doc)
{
    const QByteArray info = StatusAnswer(
        StatusOk, QStringLiteral("<VOUCHER>\r\n<ID>%1</ID>\r\n<TYPE>5</TYPE>\r\n<FREEPRINTS>10"
                                 "</FREEPRINTS>\r\n<VALUE>5.00</VALUE>\r\n</VOUCHER>\r\n")
                      .arg(doc.Value(QStringLiteral("/DATA/VOUCHER/ID")).toHtmlEscaped()));
    // The answer is handed to ZipAnswer under the name "vi.xml", together with the request's
    // vendor id.
    return ZipAnswer(info, QStringLiteral("vi.xml"), doc.Value(QStringLiteral("/DATA/VENDORID")));
}

} // namespace

TAnswer OrderRequest(const QString& script, const TRequestDocument& doc, TOrderInbox& inbox,
                     const TOrderRefusals& refusals)
{
    const std::lock_guard lock(inbox.Mutex);
    if (script == QStringLiteral("getTAN"))
        return IssueTan(doc, inbox);
    if (script == QStringLiteral("decryptZMVoucher"))
        return VoucherInfo(doc);
    // A dry run asks before the order has a TAN: it books nothing and is not kept.
    if (script == QStringLiteral("callContingent")
        && doc.Value(QStringLiteral("/DATA/CONTINGENT/DRYRUN")) == QStringLiteral("1")
        && doc.Value(QStringLiteral("/DATA/ORDER/TAN")).isEmpty())
        return ContingentAnswer(doc, refusals.Contingents);
    // Every script from here on needs a known order; a TAN that is missing or unknown answers
    // StatusUnknownTan.
    const TOrder* found = inbox.Find(doc.Value(QStringLiteral("/DATA/ORDER/TAN")));
    if (!found)
        return Xml(StatusAnswer(StatusUnknownTan));
    // The order id is optional, but when it is sent it must be the order's own.
    if (doc.Has(QStringLiteral("/DATA/ORDER/ORDERID"))
        && doc.Value(QStringLiteral("/DATA/ORDER/ORDERID")) != found->OrderId)
        return Xml(StatusAnswer(StatusWrongOrder));
    // Only an opened order: a resumed client does not open it again, and an order it never
    // opened takes no pictures. One whose upload broke off (failed, with pictures) opens again
    // and goes on where it stopped.
    if (script == QStringLiteral("canResume")) {
        // Only this case stores anything for canResume. A failed order without pictures, or any
        // state other than open, answers not found.
        if (found->State == QStringLiteral("failed") && !found->Files.isEmpty()) {
            TOrder reopened = *found;
            reopened.State = QStringLiteral("open");
            return Xml(
                StatusAnswer(inbox.Store(reopened, script, doc.Kept()) ? StatusOk : StatusNotKept));
        }
        return Xml(
            StatusAnswer(found->State == QStringLiteral("open") ? StatusOk : StatusNotFound));
    }
    if (script == QStringLiteral("isFileOnServer")) {
        const bool there = inbox.HoldsPicture(*found, doc.Value(QStringLiteral("/DATA/FILE/MD5")),
                                              doc.Value(QStringLiteral("/DATA/FILE/LFDNR")));
        return Xml(StatusAnswer(there ? StatusOk : StatusNotFound));
    }
    // This check comes before the closed check, so a refused voucher answers not found whatever
    // the order's state.
    if (refusals.Vouchers
        && (script == QStringLiteral("addVoucherInfos")
            || script == QStringLiteral("addZMVoucherInfos")))
        return Xml(StatusAnswer(StatusNotFound));
    // The contingents are booked once the order is confirmed.
    const bool booking =
        script == QStringLiteral("callContingent") && found->State == QStringLiteral("confirmed");
    // Once the order is closed, the one script that still gets through is callContingent on a
    // confirmed order; every other script answers StatusOrderClosed.
    if (found->Closed() && !booking)
        return Xml(StatusAnswer(StatusOrderClosed));
    // The copy is changed and stored, so a failed store leaves the known order untouched.
    TOrder changed = *found;
    // A script not named here, such as callContingent or addVoucherInfos, keeps the state; only
    // its document is stored.
    if (script == QStringLiteral("openOrder"))
        changed.State = QStringLiteral("open");
    else if (script == QStringLiteral("confirmOrder"))
        changed.State = QStringLiteral("confirmed");
    else if (script == QStringLiteral("cancelOrder"))
        changed.State = QStringLiteral("cancelled");
    else if (script == QStringLiteral("failureOrder"))
        changed.State = QStringLiteral("failed");
    else if (script == QStringLiteral("clone") && !AddClone(doc, changed))
        return Xml(StatusAnswer(StatusNotFound));
    if (!inbox.Store(changed, script, doc.Kept()))
        return Xml(StatusAnswer(StatusNotKept));
    // The contingent is answered only after its request has been kept with the order.
    if (script == QStringLiteral("callContingent"))
        return ContingentAnswer(doc, refusals.Contingents);
    return Xml(StatusAnswer(StatusOk));
}

// The TAN part is only required to be present; it is not looked up. A manifest that does not parse
// answers StatusBadDocument, and any other answers a fixed total of 0.00.
TAnswer CalcRequest(const TFormBody& form)
{
    const TFormPart* manifest = form.Part("ORDERMANIFEST");
    if (!manifest || !form.Part("TAN"))
        return Xml(StatusAnswer(StatusMissing));
    if (!TRequestDocument::Parse(manifest->Bytes()).WellFormed())
        return Xml(StatusAnswer(StatusBadDocument));
    return Xml(
        StatusAnswer(StatusOk, QStringLiteral("<PRICES>\r\n<TOTAL>0.00</TOTAL>\r\n</PRICES>\r\n")));
}

} // namespace ovo::labd
