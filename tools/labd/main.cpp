// ovo-labd: the lab's order service for demonstrations and tests. Loopback only by default.

#include "foundation/UTools.h"

#include <httplib.h>

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <zip.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace {

#define L QStringLiteral

enum TStatus {
    StatusOk = 0,
    StatusNotFound = 1,      // file not on server, order not resumable
    StatusBadDocument = 100, // no request document or not well-formed
    StatusMissing = 101,     // a required element is missing or empty
    StatusUnknownTan = 102,
    StatusWrongOrder = 103,  // order id does not belong to the TAN
    StatusOrderClosed = 104, // the order is confirmed, cancelled or failed already
};

struct TFault {
    QString Mode; // "500", "html", "delay", "close", "status"
    int Status = 0;
    int Count = 0; // requests still to disturb
    QString Path;  // only this script; empty: every script
    int DelayMs = 0;
};

struct TOrder {
    QString Tan;
    QString OrderId;
    QString State = L("issued"); // issued, open, confirmed, cancelled, failed
    int Documents = 0;
};

struct TServerState {
    QString DataFolder;
    QString InboxFolder;
    TFault Fault;
    std::mutex Mutex;
    QHash<QString, TOrder> Orders; // by TAN
    int NextOrderId = 100000;
    bool Trace = false; // every request noted in the inbox folder "requests"
    int Traced = 0;
    bool Tls = false;
    QString PickupEntry = L("-"); // tests ask for other names
};

TServerState State;
std::atomic_bool Stopping{false};

// The request document as a flat list of element paths and their texts.
struct TDocument {
    bool WellFormed = false;
    QMap<QString, QString> Values; // "/DATA/ORDER/TAN" -> text (first occurrence)
    QString Text;                  // as received, decoded

    QString Value(const QString& path) const { return Values.value(path).trimmed(); }
    bool Has(const QString& path) const { return Values.contains(path); }
};

QString Decode(const std::string& raw)
{
    return ovo::DecodeText(QByteArray::fromStdString(raw));
}

TDocument ParseDocument(const QString& text)
{
    TDocument document;
    document.Text = text;
    // Decoded already: the declaration's encoding does not apply any more.
    QString body = text;
    body.replace(QRegularExpression(L("^\\s*<\\?xml[^>]*\\?>")), QString());
    QXmlStreamReader reader(body);
    QStringList path;
    QString current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.append(reader.name().toString());
            current.clear();
            const QString key = L("/") + path.join(L("/"));
            if (!document.Values.contains(key))
                document.Values.insert(key, QString());
        } else if (reader.isCharacters()) {
            current += reader.text();
        } else if (reader.isEndElement()) {
            const QString key = L("/") + path.join(L("/"));
            if (document.Values.value(key).isEmpty())
                document.Values.insert(key, current);
            current.clear();
            path.removeLast();
        }
    }
    document.WellFormed = !reader.hasError() && !document.Values.isEmpty();
    return document;
}

QByteArray StatusAnswer(int code, const QString& inner = QString())
{
    return (L("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n<STATUS><CODE>%1</CODE>"
              "</STATUS>\r\n")
                .arg(code)
            + inner + L("</DATA>\r\n"))
        .toUtf8();
}

// A data file of the lab folder; a status is added where the file has none.
QByteArray WithStatus(const QByteArray& bytes)
{
    if (bytes.contains("<STATUS>"))
        return bytes;
    QByteArray out = bytes;
    const qsizetype data = out.indexOf("<DATA>");
    if (data < 0)
        return out;
    out.insert(data + 6, "\r\n<STATUS><CODE>0</CODE></STATUS>");
    return out;
}

