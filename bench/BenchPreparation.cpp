// Preparing camera pictures for the upload (optimizer on, a 13 x 18 cm format at 120 dots per
// centimetre, transfer quality factor 20) against the library's thumbnail tool making the same
// pixel size at the same JPEG quality one file after another. Goal: at most 0.6 of the tool's
// time, with peak memory flat in the number of pictures (two pictures in flight at most).
//
//   ovo-bench-preparation [--pictures=N] [benchmark flags]     (or OVO_BENCH_PICTURES=N)
//
// N pictures of 6000 x 4000 (24 MP, about 8 MB each), 200 by default: about 1.6 GB in a
// temporary folder (TMPDIR chooses the disk) and as much again for the outputs. Add
// --benchmark_repetitions=3 on a busy machine: the best run counts. Without the
// `vipsthumbnail` program (Debian: libvips-tools) the tool's own operation runs in-process.
#include "BenchMemory.h"
#include "BenchRun.h"
#include "CameraJpeg.h"
#include "pictures/UImagingToolkit.h"
#include "transmission/UPicturePreparation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using ovo::test::CameraPicture;

namespace {

using ovo::bench::PeakMegabytes;
using ovo::bench::ResetPeak;
using ovo::bench::StatusMegabytes;
using ovo::test::JpegBytes;
using ovo::test::WithStamp;
using vips::VImage;

constexpr int CameraWidth = 6000;
constexpr int CameraHeight = 4000;
constexpr int DotsPerCm = 120;
constexpr int FormatWidth = 13 * DotsPerCm;
constexpr int FormatHeight = 18 * DotsPerCm;

int Pictures = 200;
QTemporaryDir* Folder = nullptr;
QStringList Files;
std::map<std::string, double> Seconds; // best run of each benchmark
QSize PreparedSize;
QSize PeerSize;
std::map<int, long> PeakAt; // percent of the pictures done -> peak resident MB since the start
long ResidentAtStart = 0;   // MB, when preparing starts

void MakePictures()
{
    const VImage picture = CameraPicture(CameraWidth, CameraHeight);
    const VImage thumbnail = picture.thumbnail_image(160, VImage::option()->set("height", 120));
    const QByteArray jpeg = WithStamp(JpegBytes(picture, 92), JpegBytes(thumbnail, 80));
    const QString folder = Folder->path() + QStringLiteral("/camera/");
    QDir().mkpath(folder);
    for (int i = 0; i < Pictures; ++i) {
        const QString path = folder + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        Files << path;
    }
    std::printf("%d files of %d x %d, %.1f MB each\n", Pictures, CameraWidth, CameraHeight,
                jpeg.size() / 1048576.0);
}

void Remember(const std::string& name, double seconds)
{
    const auto found = Seconds.find(name);
    if (found == Seconds.end() || seconds < found->second)
        Seconds[name] = seconds;
}

template <typename F> void Timed(benchmark::State& state, const std::string& name, F&& run)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run(state);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        Remember(name, took.count());
    }
    state.counters["files"] = Pictures;
    state.counters["ms_per_file"] = Seconds[name] * 1000.0 / Pictures;
}

void Prepare(benchmark::State& state)
{
    std::vector<ovo::TPreparationJob> jobs;
    for (int i = 0; i < Files.size(); ++i) {
        ovo::TPreparationJob job;
        job.Number = i + 1;
        job.Source = Files[i];
        job.Cropped = true; // the crop is fitted: 5538 x 4000 of each picture
        job.FormatPixelWidth = FormatWidth;
        job.FormatPixelHeight = FormatHeight;
        jobs.push_back(job);
    }
    ovo::TPreparationOptions options; // online, optimizer on, factor 20
    const QString out = Folder->path() + QStringLiteral("/PCSFiles/");
    Timed(state, "prepare", [&](benchmark::State& s) {
        QDir(out).removeRecursively();
        ResetPeak();
        ResidentAtStart = StatusMegabytes("VmRSS:");
        int done = 0;
        const ovo::TPreparationOutcome outcome =
            ovo::PrepareOrder(jobs, options, out, [&](int, const QString&) {
                ++done;
                if (done * 4 % Pictures == 0 || done == Pictures)
                    PeakAt[done * 100 / Pictures] = PeakMegabytes();
            });
        if (!outcome.Succeeded()) {
            s.SkipWithError(outcome.Failures.empty() ? "cancelled"
                                                     : qPrintable(outcome.Failures.front().Error));
            return;
        }
        const ovo::TPreparedPicture& first = outcome.Prepared.front();
        PreparedSize = QSize(first.PixelWidth, first.PixelHeight);
    });
    state.counters["peak_MB"] = double(PeakMegabytes());
}

