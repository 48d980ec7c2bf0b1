/*
 * Builds request documents for the lab's data center, posts them as multipart forms through
 * libcurl, and reads status codes from the answers. ServerRequest appends CommonQuery to the
 * caller's URL and splits the result into an address and form fields. It attaches the XML as a
 * UTF-16 file part and posts through PostBody, with one retry. Exchange, SaveAnswer and the zipped
 * helpers wrap it and turn failures into ErrorMarker or TQX4Exception(0). Language, currency,
 * vendor, e-mail and settings come from one process-wide TQX4Context set by SetQX4Context, falling
 * back to individualization values, and request text is built either as lines (El, Block,
 * LineRequest) or as an XML model (TDocRequest).
 */
#include "UQX4Exchange.h"

#include "UQX4.h"

#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "foundation/UHttpClient.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"
#include "foundation/UZipArchive.h"
#include "platform/UFolders.h"

#include <QFile>
#include <QRegularExpression>

#include <curl/curl.h>

namespace ovo {

namespace {

TQX4Context& Context()
{
    // One context for the whole process; SetQX4Context replaces it by assignment, so every
    // callback and the settings pointer change together.
    static TQX4Context context;
    return context;
}

QString CurrentLanguage()
{
    // Precedence is the Language callback, then a non-empty LANG option, then CS_CLIENTLANGUAGE;
    // unlike the e-mail and vendor lookups, an empty callback result is returned as it stands.
    if (Context().Language)
        return Context().Language();
    if (Context().Settings && !Context().Settings->Options.LANG.isEmpty())
        return Context().Settings->Options.LANG;
    return Individualization().Value(QStringLiteral("CS_CLIENTLANGUAGE"));
}

QString KnownEmail()
{
    // An empty callback result falls through to the address in the settings; with neither, the
    // result is empty and CommonQuery leaves out the email field.
    if (Context().CustomerEmail) {
        const QString email = Context().CustomerEmail();
        if (!email.isEmpty())
            return email;
    }
    return Context().Settings ? Context().Settings->Adress.EMail : QString();
}

size_t AppendAnswer(char* data, size_t size, size_t count, void* target)
{
    // libcurl write callback: appends each chunk to the QByteArray set as CURLOPT_WRITEDATA and
    // returns the full byte count, which tells libcurl the chunk was taken; any other value would
    // abort the transfer.
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

QByteArray Utf16File(const QString& text)
{
    // UTF-16 little-endian with a byte order mark: each code unit is written low byte first, so
    // "A" becomes FF FE 41 00; surrogate pairs pass through as two units.
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A decoded answer handed to the byte parser: its declaration must not name another encoding.
QByteArray AsUtf8Document(const QString& text)
{
    // Matches only a declaration at the very start, after optional whitespace, so a declaration
    // naming another encoding is replaced before the UTF-8 bytes are parsed; text without a
    // declaration is left as it is.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    QString body = text;
    body.replace(declaration, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return body.toUtf8();
}

} // namespace

namespace qx4 {

TSettings* UserSettings()
{
    return Context().Settings;
}

QString CurrentVendor()
{
    // A missing callback or an empty vendor from it falls back to the dealer's VENDORID.
    if (Context().CurrentVendor) {
        const QString vendor = Context().CurrentVendor();
        if (!vendor.isEmpty())
            return vendor;
    }
    return Individualization().Value(QStringLiteral("VENDORID"));
}

QString ConfiguredVendor()
{
    return Individualization().Value(QStringLiteral("VENDORID"));
}

QString ClientTypeText()
{
    return QString::number(Individualization().ClientType());
}

QString CurrentCurrency()
{
    // Unlike CurrentVendor, an empty callback result is returned as it stands.
    if (Context().Currency)
        return Context().Currency();
    return Individualization().Value(QStringLiteral("name"));
}

QString SinglePrice(double price)
{
    // Rounds to four significant digits first, then prints two decimals: 1234.56 becomes "1235"
    // and then "1235.00"; 0.123456 becomes "0.1235" and then "0.12".
    return QString::number(QString::number(price, 'g', 4).toDouble(), 'f', 2);
}

QString VendorOr(const QString& vendor)
{
    return vendor.isEmpty() ? CurrentVendor() : vendor;
}

QString TmpFile(const QString& name)
{
    // The name is appended directly to the folder path, with no separator added here.
    return DataFolder(QStringLiteral("tmp")) + name;
}

TExchange PostBody(const QString& address, const QByteArray& body, const QList<QByteArray>& headers,
                   QByteArray& answer)
{
    TExchange exchange;
    const auto client = NewHttpClient();
    CURL* curl = client->Handle();
    // Cache-Control asks for a fresh answer; the empty "Expect:" header stops libcurl from sending
    // Expect: 100-continue and waiting for the interim reply before the body.
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: max-age=0");
    list = curl_slist_append(list, "Content-Type: " + THTTPPost::ContentType());
    list = curl_slist_append(list, "Expect:");
    // Extra headers follow the fixed ones; each must be a complete "Name: value" line.
    for (const QByteArray& header : headers)
        list = curl_slist_append(list, header.constData());
    const QByteArray url = address.toUtf8();
    // libcurl writes into this stack buffer through CURLOPT_ERRORBUFFER until the option is reset
    // below, so the buffer must outlive the transfer.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns;
    // the explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // A redirected post stays a post.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    // A zero or negative timeout leaves libcurl's default, which is no limit.
    if (QX4Transport().TimeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, QX4Transport().TimeoutSeconds);
    const QByteArray caFile = QFile::encodeName(QX4Transport().CaFile);
    // An empty CA file keeps libcurl's built-in certificate setup.
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    const CURLcode rc = curl_easy_perform(curl);
    // Status stays 0 when no HTTP response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.Status);
    // Cleared before returning, so the handle keeps no pointer to the stack buffer or to the list
    // freed next.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    // A transport failure reports libcurl's detailed message when one was written, else the
    // generic text for the code; a status of 400 or above fails although the transfer worked, so
    // only statuses below 400 end Ok.
    if (rc != CURLE_OK)
        exchange.Error = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    else if (exchange.Status >= 400)
        exchange.Error = QStringLiteral("HTTP status %1").arg(exchange.Status);
    else
        exchange.Ok = true;
    return exchange;
}

int StatusOfText(const QString& text)
{
    // Returns 99999, as StatusOf does, for empty or unparsable text.
    return TQX4Manager::StatusOf(AsUtf8Document(text));
}

void Require(bool ok)
{
    // Every failed step raises the same code 0, so the exception does not tell which step failed.
    if (!ok)
        throw TQX4Exception(0);
}

QString El(const QString& name, const QString& value)
{
    return TQX4Manager::Element(name, value);
}

QByteArray Exchange(const QString& path, const QString& vendor, const QString& xml, bool secure,
                    bool inMemory, bool* messageDue)
{
    QByteArray result;
    // The XML goes as a file part, not in the URL; the result is ErrorMarker only when both
    // attempts failed.
    TQX4Manager::ServerRequest(TQX4Manager::BuildUrl(path, QString(), vendor), QString(), result,
                               nullptr, secure, xml, inMemory, messageDue);
    return result;
}

void SaveAnswer(const QString& path, const QString& vendor, const QString& xml, const QString& file,
                bool* failed)
{
    QByteArray result;
    // The answer goes straight to file, so result stays empty unless the exchange or the write
    // failed; the comparison with ErrorMarker is therefore the whole failure test.
    TQX4Manager::ServerRequest(TQX4Manager::BuildUrl(path, QString(), vendor), file, result,
                               nullptr, false, xml);
    if (failed)
        *failed = result == ErrorMarker;
}

void ShowTransmissionError()
{
    ShowMessageDialog(Text(21355), mkError, mbOK);
}

void CheckStatus(const QByteArray& answer)
{
    Require(TQX4Manager::StatusOf(answer) == 0);
}

TZippedAnswer ZippedEntry(const QString& path, const QString& vendor, const QString& xml,
                          const QString& password)
{
    // A failed exchange raises here before anything is staged.
    const QByteArray answer = Exchange(path, vendor, xml);
    Require(answer != ErrorMarker);
    // Every call overwrites the same zip.tmp in the tmp folder.
    const QString staged = TmpFile(QStringLiteral("zip.tmp"));
    Require(WriteWholeFile(staged, answer));
    const TZipArchive archive(staged, password);
    // Only entry 0 is read; any further entries are ignored.
    const std::optional<QByteArray> bytes = archive.Read(0);
    Require(bytes.has_value());
    return {archive.Name(0), *bytes, DecodeText(*bytes)};
}

TZippedAnswer ZippedDocument(const QString& path, const QString& vendor, const QString& xml,
                             const QString& saveTo, const QString& password)
{
    // The entry is saved before its status is checked, so saveTo is overwritten even when the call
    // then raises for a nonzero status.
    TZippedAnswer answer = ZippedEntry(path, vendor, xml, password);
    if (!saveTo.isEmpty())
        Require(WriteWholeFile(saveTo, answer.Bytes));
    Require(StatusOfText(answer.Text) == 0);
    return answer;
}

QStringList Block(const QString& name, const QStringList& inner)
{
    // Tags stand on their own lines; inner lines are neither indented nor escaped again.
    QStringList lines{QStringLiteral("<") + name + QStringLiteral(">")};
    lines += inner;
    lines.append(QStringLiteral("</") + name + QStringLiteral(">"));
    return lines;
}

TDocRequest::TDocRequest()
{
    // The model has a #document root with one DATA child; Data points into the tree that Document
    // owns, so it stays valid as long as this object does.
    Document.Root = std::make_unique<TPXmlNode>(QStringLiteral("#document"));
    auto data = std::make_unique<TPXmlNode>(QStringLiteral("DATA"));
    Data = data.get();
    Document.Root->AddChild(std::move(data));
}

TPXmlNode* TDocRequest::Add(TPXmlNode* parent, const QString& name, const QString& value)
{
    // The value goes through XmlEscape before it enters the model.
    auto node = std::make_unique<TPXmlNode>(name, XmlEscape(value));
    TPXmlNode* added = node.get();
    parent->AddChild(std::move(node));
    return added;
}

TPXmlNode* TDocRequest::Add(const QString& name, const QString& value)
{
    return Add(Data, name, value);
}

// Children are added under DATA in call order; ORDER gets TAN, then ORDERID.
void TDocRequest::AddOrder(const QString& vendor, const QString& tan, const QString& orderId)
{
    Add(QStringLiteral("VENDORID"), vendor);
    Add(QStringLiteral("CLIENTTYPE"), ClientTypeText());
    TPXmlNode* order = Add(QStringLiteral("ORDER"));
    Add(order, QStringLiteral("TAN"), tan);
    Add(order, QStringLiteral("ORDERID"), orderId);
}

QString TDocRequest::Text(bool inMemory)
{
    // Each call appends a further CLIENT block to DATA, with the same fields and order as
    // ClientBlockLines.
    TPXmlNode* client = Add(QStringLiteral("CLIENT"));
    Add(client, QStringLiteral("VENDORID"), ConfiguredVendor());
    Add(client, QStringLiteral("VERSION"), VersionText(false));
    Add(client, QStringLiteral("ENGINE"), VersionText(true));
    Add(client, QStringLiteral("CLIENTTYPE"),
        Individualization().Value(QStringLiteral("CLIENTTYPE")));
    Add(client, QStringLiteral("LANG"), CurrentLanguage());
    Add(client, QStringLiteral("CURRENCY"), CurrentCurrency());
    if (inMemory)
        return QString::fromUtf8(SerializeDocument(Document, false));
    // On disk the document is saved to qx4-2.xml, copied with a UTF-8 byte order mark in front
    // into qx4.xml, and read back from there; both files in tmp are overwritten each time.
    const QString plainFile = TmpFile(QStringLiteral("qx4-2.xml"));
    const QString markedFile = TmpFile(QStringLiteral("qx4.xml"));
    TPXmlParser writer;
    Require(writer.SaveDocument(&Document, plainFile, false));
    QFile plain(plainFile);
    Require(plain.open(QIODevice::ReadOnly));
    Require(WriteWholeFile(markedFile, QByteArray("\xEF\xBB\xBF") + plain.readAll()));
    return ReadTextFile(markedFile);
}

} // namespace qx4

using namespace qx4;

// The message carries the code: code 0 gives "QX4-Error: 0".
TQX4Exception::TQX4Exception(int code)
    : std::runtime_error("QX4-Error: " + std::to_string(code))
    , Code(code)
{
}

EServiceTemporaryUnavailableException::EServiceTemporaryUnavailableException()
    : std::runtime_error(std::string())
{
}

void SetQX4Context(const TQX4Context& context)
{
    Context() = context;
}

TQX4Transport& QX4Transport()
{
    // Process-wide transport options that PostBody reads on every post.
    static TQX4Transport transport;
    return transport;
}

QString TQX4Manager::BuildUrl(const QString& path, const QString& xml, const QString& vendor)
{
    // The query starts with encoding=plain and the vendor, and an empty vendor falls back to the
    // dealer's VENDORID. xml is appended without percent-encoding, and ServerRequest later splits
    // the URL at its first '?' into an address and form fields.
    QString url = Individualization().Value(QStringLiteral("CS_DATACENTER")) + path
                  + QStringLiteral("?encoding=plain&vendorid=")
                  + (vendor.isEmpty() ? ConfiguredVendor() : vendor);
    if (!xml.isEmpty())
        url += QStringLiteral("&XML=") + xml;
    return url;
}

QByteArray TQX4Manager::EncodeEmail(const QString& email)
{
    // Bytes of the ANSI form at 128 or above and the listed characters become %XX in upper-case
    // hex, so "a b+c" gives "a%20b%2Bc"; other characters such as '@' and '=' pass unchanged.
    static const QByteArray special = " #%&*+<>";
    QByteArray out;
    for (const char c : ToAnsi(email)) {
        const auto byte = uchar(c);
        if (byte >= 128 || special.contains(c))
            out += '%' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QString TQX4Manager::CommonQuery()
{
    const TIndividualization& dealer = Individualization();
    // A negative group number is sent as 0.
    const int group = dealer.GroupNumber();
    // vendorid here is always the dealer's, so a URL that BuildUrl made for another vendor carries
    // two vendorid fields.
    QString query = QStringLiteral("vendorid=") + ConfiguredVendor() + QStringLiteral("&coopid=")
                    + QString::number(dealer.CoopId()) + QStringLiteral("&clienttype=")
                    + QString::number(dealer.ClientType()) + QStringLiteral("&labid=")
                    + QString::number(dealer.LabId()) + QStringLiteral("&gid=")
                    + QString::number(group < 0 ? 0 : group) + QStringLiteral("&lang=")
                    + CurrentLanguage();
    const QString email = KnownEmail();
    if (!email.isEmpty())
        query += QStringLiteral("&email=") + FromAnsi(EncodeEmail(email));
    return query + QStringLiteral("&ver2=") + dealer.Value(QStringLiteral("VERSION2"));
}

void TQX4Manager::ServerRequest(const QString& url, const QString& saveFile, QByteArray& result,
                                QByteArray* stream, bool secure, const QString& xmlText,
                                bool inMemory, bool* messageDue)
{
    // Everything after the first '?' of the joined text is posted as form fields rather than sent
    // in the URL.
    const QString full = url + QStringLiteral("&") + CommonQuery();
    const qsizetype question = full.indexOf(QLatin1Char('?'));
    QString address = question < 0 ? full : full.left(question);
    const QString query = question < 0 ? QString() : full.mid(question + 1);
    // secure only upgrades an http: address; https: and other schemes stay as they are.
    if (secure && address.startsWith(QStringLiteral("http:"), Qt::CaseInsensitive))
        address = QStringLiteral("https:") + address.mid(5);

    QByteArray xmlBytes;
    if (!xmlText.isEmpty()) {
        xmlBytes = Utf16File(xmlText);
        // The request is also written to trans.xml unless inMemory is set; a failed write does not
        // stop the request.
        if (!inMemory)
            WriteWholeFile(TmpFile(QStringLiteral("trans.xml")), xmlBytes);
    }

    QByteArray local;
    // When stream is given, the raw answer lands there and stays after the call; otherwise a local
    // buffer is used.
    QByteArray& answer = stream ? *stream : local;
    TExchange exchange;
    // At most two attempts: a failed exchange sets ErrorMarker and retries, while a successful one
    // ends the loop even when saving it to file fails. The form is rebuilt for each attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        result.clear();
        THTTPPost post;
        if (!query.isEmpty()) {
            // Values are taken from the URL as they stand, without percent-decoding; a pair
            // without '=' becomes a field with an empty value.
            for (const QString& pair : query.split(QLatin1Char('&'))) {
                const qsizetype equals = pair.indexOf(QLatin1Char('='));
                post.AddFormField(equals < 0 ? pair : pair.left(equals),
                                  equals < 0 ? QString() : pair.mid(equals + 1));
            }
        }
        if (!xmlBytes.isEmpty())
            post.AddFormFileData(QStringLiteral("XML"), xmlBytes, QStringLiteral("XML"));
        answer.clear();
        exchange = PostBody(address, post.GetBody(), {}, answer);
        if (!exchange.Ok) {
            result = ErrorMarker;
            continue;
        }
        if (saveFile.isEmpty())
            result = answer;
        else if (!WriteWholeFile(saveFile, answer))
            result = ErrorMarker; // the old file stays; the caller must not take it for the answer
        break;
    }
    // Reported once, after the loop: with messageDue the caller shows the message itself; without
    // it, message 21355 appears now.
    if (exchange.Status >= 500 || result == ErrorMarker) {
        if (messageDue)
            *messageDue = true;
        else
            ShowTransmissionError();
    }
}

int TQX4Manager::StatusOf(const QByteArray& text)
{
    // Returns the integer in /DATA/STATUS/CODE; blank text, a parse failure, or a missing or
    // non-integer code all give 99999.
    if (text.trimmed().isEmpty())
        return 99999;
    TPXmlParser parser;
    if (!parser.ParseString(text) || !parser.Document)
        return 99999;
    const QString code = parser.Document->ValueAt(QStringLiteral("/DATA/STATUS/CODE")).trimmed();
    bool ok = false;
    const int value = code.toInt(&ok);
    return ok ? value : 99999;
}

int TQX4Manager::StatusOfFile(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable file also gives 99999, the same as an answer without a status.
    if (!file.open(QIODevice::ReadOnly))
        return 99999;
    return StatusOf(file.readAll());
}

QString TQX4Manager::Element(const QString& name, const QString& value)
{
    // Only the value is escaped; name is inserted as it stands.
    return QStringLiteral("<") + name + QStringLiteral(">") + XmlEscape(value)
           + QStringLiteral("</") + name + QStringLiteral(">");
}

QString TQX4Manager::ClientBlockLines()
{
    // The same fields, in the same order, as TDocRequest::Text adds, here as lines joined with
    // CRLF.
    return QStringList{
        QStringLiteral("<CLIENT>"),
        El(QStringLiteral("VENDORID"), ConfiguredVendor()),
        El(QStringLiteral("VERSION"), VersionText(false)),
        El(QStringLiteral("ENGINE"), VersionText(true)),
        El(QStringLiteral("CLIENTTYPE"), Individualization().Value(QStringLiteral("CLIENTTYPE"))),
        El(QStringLiteral("LANG"), CurrentLanguage()),
        El(QStringLiteral("CURRENCY"), CurrentCurrency()),
        QStringLiteral("</CLIENT>")}
        .join(QStringLiteral("\r\n"));
}

QString TQX4Manager::LineRequest(const QStringList& elements, bool declaration)
{
    // Lines are joined with CRLF, and the CLIENT block always comes last inside DATA. For example,
    // {El("A","1")} with a declaration gives the declaration, <DATA>, <A>1</A>, the CLIENT lines
    // and </DATA>.
    QStringList lines;
    if (declaration)
        lines.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    lines.append(QStringLiteral("<DATA>"));
    lines += elements;
    lines.append(ClientBlockLines());
    lines.append(QStringLiteral("</DATA>"));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace ovo
