/*
 * Checks a received order request against the client's wire format and reports the first rule it
 * breaks as "rule: detail", or an empty string when it keeps them all. BrokenWireRule runs the
 * private checks in the order a lab reads the request: address, headers, multipart body, field
 * order, e-mail escaping and document encoding, then the parsed document's declaration, element
 * shape, CLIENT block, escaping, layout request and https. The price calculation "order/calc" has
 * its own address, headers, fields and encoding rule. ClientBoundary, ContentTypeFault,
 * MultipartFault, EmailFault and DocumentRules are also called by the script and upload checks on
 * their own requests.
 */
#include "StrictCheck.h"

#include "FormBody.h"
#include "LayoutAnswers.h"
#include "Operations.h"
#include "RequestDocument.h"

#include <QRegularExpression>

namespace ovo::labd {

namespace {

const QByteArray Boundary = ClientBoundary();
// CheckDocument requires a document-form request to start with exactly this text, its CR LF
// included; trimmed, the same text names the declaration in the fault.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

bool IsCalc(const TReceived& r)
{
    // Only this script gets the calc variants of the address, header and field checks, and it
    // skips the UTF-16 encoding check.
    return r.Operation.Script == QStringLiteral("order/calc");
}

QString Header(const httplib::Request& request, const char* name)
{
    // httplib returns an empty string for a missing header, so a missing header fails every
    // comparison below against a non-empty value.
    return QString::fromStdString(request.get_header_value(name));
}

QString CheckAddress(const TReceived& r)
{
    // Every request, calc included, must be a POST; any other method fails here before the query
    // is looked at.
    if (r.Request.method != "POST")
        return QStringLiteral("address: the client posts every request");
    const QString target = QString::fromStdString(r.Request.target);
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (IsCalc(r)) {
        static const QRegularExpression query(QStringLiteral("^encoding=plain&vendorid=[^&]+$"));
        // Only the text after the first "?" is matched. For example,
        // "/x?encoding=plain&vendorid=7" passes, while a reordered query, an extra key or an empty
        // vendorid fails.
        if (question < 0 || !query.match(target.mid(question + 1)).hasMatch())
            return QStringLiteral("address: the price calculation keeps "
                                  "\"?encoding=plain&vendorid=...\" in its address");
    } else if (question >= 0) {
        // Any "?" in the target fails, even with nothing after it, since these requests carry
        // their query as form fields.
        return QStringLiteral("address: the query travels as form fields, not in the address");
    }
    return QString();
}

QString CheckHeaders(const TReceived& r)
{
    // Content-Type is checked before Cache-Control, so a request wrong in both reports the
    // Content-Type.
    if (const QString fault = ContentTypeFault(r.ContentType); !fault.isEmpty())
        return fault;
    if (Header(r.Request, "Cache-Control") != QStringLiteral("max-age=0"))
        return QStringLiteral("headers: Cache-Control is not \"max-age=0\"");
    // The extra headers are compared exactly, so values such as "keep-alive" or "de-DE" fail.
    if (IsCalc(r)
        && (Header(r.Request, "Connection") != QStringLiteral("Keep-Alive")
            || Header(r.Request, "Accept-Language") != QStringLiteral("de")))
        return QStringLiteral("headers: the price calculation asks for \"Connection: "
                              "Keep-Alive\" and \"Accept-Language: de\"");
    return QString();
}

} // namespace

QByteArray ClientBoundary()
{
    // A fixed literal that ContentTypeFault compares against byte for byte.
    return "---------------------------7d11344ea04e2";
}

QString ContentTypeFault(const QByteArray& contentType)
{
    // This is an exact byte comparison: the casing, the single space, the unquoted boundary and
    // the absence of any further parameter such as a charset must all match.
    if (contentType != "multipart/form-data; boundary=" + ClientBoundary())
        return QStringLiteral("headers: Content-Type is not \"multipart/form-data; boundary=%1\"")
            .arg(QLatin1String(ClientBoundary()));
    return QString();
}

namespace {

QByteArray ExpectedHead(const TFormPart& part)
{
    // Rebuilds the part head as the client writes it, with CR LF between header lines and no line
    // end after the last one.
    QByteArray head = "Content-Disposition: form-data; name=\"" + part.Name + "\"";
    if (part.File)
        head += "; filename=\"" + part.FileName + "\"\r\nContent-Type: application/octet-stream";
    return head;
}

} // namespace

QString MultipartFault(const TFormBody& form, bool parsed)
{
    // A body the parser could not split is reported before any of its parts; Preamble, Parts and
    // Epilogue are not checked then.
    if (!parsed)
        return QStringLiteral("multipart: the body is no form as the client writes it "
                              "(boundary lines, CR LF line ends, the closing boundary)");
    // Preamble holds whatever precedes the first boundary line, and the client writes none.
    if (!form.Preamble.isEmpty())
        return QStringLiteral("multipart: bytes before the first boundary");
    for (const TFormPart& part : form.Parts) {
        // Parts are checked in order, and the first whose head differs is named; header order,
        // spacing and any extra header all count.
        if (part.Head != ExpectedHead(part))
            return QStringLiteral("multipart: the head of part \"%1\" is not as the client "
                                  "writes it")
                .arg(QLatin1String(part.Name));
    }
    // The bytes after the closing boundary must be exactly one CR LF, so none, a bare LF or any
    // trailing bytes fail.
    if (form.Epilogue != "\r\n")
        return QStringLiteral("multipart: the closing boundary line does not end the body with "
                              "CR LF");
    return QString();
}

namespace {

QString CheckMultipart(const TReceived& r)
{
    return MultipartFault(r.Form, r.FormParsed);
}

// One expected form part: its name and, for a file part, the file name it must carry.
struct TExpectedPart {
    const char* Name;
    const char* FileName; // null: a field
};

QString CheckFields(const TReceived& r)
{
    QList<TExpectedPart> expected;
    if (IsCalc(r)) {
        // In the calc form, ORDERMANIFEST is the only file part, and the document travels in the
        // plain XML field.
        expected = {{"TYPE", nullptr},
                    {"ZIPPED", nullptr},
                    {"ORDERMANIFEST", "ORDERMANIFEST"},
                    {"TAN", nullptr},
                    {"XML", nullptr}};
    } else {
        expected = {{"encoding", nullptr}, {"vendorid", nullptr},   {"vendorid", nullptr},
                    {"coopid", nullptr},   {"clienttype", nullptr}, {"labid", nullptr},
                    {"gid", nullptr},      {"lang", nullptr}};
        // The email part is optional and is expected only when the request has one; it then sits
        // between lang and ver2.
        if (r.Form.Part("email"))
            expected.append({"email", nullptr});
        // Every other request ends with its document as a file named "XML".
        expected += QList<TExpectedPart>{{"ver2", nullptr}, {"XML", "XML"}};
    }
    const QList<TFormPart>& parts = r.Form.Parts;
    // The loop runs to the longer of the two lists, so both a missing expected part and an extra
    // sent part are reported. For example, 9 sent parts against 10 expected fail at the tenth as
    // missing.
    for (qsizetype i = 0; i < std::max(parts.size(), expected.size()); ++i) {
        if (i >= parts.size())
            return QStringLiteral("form fields: \"%1\" is missing").arg(expected[i].Name);
        // Names are compared exactly, case included, and the reported part number counts from 1.
        if (i >= expected.size() || parts[i].Name != expected[i].Name)
            return QStringLiteral("form fields: part %1 is \"%2\", the client sends \"%3\" there")
                .arg(i + 1)
                .arg(QLatin1String(parts[i].Name),
                     i < expected.size() ? expected[i].Name : "nothing");
        const bool file = expected[i].FileName != nullptr;
        // A field sent as a file, a file sent as a field, or a file under another file name all
        // fail here.
        if (parts[i].File != file || (file && parts[i].FileName != expected[i].FileName))
            return QStringLiteral("form fields: \"%1\" must be %2")
                .arg(expected[i].Name,
                     file ? QStringLiteral("a file named \"%1\"").arg(expected[i].FileName)
                          : QStringLiteral("a field"));
    }
    // Once the order has passed, every non-calc request has this part; its content must be exactly
    // "plain", with no trailing line end.
    const TFormPart* encoding = r.Form.Part("encoding");
    if (encoding && encoding->Content != "plain")
        return QStringLiteral("form fields: encoding is not \"plain\"");
    return QString();
}

} // namespace

QString EmailFault(QByteArrayView value)
{
    // These bytes must reach the lab percent-encoded, along with every byte of 128 or above;
    // letters, digits and other ASCII such as "@" and "." may come as they are.
    static const QByteArray special = " #&*+<>";
    for (qsizetype i = 0; i < value.size(); ++i) {
        const auto byte = uchar(value[i]);
        // A "%" must start an escape followed by two upper-case hex digits, so "%2b" fails while
        // "%2B" passes.
        if (byte == '%') {
            static const QByteArray hex = "0123456789ABCDEF";
            if (i + 2 >= value.size() || !hex.contains(value[i + 1]) || !hex.contains(value[i + 2]))
                return QStringLiteral("e-mail: \"%\" is not followed by two upper-case hex digits");
            // Skips the two digits so they are not checked again as plain bytes.
            i += 2;
        } else if (byte >= 128 || special.contains(char(byte))) {
            return QStringLiteral("e-mail: byte %1 is sent as it is, not as \"%%1\"")
                .arg(QString::number(byte, 16).toUpper());
        }
    }
    return QString();
}

namespace {

// Every byte the client's e-mail encoding escapes arrives as "%" and two upper-case digits.
QString CheckEmail(const TReceived& r)
{
    // An absent email part is no fault, because e-mail is optional in the form.
    const TFormPart* email = r.Form.Part("email");
    return email ? EmailFault(email->Content) : QString();
}

// UTF-16 little endian behind its byte order mark, whatever the declaration says.
QString CheckEncoding(const TReceived& r)
{
    // The calc request carries its document in a plain field, so only other requests are held to
    // UTF-16.
    if (IsCalc(r))
        return QString();
    const TFormPart* xml = r.Form.Part("XML");
    // A missing XML part becomes an empty view and so fails the byte order mark test.
    const QByteArrayView bytes = xml ? xml->Content : QByteArrayView();
    // An odd byte count would leave half a UTF-16 unit, so it is refused together with the mark
    // check.
    if (!bytes.startsWith("\xFF\xFE") || bytes.size() % 2 != 0)
        return QStringLiteral("document encoding: the document is not UTF-16 little endian "
                              "behind the byte order mark FF FE");
    // high records whether the previous unit was a high surrogate; each unit must be a low
    // surrogate exactly when high is set.
    bool high = false;
    for (qsizetype i = 2; i < bytes.size(); i += 2) {
        // The first byte is the low half. For example, bytes 3D D8 give unit D83D, a high
        // surrogate that the next unit must complete.
        const char16_t unit = char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8);
        if (high != QChar::isLowSurrogate(unit))
            return QStringLiteral("document encoding: a broken surrogate pair");
        high = QChar::isHighSurrogate(unit);
    }
    // A high surrogate as the last unit has no partner and is refused.
    return high ? QStringLiteral("document encoding: a broken surrogate pair") : QString();
}

QString CheckDocument(const TReceived& r)
{
    // A document that does not parse is reported with the parser's own problem text, and the
    // checks that walk its tree are not reached.
    if (!r.Document.WellFormed())
        return QStringLiteral("document: ") + r.Document.Problem();
    // BareLines requests must not start with any processing instruction; all others must start
    // with the exact declaration.
    const bool bare = r.Operation.Form == TForm::BareLines;
    if (bare && r.Document.Text().startsWith(QStringLiteral("<?")))
        return QStringLiteral("document: this request has no XML declaration");
    if (!bare && !r.Document.Text().startsWith(Declaration))
        return QStringLiteral("document: the first line is not the declaration %1")
            .arg(Declaration.trimmed());
    // The root is the document node, and its children must be exactly one node, the DATA element;
    // a comment or text beside DATA fails too.
    const TPXmlNode* root = r.Document.Tree()->Root.get();
    if (root->Children.size() != 1 || root->Children.front()->Name != QStringLiteral("DATA"))
        return QStringLiteral("document: DATA is not the one root element");
    return QString();
}

// Collects the element children of node in document order, dropping text and other node kinds.
QList<const TPXmlNode*> Elements(const TPXmlNode& node)
{
    QList<const TPXmlNode*> elements;
    for (const auto& child : node.Children)
        if (child->Kind == TPXmlNode::ElementKind)
            elements.append(child.get());
    return elements;
}

bool FourNumbers(const QString& text)
{
    static const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    return version.match(text).hasMatch();
}

QString CheckClient(const TPXmlNode& client, const TReceived& r)
{
    // Text is trimmed, so whitespace around a value is allowed, but whitespace alone counts as
    // empty.
    if (client.FindChild(QStringLiteral("VENDORID"))->Text.trimmed().isEmpty())
        return QStringLiteral("client block: VENDORID is empty");
    // openOrder is exempt from the four-number rule for VERSION, but its ENGINE is still held to
    // it.
    const bool ownVersion = r.Operation.Script == QStringLiteral("order/openOrder");
    for (const char* name : {"VERSION", "ENGINE"}) {
        if (ownVersion && QLatin1String(name) == QLatin1String("VERSION"))
            continue;
        if (!FourNumbers(client.FindChild(QLatin1String(name))->Text.trimmed()))
            return QStringLiteral("client block: %1 is not four numbers joined by \".\"")
                .arg(QLatin1String(name));
    }
    return QString();
}

// The elements below `node` against the shape, in order; empty when they match.
QString ShapeFault(const TPXmlNode& node, const QList<TShape>& shape, const QString& path)
{
    const QList<const TPXmlNode*> children = Elements(node);
    // at indexes the next unmatched child element; an expected entry advances it only when it
    // matches.
    qsizetype at = 0;
    for (const TShape& expected : shape) {
        const TPXmlNode* child = at < children.size() ? children[at] : nullptr;
        // A missing or differently named element skips an optional entry without using up the
        // child, so that child is tried against the next entry.
        if (!child || child->Name != expected.Name) {
            if (expected.Optional)
                continue;
            // For example, with shape A, optional B, C, the children A, C pass. With B required,
            // the children A, D report "/DATA/D where the client sends /DATA/B".
            return child ? QStringLiteral("%1/%2 where the client sends %1/%3")
                               .arg(path, child->Name, expected.Name)
                         : QStringLiteral("%1/%2 is missing").arg(path, expected.Name);
        }
        ++at;
        const QString inner = path + QLatin1Char('/') + expected.Name;
        // A block recurses with its own shape and a longer path; a leaf may hold text but no child
        // elements.
        const QString fault = expected.Block ? ShapeFault(*child, expected.Children, inner)
                              : Elements(*child).isEmpty()
                                  ? QString()
                                  : inner + QStringLiteral(" holds elements");
        if (!fault.isEmpty())
            return fault;
    }
    // Any element left after the whole shape does not belong to this request; only the first one
    // is named.
    return at < children.size()
               ? QStringLiteral("%1/%2 is not part of this request").arg(path, children[at]->Name)
               : QString();
}

QString CheckOrder(const TReceived& r)
{
    const QString fault =
        ShapeFault(*r.Document.Data(), r.Operation.Shape, QStringLiteral("/DATA"));
    // The \b keeps names that merely begin with CLIENT, such as /DATA/CLIENTX, from matching; a
    // fault at /DATA/CLIENT or below it is reported as a client-block fault.
    static const QRegularExpression client(QStringLiteral("/DATA/CLIENT\\b"));
    if (fault.contains(client))
        return QStringLiteral("client block: ") + fault;
    if (!fault.isEmpty())
        return QStringLiteral("element order: ") + fault;
    // The CLIENT value checks run only after the whole shape has matched.
    return CheckClient(*r.Document.Data()->FindChild(QStringLiteral("CLIENT")), r);
}

// Parsed once, a value of a document-built request is still escaped once.
bool EscapedOnce(const QString& text)
{
    // The predefined XML entities; a "&" must begin one of them.
    static const QStringList entities{QStringLiteral("&amp;"), QStringLiteral("&lt;"),
                                      QStringLiteral("&gt;"), QStringLiteral("&quot;"),
                                      QStringLiteral("&apos;")};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // After one parse, text the client escaped twice still shows entities and never a bare
        // markup character. For example, sent "&amp;lt;" parses to "&lt;" and passes, while sent
        // "&lt;" parses to "<" and fails.
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"')
            || c == QLatin1Char('\''))
            return false;
        if (c == QLatin1Char('&')
            && std::none_of(entities.begin(), entities.end(), [&](const QString& entity) {
                   return QStringView(text).sliced(i).startsWith(entity);
               }))
            return false;
    }
    return true;
}

