#include "ULayoutInterface.h"

#include "UQX4.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutPackages.h"
#include "environment/LanguageManager.h"
#include "foundation/PXmlModel.h"
#include "foundation/UWholeFile.h"
#include "foundation/UZipArchive.h"
#include "platform/UFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <exception>
#include <filesystem>
#include <system_error>

namespace ovo {

namespace {

constexpr int ProgressSteps = 4;

std::unique_ptr<TLayoutInterface>& Instance()
{
    static std::unique_ptr<TLayoutInterface> instance;
    return instance;
}

// Staging files of a run do not outlive it.
struct TStagingFile {
    QString Path;
    ~TStagingFile() { QFile::remove(Path); }
};

// PRODID and ID come from the lab and become a folder and a file name below the layouts
// folder, and attribute values of the package request: one path segment, nothing hidden,
// nothing the request would have to escape.
bool IsPlainName(const QString& name)
{
    const std::optional<QStringList> segments = RelativeSegments(name);
    if (!segments || segments->size() != 1 || segments->first() != name
        || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || QStringLiteral("\"<>&").contains(c))
            return false;
    return true;
}

bool NeedsDownload(const TLayoutListEntry& entry, const QString& package,
                   const std::optional<TLayoutList>& old)
{
    const QFileInfo file(package);
    if (!old)
        return !file.isFile() || file.size() != entry.Size;
    const auto known = old->constFind(entry.Key());
    return known == old->cend() || known->VersionNumber < entry.VersionNumber || !file.isFile();
}

// Moves the package into place in one step, so that a reader sees the old or the new one.
bool Install(const QString& staged, const QString& package)
{
    if (!QDir().mkpath(QFileInfo(package).absolutePath()))
        return false;
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(staged).toStdString(),
                            QFile::encodeName(package).toStdString(), error);
    return !error;
}

// Sends the request, unpacks the answer and installs every package that arrived whole and holds
// a layout; false when any of them did not arrive.
bool Download(const QString& request, const QList<TLayoutListEntry>& wanted, TLayoutUpdate& update)
{
    const TStagingFile answer{DataFolder(QStringLiteral("tmp"))
                              + QStringLiteral("layoutspackage.zip")};
    QFile::remove(answer.Path);
    QX4Manager().GetLayout(QString(), answer.Path, request);
    if (!QFileInfo::exists(answer.Path))
        return false;
    // The answer is unpacked apart first: a broken or partial answer installs nothing.
    QTemporaryDir staging(DataFolder(QStringLiteral("tmp")) + QStringLiteral("layouts-XXXXXX"));
    if (!staging.isValid() || !ExtractPackage(answer.Path, staging.path()))
        return false;
    bool complete = true;
    for (const TLayoutListEntry& entry : wanted) {
        const QString name = entry.ProdId + QLatin1Char('/') + entry.Id + QStringLiteral(".zip");
        const QString staged = QDir(staging.path()).filePath(name);
        if (!QFileInfo(staged).isFile()) {
            complete = false;
            continue;
        }
        if (TZipArchive(staged).IndexOf(QStringLiteral("layout.xml")) < 0) {
            QFile::remove(staged);
            update.Messages << TextOr(25334, QStringLiteral("Das Vorlagenpaket %s des Labors "
                                                            "enthält keine layout.xml und wurde "
                                                            "nicht installiert."))
                                   .replace(QStringLiteral("%s"), name);
            continue;
        }
        if (Install(staged, TLayoutInterface::PackageFile(entry)))
            update.Downloaded << entry.Key();
        else
            complete = false;
    }
    return complete;
}

} // namespace

TLayoutUpdate TLayoutInterface::UpdateLayouts(const TLayoutProgress& progress)
{
    const std::lock_guard lock(Running);
    TLayoutUpdate update;
    auto go = [&](int step) { return !progress || progress(step, ProgressSteps); };
    const TStagingFile newList{DataFolder(QStringLiteral("tmp"))
                               + QStringLiteral("layoutlist.xml")};
    QFile::remove(newList.Path);
    try {
        QX4Manager().GetLayoutList(QString(), newList.Path);
    } catch (const std::exception&) {
        return update;
    }
    // The bytes as they came are what is accepted later.
    QFile listFile(newList.Path);
    if (!listFile.open(QIODevice::ReadOnly) || listFile.size() > MaxLayoutListSize)
        return update;
    const QByteArray listBytes = listFile.readAll();
    listFile.close();
    const std::optional<TLayoutList> fresh = ReadLayoutListText(listBytes);
    if (!fresh)
        return update;
    const std::optional<TLayoutList> old = ReadLayoutList(AcceptedListFile());
    if (!go(1))
        return update;

    QString request;
    QList<TLayoutListEntry> wanted;
    for (const TLayoutListEntry& entry : *fresh) {
        const QString package = PackageFile(entry);
        if (package.isEmpty())
            continue;
        if (entry.IsRemoved()) {
            if (QFile::exists(package))
                update.Deleted << entry.Key();
            QFile::remove(package);
            QFile::remove(package + QStringLiteral(".basics"));
            continue;
        }
        if (!NeedsDownload(entry, package, old))
            continue;
        QFile::remove(package + QStringLiteral(".basics"));
        // Every item ends in a backslash and an n, not a line break: the lab's own form.
        request += QStringLiteral("<ITEM PID=\"%1\" LID=\"%2\"/>\\n").arg(entry.ProdId, entry.Id);
        wanted << entry;
    }
    if (!go(2))
        return update;

    const bool complete = wanted.isEmpty() || Download(request, wanted, update);
    if (!go(3))
        return update;
    if (complete && (!wanted.isEmpty() || !old))
        update.Completed = WriteWholeFile(AcceptedListFile(), listBytes);
    else
        update.Completed = complete;
    go(ProgressSteps);
    return update;
}

bool TLayoutInterface::UnpackLayout(const TFormatSpecification& format, const QString& folder)
{
    return !format.PackageFile.isEmpty() && QDir().mkpath(folder)
           && ExtractPackage(format.PackageFile, folder);
}

std::unique_ptr<TFormatSpecification>
TLayoutInterface::LayoutFormat(const QString& packageFile, const TFormatSpecification& baseFormat)
{
    return ovo::LayoutFormat(packageFile, baseFormat);
}

// Packages and the files their layouts name share the data folder "layouts": on the case-blind
// file systems the design comes from, "Layouts" and "layouts" were one folder as well.
QString TLayoutInterface::PackageFile(const TLayoutListEntry& entry)
{
    if (!IsPlainName(entry.ProdId) || !IsPlainName(entry.Id))
        return QString();
    return LayoutsFolder() + entry.ProdId + QLatin1Char('/') + entry.Id + QStringLiteral(".zip");
}

QString TLayoutInterface::AcceptedListFile()
{
    return DataFolder(QStringLiteral("net")) + QStringLiteral("layoutlist.xml");
}

TLayoutInterface& LayoutInterface()
{
    if (!Instance())
        Instance() = std::make_unique<TLayoutInterface>();
    return *Instance();
}

void ResetLayoutInterface()
{
    Instance().reset();
}

} // namespace ovo
