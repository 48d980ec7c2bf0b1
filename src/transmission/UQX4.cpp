#include "UQX4.h"

#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/USettings.h"
#include "foundation/PXmlModel.h"
#include "foundation/UHttpClient.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QThread>

#include <curl/curl.h>
#include <zip.h>

#include <memory>

namespace ovo {

namespace {

using S = QString;
#define L QStringLiteral

const QByteArray Boundary = "---------------------------7d11344ea04e2";
const QByteArray CrLf = "\r\n";
const QByteArray ErrorMarker = "<Error>";

TQX4Context& Context()
{
    static TQX4Context context;
    return context;
}

QString CurrentLanguage()
{
    if (Context().Language)
        return Context().Language();
    TSettingsTree tree;
    return tree.ReadString(L("Options"), L("LANG"),
                           Individualization().Value(L("CS_CLIENTLANGUAGE")));
}

QString CurrentCurrency()
{
    if (Context().Currency)
        return Context().Currency();
    return Individualization().Value(L("name"));
}

QString CurrentVendor()
{
    if (Context().CurrentVendor) {
        const QString vendor = Context().CurrentVendor();
        if (!vendor.isEmpty())
            return vendor;
    }
    return Individualization().Value(L("VENDORID"));
}

QString KnownEmail()
{
    if (Context().CustomerEmail) {
        const QString email = Context().CustomerEmail();
        if (!email.isEmpty())
            return email;
    }
    TSettingsTree tree;
    return tree.ReadString(L("Adress"), L("EMail"), QString());
}

QString ConfiguredVendor()
{
    return Individualization().Value(L("VENDORID"));
}

QString ClientTypeText()
{
    return QString::number(Individualization().ClientType());
}

QString VendorOr(const QString& vendor)
{
    return vendor.isEmpty() ? CurrentVendor() : vendor;
}

QString TmpFile(const QString& name)
{
    return DataFolder(L("tmp")) + name;
}

// Values of fees and shipping costs.
QString Amount3(double value)
{
    return CommaToPoint(QString::asprintf("%2.3f", value));
}

size_t AppendAnswer(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

struct TExchange {
    long Status = 0; // HTTP status, 0 when no answer came
    bool Ok = false;
    QString Error;
};

TExchange PostBody(const QString& address, const QByteArray& body, const QList<QByteArray>& headers,
                   QByteArray& answer)
{
    TExchange exchange;
    const auto client = NewHttpClient();
    CURL* curl = client->Handle();
    curl_slist* list = curl_slist_append(nullptr, "Cache-Control: max-age=0");
    list = curl_slist_append(list, "Content-Type: " + THTTPPost::ContentType());
    list = curl_slist_append(list, "Expect:");
    for (const QByteArray& header : headers)
        list = curl_slist_append(list, header.constData());
    const QByteArray url = address.toUtf8();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // A redirected post stays a post.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    if (QX4Transport().TimeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, QX4Transport().TimeoutSeconds);
    const QByteArray caFile = QFile::encodeName(QX4Transport().CaFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.Status);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    if (rc != CURLE_OK)
        exchange.Error = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    else if (exchange.Status >= 400)
        exchange.Error = L("HTTP status %1").arg(exchange.Status);
    else
        exchange.Ok = true;
    return exchange;
}

// Written whole or not at all.
bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

QByteArray Utf16File(const QString& text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

QString DecodeWithBom(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE)(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return FromAnsi(bytes);
}

// A decoded answer handed to the byte parser: its declaration must not name another encoding.
QByteArray AsUtf8Document(const QString& text)
{
    static const QRegularExpression declaration(L("^\\s*<\\?xml[^>]*\\?>"));
    QString body = text;
    body.replace(declaration, L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    return body.toUtf8();
}

int StatusOfText(const QString& text)
{
    return TQX4Manager::StatusOf(AsUtf8Document(text));
}

void Require(bool ok)
{
    if (!ok)
        throw TQX4Exception(0);
}

struct TZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;
using TZipFile = std::unique_ptr<zip_file_t, TZipCloser>;

bool ReadFirstEntry(const QString& zipFile, const QString& password, QByteArray& bytes,
                    QString& name)
{
    int error = 0;
    const TZip archive(zip_open(QFile::encodeName(zipFile).constData(), ZIP_RDONLY, &error));
    if (!archive || zip_get_num_entries(archive.get(), 0) < 1)
        return false;
    if (!password.isEmpty())
        zip_set_default_password(archive.get(), password.toLatin1().constData());
    name = QString::fromUtf8(zip_get_name(archive.get(), 0, 0));
    const TZipFile entry(zip_fopen_index(archive.get(), 0, 0));
    if (!entry)
        return false;
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const zip_int64_t count = zip_fread(entry.get(), buffer, sizeof buffer);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        bytes.append(buffer, qsizetype(count));
    }
    return true;
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != L(".") && name != L("..") && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
           && !name.contains(QChar(0));
}

// A request document built as an XML model; values are escaped before the writer escapes.
class TDocRequest {
public:
    TDocRequest()
    {
        Document.Root = std::make_unique<TPXmlNode>(L("#document"));
        auto data = std::make_unique<TPXmlNode>(L("DATA"));
        Data = data.get();
        Document.Root->AddChild(std::move(data));
    }

    TPXmlNode* Add(TPXmlNode* parent, const QString& name, const QString& value = QString())
    {
        auto node = std::make_unique<TPXmlNode>(name, XmlEscape(value));
        TPXmlNode* added = node.get();
        parent->AddChild(std::move(node));
        return added;
    }
    TPXmlNode* Add(const QString& name, const QString& value = QString())
    {
        return Add(Data, name, value);
    }
    void AddOrder(const QString& vendor, const QString& tan, const QString& orderId)
    {
        Add(L("VENDORID"), vendor);
        Add(L("CLIENTTYPE"), ClientTypeText());
        TPXmlNode* order = Add(L("ORDER"));
        Add(order, L("TAN"), tan);
        Add(order, L("ORDERID"), orderId);
    }

    // The request text; inMemory keeps it off the disk.
    QString Text(bool inMemory)
    {
        TPXmlNode* client = Add(L("CLIENT"));
        Add(client, L("VENDORID"), ConfiguredVendor());
        Add(client, L("VERSION"), VersionText(false));
        Add(client, L("ENGINE"), VersionText(true));
        Add(client, L("CLIENTTYPE"), Individualization().Value(L("CLIENTTYPE")));
        Add(client, L("LANG"), CurrentLanguage());
        Add(client, L("CURRENCY"), CurrentCurrency());
        if (inMemory)
            return QString::fromUtf8(SerializeDocument(Document, false));
        TPXmlParser writer;
        Require(writer.SaveDocument(&Document, TmpFile(L("qx4-2.xml")), false));
        QFile plain(TmpFile(L("qx4-2.xml")));
        Require(plain.open(QIODevice::ReadOnly));
        Require(WriteWhole(TmpFile(L("qx4.xml")), QByteArray("\xEF\xBB\xBF") + plain.readAll()));
        return ReadTextFile(TmpFile(L("qx4.xml")));
    }

    TPXmlDocument Document;
    TPXmlNode* Data = nullptr;
};

QString El(const QString& name, const QString& value)
{
    return TQX4Manager::Element(name, value);
}

QByteArray Exchange(const QString& path, const QString& vendor, const QString& xml,
                    bool secure = false, bool inMemory = false)
{
    QByteArray result;
    TQX4Manager::ServerRequest(TQX4Manager::BuildUrl(path, QString(), vendor), QString(), result,
                               nullptr, secure, xml, inMemory);
    return result;
}

void SaveAnswer(const QString& path, const QString& vendor, const QString& xml, const QString& file,
                bool* failed = nullptr)
{
    QByteArray result;
    TQX4Manager::ServerRequest(TQX4Manager::BuildUrl(path, QString(), vendor), file, result,
                               nullptr, false, xml);
    if (failed)
        *failed = result == ErrorMarker;
}

void CheckStatus(const QByteArray& answer)
{
    Require(TQX4Manager::StatusOf(answer) == 0);
}

// The answer staged as "zip.tmp"; false after a transport failure.
bool StageZip(const QByteArray& answer)
{
    if (answer == ErrorMarker)
        return false;
    return WriteWhole(TmpFile(L("zip.tmp")), answer);
}

QString ZippedText(const QString& path, const QString& vendor, const QString& xml,
                   const QString& password = QString())
{
    if (!StageZip(Exchange(path, vendor, xml)))
        return QString();
    return FirstZipEntryText(TmpFile(L("zip.tmp")), password);
}

QStringList Block(const QString& name, const QStringList& inner)
{
    QStringList lines{L("<") + name + L(">")};
    lines += inner;
    lines.append(L("</") + name + L(">"));
    return lines;
}

QString OrderBlockLine(const QString& tan)
{
    return L("<ORDER><TAN>%1</TAN></ORDER>").arg(tan);
}

} // namespace

TQX4Exception::TQX4Exception(int code)
    : std::runtime_error("QX4-Error: " + std::to_string(code))
    , Code(code)
{
}

EServiceTemporaryUnavailableException::EServiceTemporaryUnavailableException()
    : std::runtime_error(std::string())
{
}

// ---- THTTPPost

void THTTPPost::AddFormField(const QString& name, const QString& value)
{
    Body += "--" + Boundary + CrLf;
    Body += "Content-Disposition: form-data; name=\"" + ToAnsi(name) + "\"" + CrLf + CrLf;
    Body += ToAnsi(value) + CrLf;
}

static QByteArray FilePartHead(const QString& name, const QString& fileName)
{
    const QString last = fileName.section(QRegularExpression(L("[/\\\\]")), -1);
    return "--" + Boundary + CrLf + "Content-Disposition: form-data; name=\"" + ToAnsi(name)
           + "\"; filename=\"" + ToAnsi(last) + "\"" + CrLf
           + "Content-Type: application/octet-stream" + CrLf + CrLf;
}

void THTTPPost::AddFormFileData(const QString& name, const QByteArray& data,
                                const QString& fileName)
{
    Body += FilePartHead(name, fileName);
    Body += data + CrLf;
}

bool THTTPPost::AddFormFile(const QString& name, const QString& path, const bool* cancelFlag,
                            const TProgressHooks* hooks, const QString& fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Body += FilePartHead(name, fileName.isEmpty() ? path : fileName);
    const qint64 size = file.size();
    if (size <= BlockCopyAbove) {
        Body += file.readAll() + CrLf;
        return true;
    }
    if (hooks && hooks->ShowText)
        hooks->ShowText(QString());
    Body.reserve(Body.size() + size + 2);
    qint64 done = 0;
    bool cancelled = false;
    while (done < size) {
        const QByteArray block = file.read(BlockSize);
        if (block.isEmpty())
            break;
        Body += block;
        done += block.size();
        if (hooks && hooks->Progress)
            hooks->Progress(done, size);
        if (hooks && hooks->ProcessEvents)
            hooks->ProcessEvents();
        if (cancelFlag && *cancelFlag) {
            cancelled = true;
            break;
        }
        if (done < size) {
            if (hooks && hooks->Pause)
                hooks->Pause(100);
            else
                QThread::msleep(100);
        }
    }
    if (hooks && hooks->Restore)
        hooks->Restore();
    if (cancelled || done < size)
        return false;
    Body += CrLf;
    return true;
}

QByteArray THTTPPost::GetBody() const
{
    return Body + "--" + Boundary + "--" + CrLf;
}

QByteArray THTTPPost::ContentType()
{
    return "multipart/form-data; boundary=" + Boundary;
}

// ---- settings of the exchanges

void SetQX4Context(const TQX4Context& context)
{
    Context() = context;
}

TQX4Transport& QX4Transport()
{
    static TQX4Transport transport;
    return transport;
}

// ---- transport

QString TQX4Manager::BuildUrl(const QString& path, const QString& xml, const QString& vendor)
{
    QString url = Individualization().Value(L("CS_DATACENTER")) + path
                  + L("?encoding=plain&vendorid=")
                  + (vendor.isEmpty() ? ConfiguredVendor() : vendor);
    if (!xml.isEmpty())
        url += L("&XML=") + xml;
    return url;
}

QByteArray TQX4Manager::EncodeEmail(const QString& email)
{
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
    const int group = dealer.GroupNumber();
    QString query = L("vendorid=") + ConfiguredVendor() + L("&coopid=")
                    + QString::number(dealer.CoopId()) + L("&clienttype=")
                    + QString::number(dealer.ClientType()) + L("&labid=")
                    + QString::number(dealer.LabId()) + L("&gid=")
                    + QString::number(group < 0 ? 0 : group) + L("&lang=") + CurrentLanguage();
    const QString email = KnownEmail();
    if (!email.isEmpty())
        query += L("&email=") + FromAnsi(EncodeEmail(email));
    return query + L("&ver2=") + dealer.Value(L("VERSION2"));
}

void TQX4Manager::ServerRequest(const QString& url, const QString& saveFile, QByteArray& result,
                                QByteArray* stream, bool secure, const QString& xmlText,
                                bool inMemory)
{
    const QString full = url + L("&") + CommonQuery();
    const qsizetype question = full.indexOf(QLatin1Char('?'));
    QString address = question < 0 ? full : full.left(question);
    const QString query = question < 0 ? QString() : full.mid(question + 1);
    if (secure && address.startsWith(L("http:"), Qt::CaseInsensitive))
        address = L("https:") + address.mid(5);

    QByteArray xmlBytes;
    if (!xmlText.isEmpty()) {
        xmlBytes = Utf16File(xmlText);
        if (!inMemory)
            WriteWhole(TmpFile(L("trans.xml")), xmlBytes);
    }

    QByteArray local;
    QByteArray& answer = stream ? *stream : local;
    TExchange exchange;
    for (int attempt = 0; attempt < 2; ++attempt) {
        result.clear();
        THTTPPost post;
        if (!query.isEmpty()) {
            for (const QString& pair : query.split(QLatin1Char('&'))) {
                const qsizetype equals = pair.indexOf(QLatin1Char('='));
                post.AddFormField(equals < 0 ? pair : pair.left(equals),
                                  equals < 0 ? QString() : pair.mid(equals + 1));
            }
        }
        if (!xmlBytes.isEmpty())
            post.AddFormFileData(L("XML"), xmlBytes, L("XML"));
        answer.clear();
        exchange = PostBody(address, post.GetBody(), {}, answer);
        if (!exchange.Ok) {
            result = ErrorMarker;
            continue;
        }
        if (!saveFile.isEmpty())
            WriteWhole(saveFile, answer);
        else
            result = answer;
        break;
    }
    if (exchange.Status >= 500 || result == ErrorMarker)
        ShowMessageDialog(Text(21355), mkError, mbOK);
    // A failed download leaves no file, never the previous one as if it were new.
    if (result == ErrorMarker && !saveFile.isEmpty())
        QFile::remove(saveFile);
}

int TQX4Manager::StatusOf(const QByteArray& text)
{
    if (text.trimmed().isEmpty())
        return 99999;
    TPXmlParser parser;
    if (!parser.ParseString(text) || !parser.Document)
        return 99999;
    const QString code = parser.Document->ValueAt(L("/DATA/STATUS/CODE")).trimmed();
    bool ok = false;
    const int value = code.toInt(&ok);
    return ok ? value : 99999;
}

int TQX4Manager::StatusOfFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 99999;
    return StatusOf(file.readAll());
}

QString TQX4Manager::Element(const QString& name, const QString& value)
{
    return L("<") + name + L(">") + value + L("</") + name + L(">");
}

QString TQX4Manager::ClientBlockLines()
{
    return QStringList{L("<CLIENT>"),
                       El(L("VENDORID"), ConfiguredVendor()),
                       El(L("VERSION"), VersionText(false)),
                       El(L("ENGINE"), VersionText(true)),
                       El(L("CLIENTTYPE"), Individualization().Value(L("CLIENTTYPE"))),
                       El(L("LANG"), XmlEscape(CurrentLanguage())),
                       El(L("CURRENCY"), XmlEscape(CurrentCurrency())),
                       L("</CLIENT>")}
        .join(L("\r\n"));
}

QString TQX4Manager::LineRequest(const QStringList& elements, bool declaration)
{
    QStringList lines;
    if (declaration)
        lines.append(L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    lines.append(L("<DATA>"));
    lines += elements;
    lines.append(ClientBlockLines());
    lines.append(L("</DATA>"));
    // What the ANSI code page cannot hold does not reach the service.
    return FromAnsi(ToAnsi(lines.join(L("\r\n"))));
}

// ---- order requests

void TQX4Manager::GetTan(const QString& target, QString& tan, QString& orderId)
{
    const QByteArray answer = Exchange(
        L("/order/getTAN.cgi"), QString(),
        LineRequest({El(L("VENDORID"), ConfiguredVendor()), El(L("TARGET"), target)}, false));
    TPXmlParser parser;
    Require(parser.ParseString(answer) && parser.Document);
    Require(parser.Document->ValueAt(L("/DATA/STATUS/CODE")) == L("0"));
    tan = parser.Document->ValueAt(L("/DATA/ORDER/TAN"));
    orderId = parser.Document->ValueAt(L("/DATA/ORDER/ORDERID"));
    Require(!tan.isEmpty() && !orderId.isEmpty());
}

void TQX4Manager::OpenOrder(const QString& tan, const QString& orderId, int filesToSend,
                            const QString& vendor, const QString& clientType,
                            const QString& currency, const QString& lang, const QString& version,
                            const QString& email)
{
    QStringList lines{L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), L("<DATA>"),
                      El(L("VENDORID"), vendor), El(L("CLIENTTYPE"), ClientTypeText())};
    lines += Block(L("ORDER"), {El(L("TAN"), tan), El(L("ORDERID"), orderId),
                                El(L("FILESTOSEND"), QString::number(filesToSend))});
    lines +=
        Block(L("CLIENT"), {El(L("VENDORID"), ConfiguredVendor()), El(L("VERSION"), version),
                            El(L("ENGINE"), VersionText(true)), El(L("CLIENTTYPE"), clientType),
                            El(L("LANG"), lang), El(L("CURRENCY"), XmlEscape(currency))});
    lines += Block(L("CUSTOMER"), {El(L("EMAIL"), XmlEscape(email))});
    lines.append(L("</DATA>"));
    CheckStatus(
        Exchange(L("/order/openOrder.cgi"), vendor, FromAnsi(ToAnsi(lines.join(L("\r\n"))))));
}

void TQX4Manager::AddExtraInfos(const QString& tan, const QString& orderId,
                                const QString& extraInfos)
{
    QStringList lines{El(L("VENDORID"), CurrentVendor()), El(L("CLIENTTYPE"), ClientTypeText())};
    lines += Block(L("ORDER"),
                   {El(L("TAN"), tan), El(L("ORDERID"), orderId), El(L("EXTRAINFOS"), extraInfos)});
    CheckStatus(Exchange(L("/order/addExtraInfos.cgi"), QString(), LineRequest(lines)));
}

static void AddressRequest(const QString& path, const QString& block, const QString& prefix,
                           const QString& tan, const QString& orderId, const TOrderValues& info)
{
    static const char* const keys[][2] = {{"EMAIL", "Email"},
                                          {"COMPANY", "Company"},
                                          {"FIRSTNAME", "FirstName"},
                                          {"NAME", "Name"},
                                          {"ADDRESSLINE1", "Street"},
                                          {"ADDRESSLINE2", "Address2"},
                                          {"ADDRESSLINE3", "Address3"},
                                          {"CITY", "City"},
                                          {"LAND", "Land"},
                                          {"LANDID", "LandID"},
                                          {"ZIP", "Zip"},
                                          {"STATE", "State"},
                                          {"STATEID", "StateID"},
                                          {"PHONE", "Phone"},
                                          {"SALUTATION", "Gender"}};
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* address = request.Add(block);
    for (const auto& key : keys)
        request.Add(address, QLatin1String(key[0]),
                    info ? info(prefix + QLatin1String(key[1])) : QString());
    const QString text = request.Text(false);
    CheckStatus(Exchange(path, QString(), text));
}

void TQX4Manager::AddCustomerInfos(const QString& tan, const QString& orderId,
                                   const TOrderValues& info)
{
    AddressRequest(L("/order/addCustomerInfos.cgi"), L("CUSTOMER"), L("Cust"), tan, orderId, info);
}

void TQX4Manager::AddDeliveryInfos(const QString& tan, const QString& orderId,
                                   const TOrderValues& info)
{
    AddressRequest(L("/order/addDeliveryInfos.cgi"), L("DELIVERY"), L("Del"), tan, orderId, info);
}

void TQX4Manager::AddPickupInfos(const QString& tan, const QString& orderId,
                                 const TPickupData& pickup)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* node = request.Add(L("PICKUP"));
    const std::pair<const char*, QString> values[] = {{"TITLE", pickup.Title},
                                                      {"ID", pickup.Id},
                                                      {"NAME", pickup.Name},
                                                      {"ADDRESSLINE1", pickup.AddressLine1},
                                                      {"ADDRESSLINE2", pickup.AddressLine2},
                                                      {"ADDRESSLINE3", pickup.AddressLine3},
                                                      {"CITY", pickup.City},
                                                      {"LAND", pickup.Land},
                                                      {"LANDID", QString::number(pickup.LandId)},
                                                      {"ZIP", pickup.Zip},
                                                      {"STATE", pickup.State},
                                                      {"STATEID", QString::number(pickup.StateId)},
                                                      {"PHONE", pickup.Phone},
                                                      {"FAX", pickup.Fax},
                                                      {"EMAIL", pickup.Email}};
    for (const auto& [name, value] : values)
        request.Add(node, QLatin1String(name), value);
    CheckStatus(Exchange(L("/order/addPickupInfos.cgi"), QString(), request.Text(false)));
}

static void AddFeeNode(TDocRequest& request, TPXmlNode* parent, const QString& id,
                       const QString& name, const QString& prodId, const QString& count,
                       double value)
{
    TPXmlNode* fee = request.Add(parent, L("FEE"));
    request.Add(fee, L("ID"), id);
    request.Add(fee, L("NAME"), name);
    request.Add(fee, L("PRODID"), prodId);
    request.Add(fee, L("COUNT"), count);
    request.Add(fee, L("VALUE"), Amount3(value));
}

void TQX4Manager::AddShippingInfos(const QString& tan, const QString& orderId, double fee,
                                   const QString& feeName, const QString& feeProdId,
                                   const QString& feeId, const QString& name, const QString& id)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* shipping = request.Add(L("SHIPPING"));
    request.Add(shipping, L("ID"), id);
    request.Add(shipping, L("NAME"), name);
    if (!feeId.isEmpty())
        AddFeeNode(request, shipping, feeId, feeName, feeProdId, L("1"), fee);
    CheckStatus(Exchange(L("/order/addShippingInfos.cgi"), QString(), request.Text(false)));
}

