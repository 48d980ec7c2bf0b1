#pragma once

#include "UHTTPPost.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <functional>

namespace ovo {

// How a streamed post is sent.
struct TStreamOptions {
    QString User; // basic authentication when not empty
    QString Password;
    // After every block with the file's bytes sent so far, on the sending thread.
    std::function<void(qint64 fileBytes)> Progress;
    const std::atomic<bool>* Cancel = nullptr; // ends the transfer at its next block
};

struct TStreamResult {
    bool Ok = false;
    long Status = 0; // HTTP status, 0 when no answer came
    QString Error;
    QByteArray Answer;
};

// A multipart body of fields and one file last, byte for byte what THTTPPost builds, whose
// file is read from disk while the body is sent: memory stays flat whatever the file's size.
class TStreamedPost {
public:
    static constexpr qint64 MaxAnswer = 1 << 20; // bytes

    void AddFormField(const QString& name, const QString& value);
    void AddFormFileData(const QString& name, const QByteArray& data, const QString& fileName);
    // The file part; false when the file cannot be opened.
    bool SetFile(const QString& name, const QString& path, const QString& fileName = QString());

    qint64 Size() const;
    // The next bytes of the body, from the start again after Rewind; -1 when the file ends
    // before its size said (it changed on disk).
    qint64 Read(char* data, qint64 max);
    bool Rewind();
    qint64 FileBytesSent() const { return FileDone; }

    TStreamResult Post(const QString& address, const TStreamOptions& options);

private:
    THTTPPost Fields;
    QByteArray Head; // fields and the file part's head
    QByteArray Tail; // the file part's line end and the closing boundary
    QFile File;
    qint64 FileSize = 0;
    qint64 Position = 0; // in the whole body
    qint64 FileDone = 0;
};

} // namespace ovo
