#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace ovo {

// Pictures that appear in the watch folder join the order: every 5 seconds each new picture is
// renamed "~" + name (so it is taken once) and the batch is handed on under the new names.
class TWatchFolder : public QObject {
    Q_OBJECT
public:
    using TBatch = std::function<void(const QStringList& files)>;

    explicit TWatchFolder(TBatch batch, QObject* parent = nullptr);

    // Watching ends for this run when the folder does not exist.
    void Start(const QString& folder);
    void Stop();
    bool Active() const { return FileLoaderTimer.isActive(); }
    // One look at the folder; returns the files handed on.
    QStringList Tick();

    QTimer FileLoaderTimer;

private:
    TBatch Batch;
    QString Folder;
    bool Ended = false;
};

// Dropped paths as pictures: a folder gives its picture files, a file itself.
QStringList ExpandDroppedPaths(const QStringList& paths);

} // namespace ovo
