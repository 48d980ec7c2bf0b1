// Adding folders of camera-sized JPEGs to the order list, and the preview rule underneath it,
// against the library's thumbnail tool making 160-pixel thumbnails of the same files one
// after another. The ratios compare the order list with the tool. Goals: with stored previews
// at least 20 times faster than the tool; without, at most 0.6 of its time (the rule's batch
// decodes on a thread pool, one picture per core).
//
//   ovo-bench-imaging [--pictures=N] [benchmark flags]     (or OVO_BENCH_PICTURES=N)
//
// N pictures per set, 40 by default. Three sets of N files of about 8 MB each are written to a
// temporary folder: N = 1000 needs about 23 GB there (TMPDIR chooses the disk) and a quarter
// of an hour. Add --benchmark_repetitions=3 on a busy machine: the best run counts.
// Without the `vipsthumbnail` program (Debian: libvips-tools) the tool's own operation runs
// in-process instead, which spares it the process start.
#include "BenchRun.h"
#include "CameraJpeg.h"
#include "environment/USettings.h"
#include "ordering/UOrderList.h"
#include "pictures/UImagingToolkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using ovo::test::CameraPicture;

namespace {

using ovo::test::JpegBytes;
using ovo::test::PeakMegabytes;
using ovo::test::WithStamp;
using vips::VImage;

int Pictures = 40;
QTemporaryDir* Folder = nullptr;

struct TSet {
    const char* Name;
    int Width, Height;
    bool Stamp;
    QStringList Files;
};

// 4:3 cameras store 160 x 120 previews of the same proportions; 3:2 cameras store the same
// 160 x 120 with black bars, which the rule must not use.
TSet Sets[] = {
    {"4:3 with preview", 5664, 4248, true, {}},
    {"3:2 with 4:3 preview", 6000, 4000, true, {}},
    {"3:2 without preview", 6000, 4000, false, {}},
};

std::map<std::string, double> Seconds; // best run of each benchmark

void MakeSets()
{
    for (TSet& set : Sets) {
        const VImage picture = CameraPicture(set.Width, set.Height);
        QByteArray jpeg = JpegBytes(picture, 92);
        if (set.Stamp) {
            const VImage thumbnail = picture.thumbnail_image(
                160, VImage::option()->set("height", 120)->set("size", VIPS_SIZE_FORCE));
            jpeg = WithStamp(jpeg, JpegBytes(thumbnail, 80));
        }
        const QString folder = Folder->path() + QStringLiteral("/set%1/").arg(&set - Sets);
        QDir().mkpath(folder);
        for (int i = 0; i < Pictures; ++i) {
            const QString path = folder + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                std::exit(1);
            }
            set.Files << path;
        }
        std::printf("%-22s %d files of %d x %d, %.1f MB each\n", set.Name, Pictures, set.Width,
                    set.Height, jpeg.size() / 1048576.0);
    }
}

void Remember(const std::string& name, double seconds)
{
    const auto found = Seconds.find(name);
    if (found == Seconds.end() || seconds < found->second)
        Seconds[name] = seconds;
}

template <typename F> void Timed(benchmark::State& state, const std::string& name, F&& run)
{
    const long peakBefore = PeakMegabytes();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run(state);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        Remember(name, took.count());
    }
    state.counters["files"] = Pictures;
    state.counters["ms_per_file"] = Seconds[name] * 1000.0 / Pictures;
    state.counters["peak_MB_before"] = double(peakBefore);
    state.counters["peak_MB_after"] = double(PeakMegabytes());
}

// How long the window would stand still: the longest gap between two turns of a 5 ms timer
// while the batch is added.
class TStallMeter {
public:
    TStallMeter()
    {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            Longest = std::max(Longest, std::chrono::duration<double>(now - Last).count());
            Last = now;
        });
        Last = std::chrono::steady_clock::now();
        Timer.start();
    }
    ~TStallMeter() { Timer.stop(); }
    double Longest = 0; // seconds

private:
    QTimer Timer;
    std::chrono::steady_clock::time_point Last;
};

std::map<std::string, double> Stalls; // longest stall of each set's order list run, seconds

// The whole way of a batch into the order: items with 100-pixel thumbnails, opened four at a
// time on the pool while the event loop keeps turning.
void OrderList(benchmark::State& state, TSet* set)
{
    ovo::TSettings settings;
    double longest = 0;
    Timed(state, std::string(set->Name) + "/list", [&](benchmark::State& s) {
        ovo::TOrderList list(settings, ovo::PictureOpener(100));
        TStallMeter meter;
        if (list.AddPictures(set->Files) != set->Files.size())
            s.SkipWithError("pictures were refused");
        longest = meter.Longest;
        s.counters["peak_MB_with_items"] = double(PeakMegabytes());
    });
    Stalls[set->Name] = longest;
    state.counters["longest_stall_ms"] = longest * 1000;
}

