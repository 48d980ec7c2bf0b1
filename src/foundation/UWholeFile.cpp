#include "UWholeFile.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace ovo {

TWholeFile::TWholeFile(const QString& path)
    : File(path)
{
}

bool TWholeFile::Open()
{
    Failed = !File.open(QIODevice::WriteOnly);
    return !Failed;
}

bool TWholeFile::Write(const QByteArray& bytes)
{
    return Write(bytes.constData(), bytes.size());
}

bool TWholeFile::Write(const char* data, qint64 size)
{
    if (Failed || !File.isOpen())
        return false;
    Failed = File.write(data, size) != size;
    if (Failed)
        File.cancelWriting();
    return !Failed;
}

bool TWholeFile::Commit()
{
    // A cancelled QSaveFile removes its temporary and leaves the old file as it was.
    if (Failed || !File.isOpen() || !File.flush()) {
        File.cancelWriting();
        return false;
    }
#ifdef Q_OS_UNIX
    // On disk before the rename makes it the file, so that a crash keeps old or new, whole.
    if (::fsync(File.handle()) != 0) {
        File.cancelWriting();
        return false;
    }
#endif
    return File.commit();
}

QString TWholeFile::ErrorString() const
{
    return File.errorString();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    TWholeFile file(path);
    return file.Open() && file.Write(bytes) && file.Commit();
}

bool CopyWholeFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    TWholeFile out(target);
    if (!out.Open())
        return false;
    char buffer[65536];
    for (;;) {
        const qint64 count = in.read(buffer, sizeof buffer);
        if (count < 0)
            return false;
        if (count == 0)
            return in.atEnd() && out.Commit();
        if (!out.Write(buffer, count))
            return false;
    }
}

} // namespace ovo
