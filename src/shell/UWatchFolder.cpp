/*
 * Polls a folder on a 5-second timer and hands each batch of found files to a callback. Each Tick
 * first renames every file listed by TCommandQueue::ReadFolder to "~" plus its name in the same
 * folder, then passes the renamed paths on. A missing folder sets Ended for good, so later Start
 * calls do not start the timer again. ExpandDroppedPaths uses the same folder listing to turn
 * dropped folders into their files.
 */
#include "UWatchFolder.h"

#include "UCommandQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ovo {

TWatchFolder::TWatchFolder(TBatch batch, QObject* parent)
    : QObject(parent)
    , Batch(std::move(batch))
{
    FileLoaderTimer.setInterval(5000);
    connect(&FileLoaderTimer, &QTimer::timeout, this, [this] { Tick(); });
}

void TWatchFolder::Start(const QString& folder)
{
    Folder = folder;
    // Ended latches: once set, every later Start stops here even when the folder is valid.
    if (Ended || folder.isEmpty() || !QFileInfo(folder).isDir()) {
        Ended = true;
        FileLoaderTimer.stop();
        return;
    }
    FileLoaderTimer.start();
}

void TWatchFolder::Stop()
{
    FileLoaderTimer.stop();
}

QStringList TWatchFolder::Tick()
{
    if (!QFileInfo(Folder).isDir()) {
        Ended = true;
        FileLoaderTimer.stop();
        return {};
    }
    const bool wasActive = FileLoaderTimer.isActive();
    // The timer is paused while files are renamed and handed on, so no second tick runs during the
    // batch. It is restarted only if it was running, so a direct Tick on a stopped watcher leaves
    // it stopped.
    FileLoaderTimer.stop();
    QStringList taken;
    for (const QString& file : TCommandQueue::ReadFolder(Folder)) {
        const QFileInfo info(file);
        const QString renamed = info.dir().filePath(QLatin1Char('~') + info.fileName());
        // A file that cannot be renamed is not handed on; it is listed again on the next tick.
        if (QFile::rename(file, renamed))
            taken.append(renamed);
    }
    if (!taken.isEmpty() && Batch)
        Batch(taken);
    if (wasActive)
        FileLoaderTimer.start();
    return taken;
}

QStringList ExpandDroppedPaths(const QStringList& paths)
{
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            files += TCommandQueue::ReadFolder(path);
        else
            files.append(path);
    }
    return files;
}

} // namespace ovo