// One after another, as the order list adds pictures; the peak is sampled as the run goes.
void PreviewRule(benchmark::State& state, TSet* set)
{
    Timed(state, std::string(set->Name) + "/rule", [&](benchmark::State& s) {
        int fromStamp = 0;
        for (int i = 0; i < set->Files.size(); ++i) {
            const ovo::TPreview preview = ovo::LoadPreview(set->Files[i], 160);
            fromStamp += preview.FromStamp ? 1 : 0;
            benchmark::DoNotOptimize(preview.Image.constBits());
            if ((i + 1) * 4 % set->Files.size() == 0)
                s.counters["peak_MB_at_" + std::to_string((i + 1) * 100 / set->Files.size())
                           + "pct"] = double(PeakMegabytes());
        }
        s.counters["from_stamp"] = fromStamp;
    });
}

void PreviewRulePool(benchmark::State& state, TSet* set)
{
    Timed(state, std::string(set->Name) + "/pool", [&](benchmark::State& s) {
        const std::vector<ovo::TPreviewResult> results = ovo::LoadPreviews(set->Files, 160);
        for (const ovo::TPreviewResult& result : results) {
            if (!result.Error.isEmpty())
                s.SkipWithError(qPrintable(result.Error));
        }
    });
}

void Peer(benchmark::State& state, TSet* set)
{
    const QString out = Folder->path() + QStringLiteral("/thumbnails/");
    QDir().mkpath(out);
    const QString tool = ovo::bench::ThumbnailTool();
    Timed(state, std::string(set->Name) + "/peer", [&](benchmark::State& s) {
        if (!tool.isEmpty()) {
            QStringList arguments{QStringLiteral("--size=160"),
                                  QStringLiteral("--output=") + out + QStringLiteral("%s.jpg")};
            arguments += set->Files;
            if (QProcess::execute(tool, arguments) != 0)
                s.SkipWithError("vipsthumbnail failed");
            return;
        }
        for (const QString& file : set->Files) {
            const VImage thumbnail = VImage::thumbnail(QFile::encodeName(file).constData(), 160);
            thumbnail.jpegsave(
                QFile::encodeName(out + QFileInfo(file).completeBaseName() + ".jpg").constData());
        }
    });
}

void Summary()
{
    std::printf("\n%-22s %10s %12s %12s %14s %9s %10s\n", "ms per file", "rule", "rule (pool)",
                "order list",
                ovo::bench::ThumbnailTool().isEmpty() ? "thumbnail()" : "vipsthumbnail", "ratio",
                "stall ms");
    for (const TSet& set : Sets) {
        const std::string name = set.Name;
        const double rule = Seconds[name + "/rule"];
        const double pool = Seconds[name + "/pool"];
        const double list = Seconds[name + "/list"];
        const double peer = Seconds[name + "/peer"];
        if (list == 0 || peer == 0)
            continue; // left out by a filter
        std::printf("%-22s %10.2f %12.2f %12.2f %14.2f %8.2fx %10.0f\n", set.Name,
                    rule * 1000 / Pictures, pool * 1000 / Pictures, list * 1000 / Pictures,
                    peer * 1000 / Pictures, peer / list, Stalls[name] * 1000);
    }
    const double stamped = Seconds["4:3 with preview/peer"] / Seconds["4:3 with preview/list"];
    const double bare = Seconds["3:2 without preview/list"] / Seconds["3:2 without preview/peer"];
    std::printf("\nadding to the order list with previews: %.1fx faster than the tool (goal >= "
                "20x)\n",
                stamped);
    std::printf("adding to the order list without previews: %.2f of the tool's time (goal <= "
                "0.6)\n",
                bare);
    std::printf("peak memory: %ld MB\n", PeakMegabytes());
}

} // namespace

int main(int argc, char** argv)
{
    Pictures = ovo::bench::PicturesFrom(argc, argv, 40);
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-bench-imaging-XXXXXX"));
    Folder = &folder;
    ovo::InitImaging();
    std::printf("peak memory at start: %ld MB\n", PeakMegabytes());
    MakeSets();
    std::printf("peak memory after making the pictures: %ld MB\n", PeakMegabytes());
    if (ovo::bench::ThumbnailTool().isEmpty())
        std::printf("vipsthumbnail not found (libvips-tools): timing thumbnail() in-process\n");

    for (TSet& set : Sets) {
        const std::string name = set.Name;
        for (auto [suffix, function] :
             {std::pair{"/rule", &PreviewRule}, std::pair{"/pool", &PreviewRulePool},
              std::pair{"/list", &OrderList}, std::pair{"/peer", &Peer}}) {
            ovo::bench::Once(benchmark::RegisterBenchmark((name + suffix).c_str(), function, &set));
        }
    }
    if (!ovo::bench::RunBenchmarks(argc, argv))
        return 1;
    Summary();
    return 0;
}
