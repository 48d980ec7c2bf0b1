// ovo-order: orders without a window, for studios, kiosks and scripts, on the dealer, settings
// and catalogue of the program.
#include "app/UOrderCommands.h"
#include "ordering/UOrderFile.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

using namespace ovo;

namespace {

const char* Summary =
    "Orders prints from the lab without the window.\n"
    "\n"
    "Commands:\n"
    "  price ORDER.json    the order as the price panel computes it (--json for scripts)\n"
    "  send ORDER.json     prepares and sends the order\n"
    "  resume [ORDER.json] continues a broken transmission (the last order sent when none)\n"
    "  watch FOLDER        sends every sub-folder holding an order.json and its pictures,\n"
    "                      then moves it to done/ or failed/ with its log\n"
    "  example             prints a complete order file\n"
    "\n"
    "Exit codes: 0 done, 1 wrong command line, 2 order refused (nothing sent),\n"
    "3 the lab or the line failed, 4 cancelled.\n";

} // namespace

int main(int argc, char* argv[])
{
    // The application object comes first, so arguments and the application name are set before
    // parsing.
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovo-order"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Summary));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This help and every field of an order file."));
    parser.addOption(help);
    // --poll takes a value with a default of 10; the other options are flags.
    parser.addOptions({
        {QStringLiteral("json"), QStringLiteral("price: the order as JSON.")},
        {QStringLiteral("yes"), QStringLiteral("Answer yes to every question the lab raises.")},
        {QStringLiteral("no"), QStringLiteral("Answer no to every question the lab raises.")},
        {QStringLiteral("once"), QStringLiteral("watch: the orders there now, then end.")},
        {QStringLiteral("poll"), QStringLiteral("watch: seconds between looks (default 10)."),
         QStringLiteral("seconds"), QStringLiteral("10")},
    });
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("price, send, resume, watch or example"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("ORDER.json or FOLDER"));
    // parse is used rather than process, so an unknown option is reported on stderr and answered
    // with ExitUsage by this code.
    if (!parser.parse(application.arguments())) {
        std::fprintf(stderr, "%s\n", parser.errorText().toUtf8().constData());
        return ExitUsage;
    }
    // Help prints the options and then every field of an order file, and ends with ExitDone.
    if (parser.isSet(help)) {
        std::printf("%s\nOrder file:\n%s\n", parser.helpText().toUtf8().constData(),
                    OrderFileHelp().toUtf8().constData());
        return ExitDone;
    }
    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    if (parser.isSet(QStringLiteral("yes")) && parser.isSet(QStringLiteral("no"))) {
        std::fprintf(stderr, "--yes and --no exclude each other\n");
        return ExitUsage;
    }
    TToolOptions options;
    options.Json = parser.isSet(QStringLiteral("json"));
    // With both flags excluded above, the policy is AlwaysYes, AlwaysNo, or Ask when neither is
    // given.
    options.Policy = parser.isSet(QStringLiteral("yes"))  ? TConsoleQuestions::AlwaysYes
                     : parser.isSet(QStringLiteral("no")) ? TConsoleQuestions::AlwaysNo
                                                          : TConsoleQuestions::Ask;
    // Interactive only when stdin is a terminal, so card prompts and questions can be answered;
    // piped or redirected input turns it off.
    options.Interactive = isatty(fileno(stdin)) != 0;
    options.Once = parser.isSet(QStringLiteral("once"));
    // The poll value is read as an integer and raised to at least 1: "0", "-5" or text that does
    // not parse all give one second.
    options.PollSeconds = std::max(1, parser.value(QStringLiteral("poll")).toInt());

    // True only for exactly `count` positional arguments, the command included; otherwise help
    // goes to stderr and the caller returns ExitUsage.
    const auto wants = [&](int count) {
        if (arguments.size() == count)
            return true;
        std::fprintf(stderr, "%s\n", parser.helpText().toUtf8().constData());
        return false;
    };
    // example ignores any further arguments.
    if (command == QLatin1String("example")) {
        std::printf("%s", OrderFileExample().toUtf8().constData());
        return ExitDone;
    }
    if (command == QLatin1String("price"))
        return wants(2) ? PriceCommand(arguments[1], options) : ExitUsage;
    if (command == QLatin1String("send"))
        return wants(2) ? SendCommand(arguments[1], options, false) : ExitUsage;
    if (command == QLatin1String("resume")) {
        // Without a file argument, resume takes the order file the last broken send noted; an
        // empty path means none was noted.
        const QString file = arguments.size() > 1 ? arguments[1] : BrokenOrderFile();
        if (file.isEmpty()) {
            std::fprintf(stderr, "No broken transmission of ovo-order to resume.\n");
            return ExitRefused;
        }
        return SendCommand(file, options, true);
    }
    if (command == QLatin1String("watch"))
        return wants(2) ? WatchCommand(arguments[1], options) : ExitUsage;
    // An unknown or missing command prints the help to stderr.
    std::fprintf(stderr, "%s\n", parser.helpText().toUtf8().constData());
    return ExitUsage;
}
