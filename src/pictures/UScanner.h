#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ovo {

// SANE could not be started.
class TScanException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TScanSource {
    QByteArray Name; // what SANE opens, e.g. "test:0"
    QString Vendor;
    QString Model;
    QString Type; // "flatbed scanner", ...
};

// Every scanner and camera SANE finds now.
std::vector<TScanSource> ScanSources();

// Values for the source's options by their SANE names, as text: {"mode", "Color"},
// {"resolution", "300"}, {"source", "Automatic Document Feeder"}; booleans as "yes"/"no".
using TScanOptions = std::vector<std::pair<QByteArray, QByteArray>>;

struct TScanResult {
    QStringList Files; // the saved pages in scan order
    bool Cancelled = false;
    QString Error; // empty when the scan ended normally
};

// Scans one page, or every page of a document feeder until it is empty, and saves each as the
// next free Temp/Scan<n>.jpg beside the program. cancelled is asked between reads; pages saved
// before a cancel or an error stay. Never throws: a failure is reported in Error.
TScanResult Acquire(const QByteArray& source, const TScanOptions& options = {},
                    const std::function<bool()>& cancelled = {});

// ProgramFolder() + "Temp/Scan<n>.jpg" for the first n from 1 that is free; creates the folder.
QString NextScanFile();

} // namespace ovo
