/*
 * Sends a multipart POST whose file part is streamed from disk rather than held in memory. SetFile
 * has the THTTPPost builder render the form with an empty file part, then splits it into Head and
 * Tail around where the file's bytes belong. Read serves Head, the file and Tail from a single
 * Position. Post hands Read, Rewind, cancel checks and answer collection to libcurl through a
 * TTransfer bound to that call. SetFile must succeed before Post, and fields added after SetFile
 * are not part of Head.
 */
#include "UStreamedPost.h"

#include "UQX4.h"

#include "foundation/UHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace ovo {

namespace {

// This lives on Post's stack; its flags let Post name the cause of aborts that curl reports only
// as generic errors.
struct TTransfer {
    TStreamedPost* Body;
    const TStreamOptions* Options;
    QByteArray* Answer;
    bool FileChanged = false;
    bool AnswerTooLarge = false;
};

bool Cancelled(const TTransfer& transfer)
{
    // A null Cancel means the transfer cannot be cancelled.
    return transfer.Options->Cancel && transfer.Options->Cancel->load();
}

size_t ReadBody(char* data, size_t size, size_t count, void* self)
{
    auto& transfer = *static_cast<TTransfer*>(self);
    if (Cancelled(transfer))
        return CURL_READFUNC_ABORT;
    // Progress is reported only when file bytes advanced, so chunks from Head or Tail send no
    // report; the value counts file bytes only.
    const qint64 before = transfer.Body->FileBytesSent();
    const qint64 n = transfer.Body->Read(data, qint64(size * count));
    // A negative result means the file read fewer bytes than the size taken at SetFile.
    if (n < 0) {
        transfer.FileChanged = true;
        return CURL_READFUNC_ABORT;
    }
    if (transfer.Body->FileBytesSent() != before && transfer.Options->Progress)
        transfer.Options->Progress(transfer.Body->FileBytesSent());
    return size_t(n);
}

// A redirect or an authentication round sends the body again.
int SeekBody(void* self, curl_off_t offset, int origin)
{
    auto& transfer = *static_cast<TTransfer*>(self);
    // Only a seek back to the start is supported, which is all a resend needs.
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return transfer.Body->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int WatchTransfer(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer. Since this runs even while no data moves, a cancel
    // takes effect during a stall too.
    return Cancelled(*static_cast<TTransfer*>(self)) ? 1 : 0;
}

size_t KeepAnswer(char* data, size_t size, size_t count, void* self)
{
    auto& transfer = *static_cast<TTransfer*>(self);
    const size_t n = size * count;
    // Returning 0 makes curl fail with a write error; the flag lets Post report the real reason.
    if (transfer.Answer->size() + qint64(n) > TStreamedPost::MaxAnswer) {
        transfer.AnswerTooLarge = true;
        return 0;
    }
    transfer.Answer->append(data, qsizetype(n));
    return n;
}

} // namespace

void TStreamedPost::AddFormField(const QString& name, const QString& value)
{
    Fields.AddFormField(name, value);
}

void TStreamedPost::AddFormFileData(const QString& name, const QByteArray& data,
                                    const QString& fileName)
{
    Fields.AddFormFileData(name, data, fileName);
}

bool TStreamedPost::SetFile(const QString& name, const QString& path, const QString& fileName)
{
    File.setFileName(path);
    if (!File.open(QIODevice::ReadOnly))
        return false;
    FileSize = File.size();
    // The builder writes the part with no content; the file's bytes go where its content
    // would stand.
    Fields.AddFormFileData(name, QByteArray(), fileName.isEmpty() ? path : fileName);
    const QByteArray whole = Fields.GetBody();
    // The body of an empty builder is taken as the end of Fields' body, with the CRLF that closes
    // the file content. With a 500-byte whole body and a 40-byte Tail, Head is the first 460
    // bytes.
    Tail = "\r\n" + THTTPPost().GetBody();
    Head = whole.left(whole.size() - Tail.size());
    // Rewind's result is SetFile's result, so a failed seek makes SetFile fail although the file
    // stays open.
    return Rewind();
}

qint64 TStreamedPost::Size() const
{
    // This must equal the total bytes Read yields, because Post announces it as the body length.
    return Head.size() + FileSize + Tail.size();
}

qint64 TStreamedPost::Read(char* data, qint64 max)
{
    const qint64 fileEnd = Head.size() + FileSize;
    qint64 n = 0;
    // One call can cross segments: with a 460-byte Head, Position 450 and max 100, it copies 10
    // Head bytes and then 90 file bytes.
    while (n < max && Position < Size()) {
        qint64 step = 0;
        if (Position < Head.size()) {
            step = std::min(max - n, Head.size() - Position);
            std::memcpy(data + n, Head.constData() + Position, size_t(step));
        } else if (Position < fileEnd) {
            step = File.read(data + n, std::min(max - n, fileEnd - Position));
            // -1 is returned even when bytes were already copied in this call.
            if (step <= 0)
                return -1;
            FileDone += step;
        } else {
            step = std::min(max - n, Size() - Position);
            std::memcpy(data + n, Tail.constData() + (Position - fileEnd), size_t(step));
        }
        Position += step;
        n += step;
    }
    return n;
}

bool TStreamedPost::Rewind()
{
    Position = 0;
    // FileDone starts again at 0, so progress restarts when curl resends the body.
    FileDone = 0;
    return File.seek(0);
}

TStreamResult TStreamedPost::Post(const QString& address, const TStreamOptions& options)
{
    TStreamResult result;
    // Rewinding here lets a repeated Post start again from byte 0.
    if (!File.isOpen() || !Rewind()) {
        result.Error = File.errorString();
        return result;
    }
    TTransfer transfer{this, &options, &result.Answer};
    const auto client = NewHttpClient();
    CURL* curl = client->Handle();
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: max-age=0");
    headers = curl_slist_append(headers, "Content-Type: " + THTTPPost::ContentType());
    // The empty Expect header stops curl from waiting for a 100-continue reply before sending the
    // body.
    headers = curl_slist_append(headers, "Expect:");
    const QByteArray url = address.toUtf8();
    const QByteArray user = options.User.toUtf8();
    const QByteArray password = options.Password.toUtf8();
    const QByteArray caFile = QFile::encodeName(QX4Transport().CaFile);
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // With the size known, curl sends a Content-Length rather than chunked encoding.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(Size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekBody);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, long(THTTPPost::BlockSize));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &WatchTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // A followed redirect keeps the POST method, and SeekBody rewinds the body for the resend.
    curl_easy_setopt(curl, CURLOPT_POSTREDIR, long(CURL_REDIR_POST_ALL));
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    // A large picture on a slow line may take long; only a stalled transfer is given up.
    if (QX4Transport().TimeoutSeconds > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, QX4Transport().TimeoutSeconds);
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
    const CURLcode rc = curl_easy_perform(curl);
    // Status stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.Status);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // The header list is detached before it is freed, because the handle still points to it.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    // The flags are checked before rc, because they cause the abort and give clearer text than
    // curl's abort or write error.
    if (transfer.FileChanged)
        result.Error = QStringLiteral("The file changed while it was sent");
    else if (transfer.AnswerTooLarge)
        result.Error = QStringLiteral("The answer is too large");
    else if (rc != CURLE_OK)
        result.Error = QString::fromUtf8(error[0] ? error : curl_easy_strerror(rc));
    else if (result.Status >= 400)
        result.Error = QStringLiteral("HTTP status %1").arg(result.Status);
    else
        result.Ok = true;
    return result;
}

} // namespace ovo
