/*
 * Reads this process's memory figures from /proc/self/status, turning the kilobyte values into
 * megabytes, and resets the resident peak through /proc/self/clear_refs, so that later
 * PeakMegabytes calls measure from that point.
 */
#include "BenchMemory.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace ovo::bench {

long StatusMegabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The value after the field name is in kB: "VmHWM:   204800 kB" trims to "204800 kB",
        // whose first word gives 204800 / 1024 = 200 MB.
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLong()
                   / 1024;
    }
    return -1;
}

long PeakMegabytes()
{
    return StatusMegabytes("VmHWM:");
}

void ResetPeak()
{
    // On Linux, writing "5" here resets the resident peak (VmHWM) to the current size.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace ovo::bench
