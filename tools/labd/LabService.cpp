#include "LabService.h"

#include "FormBody.h"
#include "LabLimits.h"
#include "Operations.h"
#include "OrderRequests.h"
#include "RequestDocument.h"
#include "StrictCheck.h"
#include "WireServer.h"

#include <QRegularExpression>

namespace ovo::labd {

namespace {

// "order/getTAN" from "//order/getTAN.cgi"; empty for anything else.
QString ScriptOf(const std::string& path)
{
    static const QRegularExpression slashes(QStringLiteral("/+"));
    QString p = QString::fromStdString(path);
    p.replace(slashes, QStringLiteral("/"));
    static const QRegularExpression script(QStringLiteral("^/(order|updates)/([A-Za-z]+)\\.cgi$"));
    const QRegularExpressionMatch match = script.match(p);
    return match.hasMatch() ? match.captured(1) + QLatin1Char('/') + match.captured(2) : QString();
}

void Answer(httplib::Response& response, const TAnswer& answer)
{
    response.status = answer.Http;
    response.set_content(answer.Body.constData(), size_t(answer.Body.size()), answer.Type);
}

// The body in one piece, reserved at the length it announces so that it is held once.
bool ReadBody(const httplib::Request& request, const httplib::ContentReader& reader,
              QByteArray& body, httplib::Response& response)
{
    const auto announced = request.get_header_value<std::uint64_t>("Content-Length");
    if (announced > std::uint64_t(MaxBodyBytes)) {
        response.status = 413;
        return false;
    }
    body.reserve(qsizetype(announced));
    bool tooLarge = false;
    const bool read = reader([&](const char* data, size_t size) {
        tooLarge = body.size() + qint64(size) > MaxBodyBytes;
        if (!tooLarge)
            body.append(data, qsizetype(size));
        return !tooLarge;
    });
    if (!read)
        response.status = tooLarge ? 413 : 400;
    return read;
}

} // namespace

TLabService::TLabService(const TLabOptions& options)
    : Strict(options.Strict)
    , Inbox(options.InboxFolder)
    , Updates(options.DataFolder, options.PickupEntry)
    , Fault(Stopping)
{
    Inbox.Load();
    if (options.Trace)
        Trace.emplace(options.InboxFolder);
}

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
    const QString script = ScriptOf(request.path);
    const TOperation* operation = FindOperation(script);
    if (!operation) {
        response.status = 404;
        response.set_content("unknown script", "text/plain");
        return;
    }
    QByteArray body;
    if (reader && !ReadBody(request, *reader, body, response))
        return;
    const QByteArray contentType = QByteArray::fromStdString(TWireServer::ContentType(request));
    TFormBody form;
    const bool parsed = form.Parse(body, BoundaryOf(contentType));
    const TFormPart* xml = parsed ? form.Part("XML") : nullptr;
    const TRequestDocument document = TRequestDocument::Parse(xml ? xml->Bytes() : QByteArray());
    if (Trace)
        Trace->Note(script, request, parsed ? &form : nullptr, document);
    if (Fault.Inject(script, response))
        return;
    if (Strict) {
        const QString rule = BrokenWireRule(
            {request, contentType, form, parsed, *operation, document, request.ssl != nullptr});
        if (!rule.isEmpty())
            return Answer(response, WireRefusal(rule));
    }
    if (!parsed && !body.isEmpty()) {
        response.status = 400;
        response.set_content("not a multipart form", "text/plain");
        return;
    }
    const QString name = script.section(QLatin1Char('/'), 1);
    if (name == QStringLiteral("calc"))
        return Answer(response, CalcRequest(form));
    int status = document.WellFormed() && document.Data() ? StatusOk : StatusBadDocument;
    for (const QString& path : operation->Required)
        if (status == StatusOk && document.Value(path).isEmpty())
            status = StatusMissing;
    if (status != StatusOk)
        return Answer(response, Xml(StatusAnswer(status)));
    if (script.startsWith(QStringLiteral("order/")))
        return Answer(response, OrderRequest(name, document, Inbox));
    Answer(response, Updates.Answer(name, document));
}

} // namespace ovo::labd