void TQX4Manager::AddPaymentInfos(const QString& tan, const QString& orderId,
                                  const TPaymentData& payment)
{
    const bool card = !payment.CardNumber.isEmpty();
    for (int attempt = 1;; ++attempt) {
        QString text;
        {
            // Built anew for every try so that no copy of the card outlives the exchange.
            TDocRequest request;
            request.AddOrder(CurrentVendor(), tan, orderId);
            TPXmlNode* node = request.Add(L("PAYMENT"));
            request.Add(node, L("ID"), payment.Id);
            request.Add(node, L("NAME"), payment.Name);
            if (!payment.FeeId.isEmpty())
                AddFeeNode(request, node, payment.FeeId, payment.FeeName, payment.FeeProdId, L("1"),
                           payment.FeeValue);
            if (card) {
                TPXmlNode* c = request.Add(node, L("CARD"));
                request.Add(c, L("NAMEONCARD"), payment.CardHolder);
                request.Add(c, L("NUMBER"), payment.CardNumber);
                request.Add(c, L("CSC"), payment.CardCsc);
                request.Add(c, L("INSTITUTE"), payment.CardInstitute);
                request.Add(c, L("TYPE"), payment.CardType);
                request.Add(c, L("VALIDFROM"), payment.CardValidFrom);
                request.Add(c, L("VALIDTILL"), payment.CardValidTill);
            }
            if (!payment.AccountNumber.isEmpty()) {
                TPXmlNode* d = request.Add(node, L("DEBIT"));
                request.Add(d, L("ACCOUNT"), payment.AccountHolder);
                request.Add(d, L("NUMBER"), payment.AccountNumber);
                request.Add(d, L("INSTITUTE"), payment.BankInstitute);
                request.Add(d, L("BLZ"), payment.BankCode);
            }
            text = request.Text(true);
        }
        const int status =
            StatusOf(Exchange(L("/order/addPaymentInfos.cgi"), QString(), text, card, true));
        text.fill(QLatin1Char(' '));
        if (status == 0)
            return;
        if (attempt >= 5)
            throw TQX4Exception(0);
        if (status == 12002) {
            if (QX4Transport().Wait)
                QX4Transport().Wait(2000);
            else
                QThread::msleep(2000);
        }
    }
}

