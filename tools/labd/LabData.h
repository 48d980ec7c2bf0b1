#pragma once

#include <QByteArray>
#include <QString>

namespace ovo::labd {

// The lab's data folder: the files a price or data update hands out.
class TLabData {
public:
    explicit TLabData(const QString& folder);

    // A file below the folder; empty when it is missing or the name leaves the folder.
    QByteArray Read(const QString& relative) const;
    // The file with a status added where it has none, else the fallback.
    QByteArray ReadOr(const QString& relative, const QByteArray& fallback) const;

private:
    QString Folder;
};

// A value of a request fit to be a file name of the lab; empty when it is not.
QString PlainName(const QString& name);
// Decimal digits only, at least one.
bool IsNumber(const QString& text);

} // namespace ovo::labd
