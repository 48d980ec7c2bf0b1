#pragma once

#include <QString>

#include <httplib.h>

#include <atomic>
#include <mutex>

namespace ovo::labd {

// Failures on purpose, for the tests of the client: a number of requests, of every script or
// of one, answered with an error, an HTML page, a status, a broken connection or late.
class TFaults {
public:
    explicit TFaults(const std::atomic_bool& stopping);

    // "500", "html", "delay", "close" or "status:<code>"; false for any other mode.
    bool Configure(const QString& mode, int count, const QString& script, int delayMs);
    // True when the fault answered the request itself.
    bool Inject(const QString& script, httplib::Response& response);

    // Picture posts: after the first `pass`, the next `count` fail, and those to image server
    // `failing` (0: none) fail always; each with HTTP 500.
    void ConfigureUploads(int count, int failing, int pass = 0);
    bool InjectUpload(int lis, httplib::Response& response);

private:
    struct TFault {
        QString Mode;
        int Status = 0;
        int Count = 0;  // requests still to disturb
        QString Script; // only this one; empty: every script
        int DelayMs = 0;
    };

    const std::atomic_bool& Stopping;
    std::mutex Mutex;
    TFault Fault;
    int PassUploads = 0;
    int FailUploads = 0;
    int FailingServer = 0;
};

} // namespace ovo::labd
