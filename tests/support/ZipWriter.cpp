/*
 * Builds a zip through libzip from in-memory entries: a trailing slash makes a folder, and the
 * others are files from buffers, optionally marked as Unix symlinks or encrypted with traditional
 * PKWARE. Any entry that fails discards the whole archive.
 */
#include "ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

namespace ovo::test {

bool WriteZip(const QString& fileName, const std::vector<TZipEntry>& entries)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const TZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (entry.Name.endsWith('/')) {
            index = zip_dir_add(archive, entry.Name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // The buffer is neither copied nor freed; libzip reads it at zip_close, while the
            // entries still live.
            zip_source_t* source = zip_source_buffer(archive, entry.Content.constData(),
                                                     zip_uint64_t(entry.Content.size()), 0);
            index = zip_file_add(archive, entry.Name.constData(), source, ZIP_FL_ENC_UTF_8);
            // A source that was not added still belongs to the caller.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(archive);
            return false;
        }
        if (entry.SymLink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             0120777u << 16);
        if (!entry.Password.isEmpty())
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                    entry.Password.constData());
    }
    return zip_close(archive) == 0;
}

} // namespace ovo::test
