/*
 * Routes each HTTP request of the lab by its path and answers it. RouteOf sorts a path into an
 * order or updates service script, a picture upload to an image server or to the older upload
 * server, or a script of the older protocol; anything else gets a 404 before any body is read.
 * Handle reads a POST body up to MaxBodyBytes, parses it as a multipart form with the boundary
 * from its content type, and passes it to HandleService, HandleUpload or HandleScript. Each
 * handler keeps the same order: note the request in the trace, let fault injection answer instead,
 * refuse by the wire rules when strict, refuse a body that is not a form, then build the answer.
 * The order inbox, the update answers and the options are shared by every request.
 */
#include "LabService.h"

#include "FormBody.h"
#include "LabLimits.h"
#include "Operations.h"
#include "OrderRequests.h"
#include "RequestDocument.h"
#include "Scripts.h"
#include "ShippingInfo.h"
#include "StrictCheck.h"
#include "WireServer.h"

#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"

#include <QRegularExpression>

namespace ovo::labd {

// What a request's path names.
struct TRoute {
    // None means the path matched nothing, and Handle answers 404 for it.
    enum TKind { None, Service, Upload, Script } Kind = None;
    QString Name;                   // for the trace and the faults: "order/getTAN", "is2/upload"
    int Lis = 0;                    // an upload: the image server, 0 for the upload server
    const TScript* Entry = nullptr; // a script of the older protocol
};

namespace {

// Repeated slashes are collapsed first, so "//order///getTAN.cgi" is routed as
// "/order/getTAN.cgi". The checks run in a fixed order: service script, numbered image server,
// older upload server, then the script table, and the first match decides.
TRoute RouteOf(const std::string& path, int imageServers)
{
    static const QRegularExpression slashes(QStringLiteral("/+"));
    QString p = QString::fromStdString(path);
    p.replace(slashes, QStringLiteral("/"));
    TRoute route;
    // Only letters may form the script name, so "/updates/getLIS.cgi" gives the name
    // "updates/getLIS", the form the operation table is keyed by.
    static const QRegularExpression service(QStringLiteral("^/(order|updates)/([A-Za-z]+)\\.cgi$"));
    // The number has no leading zero and up to four digits, so "/is0/" and "/is01/" never match
    // here.
    static const QRegularExpression image(QStringLiteral("^/is([1-9]\\d{0,3})/upload\\.cgi$"));
    if (const QRegularExpressionMatch match = service.match(p); match.hasMatch()) {
        route.Kind = TRoute::Service;
        route.Name = match.captured(1) + QLatin1Char('/') + match.captured(2);
    } else if (const QRegularExpressionMatch match = image.match(p);
               match.hasMatch() && match.captured(1).toInt() <= imageServers) {
        route.Kind = TRoute::Upload;
        route.Lis = match.captured(1).toInt();
        route.Name = QStringLiteral("is%1/upload").arg(route.Lis);
    } else if (p == QStringLiteral("/upload.cgi") || p == QStringLiteral("/")) {
        // The upload server of the older protocol: where no image server is named, the
        // client posts to "?tan=" on it.
        route.Kind = TRoute::Upload;
        route.Name = QStringLiteral("lab/upload");
    } else if (const TScript* script = FindScript(p)) {
        route.Kind = TRoute::Script;
        route.Name = QStringLiteral("scripts/") + script->Name;
        route.Entry = script;
    }
    return route;
}

// Status, body and content type all come from the TAnswer, so handlers only build answers and
// never touch the response themselves.
void Answer(httplib::Response& response, const TAnswer& answer)
{
    response.status = answer.Http;
    response.set_content(answer.Body.constData(), size_t(answer.Body.size()), answer.Type);
}

void NotAForm(httplib::Response& response)
{
    response.status = 400;
    response.set_content("not a multipart form", "text/plain");
}

// The body in one piece, reserved at the length it announces so that it is held once.
bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader,
              QByteArray& body, httplib::Response& response)
{
    // A missing Content-Length reads as 0, so nothing is reserved and only the running check below
    // bounds the body.
    const auto announced = request.get_header_value<std::uint64_t>("Content-Length");
    if (announced > std::uint64_t(MaxBodyBytes)) {
        response.status = 413;
        return false;
    }
    body.reserve(qsizetype(announced));
    bool tooLarge = false;
    const bool read = reader([&](const char* data, size_t size) {
        // The running total also catches a body that grows past its announced length or announces
        // none; returning false stops the reader at once.
        tooLarge = body.size() + qint64(size) > MaxBodyBytes;
        if (!tooLarge)
            body.append(data, qsizetype(size));
        return !tooLarge;
    });
    // A read that stops without overflowing, such as a dropped connection, is answered 400.
    if (!read)
        response.status = tooLarge ? 413 : 400;
    return read;
}

// Where this lab is, as the client reached it: "http://127.0.0.1:8765/".
QString BaseOf(const httplib::Request& request)
{
    std::string host = request.get_header_value("Host");
    if (host.empty())
        host = request.local_addr + ':' + std::to_string(request.local_port);
    return QString::fromLatin1(request.ssl ? "https://" : "http://") + QString::fromStdString(host)
           + QLatin1Char('/');
}

QString Decoded(const QByteArray& raw)
{
    return FromAnsi(UrlDecode(raw));
}

} // namespace

