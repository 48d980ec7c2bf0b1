#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace ovo {

// Keeps an order alive on the lab's side while its pictures are uploaded: fetches the heartbeat
// address every interval on a thread of its own, with a client of its own. The lab's answer is
// the next interval, in units of six seconds.
class TKeepAliveThread {
public:
    static constexpr int StartInterval = 5;
    static constexpr qint64 UnitSeconds = 6;

    // Created suspended: nothing is fetched before Resume.
    explicit TKeepAliveThread(const QString& address);
    // Terminates and waits for the thread.
    ~TKeepAliveThread();
    TKeepAliveThread(const TKeepAliveThread&) = delete;
    TKeepAliveThread& operator=(const TKeepAliveThread&) = delete;

    void Resume();
    // Ends a wait or a request under way at once and waits for the thread.
    void Terminate();

    int Interval() const; // units of six seconds
    // The interval a heartbeat answer gives.
    static int IntervalOf(const QByteArray& answer);

    // Set before Resume. Milliseconds of one second of the waits (tests shorten them).
    qint64 SecondMs = 1000;
    // Before every wait, with its length in seconds; on the heartbeat's thread.
    std::function<void(qint64 seconds)> OnWait;

private:
    void Run();

    QString Address;
    mutable std::mutex Mutex;
    std::condition_variable Wake;
    std::atomic<bool> Terminated{false}; // changed under Mutex
    int CurrentInterval = StartInterval;
    std::unique_ptr<QThread> Thread;
};

} // namespace ovo
