// The order wizard's transmission page sending N camera pictures (6 MP, prepared by the
// transmission optimizer) to an ovo-labd on 127.0.0.1 (strict), while a timer on the window's
// thread measures how long the event loop goes without turning. Goal: no stall of 50 ms or
// more, so that the window repaints and its cancel button answers throughout. A second run
// presses cancel halfway and measures how long the page takes to close.
//
//   ovo-bench-wizard-stall [--pictures=N] [benchmark flags]      (default 200)
#include "BenchRun.h"
#include "CameraJpeg.h"
#include "DemoOrder.h"
#include "LabServer.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "environment/ui/UModal.h"
#include "ordering/ui/UDOWTransmission.h"
#include "pictures/UImagingToolkit.h"
#include "transmission/ULisManager.h"
#include "transmission/UQX4.h"
#include "transmission/UTransmissionController.h"
#include "transmission/UTransmissionOrder.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace ovo;
using vips::VImage;

int Pictures = 200;
test::TTempEnvironment* Env = nullptr;
test::TLabServer* Lab = nullptr;
TSettings* Settings = nullptr;
QStringList Files;

VImage CameraPicture(int width, int height)
{
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy.extract_band(0);
    const VImage y = xy.extract_band(1);
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 10.0));
    return (VImage::bandjoin({x.linear(200.0 / width, 30.0), y.linear(180.0 / height, 40.0),
                              (x + y).linear(120.0 / (width + height), 90.0)})
            + noise)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// One camera picture, made distinct per file by a comment segment after the start marker:
// equal pictures would go to the lab once.
void MakePictures()
{
    const QByteArray jpeg = test::JpegBytes(CameraPicture(3000, 2000), 92);
    for (int i = 0; i < Pictures; ++i) {
        const QByteArray text = QByteArray::number(i).rightJustified(6, '0');
        QByteArray comment("\xFF\xFE", 2);
        comment.append(char(0)).append(char(text.size() + 2)).append(text);
        Files.append(Env->WriteFile(QStringLiteral("pictures/IMG_%1.JPG").arg(i),
                                    jpeg.left(2) + comment + jpeg.mid(2)));
    }
}

void SetUpDealer()
{
    test::InstallLabDealer(*Env, Lab->Url());
    ResetIndividualization();
    ResetLanguageManager();
    ResetQX4Manager();
    SetQX4Context({Settings,
                   [] { return QStringLiteral("DE"); },
                   [] { return QStringLiteral("EUR"); },
                   [] { return QStringLiteral("erika@example.org"); },
                   {}});
    Catalogue().LoadCatalogue();
    InitImaging();
}

struct TRun {
    QMap<QString, int> StallsByStep; // the log line shown when the loop stalled
    qint64 LongestStallMs = 0;
    int StallsOver50 = 0;
    qint64 CancelToCloseMs = -1;
    bool Sent = false;
};

// The page sends every picture; with cancelAt above 0 cancel is pressed once that many are
// prepared.
TRun Send(int cancelAt)
{
    std::vector<std::unique_ptr<TNodeStructure>> items;
    for (const QString& file : Files)
        items.push_back(test::DemoItem(file, QStringLiteral("103"), 1));
    TOrderWizardData data;
    data.Customer = test::DemoCustomer();
    data.DeliveryMethod = {QStringLiteral("1"), QStringLiteral("Versand"), 1, {}, false};
    data.PaymentMethod = {QStringLiteral("2"), QStringLiteral("Rechnung"), 2, {}, false};
    TWizardHost host;
    host.Settings = Settings;
    host.FillOrder = [&](TTransmissionOrder& order) {
        for (const auto& item : items)
            order.Items.append(item.get());
        order.Formats = Catalogue().Formats();
        order.Settings = Settings;
        order.Currency = QStringLiteral("EUR");
        order.Language = QStringLiteral("DE");
        order.Optimizer = true;
    };
    TDOWTransmission page(data, host);
    SetModalRunner([](QDialog& dialog) { return dialog.exec(); });

    TRun run;
    QElapsedTimer clock;
    QElapsedTimer cancelled;
    qint64 last = -1;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // The page's own start and end are not the loop's work.
        if (last >= 0 && page.isVisible()) {
            run.LongestStallMs = std::max(run.LongestStallMs, now - last);
            if (now - last >= 50) {
                ++run.StallsOver50;
                // Numbers and names vary per picture; the step is what is left.
                QString step = page.InfoBox->document()->lastBlock().text();
                step.replace(QRegularExpression(QStringLiteral("[0-9].*")), QString());
                ++run.StallsByStep[step];
            }
        }
        last = now;
        if (cancelAt > 0 && !cancelled.isValid() && page.ProgressBar1->value() >= cancelAt) {
            cancelled.start();
            page.btnAbort->click();
        }
    });
    clock.start();
    tick.start();
    page.ShowPage(1);
    tick.stop();
    if (cancelled.isValid())
        run.CancelToCloseMs = cancelled.elapsed();
    run.Sent = Transmission().Success;
    Transmission().Attach(nullptr);
    return run;
}

void Report(benchmark::State& state, const TRun& run, qint64 ms)
{
    state.SetIterationTime(double(ms) / 1000);
    state.counters["longest_stall_ms"] = double(run.LongestStallMs);
    state.counters["stalls_over_50ms"] = run.StallsOver50;
    state.counters["goal_ratio"] = double(run.LongestStallMs) / 50.0; // below 1: goal met
    if (run.CancelToCloseMs >= 0)
        state.counters["cancel_to_close_ms"] = double(run.CancelToCloseMs);
    for (auto step = run.StallsByStep.cbegin(); step != run.StallsByStep.cend(); ++step)
        std::fprintf(stderr, "  %3d stalls after \"%s\"\n", step.value(),
                     step.key().toUtf8().constData());
}

void BM_TransmissionPageSends(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const TRun run = Send(0);
        const qint64 ms = timer.elapsed();
        if (!run.Sent)
            state.SkipWithError("the lab did not confirm the order");
        Report(state, run, ms);
    }
}

void BM_TransmissionPageCancelsHalfway(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const TRun run = Send(std::max(Pictures / 2, 1));
        Report(state, run, timer.elapsed());
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Pictures = bench::PicturesFrom(argc, argv, 200);
    QApplication application(argc, argv);
    test::TTempEnvironment env;
    Env = &env;
    test::TLabServer::TOptions options;
    options.Strict = true;
    options.Trace = false;
    test::TLabServer lab(options);
    if (!lab.Running()) {
        std::fprintf(stderr, "ovo-labd did not start\n");
        return 1;
    }
    Lab = &lab;
    TSettings settings;
    Settings = &settings;
    SetUpDealer();
    MakePictures();
    bench::Once(benchmark::RegisterBenchmark("TransmissionPageSends", BM_TransmissionPageSends));
    bench::Once(benchmark::RegisterBenchmark("TransmissionPageCancelsHalfway",
                                             BM_TransmissionPageCancelsHalfway));
    const bool ok = bench::RunBenchmarks(argc, argv);
    ResetTransmission();
    ResetLisManager();
    ResetQX4Manager();
    return ok ? 0 : 2;
}
