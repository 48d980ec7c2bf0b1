/*
 * Handles picture posts: checks their login, answers the list of image servers, and stores a
 * posted picture into an order of the inbox. UploadRequest takes the uploadfile_0 part and hashes
 * it with MD5. It then checks the part against its manifest (image server posts) or takes the
 * part's file name (upload server posts). Under the inbox mutex it finds the order by TAN, settles
 * a name the order already holds, and reserves the name. The bytes are written with the mutex
 * released. Under the mutex again, the reservation is released, the order is found and checked
 * anew, and a copy with the new file record is stored along with the manifest or a plain record.
 */
#include "UploadRequests.h"

#include "FormBody.h"
#include "LabData.h"
#include "Operations.h"
#include "OrderInbox.h"
#include "RequestDocument.h"

#include "foundation/UTools.h"

#include <QCryptographicHash>

namespace ovo::labd {

namespace {

// Bytes is a view into the form part, so a TPicture is valid only while the upload's form lives.
// Lfdnr stays empty for posts without a manifest.
struct TPicture {
    QByteArrayView Bytes;
    QString Md5;
    QString Lfdnr;
    QString Name; // its file in the order's folder
};

// The manifest must describe the picture that came with it, for the order and vendor named.
int ManifestStatus(const TUpload& upload, TPicture& picture)
{
    // Bytes and Md5 must be set before the call. The order of the checks decides the status: a bad
    // document, then missing fields, then the TAN, the vendor, the number, and finally the MD5 and
    // size. Lfdnr and Name are filled even when a later check fails.
    const TRequestDocument& manifest = upload.Manifest;
    const TFormPart* vendor = upload.Form.Part("VENDORID");
    if (!manifest.WellFormed() || !manifest.Data() || !vendor)
        return StatusBadDocument;
    // The required paths are those listed for the image/upload operation, and any empty one
    // refuses the post.
    for (const QString& path : FindOperation(QStringLiteral("image/upload"))->Required)
        if (manifest.Value(path).isEmpty())
            return StatusMissing;
    // A document-built request arrives escaped once after parsing.
    const auto value = [&](const char* path) {
        // Each value is unescaped once before it is compared, so "&amp;" in the manifest matches
        // "&" in the TAN.
        return XmlUnescape(manifest.Value(QLatin1String(path)));
    };
    if (value("/DATA/ORDER/TAN") != upload.Tan)
        return StatusWrongOrder;
    // The VENDORID form part's bytes are decoded with FromAnsi before the comparison.
    if (value("/DATA/VENDORID") != FromAnsi(vendor->Bytes()))
        return StatusWrongVendor;
    picture.Lfdnr = value("/DATA/FILE/LFDNR");
    picture.Name = value("/DATA/FILE/NAME");
    if (!IsNumber(picture.Lfdnr))
        return StatusBadDocument;
    // Both are exact string comparisons. The MD5 is compared with the lower-case hex computed from
    // the bytes, and the size with its plain decimal form, so 1048576 bytes need "1048576", with
    // no leading zeros or spaces.
    if (value("/DATA/FILE/MD5") != picture.Md5
        || value("/DATA/FILE/SIZE") != QString::number(picture.Bytes.size()))
        return StatusFileMismatch;
    return StatusOk;
}

// What the inbox keeps of a post without manifest.
QByteArray PlainRecord(const TUpload& upload, const TPicture& picture)
{
    // The caller has already checked that uploadfile_0 is present. A missing imgcount would give
    // an empty IMGCOUNT, and each line ends with CRLF.
    const TFormPart* file = upload.Form.Part("uploadfile_0");
    const TFormPart* count = upload.Form.Part("imgcount");
    return "IMGCOUNT=" + (count ? count->Bytes() : QByteArray()) + "\r\nFILENAME=" + file->FileName
           + "\r\nMD5=" + picture.Md5.toLatin1()
           + "\r\nSIZE=" + QByteArray::number(picture.Bytes.size()) + "\r\n";
}

TAnswer Stored(const TStoredFile& file)
{
    return Xml(StatusAnswer(StatusOk, QStringLiteral("<LisStorageInfo>\r\n<LisID>%1</LisID>\r\n"
                                                     "<ImageID>%2</ImageID>\r\n"
                                                     "</LisStorageInfo>\r\n")
                                          .arg(file.Lis, file.ImageId)));
}

} // namespace

bool LoginMatches(const httplib::Request& request, const TUploadLogin& login)
{
    // The header must match byte for byte. For example, user "a" and password "b" expect exactly
    // "Basic YTpi", so a lower-case scheme or extra spaces fail.
    const QByteArray expected = "Basic " + (login.User + ':' + login.Password).toBase64();
    return QByteArray::fromStdString(request.get_header_value("Authorization")) == expected;
}

TAnswer LoginRefusal()
{
    return {"login required", "text/plain", 401};
}

TAnswer LisAnswer(int count, const QString& base)
{
    // USE is 1 for a positive count. A zero or negative count gives USE 0 and no LIST.
    QString inner = QStringLiteral("<LIS>\r\n<USE>%1</USE>\r\n").arg(count > 0 ? 1 : 0);
    if (count > 0) {
        inner += QStringLiteral("<LIST>\r\n");
        for (int k = 1; k <= count; ++k)
            inner += QStringLiteral("<SERVER><URL>%1is%2/identify</URL><PRIORITY>%2</PRIORITY>"
                                    "</SERVER>\r\n")
                         .arg(base.toHtmlEscaped())
                         .arg(k);
        inner += QStringLiteral("</LIST>\r\n");
    }
    return Xml(StatusAnswer(StatusOk, inner + QStringLiteral("</LIS>\r\n")));
}

TAnswer UploadRequest(const TUpload& upload, TOrderInbox& inbox)
{
    const TFormPart* file = upload.Form.Part("uploadfile_0");
    // A missing part, a part that is not a file, or no imgcount is refused before anything is
    // hashed.
    if (!file || !file->File || !upload.Form.Part("imgcount"))
        return Xml(StatusAnswer(StatusMissing));
    TPicture picture;
    picture.Bytes = file->Content;
    picture.Md5 = QString::fromLatin1(
        QCryptographicHash::hash(picture.Bytes, QCryptographicHash::Md5).toHex());
    // Lis above 0 is an image server post, whose name comes from the manifest. Otherwise the name
    // is the part's file name and Lfdnr stays empty.
    if (upload.Lis > 0) {
        const int status = ManifestStatus(upload, picture);
        if (status != StatusOk)
            return Xml(StatusAnswer(status));
    } else {
        picture.Name = FromAnsi(file->FileName);
    }
    // Both paths pass the name through IsPictureName before it names a file.
    if (!IsPictureName(picture.Name))
        return Xml(StatusAnswer(StatusBadName));
    // Used twice, before and after the write, because the order can be closed or change state
    // while the lock is released.
    const auto refusal = [&](const TOrder* order) {
        if (!order)
            return StatusUnknownTan;
        if (order->Closed())
            return StatusOrderClosed;
        return order->State == QStringLiteral("open") ? StatusOk : StatusNotOpen;
    };
    QString orderId;
    bool write = true;
    {
        const std::lock_guard lock(inbox.Mutex);
        const TOrder* order = inbox.Find(upload.Tan);
        if (const int status = refusal(order); status != StatusOk)
            return Xml(StatusAnswer(status));
        // If the name is held with the same MD5 but no record matches the number, write becomes
        // false. The bytes are then not written again, but a new record is still appended.
        if (const TStoredFile* named = order->Named(picture.Name)) {
            // The record points to those bytes: they are never replaced.
            if (named->Md5 != picture.Md5)
                return Xml(StatusAnswer(StatusNameTaken));
            // A post repeated because its answer was lost is the picture the order holds.
            for (const TStoredFile& held : order->Files)
                if (held.Name == picture.Name && held.Md5 == picture.Md5
                    && held.Lfdnr == picture.Lfdnr) {
                    // Answers with the record Uploaded gives for that image id, or with the
                    // matching record itself.
                    const TStoredFile* source = order->Uploaded(held.ImageId);
                    return Stored(source ? *source : held);
                }
            write = false;
        }
        // A second writer of the same name waits for the first one's answer.
        if (write && !inbox.Reserve(order->OrderId, picture.Name))
            return Xml(StatusAnswer(StatusNotKept));
        // The id is copied because the order pointer is not used once the lock is dropped.
        orderId = order->OrderId;
    }
    // Outside the lock: a large picture must not hold up the other requests while it is written.
    const bool written = !write || inbox.StorePicture(orderId, picture.Name, picture.Bytes);

    const std::lock_guard lock(inbox.Mutex);
    // The reservation is released before the result is looked at, so a failed write does not leave
    // the name reserved.
    if (write)
        inbox.Release(orderId, picture.Name);
    if (!written)
        return Xml(StatusAnswer(StatusNotKept));
    // The order is found again rather than reusing the pointer taken before the lock was released.
    const TOrder* order = inbox.Find(upload.Tan);
    if (const int status = refusal(order); status != StatusOk)
        return Xml(StatusAnswer(status));
    // The new record is added to a copy, and the copy goes to Store as a whole.
    TOrder changed = *order;
    TStoredFile stored;
    stored.ImageId = changed.NextImageId();
    stored.Md5 = picture.Md5;
    stored.Lfdnr = picture.Lfdnr;
    stored.Lis = QString::number(upload.Lis);
    // Numbered one past the order's Documents count. Lis is kept as its decimal string, "0" for
    // the upload server.
    stored.Document = changed.Documents + 1;
    stored.Name = picture.Name;
    changed.Files.append(stored);
    // Image server posts keep the manifest's bytes. Upload server posts keep PlainRecord as a .txt
    // document.
    const bool kept = upload.Lis > 0
                          ? inbox.Store(changed, QStringLiteral("upload"), upload.Manifest.Kept())
                          : inbox.Store(changed, QStringLiteral("upload"),
                                        PlainRecord(upload, picture), QStringLiteral(".txt"));
    // A failed Store answers NotKept even though the picture's bytes are already written.
    return kept ? Stored(stored) : Xml(StatusAnswer(StatusNotKept));
}

} // namespace ovo::labd
