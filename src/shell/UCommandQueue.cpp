/*
 * Turns command-line arguments into keyword entries of one list and works them off on the main
 * window through TCommandTarget. Enqueue appends each keyword with its argument, except that clear
 * switches go in front of everything queued. WorkOffOne takes one keyword per call, and WorkOff
 * takes that keyword's argument. Runs of single files are merged into one batch, and folder and
 * list arguments are expanded to file names. Both pass through PendingFiles before AddPictures.
 * Init adds any files still pending and raises the window.
 */
#include "UCommandQueue.h"

#include "foundation/UTools.h"

#include <QDir>

#include <exception>

namespace ovo {

namespace {

// These same strings are stored in CommandQueue and compared by WorkOff.
const QString LoadFile = QStringLiteral("loadfile");
const QString LoadFolder = QStringLiteral("loadfolder");
const QString LoadList = QStringLiteral("loadlist");
const QString LoadOrder = QStringLiteral("loadorder");
const QString Clear = QStringLiteral("clear");
const QString ForceClear = QStringLiteral("forceclear");

} // namespace

QString TCommandQueue::Enqueue(const QString& argument)
{
    if (argument.isEmpty())
        return QString();
    // The prefixes are case-sensitive: "/i=" is a picture path.
    const struct {
        const char* Prefix;
        const QString& Keyword;
    } switches[] = {{"/I=", LoadList}, {"/F=", LoadFolder}, {"/lo=", LoadOrder}};
    for (const auto& s : switches) {
        const QLatin1String prefix(s.Prefix);
        if (argument.startsWith(prefix)) {
            CommandQueue << s.Keyword << argument.mid(prefix.size()).trimmed();
            return s.Keyword;
        }
    }
    if (argument == QLatin1String("/clear") || argument == QLatin1String("/forceclear")) {
        const QString& keyword = argument == QLatin1String("/clear") ? Clear : ForceClear;
        // A clear goes to the front, so it runs before pictures queued earlier; several clears
        // stack with the latest first.
        CommandQueue.prepend(keyword);
        return keyword;
    }
    // Anything else, unknown switches included, is queued as a single picture path.
    CommandQueue << LoadFile << argument;
    return LoadFile;
}

void TCommandQueue::Init(TCommandTarget& target)
{
    if (!PendingFiles.isEmpty())
        target.AddPictures(PendingFiles);
    target.BringToFront();
    PendingFiles.clear();
}

void TCommandQueue::WorkOffOne(TCommandTarget& target)
{
    if (Busy || CommandQueue.isEmpty())
        return;
    // Busy is set before the step, so a nested call from an event loop run inside the target
    // returns at once. It is reset after a std::exception as well.
    Busy = true;
    try {
        WorkOff(CommandQueue.takeFirst(), target);
    } catch (const std::exception&) {
        // A failing step is skipped; the queue goes on with the next tick.
    }
    Busy = false;
}

void TCommandQueue::WorkOff(const QString& keyword, TCommandTarget& target)
{
    if (keyword == Clear || keyword == ForceClear) {
        // Only clear asks for confirmation; forceclear does not.
        target.RemoveAllPictures(keyword == Clear);
    } else if (keyword == LoadOrder) {
        // A keyword with no argument left after it is dropped.
        if (CommandQueue.isEmpty())
            return;
        target.LoadStoredOrder(CommandQueue.takeFirst());
        target.BringToFront();
    } else if (keyword == LoadFolder || keyword == LoadList) {
        if (CommandQueue.isEmpty())
            return;
        const QString argument = CommandQueue.takeFirst();
        PendingFiles += keyword == LoadFolder ? ReadFolder(argument) : ReadListFile(argument);
        AddPending(target);
    } else if (keyword == LoadFile) {
        if (CommandQueue.isEmpty())
            return;
        // Consecutive loadfile entries are merged. With [a, loadfile, b, clear] left after the
        // first keyword, a is taken, the next loadfile is removed, b is taken, and clear stops the
        // loop, so a and b form one batch.
        for (;;) {
            PendingFiles.append(CommandQueue.takeFirst());
            if (CommandQueue.size() < 2 || CommandQueue.first() != LoadFile)
                break;
            CommandQueue.removeFirst();
        }
        AddPending(target);
    }
}

void TCommandQueue::AddPending(TCommandTarget& target)
{
    target.BringToFront();
    // The list is copied and cleared before AddPictures runs, so PendingFiles is empty again
    // during the call.
    const QStringList batch = PendingFiles;
    PendingFiles.clear();
    target.AddPictures(batch);
}

QStringList TCommandQueue::ReadListFile(const QString& path)
{
    const QString text = ReadTextFile(path);
    QStringList files;
    // Splitting on LF and dropping a trailing CR handles both LF and CRLF files. Blank lines are
    // skipped, while other lines are kept untrimmed.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString name = line.endsWith(QLatin1Char('\r')) ? line.chopped(1) : line;
        if (!name.trimmed().isEmpty())
            files.append(name);
    }
    return files;
}

QStringList TCommandQueue::ReadFolder(const QString& folder)
{
    // Today's phone and camera formats beside the classic ones.
    static const QStringList extensions = {
        QStringLiteral(".BMP"),  QStringLiteral(".JPG"),  QStringLiteral(".PCX"),
        QStringLiteral(".TIF"),  QStringLiteral(".PNG"),  QStringLiteral(".GIF"),
        QStringLiteral(".PCD"),  QStringLiteral(".HEIC"), QStringLiteral(".HEIF"),
        QStringLiteral(".AVIF"), QStringLiteral(".WEBP"), QStringLiteral(".JXL")};
    const QDir dir(folder);
    QStringList files;
    // System: a link whose picture is gone is listed too, so that adding it reports it.
    const QStringList names =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('~')))
            continue;
        // The extension from the last dot is compared upper-cased. So photo.jpg and photo.Jpg
        // match ".JPG", while a name without a dot, or one ending in .jpeg, is left out.
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0 || !extensions.contains(name.mid(dot).toUpper()))
            continue;
        files.append(dir.filePath(name));
    }
    return files;
}

} // namespace ovo
