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
    };

    TLabServer();
    explicit TLabServer(const TOptions& options);
    ~TLabServer();
    TLabServer(const TLabServer&) = delete;
    TLabServer& operator=(const TLabServer&) = delete;

    bool Running() const { return FPort > 0; }
    int Port() const { return FPort; }
    // The base address as the dealer configuration names it: "http://127.0.0.1:<port>/".
    QString Url() const;
    QString Inbox() const { return InboxDir.path(); }
    // Every file of the inbox, relative to it, sorted.
    QStringList InboxFiles() const;
    QByteArray InboxContent() const; // all files joined
    QString Output() const { return Log; }
    void Stop();

    static QString Program();

private:
    QTemporaryDir InboxDir;
    std::unique_ptr<QProcess> Process;
    int FPort = 0;
    QString Log;
};

} // namespace ovo::test
