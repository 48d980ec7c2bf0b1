/*
 * Creates or removes `.desktop` entries in the applications, desktop and autostart folders so that
 * they match the start settings. TShellFolders::Current takes those folders from QStandardPaths.
 * ApplyShellIntegration turns the dealer's desktop name into a file name and calls Keep once for
 * each place. Keep creates an entry only when it is wanted and its file is missing, and deletes it
 * only when it is unwanted and present, so repeated calls change nothing. The "open with" entry
 * goes into the applications folder under the name plus "-open-with", hidden, and opens files of
 * the listed picture types.
 */
#include "UShellIntegration.h"

#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "platform/UShell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace ovo {

namespace {

QString WithSlash(const QString& folder)
{
    // The slash is added only when missing, so "a/" stays "a/" instead of becoming "a//".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void Keep(bool wanted, const QString& folder, const QString& linkName,
          const TShortcutOptions& options)
{
    // An empty folder means QStandardPaths knew no location for it; nothing is created or removed
    // there.
    if (folder.isEmpty())
        return;
    const QString link = WithSlash(folder) + linkName;
    // CreateShortcut is given the path without the suffix, while the existence check and the
    // removal use the full file name ending in ".desktop".
    const QString file = link + QStringLiteral(".desktop");
    if (wanted && !QFile::exists(file)) {
        // A fresh account may not have the folder yet.
        QDir().mkpath(folder);
        CreateShortcut(QCoreApplication::applicationFilePath(), link, options);
    } else if (!wanted && QFile::exists(file))
        QFile::remove(file);
}

} // namespace

TShellFolders TShellFolders::Current()
{
    TShellFolders folders;
    folders.Programs = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    folders.Desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    folders.Autostart = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QStringLiteral("/autostart");
    return folders;
}

void ApplyShellIntegration(const TSettings& settings, const TShellFolders& folders)
{
    QString linkName = Individualization().DesktopName();
    // The name comes from a data file and must stay a file name.
    linkName.replace(QLatin1Char('/'), QLatin1Char('_'));
    // An empty name would give a bare ".desktop" file, and a leading dot a hidden one; for example
    // "../x" becomes ".._x" and is refused here.
    if (linkName.isEmpty() || linkName.startsWith(QLatin1Char('.')))
        return;
    Keep(settings.Start.Startmen, folders.Programs, linkName, {});
    Keep(settings.Start.Desktop, folders.Desktop, linkName, {});
    Keep(settings.Start.StartUp, folders.Autostart, linkName, {});

    TShortcutOptions openWith;
    openWith.OpenFiles = true;
    openWith.Hidden = true;
    openWith.MimeTypes = QStringLiteral("image/jpeg;image/png;image/bmp;image/gif;image/tiff;"
                                        "image/x-pcx;image/x-photo-cd;image/heic;image/heif;"
                                        "image/avif;image/webp;image/jxl;");
    // Either setting alone keeps the entry; only when both are off is it removed.
    Keep(settings.Start.SendTo || settings.Start.KontextMenu, folders.Programs,
         linkName + QStringLiteral("-open-with"), openWith);
}

} // namespace ovo