void TQX4Manager::AddFeeInfos(const QString& tan, const QString& orderId, double value, int count,
                              const QString& prodId, const QString& name, const QString& id)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    AddFeeNode(request, request.Add(L("FEES")), id, name, prodId, QString::number(count), value);
    CheckStatus(Exchange(L("/order/addFeeInfos.cgi"), QString(), request.Text(false)));
}

void TQX4Manager::AddOptionInfos(const QString& tan, const QString& orderId, int imageNr,
                                 const QString& value, const QString& name, const QString& id)
{
    TDocRequest request;
    request.AddOrder(CurrentVendor(), tan, orderId);
    TPXmlNode* option = request.Add(request.Add(L("OPTIONS")), L("OPTION"));
    request.Add(option, L("ID"), id);
    request.Add(option, L("NAME"), name);
    request.Add(option, L("IMGNR"), QString::number(imageNr));
    request.Add(option, L("VALUE"), value);
    CheckStatus(Exchange(L("/order/addOptionInfos.cgi"), QString(), request.Text(false)));
}

void TQX4Manager::AddVoucherInfos(const QString& tan, const QString& orderId,
                                  const QString& customerId, const QString& pin,
                                  const TVoucherReport* voucher, const QString& description,
                                  bool usePrints, const QString& vendor, const QString& voucherId)
{
    Require(voucher != nullptr);
    const bool lab = voucher->Type == 5;
    if (lab && !voucher->Report)
        return;
    const QString v = VendorOr(vendor);
    QStringList lines{El(L("VENDORID"), v)};
    lines += Block(L("CUSTOMER"), {El(L("ID"), customerId), El(L("PIN"), pin)});
    lines +=
        Block(L("ORDER"), {El(L("TAN"), tan), El(L("ORDERID"), orderId), El(L("VENDORID"), v)});
    lines += {L("<VOUCHER>"), El(L("ID"), XmlEscape(voucherId)),
              L("  ") + El(L("DESCRIPTION"), XmlEscape(description)), L(" <PRODUCT>")};
    if (lab) {
        lines += {L("<USE>"),
                  El(L("FREEPRINTS"), QString::number(voucher->FreePrints)),
                  El(L("VALUE"), Amount3(voucher->ProductValue)),
                  L("</USE>"),
                  L("</PRODUCT>"),
                  L("<ORDER>"),
                  L("  <USE>"),
                  L("    ") + El(L("VALUE"), Amount3(voucher->OrderValue)),
                  L("  </USE>"),
                  L("</ORDER>")};
    } else {
        if (voucher->ProductId > 0)
            lines.append(L("   ") + El(L("ID"), QString::number(voucher->ProductId)));
        lines.append(L("   ")
                     + El(L("USEPRINTS"), QString::number(usePrints ? voucher->UsedPrints : 0)));
        lines.append(
            L("   ")
            + El(L("SINGLEPRICE"), CommaToPoint(QString::asprintf("%2.4f", voucher->SinglePrice))));
        lines.append(L(" </PRODUCT>"));
    }
    lines.append(L("</VOUCHER>"));
    CheckStatus(Exchange(lab ? L("/order/addZMVoucherInfos.cgi") : L("/order/addVoucherInfos.cgi"),
                         v, LineRequest(lines)));
}

