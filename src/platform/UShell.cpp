/*
 * Writes freedesktop desktop entry files as shortcuts and opens paths with the desktop's handler.
 * CreateShortcut picks a free file name, then builds the entry text. An executable target becomes
 * an Application entry with Exec and Path lines, and any other target a Link entry with a file
 * URL. The icon is added when its file exists, and MIME types and NoDisplay when the options ask
 * for them. Every value passes through EntryString, and the Exec path is quoted first by
 * ExecArgument.
 */
#include "UShell.h"

#include "UFolders.h"
#include "foundation/UTools.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace ovo {

namespace {

// The escapes of a desktop entry string value.
QString EntryString(const QString& value)
{
    // E.g. a tab becomes the two characters "\t", and one backslash becomes two.
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// One quoted argument of an Exec line: the quoting rule first, the string escapes on top, and
// "%" doubled so that no field code is expanded.
QString ExecArgument(const QString& argument)
{
    // An argument a$b is quoted as "a\$b", and EntryString then doubles that backslash, so the
    // file holds "a\\$b". Undoing the string escapes first gives back the quoted form.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // E.g. 50% becomes 50%%.
    quoted.replace(QLatin1String("%"), QLatin1String("%%"));
    return EntryString(quoted);
}

QString FreeLinkName(const QString& linkName)
{
    const QString suffix = QStringLiteral(".desktop");
    if (!QFileInfo::exists(linkName + suffix))
        return linkName + suffix;
    // Tries linkName(1), linkName(2) and so on, with no upper bound, returning the first name that
    // does not exist.
    for (int n = 1;; ++n) {
        const QString candidate = linkName + QStringLiteral("(%1)").arg(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

QString CreateShortcut(const QString& target, const QString& linkName,
                       const TShortcutOptions& options)
{
    const QFileInfo info(target);
    const QString file = FreeLinkName(linkName);
    QString entry = QStringLiteral("[Desktop Entry]\nVersion=1.0\n");
    // Only the last part of linkName is shown, so a link at /x/y/Ovo gets Name=Ovo.
    entry += QStringLiteral("Name=") + EntryString(QFileInfo(linkName).fileName()) + '\n';
    // Only an existing executable file becomes an Application; folders and other files become a
    // Link to their file URL.
    if (info.isFile() && info.isExecutable()) {
        entry += QStringLiteral("Type=Application\n");
        entry += QStringLiteral("Exec=") + ExecArgument(info.absoluteFilePath())
                 + (options.OpenFiles ? QStringLiteral(" %F") : QString()) + '\n';
        entry += QStringLiteral("Path=") + EntryString(info.absolutePath()) + '\n';
    } else {
        entry += QStringLiteral("Type=Link\n");
        entry += QStringLiteral("URL=")
                 + EntryString(QUrl::fromLocalFile(info.absoluteFilePath()).toString()) + '\n';
    }
    // The icon name comes from the dealer values; it is looked up in the program folder and
    // written only when that file exists.
    const QString icon =
        ProgramFolder() + DealerValue(QStringLiteral("ICONPATH"), QStringLiteral("ovo-icon.ico"));
    if (QFileInfo(icon).isFile())
        entry += QStringLiteral("Icon=") + EntryString(icon) + '\n';

    if (!options.MimeTypes.isEmpty())
        entry += QStringLiteral("MimeType=") + EntryString(options.MimeTypes) + '\n';
    if (options.Hidden)
        entry += QStringLiteral("NoDisplay=true\n");

    QFile out(file);
    // NewOnly fails when the file appeared after FreeLinkName chose it, so an existing entry is
    // never overwritten. That failure and a short write both return an empty path.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    const QByteArray bytes = entry.toUtf8();
    if (out.write(bytes) != bytes.size())
        return QString();
    out.close();
    // Desktops launch only entries that are marked executable.
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    return file;
}

void RunProgram(const QString& path)
{
    // Anything with a scheme separator, or a mailto: address, is taken as a URL; everything else
    // is a local path.
    const QUrl url =
        path.contains(QLatin1String("://")) || path.startsWith(QLatin1String("mailto:"))
            ? QUrl(path)
            : QUrl::fromLocalFile(path);
    QDesktopServices::openUrl(url);
}

} // namespace ovo
