/*
 * Answers chosen requests with deliberate failures. Configure stores one fault with a countdown
 * and an optional script name, and Inject spends it. ConfigureUploads and InjectUpload keep
 * separate counters for picture posts. One mutex guards all of this state, and it is released
 * before an answer is built or a delay is slept.
 */
#include "FaultInjection.h"

#include "Answers.h"

#include <QStringList>

#include <chrono>
#include <thread>

namespace ovo::labd {

TFaults::TFaults(const std::atomic_bool& stopping)
    : Stopping(stopping)
{
}

bool TFaults::Configure(const QString& mode, int count, const QString& script, int delayMs)
{
    TFault fault;
    fault.Mode = mode;
    if (mode.startsWith(QStringLiteral("status:"))) {
        // "status:104" gives 104; a text that is not a number after the colon gives 0 and is still
        // accepted.
        fault.Status = mode.mid(7).toInt();
        fault.Mode = QStringLiteral("status");
    }
    if (!QStringList{QStringLiteral("500"), QStringLiteral("html"), QStringLiteral("delay"),
                     QStringLiteral("close"), QStringLiteral("status")}
             .contains(fault.Mode))
        return false;
    fault.Count = count;
    fault.Script = script;
    fault.DelayMs = delayMs;
    const std::lock_guard lock(Mutex);
    Fault = fault;
    return true;
}

void TFaults::ConfigureUploads(int count, int failing, int pass)
{
    const std::lock_guard lock(Mutex);
    PassUploads = pass;
    FailUploads = count;
    FailingServer = failing;
}

bool TFaults::InjectUpload(int lis, httplib::Response& res)
{
    {
        const std::lock_guard lock(Mutex);
        // Posts to the failing server fail every time and touch no counter; all others first spend
        // the passes, then the failures.
        if (FailingServer <= 0 || lis != FailingServer) {
            if (PassUploads > 0) {
                --PassUploads;
                return false;
            }
            if (FailUploads <= 0)
                return false;
            --FailUploads;
        }
    }
    res.status = 500;
    res.set_content("Internal Server Error", "text/plain");
    return true;
}

bool TFaults::Inject(const QString& script, httplib::Response& res)
{
    TFault fault;
    {
        const std::lock_guard lock(Mutex);
        // A named script matches only as the last path segment: Script "order.pl" matches
        // "/cgi/order.pl" but not "/cgi/reorder.pl".
        if (Fault.Count <= 0
            || (!Fault.Script.isEmpty() && !script.endsWith(QLatin1Char('/') + Fault.Script)))
            return false;
        // The count is spent before the mode is known, so a delay uses up a request as well.
        --Fault.Count;
        fault = Fault;
    }
    if (fault.Mode == QStringLiteral("500")) {
        res.status = 500;
        res.set_content("Internal Server Error", "text/plain");
        return true;
    }
    if (fault.Mode == QStringLiteral("html")) {
        res.set_content("<html><head><title>Wartung</title></head><body>Wartung</body></html>",
                        "text/html");
        return true;
    }
    if (fault.Mode == QStringLiteral("status")) {
        const QByteArray body = StatusAnswer(fault.Status);
        res.set_content(body.constData(), size_t(body.size()), "text/xml");
        return true;
    }
    if (fault.Mode == QStringLiteral("close")) {
        // A promised length that never arrives: the peer sees the connection end early.
        const std::string start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n<STA";
        // Announces 4096 bytes, writes only the start of a document, and returns false, so the
        // library stops the answer short of its length.
        res.set_content_provider(4096, "text/xml",
                                 [start](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0)
                                         sink.write(start.data(), start.size());
                                     return false;
                                 });
        return true;
    }
    // A delay answers late, but answers.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.DelayMs);
    // Sleeping in 10 ms steps lets a stopping server end the delay early; false then hands the
    // request to its normal handler.
    while (!Stopping && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
}

} // namespace ovo::labd