QString TQX4Manager::DecryptZMVoucher(const QString& voucherId, const QString& vendor,
                                      const QString& resultFile, const QString& pin,
                                      const QString& customerId, const QString& orderVendor)
{
    TDocRequest request;
    request.Add(L("VENDORID"), VendorOr(vendor));
    request.Add(L("ZIPPED"), L("1"));
    TPXmlNode* customer = request.Add(L("CUSTOMER"));
    request.Add(customer, L("ID"), customerId);
    request.Add(customer, L("PIN"), pin);
    request.Add(request.Add(L("ORDER")), L("VENDORID"), orderVendor);
    request.Add(request.Add(L("VOUCHER")), L("ID"), voucherId);
    Require(StageZip(Exchange(L("/order/decryptZMVoucher.cgi"), vendor, request.Text(false))));
    QByteArray bytes;
    QString name;
    Require(ReadFirstEntry(TmpFile(L("zip.tmp")), VendorOr(vendor), bytes, name));
    const QString path = TmpFile(L("vi.xml"));
    Require(WriteWhole(path, bytes));
    Require(StatusOfText(DecodeWithBom(bytes)) == 0);
    if (!resultFile.isEmpty())
        WriteWhole(resultFile, bytes);
    return path;
}

static QStringList OrderLines(const QString& tan, const QString& orderId,
                              const QStringList& more = {})
{
    QStringList lines{El(L("VENDORID"), CurrentVendor()), El(L("CLIENTTYPE"), ClientTypeText())};
    lines += Block(L("ORDER"), QStringList{El(L("TAN"), tan), El(L("ORDERID"), orderId)} + more);
    return lines;
}

