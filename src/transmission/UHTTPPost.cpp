/*
 * Collects a multipart/form-data body in memory. Each Add call appends one part that opens with
 * the fixed boundary line; GetBody adds the closing delimiter to a copy, and ContentType gives the
 * matching header value. Names, values and file names are converted with ToAnsi, and large files
 * are copied in blocks with progress hooks and a cancel flag.
 */
#include "UHTTPPost.h"

#include "foundation/UTools.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace ovo {

namespace {

const QByteArray Boundary = "---------------------------7d11344ea04e2";
const QByteArray CrLf = "\r\n";

QByteArray FilePartHead(const QString& name, const QString& fileName)
{
    // Keeps only the last path segment after either kind of slash: "C:\pics\a.jpg" gives "a.jpg".
    const QString last = fileName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    return "--" + Boundary + CrLf + "Content-Disposition: form-data; name=\"" + ToAnsi(name)
           + "\"; filename=\"" + ToAnsi(last) + "\"" + CrLf
           + "Content-Type: application/octet-stream" + CrLf + CrLf;
}

} // namespace

void THTTPPost::AddFormField(const QString& name, const QString& value)
{
    // Each part is a delimiter line, a disposition line, a blank line, then the value followed by
    // CRLF.
    Body += "--" + Boundary + CrLf;
    Body += "Content-Disposition: form-data; name=\"" + ToAnsi(name) + "\"" + CrLf + CrLf;
    Body += ToAnsi(value) + CrLf;
}

void THTTPPost::AddFormFileData(const QString& name, const QByteArray& data,
                                const QString& fileName)
{
    Body += FilePartHead(name, fileName);
    Body += data + CrLf;
}

bool THTTPPost::AddFormFile(const QString& name, const QString& path, const bool* cancelFlag,
                            const TProgressHooks* hooks, const QString& fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Without an explicit `fileName`, the file name sent is the last segment of `path`.
    Body += FilePartHead(name, fileName.isEmpty() ? path : fileName);
    const qint64 size = file.size();
    // Files up to BlockCopyAbove bytes are read in one go, without hooks or cancel checks.
    if (size <= BlockCopyAbove) {
        Body += file.readAll() + CrLf;
        return true;
    }
    if (hooks && hooks->ShowText)
        hooks->ShowText(QString());
    Body.reserve(Body.size() + size + 2);
    qint64 done = 0;
    bool cancelled = false;
    while (done < size) {
        const QByteArray block = file.read(BlockSize);
        // An empty read before `size` bytes ends the loop, and the method then returns false.
        if (block.isEmpty())
            break;
        Body += block;
        done += block.size();
        if (hooks && hooks->Progress)
            hooks->Progress(done, size);
        if (hooks && hooks->ProcessEvents)
            hooks->ProcessEvents();
        // The flag is checked after ProcessEvents, so a cancel clicked while events ran stops the
        // copy after the current block.
        if (cancelFlag && *cancelFlag) {
            cancelled = true;
            break;
        }
        // The 100 ms pause comes only between blocks, never after the last one; a Pause hook
        // replaces the thread sleep.
        if (done < size) {
            if (hooks && hooks->Pause)
                hooks->Pause(100);
            else
                QThread::msleep(100);
        }
    }
    if (hooks && hooks->Restore)
        hooks->Restore();
    // On a cancel or a short read, the part head and the blocks already copied stay in Body, and
    // no CRLF is added.
    if (cancelled || done < size)
        return false;
    Body += CrLf;
    return true;
}

QByteArray THTTPPost::GetBody() const
{
    // Body itself is not changed, so more parts can still be added after a call.
    return Body + "--" + Boundary + "--" + CrLf;
}

QByteArray THTTPPost::ContentType()
{
    return "multipart/form-data; boundary=" + Boundary;
}

} // namespace ovo
