// ovo-test-transmit: sends one order of the given pictures through the transmission controller,
// in the environment it inherits (home, dealer files, language), so that a test can kill it
// and start it again. A resume record left by an earlier run is taken up.
//   ovo-test-transmit picture...      ovo-test-transmit @list-file (one path a line)
// Prints the log, then "ORDER TAN=<tan> ORDERID=<id>" and exits 0 when the lab confirmed it.
#include "DemoOrder.h"
#include "TestHelpers.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "pictures/UImagingToolkit.h"
#include "transmission/UResumeRecord.h"
#include "transmission/UTransmissionController.h"
#include "transmission/UTransmissionView.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <vector>

using namespace ovo;
using ovo::test::DemoCustomer;
using ovo::test::DemoItem;

namespace {

void Print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout); // the test reads while the driver runs, and may kill it any time
}

class TPrintingView : public TTransmissionView {
public:
    void Log(const QString& line) override { Print(line); }
    void SetOverall(int, int) override {}
    void SetFile(qint64, qint64) override {}
    void SetEta(const QString&) override {}
    void SetButtonsEnabled(bool) override {}
    void ProcessEvents() override {}
};

QStringList Pictures(const QStringList& arguments)
{
    QStringList paths;
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QLatin1Char('@'))) {
            paths.append(argument);
            continue;
        }
        QFile list(argument.mid(1));
        if (!list.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : list.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                paths.append(QString::fromUtf8(line.trimmed()));
    }
    return paths;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList paths = Pictures(application.arguments().mid(1));
    if (paths.isEmpty()) {
        Print(QStringLiteral("usage: ovo-test-transmit picture... | @list-file"));
        return 2;
    }

    TSettings settings;
    SetQX4Context({&settings,
                   [] { return QStringLiteral("DE"); },
                   [] { return QStringLiteral("EUR"); },
                   [] { return QStringLiteral("erika@example.org"); },
                   {}});
    QX4Transport().TimeoutSeconds = 30;
    if (!Catalogue().LoadCatalogue()) {
        Print(QStringLiteral("the demo catalogue cannot be read"));
        return 2;
    }

    std::vector<std::unique_ptr<TNodeStructure>> items;
    TTransmissionOrder order;
    try {
        InitImaging();
        for (const QString& path : paths) {
            items.push_back(DemoItem(path, QStringLiteral("103"), 1)); // the demo's 10 x 15
            order.Items.append(items.back().get());
        }
    } catch (const std::exception& error) {
        Print(QStringLiteral("a picture cannot be read: ") + QString::fromUtf8(error.what()));
        return 2;
    }
    TOrderWizardData& wizard = order.Wizard;
    wizard.Customer = DemoCustomer();
    wizard.DeliveryMethod = {QStringLiteral("1"), QStringLiteral("Versand"), 1, {}, false};
    wizard.PaymentMethod = {QStringLiteral("2"), QStringLiteral("Rechnung"), 2, {}, false};
    order.Formats = Catalogue().Formats();
    order.Settings = &settings;
    order.Currency = QStringLiteral("EUR");
    order.Language = QStringLiteral("DE");
    order.Optimizer = false; // every picture reaches the lab byte for byte

    // A lab that no longer knows the resumed order is answered Yes: sent as a new order.
    test::TScriptedAnswerer answerer;
    answerer.Answer = mrYes;
    TPrintingView view;
    TTransmissionController& controller = Transmission();
    controller.Attach(&view);
    if (const auto record = FindResumeRecord()) {
        Print(QStringLiteral("RESUME TAN=%1 ORDERID=%2").arg(record->Tan, record->OrderId));
        controller.ResumeMode = true;
        controller.ResumeTan = record->Tan;
        controller.ResumeOrderId = record->OrderId;
    }

    bool sent = false;
    try {
        sent = controller.PrepareAndSend(order);
    } catch (const std::exception& error) {
        Print(QStringLiteral("FAILED: ") + QString::fromUtf8(error.what()));
    }
    for (const auto& question : answerer.Asked)
        Print(QStringLiteral("ASKED: ") + question.Text);
    if (!sent)
        return 1;
    Print(QStringLiteral("ORDER TAN=%1 ORDERID=%2").arg(controller.Tan, controller.OrderId));
    return 0;
}