void TQX4Manager::ConfirmOrder(const QString& tan, const QString& orderId)
{
    CheckStatus(Exchange(L("/order/confirmOrder.cgi"), QString(),
                         LineRequest(OrderLines(tan, orderId, {El(L("COMPLETE"), L("1"))}))));
}

void TQX4Manager::CancelOrder(const QString& tan, const QString& orderId, int reasonId,
                              const QString& reason)
{
    CheckStatus(Exchange(L("/order/cancelOrder.cgi"), QString(),
                         LineRequest(OrderLines(tan, orderId,
                                                {El(L("REASONID"), QString::number(reasonId)),
                                                 El(L("REASON"), XmlEscape(reason))}))));
}

void TQX4Manager::FailureOrder(const QString& tan, const QString& orderId, int reasonId,
                               const QString& reason)
{
    CheckStatus(Exchange(L("/order/failureOrder.cgi"), QString(),
                         LineRequest(OrderLines(tan, orderId,
                                                {El(L("REASONID"), QString::number(reasonId)),
                                                 El(L("REASON"), XmlEscape(reason))}))));
}

bool TQX4Manager::CanResume(const QString& tan)
{
    return StatusOf(
               Exchange(L("/order/canResume.cgi"), QString(), LineRequest({OrderBlockLine(tan)})))
           == 0;
}

