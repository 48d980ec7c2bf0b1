/*
 * Carries out the tool's commands on an order file. Each command builds a TOrderSession and loads
 * the order through LoadOrder, then either prices it or resolves countries and methods with the
 * lab and hands the order to the shared transmission controller. SendCommand attaches a
 * TConsoleView for the upload and installs Ctrl+C handling through TInterruptible. Before sending,
 * it stores the order file's absolute path under OrderTool/BrokenOrderFile, and clears it once the
 * order is sent or when no resume record remains, so resume can find the file. WatchCommand runs
 * SendCommand on each sub-folder with output sent to the folder's log, then moves the folder to
 * done or failed.
 */
#include "UOrderCommands.h"

#include "UCardPrompt.h"
#include "UConsoleView.h"
#include "UOrderResolution.h"
#include "UOrderSession.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/USettings.h"
#include "ordering/UOrderFile.h"
#include "ordering/UOrderPriceReport.h"
#include "transmission/UQX4.h"
#include "transmission/UResumeRecord.h"
#include "transmission/UTransmissionController.h"
#include "transmission/UTransmissionOrder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace ovo {

namespace {

const QString ToolSection = QStringLiteral("OrderTool");
const QString BrokenKey = QStringLiteral("BrokenOrderFile");

// Writes the text as UTF-8 and flushes at once, so the line reaches the stream before later output
// on the other stream or before WithOutputTo swaps the descriptors.
void Say(std::FILE* out, const QString& text)
{
    std::fprintf(out, "%s\n", text.toUtf8().constData());
    std::fflush(out);
}

// The order file read and its pictures in the session's list; a refusal otherwise.
std::optional<TOrderFile> LoadOrder(const QString& path, TOrderSession& session, std::FILE* err)
{
    // Checked before the file is read, so a missing catalogue is reported whatever the file
    // contains.
    if (!session.CatalogueLoaded()) {
        Say(err, QStringLiteral("No catalogue of the dealer is there yet: start the program "
                                "once so that it loads the lab's formats and prices."));
        return std::nullopt;
    }
    TOrderFileReading reading = ReadOrderFile(path);
    if (!reading.Order) {
        Say(err, path + QStringLiteral(": ") + reading.Error.Text());
        return std::nullopt;
    }
    // ApplyOrderFile puts the file's pictures into the session's order list; a non-empty optional
    // is its refusal and nothing further is taken from the file.
    if (const auto error = ApplyOrderFile(*reading.Order, *session.OrderList)) {
        Say(err, path + QStringLiteral(": ") + error->Text());
        return std::nullopt;
    }
    // Customer, delivery address and account are copied into the wizard only after the pictures
    // are in the list; when the file gives no account, the wizard's account stays as the session
    // left it.
    TOrderWizardData& wizard = session.Wizard;
    wizard.Customer = reading.Order->Customer;
    wizard.AlternateDelivery = reading.Order->AlternateDelivery;
    wizard.Delivery = reading.Order->Delivery;
    if (reading.Order->Account)
        wizard.Account = *reading.Order->Account;
    return reading.Order;
}

// The lab's methods and countries for the order; false with the reason said.
bool Resolve(const TOrderFile& file, TOrderSession& session, const TToolOptions& options,
             std::FILE* err)
{
    // Weight and goods total come from the list just loaded, so LoadOrder must have run first;
    // they go to the lab's delivery method lookup.
    const TOrderChoices choices{file.DeliveryMethod, file.PaymentMethod, session.Weight(),
                                session.GoodsTotal()};
    // The card source is called only when the chosen payment method needs a card. Without a person
    // at stdin it yields nothing, and ResolveOrder then refuses the card method.
    const TCardSource card = [&]() -> std::optional<TWizardCard> {
        if (!options.Interactive)
            return std::nullopt;
        return PromptCard(stdin, stderr);
    };
    if (const auto refused = ResolveOrder(session.Wizard, choices, session.Fees, card)) {
        Say(err, refused->Text());
        return false;
    }
    return true;
}

// An empty name deletes the key. Any other name is stored as an absolute path, so resume finds the
// file from another working directory. Sync writes the change out at once.
void NoteBrokenOrder(const QString& orderFile)
{
    TSettingsTree tree;
    if (orderFile.isEmpty())
        tree.DeleteKey(ToolSection, BrokenKey);
    else
        tree.WriteString(ToolSection, BrokenKey, QFileInfo(orderFile).absoluteFilePath());
    tree.Sync();
}

// SIGINT and SIGTERM: the transmission sees it at its next events.
extern "C" void Interrupt(int)
{
    // Only an atomic store happens here; cancelling is left to ProcessEvents and to the loops that
    // poll the flag.
    TConsoleView::Interrupted = true;
}

// Ctrl+C cancels while this lives; what was installed before comes back.
class TInterruptible {
public:
    // The previous handlers come from std::signal's return values, and the destructor puts them
    // back. In watch, SendCommand's instance nests inside WatchCommand's, and the inner destructor
    // reinstalls Interrupt for the outer.
    TInterruptible()
        : SavedInt(std::signal(SIGINT, Interrupt))
        , SavedTerm(std::signal(SIGTERM, Interrupt))
    {
    }
    ~TInterruptible()
    {
        std::signal(SIGINT, SavedInt);
        std::signal(SIGTERM, SavedTerm);
    }
    TInterruptible(const TInterruptible&) = delete;
    TInterruptible& operator=(const TInterruptible&) = delete;

private:
    void (*SavedInt)(int);
    void (*SavedTerm)(int);
};

// Runs `work` with stdout and stderr going to the file; both come back afterwards.
template <typename Work> int WithOutputTo(const QString& fileName, Work work)
{
    // If the log cannot be opened, the work runs with output going where it already goes.
    std::FILE* log = std::fopen(fileName.toLocal8Bit().constData(), "w");
    if (!log)
        return work();
    // Flushed before the swap, so text buffered earlier does not land in the log.
    std::fflush(stdout);
    std::fflush(stderr);
    // Copies of the original descriptors are kept; dup2 then points both descriptors at the log,
    // which also catches code that writes to the descriptors directly.
    const int keptOut = dup(fileno(stdout));
    const int keptErr = dup(fileno(stderr));
    dup2(fileno(log), fileno(stdout));
    dup2(fileno(log), fileno(stderr));
    const int result = work();
    // Flushed again so that everything the work buffered reaches the log and not the restored
    // terminal.
    std::fflush(stdout);
    std::fflush(stderr);
    // The saved copies are restored and then closed; the FILE* streams were never reopened, so
    // they continue on the original targets.
    dup2(keptOut, fileno(stdout));
    dup2(keptErr, fileno(stderr));
    close(keptOut);
    close(keptErr);
    std::fclose(log);
    return result;
}

} // namespace

