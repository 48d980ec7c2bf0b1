#pragma once

#include "FaultInjection.h"
#include "OrderInbox.h"
#include "RequestTrace.h"
#include "ScriptRequests.h"
#include "UpdateAnswers.h"
#include "UploadRequests.h"

#include <httplib.h>

#include <QString>

#include <atomic>
#include <optional>

namespace ovo::labd {

struct TLabOptions {
    QString DataFolder;
    QString InboxFolder;
    QString PickupEntry = QStringLiteral("-");
    bool Trace = false;   // every request noted in the inbox folder "requests"
    bool Strict = false;  // refuse what the client would never send
    int ImageServers = 1; // "/is1/" ... named by the image server list
    TUploadLogin UploadLogin{"ovo-upload", "demo-upload"};
    TScriptOptions Scripts;
};

class TFormBody;
struct TRoute;

// The order service: routes each request to its script, with the checks every lab makes
// and, when strict, the checks of the wire format.
class TLabService {
public:
    explicit TLabService(const TLabOptions& options);

    TFaults& Faults() { return Fault; }
    // Answers every request of the server from now on.
    void Serve(httplib::Server& server);
    // Requests still running end their waits.
    void Stop() { Stopping = true; }

private:
    void Handle(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader* reader);
    // The order service: a request document in the form.
    void HandleService(const TRoute& route, const httplib::Request& request,
                       httplib::Response& response, const TFormBody& form, bool parsed,
                       const QByteArray& contentType, bool emptyBody);
    void HandleUpload(const TRoute& route, const httplib::Request& request,
                      httplib::Response& response, const TFormBody& form, bool parsed,
                      const QByteArray& contentType);
    void HandleScript(const TRoute& route, const httplib::Request& request,
                      httplib::Response& response, const TFormBody& form, bool parsed,
                      const QByteArray& contentType, bool emptyBody);

    std::atomic_bool Stopping{false};
    bool Strict;
    int ImageServers;
    TUploadLogin UploadLogin;
    TScriptOptions ScriptOptions;
    TOrderInbox Inbox;
    TUpdateAnswers Updates;
    std::optional<TRequestTrace> Trace;
    TFaults Fault;
};

} // namespace ovo::labd
