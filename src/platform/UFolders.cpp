/*
 * Builds the program's folder paths and empties or copies folders. Every path is passed through
 * WithSlash, which gives forward slashes, single separators and a trailing slash. The user data
 * folder comes from the documents folder and the dealer caption, and DataFolder creates subfolders
 * of it on demand. Emptying recurses depth first, deleting files and links and then removing each
 * subfolder once it is empty.
 */
#include "UFolders.h"

#include "foundation/UTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ovo {

namespace {

QString WithSlash(const QString& path)
{
    QString out = QDir::fromNativeSeparators(path);
    // Replacing repeats until no "//" is left, so any run of slashes collapses: "a///b" becomes
    // "a/b".
    while (out.contains(QLatin1String("//")))
        out.replace(QLatin1String("//"), QLatin1String("/"));
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out;
}

void MakeWritable(const QString& path)
{
    // Giving the owner read, write and search rights on a folder lets its content be listed and
    // removed even when it was read-only.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner
                                    | QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

void EmptyDirectory(const QString& folder)
{
    QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.filePath();
        // A symbolic link to a folder takes the else branch, so only the link itself is removed
        // and its target is left alone.
        if (entry.isDir() && !entry.isSymLink()) {
            MakeWritable(path);
            EmptyDirectory(path);
            dir.rmdir(entry.fileName());
        } else {
            // Removal failures are not reported.
            QFile::remove(path);
        }
    }
}

} // namespace

QString ProgramFolder()
{
    const QString overridden = qEnvironmentVariable("OVO_PROGRAM_DIR");
    if (!overridden.isEmpty())
        return WithSlash(QDir(overridden).absolutePath());
    // With an application object its directory is used; before one exists, the /proc/self/exe link
    // is resolved and everything before its last slash is kept.
    if (QCoreApplication::instance())
        return WithSlash(QCoreApplication::applicationDirPath());
    return WithSlash(QFileInfo(QStringLiteral("/proc/self/exe"))
                         .canonicalFilePath()
                         .section(QLatin1Char('/'), 0, -2));
}

QString DocumentsFolder()
{
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString PicturesStartFolder(const QString& lastUsed)
{
    if (!lastUsed.isEmpty() && QFileInfo(lastUsed).isDir())
        return WithSlash(lastUsed);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return WithSlash(pictures);
    return WithSlash(QDir::homePath());
}

QString UserDataFolder()
{
    return UserDataFolderFor(DealerValue(QStringLiteral("AppCaption"), QStringLiteral("Ovo")));
}

QString UserDataFolderFor(const QString& caption)
{
    // A delivery without a caption still needs a folder of its own.
    const QString name = caption.isEmpty() ? QStringLiteral("Ovo") : caption;
    // E.g. the caption "Ovo" gives the documents folder + "My Ovo Files/".
    return WithSlash(DocumentsFolder() + QStringLiteral("My ") + name + QStringLiteral(" Files"));
}

QString DataFolder(const QString& name)
{
    const QString folder = WithSlash(UserDataFolder() + name);
    // mkpath creates every missing level, the user data folder included.
    QDir().mkpath(folder);
    return folder;
}

QString OrdersFolder()
{
    // ProgramFolder ends with a slash, so this is the "Orders" subfolder of the program's folder.
    const QString beside = ProgramFolder() + QStringLiteral("Orders");
    if (QFileInfo(beside).isDir())
        return WithSlash(beside);
    return DataFolder(QStringLiteral("Orders"));
}

void EmptyFolder(const QString& path, bool absolute)
{
    // A relative path is appended to the user data folder, which already ends with a slash.
    const QString folder = absolute ? path : UserDataFolder() + path;
    if (!QFileInfo(folder).isDir())
        return;
    EmptyDirectory(folder);
}

void RemoveDataFolder(const QString& name)
{
    // DataFolder creates the folder first, so a missing one is created here and then removed
    // again.
    const QString folder = DataFolder(name);
    EmptyFolder(folder, true);
    QDir().rmdir(folder);
}

void CopyFolderFiles(const QString& sourceFile, const QString& target, bool absolute)
{
    const QString folder = absolute ? target : ProgramFolder() + target;
    // The target is emptied rather than removed, and mkpath then creates it when it was missing.
    EmptyFolder(folder, true);
    QDir().mkpath(folder);
    const QDir source = QFileInfo(sourceFile).absoluteDir();
    // Only files directly in the source file's folder are copied, hidden ones included. An
    // existing copy is removed first, since QFile::copy does not overwrite.
    for (const QFileInfo& file : source.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString copy = WithSlash(folder) + file.fileName();
        QFile::remove(copy);
        QFile::copy(file.filePath(), copy);
    }
}

} // namespace ovo