// Fault is built with a reference to Stopping, which works because Stopping is declared first and
// is therefore initialised before it.
TLabService::TLabService(const TLabOptions& options)
    : Strict(options.Strict)
    , ImageServers(options.ImageServers)
    , UploadLogin(options.UploadLogin)
    , ScriptOptions(options.Scripts)
    , Inbox(options.InboxFolder)
    , Updates(options.DataFolder, options.PickupEntry)
    , Fault(Stopping)
{
    // Orders from earlier runs are read back, so their TANs still resolve and new order ids
    // continue after the highest one loaded.
    Inbox.Load();
    if (options.Trace)
        Trace.emplace(options.InboxFolder);
}

// Every path of both methods goes to Handle; a GET passes no reader, so its body stays empty.
void TLabService::Serve(httplib::Server& server)
{
    server.Post(
        ".*", [this](const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& reader) { Handle(request, response, &reader); });
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Handle(request, response, nullptr);
    });
}

void TLabService::Handle(const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader* reader)
{
    // Routing comes first so that an unknown path is refused without reading its body.
    const TRoute route = RouteOf(request.path, ImageServers);
    if (route.Kind == TRoute::None) {
        response.status = 404;
        response.set_content("unknown script", "text/plain");
        return;
    }
    QByteArray body;
    if (reader && !ReadBody(request, *reader, body, response))
        return;
    // The form is parsed even from an empty body; parsed tells the handlers whether the bytes were
    // a form, and each handler decides what an empty body may do.
    const QByteArray contentType = QByteArray::fromStdString(TWireServer::ContentType(request));
    TFormBody form;
    const bool parsed = form.Parse(body, BoundaryOf(contentType));
    if (route.Kind == TRoute::Upload)
        return HandleUpload(route, request, response, form, parsed, contentType);
    if (route.Kind == TRoute::Script)
        return HandleScript(route, request, response, form, parsed, contentType, body.isEmpty());
    HandleService(route, request, response, form, parsed, contentType, body.isEmpty());
}

void TLabService::HandleService(const TRoute& route, const httplib::Request& request,
                                httplib::Response& response, const TFormBody& form, bool parsed,
                                const QByteArray& contentType, bool emptyBody)
{
    const QString& script = route.Name;
    // The route accepts any name made of letters, so a name that is not in the operation table is
    // refused here.
    const TOperation* operation = FindOperation(script);
    if (!operation) {
        response.status = 404;
        response.set_content("unknown script", "text/plain");
        return;
    }
    // The request document is the form's "XML" part; without it the document is parsed from empty
    // bytes.
    const TFormPart* xml = parsed ? form.Part("XML") : nullptr;
    const TRequestDocument document = TRequestDocument::Parse(xml ? xml->Bytes() : QByteArray());
    // Tracing comes before faults and checks, so refused requests are noted as well.
    if (Trace)
        Trace->Note(script, request, parsed ? &form : nullptr, document);
    // When a fault is set up for this script, it has already written the response.
    if (Fault.Inject(script, response))
        return;
    // The strict check runs before the form check, so a strict lab answers with the broken wire
    // rule rather than a bare 400.
    if (Strict) {
        const QString rule = BrokenWireRule(
            {request, contentType, form, parsed, *operation, document, request.ssl != nullptr});
        if (!rule.isEmpty())
            return Answer(response, WireRefusal(rule));
    }
    // An empty body gets through here and then fails on the document or its required values below.
    if (!parsed && !emptyBody)
        return NotAForm(response);
    // The part after the slash: "order/calc" gives "calc".
    const QString name = script.section(QLatin1Char('/'), 1);
    // calc is answered from the form before the document checks.
    if (name == QStringLiteral("calc"))
        return Answer(response, CalcRequest(form));
    // A bad or missing document wins over missing values; otherwise the first required path that
    // is empty gives StatusMissing.
    int status = document.WellFormed() && document.Data() ? StatusOk : StatusBadDocument;
    for (const QString& path : operation->Required)
        if (status == StatusOk && document.Value(path).isEmpty())
            status = StatusMissing;
    if (status != StatusOk)
        return Answer(response, Xml(StatusAnswer(status)));
    // Every order script other than calc works on the inbox.
    if (script.startsWith(QStringLiteral("order/")))
        return Answer(response,
                      OrderRequest(name, document, Inbox,
                                   {ScriptOptions.RefuseContingents, ScriptOptions.RefuseVouchers}));
    // The image server list names addresses on this lab, as the client reached it.
    if (name == QStringLiteral("getLIS"))
        return Answer(response, LisAnswer(ImageServers, BaseOf(request)));
    Answer(response, Updates.Answer(name, document));
}

