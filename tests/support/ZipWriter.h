#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ovo::test {

// One entry of a zip a test makes.
struct TZipEntry {
    QByteArray Name; // ending in "/": a folder
    QByteArray Content;
    bool SymLink = false;  // Content is the link's target
    QByteArray Password{}; // encrypted with it when not empty
};

// Writes the zip, making its folder; false when libzip refuses.
bool WriteZip(const QString& fileName, const std::vector<TZipEntry>& entries);

} // namespace ovo::test
