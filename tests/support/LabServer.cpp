#include "LabServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <sys/resource.h>

namespace ovo::test {

TLabServer::TLabServer()
    : TLabServer(TOptions())
{
}

TLabServer::TLabServer(const TOptions& options)
{
    Start(options);
}

TLabServer::~TLabServer()
{
    Stop();
}

void TLabServer::Start(const TOptions& options)
{
    QStringList arguments{
        QStringLiteral("--trace"), QStringLiteral("--data"), QStringLiteral(OVO_DEMO_DATA "/lab"),
        QStringLiteral("--inbox"), InboxDir.path(),          QStringLiteral("--port"),
        QStringLiteral("0")};
    if (!options.Certificate.isEmpty()) {
        arguments << QStringLiteral("--tls-cert") << options.Certificate
                  << QStringLiteral("--tls-key") << options.Key;
        if (!options.PlainToo)
            arguments << QStringLiteral("--tls-only");
    }
    if (options.Strict)
        arguments << QStringLiteral("--strict");
    arguments += options.Arguments;
    Process = std::make_unique<QProcess>();
    Process->setProcessChannelMode(QProcess::SeparateChannels);
    if (options.FileSizeLimit > 0) {
        const rlim_t limit = rlim_t(options.FileSizeLimit);
        // Runs in the child between fork and exec: async-signal-safe calls only.
        Process->setChildProcessModifier([limit] {
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_IGN);
        });
    }
    Process->start(Program(), arguments);
    if (!Process->waitForStarted(10000))
        return;
    static const QRegularExpression listening(QStringLiteral("listening on \\S+:(\\d+)/"));
    while (Process->state() == QProcess::Running) {
        if (!Process->canReadLine() && !Process->waitForReadyRead(10000))
            break;
        const QString line = QString::fromUtf8(Process->readLine());
        Log += line;
        const QRegularExpressionMatch match = listening.match(line);
        if (match.hasMatch()) {
            FPort = match.captured(1).toInt();
            break;
        }
    }
}

bool TLabServer::Restart(const TOptions& options)
{
    Stop();
    Start(options);
    return Running();
}

QString TLabServer::Url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FPort);
}

QStringList TLabServer::InboxFiles() const
{
    QStringList files;
    QDirIterator it(InboxDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(InboxDir.path()).relativeFilePath(it.next()));
    files.sort();
    return files;
}

QByteArray TLabServer::InboxContent() const
{
    QByteArray all;
    for (const QString& name : InboxFiles()) {
        QFile file(QDir(InboxDir.path()).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

void TLabServer::Stop()
{
    if (!Process)
        return;
    if (Process->state() != QProcess::NotRunning) {
        Process->terminate();
        if (!Process->waitForFinished(5000)) {
            Process->kill();
            Process->waitForFinished(5000);
        }
    }
    Log += QString::fromUtf8(Process->readAllStandardOutput() + Process->readAllStandardError());
    Process.reset();
    FPort = 0;
}

QString TLabServer::Program()
{
    return QStringLiteral(OVO_LABD_PROGRAM);
}

} // namespace ovo::test
