/*
 * Runs plain HTTP GETs through libcurl for the transmission. Fetch makes one request with a fresh
 * client and streams the body into a caller's sink. It returns the status and an error text.
 * SendRequestFile streams that body into a TWholeFile that is committed only after a clean
 * exchange. SendRequestEx collects the body in memory and retries with Wait between attempts, and
 * SendRequest adds the common query and shows the transmission error. Every Fetch first runs the
 * optional RequestHooks check and takes the CA file and stall timeout from QX4Transport.
 */
#include "URequestOperations.h"

#include "UQX4.h"
#include "UQX4Exchange.h"

#include "environment/LanguageManager.h"
#include "environment/USettings.h"
#include "foundation/UHttpClient.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <curl/curl.h>

namespace ovo {

namespace {

constexpr int RetryWaitMs = 2000;
constexpr int SendRequestRetries = 5;

struct TFetch {
    long Status = 0; // 0 when no answer came
    QString Error;   // empty after a good exchange
};

using TSink = std::function<bool(const char* data, qint64 size)>; // false stops the transfer

size_t WriteBody(char* data, size_t size, size_t count, void* sink)
{
    // libcurl treats any return other than size*count as a write error, so a sink returning false
    // aborts the transfer and Fetch reports it as a failure.
    return (*static_cast<TSink*>(sink))(data, qint64(size * count)) ? size * count : 0;
}

// One GET with a fresh client; an HTTP error status counts as a failure.
TFetch Fetch(const QString& url, TSink sink, const QString& user = QString(),
             const QString& password = QString())
{
    if (RequestHooks().EnsureOnline)
        RequestHooks().EnsureOnline();
    TFetch fetch;
    const auto client = NewHttpClient();
    CURL* curl = client->Handle();
    const QByteArray address = url.toUtf8();
    const QByteArray caFile = QFile::encodeName(QX4Transport().CaFile);
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    // The error buffer lives on this stack frame, so it is detached again right after the perform.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    // The address of the local sink is handed over; this works only because curl_easy_perform
    // completes before Fetch returns.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    // Only a stall is limited, not the total time: below 1 byte per second for TimeoutSeconds the
    // transfer is aborted. A value of 0 or less sets no limit.
    if (QX4Transport().TimeoutSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, QX4Transport().TimeoutSeconds);
    }
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, userBytes.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, passwordBytes.constData());
    }
    const CURLcode rc = curl_easy_perform(curl);
    // Status stays 0 when no response arrived, for example on a failed connection.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetch.Status);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // curl's detailed buffer text is preferred over the generic strerror text. A completed
    // exchange with status 404 becomes "HTTP status 404".
    if (rc != CURLE_OK)
        fetch.Error = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    else if (fetch.Status >= 400)
        fetch.Error = QStringLiteral("HTTP status %1").arg(fetch.Status);
    return fetch;
}

void Wait(int ms)
{
    if (QX4Transport().Wait)
        QX4Transport().Wait(ms);
    else
        QThread::msleep(ulong(ms));
}

} // namespace

TDownloadException::TDownloadException()
    : std::runtime_error(Text(21300).toStdString())
{
}

TRequestHooks& RequestHooks()
{
    static TRequestHooks hooks;
    return hooks;
}

bool SendRequestFile(const QString& url, const QString& file,
                     const std::function<void(qint64 bytes)>& progress, const QString& user,
                     const QString& password)
{
    // The common query is joined with '&' when the address already has a query and with '?'
    // otherwise, so "x?a=1" becomes "x?a=1&" followed by the query.
    const QString address = url
                            + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?'))
                            + TQX4Manager::CommonQuery();
    TWholeFile target(file);
    // The target is opened before any request, so an unwritable file throws without touching the
    // network.
    if (!target.Open())
        throw TDownloadException();
    qint64 written = 0;
    const TFetch fetch = Fetch(
        address,
        [&](const char* data, qint64 size) {
            if (!target.Write(data, size))
                return false;
            written += size;
            if (progress)
                progress(written);
            return true;
        },
        user, password);
    // The file is committed only when the fetch had no error; a failed commit throws too.
    if (!fetch.Error.isEmpty() || !target.Commit())
        throw TDownloadException();
    // Any file whose name contains "formate.inf", in any case, gets its check value stored under
    // "Codes", keyed by its absolute path.
    if (QFileInfo(file).fileName().toLower().contains(QStringLiteral("formate.inf"))) {
        TSettingsTree tree;
        tree.WriteInteger(QStringLiteral("Codes"), QFileInfo(file).absoluteFilePath(),
                          CatalogueCheckValue(file));
        tree.Sync();
    }
    return true;
}

TRequestAnswer SendRequestEx(const QString& url, int retries)
{
    TRequestAnswer answer;
    // This loop makes retries+1 attempts. With SendRequestRetries (5) that is six attempts and up
    // to ten seconds of waiting in all.
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (attempt > 0)
            Wait(RetryWaitMs);
        QByteArray body;
        const TFetch fetch = Fetch(url, [&body](const char* data, qint64 size) {
            // The sink refuses data beyond MaxText (16 MiB), which makes curl abort. That attempt
            // then counts as failed and is retried.
            if (body.size() + size > TRequestAnswer::MaxText)
                return false;
            body.append(data, qsizetype(size));
            return true;
        });
        answer.Status = fetch.Status;
        // After a failure Text is the error marker, and Status comes from the last attempt.
        answer.Text =
            fetch.Error.isEmpty() ? FromAnsi(body) : QString::fromLatin1(qx4::ErrorMarker);
        if (fetch.Error.isEmpty())
            break;
    }
    return answer;
}

QString SendRequest(const QString& url)
{
    const TRequestAnswer answer =
        SendRequestEx(url + QLatin1Char('&') + TQX4Manager::CommonQuery(), SendRequestRetries);
    // Any status of 400 or more already yields the marker, so this test also covers a server
    // error.
    if (answer.Status >= 500 || answer.Text == QLatin1String(qx4::ErrorMarker))
        qx4::ShowTransmissionError();
    return answer.Text;
}

} // namespace ovo
