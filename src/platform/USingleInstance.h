#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

namespace ovo {

// One instance per user and name. A later start hands its arguments to the running instance,
// one by one, followed by one "init" signal, and ends.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // Takes the lock for the life of this object when no other instance holds it.
    bool AnotherInstanceRuns();
    // Delivers the arguments to the running instance; false when it could not be reached.
    bool HandOver(const QStringList& arguments, int timeoutMs = 5000);
    // Starts receiving hand-overs; only the same user can connect.
    bool Listen();

    // Where the running instance listens: the user's runtime folder, named from the instance
    // name (as 8-bit text) and the user id.
    static QString ServerName(const QString& name);

Q_SIGNALS:
    void ArgumentReceived(const QString& argument);
    void InitReceived();

private:
    void Accept();

    QString Name;
    std::unique_ptr<QLockFile> Lock;
    QLocalServer Server;
};

} // namespace ovo