int PriceCommand(const QString& orderFile, const TToolOptions& options)
{
    // Pricing asks no questions and sends nothing. The report comes from the catalogue, the loaded
    // items, the hidden options, the fees and the wizard entries taken from the file.
    TOrderSession session;
    const std::optional<TOrderFile> file = LoadOrder(orderFile, session, stderr);
    if (!file)
        return ExitRefused;
    const TOrderGoods goods{OrderFormats(Catalogue()), OrderItems(*session.OrderList),
                            &session.HiddenOptions, &session.Fees};
    const TOrderPriceReport report =
        MakePriceReport(goods, OrderPrices(Catalogue(), goods, session.Wizard));
    // With --json the report is printed as an indented JSON document, otherwise as a text table;
    // both go to stdout and the result is ExitDone.
    if (options.Json)
        std::fprintf(stdout, "%s", QJsonDocument(PriceReportJson(report)).toJson().constData());
    else
        std::fprintf(stdout, "%s", PriceReportTable(report).toUtf8().constData());
    return ExitDone;
}

int SendCommand(const QString& orderFile, const TToolOptions& options, bool resume)
{
    // Created before the session; its Unanswered list is read after the send to tell a question
    // nobody answered apart from other failures.
    TConsoleQuestions questions(options.Policy, options.Interactive, stdin, stderr);
    TOrderSession session;
    const std::optional<TOrderFile> file = LoadOrder(orderFile, session, stderr);
    if (!file)
        return ExitRefused;
    // Resolving talks to the lab. An unavailable service and any other exception both end as
    // ExitServerFailure with the message, while a refusal ends as ExitRefused.
    try {
        if (!Resolve(*file, session, options, stderr))
            return ExitRefused;
    } catch (const EServiceTemporaryUnavailableException& error) {
        Say(stderr, QString::fromUtf8(error.what()));
        return ExitServerFailure;
    } catch (const std::exception& error) {
        Say(stderr, QString::fromUtf8(error.what()));
        return ExitServerFailure;
    }

    TTransmissionController& controller = Transmission();
    // The controller is shared, so the mode is reset first; otherwise a resume in the same
    // process, as in watch, would carry over into the next send.
    controller.ResumeMode = false;
    if (resume) {
        // Resume needs the record with the TAN and order id of the broken upload; without one
        // nothing is sent.
        const std::optional<TResumeRecord> record = FindResumeRecord();
        if (!record) {
            Say(stderr, QStringLiteral("No broken transmission to resume."));
            return ExitRefused;
        }
        controller.ResumeMode = true;
        controller.ResumeTan = record->Tan;
        controller.ResumeOrderId = record->OrderId;
    }
    TTransmissionOrder order;
    session.FillOrder(order);
    // Bars are redrawn in place only when stdout is a terminal; under watch it is the log file, so
    // plain lines are written.
    TConsoleView view(stdout, isatty(fileno(stdout)) != 0);
    controller.Attach(&view);
    // From here until the function returns, Ctrl+C sets the flag instead of ending the process.
    const TInterruptible interruptible;
    // Noted before the upload begins, so a send that ends by any failure still leaves the path for
    // resume.
    NoteBrokenOrder(orderFile);
    bool sent = false;
    QString failure;
    try {
        sent = controller.PrepareAndSend(order);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Finish ends the bars' line before messages follow, and the view is detached before it goes
    // out of scope.
    view.Finish();
    controller.Attach(nullptr);
    if (sent) {
        NoteBrokenOrder(QString());
        Say(stdout,
            QStringLiteral("ORDER TAN=%1 ORDERID=%2").arg(controller.Tan, controller.OrderId));
        return ExitDone;
    }
    // Without a resume record there is nothing to take up, so the noted order file is dropped as
    // well.
    if (!FindResumeRecord())
        NoteBrokenOrder(QString());
    // Checked before the abort and interrupt flags, so a question left unanswered is reported as
    // such rather than as a plain cancel.
    if (!questions.Unanswered.isEmpty()) {
        Say(stderr, QStringLiteral("Not sent: a question needs an answer; run at a terminal or "
                                   "give --yes or --no."));
        return ExitCancelled;
    }
    // Either the controller's own abort or the signal flag counts as cancelled. The resume hint is
    // added only when a resume record exists.
    if (controller.AbortFlag.load() || TConsoleView::Interrupted.load()) {
        Say(stderr,
            QStringLiteral("Cancelled.")
                + (FindResumeRecord() ? QStringLiteral(" Continue it with: ovo-order resume")
                                      : QString()));
        return ExitCancelled;
    }
    // Any other failure is a server failure, with the exception text when one was caught, e.g.
    // "Not sent: " plus what(), then the resume hint on its own line.
    Say(stderr, QStringLiteral("Not sent")
                    + (failure.isEmpty() ? QString() : QStringLiteral(": ") + failure)
                    + (FindResumeRecord() ? QStringLiteral("\nContinue it with: ovo-order resume")
                                          : QString()));
    return ExitServerFailure;
}

QString BrokenOrderFile()
{
    // Reads the path that NoteBrokenOrder stored; the result is empty when the key is absent.
    const TSettingsTree tree;
    return tree.ReadString(ToolSection, BrokenKey, QString());
}

namespace {

// Moves the order folder below `target`, under a free name.
bool MoveFolder(const QString& folder, const QString& target)
{
    // mkpath creates done or failed on first use. Names are tried as name, name-2, name-3 and so
    // on; with order1 and order1-2 taken, the folder becomes order1-3.
    QDir().mkpath(target);
    const QString name = QFileInfo(folder).fileName();
    QString destination = QDir(target).filePath(name);
    for (int suffix = 2; QFileInfo::exists(destination); ++suffix)
        destination = QDir(target).filePath(name + QStringLiteral("-%1").arg(suffix));
    return QDir().rename(folder, destination);
}

} // namespace

int WatchCommand(const QString& folder, const TToolOptions& options)
{
    const QDir watched(folder);
    if (!watched.exists()) {
        Say(stderr, folder + QStringLiteral(": no such folder"));
        return ExitUsage;
    }
    // Cleared once at the start, so an interrupt left over from before does not stop the first
    // round.
    TConsoleView::Interrupted = false;
    const TInterruptible interruptible;
    int failures = 0;
    for (;;) {
        // Each round takes the folders in name order. done and failed are the tool's own targets,
        // and folders without an order.json are skipped and looked at again next round.
        const QStringList orders = watched.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : orders) {
            if (name == QLatin1String("done") || name == QLatin1String("failed"))
                continue;
            const QString orderFolder = watched.filePath(name);
            const QString orderFile = QDir(orderFolder).filePath(QStringLiteral("order.json"));
            if (!QFileInfo::exists(orderFile))
                continue;
            Say(stdout, QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char(' ') + name
                            + QStringLiteral(": sending"));
            // The order's own log beside it: what a person would have seen on the page.
            TToolOptions quiet = options;
            // Output goes to the log and no one answers there, so card prompts are off and a card
            // payment is refused instead.
            quiet.Interactive = false;
            const int result =
                WithOutputTo(QDir(orderFolder).filePath(QStringLiteral("ovo-order.log")),
                             [&] { return SendCommand(orderFile, quiet, false); });
            // Any result other than ExitDone, a refusal included, counts as a failure and moves
            // the folder to failed.
            const bool done = result == ExitDone;
            failures += done ? 0 : 1;
            const QString target =
                watched.filePath(done ? QStringLiteral("done") : QStringLiteral("failed"));
            // The path printed is where the log will be after the move, e.g. "order7: failed, see
            // FOLDER/failed/order7/ovo-order.log".
            Say(stdout,
                name + (done ? QStringLiteral(": sent") : QStringLiteral(": failed, see "))
                    + (done ? QString()
                            : QDir(target).filePath(name + QStringLiteral("/ovo-order.log"))));
            if (!MoveFolder(orderFolder, target))
                Say(stderr, name + QStringLiteral(": could not be moved to ") + target);
            // An interrupt stops once the current order has been sent or failed and moved; later
            // folders wait for another run.
            if (TConsoleView::Interrupted.load())
                break;
        }
        if (options.Once || TConsoleView::Interrupted.load())
            break;
        // Waits PollSeconds in 100 ms steps, e.g. 10 seconds as 100 sleeps, so Ctrl+C ends the
        // wait within about a tenth of a second.
        for (int waited = 0; waited < options.PollSeconds * 10 && !TConsoleView::Interrupted.load();
             ++waited)
            QThread::msleep(100);
        if (TConsoleView::Interrupted.load())
            break;
    }
    // The failure count is kept across rounds, so one failed order in any round ends the whole
    // watch with ExitServerFailure.
    return failures == 0 ? ExitDone : ExitServerFailure;
}

} // namespace ovo
