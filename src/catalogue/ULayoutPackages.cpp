#include "ULayoutPackages.h"

#include "environment/LanguageManager.h"
#include "foundation/PXmlModel.h"
#include "platform/UFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#endif

#include <algorithm>
#include <exception>
#include <optional>

namespace ovo {

namespace {

// A header bigger than this is no layout header; it is not read into memory.
constexpr qint64 MaxHeaderSize = 32 * 1024 * 1024;
constexpr zip_uint32_t UnixTypeMask = 0170000; // zip stores the unix mode in the upper half
constexpr zip_uint32_t UnixSymLink = 0120000;

struct TZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;
using TZipFile = std::unique_ptr<zip_file_t, TZipCloser>;

TZip OpenZip(const QString& fileName)
{
    int error = 0;
    return TZip(zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error));
}

// The path segments of a relative name; nothing when it is absolute or climbs with "..".
std::optional<QStringList> RelativeSegments(const QString& name)
{
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name))
        return std::nullopt;
    QStringList segments;
    for (const QString& segment : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            return std::nullopt;
        if (segment != QLatin1String("."))
            segments << segment;
    }
    return segments;
}

// Names written on Windows use backslashes.
std::optional<QStringList> WindowsRelativeSegments(QString name)
{
    return RelativeSegments(name.replace(QLatin1Char('\\'), QLatin1Char('/')));
}

std::optional<QByteArray> ReadZipEntry(const QString& zipFile, const char* name)
{
    const TZip archive = OpenZip(zipFile);
    if (!archive)
        return std::nullopt;
    // Packages are made on Windows, where "Layout.xml" is the same file.
    const zip_int64_t index = zip_name_locate(archive.get(), name, ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    const TZipFile file(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t count = zip_fread(file.get(), buffer, sizeof buffer);
        if (count < 0 || bytes.size() + count > MaxHeaderSize)
            return std::nullopt;
        if (count == 0)
            return bytes;
        bytes.append(buffer, qsizetype(count));
    }
}

std::optional<QByteArray> ReadSmallFile(const QString& fileName)
{
    QFile file(fileName);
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
    if (!parser.ParseString(*bytes)
        || !parser.Document->NodeAt(QStringLiteral("/Layout/Specification")))
        return nullptr;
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
    for (const char* name : {"LayoutSpecVersion", "ID", "Type", "OriginalFile"})
        add(*fields, QLatin1String(name), QLatin1String(name));
    auto layout = std::make_unique<TPXmlNode>(QStringLiteral("Layout"));
    layout->AddChild(std::move(fields));
    TPXmlDocument document;
    document.Root = std::make_unique<TPXmlNode>(QStringLiteral("#document"));
    document.Root->AddChild(std::move(layout));
    TPXmlParser().SaveDocument(&document, fileName, false);
}

// The ID attributes of the layout list's entries; an entry needs an ID and a PRODID.
QStringList ReadLayoutListIds(const QString& fileName)
{
    QStringList ids;
    TPXmlParser parser;
    if (!QFileInfo::exists(fileName) || !parser.ParseFile(fileName))
        return ids;
    const TPXmlNode* list = parser.Document->NodeAt(QStringLiteral("/DATA/LayoutList"));
    if (!list)
        return ids;
    std::vector<TPXmlNode*> entries;
    list->FindChildren(QStringLiteral("Layout"), entries);
    for (const TPXmlNode* entry : entries) {
        const QString id = entry->ValueByPath(QStringLiteral("ID"));
        if (!id.isEmpty() && !entry->ValueByPath(QStringLiteral("PRODID")).isEmpty())
            ids << id;
    }
    return ids;
}

// Packages are named after their layout's ID: the entry whose ID is the package's name, or
// the same number written differently.
int LayoutListIdFor(const QStringList& ids, const QString& baseName, int packageNumber)
{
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
    return segments && !segments->isEmpty()
           && QFileInfo::exists(LayoutsFolder() + segments->join(QLatin1Char('/')));
}

std::unique_ptr<TFormatSpecification>
LoadPackage(const TFormatSpecification& family, const QString& zipFile, const QStringList& listIds)
{
    const QString basicsFile = zipFile + QStringLiteral(".basics");
    std::shared_ptr<TPXmlDocument> header;
    // An unreadable side file is only a cache: the package itself is read and it is replaced.
    if (QFileInfo::exists(basicsFile))
        header = ParseHeader(ReadSmallFile(basicsFile));
    const bool cached = header != nullptr;
    if (!header)
        header = ParseHeader(ReadZipEntry(zipFile, "layout.xml"));
    if (!header)
        return nullptr;
    const TPXmlNode& fields = *header->NodeAt(QStringLiteral("/Layout/Specification"));
    auto value = [&](const QString& path) { return RawValue(fields, path); };

    const QString originalFile = value(QStringLiteral("OriginalFile"));
    if (!originalFile.isEmpty() && !OriginalFileExists(originalFile)) {
        QFile::remove(basicsFile);
        return nullptr;
    }
    const QString versionText = value(QStringLiteral("LayoutSpecVersion")).trimmed();
    bool versionRead = true;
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
    for (QString* key : {&product->Key, &product->ArticleId1, &product->ArticleId2,
                         &product->ArticleId3, &product->ArticleId4})
        *key += suffix;
    if (!product->Category1.isEmpty() && product->Category2.isEmpty())
        product->Name = product->Category1;
    product->Definition = header;
    product->PackageFile = zipFile;
    const QString baseName = QFileInfo(zipFile).completeBaseName();
    bool numbered = false;
    const int number = baseName.toInt(&numbered);
    product->PackageNumber = numbered ? number : -1;
    product->LayoutListId = LayoutListIdFor(listIds, baseName, product->PackageNumber);

    if (!cached)
        WriteBasics(fields, basicsFile);
    return product;
}

// Creates the folders below root one by one; an existing symbolic link is never passed.
bool MakeFolders(const QString& root, const QStringList& segments)
{
    QString path = root;
    for (const QString& segment : segments) {
        path += QLatin1Char('/') + segment;
        const QFileInfo info(path);
        if (info.isSymLink())
            return false;
        if (info.exists() ? !info.isDir() : !QDir().mkdir(path))
            return false;
    }
    return true;
}

bool OpenForWriting(QFile& file)
{
#ifdef Q_OS_UNIX
    // O_NOFOLLOW: a link planted after the caller looked is not written through either.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
#else
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
#endif
}

bool ExtractEntry(zip_t* archive, zip_uint64_t index, const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isDir())
        return false;
    const TZipFile entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return false;
    QFile file(path);
    if (!OpenForWriting(file))
        return false;
    char buffer[65536];
    for (;;) {
        const zip_int64_t count = zip_fread(entry.get(), buffer, sizeof buffer);
        if (count == 0)
            return file.flush();
        if (count < 0 || file.write(buffer, count) != count) {
            file.close();
            file.remove();
            return false;
        }
    }
}

