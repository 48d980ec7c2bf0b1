/*
 * Runs a heartbeat loop on a thread of its own. Resume starts Run once; Run waits the current
 * interval on a condition variable, fetches the address and takes the next interval from a
 * successful answer. Terminate sets the flag under Mutex, wakes the wait, and lets the libcurl
 * progress callback abort a request in flight before it joins the thread.
 */
#include "UKeepAliveThread.h"

#include "UQX4.h"

#include "foundation/UHttpClient.h"

#include <QFile>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

namespace ovo {

namespace {

constexpr curl_off_t MaxAnswer = 4096; // bytes; the answer is a number

// A nonzero return aborts the transfer, so a request in progress ends soon after Terminated is
// set.
int StopWhenTerminated(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

TKeepAliveThread::TKeepAliveThread(const QString& address)
    : Address(address)
{
}

TKeepAliveThread::~TKeepAliveThread()
{
    Terminate();
}

void TKeepAliveThread::Resume()
{
    std::lock_guard lock(Mutex);
    // A second Resume, or a Resume after Terminate, starts nothing.
    if (Thread || Terminated)
        return;
    Thread.reset(QThread::create([this] { Run(); }));
    Thread->start(QThread::LowPriority);
}

void TKeepAliveThread::Terminate()
{
    {
        std::lock_guard lock(Mutex);
        // The flag is set under the mutex, so the wait's predicate cannot miss the notify that
        // follows.
        Terminated = true;
    }
    Wake.notify_all();
    if (Thread) {
        Thread->wait();
        Thread.reset();
    }
}

int TKeepAliveThread::Interval() const
{
    std::lock_guard lock(Mutex);
    return CurrentInterval;
}

int TKeepAliveThread::IntervalOf(const QByteArray& answer)
{
    bool ok = false;
    // "12\n" gives 12 and "abc" gives StartInterval; "0" and "-3" both become 1.
    const int interval = answer.trimmed().toInt(&ok);
    if (!ok)
        return StartInterval;
    // The lab may ask for beats as often as it likes, but never for none at all.
    return std::max(interval, 1);
}

void TKeepAliveThread::Run()
{
    const auto client = NewHttpClient();
    CURL* curl = client->Handle();
    const QByteArray caFile = QFile::encodeName(QX4Transport().CaFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    if (QX4Transport().TimeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, QX4Transport().TimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, MaxAnswer);
    // The transfer-info callback is only called when progress reporting is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StopWhenTerminated);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &Terminated);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L); // every beat on a fresh connection

    std::unique_lock lock(Mutex);
    while (!Terminated) {
        // With the start interval of 5 this is 30 seconds, which is 30000 ms when SecondMs is
        // 1000.
        const qint64 seconds = CurrentInterval * UnitSeconds;
        if (OnWait) {
            // OnWait runs without the lock, so it may call Interval without deadlocking.
            lock.unlock();
            OnWait(seconds);
            lock.lock();
        }
        // wait_for returns true only when the predicate holds, which means the loop was
        // terminated.
        if (Wake.wait_for(lock, std::chrono::milliseconds(seconds * SecondMs),
                          [this] { return Terminated.load(); }))
            break;
        // The lock is released during the request so that Terminate and Interval do not block on
        // it.
        lock.unlock();
        QByteArray answer;
        const long status = client->Get(Address, answer);
        lock.lock();
        if (Terminated)
            break;
        // A failed beat leaves the interval; the next one may get through.
        if (status >= 200 && status < 400)
            CurrentInterval = IntervalOf(answer);
    }
}

} // namespace ovo
