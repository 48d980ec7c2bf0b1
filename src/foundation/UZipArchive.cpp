/*
 * Reads zip archives through libzip and extracts them without writing outside the target folder.
 * TZipArchive owns the archive handle and each open entry through TCloser, and Read and WriteEntry
 * pull entry bytes through ReadBlocks. ExtractAll canonicalises the target, then for each entry
 * takes its segments from EntrySegments, which refuses symbolic links and escaping names. It
 * creates the folders with MakeFolders, which will not pass a link, and writes files with
 * WriteEntry, which on Unix opens without following links.
 */
#include "UZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#endif

namespace ovo {

namespace {

constexpr zip_uint32_t UnixTypeMask = 0170000; // zip keeps the unix mode in the upper half
constexpr zip_uint32_t UnixSymLink = 0120000;

// Hands the entry's bytes to sink block by block; false when reading or the sink fails.
template <typename Sink> bool ReadBlocks(zip_file_t* entry, Sink sink)
{
    // zip_fread gives 0 at the end and a negative count on error.
    char buffer[65536];
    for (;;) {
        const zip_int64_t count = zip_fread(entry, buffer, sizeof buffer);
        if (count == 0)
            return true;
        if (count < 0 || !sink(buffer, qint64(count)))
            return false;
    }
}

// Creates the folders below root one by one; an existing symbolic link is never passed.
bool MakeFolders(const QString& root, const QStringList& segments)
{
    // Each prefix is inspected before use, so a link below root stops the walk, and an existing
    // non-folder where a folder belongs fails it.
    QString path = root;
    for (const QString& segment : segments) {
        path += QLatin1Char('/') + segment;
        const QFileInfo info(path);
        if (info.isSymLink())
            return false;
        if (info.exists() ? !info.isDir() : !QDir().mkdir(path))
            return false;
    }
    return true;
}

bool OpenForWriting(QFile& file)
{
#ifdef Q_OS_UNIX
    // O_NOFOLLOW: a link planted after the caller looked is not written through either.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    // On success the QFile owns and closes the descriptor; mode 0666 is narrowed by the umask.
    return fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
#else
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
#endif
}

} // namespace

std::optional<QStringList> RelativeSegments(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')))
        return std::nullopt;
    QStringList segments;
    // "a/./b//c" gives a, b, c; "." or "./" gives an empty list.
    for (const QString& segment : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            return std::nullopt;
        if (segment != QLatin1String("."))
            segments << segment;
    }
    return segments;
}

void TZipArchive::TCloser::operator()(zip* archive) const
{
    // zip_discard closes without writing anything back.
    zip_discard(archive);
}

void TZipArchive::TCloser::operator()(zip_file* entry) const
{
    zip_fclose(entry);
}

TZipArchive::TZipArchive(const QString& fileName, const QString& password)
{
    int error = 0;
    // On failure Archive stays null and the error code is dropped; IsOpen reports it.
    Archive.reset(zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error));
    if (Archive && !password.isEmpty())
        zip_set_default_password(Archive.get(), password.toLatin1().constData());
}

TZipArchive::~TZipArchive() = default;

qint64 TZipArchive::Count() const
{
    return Archive ? qint64(zip_get_num_entries(Archive.get(), 0)) : 0;
}

QString TZipArchive::Name(qint64 index) const
{
    // Count is 0 without an archive, so this check also guards the null handle.
    if (index < 0 || index >= Count())
        return QString();
    return QString::fromUtf8(zip_get_name(Archive.get(), zip_uint64_t(index), 0));
}

qint64 TZipArchive::IndexOf(const QString& name) const
{
    if (!Archive)
        return -1;
    // libzip gives -1 when nothing matches.
    return qint64(zip_name_locate(Archive.get(), name.toUtf8().constData(), ZIP_FL_NOCASE));
}

TZipArchive::TEntry TZipArchive::Open(qint64 index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return TEntry(zip_fopen_index(Archive.get(), zip_uint64_t(index), 0));
}

std::optional<QByteArray> TZipArchive::Read(qint64 index, qint64 maxSize) const
{
    const TEntry entry = Open(index);
    if (!entry)
        return std::nullopt;
    QByteArray bytes;
    const bool read = ReadBlocks(entry.get(), [&](const char* data, qint64 count) {
        // Compared as the remaining allowance so NoLimit cannot overflow: with maxSize 100 and 80
        // bytes held, a 30-byte block fails.
        if (count > maxSize - bytes.size())
            return false;
        bytes.append(data, qsizetype(count));
        return true;
    });
    if (!read)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> TZipArchive::Read(const QString& name, qint64 maxSize) const
{
    const qint64 index = IndexOf(name);
    return index < 0 ? std::nullopt : Read(index, maxSize);
}

bool TZipArchive::IsSymLink(qint64 index) const
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // The mode sits in the upper 16 bits and counts only for entries made on Unix; a failed query
    // counts as no link.
    if (zip_file_get_external_attributes(Archive.get(), zip_uint64_t(index), 0, &system,
                                         &attributes)
        != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & UnixTypeMask) == UnixSymLink;
}

std::optional<QStringList> TZipArchive::EntrySegments(qint64 index) const
{
    if (index < 0 || index >= Count() || IsSymLink(index))
        return std::nullopt;
    return RelativeSegments(Name(index));
}

bool TZipArchive::WriteEntry(qint64 index, const QString& path) const
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isDir())
        return false;
    // Opened first: a wrong password leaves an existing file alone.
    const TEntry entry = Open(index);
    if (!entry)
        return false;
    QFile file(path);
    if (!OpenForWriting(file))
        return false;
    const bool written = ReadBlocks(entry.get(), [&](const char* data, qint64 count) {
        return file.write(data, count) == count;
    });
    // A failed write or flush removes the partly written file.
    if (written && file.flush())
        return true;
    file.close();
    file.remove();
    return false;
}

bool TZipArchive::ExtractAll(const QString& folder) const
{
    if (!Archive || !QDir().mkpath(folder))
        return false;
    // Resolves links in the folder's own path once, so MakeFolders starts from a real directory.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    bool complete = true;
    for (qint64 i = 0; i < Count(); ++i) {
        const std::optional<QStringList> segments = EntrySegments(i);
        if (!segments) {
            complete = false;
            continue;
        }
        if (segments->isEmpty())
            continue; // "./"
        // A trailing '/' makes every segment a folder; for a file, all but the last.
        const bool folderEntry = Name(i).endsWith(QLatin1Char('/'));
        const QStringList folders =
            folderEntry ? *segments : segments->mid(0, segments->size() - 1);
        // A failure clears complete, but the loop still goes on to the remaining entries.
        if (!MakeFolders(root, folders)
            || (!folderEntry
                && !WriteEntry(i, root + QLatin1Char('/') + segments->join(QLatin1Char('/')))))
            complete = false;
    }
    return complete;
}

} // namespace ovo
