/*
 * Checks a picture upload against the client's uploader and returns the first broken rule as
 * "rule: detail", or an empty string. BrokenUploadRule first checks the address, Content-Type and
 * multipart body, then the order of the form parts, which depends on lis. A post to the upload
 * server (lis 0) ends there. A post to an image server also has its manifest checked for encoding,
 * the shared document rules, attributes and values. These later steps read parts by position and
 * through the parsed manifest, so they run only after the field check has passed.
 */
#include "StrictCheck.h"

#include "FormBody.h"
#include "LabData.h"
#include "RequestDocument.h"

#include <QRegularExpression>
#include <QUtf8StringView>

namespace ovo::labd {

namespace {

QString CheckAddress(const TReceived& r)
{
    if (r.Request.method != "POST")
        return QStringLiteral("address: the uploader posts every picture");
    // The target must end in "?tan=" and a TAN without "&" or "="; for example, "/up?tan=A1"
    // passes and "/up?tan=A1&x=2" fails.
    static const QRegularExpression query(QStringLiteral("\\?tan=[^&=]+$"));
    if (!query.match(QString::fromStdString(r.Request.target)).hasMatch())
        return QStringLiteral("address: the picture's address ends in \"?tan=\" and the TAN");
    return QString();
}

QString CheckFields(const TReceived& r, int lis)
{
    struct TExpected {
        const char* Name;
        bool File;
    };
    // imgcount comes first and the picture file last; only image-server posts put the manifest
    // file and VENDORID between them.
    QList<TExpected> expected{{"imgcount", false}};
    if (lis > 0)
        expected += QList<TExpected>{{"XML", true}, {"VENDORID", false}};
    expected.append({"uploadfile_0", true});
    const QList<TFormPart>& parts = r.Form.Parts;
    // Runs to the longer list so that both a missing part and an extra part are reported.
    for (qsizetype i = 0; i < std::max(parts.size(), expected.size()); ++i) {
        if (i >= parts.size())
            return QStringLiteral("form fields: \"%1\" is missing").arg(expected[i].Name);
        if (i >= expected.size() || parts[i].Name != expected[i].Name)
            return QStringLiteral("form fields: part %1 is \"%2\", the uploader sends \"%3\" there")
                .arg(i + 1)
                .arg(QLatin1String(parts[i].Name),
                     i < expected.size() ? expected[i].Name : "nothing");
        if (parts[i].File != expected[i].File)
            return QStringLiteral("form fields: \"%1\" must be %2")
                .arg(expected[i].Name, expected[i].File ? "a file" : "a field");
    }
    // Once the loop passes, the parts match the expected list one for one, so when lis is above
    // zero, index 1 is the manifest.
    if (lis > 0 && parts.at(1).FileName != "XML")
        return QStringLiteral("form fields: the manifest is a file named \"XML\"");
    // The last part is the picture; any non-empty file name passes.
    if (parts.constLast().FileName.isEmpty())
        return QStringLiteral("form fields: the picture has no file name");
    // imgcount is the content of the first part.
    if (!IsNumber(QString::fromLatin1(parts.constFirst().Bytes())))
        return QStringLiteral("form fields: imgcount is not a number");
    return QString();
}

// The manifest is the staged request file itself: UTF-8, no byte order mark.
QString CheckEncoding(const TReceived& r)
{
    // Reached only when lis is above zero and the field check has passed, so the XML part exists.
    const QByteArrayView bytes = r.Form.Part("XML")->Content;
    // A UTF-8 or UTF-16 LE byte order mark, or any invalid UTF-8 sequence, fails.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
        || !QUtf8StringView(bytes).isValidUtf8())
        return QStringLiteral("document encoding: the manifest is not UTF-8 without a byte order "
                              "mark");
    return QString();
}

// SIZE carries its unit and SINGLEPRICE its currency; no other element has attributes.
QString AttributeFault(const TPXmlNode& node, const QString& path)
{
    const bool size = node.Name == QStringLiteral("SIZE");
    const bool price = node.Name == QStringLiteral("SINGLEPRICE");
    // SIZE and SINGLEPRICE must carry exactly one attribute; every other element must carry none.
    const qsizetype wanted = size || price ? 1 : 0;
    // Only elements are held to the attribute rule, but children of every kind are still walked
    // below.
    if (node.Kind == TPXmlNode::ElementKind) {
        const bool right =
            qsizetype(node.Attributes.size()) == wanted
            && (!size
                || (node.Attributes.front()->Name == QStringLiteral("UNITS")
                    && node.Attributes.front()->Value == QStringLiteral("Bytes")))
            && (!price || node.Attributes.front()->Name == QStringLiteral("CURRENCY"));
        if (!right)
            return size    ? QStringLiteral("attributes: %1 is not UNITS=\"Bytes\"").arg(path)
                   : price ? QStringLiteral("attributes: %1 has not its CURRENCY alone").arg(path)
                           : QStringLiteral("attributes: %1 has attributes").arg(path);
    }
    for (const auto& child : node.Children) {
        const QString fault = AttributeFault(*child, path + QLatin1Char('/') + child->Name);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

QString CheckValues(const TReceived& r)
{
    // Looks each value up by its path in the parsed manifest.
    const auto value = [&](const char* path) { return r.Document.Value(QLatin1String(path)); };
    static const QStringList types{QStringLiteral("image/jpeg"), QStringLiteral("xml/xml"),
                                   QStringLiteral("xml/layout")};
    if (!types.contains(value("/DATA/FILE/MIMETYPE")))
        return QStringLiteral("mime type: \"%1\" is none of image/jpeg, xml/xml, xml/layout")
            .arg(value("/DATA/FILE/MIMETYPE"));
    // The md5 pattern demands exactly 32 lower-case hex digits. The price pattern demands digits,
    // a point and two decimals, so "0.39" passes while "0.4" and ".39" fail.
    static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
    static const QRegularExpression price(QStringLiteral("^\\d+\\.\\d\\d$"));
    if (!IsNumber(value("/DATA/FILE/LFDNR")))
        return QStringLiteral("values: FILE/LFDNR is not a number");
    if (!md5.match(value("/DATA/FILE/MD5")).hasMatch())
        return QStringLiteral("values: FILE/MD5 is not 32 lower-case hex digits");
    if (!IsNumber(value("/DATA/FILE/SIZE")))
        return QStringLiteral("values: FILE/SIZE is not a number");
    if (!price.match(value("/DATA/PRODUCT/SINGLEPRICE")).hasMatch())
        return QStringLiteral("values: PRODUCT/SINGLEPRICE has not two decimals after a point");
    // CROPPING/TYPE must be exactly "0" or "1".
    const QString crop = value("/DATA/CROPPING/TYPE");
    if (crop != QStringLiteral("0") && crop != QStringLiteral("1"))
        return QStringLiteral("values: CROPPING/TYPE is neither 0 nor 1");
    return QString();
}

} // namespace

QString BrokenUploadRule(const TReceived& r, int lis)
{
    for (const QString& fault :
         {CheckAddress(r), ContentTypeFault(r.ContentType), MultipartFault(r.Form, r.FormParsed)})
        if (!fault.isEmpty())
            return fault;
    // An upload-server post has no manifest, so the field check's result, empty or not, is final
    // for it.
    if (const QString fault = CheckFields(r, lis); !fault.isEmpty() || lis == 0)
        return fault;
    // The encoding is checked before DocumentRules, so a manifest that is not plain UTF-8 is
    // reported as an encoding fault.
    for (const auto rule : {CheckEncoding, DocumentRules}) {
        if (const QString fault = rule(r); !fault.isEmpty())
            return fault;
    }
    const QString fault = AttributeFault(*r.Document.Data(), QStringLiteral("/DATA"));
    // Attributes are checked before values, and the value checks run only when every attribute
    // passes.
    return fault.isEmpty() ? CheckValues(r) : fault;
}

} // namespace ovo::labd
