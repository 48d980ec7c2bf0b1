#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>

struct zip;
struct zip_file;

namespace ovo {

// The segments of a relative name that stays inside its folder: "/" separates, "." and empty
// segments are dropped. Nothing when the name is absolute, holds a ".." segment, a backslash or
// a colon (a drive or a stream on Windows).
std::optional<QStringList> RelativeSegments(const QString& name);

// A zip archive opened for reading. Entries are addressed by their index; an index out of range
// reads as a missing entry.
class TZipArchive {
public:
    static constexpr qint64 NoLimit = std::numeric_limits<qint64>::max();

    // password: of encrypted entries, as the lab's zips use it.
    explicit TZipArchive(const QString& fileName, const QString& password = QString());
    ~TZipArchive();

    bool IsOpen() const { return Archive != nullptr; }
    qint64 Count() const;
    QString Name(qint64 index) const;
    // Without regard to case: packages are made on Windows. -1 when there is none.
    qint64 IndexOf(const QString& name) const;

    // Nothing when the entry cannot be read or holds more than maxSize bytes.
    std::optional<QByteArray> Read(qint64 index, qint64 maxSize = NoLimit) const;
    std::optional<QByteArray> Read(const QString& name, qint64 maxSize = NoLimit) const;

    // Where the entry goes below a folder: the segments of its name (RelativeSegments); nothing
    // for a symbolic link or a name that could leave the folder.
    std::optional<QStringList> EntrySegments(qint64 index) const;

    // Writes every entry into the folder, creating sub-folders. A refused entry is skipped and
    // makes the result false, as does any other failure.
    bool ExtractAll(const QString& folder) const;

private:
    struct TCloser {
        void operator()(zip* archive) const;
        void operator()(zip_file* entry) const;
    };
    using TEntry = std::unique_ptr<zip_file, TCloser>;

    TEntry Open(qint64 index) const;
    bool IsSymLink(qint64 index) const;
    bool WriteEntry(qint64 index, const QString& path) const;

    std::unique_ptr<zip, TCloser> Archive;
};

} // namespace ovo
