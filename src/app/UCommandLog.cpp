/*
 * Turns each queued command into one line of text, a keyword followed by tab-separated arguments,
 * and appends it to the log file.
 */
#include "UCommandLog.h"

#include <QFile>

namespace ovo {

void TCommandLog::AddPictures(const QStringList& files)
{
    Write(QStringLiteral("add\t") + files.join(QLatin1Char('\t')));
}

void TCommandLog::RemoveAllPictures(bool ask)
{
    Write(ask ? QStringLiteral("clear") : QStringLiteral("forceclear"));
}

void TCommandLog::PrepareOrderStore()
{
    Write(QStringLiteral("orderstore"));
}

void TCommandLog::LoadStoredOrder(const QString& file)
{
    Write(QStringLiteral("loadorder\t") + file);
}

void TCommandLog::BringToFront()
{
    Write(QStringLiteral("front"));
}

void TCommandLog::Write(const QString& line) const
{
    // The file is opened again for every line and closed when file goes out of scope, so each line
    // reaches the disk before the next command. If opening fails, the line is dropped without
    // notice.
    QFile file(FileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

} // namespace ovo
