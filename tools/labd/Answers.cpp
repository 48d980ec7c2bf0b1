/*
 * Builds the lab's answers: status documents in XML with CR LF line ends, and zip archives that
 * libzip writes into a temporary folder and that are read back as bytes. Each public function
 * fills a TAnswer and sets the type or HTTP code only where they differ from text/xml and 200.
 */
#include "Answers.h"

#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

namespace ovo::labd {

namespace {

// Any failure of the temporary folder, libzip or the read-back gives an empty byte array, so the
// answer then has an empty body of type application/zip.
QByteArray Zipped(const QList<TZipEntry>& entries, const QString& password)
{
    // libzip writes no file for an archive without entries; an empty zip is its end record.
    if (entries.isEmpty())
        return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    QTemporaryDir dir;
    if (!dir.isValid())
        return QByteArray();
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("answer.zip")));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return QByteArray();
    for (const TZipEntry& entry : entries) {
        // The source does not own the bytes (last argument 0); libzip reads them only at
        // zip_close, and the caller's entries still hold them until then.
        zip_source_t* source = zip_source_buffer(archive, entry.Content.constData(),
                                                 zip_uint64_t(entry.Content.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, entry.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add refused still belongs to the caller, so it is freed here
            // before the archive is dropped unwritten.
            zip_source_free(source);
            zip_discard(archive);
            return QByteArray();
        }
        if (!password.isEmpty())
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                    password.toLatin1().constData());
    }
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return QByteArray();
    }
    QFile file(dir.filePath(QStringLiteral("answer.zip")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QByteArray StatusAnswer(int code, const QString& inner)
{
    // The inner elements come right after the status line as given, so they bring their own CR LF;
    // with code 0 and no inner elements the text ends "<CODE>0</CODE></STATUS>\r\n</DATA>\r\n".
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DATA>\r\n<STATUS>"
                           "<CODE>%1</CODE></STATUS>\r\n")
                .arg(code)
            + inner + QStringLiteral("</DATA>\r\n"))
        .toUtf8();
}

TAnswer Xml(const QByteArray& body)
{
    return {body, "text/xml"};
}

TAnswer ZipAnswer(const QByteArray& content, const QString& entry, const QString& password)
{
    return ZipAnswer(QList<TZipEntry>{{entry, content}}, password);
}

TAnswer ZipAnswer(const QList<TZipEntry>& entries, const QString& password)
{
    return {Zipped(entries, password), "application/zip"};
}

TAnswer WireRefusal(const QString& rule)
{
    // The rule is HTML-escaped so that a "<" or "&" in it cannot break the document.
    return {StatusAnswer(StatusWireRule,
                         QStringLiteral("<MESSAGE>%1</MESSAGE>\r\n").arg(rule.toHtmlEscaped())),
            "text/xml", 400};
}

} // namespace ovo::labd
