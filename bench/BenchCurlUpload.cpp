/*
 * Measures posting an order's upload bodies with the curl program, apart from the uploader itself.
 * The calls go in this order: OpenLabOrder gets a TAN and opens an order at the lab;
 * WriteUploadBodies builds one multipart body per entry under that TAN and writes each to its own
 * file; PostWithCurl turns the bodies into curl configuration files and runs curl on them, timing
 * only the posting. The loaded catalogue is used for the fulfiller, and the lab's first server
 * gives the upload address.
 */
#include "BenchCurlUpload.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "foundation/UTools.h"
#include "transmission/UHTTPPost.h"
#include "transmission/ULisManager.h"
#include "transmission/UQX4.h"
#include "transmission/UQX4Exchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>

namespace ovo::bench {

namespace {

// The options of one post as curl's configuration lines: the uploader's headers (no user agent,
// no "Expect: 100-continue"), its login, content type and address. `ownConnection` adds
// "Connection: close", so that posts of one process do not share a connection: the uploader's
// never do, and on a reused connection each post to this lab took about 30 ms longer.
QString CurlPost(const QString& body, const QString& address, const QString& answer,
                 bool ownConnection)
{
    // A header given with nothing after the colon makes curl leave out that header, which is how
    // both "Expect" and the user agent are dropped.
    QStringList headers{QStringLiteral("Cache-Control: max-age=0"),
                        QStringLiteral("Content-Type: ")
                            + QString::fromLatin1(THTTPPost::ContentType()),
                        QStringLiteral("Expect:"), QStringLiteral("User-Agent:")};
    if (ownConnection)
        headers << QStringLiteral("Connection: close");
    QString lines;
    for (const QString& header : headers)
        lines += QStringLiteral("header = \"%1\"\n").arg(header);
    // The configuration uses curl's file syntax, one long option per line. "@path" makes curl read
    // the body from that file, `output` saves the lab's answer to a file, and `fail` turns an HTTP
    // error into a non-zero exit code.
    return lines
           + QStringLiteral("silent\nshow-error\nfail\nuser = \"ovo-upload:demo-upload\"\n"
                            "data-binary = \"@%1\"\noutput = \"%2\"\nurl = \"%3\"\n")
                 .arg(body, answer, address);
}

} // namespace

QString OpenLabOrder(int files)
{
    QString tan;
    QString orderId;
    // GetTan fills `tan` and `orderId` through their references; OpenOrder uses both, but only the
    // TAN is returned.
    QX4Manager().GetTan(QStringLiteral("home"), tan, orderId);
    QX4Manager().OpenOrder(tan, orderId, files, QStringLiteral("4711"), QStringLiteral("1"),
                           QStringLiteral("EUR"), QStringLiteral("DE"), QStringLiteral("1.0.0.0"),
                           QStringLiteral("m@example.org"));
    return tan;
}

QStringList WriteUploadBodies(const QString& labUrl, const QString& tan, const TUploadList& entries,
                              const QString& folder)
{
    TTarvexUploaderSV uploader(labUrl);
    uploader.Tan = tan;
    // The catalogue must be loaded and hold at least one format, since the first format's product
    // group becomes the fulfiller.
    uploader.Fulfiller = Catalogue().Formats().first()->ProductGroup;
    QStringList bodies;
    // The folder is emptied and then created again, so no body from an earlier run is left beside
    // the new ones.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // The index is both the entry's position in the manifest and the body's file name: "0.body",
    // "1.body" and so on.
    for (int i = 0; i < int(entries.size()); ++i) {
        const TUploadEntry& entry = entries[size_t(i)];
        QFile picture(entry.Path);
        // A picture that cannot be read returns an empty list, even though the bodies before it
        // are already written.
        if (!picture.open(QIODevice::ReadOnly))
            return {};
        THTTPPost post;
        post.AddFormField(QStringLiteral("imgcount"), QString::number(entry.Item->Copies));
        post.AddFormFileData(QStringLiteral("XML"),
                             uploader.Manifest(entry, i, Md5OfFile(entry.Path)),
                             QStringLiteral("XML"));
        post.AddFormField(QStringLiteral("VENDORID"), qx4::ConfiguredVendor());
        post.AddFormFileData(QStringLiteral("uploadfile_0"), picture.readAll(),
                             QFileInfo(entry.Path).fileName());
        const QString path = QDir(folder).filePath(QString::number(i) + QStringLiteral(".body"));
        QFile body(path);
        const QByteArray bytes = post.GetBody();
        // A short write counts as a failure, just like a failed open.
        if (!body.open(QIODevice::WriteOnly) || body.write(bytes) != bytes.size())
            return {};
        bodies << path;
    }
    return bodies;
}

TCurlRun PostWithCurl(const QStringList& bodies, const QString& tan, bool oneProcess)
{
    TCurlRun run;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        run.Error = QStringLiteral("no curl program");
        return run;
    }
    if (bodies.isEmpty()) {
        run.Error = QStringLiteral("no bodies to post");
        return run;
    }
    // Every post goes to the same address: the first server followed by "?tan=" and the TAN.
    const QString address = TLisManager::Instance().FirstServer() + QStringLiteral("?tan=") + tan;
    QStringList configs;
    for (const QString& body : bodies)
        configs << CurlPost(body, address, body + QStringLiteral(".answer"), oneProcess);
    // With one process, the configurations are joined by `next` lines into a single one. Three
    // bodies then give one file, 0.curl, instead of three files, 0.curl to 2.curl.
    if (oneProcess)
        configs = QStringList{configs.join(QStringLiteral("next\n"))};
    const QDir folder = QFileInfo(bodies.first()).dir();
    for (int i = 0; i < configs.size(); ++i) {
        QFile config(folder.filePath(QStringLiteral("%1.curl").arg(i)));
        if (!config.open(QIODevice::WriteOnly) || config.write(configs[i].toUtf8()) < 0) {
            run.Error = QStringLiteral("cannot write curl's configuration");
            return run;
        }
        // Each entry is replaced by its file's path, which the loop below passes to `--config`.
        configs[i] = config.fileName();
    }
    // The clock starts only once every configuration file is written, so only curl's runs are
    // timed.
    const auto start = std::chrono::steady_clock::now();
    for (const QString& config : configs) {
        QProcess process;
        process.start(curl, {QStringLiteral("--config"), config});
        // Each run waits without a time limit. The first failing run stops the rest and reports
        // curl's error output, and in that case `Seconds` stays 0.
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            run.Error = QString::fromUtf8(process.readAllStandardError());
            if (run.Error.isEmpty())
                run.Error = QStringLiteral("curl failed");
            return run;
        }
    }
    // duration<double> without a ratio counts seconds, so `Seconds` is in seconds with a
    // fractional part.
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    run.Seconds = took.count();
    return run;
}

} // namespace ovo::bench