QString EscapingFault(const TPXmlNode& node, const QString& path)
{
    // Checks the text first, then each attribute, then the children depth first, and reports the
    // first value escaped only once, with its path.
    if (!EscapedOnce(node.Text))
        return QStringLiteral("escaping: %1 arrives escaped once, the client escapes it twice")
            .arg(path);
    for (const auto& attribute : node.Attributes)
        if (!EscapedOnce(attribute->Value))
            return QStringLiteral("escaping: %1/@%2 arrives escaped once, the client escapes it "
                                  "twice")
                .arg(path, attribute->Name);
    for (const auto& child : node.Children) {
        // Children of every kind are walked here, not only elements.
        const QString fault = EscapingFault(*child, path + QLatin1Char('/') + child->Name);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

QString CheckEscaping(const TReceived& r)
{
    // Only document-built requests are held to double escaping; every other form passes.
    if (r.Operation.Form != TForm::Document)
        return QString();
    return EscapingFault(*r.Document.Data(), QStringLiteral("/DATA"));
}

QString CheckLayoutRequest(const TReceived& r)
{
    // Only getLayout has a REQUESTLIST rule, and the value is handed to LayoutRequestFault.
    return r.Operation.Script == QStringLiteral("updates/getLayout")
               ? LayoutRequestFault(r.Document.Value(QStringLiteral("/DATA/REQUESTLIST")))
               : QString();
}

QString CheckHttps(const TReceived& r)
{
    // A document holding card data must arrive over TLS; any other document may come over plain
    // http.
    return r.Document.HoldsCard() && !r.Secure
               ? QStringLiteral("https: card data comes over plain http")
               : QString();
}

} // namespace

QString DocumentRules(const TReceived& request)
{
    // Runs the document checks alone, in the same order as in BrokenWireRule; the upload check
    // calls this after its own address, head and body rules.
    for (const auto rule : {CheckDocument, CheckOrder, CheckEscaping}) {
        const QString fault = rule(request);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

QString BrokenWireRule(const TReceived& request)
{
    // In the order a lab reads a request: the address and head, the body, the document.
    QString (*const rules[])(const TReceived&) = {
        CheckAddress,  CheckHeaders, CheckMultipart, CheckFields,        CheckEmail, CheckEncoding,
        CheckDocument, CheckOrder,   CheckEscaping,  CheckLayoutRequest, CheckHttps};
    // The loop stops at the first fault, so later checks may rely on earlier ones having passed;
    // for example, CheckOrder gets a well-formed document with a single DATA root.
    for (const auto rule : rules) {
        const QString fault = rule(request);
        if (!fault.isEmpty())
            return fault;
    }
    return QString();
}

} // namespace ovo::labd
