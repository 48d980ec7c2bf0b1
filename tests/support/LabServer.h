#pragma once

#include <QList>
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
        int ImageServers = 1;     // image servers the lab names: "/is1/" ...; 0: none
        QString UploadUser;       // the login of picture posts; empty: the lab's own
        QString UploadPassword;
        int FailUploads = 0;            // the next picture posts that fail with HTTP 500
        int PassUploads = 0;            // picture posts that pass before those failures
        int FailingImageServer = 0;     // posts to this image server always fail
        QString HeartbeatAnswer;        // what heartBeat.php answers; empty: the lab's "5"
        bool RefuseContingents = false; // every contingent is exhausted, under both protocols
        bool RefuseVouchers = false;    // the order service accepts no voucher
        bool Trace = true; // every request noted in the inbox's "requests" (RequestTargets)
    };

    // The login the lab asks of picture posts when none is given.
    static QString DefaultUploadUser() { return QStringLiteral("ovo-upload"); }
    static QString DefaultUploadPassword() { return QStringLiteral("demo-upload"); }

    // A picture an order holds, as the lab noted it.
    struct TStoredFile {
        QString ImageId;
        QString Md5;
        QString Lfdnr;    // empty from the script protocol's upload server
        QString Lis;      // image server number, "0" for the upload server, "clone"
        QString Document; // the inbox document that brought it: manifest, record or clone
        QString Name;     // of its file in the order's "files" folder
        QString Path;     // that file
    };
    // An order of the inbox, found by its TAN; Folder is empty when there is none.
    struct TOrderRecord {
        QString Folder;
        QString OrderId;
        QString State;
        int Beats = 0;
        QList<TStoredFile> Files;
        QStringList Documents; // file names, in the order they came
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
    TOrderRecord Order(const QString& tan) const;
    // The address (path and query) of every request, in the order the lab received them.
    QStringList RequestTargets() const;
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
