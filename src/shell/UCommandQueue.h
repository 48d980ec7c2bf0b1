#pragma once

#include <QString>
#include <QStringList>

namespace ovo {

// What the command queue asks of the main window.
class TCommandTarget {
public:
    virtual ~TCommandTarget() = default;
    // One batch for the order list: progress shown, the new items selected.
    virtual void AddPictures(const QStringList& files) = 0;
    virtual void RemoveAllPictures(bool ask) = 0;
    // "/lo=" makes sure the order store window exists as soon as the argument arrives.
    virtual void PrepareOrderStore() = 0;
    virtual void LoadStoredOrder(const QString& file) = 0;
    virtual void BringToFront() = 0;
};

// The command line of this and of every later start, worked off one keyword per tick.
class TCommandQueue {
public:
    // Classifies one argument by the switch table; returns the keyword it was queued as, or an
    // empty text when the argument was empty.
    QString Enqueue(const QString& argument);
    // The "init" signal of a hand-over.
    void Init(TCommandTarget& target);
    // One tick of the queue worker. Re-entry (from a dialog's event loop) does nothing.
    void WorkOffOne(TCommandTarget& target);

    // Each line one picture path.
    static QStringList ReadListFile(const QString& path);
    // The picture files directly in the folder, "~" files left out.
    static QStringList ReadFolder(const QString& folder);

    QStringList CommandQueue; // keywords, each followed by its argument where it has one
    QStringList PendingFiles;
    bool Busy = false;

private:
    void WorkOff(const QString& keyword, TCommandTarget& target);
    void AddPending(TCommandTarget& target);
};

} // namespace ovo
