#pragma once

#include "FaultInjection.h"
#include "OrderInbox.h"
#include "RequestTrace.h"
#include "UpdateAnswers.h"

#include <httplib.h>

#include <QString>

#include <atomic>
#include <optional>

namespace ovo::labd {

struct TLabOptions {
    QString DataFolder;
    QString InboxFolder;
    QString PickupEntry = QStringLiteral("-");
    bool Trace = false;  // every request noted in the inbox folder "requests"
    bool Strict = false; // refuse what the client would never send
};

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

    std::atomic_bool Stopping{false};
    bool Strict;
    TOrderInbox Inbox;
    TUpdateAnswers Updates;
    std::optional<TRequestTrace> Trace;
    TFaults Fault;
};

} // namespace ovo::labd
