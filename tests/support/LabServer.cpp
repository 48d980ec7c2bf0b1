/*
 * Runs the lab server program as a child process for tests and reads back what it stores in a
 * temporary inbox. Start builds the command line from TOptions and starts the process. It then
 * reads standard output line by line until the server reports its port, which Url uses.
 * InboxFiles, InboxContent, Order and RequestTargets only read files under the inbox folder, so
 * they show what earlier requests left there. Stop, also run by Restart and the destructor, ends
 * the process, keeps its remaining output in Log and sets the port to 0.
 */
#include "LabServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "foundation/UTools.h"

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
    // Port 0 is passed and the real port is read back from the server's output below.
    QStringList arguments{QStringLiteral("--data"),  QStringLiteral(OVO_DEMO_DATA "/lab"),
                          QStringLiteral("--inbox"), InboxDir.path(),
                          QStringLiteral("--port"),  QStringLiteral("0")};
    if (options.Trace)
        arguments << QStringLiteral("--trace");
    // TLS arguments go out only with a certificate; the key always comes with it, and --tls-only
    // is added unless PlainToo is set.
    if (!options.Certificate.isEmpty()) {
        arguments << QStringLiteral("--tls-cert") << options.Certificate
                  << QStringLiteral("--tls-key") << options.Key;
        if (!options.PlainToo)
            arguments << QStringLiteral("--tls-only");
    }
    if (options.Strict)
        arguments << QStringLiteral("--strict");
    arguments << QStringLiteral("--image-servers") << QString::number(options.ImageServers);
    if (!options.UploadUser.isEmpty())
        arguments << QStringLiteral("--upload-user") << options.UploadUser;
    if (!options.UploadPassword.isEmpty())
        arguments << QStringLiteral("--upload-password") << options.UploadPassword;
    if (options.FailUploads > 0)
        arguments << QStringLiteral("--fail-uploads") << QString::number(options.FailUploads);
    if (options.PassUploads > 0)
        arguments << QStringLiteral("--pass-uploads") << QString::number(options.PassUploads);
    if (options.FailingImageServer > 0)
        arguments << QStringLiteral("--fail-image-server")
                  << QString::number(options.FailingImageServer);
    if (!options.HeartbeatAnswer.isEmpty())
        arguments << QStringLiteral("--heartbeat-answer") << options.HeartbeatAnswer;
    if (options.RefuseContingents)
        arguments << QStringLiteral("--refuse-contingents");
    if (options.RefuseVouchers)
        arguments << QStringLiteral("--refuse-vouchers");
    // Free-form Arguments come last, after every option built above.
    arguments += options.Arguments;
    Process = std::make_unique<QProcess>();
    // Standard output is read for the listening line below; standard error stays separate and is
    // added to Log only in Stop.
    Process->setProcessChannelMode(QProcess::SeparateChannels);
    if (options.FileSizeLimit > 0) {
        const rlim_t limit = rlim_t(options.FileSizeLimit);
        // Runs in the child between fork and exec: async-signal-safe calls only.
        Process->setChildProcessModifier([limit] {
            // Soft and hard file-size limits are both set and SIGXFSZ is ignored, so a write past
            // the limit fails with an error in the server instead of killing it.
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            ::signal(SIGXFSZ, SIG_IGN);
        });
    }
    Process->start(Program(), arguments);
    // If the program isn't started within 10 s, or its output stalls for 10 s or it exits before
    // the listening line, Start returns without setting FPort.
    if (!Process->waitForStarted(10000))
        return;
    static const QRegularExpression listening(QStringLiteral("listening on \\S+:(\\d+)/"));
    while (Process->state() == QProcess::Running) {
        if (!Process->canReadLine() && !Process->waitForReadyRead(10000))
            break;
        const QString line = QString::fromUtf8(Process->readLine());
        // Every line up to and including the match is kept in Log.
        Log += line;
        const QRegularExpressionMatch match = listening.match(line);
        if (match.hasMatch()) {
            FPort = match.captured(1).toInt();
            break;
        }
    }
}

// Returns what Running reports for the new process.
bool TLabServer::Restart(const TOptions& options)
{
    Stop();
    Start(options);
    return Running();
}

QString TLabServer::Url() const
{
    // Always plain http on the loopback address, with the port read at start, or 0 after Stop.
    return QStringLiteral("http://127.0.0.1:%1/").arg(FPort);
}