bool TQX4Manager::IsFileOnServer(const QString& tan, const QString& md5, int lfdnr)
{
    QStringList lines{OrderBlockLine(tan)};
    lines += Block(L("FILE"), {El(L("MD5"), md5), El(L("LFDNR"), QString::number(lfdnr))});
    return StatusOf(Exchange(L("/order/isFileOnServer.cgi"), QString(), LineRequest(lines))) == 0;
}

void TQX4Manager::Clone(const TCloneProduct& item, const QString& tan, const QString& folder,
                        const QString& origName, const QString& fileName, const QString& vendor,
                        const QString& imageId, int lfdnr)
{
    const bool known = !item.ProductId.isEmpty() && item.ProductId != L("0");
    QString price = L("0.00");
    if (known) {
        const double rounded = QString::number(item.UnitPrice, 'g', 4).toDouble();
        price = QString::number(rounded, 'f', 2);
    }
    TDocRequest request;
    request.Add(L("VENDORID"), VendorOr(vendor));
    request.Add(request.Add(L("ORDER")), L("TAN"), tan);
    TPXmlNode* file = request.Add(L("FILE"));
    request.Add(file, L("IMAGEID"), imageId);
    request.Add(file, L("LFDNR"), QString::number(lfdnr));
    request.Add(file, L("ORIGNAME"), origName);
    request.Add(file, L("FILENAME"), fileName);
    request.Add(file, L("FOLDER"), folder);
    TPXmlNode* product = request.Add(L("PRODUCT"));
    request.Add(product, L("ID"), known ? item.ProductId : L("0"));
    request.Add(product, L("COUNT"), QString::number(item.Count));
    request.Add(product, L("NAME"), item.Name);
    TPXmlNode* single = request.Add(product, L("SINGLEPRICE"), price);
    single->AddAttributeValue(L("CURRENCY"), XmlEscape(item.Currency));
    CheckStatus(Exchange(L("/order/clone.cgi"), vendor, request.Text(false)));
}

void TQX4Manager::Calc(const QByteArray& manifest, const QString& tan, const QString& vendor,
                       int type, const QString& answerFile)
{
    const QString trans = TmpFile(L("trans.xml"));
    Require(WriteWhole(trans, manifest));
    THTTPPost post;
    post.AddFormField(L("TYPE"), QString::number(type));
    post.AddFormField(L("ZIPPED"), L("0"));
    Require(post.AddFormFile(L("ORDERMANIFEST"), trans, nullptr, nullptr, L("ORDERMANIFEST")));
    post.AddFormField(L("TAN"), tan);
    post.AddFormField(L("XML"),
                      LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("ZIPPED"), L("1"))}));
    QByteArray answer;
    const TExchange exchange =
        PostBody(BuildUrl(L("/order/calc.cgi"), QString(), vendor), post.GetBody(),
                 {"Connection: Keep-Alive", "Accept-Language: de"}, answer);
    Require(exchange.Ok);
    Require(WriteWhole(answerFile, answer));
}

QString TQX4Manager::CallContingent(const QString& orderId, const QString& tan,
                                    const QString& vendor, const QString& productLine,
                                    const QString& contingentId, int amount, bool dryRun,
                                    const QString& customerId)
{
    QStringList lines{El(L("VENDORID"), VendorOr(vendor))};
    lines += Block(L("ORDER"), {El(L("ORDERID"), orderId), El(L("TAN"), tan)});
    lines += Block(L("CUSTOMER"), {El(L("CUSTOMERID"), customerId)});
    lines += Block(L("CONTINGENT"),
                   {L("<TASK/>"), El(L("DRYRUN"), dryRun ? L("1") : L("0")),
                    El(L("PRODUCTLINE"), productLine), El(L("CONTINGENTID"), contingentId),
                    El(L("AMOUNT"), QString::number(amount)), El(L("VOUCHERCODE"), QString())});
    const QByteArray answer = Exchange(L("/order/callContingent.cgi"), vendor, LineRequest(lines));
    Require(answer != ErrorMarker);
    return FromAnsi(answer);
}

// ---- update and data requests

static QStringList ProductLines(const QString& vendor, const QString& pickupId,
                                const QString& productLine)
{
    return {El(L("VENDORID"), VendorOr(vendor)), El(L("PICKUPID"), pickupId),
            El(L("PRODUCTLINE"), productLine), El(L("CLIENTTYPE"), ClientTypeText())};
}

void TQX4Manager::GetProducts(const QString& file, const QString& pickupId, const QString& vendor,
                              const QString& productLine)
{
    bool failed = false;
    SaveAnswer(L("/updates/getProducts.cgi"), vendor,
               LineRequest(ProductLines(vendor, pickupId, productLine)), file, &failed);
    const QString content = failed ? QString() : Md5OfFile(file);
    TSettingsTree tree;
    tree.WriteString(L("MD5"), Md5OfText(ToAnsi(file)), content.isEmpty() ? L("-1") : content);
    tree.Sync();
}

QString TQX4Manager::StoredFileMd5(const QString& path)
{
    TSettingsTree tree;
    return tree.ReadString(L("MD5"), Md5OfText(ToAnsi(path)), QString());
}

void TQX4Manager::GetProductListVersion(const QString& file, const QString& pickupId,
                                        const QString& vendor, const QString& productLine)
{
    SaveAnswer(L("/updates/getProductListVersion.cgi"), vendor,
               LineRequest(ProductLines(vendor, pickupId, productLine)), file);
}

QString TQX4Manager::GetProductlines(const QString& pickupId, const QString& customerId,
                                     const QString& vendor, const QString& voucherCode)
{
    const QByteArray answer = Exchange(
        L("/updates/getProductlines.cgi"), vendor,
        LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("CLIENTTYPE"), ClientTypeText()),
                     El(L("CUSTOMERID"), customerId), El(L("PICKUPID"), pickupId),
                     El(L("VOUCHERCODE"), voucherCode)}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

