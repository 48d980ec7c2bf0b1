#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

namespace ovo {

// A download that did not arrive whole; the message is language text 21300.
class TDownloadException : public std::runtime_error {
public:
    TDownloadException();
};

// What the plain requests need from outside the transmission.
struct TRequestHooks {
    // Runs before every request: makes sure the computer is online. Empty until the update's
    // connection watch (EnsureOnline) exists.
    std::function<void()> EnsureOnline;
};
TRequestHooks& RequestHooks();

// GETs the address with the common query into the file. The file is replaced only by a
// complete download; a failure (no answer, an HTTP error status, a file that cannot be
// written) keeps the old file and throws TDownloadException. progress gets the bytes written
// after every block.
bool SendRequestFile(const QString& url, const QString& file,
                     const std::function<void(qint64 bytes)>& progress = {},
                     const QString& user = QString(), const QString& password = QString());

struct TRequestAnswer {
    static constexpr qint64 MaxText = 16 << 20; // bytes; a longer answer is a failure

    QString Text; // "<Error>" after a failure
    long Status = 0;
};
// GETs the address as it stands, up to retries more times after a failure, with two seconds
// between the tries.
TRequestAnswer SendRequestEx(const QString& url, int retries);
// GETs the address with the common query, up to six times; message 21355 when it failed.
QString SendRequest(const QString& url);

} // namespace ovo