QStringList TLabServer::InboxFiles() const
{
    QStringList files;
    QDirIterator it(InboxDir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(InboxDir.path()).relativeFilePath(it.next()));
    // Relative paths, sorted, so InboxContent and comparisons don't depend on directory order.
    files.sort();
    return files;
}

QByteArray TLabServer::InboxContent() const
{
    QByteArray all;
    // Files are joined in that sorted order without separators; unreadable ones are skipped.
    for (const QString& name : InboxFiles()) {
        QFile file(QDir(InboxDir.path()).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

TLabServer::TOrderRecord TLabServer::Order(const QString& tan) const
{
    TOrderRecord record;
    const QDir inbox(InboxDir.path());
    // Each order folder holds an order.txt; the first whose lines include exactly "TAN=<tan>" is
    // read, and if none does, a default record comes back.
    for (const QString& name : inbox.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile state(inbox.filePath(name + QStringLiteral("/order.txt")));
        if (!state.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = state.readAll().split('\n');
        if (!lines.contains("TAN=" + tan.toUtf8()))
            continue;
        record.Folder = inbox.filePath(name);
        record.OrderId = name;
        // Documents are the folder's files named with three digits and a dash, in name order.
        record.Documents =
            QDir(record.Folder)
                .entryList({QStringLiteral("[0-9][0-9][0-9]-*")}, QDir::Files, QDir::Name);
        for (const QByteArray& line : lines) {
            const QString text = QString::fromUtf8(line);
            // Everything after the first '='.
            const QString value = text.section(QLatin1Char('='), 1);
            if (text.startsWith(QStringLiteral("STATE=")))
                record.State = value;
            else if (text.startsWith(QStringLiteral("BEATS=")))
                record.Beats = value.toInt();
            if (!text.startsWith(QStringLiteral("FILE=")))
                continue;
            // FILE lines need six space-separated words, or they are skipped; a "-" third word
            // means empty, and the sixth is the percent-encoded stored name, decoded and located
            // under files/.
            const QStringList words = value.split(QLatin1Char(' '));
            if (words.size() != 6)
                continue;
            const QString stored = QUrl::fromPercentEncoding(words[5].toLatin1());
            TStoredFile file{words[0],
                             words[1],
                             words[2] == QStringLiteral("-") ? QString() : words[2],
                             words[3],
                             QString(),
                             stored,
                             QDir(record.Folder).filePath(QStringLiteral("files/") + stored)};
            // The fifth word is a document number padded to three digits, 7 giving "007-"; the
            // document with that prefix fills the file's document text, and with several the last
            // one wins.
            const QString number =
                QStringLiteral("%1-").arg(words[4].toInt(), 3, 10, QLatin1Char('0'));
            for (const QString& document : record.Documents)
                if (document.startsWith(number))
                    file.Document = ReadTextFile(QDir(record.Folder).filePath(document));
            record.Files.append(file);
        }
        // Only the first matching order folder is read.
        break;
    }
    return record;
}

QStringList TLabServer::RequestTargets() const
{
    QStringList targets;
    // Files under requests/ are read in name order, and the text after "TARGET=" on each such line
    // is collected, so one file can yield several targets.
    const QDir requests(QDir(InboxDir.path()).filePath(QStringLiteral("requests")));
    for (const QString& name : requests.entryList(QDir::Files, QDir::Name)) {
        QFile trace(requests.filePath(name));
        if (!trace.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : trace.readAll().split('\n'))
            if (line.startsWith("TARGET="))
                targets.append(QString::fromUtf8(line.mid(7)));
    }
    return targets;
}

void TLabServer::Stop()
{
    // With no process, as after an earlier Stop, it returns at once.
    if (!Process)
        return;
    if (Process->state() != QProcess::NotRunning) {
        // terminate asks for an orderly exit; kill follows only if the process is still running
        // after 5 s.
        Process->terminate();
        if (!Process->waitForFinished(5000)) {
            Process->kill();
            Process->waitForFinished(5000);
        }
    }
    // Output not yet read, from both channels, is kept in Log before the process object is
    // released.
    Log += QString::fromUtf8(Process->readAllStandardOutput() + Process->readAllStandardError());
    Process.reset();
    FPort = 0;
}

QString TLabServer::Program()
{
    // Path of the server program, fixed at build time.
    return QStringLiteral(OVO_LABD_PROGRAM);
}

} // namespace ovo::test