QByteArray ReadData(const QString& relative)
{
    if (relative.isEmpty() || relative.contains(L("..")))
        return QByteArray();
    QFile file(QDir(State.DataFolder).filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray Zipped(const QByteArray& content, const QString& entryName, const QString& password)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const QByteArray path = QFile::encodeName(dir.filePath(L("answer.zip")));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return QByteArray();
    zip_source_t* source =
        zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
    const zip_int64_t index =
        zip_file_add(archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return QByteArray();
    }
    if (!password.isEmpty())
        zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                password.toLatin1().constData());
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return QByteArray();
    }
    QFile file(dir.filePath(L("answer.zip")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a request must hold beyond a well-formed document.
const QHash<QString, QStringList>& RequiredElements()
{
    static const QHash<QString, QStringList> required = {
        {L("getTAN"), {L("/DATA/VENDORID")}},
        {L("openOrder"),
         {L("/DATA/VENDORID"), L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"),
          L("/DATA/ORDER/FILESTOSEND"), L("/DATA/CLIENT/VERSION")}},
        {L("addExtraInfos"), {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID")}},
        {L("addCustomerInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/CUSTOMER/NAME")}},
        {L("addDeliveryInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/DELIVERY/NAME")}},
        {L("addPickupInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/PICKUP/ID")}},
        {L("addShippingInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/SHIPPING/ID")}},
        {L("addPaymentInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/PAYMENT/ID")}},
        {L("addFeeInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/FEES/FEE/ID")}},
        {L("addOptionInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/OPTIONS/OPTION/ID")}},
        {L("addVoucherInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/VOUCHER/ID")}},
        {L("addZMVoucherInfos"),
         {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID"), L("/DATA/VOUCHER/ID")}},
        {L("decryptZMVoucher"), {L("/DATA/VOUCHER/ID")}},
        {L("confirmOrder"), {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID")}},
        {L("cancelOrder"), {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID")}},
        {L("failureOrder"), {L("/DATA/ORDER/TAN"), L("/DATA/ORDER/ORDERID")}},
        {L("canResume"), {L("/DATA/ORDER/TAN")}},
        {L("isFileOnServer"), {L("/DATA/ORDER/TAN"), L("/DATA/FILE/MD5")}},
        {L("clone"), {L("/DATA/ORDER/TAN"), L("/DATA/FILE/FILENAME"), L("/DATA/PRODUCT/ID")}},
        {L("callContingent"), {L("/DATA/ORDER/TAN"), L("/DATA/CONTINGENT/CONTINGENTID")}},
        {L("getProducts"), {L("/DATA/VENDORID")}},
        {L("getProductListVersion"), {L("/DATA/VENDORID")}},
        {L("getProductlines"), {L("/DATA/VENDORID")}},
        {L("getPickups"), {L("/DATA/VENDORID")}},
        {L("getPickupListVersion"), {L("/DATA/VENDORID")}},
        {L("getStorefronts"), {L("/DATA/ORDER/SENDTO")}},
        {L("getStorefrontInfos"), {L("/DATA/PICKUP/ID")}},
        {L("getStorefrontSettings"), {L("/DATA/VENDORID")}},
        {L("getAvailableCountriesOfStorefronts"), {}},
        {L("getAvailCountries"), {L("/DATA/VENDORID")}},
        {L("getDeliveryCountries"), {L("/DATA/VENDORID")}},
        {L("getPaymentCountries"), {L("/DATA/VENDORID")}},
        {L("getDeliveryMethods"), {L("/DATA/SRCLAND"), L("/DATA/DESTLAND")}},
        {L("getPaymentMethods"), {L("/DATA/SRCLAND"), L("/DATA/DESTLAND")}},
        {L("getFEEs"), {L("/DATA/VENDORID")}},
        {L("getLayoutList"), {L("/DATA/VENDORID")}},
        {L("getLayout"), {L("/DATA/REQUESTLIST")}},
        {L("getAdditionalFiles"), {L("/DATA/VENDORID")}},
        {L("getTermsAndConditions"), {L("/DATA/LANG")}},
        {L("getTextTemplate"), {L("/DATA/LANG")}},
        {L("getLangDef"), {L("/DATA/LANG")}},
        {L("getLanguages"), {L("/DATA/VENDORID")}},
        {L("getLocaleInf"), {L("/DATA/VENDORID")}},
        {L("getDealerLogo"), {L("/DATA/VENDORID")}},
        {L("getClientVersionInfo"), {L("/DATA/PROTOCOL")}},
        {L("isValidVersion"), {L("/DATA/VERSION")}},
        {L("registerClient"), {L("/DATA/CLIENT/VERSION")}},
        {L("getLIS"), {L("/DATA/CLIENTTYPE")}},
    };
    return required;
}

// Card data does not rest in the lab's inbox in the clear.
QString Masked(const QString& text)
{
    QString out = text;
    static const QRegularExpression number(L("(<CARD>[\\s\\S]*?<NUMBER>)([^<]*)(</NUMBER>)"));
    const QRegularExpressionMatch match = number.match(out);
    if (match.hasMatch()) {
        const QString digits = match.captured(2);
        const QString kept = digits.size() > 4 ? digits.right(4) : QString();
        out.replace(match.capturedStart(2), match.capturedLength(2),
                    QString(digits.size() - kept.size(), QLatin1Char('*')) + kept);
    }
    static const QRegularExpression csc(L("<CSC>[^<]*</CSC>"));
    out.replace(csc, L("<CSC>***</CSC>"));
    return out;
}

void Store(TOrder& order, const QString& script, const std::string& raw, const TDocument& doc)
{
    const QString folder = QDir(State.InboxFolder).filePath(order.OrderId);
    QDir().mkpath(folder);
    ++order.Documents;
    const QString name = L("%1-%2.xml").arg(order.Documents, 3, 10, QLatin1Char('0')).arg(script);
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (script == L("addPaymentInfos"))
        file.write(Masked(doc.Text).toUtf8());
    else
        file.write(QByteArray::fromStdString(raw));
    file.commit();
    QSaveFile state(QDir(folder).filePath(L("order.txt")));
    if (state.open(QIODevice::WriteOnly)) {
        state.write((L("TAN=") + order.Tan + L("\nORDERID=") + order.OrderId + L("\nSTATE=")
                     + order.State + L("\n"))
                        .toUtf8());
        state.commit();
    }
}

void LoadInbox()
{
    QDir inbox(State.InboxFolder);
    for (const QString& name : inbox.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(inbox.filePath(name + L("/order.txt")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        TOrder order;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QString key = QString::fromUtf8(line.left(eq));
            const QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
            if (key == L("TAN"))
                order.Tan = value;
            else if (key == L("ORDERID"))
                order.OrderId = value;
            else if (key == L("STATE"))
                order.State = value;
        }
        if (order.Tan.isEmpty() || order.OrderId.isEmpty())
            continue;
        order.Documents = int(QDir(inbox.filePath(name)).entryList({L("*.xml")}).size());
        State.NextOrderId = std::max(State.NextOrderId, order.OrderId.toInt() + 1);
        State.Orders.insert(order.Tan, order);
    }
}

struct TAnswer {
    QByteArray Body;
    std::string Type = "text/xml";
};

TAnswer Xml(const QByteArray& body)
{
    return {body, "text/xml"};
}

TAnswer ZipAnswer(const QByteArray& content, const QString& entry = L("answer.xml"),
                  const QString& password = QString())
{
    return {Zipped(content, entry, password), "application/zip"};
}

QByteArray DataOr(const QString& relative, const QByteArray& fallback)
{
    const QByteArray bytes = ReadData(relative);
    return bytes.isEmpty() ? fallback : WithStatus(bytes);
}

QString PlainName(const QString& name)
{
    static const QRegularExpression plain(L("^[A-Za-z0-9_.-]+$"));
    return plain.match(name).hasMatch() && !name.startsWith(QLatin1Char('.')) ? name : QString();
}

TAnswer OrderRequest(const QString& script, const TDocument& doc, const std::string& raw)
{
    const std::lock_guard lock(State.Mutex);
    if (script == L("getTAN")) {
        TOrder order;
        order.Tan = QString::number(QRandomGenerator::global()->generate64(), 16).toUpper();
        order.OrderId = QString::number(State.NextOrderId++);
        State.Orders.insert(order.Tan, order);
        Store(State.Orders[order.Tan], script, raw, doc);
        return Xml(StatusAnswer(StatusOk, L("<ORDER>\r\n<TAN>%1</TAN>\r\n<ORDERID>%2</ORDERID>\r\n"
                                            "</ORDER>\r\n")
                                              .arg(order.Tan, order.OrderId)));
    }
    if (script == L("decryptZMVoucher")) {
        const QString vendor = doc.Value(L("/DATA/VENDORID"));
        const QByteArray info = StatusAnswer(
            StatusOk, L("<VOUCHER>\r\n<ID>%1</ID>\r\n<TYPE>5</TYPE>\r\n<FREEPRINTS>10</FREEPRINTS>"
                        "\r\n<VALUE>5.00</VALUE>\r\n</VOUCHER>\r\n")
                          .arg(doc.Value(L("/DATA/VOUCHER/ID")).toHtmlEscaped()));
        return ZipAnswer(info, L("vi.xml"), vendor);
    }
    const QString tan = doc.Value(L("/DATA/ORDER/TAN"));
    auto found = State.Orders.find(tan);
    if (found == State.Orders.end())
        return Xml(StatusAnswer(StatusUnknownTan));
    TOrder& order = *found;
    if (doc.Has(L("/DATA/ORDER/ORDERID")) && doc.Value(L("/DATA/ORDER/ORDERID")) != order.OrderId)
        return Xml(StatusAnswer(StatusWrongOrder));
    const bool closed = order.State == L("confirmed") || order.State == L("cancelled")
                        || order.State == L("failed");
    if (script == L("canResume"))
        return Xml(StatusAnswer(closed ? StatusNotFound : StatusOk));
    if (script == L("isFileOnServer")) {
        const QString md5 = PlainName(doc.Value(L("/DATA/FILE/MD5")));
        const bool there =
            !md5.isEmpty()
            && QFileInfo::exists(
                QDir(State.InboxFolder).filePath(order.OrderId + L("/files/") + md5));
        return Xml(StatusAnswer(there ? StatusOk : StatusNotFound));
    }
    if (closed)
        return Xml(StatusAnswer(StatusOrderClosed));
    if (script == L("openOrder"))
        order.State = L("open");
    else if (script == L("confirmOrder"))
        order.State = L("confirmed");
    else if (script == L("cancelOrder"))
        order.State = L("cancelled");
    else if (script == L("failureOrder"))
        order.State = L("failed");
    Store(order, script, raw, doc);
    if (script == L("callContingent")) {
        return Xml(StatusAnswer(
            StatusOk, L("<CONTINGENT>\r\n<CONTINGENTID>%1</CONTINGENTID>\r\n<AMOUNT>%2</AMOUNT>"
                        "\r\n<REST>100</REST>\r\n</CONTINGENT>\r\n")
                          .arg(doc.Value(L("/DATA/CONTINGENT/CONTINGENTID")).toHtmlEscaped(),
                               doc.Value(L("/DATA/CONTINGENT/AMOUNT")).toHtmlEscaped())));
    }
    return Xml(StatusAnswer(StatusOk));
}

TAnswer UpdateRequest(const QString& script, const TDocument& doc)
{
    const QString vendor = doc.Value(L("/DATA/VENDORID"));
    const QString lang = doc.Value(L("/DATA/LANG")).toUpper();
    if (script == L("getProducts")) {
        const QString line = PlainName(doc.Value(L("/DATA/PRODUCTLINE")));
        return Xml(DataOr(L("products/") + (line.isEmpty() ? L("default") : line) + L(".xml"),
                          StatusAnswer(StatusOk, L("<PRODUCTS/>\r\n"))));
    }
    if (script == L("getProductListVersion") || script == L("getPickupListVersion"))
        return Xml(StatusAnswer(StatusOk, L("<VERSION>1</VERSION>\r\n")));
    if (script == L("getProductlines"))
        return Xml(DataOr(L("productlines.xml"), StatusAnswer(StatusOk, L("<PRODUCTLINES/>\r\n"))));
    if (script == L("getPickups")) {
        return ZipAnswer(
            DataOr(L("pickups.xml"),
                   StatusAnswer(StatusOk, L("<PICKUPS>\r\n<PICKUP><ID>1</ID><NAME>Ovo Demolabor"
                                            "</NAME><CITY>Lindenberg</CITY></PICKUP>\r\n"
                                            "</PICKUPS>\r\n"))),
            State.PickupEntry);
    }
    if (script == L("getStorefronts") || script == L("getStorefrontInfos")
        || script == L("getStorefrontSettings") || script == L("getAvailableCountriesOfStorefronts")
        || script == L("getAvailCountries") || script == L("getLayoutList")) {
        static const QHash<QString, QString> files = {
            {L("getStorefronts"), L("storefronts.xml")},
            {L("getStorefrontInfos"), L("sfi.xml")},
            {L("getStorefrontSettings"), L("sfs.xml")},
            {L("getAvailableCountriesOfStorefronts"), L("sf-land.xml")},
            {L("getAvailCountries"), L("land.xml")},
            {L("getLayoutList"), L("layouts/layoutlist.xml")}};
        return ZipAnswer(DataOr(files.value(script), StatusAnswer(StatusOk)));
    }
    if (script == L("getDeliveryCountries"))
        return Xml(DataOr(L("dc.xml"), StatusAnswer(StatusOk, L("<COUNTRIES/>\r\n"))));
    if (script == L("getPaymentCountries"))
        return Xml(DataOr(L("pc.xml"), StatusAnswer(StatusOk, L("<COUNTRIES/>\r\n"))));
    if (script == L("getDeliveryMethods")) {
        return Xml(StatusAnswer(StatusOk, L("<DELIVERYMETHODS>\r\n<METHOD><ID>1</ID><NAME>Paket"
                                            "</NAME><FEEID>101</FEEID></METHOD>\r\n"
                                            "</DELIVERYMETHODS>\r\n")));
    }
    if (script == L("getPaymentMethods")) {
        return Xml(StatusAnswer(StatusOk, L("<PAYMENTMETHODS>\r\n<METHOD><ID>1</ID><NAME>"
                                            "Rechnung</NAME></METHOD>\r\n</PAYMENTMETHODS>\r\n")));
    }
    if (script == L("getFEEs"))
        return ZipAnswer(DataOr(L("net/Fees.xml"), StatusAnswer(StatusOk)), L("Fees.xml"), vendor);
    if (script == L("getLayout")) {
        const QString name = PlainName(doc.Value(L("/DATA/REQUESTLIST")));
        return {ReadData(L("layouts/") + name), "application/octet-stream"};
    }
    if (script == L("getAdditionalFiles")) {
        const QString id =
            doc.Has(L("/DATA/FILE/ID")) ? PlainName(doc.Value(L("/DATA/FILE/ID"))) : L("list");
        return {DataOr(L("additional/") + id, StatusAnswer(StatusOk, L("<FILES/>\r\n"))),
                "application/octet-stream"};
    }
    if (script == L("getTermsAndConditions")) {
        const QByteArray html = ReadData(L("agb.html"));
        return {html.isEmpty() ? QByteArray("<html><body><h1>AGB</h1></body></html>") : html,
                "text/html"};
    }
    if (script == L("getTextTemplate"))
        return Xml(StatusAnswer(StatusOk, L("<TEXT></TEXT>\r\n")));
    if (script == L("getLangDef")) {
        const QString code = PlainName(lang);
        return {ReadData(L("lang.def.") + (code.isEmpty() ? L("DE") : code)),
                "application/octet-stream"};
    }
    if (script == L("getLanguages"))
        return Xml(DataOr(L("langs.xml"), StatusAnswer(StatusOk)));
    if (script == L("getLocaleInf"))
        return {ReadData(L("locale.inf")), "application/octet-stream"};
    if (script == L("getDealerLogo"))
        return {ReadData(L("logo.png")), "image/png"};
    if (script == L("getClientVersionInfo")) {
        return Xml(StatusAnswer(StatusOk, L("<VERSION>0.1.0.0</VERSION>\r\n<URL></URL>\r\n")));
    }
    if (script == L("isValidVersion"))
        return Xml(StatusAnswer(StatusOk, L("<VALID>1</VALID>\r\n")));
    if (script == L("registerClient"))
        return Xml(StatusAnswer(StatusOk));
    if (script == L("getLIS"))
        return Xml(StatusAnswer(StatusOk, L("<LIS></LIS>\r\n")));
    return Xml(StatusAnswer(StatusOk));
}

TAnswer Calc(const httplib::Request& req)
{
    if (!req.has_file("ORDERMANIFEST") || !req.has_file("TAN"))
        return Xml(StatusAnswer(StatusMissing));
    const TDocument manifest = ParseDocument(Decode(req.get_file_value("ORDERMANIFEST").content));
    if (!manifest.WellFormed)
        return Xml(StatusAnswer(StatusBadDocument));
    return Xml(StatusAnswer(StatusOk, L("<PRICES>\r\n<TOTAL>0.00</TOTAL>\r\n</PRICES>\r\n")));
}

QString ScriptOf(const std::string& path)
{
    QString p = QString::fromStdString(path);
    p.replace(QRegularExpression(L("/+")), L("/"));
    static const QRegularExpression script(L("^/(order|updates)/([A-Za-z]+)\\.cgi$"));
    const QRegularExpressionMatch match = script.match(p);
    return match.hasMatch() ? match.captured(1) + L("/") + match.captured(2) : QString();
}

void Pause(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!Stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// True when the request was answered by the injected fault.
bool InjectFault(const QString& script, httplib::Response& res)
{
    TFault fault;
    {
        const std::lock_guard lock(State.Mutex);
        TFault& f = State.Fault;
        if (f.Count <= 0 || (!f.Path.isEmpty() && !script.endsWith(L("/") + f.Path)))
            return false;
        --f.Count;
        fault = f;
    }
    if (fault.Mode == L("500")) {
        res.status = 500;
        res.set_content("Internal Server Error", "text/plain");
        return true;
    }
    if (fault.Mode == L("html")) {
        res.set_content("<html><head><title>Wartung</title></head><body>Wartung</body></html>",
                        "text/html");
        return true;
    }
    if (fault.Mode == L("status")) {
        const QByteArray body = StatusAnswer(fault.Status);
        res.set_content(body.constData(), size_t(body.size()), "text/xml");
        return true;
    }
    if (fault.Mode == L("close")) {
        // A promised length that never arrives: the peer sees the connection end early.
        const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n<STA";
        res.set_content_provider(4096, "text/xml",
                                 [start](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0)
                                         sink.write(start.data(), start.size());
                                     return false;
                                 });
        return true;
    }
    if (fault.Mode == L("delay"))
        Pause(fault.DelayMs);
    return false;
}

// The request as it arrived, card data masked: what tests read to see the wire format.
void TraceRequest(const QString& script, const httplib::Request& req)
{
    QByteArray text = "SCRIPT=" + script.toUtf8() + "\nSCHEME=" + (State.Tls ? "https" : "http")
                      + "\nTARGET=" + QByteArray::fromStdString(req.target) + "\n";
    for (const auto& [name, part] : req.files) {
        if (name == "XML" && !part.filename.empty())
            text += "XML:\n" + Masked(Decode(part.content)).toUtf8() + "\n";
        else
            text += QByteArray::fromStdString(name) + "=" + QByteArray::fromStdString(part.content)
                    + "\n";
    }
    const std::lock_guard lock(State.Mutex);
    const QString folder = QDir(State.InboxFolder).filePath(L("requests"));
    QDir().mkpath(folder);
    QSaveFile file(QDir(folder).filePath(
        L("%1-%2.txt").arg(++State.Traced, 4, 10, QLatin1Char('0')).arg(script.section('/', 1))));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}

void Handle(const httplib::Request& req, httplib::Response& res)
{
    const QString script = ScriptOf(req.path);
    if (State.Trace && !script.isEmpty())
        TraceRequest(script, req);
    if (script.isEmpty()) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    if (InjectFault(script, res))
        return;
    const QString name = script.section(QLatin1Char('/'), 1);
    TAnswer answer;
    if (name == L("calc")) {
        answer = Calc(req);
    } else if (!RequiredElements().contains(name)) {
        res.status = 404;
        res.set_content("unknown script", "text/plain");
        return;
    } else {
        std::string raw;
        if (req.has_file("XML"))
            raw = req.get_file_value("XML").content;
        const TDocument doc = ParseDocument(Decode(raw));
        int status = StatusOk;
        if (!doc.WellFormed || !doc.Has(L("/DATA")))
            status = StatusBadDocument;
        for (const QString& path : RequiredElements().value(name))
            if (status == StatusOk && doc.Value(path).isEmpty())
                status = StatusMissing;
        if (status != StatusOk)
            answer = Xml(StatusAnswer(status));
        else if (script.startsWith(L("order/")))
            answer = OrderRequest(name, doc, raw);
        else
            answer = UpdateRequest(name, doc);
    }
    res.set_content(answer.Body.constData(), size_t(answer.Body.size()), answer.Type.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    // Stop cleanly on SIGTERM and SIGINT: a thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(L("ovo-labd"));
    QCommandLineParser parser;
    parser.setApplicationDescription(L("The lab's order service for Ovo."));
    parser.addHelpOption();
    parser.addOptions({
        {L("data"), L("Lab data folder."), L("folder"), L("data/lab")},
        {L("inbox"), L("Folder for received orders."), L("folder"), L("labd-inbox")},
        {L("host"), L("Address to listen on."), L("address"), L("127.0.0.1")},
        {L("port"), L("Port; 0 picks a free one."), L("port"), L("8765")},
        {L("tls-cert"), L("Serve TLS with this certificate (PEM)."), L("file")},
        {L("tls-key"), L("Private key of the certificate (PEM)."), L("file")},
        {L("fault"), L("Disturb requests: 500, html, delay, close or status:<code>."), L("mode")},
        {L("fault-count"), L("How many requests to disturb (default 1)."), L("n"), L("1")},
        {L("fault-path"), L("Disturb only this script (for example addPaymentInfos)."), L("name")},
        {L("delay-ms"), L("Delay of the delay fault."), L("ms"), L("5000")},
        {L("pickup-entry"), L("Entry name of the zipped pickup list (default \"-\")."), L("name"),
         L("-")},
        {L("trace"), L("Note every request in the inbox folder \"requests\".")},
    });
    parser.process(app);

    State.DataFolder = QDir(parser.value(L("data"))).absolutePath();
    State.InboxFolder = QDir(parser.value(L("inbox"))).absolutePath();
    QDir().mkpath(State.InboxFolder);
    State.Trace = parser.isSet(L("trace"));
    State.PickupEntry = parser.value(L("pickup-entry"));
    State.Tls = parser.isSet(L("tls-cert"));
    LoadInbox();
    if (parser.isSet(L("fault"))) {
        QString mode = parser.value(L("fault"));
        if (mode.startsWith(L("status:"))) {
            State.Fault.Status = mode.mid(7).toInt();
            mode = L("status");
        }
        if (!QStringList{L("500"), L("html"), L("delay"), L("close"), L("status")}.contains(mode)) {
            std::fprintf(stderr, "ovo-labd: unknown fault %s\n", qPrintable(mode));
            return 2;
        }
        State.Fault.Mode = mode;
        State.Fault.Count = parser.value(L("fault-count")).toInt();
        State.Fault.Path = parser.value(L("fault-path"));
        State.Fault.DelayMs = parser.value(L("delay-ms")).toInt();
    }

    std::unique_ptr<httplib::Server> server;
    const bool tls = parser.isSet(L("tls-cert"));
    if (tls) {
        server = std::make_unique<httplib::SSLServer>(
            QFile::encodeName(parser.value(L("tls-cert"))).constData(),
            QFile::encodeName(parser.value(L("tls-key"))).constData());
    } else {
        server = std::make_unique<httplib::Server>();
    }
    if (!server->is_valid()) {
        std::fprintf(stderr, "ovo-labd: the server cannot be set up (certificate?)\n");
        return 1;
    }
    server->set_payload_max_length(512u * 1024u * 1024u);
    server->set_keep_alive_max_count(20);
    server->Post(R"(/.*)", Handle);
    server->Get(R"(/.*)", Handle);

    const std::string host = parser.value(L("host")).toStdString();
    const int wanted = parser.value(L("port")).toInt();
    int port = wanted;
    if (wanted == 0) {
        port = server->bind_to_any_port(host);
    } else if (!server->bind_to_port(host, wanted)) {
        port = -1;
    }
    if (port <= 0) {
        std::fprintf(stderr, "ovo-labd: cannot listen on %s:%d\n", host.c_str(), wanted);
        return 1;
    }
    std::printf("ovo-labd listening on %s://%s:%d/\n", tls ? "https" : "http", host.c_str(), port);
    std::fflush(stdout);

    std::thread waiter([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        Stopping = true;
        server->stop();
    });
    server->listen_after_bind();
    if (!Stopping) {
        Stopping = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    waiter.join();
    return 0;
}
