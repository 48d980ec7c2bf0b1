/*
 * Builds the exact requests and XML documents a client sends to the lab server, for tests to send
 * or compare against. UploadRequest assembles a multipart upload whose parts can include a
 * manifest from Manifest; both take the picture's digest from Md5Of and its name from PictureName,
 * so the two always agree. The order requests wrap their elements through ClientRequest, with
 * either Lines or Document supplying the surrounding XML. Each function is independent and keeps
 * no state, so the calls can come in any order.
 */
#include "UploadWire.h"

#include <QCryptographicHash>

namespace ovo::test {

namespace {

// Puts the XML declaration and a DATA root around the given lines. Pass withClient false when the
// caller places ClientBlock itself, so that it is not added a second time.
QString Lines(const QStringList& lines, bool withClient = true)
{
    QStringList all{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                    QStringLiteral("<DATA>")};
    all += lines;
    if (withClient)
        all += ClientBlock();
    all.append(QStringLiteral("</DATA>"));
    // Lines are separated by CRLF with no terminator after the closing DATA; Manifest appends that
    // terminator itself.
    return all.join(QStringLiteral("\r\n"));
}

} // namespace

QString Md5Of(const QByteArray& bytes)
{
    // toHex yields lower-case hex, 32 characters for the 16-byte digest; empty bytes still give
    // the digest of empty data.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString PictureName(const TPicturePost& post)
{
    // An empty Name falls back on the number, so Lfdnr 3 gives "3-bild.jpg"; both the manifest's
    // NAME and the upload part's file name come from here.
    return post.Name.isEmpty() ? QString::number(post.Lfdnr) + QStringLiteral("-bild.jpg")
                               : post.Name;
}

QString Manifest(const TPicturePost& post)
{
    const QString number = QString::number(post.Lfdnr);
    // Sections go in the order VENDORID, ORDER, FILE, PRODUCT, CROPPING. Only the vendor, TAN,
    // number, digest, name and picture size depend on the post; every other value is fixed.
    return Lines(QStringList{El(QStringLiteral("VENDORID"), post.Vendor)}
                 + Block(QStringLiteral("ORDER"), {El(QStringLiteral("TAN"), post.Tan)})
                 + Block(
                     QStringLiteral("FILE"),
                     {El(QStringLiteral("LFDNR"), number),
                      El(QStringLiteral("MD5"), Md5Of(post.Picture)),
                      El(QStringLiteral("NAME"), PictureName(post).toHtmlEscaped().toHtmlEscaped()),
                      El(QStringLiteral("ORIGNAME"), QStringLiteral("Bild &amp;amp; Rahmen.jpg")),
                      QStringLiteral("<SIZE UNITS=\"Bytes\">%1</SIZE>").arg(post.Picture.size()),
                      QStringLiteral("<WIDTH></WIDTH>"), QStringLiteral("<HEIGHT></HEIGHT>"),
                      El(QStringLiteral("MIMETYPE"), QStringLiteral("image/jpeg")),
                      QStringLiteral("<FOLDER></FOLDER>"),
                      El(QStringLiteral("TRANSMISSIONQUALITY"), QStringLiteral("3")),
                      El(QStringLiteral("CUSTOMERIMAGES"), QStringLiteral("0"))})
                 + Block(QStringLiteral("PRODUCT"),
                         {El(QStringLiteral("ID"), QStringLiteral("1010")),
                          El(QStringLiteral("COUNT"), QStringLiteral("2")),
                          QStringLiteral("<PART></PART>"),
                          El(QStringLiteral("NAME"), QStringLiteral("10x15")),
                          El(QStringLiteral("FULFILLER"), QStringLiteral("1")),
                          QStringLiteral("<SINGLEPRICE CURRENCY=\"EUR\">0.19</SINGLEPRICE>")})
                 + Block(QStringLiteral("CROPPING"),
                         QStringList{El(QStringLiteral("TYPE"), QStringLiteral("0"))}
                             + Block(QStringLiteral("COORDS"),
                                     {El(QStringLiteral("LEFT"), QStringLiteral("0")),
                                      El(QStringLiteral("TOP"), QStringLiteral("0")),
                                      El(QStringLiteral("RIGHT"), QStringLiteral("0")),
                                      El(QStringLiteral("BOTTOM"), QStringLiteral("0"))})))
           + QStringLiteral("\r\n");
}

TWireRequest UploadRequest(const TPicturePost& post)
{
    TWireRequest request;
    // With Lis 3 and Tan "ABC" the target is "/is3/upload.cgi?tan=ABC"; Lis 0 or below drops the
    // prefix and gives "/upload.cgi?tan=ABC".
    request.Target = (post.Lis > 0 ? "/is" + QByteArray::number(post.Lis) : QByteArray())
                     + "/upload.cgi?tan=" + post.Tan.toUtf8();
    // The same boundary is also written into the Content-Type header below, so header and parts
    // name one boundary.
    request.Boundary = "---------------------------7d11344ea04e2";
    request.Headers = {"Host: 127.0.0.1", "Accept: */*",
                       "Content-Type: multipart/form-data; boundary=" + request.Boundary};
    // Basic authorization is sent only with a non-empty User, as base64 of "user:password", so the
    // defaults give the base64 of "ovo-upload:demo-upload".
    if (!post.User.isEmpty())
        request.Headers.append("Authorization: Basic "
                               + (post.User + ':' + post.Password).toBase64());
    // Part order: imgcount first, then the manifest and VENDORID only when Lis > 0, and the
    // picture always last.
    request.Parts = {{"imgcount", "2"}};
    if (post.Lis > 0) {
        request.Parts.append({"XML", Manifest(post).toUtf8(), "XML"});
        request.Parts.append({"VENDORID", post.Vendor.toUtf8()});
    }
    // The file name travels in the code page of the client's Windows.
    request.Parts.append({"uploadfile_0", post.Picture, PictureName(post).toLatin1()});
    return request;
}

TWireRequest OpenOrderRequest(const TOrderRef& order)
{
    // FILESTOSEND is added to the order head, and the client lines come before CUSTOMER; that is
    // why Lines is called with withClient false.
    QStringList lines = OrderHead(order, {El(QStringLiteral("FILESTOSEND"), QStringLiteral("3"))});
    lines += ClientBlock();
    lines += Block(QStringLiteral("CUSTOMER"), {El(QStringLiteral("EMAIL"), QString())});
    return ClientRequest(QStringLiteral("order/openOrder"), Lines(lines, false));
}

TWireRequest FileOnServerRequest(const TOrderRef& order, const QString& md5, int lfdnr)
{
    // Here ORDER is written as one literal line rather than through Block, and the document goes
    // through Document instead of Lines.
    return ClientRequest(
        QStringLiteral("order/isFileOnServer"),
        Document(QStringList{QStringLiteral("<ORDER><TAN>%1</TAN></ORDER>").arg(order.Tan)}
                 + Block(QStringLiteral("FILE"),
                         {El(QStringLiteral("MD5"), md5),
                          El(QStringLiteral("LFDNR"), QString::number(lfdnr))})));
}

TWireRequest CloneRequest(const TOrderRef& order, const QString& imageId, int lfdnr)
{
    // Only the TAN, image id and number vary; the vendor, file names and product are fixed.
    return ClientRequest(
        QStringLiteral("order/clone"),
        Document(QStringList{El(QStringLiteral("VENDORID"), QStringLiteral("4711"))}
                 + Block(QStringLiteral("ORDER"), {El(QStringLiteral("TAN"), order.Tan)})
                 + Block(QStringLiteral("FILE"),
                         {El(QStringLiteral("IMAGEID"), imageId),
                          El(QStringLiteral("LFDNR"), QString::number(lfdnr)),
                          El(QStringLiteral("ORIGNAME"), QStringLiteral("a.jpg")),
                          El(QStringLiteral("FILENAME"), QStringLiteral("1-a.jpg")),
                          QStringLiteral("<FOLDER></FOLDER>")})
                 + Block(QStringLiteral("PRODUCT"),
                         {El(QStringLiteral("ID"), QStringLiteral("1010")),
                          El(QStringLiteral("COUNT"), QStringLiteral("1")),
                          El(QStringLiteral("NAME"), QStringLiteral("10x15")),
                          QStringLiteral("<SINGLEPRICE CURRENCY=\"EUR\">0.19</SINGLEPRICE>")})));
}

} // namespace ovo::test
