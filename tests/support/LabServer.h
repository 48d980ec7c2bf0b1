#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ovo::test {

// A real ovo-labd on a free port of 127.0.0.1, serving the demo lab data, with an inbox of its
// own; stopped when the object goes.
class TLabServer {
public:
    struct TOptions {
        QStringList Arguments; // extra switches, fault injection for example
        QString Certificate;   // TLS when given (PEM)
        QString Key;
        bool PlainToo = false;    // with a certificate: plain http on the same port as well
        bool Strict = false;      // refuses what a real lab would refuse on the wire
        qint64 FileSizeLimit = 0; // bytes; a file of the lab cannot grow past it (full disk)
    };

    TLabServer();
    explicit TLabServer(const TOptions& options);
    ~TLabServer();
    TLabServer(const TLabServer&) = delete;
    TLabServer& operator=(const TLabServer&) = delete;

    bool Running() const { return FPort > 0; }
    int Port() const { return FPort; }
    qint64 ProcessId() const { return Process ? Process->processId() : 0; }
    // The base address as the dealer configuration names it: "http://127.0.0.1:<port>/".
    QString Url() const;
    QString Inbox() const { return InboxDir.path(); }
    // Every file of the inbox, relative to it, sorted.
    QStringList InboxFiles() const;
    QByteArray InboxContent() const; // all files joined
    QString Output() const { return Log; }
    void Stop();
    // Stops and starts again on the same inbox, as after a crash or a reboot of the lab.
    bool Restart(const TOptions& options);

    static QString Program();

private:
    void Start(const TOptions& options);

    QTemporaryDir InboxDir;
    std::unique_ptr<QProcess> Process;
    int FPort = 0;
    QString Log;
};

} // namespace ovo::test
