/*
 * Keeps one running instance per user and name, using a lock file beside a local socket. A start
 * first tries the lock, and the instance that holds it listens on the socket. A later start
 * connects and sends frames: a kind byte, followed by a QDataStream string for each argument,
 * ending with one init frame. The receiver decodes complete frames as they arrive and turns them
 * into ArgumentReceived and InitReceived signals.
 */
#include "USingleInstance.h"

#include "foundation/UTools.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <unistd.h>

namespace ovo {

namespace {

// The kind bytes that open each frame; an argument frame carries a string, the init frame nothing
// more.
enum : quint8 { ArgumentFrame = 'S', InitFrame = 'I' };

} // namespace

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent)
    , Name(name)
{
    connect(&Server, &QLocalServer::newConnection, this, &TSingleInstance::Accept);
}

TSingleInstance::~TSingleInstance() = default;

QString TSingleInstance::ServerName(const QString& name)
{
    QString safe;
    // Anything but letters, digits, '-' and '.' becomes '_'. E.g. the name "My Ovo!" for user id
    // 1000 gives <folder>/My_Ovo_-1000.
    for (const char c : ToAnsi(name)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                           || (c >= '0' && c <= '9') || c == '-' || c == '.';
        safe += plain ? QLatin1Char(c) : QLatin1Char('_');
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Without a runtime folder the shared temporary folder is used, where the user id keeps users
    // apart.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + safe + QLatin1Char('-') + QString::number(getuid());
}

bool TSingleInstance::AnotherInstanceRuns()
{
    // Once this object holds the lock, later calls report no other instance.
    if (Lock)
        return false;
    auto lock = std::make_unique<QLockFile>(ServerName(Name) + QStringLiteral(".lock"));
    lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    // tryLock(0) does not wait: either the lock is taken now or the error tells why not.
    if (lock->tryLock(0)) {
        Lock = std::move(lock);
        return false;
    }
    // A lock we cannot even create (no runtime folder) counts as no other instance.
    return lock->error() == QLockFile::LockFailedError;
}

bool TSingleInstance::HandOver(const QStringList& arguments, int timeoutMs)
{
    QLocalSocket socket;
    QElapsedTimer clock;
    clock.start();
    // The running instance may still be starting and not listen yet.
    for (;;) {
        socket.connectToServer(ServerName(Name));
        // Each attempt waits up to 500 ms and then sleeps 100 ms, until timeoutMs has passed.
        if (socket.waitForConnected(500))
            break;
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    // All frames are built in one buffer and written at once, e.g. arguments a and b give 'S' a
    // 'S' b 'I'.
    QByteArray frames;
    QDataStream out(&frames, QIODevice::WriteOnly);
    for (const QString& argument : arguments)
        out << quint8(ArgumentFrame) << argument;
    out << quint8(InitFrame);
    socket.write(frames);
    // Success means the whole buffer was handed to the socket; a wait that times out returns
    // false.
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

bool TSingleInstance::Listen()
{
    const QString name = ServerName(Name);
    QLocalServer::removeServer(name); // left behind by an instance that crashed
    Server.setSocketOptions(QLocalServer::UserAccessOption);
    return Server.listen(name);
}

void TSingleInstance::Accept()
{
    // Each accepted socket deletes itself once it disconnects.
    while (QLocalSocket* socket = Server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            for (;;) {
                // The transaction rolls back a frame that has only partly arrived. The commit then
                // fails, and the next readyRead reads from the frame's start again.
                in.startTransaction();
                quint8 kind = 0;
                in >> kind;
                QString argument;
                if (kind == ArgumentFrame)
                    in >> argument;
                if (!in.commitTransaction())
                    return;
                if (kind == ArgumentFrame)
                    Q_EMIT ArgumentReceived(argument);
                else if (kind == InitFrame)
                    Q_EMIT InitReceived();
                else {
                    socket->abort(); // not one of ours
                    return;
                }
            }
        });
    }
}

} // namespace ovo
