// ovo-labd: the lab's order service for demonstrations and tests. Loopback only by default.

#include "LabLimits.h"
#include "LabService.h"
#include "WireServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace ovo::labd;

int main(int argc, char** argv)
{
    // Stop cleanly on SIGTERM and SIGINT: a thread waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocked before any thread starts, so every thread inherits the mask and only the sigwait
    // below receives these signals.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client that leaves mid-answer is a failed write, not the end of the lab.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovo-labd"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The lab's order service for Ovo."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("data"), QStringLiteral("Lab data folder."), QStringLiteral("folder"),
         QStringLiteral("data/lab")},
        {QStringLiteral("inbox"), QStringLiteral("Folder for received orders."),
         QStringLiteral("folder"), QStringLiteral("labd-inbox")},
        {QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
         QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."),
         QStringLiteral("port"), QStringLiteral("8765")},
        {QStringLiteral("tls-cert"),
         QStringLiteral("Serve TLS as well, on the same port, with this certificate (PEM)."),
         QStringLiteral("file")},
        {QStringLiteral("tls-key"), QStringLiteral("Private key of the certificate (PEM)."),
         QStringLiteral("file")},
        {QStringLiteral("tls-only"), QStringLiteral("With a certificate: refuse plain http.")},
        {QStringLiteral("strict"),
         QStringLiteral("Refuse (HTTP 400, status 110) what the client would never send.")},
        {QStringLiteral("request-timeout"),
         QStringLiteral("Seconds a client has for the head of a request (default %1); the body "
                        "gets as long again plus time by its length.")
             .arg(DefaultRequestSeconds),
         QStringLiteral("seconds"), QString::number(DefaultRequestSeconds)},
        {QStringLiteral("fault"),
         QStringLiteral("Disturb requests: 500, html, delay, close or status:<code>."),
         QStringLiteral("mode")},
        {QStringLiteral("fault-count"), QStringLiteral("How many requests to disturb (default 1)."),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("fault-path"),
         QStringLiteral("Disturb only this script (for example addPaymentInfos)."),
         QStringLiteral("name")},
        {QStringLiteral("delay-ms"), QStringLiteral("Delay of the delay fault."),
         QStringLiteral("ms"), QStringLiteral("5000")},
        {QStringLiteral("pickup-entry"),
         QStringLiteral("Entry name of the zipped pickup list (default \"-\")."),
         QStringLiteral("name"), QStringLiteral("-")},
        {QStringLiteral("trace"),
         QStringLiteral("Note every request in the inbox folder \"requests\".")},
        {QStringLiteral("image-servers"),
         QStringLiteral("Image servers the lab names, /is1/ ... (default 1; 0: none)."),
         QStringLiteral("n"), QStringLiteral("1")},
        {QStringLiteral("upload-user"), QStringLiteral("Login of picture posts."),
         QStringLiteral("name"), QStringLiteral("ovo-upload")},
        {QStringLiteral("upload-password"), QStringLiteral("Password of picture posts."),
         QStringLiteral("password"), QStringLiteral("demo-upload")},
        {QStringLiteral("fail-uploads"),
         QStringLiteral("The next n picture posts fail with HTTP 500."), QStringLiteral("n"),
         QStringLiteral("0")},
        {QStringLiteral("pass-uploads"),
         QStringLiteral("The first n picture posts pass before --fail-uploads counts."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("fail-image-server"),
         QStringLiteral("Picture posts to image server k always fail with HTTP 500."),
         QStringLiteral("k"), QStringLiteral("0")},
        {QStringLiteral("heartbeat-answer"),
         QStringLiteral("What heartBeat.php answers: the next interval (default 5)."),
         QStringLiteral("text"), QStringLiteral("5")},
        {QStringLiteral("refuse-contingents"),
         QStringLiteral("Every contingent is exhausted: contingent.php answers \"status=0\", "
                        "callContingent a status other than 0.")},
        {QStringLiteral("refuse-vouchers"),
         QStringLiteral("No voucher is accepted: addVoucherInfos answers a status other than 0.")},
    });
    // process prints help or an option error and ends the program itself.
    parser.process(app);

    TLabOptions options;
    // Relative folders are resolved against the working directory at start.
    options.DataFolder = QDir(parser.value(QStringLiteral("data"))).absolutePath();
    options.InboxFolder = QDir(parser.value(QStringLiteral("inbox"))).absolutePath();
    options.PickupEntry = parser.value(QStringLiteral("pickup-entry"));
    options.Trace = parser.isSet(QStringLiteral("trace"));
    options.Strict = parser.isSet(QStringLiteral("strict"));
    // A negative or non-numeric count becomes 0, that is, no image servers.
    options.ImageServers = std::max(0, parser.value(QStringLiteral("image-servers")).toInt());
    // The login is kept as UTF-8 bytes, which LoginMatches compares exactly.
    options.UploadLogin = {parser.value(QStringLiteral("upload-user")).toUtf8(),
                           parser.value(QStringLiteral("upload-password")).toUtf8()};
    options.Scripts.HeartbeatAnswer = parser.value(QStringLiteral("heartbeat-answer")).toUtf8();
    options.Scripts.RefuseContingents = parser.isSet(QStringLiteral("refuse-contingents"));
    options.Scripts.RefuseVouchers = parser.isSet(QStringLiteral("refuse-vouchers"));
    // The inbox folder exists before the service is built on it.
    QDir().mkpath(options.InboxFolder);
    TLabService service(options);
    // Faults are configured only with --fault. A mode that Configure rejects ends the program with
    // status 2, and a non-numeric count becomes 0.
    if (parser.isSet(QStringLiteral("fault"))
        && !service.Faults().Configure(parser.value(QStringLiteral("fault")),
                                       parser.value(QStringLiteral("fault-count")).toInt(),
                                       parser.value(QStringLiteral("fault-path")),
                                       parser.value(QStringLiteral("delay-ms")).toInt())) {
        std::fprintf(stderr, "ovo-labd: unknown fault %s\n",
                     qPrintable(parser.value(QStringLiteral("fault"))));
        return 2;
    }
    // Always configured. The defaults of 0 leave picture posts undisturbed.
    service.Faults().ConfigureUploads(parser.value(QStringLiteral("fail-uploads")).toInt(),
                                      parser.value(QStringLiteral("fail-image-server")).toInt(),
                                      parser.value(QStringLiteral("pass-uploads")).toInt());

    const int requestSeconds = parser.value(QStringLiteral("request-timeout")).toInt();
    // A non-positive or non-numeric timeout falls back to DefaultRequestSeconds.
    TWireServer server(requestSeconds > 0 ? requestSeconds : DefaultRequestSeconds);
    // The certificate is checked before binding. An unset --tls-key gives an empty path, which
    // fails here with status 1.
    if (parser.isSet(QStringLiteral("tls-cert"))
        && !server.UseCertificate(parser.value(QStringLiteral("tls-cert")),
                                  parser.value(QStringLiteral("tls-key")))) {
        std::fprintf(stderr, "ovo-labd: the certificate or its key cannot be used\n");
        return 1;
    }
    // Without a certificate, this leaves every connection closed unanswered.
    if (parser.isSet(QStringLiteral("tls-only")))
        server.RefusePlain();
    // The handlers are registered before the port is bound.
    service.Serve(server);

    const std::string host = parser.value(QStringLiteral("host")).toStdString();
    const int wanted = parser.value(QStringLiteral("port")).toInt();
    const int port = server.Bind(host, wanted);
    // The error shows the port that was asked for, which is 0 when a free one was wanted.
    if (port <= 0) {
        std::fprintf(stderr, "ovo-labd: cannot listen on %s:%d\n", host.c_str(), wanted);
        return 1;
    }
    if (server.ServesPlain() && server.ServesTls())
        std::printf("ovo-labd listening on http://%s:%d/ and https://%s:%d/\n", host.c_str(), port,
                    host.c_str(), port);
    else
        std::printf("ovo-labd listening on %s://%s:%d/\n", server.ServesTls() ? "https" : "http",
                    host.c_str(), port);
    // Flushed so that a process reading the output learns the chosen port at once.
    std::fflush(stdout);

    std::atomic_bool stopping{false};
    // The waiter copies the signal set. On a signal it stops the service and then the server,
    // which makes listen_after_bind return.
    std::thread waiter([&server, &service, &stopping, signals] {
        int received = 0;
        sigwait(&signals, &received);
        stopping = true;
        service.Stop();
        server.stop();
    });
    // Blocks until the server is stopped.
    server.listen_after_bind();
    // If listening ended without a signal, the waiter is still in sigwait. The blocked SIGTERM
    // sent to its own thread lets sigwait return.
    if (!stopping) {
        stopping = true;
        pthread_kill(waiter.native_handle(), SIGTERM);
    }
    // Joined before returning, so the server and service outlive the thread that uses them.
    waiter.join();
    return 0;
}