void TQX4Manager::GetPickups(const QString& file, const QString& vendor)
{
    const QString tmp = DataFolder(L("tmp"));
    QFile::remove(tmp + L("-"));
    const bool staged = StageZip(
        Exchange(L("/updates/getPickups.cgi"), vendor,
                 LineRequest({El(L("VENDORID"), VendorOr(vendor)),
                              El(L("CLIENTTYPE"), ClientTypeText()), El(L("ZIPPED"), L("1"))})));
    Require(staged);
    ExtractFirstZipEntry(tmp + L("zip.tmp"), tmp, QString());
    QFile extracted(tmp + L("-"));
    Require(extracted.open(QIODevice::ReadOnly));
    Require(WriteWhole(file, extracted.readAll()));
}

void TQX4Manager::GetPickupListVersion(const QString& file, const QString& vendor)
{
    SaveAnswer(
        L("/updates/getPickupListVersion.cgi"), vendor,
        LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("CLIENTTYPE"), ClientTypeText())}),
        file);
}

QString TQX4Manager::GetStorefronts(int kind, int countryId, const QString& city,
                                    const QString& zip)
{
    QStringList lines{El(L("ZIPPED"), L("1"))};
    lines += Block(L("CUSTOMER"), {El(L("LANDID"), QString::number(countryId)),
                                   El(L("ZIP"), XmlEscape(zip)), El(L("CITY"), XmlEscape(city))});
    lines += Block(L("ORDER"), {El(L("SENDTO"), kind == 2 ? L("Shop") : L("Home"))});
    const QString text =
        ZippedText(L("/updates/getStorefronts.cgi"), QString(), LineRequest(lines));
    Require(StatusOfText(text) == 0);
    return text;
}

QString TQX4Manager::GetStorefrontInfos(const QString& vendor, const QString& pickupId)
{
    QStringList lines{El(L("ZIPPED"), L("1"))};
    lines += Block(L("PICKUP"), {El(L("ID"), pickupId)});
    const QString target = DataFolder(L("net")) + L("sfi.xml");
    QFile::remove(target);
    Require(StageZip(Exchange(L("/updates/getStorefrontInfos.cgi"), vendor, LineRequest(lines))));
    QByteArray bytes;
    QString name;
    Require(ReadFirstEntry(TmpFile(L("zip.tmp")), QString(), bytes, name));
    Require(WriteWhole(target, bytes));
    Require(StatusOfText(DecodeWithBom(bytes)) == 0);
    return target;
}

void TQX4Manager::GetStorefrontSettings(const QString& vendor, const QString& file)
{
    QByteArray bytes;
    QString name;
    Require(StageZip(
        Exchange(L("/updates/getStorefrontSettings.cgi"), vendor,
                 LineRequest({El(L("ZIPPED"), L("1")), El(L("VENDORID"), VendorOr(vendor))}))));
    Require(ReadFirstEntry(TmpFile(L("zip.tmp")), QString(), bytes, name));
    Require(WriteWhole(file, bytes));
    Require(StatusOfText(DecodeWithBom(bytes)) == 0);
}

QString TQX4Manager::GetAvailableCountriesOfStorefronts()
{
    const QString text = ZippedText(L("/updates/getAvailableCountriesOfStorefronts.cgi"), QString(),
                                    LineRequest({El(L("ZIPPED"), L("1"))}));
    Require(StatusOfText(text) == 0);
    return text;
}

QString TQX4Manager::GetAvailCountries(const QString& file)
{
    const QString text =
        ZippedText(L("/updates/getAvailCountries.cgi"), QString(),
                   LineRequest({El(L("VENDORID"), ConfiguredVendor()), El(L("ZIPPED"), L("1"))}));
    if (!file.isEmpty() && !text.isEmpty())
        WriteWhole(file, text.toUtf8());
    Require(StatusOfText(text) == 0);
    return text;
}

QString TQX4Manager::GetDeliveryCountries(const QString& file, const QString& sourceCountry,
                                          const QString& vendor)
{
    SaveAnswer(
        L("/updates/getDeliveryCountries.cgi"), vendor,
        LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("CLIENTTYPE"), ClientTypeText()),
                     El(L("SRCLAND"), sourceCountry)}),
        file);
    Require(StatusOfFile(file) == 0);
    return ReadTextFile(file);
}

QString TQX4Manager::GetPaymentCountries(const QString& file, const QString& vendor)
{
    SaveAnswer(
        L("/updates/getPaymentCountries.cgi"), vendor,
        LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("CLIENTTYPE"), ClientTypeText())}),
        file);
    const int status = StatusOfFile(file);
    if (status == 666)
        throw EServiceTemporaryUnavailableException();
    Require(status == 0);
    return ReadTextFile(file);
}