bool IsSymLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & UnixTypeMask) == UnixSymLink;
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
        try {
            if (auto product = LoadPackage(family, folder.filePath(package), listIds))
                products.push_back(std::move(product));
        } catch (const std::exception&) {
            // one broken package does not take the family's other products with it
        }
    }
    std::stable_sort(products.begin(), products.end(), [](const auto& a, const auto& b) {
        if (a->SortNumber != b->SortNumber)
            return a->SortNumber < b->SortNumber;
        return a->DisplayLabel() < b->DisplayLabel();
    });
    return products;
}

bool ExtractPackage(const QString& zipFile, const QString& targetFolder)
{
    const TZip archive = OpenZip(zipFile);
    if (!archive || !QDir().mkpath(targetFolder))
        return false;
    const QString root = QFileInfo(targetFolder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    bool complete = true;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = zip_uint64_t(i);
        const QString name = QString::fromUtf8(zip_get_name(archive.get(), index, 0));
        const std::optional<QStringList> segments =
            name.contains(QLatin1Char('\\')) ? std::nullopt : RelativeSegments(name);
        if (!segments || IsSymLinkEntry(archive.get(), index)) {
            complete = false;
            continue;
        }
        if (segments->isEmpty())
            continue; // "./"
        const QString target = QDir::cleanPath(root + QLatin1Char('/') + segments->join('/'));
        if (!target.startsWith(root + QLatin1Char('/'))) {
            complete = false;
            continue;
        }
        const bool folderEntry = name.endsWith(QLatin1Char('/'));
        const QStringList folders =
            folderEntry ? *segments : segments->mid(0, segments->size() - 1);
        if (!MakeFolders(root, folders)
            || (!folderEntry && !ExtractEntry(archive.get(), index, target)))
            complete = false;
    }
    return complete;
}

} // namespace ovo
