#pragma once

// The lab's layout list: which layout packages it offers, in which version and size.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

namespace ovo {

// One Layout element of the lab's layout list.
struct TLayoutListEntry {
    QString ProdId; // the layout family, the folder of its packages
    QString Version;
    double VersionNumber = 0.0;
    QString Id; // the package's name
    qint64 Size = 0;
    QString Removed;           // "1": the lab withdrew the package
    int LayoutSpecVersion = 0; // outside 0..1 the entry counts as removed

    QString Key() const { return ProdId + QLatin1Char('-') + Id; }
    bool IsRemoved() const { return Removed == QStringLiteral("1"); }
};

// Entries by Key(); an entry without PRODID or ID is none.
using TLayoutList = QMap<QString, TLayoutListEntry>;

// A layout list names a few thousand packages at most.
inline constexpr qint64 MaxLayoutListSize = 16 * 1024 * 1024;

// The list as the lab writes it (also a family's info.xml); none when it cannot be read.
std::optional<TLayoutList> ReadLayoutList(const QString& fileName);
std::optional<TLayoutList> ReadLayoutListText(const QByteArray& text);

} // namespace ovo
