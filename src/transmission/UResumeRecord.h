#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace ovo {

class TNodeStructure;

// The order a broken transmission leaves in the order store: the entry "_resume_" with the
// TAN and order id the lab gave it, so that the next run can take it up again.
inline const QString ResumeOrderName = QStringLiteral("_resume_");

struct TResumeRecord {
    QString File; // in the order store
    QString Tan;
    QString OrderId;
};

// Replaces an earlier record; false when it could not be written whole.
bool WriteResumeRecord(const QList<TNodeStructure*>& items, const QString& tan,
                       const QString& orderId);
std::optional<TResumeRecord> FindResumeRecord();
void RemoveResumeRecord();

} // namespace ovo