void Peer(benchmark::State& state)
{
    const QString out = Folder->path() + QStringLiteral("/thumbnails/");
    QDir().mkpath(out);
    const QString tool = ovo::bench::ThumbnailTool();
    // The size the preparation makes; the same encoder settings as the toolkit's.
    const int width = PreparedSize.isValid() ? PreparedSize.width() : 2340;
    const int height = PreparedSize.isValid() ? PreparedSize.height() : 1560;
    const int quality = ovo::JpegQualityOfFactor(ovo::TPreparationOptions().TransferQualityFactor);
    Timed(state, "peer", [&](benchmark::State& s) {
        if (!tool.isEmpty()) {
            QStringList arguments{
                QStringLiteral("--size=%1x%2").arg(width).arg(height),
                QStringLiteral("--output=") + out
                    + QStringLiteral("%s.jpg[Q=%1,optimize_coding]").arg(quality)};
            arguments += Files;
            if (QProcess::execute(tool, arguments) != 0)
                s.SkipWithError("vipsthumbnail failed");
        } else {
            for (const QString& file : Files) {
                const VImage thumbnail =
                    VImage::thumbnail(QFile::encodeName(file).constData(), width,
                                      VImage::option()->set("height", height));
                thumbnail.jpegsave(
                    QFile::encodeName(out + QFileInfo(file).completeBaseName() + ".jpg")
                        .constData(),
                    VImage::option()->set("Q", quality)->set("optimize_coding", true));
            }
        }
    });
    const VImage first = VImage::new_from_file(
        QFile::encodeName(out + QFileInfo(Files.front()).completeBaseName() + ".jpg").constData());
    PeerSize = QSize(first.width(), first.height());
}

void Summary()
{
    const double prepare = Seconds["prepare"];
    const double peer = Seconds["peer"];
    if (prepare == 0 || peer == 0)
        return; // left out by a filter
    std::printf("\n%d pictures of %d x %d to %d x %d (tool: %d x %d), JPEG quality %d\n", Pictures,
                CameraWidth, CameraHeight, PreparedSize.width(), PreparedSize.height(),
                PeerSize.width(), PeerSize.height(),
                ovo::JpegQualityOfFactor(ovo::TPreparationOptions().TransferQualityFactor));
    std::printf("%-28s %8.1f ms per file, %7.1f s\n", "preparation (2 workers)",
                prepare * 1000 / Pictures, prepare);
    std::printf("%-28s %8.1f ms per file, %7.1f s\n",
                ovo::bench::ThumbnailTool().isEmpty() ? "thumbnail() in-process" : "vipsthumbnail",
                peer * 1000 / Pictures, peer);
    std::printf("preparation / tool: %.2f of the tool's time (goal <= 0.6)\n", prepare / peer);
    std::printf("resident memory when preparing starts: %ld MB; peak since, by pictures done:",
                ResidentAtStart);
    for (const auto& [percent, megabytes] : PeakAt)
        std::printf("  %d%%: %ld MB", percent, megabytes);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    Pictures = ovo::bench::PicturesFrom(argc, argv, 200);
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-bench-preparation-XXXXXX"));
    Folder = &folder;
    ovo::InitImaging();
    MakePictures();
    if (ovo::bench::ThumbnailTool().isEmpty())
        std::printf("vipsthumbnail not found (libvips-tools): timing thumbnail() in-process\n");

    for (auto [name, function] : {std::pair{"prepare", &Prepare}, std::pair{"peer", &Peer}}) {
        ovo::bench::Once(benchmark::RegisterBenchmark(name, function));
    }
    if (!ovo::bench::RunBenchmarks(argc, argv))
        return 1;
    Summary();
    return 0;
}
