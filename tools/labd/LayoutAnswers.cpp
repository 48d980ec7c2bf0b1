/*
 * Answers the client's layout requests from the data folder's "layouts" folder. One pattern for an
 * ITEM is shared: LayoutItems takes every item found anywhere in the text, while
 * LayoutRequestFault requires the text to be nothing but items from start to end. LayoutList reads
 * each family's info.xml and rewrites its entries as one status document, with each Size taken
 * from the package on disk where there is one. Packages turns the items of a request into one zip
 * of the package files that can be opened.
 */
#include "LayoutAnswers.h"

#include "LabData.h"

#include "foundation/PXmlModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace ovo::labd {

namespace {

const QRegularExpression& ItemPattern()
{
    // The values cannot hold a double quote, and the tail is a literal backslash followed by "n",
    // not a line break.
    static const QRegularExpression item(
        QStringLiteral("<ITEM PID=\"([^\"]*)\" LID=\"([^\"]*)\"/>\\\\n"));
    return item;
}

// The attributes of a list entry in the order the lab writes them.
constexpr const char* ListAttributes[] = {"PRODID", "Version", "ID",
                                          "Size",   "Removed", "LayoutSpecVersion"};

// info.xml is the lab's own small file.
constexpr qint64 MaxInfoSize = 4 * 1024 * 1024;

} // namespace

QList<TLayoutItem> LayoutItems(const QString& requestList)
{
    QList<TLayoutItem> items;
    // globalMatch skips whatever text lies between the items.
    auto matches = ItemPattern().globalMatch(requestList);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        items.append({match.captured(1), match.captured(2)});
    }
    return items;
}

// Each match is anchored at the current offset, so any text before, between or after the items is
// a fault; with one good item followed by " x", the fault names the character just after that
// item. An empty list gives "no ITEM".
QString LayoutRequestFault(const QString& requestList)
{
    qsizetype at = 0;
    while (at < requestList.size()) {
        const QRegularExpressionMatch match =
            ItemPattern().match(requestList, at, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return QStringLiteral("request list: no <ITEM PID=\"...\" LID=\"...\"/>\\n at "
                                  "character %1")
                .arg(at);
        // A match is never empty, so the offset always moves forward and the loop ends.
        at = match.capturedEnd();
    }
    return at == 0 ? QStringLiteral("request list: no ITEM") : QString();
}

TLayoutAnswers::TLayoutAnswers(const QString& dataFolder)
    : Folder(QDir(dataFolder).filePath(QStringLiteral("layouts")) + QLatin1Char('/'))
{
}

QByteArray TLayoutAnswers::LayoutList() const
{
    QString lines;
    const QStringList families =
        QDir(Folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& family : families) {
        QFile info(Folder + family + QStringLiteral("/info.xml"));
        TPXmlParser parser;
        // A family whose info.xml is missing, over MaxInfoSize or not parseable is skipped; the
        // size is checked before anything is read.
        if (!info.open(QIODevice::ReadOnly) || info.size() > MaxInfoSize
            || !parser.ParseString(info.readAll()))
            continue;
        const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/LayoutList"));
        std::vector<TPXmlNode*> entries;
        if (list)
            list->FindChildren(QStringLiteral("Layout"), entries);
        for (const TPXmlNode* entry : entries) {
            // An absent attribute is kept apart from an empty one, so an absent attribute is left
            // out of the line and an empty one is written as "".
            auto raw = [entry](const char* name) {
                const TPXmlAttribute* attribute = entry->FindAttribute(QLatin1String(name));
                return attribute ? std::optional<QString>(attribute->Value) : std::nullopt;
            };
            const QString prodId = PlainName(raw("PRODID").value_or(QString()));
            const QString id = PlainName(raw("ID").value_or(QString()));
            const QFileInfo package(Folder + prodId + QLatin1Char('/') + id
                                    + QStringLiteral(".zip"));
            lines += QStringLiteral("<Layout");
            for (const char* name : ListAttributes) {
                std::optional<QString> value = raw(name);
                // The list promises the size the client will get.
                if (qstrcmp(name, "Size") == 0 && !prodId.isEmpty() && !id.isEmpty()
                    && package.isFile())
                    value = QString::number(package.size());
                if (value)
                    lines += QStringLiteral(" %1=\"%2\"")
                                 .arg(QLatin1String(name), value->toHtmlEscaped());
            }
            lines += QStringLiteral(" />\r\n");
        }
    }
    return StatusAnswer(StatusOk, QStringLiteral("<LayoutList>\r\n") + lines
                                      + QStringLiteral("</LayoutList>\r\n"));
}

TAnswer TLayoutAnswers::Packages(const QString& requestList) const
{
    const QList<TLayoutItem> items = LayoutItems(requestList);
    // A list with no item at all gets a bad document status, not an empty zip.
    if (items.isEmpty())
        return Xml(
            StatusAnswer(StatusBadDocument,
                         QStringLiteral("<MESSAGE>REQUESTLIST names no "
                                        "&lt;ITEM PID=\"...\" LID=\"...\"/&gt;</MESSAGE>\r\n")));
    QList<TZipEntry> packages;
    QSet<QString> named;
    for (const TLayoutItem& item : items) {
        const QString prodId = PlainName(item.ProdId);
        const QString id = PlainName(item.Id);
        if (prodId.isEmpty() || id.isEmpty())
            continue;
        const QString name = prodId + QLatin1Char('/') + id + QStringLiteral(".zip");
        // A package named twice is packed once, and one that cannot be opened is skipped, so the
        // zip may hold fewer packages than were named, or none.
        if (named.contains(name))
            continue;
        QFile package(Folder + name);
        if (!package.open(QIODevice::ReadOnly))
            continue;
        named.insert(name);
        packages.append({name, package.readAll()});
    }
    return ZipAnswer(packages);
}

} // namespace ovo::labd
