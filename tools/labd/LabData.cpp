/*
 * Reads files from the lab's data folder and checks request values that become file names or
 * numbers. ReadOr adds a success status to a file that lacks one and falls back to the given bytes
 * when the file is missing or empty.
 */
#include "LabData.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace ovo::labd {

namespace {

// A data file of the lab folder gets a status where it has none.
QByteArray WithStatus(const QByteArray& bytes)
{
    // "<STATUS>" anywhere in the file counts, and a file without "<DATA>" comes back unchanged.
    if (bytes.contains("<STATUS>"))
        return bytes;
    QByteArray out = bytes;
    const qsizetype data = out.indexOf("<DATA>");
    if (data < 0)
        return out;
    // The status goes right after the six characters of "<DATA>".
    out.insert(data + 6, "\r\n<STATUS><CODE>0</CODE></STATUS>");
    return out;
}

} // namespace

TLabData::TLabData(const QString& folder)
    : Folder(folder)
{
}

QByteArray TLabData::Read(const QString& relative) const
{
    // Any "..", even inside a name such as "a..b", is refused.
    if (relative.isEmpty() || relative.contains(QStringLiteral("..")))
        return QByteArray();
    QFile file(QDir(Folder).filePath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QByteArray TLabData::ReadOr(const QString& relative, const QByteArray& fallback) const
{
    const QByteArray bytes = Read(relative);
    return bytes.isEmpty() ? fallback : WithStatus(bytes);
}

QString PlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    // Only letters, digits, "_", "." and "-", with no leading dot, so "..", ".hidden" and "a/b"
    // are all refused.
    return plain.match(name).hasMatch() && !name.startsWith(QLatin1Char('.')) ? name : QString();
}

bool IsNumber(const QString& text)
{
    // At most nine digits, so the value always fits in an int: "007" passes and "1234567890" does
    // not.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    return digits.match(text).hasMatch();
}

} // namespace ovo::labd
