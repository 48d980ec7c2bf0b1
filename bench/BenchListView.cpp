// Drawing the order list while the user scrolls through 5,000 items: every frame paints one
// screenful of the list's viewport (800 x 600, offscreen) into an image, as the backing store
// would. Goal: under 16 ms per frame. A run of a benchmark is one full scroll through the list;
// frame_ms is the mean per frame, max_frame_ms the slowest frame of the run; the _cpu_ counters
// the same in processor time.
//
//   ovo-bench-listview [benchmark flags]
//
// Thumbnails are 120 x 80 or 80 x 120 (the demo dealer's size), one distinct picture per item,
// so that the thumbnail cache sees what a real list gives it; a quarter of the items are
// turned, a third printed uncropped on their paper.
#include "BenchHome.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "ordering/UOrderList.h"
#include "platform/UFolders.h"
#include "shell/ui/UOvoListView.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using namespace ovo;

constexpr int Items = 5000;
const QSize Screen(800, 600);

struct TWorld {
    TSettings Settings;
    std::unique_ptr<TOrderList> List;
    std::unique_ptr<TOvoListView> View;
};
TWorld* World = nullptr;

QImage Thumbnail(int n)
{
    const bool upright = n % 3 == 0;
    QImage image(upright ? QSize(80, 120) : QSize(120, 80), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), image.height());
    gradient.setColorAt(0, QColor::fromHsv(n * 37 % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv(n * 53 % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    return image;
}

void Build()
{
    World = new TWorld;
    World->List = std::make_unique<TOrderList>(World->Settings, [](const QStringList& paths) {
        std::vector<TOpenedPicture> opened;
        for (const QString& path : paths) {
            const int n =
                path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).toInt();
            const QImage thumbnail = Thumbnail(n);
            opened.push_back({thumbnail.size() * 25, thumbnail, QString()});
        }
        return opened;
    });
    QStringList files;
    for (int n = 0; n < Items; ++n)
        files << QStringLiteral("/pictures/%1.jpg").arg(n);
    World->List->CreateItems(files, false, 1, QStringLiteral("10"), true, -1);
    for (int n = 0; n < Items; ++n) {
        TNodeStructure& item = World->List->Item(n);
        if (n % 4 == 1)
            item.Rotation = 90;
        if (n % 3 == 2) {
            item.CropActive = false;
            item.ComputePrintSize();
        }
    }
    World->List->Selected = {0};
    Q_EMIT World->List->Changed();
    World->View = std::make_unique<TOvoListView>(*World->List);
    World->View->resize(Screen);
    World->View->show();
    QApplication::processEvents();
}

// Scrolls from the top to the end by `step` pixels a frame, painting every frame.
void Scroll(benchmark::State& state, TOvoListView::TViewStyle view, bool byPage)
{
    TOvoListView& list = *World->View;
    list.SetView(view);
    QApplication::processEvents();
    QScrollBar& bar = *list.verticalScrollBar();
    const int step = byPage ? bar.pageStep()
                            : (view == TOvoListView::TViewStyle::Tiles ? list.CellSize().height()
                                                                       : list.RowHeight());
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    double total = 0, slowest = 0, totalCpu = 0, slowestCpu = 0;
    long frames = 0;
    for (auto _ : state) {
        for (int position = 0; position <= bar.maximum(); position += step) {
            const auto start = std::chrono::steady_clock::now();
            const std::clock_t startCpu = std::clock();
            bar.setValue(position);
            list.viewport()->render(&frame);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            const double cpuMs = 1000.0 * double(std::clock() - startCpu) / CLOCKS_PER_SEC;
            total += ms;
            slowest = std::max(slowest, ms);
            totalCpu += cpuMs;
            slowestCpu = std::max(slowestCpu, cpuMs);
            ++frames;
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["frame_ms"] = total / double(frames);
    state.counters["max_frame_ms"] = slowest;
    // On a busy machine the wall clock also counts other processes' turns.
    state.counters["frame_cpu_ms"] = totalCpu / double(frames);
    state.counters["max_frame_cpu_ms"] = slowestCpu;
}

void TilesByRow(benchmark::State& state)
{
    Scroll(state, TOvoListView::TViewStyle::Tiles, false);
}
void TilesByPage(benchmark::State& state)
{
    Scroll(state, TOvoListView::TViewStyle::Tiles, true);
}
void DetailsByPage(benchmark::State& state)
{
    Scroll(state, TOvoListView::TViewStyle::Details, true);
}

// A change of the list (copies of the selection) resets the model: layout, selection and the
// next frame.
void ChangeAndRepaint(benchmark::State& state)
{
    TOvoListView& list = *World->View;
    list.SetView(TOvoListView::TViewStyle::Tiles);
    QImage frame(list.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int copies = 1;
    World->List->Selected.clear();
    for (int n = 0; n < Items; n += 2)
        World->List->Selected.append(n);
    for (auto _ : state) {
        World->List->SetCopiesOfSelected(copies++ % 5 + 1);
        list.viewport()->render(&frame);
    }
}

BENCHMARK(TilesByRow)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(TilesByPage)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(DetailsByPage)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeAndRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The catalogue lives in the user's documents: never the real ones.
    QTemporaryDir home;
    if (!UseTemporaryHome(home))
        return 1;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // The demo dealer's tiles, with the paper shown around uncropped prints.
    QFile locale(home.path() + QStringLiteral("/locale.inf"));
    if (locale.open(QIODevice::WriteOnly)) {
        const QString text = QStringLiteral("\uFEFF[SETTINGS]\r\nPAPERCROPPING=0\r\n"
                                            "CS_THUMBNAILWIDTH=120\r\nCS_THUMBNAILHEIGHT=120\r\n");
        locale.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        locale.close();
    }
    QFile formats(DataFolder(QStringLiteral("net")) + QStringLiteral("Formate.inf"));
    if (formats.open(QIODevice::WriteOnly)) {
        formats.write("[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
                      "pgroup=1\r\n");
        formats.close();
    }
    Individualization(true);
    Catalogue().LoadCatalogue();
    Build();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World->View.reset();
    World->List.reset();
    delete World;
    return 0;
}