QString TQX4Manager::GetDeliveryMethods(const QString& source, const QString& dest,
                                        const QString& vendor, double weight, double productTotal)
{
    const QByteArray answer = Exchange(
        L("/updates/getDeliveryMethods.cgi"), vendor,
        LineRequest(
            {El(L("VENDORID"), VendorOr(vendor)), El(L("CLIENTTYPE"), ClientTypeText()),
             El(L("SRCLAND"), source), El(L("DESTLAND"), dest),
             El(L("PRODUCTTOTAL"), QString::number(productTotal, 'f', 3)),
             El(L("ORDERWEIGHT"), QString::number(weight, 'g', QLocale::FloatingPointShortest))}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

QString TQX4Manager::GetPaymentMethods(const QString& source, const QString& dest,
                                       const QString& vendor, const QString& deliveryMethod)
{
    const QByteArray answer =
        Exchange(L("/updates/getPaymentMethods.cgi"), vendor,
                 LineRequest({El(L("VENDORID"), VendorOr(vendor)),
                              El(L("CLIENTTYPE"), ClientTypeText()), El(L("SRCLAND"), source),
                              El(L("DESTLAND"), dest), El(L("DELIVERYMETHOD"), deliveryMethod)}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

QString TQX4Manager::GetFees(const QString& vendor, const QString& file)
{
    const QString v = VendorOr(vendor);
    const QString text =
        ZippedText(L("/updates/getFEEs.cgi"), vendor,
                   LineRequest({El(L("VENDORID"), v), El(L("ZIPPED"), L("1"))}), v);
    Require(StatusOfText(text) == 0);
    if (!file.isEmpty())
        Require(WriteWhole(file, text.toUtf8()));
    return text;
}

void TQX4Manager::GetLayoutList(const QString& vendor, const QString& file)
{
    QByteArray bytes;
    QString name;
    Require(StageZip(
        Exchange(L("/updates/getLayoutList.cgi"), vendor,
                 LineRequest({El(L("ZIPPED"), L("1")), El(L("VENDORID"), VendorOr(vendor))}))));
    Require(ReadFirstEntry(TmpFile(L("zip.tmp")), QString(), bytes, name));
    Require(WriteWhole(file, bytes));
    Require(StatusOfText(DecodeWithBom(bytes)) == 0);
}

void TQX4Manager::GetLayout(const QString& vendor, const QString& file, const QString& requestList)
{
    SaveAnswer(
        L("/updates/getLayout.cgi"), vendor,
        LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("REQUESTLIST"), requestList)}),
        file);
}

void TQX4Manager::GetAdditionalFiles(const QString& file, int fileId, const QString& vendor)
{
    QStringList lines{El(L("VENDORID"), VendorOr(vendor))};
    if (fileId > 0)
        lines.append(L("<FILE><ID>%1</ID></FILE>").arg(fileId));
    SaveAnswer(L("/updates/getAdditionalFiles.cgi"), vendor, LineRequest(lines), file);
}

void TQX4Manager::GetTermsAndConditions(const QString& file, const QString& lang,
                                        const QString& vendor)
{
    SaveAnswer(L("/updates/getTermsAndConditions.cgi"), vendor,
               LineRequest({El(L("VENDORID"), VendorOr(vendor)),
                            El(L("CLIENTTYPE"), ClientTypeText()), El(L("LANG"), lang)}),
               file);
}

void TQX4Manager::GetTextTemplate(const QString& file, const QString& lang,
                                  const QString& deliveryId, const QString& typeId,
                                  const QString& vendor)
{
    SaveAnswer(L("/updates/getTextTemplate.cgi"), vendor,
               LineRequest({El(L("VENDORID"), VendorOr(vendor)),
                            El(L("CLIENTTYPE"), ClientTypeText()), El(L("LANG"), lang),
                            El(L("DELIVERYID"), deliveryId), El(L("TYPEID"), typeId)}),
               file);
}

void TQX4Manager::GetLangDef(const QString& file, const QString& lang, const QString& vendor)
{
    SaveAnswer(
        L("/updates/getLangDef.cgi"), vendor,
        LineRequest({El(L("OWNERID"), ConfiguredVendor()), El(L("VENDORID"), VendorOr(vendor)),
                     El(L("CLIENTTYPE"), ClientTypeText()), El(L("LANG"), lang)}),
        file);
}

void TQX4Manager::GetLanguages(const QString& file)
{
    SaveAnswer(
        L("/updates/getLanguages.cgi"), QString(),
        LineRequest({El(L("VENDORID"), ConfiguredVendor()), El(L("CLIENTTYPE"), ClientTypeText())}),
        file);
}

void TQX4Manager::GetLocaleInf(const QString& file)
{
    SaveAnswer(
        L("/updates/getLocaleInf.cgi"), QString(),
        LineRequest({El(L("VENDORID"), ConfiguredVendor()), El(L("CLIENTTYPE"), ClientTypeText())}),
        file);
}

void TQX4Manager::GetDealerLogo(const QString& file, const QString& logoType, const QString& vendor)
{
    SaveAnswer(L("/updates/getDealerLogo.cgi"), vendor,
               LineRequest({El(L("VENDORID"), VendorOr(vendor)), El(L("LOGOTYPE"), logoType),
                            El(L("CLIENTTYPE"), ClientTypeText())}),
               file);
}

void TQX4Manager::GetClientVersionInfo(const QString& file, const QString& clientType)
{
    SaveAnswer(L("/updates/getClientVersionInfo.cgi"), QString(),
               LineRequest({El(L("VENDORID"), ConfiguredVendor()), El(L("CLIENTTYPE"), clientType),
                            El(L("PROTOCOL"), L("2"))}),
               file);
}

void TQX4Manager::IsValidVersion(const QString& file, const QString& version,
                                 const QString& clientType)
{
    SaveAnswer(L("/updates/isValidVersion.cgi"), QString(),
               LineRequest({El(L("VENDORID"), ConfiguredVendor()), El(L("VERSION"), version),
                            El(L("CLIENTTYPE"), clientType), El(L("PROTOCOL"), L("2"))}),
               file);
}

void TQX4Manager::RegisterClient(const QStringList& osVersion)
{
    QStringList lines{L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), L("<DATA>"),
                      ClientBlockLines()};
    if (osVersion.size() >= 4 && !osVersion.join(QString()).isEmpty()) {
        lines += Block(L("OS"), {El(L("VERSION"), osVersion.at(0) + L("/") + osVersion.at(1)),
                                 El(L("INFO"), osVersion.at(2)), El(L("KERNEL"), osVersion.at(3))});
    }
    lines.append(L("</DATA>"));
    StatusOf(Exchange(L("/updates/registerClient.cgi"), QString(),
                      FromAnsi(ToAnsi(lines.join(L("\r\n"))))));
}

QString TQX4Manager::GetLis()
{
    const QByteArray answer = Exchange(L("/updates/getLIS.cgi"), QString(),
                                       LineRequest({El(L("CLIENTTYPE"), ClientTypeText())}));
    CheckStatus(answer);
    return FromAnsi(answer);
}

// ---- zip answers

QString FirstZipEntryText(const QString& zipFile, const QString& password)
{
    QByteArray bytes;
    QString name;
    if (!ReadFirstEntry(zipFile, password, bytes, name))
        return QString();
    return DecodeWithBom(bytes);
}

QString ExtractFirstZipEntry(const QString& zipFile, const QString& folder, const QString& password)
{
    QByteArray bytes;
    QString name;
    if (!ReadFirstEntry(zipFile, password, bytes, name) || !IsPlainFileName(name))
        return QString();
    const QString path = QDir(folder).filePath(name);
    const QFileInfo target(path);
    if (target.isSymLink() || target.isDir())
        return QString();
    return WriteWhole(path, bytes) ? path : QString();
}

// ---- the process-wide client

namespace {
std::unique_ptr<TQX4Manager>& Instance()
{
    static std::unique_ptr<TQX4Manager> instance;
    return instance;
}
} // namespace

TQX4Manager& QX4Manager()
{
    if (!Instance())
        Instance() = std::make_unique<TQX4Manager>();
    return *Instance();
}

void ResetQX4Manager()
{
    Instance().reset();
    Context() = TQX4Context();
    QX4Transport() = TQX4Transport();
}

} // namespace ovo
