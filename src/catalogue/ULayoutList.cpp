/*
 * Parses the lab's layout list XML into entries keyed by family and package ID. The file variant
 * checks the size before reading and passes the bytes to the text variant. That variant walks the
 * Layout children of /DATA/LayoutList and skips those without PRODID or ID. Entries with an
 * unsupported spec version are kept but marked removed.
 */
#include "catalogue/ULayoutList.h"

#include "foundation/PXmlModel.h"

#include <QFile>

#include <vector>

namespace ovo {

namespace {

QString Attribute(const TPXmlNode& node, const char* name)
{
    const TPXmlAttribute* attribute = node.FindAttribute(QLatin1String(name));
    // A missing attribute and a whitespace-only value both come back empty, which the PRODID/ID
    // check relies on.
    return attribute ? attribute->Value.trimmed() : QString();
}

} // namespace

std::optional<TLayoutList> ReadLayoutList(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLayoutListSize)
        return std::nullopt;
    return ReadLayoutListText(file.readAll());
}

std::optional<TLayoutList> ReadLayoutListText(const QByteArray& text)
{
    TPXmlParser parser;
    if (text.size() > MaxLayoutListSize || !parser.ParseString(text) || !parser.Document)
        return std::nullopt;
    const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/LayoutList"));
    if (!list)
        return std::nullopt;
    std::vector<TPXmlNode*> nodes;
    list->FindChildren(QStringLiteral("Layout"), nodes);
    TLayoutList entries;
    for (const TPXmlNode* node : nodes) {
        TLayoutListEntry entry;
        entry.ProdId = Attribute(*node, "PRODID");
        entry.Id = Attribute(*node, "ID");
        if (entry.ProdId.isEmpty() || entry.Id.isEmpty())
            continue;
        entry.Version = Attribute(*node, "Version");
        entry.VersionNumber = entry.Version.toDouble();
        entry.Size = Attribute(*node, "Size").toLongLong();
        entry.Removed = Attribute(*node, "Removed");
        const QString spec = Attribute(*node, "LayoutSpecVersion");
        bool readable = true;
        // An absent LayoutSpecVersion counts as 0; a value such as "2" or "x" marks the entry
        // removed.
        entry.LayoutSpecVersion = spec.isEmpty() ? 0 : spec.toInt(&readable);
        if (!readable || entry.LayoutSpecVersion < 0 || entry.LayoutSpecVersion > 1)
            entry.Removed = QStringLiteral("1");
        // QMap::insert replaces, so of two elements with the same PRODID and ID the later one is
        // kept.
        entries.insert(entry.Key(), entry);
    }
    return entries;
}

} // namespace ovo
