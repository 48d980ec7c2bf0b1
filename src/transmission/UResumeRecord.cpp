/*
 * Saves, finds and removes the resume record. The record is an INI-style file "OS<timestamp>.inf"
 * in the orders folder whose OrderStore section has Name set to ResumeOrderName. WriteResumeRecord
 * builds the text line by line, with one [P<i>] section per item, and writes it whole. Only then
 * does it delete the earlier record that FindResumeRecord found. FindResumeRecord returns the
 * first matching file in name order, and RemoveResumeRecord deletes matches until none is left.
 */
#include "UResumeRecord.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/UTnTIniFile.h"
#include "foundation/UTools.h"
#include "foundation/UWholeFile.h"
#include "platform/UFolders.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>

namespace ovo {

namespace {

const QString StoreSection = QStringLiteral("OrderStore");

QStringList StoredOrderFiles()
{
    // The list is sorted by name. Since names carry a yyMMddhhmmsszzz stamp, name order is time
    // order within one century, so the oldest match comes first.
    return QDir(OrdersFolder())
        .entryList({QStringLiteral("OS*.inf")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
}

QString Bool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

bool WriteResumeRecord(const QList<TNodeStructure*>& items, const QString& tan,
                       const QString& orderId)
{
    // Date counts days from 30 Dec 1899, so 1 Jan 1900 gives 2.
    QStringList lines{QLatin1Char('[') + StoreSection + QLatin1Char(']'),
                      QStringLiteral("Name=") + ResumeOrderName,
                      QStringLiteral("Date=")
                          + QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate())),
                      QStringLiteral("Count=") + QString::number(items.size()),
                      QStringLiteral("Spool=1"),
                      QStringLiteral("orderid=") + orderId,
                      QStringLiteral("tan=") + tan};
    if (!items.isEmpty()) {
        // The surface comes from the first item only, and is 0 when that item has no format.
        const TFormatSpecification* first = items.first()->Format();
        lines << QStringLiteral("surface=") + QString::number(first ? first->Surface : 0);
    }
    for (int i = 0; i < items.size(); ++i) {
        const TNodeStructure& item = *items.at(i);
        const TCropRect& crop = item.CropRect;
        // Sections are numbered from 0, matching Count above.
        lines << QStringLiteral("[P%1]").arg(i) << QStringLiteral("Name=") + item.PicturePath
              << QStringLiteral("ordername=") + ResumeOrderName
              << QStringLiteral("Copies=") + QString::number(item.Copies)
              << QStringLiteral("ProdID=") + item.FormatKey
              << QStringLiteral("Cropit=") + Bool(item.CropActive)
              << QStringLiteral("CropLeft=") + QString::number(crop.Left)
              << QStringLiteral("CropTop=") + QString::number(crop.Top)
              << QStringLiteral("CropRight=") + QString::number(crop.Right)
              << QStringLiteral("CropBottom=") + QString::number(crop.Bottom)
              << QStringLiteral("Angle=") + QString::number(item.Rotation)
              << QStringLiteral("CropType=") + QString::number(item.CroppingType);
    }
    const QString name = QStringLiteral("OS")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmsszzz"))
                         + QStringLiteral(".inf");
    // The earlier record is looked up before writing and removed only after a good write, so a
    // failed write keeps it. The path comparison keeps a new file with the same millisecond name
    // from deleting itself.
    const std::optional<TResumeRecord> earlier = FindResumeRecord();
    // Lines are joined with CRLF and converted with ToAnsi before the whole-file write.
    if (!WriteWholeFile(OrdersFolder() + name, ToAnsi(lines.join(QStringLiteral("\r\n")))))
        return false;
    if (earlier && earlier->File != OrdersFolder() + name)
        QFile::remove(earlier->File);
    return true;
}

std::optional<TResumeRecord> FindResumeRecord()
{
    for (const QString& name : StoredOrderFiles()) {
        const TIniFile ini(OrdersFolder() + name);
        // Files in the store that hold other orders are skipped.
        if (ini.ReadString(StoreSection, QStringLiteral("Name"), QString()) != ResumeOrderName)
            continue;
        return TResumeRecord{OrdersFolder() + name,
                             ini.ReadString(StoreSection, QStringLiteral("tan"), QString()),
                             ini.ReadString(StoreSection, QStringLiteral("orderid"), QString())};
    }
    return std::nullopt;
}

void RemoveResumeRecord()
{
    // The loop stops at the first failed removal, since FindResumeRecord would otherwise keep
    // returning the same file.
    while (const std::optional<TResumeRecord> record = FindResumeRecord()) {
        if (!QFile::remove(record->File))
            return;
    }
}

} // namespace ovo
