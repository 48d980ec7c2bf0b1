#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

namespace ovo {

// A file that must be whole (an order, a download, a setting, a stored document): written to a
// temporary file beside it and renamed over the old one only when every write, the flush and
// the sync to disk succeeded. Until Commit() succeeds the old file stays as it was; a failed or
// abandoned write leaves neither a torn file nor its temporary. Every result is checked here
// because QSaveFile::commit() can report success after a write that failed in its buffer.
class TWholeFile {
public:
    explicit TWholeFile(const QString& path);
    TWholeFile(const TWholeFile&) = delete;
    TWholeFile& operator=(const TWholeFile&) = delete;

    // The folder must be there: a wrong path is not made good by making folders.
    bool Open();
    // False from the first failure on; later writes do nothing.
    bool Write(const QByteArray& bytes);
    bool Write(const char* data, qint64 size);
    bool Commit();
    QString ErrorString() const;

private:
    QSaveFile File;
    bool Failed = false;
};

// The whole file in one go; false, with the old file untouched, when it cannot be written.
bool WriteWholeFile(const QString& path, const QByteArray& bytes);
// A copy that is whole or not there; false when the source cannot be read completely.
bool CopyWholeFile(const QString& source, const QString& target);

} // namespace ovo