// Only an image server's upload reads an "XML" manifest (Lis above 0); the older upload server
// gets an empty one.
void TLabService::HandleUpload(const TRoute& route, const httplib::Request& request,
                               httplib::Response& response, const TFormBody& form, bool parsed,
                               const QByteArray& contentType)
{
    const TFormPart* xml = parsed && route.Lis > 0 ? form.Part("XML") : nullptr;
    const TRequestDocument manifest = TRequestDocument::Parse(xml ? xml->Bytes() : QByteArray());
    if (Trace)
        Trace->Note(route.Name, request, parsed ? &form : nullptr, manifest);
    // A fault set for the server number is tried before a fault set for the route's name.
    if (Fault.InjectUpload(route.Lis, response) || Fault.Inject(route.Name, response))
        return;
    // The login is checked after tracing and faults but before the strict rules; the challenge
    // header asks the client for Basic credentials.
    if (!LoginMatches(request, UploadLogin)) {
        response.set_header("WWW-Authenticate", "Basic realm=\"ovo-upload\"");
        return Answer(response, LoginRefusal());
    }
    if (Strict) {
        // The "image/upload" row is in the operation table, so the lookup is never null.
        const TOperation& shape = *FindOperation(QStringLiteral("image/upload"));
        const QString rule = BrokenUploadRule(
            {request, contentType, form, parsed, shape, manifest, request.ssl != nullptr},
            route.Lis);
        if (!rule.isEmpty())
            return Answer(response, WireRefusal(rule));
    }
    // Unlike the other handlers, an upload refuses an empty body too.
    if (!parsed)
        return NotAForm(response);
    QString tan;
    // The TAN comes from the query, "?tan="; when it appears more than once, the last one wins.
    for (const auto& [name, value] : QueryPairs(QByteArray::fromStdString(request.target)))
        if (name == "tan")
            tan = Decoded(value);
    Answer(response, UploadRequest({route.Lis, tan, form, manifest}, Inbox));
}

void TLabService::HandleScript(const TRoute& route, const httplib::Request& request,
                               httplib::Response& response, const TFormBody& form, bool parsed,
                               const QByteArray& contentType, bool emptyBody)
{
    // RouteOf sets Entry for every Script route, so it is never null here.
    const TScript& script = *route.Entry;
    TScriptValues values;
    // For every way but Request, query values come first and the form's fields are appended after
    // them.
    if (script.Way != TScriptWay::Request)
        for (const auto& [name, value] : QueryPairs(QByteArray::fromStdString(request.target)))
            values.append({QString::fromLatin1(name), Decoded(value)});
    // A request's query arrives as fields, still encoded; a form's own fields arrive as typed.
    for (const TFormPart& part : parsed ? form.Parts : QList<TFormPart>())
        values.append({QString::fromLatin1(part.Name), script.Way == TScriptWay::Request
                                                           ? Decoded(part.Bytes())
                                                           : FromAnsi(part.Bytes())});
    // The trace keeps the collected values rather than the form and document.
    if (Trace)
        Trace->Note(route.Name, request, KeptValues(values));
    if (Fault.Inject(route.Name, response))
        return;
    if (Strict) {
        const QString rule =
            BrokenScriptRule({request, contentType, form, parsed, script, request.ssl != nullptr});
        if (!rule.isEmpty())
            return Answer(response, {rule.toUtf8(), "text/plain", 400});
    }
    if (!parsed && !emptyBody)
        return NotAForm(response);
    // Shipping info is answered from the update data, not from the inbox.
    if (script.Name == QStringLiteral("getShippingInfo"))
        return Answer(response, ShippingInfoRequest(values, Updates));
    Answer(response, ScriptRequest(script, values, Inbox, ScriptOptions));
}

} // namespace ovo::labd
