/*
 * Turns the package zips of the layouts folder into catalogue products. LoadPackage takes the
 * product definition header from a ".basics" side file, or else from layout.xml inside the zip. It
 * checks the original file, the spec version and the ID. It then copies the family format and
 * fills in the names, the categories, the layout-suffixed keys and article IDs, and the package's
 * number and layout-list ID. A header read from the zip is cached by writing the side file.
 * LoadLayoutPackages does this for each zip of a family folder and sorts the products;
 * LayoutFormat does it for one package.
 */
#include "ULayoutPackages.h"

#include "ULayoutList.h"

#include "environment/LanguageManager.h"
#include "foundation/PXmlModel.h"
#include "foundation/UZipArchive.h"
#include "platform/UFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <optional>

namespace ovo {

namespace {

// A header bigger than this is no layout header; it is not read into memory.
constexpr qint64 MaxHeaderSize = 32 * 1024 * 1024;

// Names written on Windows use backslashes.
std::optional<QStringList> WindowsRelativeSegments(QString name)
{
    // The replace works on the by-value copy, so "family\sub" is checked as "family/sub" and the
    // caller's string stays as it is; a nullopt from RelativeSegments passes straight back to the
    // callers.
    return RelativeSegments(name.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

std::optional<QByteArray> ReadSmallFile(const QString& fileName)
{
    QFile file(fileName);
    // The size is checked before readAll, so an oversized file is never loaded; a file that cannot
    // be opened and one that is too large both give none.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxHeaderSize)
        return std::nullopt;
    return file.readAll();
}

// A header is a document with /Layout/Specification.
std::shared_ptr<TPXmlDocument> ParseHeader(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return nullptr;
    TPXmlParser parser;
    // A parse failure and a document without /Layout/Specification are both rejected; LoadPackage
    // later dereferences that node unchecked and relies on this.
    if (!parser.ParseString(*bytes)
        || !parser.Document->NodeAt(QStringLiteral("/Layout/Specification")))
        return nullptr;
    // The parsed document moves out of the parser into shared ownership, so the product's
    // Definition keeps it alive after the parser is gone.
    return std::shared_ptr<TPXmlDocument>(std::move(parser.Document));
}

// Attribute before element (the template writer puts ID on Specification), not form-decoded:
// names carry language references such as "%12".
QString RawValue(const TPXmlNode& node, const QString& path)
{
    if (const TPXmlAttribute* attribute = node.AttributeByPath(path))
        return attribute->Value;
    if (const TPXmlNode* child = node.NodeByPath(path))
        return child->Text;
    return QString();
}

void WriteBasics(const TPXmlNode& source, const QString& fileName)
{
    auto add = [&](TPXmlNode& parent, const QString& name, const QString& path) {
        // Values are copied raw, so the side file keeps references such as "%12" unexpanded, and
        // LoadPackage expands them on every load, cached or not.
        parent.AddChild(std::make_unique<TPXmlNode>(name, RawValue(source, path)));
    };
    auto fields = std::make_unique<TPXmlNode>(QStringLiteral("Specification"));
    add(*fields, QStringLiteral("Name"), QStringLiteral("Name"));
    auto categories = std::make_unique<TPXmlNode>(QStringLiteral("Categories"));
    for (int level = 1; level <= 4; ++level) {
        const QString name = QStringLiteral("Level%1").arg(level);
        add(*categories, name, QStringLiteral("Categories/") + name);
    }
    fields->AddChild(std::move(categories));
    // Together with Name and the category levels, these cover every field LoadPackage reads, so a
    // header read back from the side file answers like layout.xml.
    for (const char* name : {"LayoutSpecVersion", "ID", "Type", "OriginalFile"})
        add(*fields, QLatin1String(name), QLatin1String(name));
    auto layout = std::make_unique<TPXmlNode>(QStringLiteral("Layout"));
    layout->AddChild(std::move(fields));
    TPXmlDocument document;
    document.Root = std::make_unique<TPXmlNode>(QStringLiteral("#document"));
    document.Root->AddChild(std::move(layout));
    TPXmlParser().SaveDocument(&document, fileName, false);
}

// The IDs of a family's layout list.
QStringList ReadLayoutListIds(const QString& fileName)
{
    QStringList ids;
    // A missing or unreadable info.xml gives an empty list; LayoutListIdFor then returns -1 for
    // each package.
    if (const std::optional<TLayoutList> list = ReadLayoutList(fileName))
        for (const TLayoutListEntry& entry : *list)
            ids << entry.Id;
    return ids;
}

// Packages are named after their layout's ID: the entry whose ID is the package's name, or
// the same number written differently.
int LayoutListIdFor(const QStringList& ids, const QString& baseName, int packageNumber)
{
    // The first match in list order wins. With ids {"007"}, base name "7" and package number 7,
    // the names differ but both read as 7, so the result is 7. With ids {"abc"} and base name
    // "abc", the names match but are not a number, so the result is -2.
    for (const QString& id : ids) {
        bool readable = false;
        const int number = id.trimmed().toInt(&readable);
        if (id == baseName || (readable && packageNumber >= 0 && number == packageNumber))
            return readable ? number : -2;
    }
    return -1;
}

bool OriginalFileExists(const QString& name)
{
    const std::optional<QStringList> segments = WindowsRelativeSegments(name);
    // An empty path counts as missing; the joined segments are appended directly to
    // LayoutsFolder().
    return segments && !segments->isEmpty()
           && QFileInfo::exists(LayoutsFolder() + segments->join(QLatin1Char('/')));
}

std::unique_ptr<TFormatSpecification>
LoadPackage(const QString& zipFile, const TFormatSpecification& family, const QStringList& listIds)
{
    const QString basicsFile = zipFile + QStringLiteral(".basics");
    std::shared_ptr<TPXmlDocument> header;
    // An unreadable side file is only a cache: the package itself is read and it is replaced.
    if (QFileInfo::exists(basicsFile))
        header = ParseHeader(ReadSmallFile(basicsFile));
    // This is recorded before the zip fallback, so the side file is written only when the header
    // came from the zip.
    const bool cached = header != nullptr;
    if (!header)
        header =
            ParseHeader(TZipArchive(zipFile).Read(QStringLiteral("layout.xml"), MaxHeaderSize));
    if (!header)
        return nullptr;
    const TPXmlNode& fields = *header->NodeAt(QStringLiteral("/Layout/Specification"));
    auto value = [&](const QString& path) { return RawValue(fields, path); };

    const QString originalFile = value(QStringLiteral("OriginalFile"));
    // A package whose original file is gone is dropped, and its side file is deleted so that a
    // later load reads the zip again.
    if (!originalFile.isEmpty() && !OriginalFileExists(originalFile)) {
        QFile::remove(basicsFile);
        return nullptr;
    }
    const QString versionText = value(QStringLiteral("LayoutSpecVersion")).trimmed();
    bool versionRead = true;
    // Same rule as the layout list: empty counts as 0, and anything unreadable or outside 0..1
    // rejects the package.
    const int version = versionText.isEmpty() ? 0 : versionText.toInt(&versionRead);
    if (!versionRead || version < 0 || version > 1)
        return nullptr;
    // Without an ID the key would collide with every other such package.
    const QString id = value(QStringLiteral("ID")).trimmed();
    if (id.isEmpty())
        return nullptr;

    auto product = family.CopyForLayout();
    const TLanguageManager& language = Manager();
    product->Name = language.Expand(value(QStringLiteral("Name")));
    QString* categories[] = {&product->Category1, &product->Category2, &product->Category3,
                             &product->Category4};
    for (int level = 0; level < 4; ++level)
        *categories[level] =
            language.Expand(value(QStringLiteral("Categories/Level%1").arg(level + 1)));
    product->LayoutKind = 1;
    product->LayoutId = id;
    const QString suffix = QStringLiteral("S") + id;
    // With Key "4711" and ID "12", Key becomes "4711S12" and a default ArticleId1 "0" becomes
    // "0S12"; ArticleId itself stays without the suffix.
    for (QString* key : {&product->Key, &product->ArticleId1, &product->ArticleId2,
                         &product->ArticleId3, &product->ArticleId4})
        *key += suffix;
    // A product filed under a top category only is shown under that category's name.
    if (!product->Category1.isEmpty() && product->Category2.isEmpty())
        product->Name = product->Category1;
    product->Definition = header;
    product->PackageFile = zipFile;
    const QString baseName = QFileInfo(zipFile).completeBaseName();
    bool numbered = false;
    // "0042.zip" has the base name "0042" and number 42; "a.b.zip" has the base name "a.b", which
    // is no number, so -1.
    const int number = baseName.toInt(&numbered);
    product->PackageNumber = numbered ? number : -1;
    product->LayoutListId = LayoutListIdFor(listIds, baseName, product->PackageNumber);

    // This runs only after every check has passed, so only the header of an accepted package is
    // cached.
    if (!cached)
        WriteBasics(fields, basicsFile);
    return product;
}

} // namespace

QString LayoutsFolder()
{
    return DataFolder(QStringLiteral("layouts"));
}

std::vector<std::unique_ptr<TFormatSpecification>>
LoadLayoutPackages(const TFormatSpecification& family)
{
    std::vector<std::unique_ptr<TFormatSpecification>> products;
    const std::optional<QStringList> location = WindowsRelativeSegments(family.LayoutLocation);
    if (!location)
        return products;
    const QDir folder(LayoutsFolder() + location->join(QLatin1Char('/')));
    if (!folder.exists())
        return products;
    const QStringList listIds = ReadLayoutListIds(folder.filePath(QStringLiteral("info.xml")));
    const QStringList packages =
        folder.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
    for (const QString& package : packages) {
        // A std::exception is caught per package; other exception types still propagate.
        try {
            if (auto product = LoadPackage(folder.filePath(package), family, listIds))
                products.push_back(std::move(product));
        } catch (const std::exception&) {
            // one broken package does not take the family's other products with it
        }
    }
    // The stable sort keeps the name order from entryList for products equal in both SortNumber
    // and label.
    std::stable_sort(products.begin(), products.end(), [](const auto& a, const auto& b) {
        if (a->SortNumber != b->SortNumber)
            return a->SortNumber < b->SortNumber;
        return a->DisplayLabel() < b->DisplayLabel();
    });
    return products;
}

std::unique_ptr<TFormatSpecification> LayoutFormat(const QString& packageFile,
                                                   const TFormatSpecification& baseFormat)
{
    try {
        // The layout list is looked up as info.xml beside the package itself.
        const QString listFile = QFileInfo(packageFile).dir().filePath(QStringLiteral("info.xml"));
        return LoadPackage(packageFile, baseFormat, ReadLayoutListIds(listFile));
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool ExtractPackage(const QString& zipFile, const QString& targetFolder)
{
    return TZipArchive(zipFile).ExtractAll(targetFolder);
}

} // namespace ovo
