// Uploading prepared pictures to an ovo-labd on 127.0.0.1 (strict, as a real lab) with the
// uploader, against the `curl` program posting the same multipart bodies one after another:
// each body built once with THTTPPost into a file and sent with `--data-binary @file`, with the
// same content type, headers, login and address; once with a curl process per body, once with
// one process for all (`--next`, a connection per post as the uploader's), which saves the
// process starts. Goal: at least 0.9 of curl's throughput, and the uploader's peak memory flat
// in the picture size (N pictures of S MB against N/10 of L MB).
//
//   ovo-bench-upload [--pictures=N] [--size-mb=S] [--large-mb=L] [benchmark flags]
//
// Defaults: 200 pictures of 2.5 MB and 20 of 40 MB, about 1.3 GB of pictures plus as much
// again for curl's bodies and the lab's inbox in a temporary folder (TMPDIR chooses the disk).
// Add --benchmark_repetitions=3 on a busy machine: the best run counts.
#include "BenchCurlUpload.h"
#include "BenchMemory.h"
#include "BenchRun.h"
#include "LabServer.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "transmission/ULisManager.h"
#include "transmission/UQX4.h"
#include "transmission/UTarvexUploaderSV.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ovo::bench::ResetPeak;
using ovo::bench::StatusMegabytes;
using ovo::test::TLabServer;

struct TPictureSet {
    QStringList Files;
    qint64 Bytes = 0;
};

int Pictures = 200;
double SizeMb = 2.5;
double LargeMb = 40;
QTemporaryDir* Folder = nullptr;
TLabServer* Lab = nullptr;
TPictureSet Small;
TPictureSet Large;
std::vector<std::unique_ptr<ovo::TNodeStructure>> Items;
std::map<std::string, double> Seconds; // best run of each benchmark
std::map<std::string, long> PeakMb;    // resident peak while uploading, of the best run
long ResidentAtStart = 0;              // MB, before the first upload

// Entropy-coded data between a JPEG's markers: random bytes, written a megabyte at a time so
// that making them leaves no peak behind.
TPictureSet MakePictures(const QString& prefix, int count, double megabytes)
{
    TPictureSet set;
    const qint64 size = qint64(megabytes * 1024 * 1024);
    QDir().mkpath(Folder->path() + QStringLiteral("/PCSFiles"));
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < count; ++i) {
        const QString path =
            Folder->path()
            + QStringLiteral("/PCSFiles/%1_%2.jpg").arg(prefix).arg(i, 4, 10, QChar('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        QRandomGenerator generator(quint32(count * 100000 + i));
        file.write("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
        for (qint64 left = size - 22; left > 0; left -= block.size()) {
            generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            file.write(block.constData(), std::min<qint64>(left, block.size()));
        }
        file.write("\xFF\xD9", 2);
        set.Files << path;
        set.Bytes += file.size();
    }
    return set;
}

// An item of the demo catalogue's first format for every picture.
ovo::TUploadList Entries(const TPictureSet& set)
{
    ovo::TUploadList entries;
    for (const QString& path : set.Files) {
        auto item = std::make_unique<ovo::TNodeStructure>();
        item->FormatKey = ovo::Catalogue().Formats().first()->Key;
        item->SetCopies(1);
        item->DisplayName = QFileInfo(path).fileName();
        entries.push_back({path, item.get()});
        Items.push_back(std::move(item));
    }
    return entries;
}

bool AllStored(const QString& tan, int count)
{
    return Lab->Order(tan).Files.size() == count;
}

void Remember(const std::string& name, double seconds, long peak = -1)
{
    const auto found = Seconds.find(name);
    if (found == Seconds.end() || seconds < found->second) {
        Seconds[name] = seconds;
        PeakMb[name] = peak;
    }
}

void Report(benchmark::State& state, const std::string& name, const TPictureSet& set)
{
    state.counters["files"] = double(set.Files.size());
    state.counters["MB_per_s"] = set.Bytes / 1048576.0 / Seconds[name];
    if (PeakMb[name] >= 0)
        state.counters["peak_MB"] = double(PeakMb[name]);
}

void Upload(benchmark::State& state, const std::string& name, const TPictureSet& set)
{
    const ovo::TUploadList entries = Entries(set);
    for (auto _ : state) {
        const QString tan = ovo::bench::OpenLabOrder(int(set.Files.size()));
        ovo::TTarvexUploaderSV uploader(Lab->Url());
        uploader.Tan = tan;
        // What the transmission window does after every block.
        uploader.OnWork = [](qint64) { QCoreApplication::processEvents(); };
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        try {
            uploader.SendFiles(entries, false);
        } catch (const std::exception& e) {
            const QString error =
                QString::fromUtf8(e.what()) + QStringLiteral(": ") + uploader.LastError;
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (!AllStored(tan, int(set.Files.size()))) {
            state.SkipWithError("the lab does not hold every picture");
            return;
        }
        Remember(name, took.count(), StatusMegabytes("VmHWM:"));
    }
    Report(state, name, set);
}

void Uploader(benchmark::State& state)
{
    Upload(state, "uploader", Small);
}

void UploaderLarge(benchmark::State& state)
{
    Upload(state, "uploader_large", Large);
}

// One curl process per body (`oneProcess` false), or one for all bodies, each post its own
// transfer (`--next`) on its own connection.
void CurlPeer(benchmark::State& state, const std::string& name, bool oneProcess)
{
    const ovo::TUploadList entries = Entries(Small);
    for (auto _ : state) {
        const QString tan = ovo::bench::OpenLabOrder(int(entries.size()));
        const QStringList bodies = ovo::bench::WriteUploadBodies(
            Lab->Url(), tan, entries, Folder->path() + QStringLiteral("/bodies/"));
        if (bodies.size() != int(entries.size())) {
            state.SkipWithError("cannot write the bodies");
            return;
        }
        const ovo::bench::TCurlRun run = ovo::bench::PostWithCurl(bodies, tan, oneProcess);
        if (!run.Error.isEmpty()) {
            state.SkipWithError(run.Error.toUtf8().constData());
            return;
        }
        state.SetIterationTime(run.Seconds);
        if (!AllStored(tan, int(entries.size()))) {
            state.SkipWithError("the lab does not hold every picture");
            return;
        }
        Remember(name, run.Seconds);
    }
    Report(state, name, Small);
}

void Curl(benchmark::State& state)
{
    CurlPeer(state, "curl", false);
}

void CurlOneProcess(benchmark::State& state)
{
    CurlPeer(state, "curl_one_process", true);
}

void Summary()
{
    const double uploader = Seconds["uploader"];
    const auto rate = [](const TPictureSet& set, double seconds) {
        return seconds > 0 ? set.Bytes / 1048576.0 / seconds : 0.0;
    };
    std::printf("\n%lld pictures of %.1f MB to a strict ovo-labd on 127.0.0.1, one after another\n",
                qlonglong(Small.Files.size()), SizeMb);
    if (uploader > 0)
        std::printf("%-22s %7.1f MB/s  %6.2f s  peak %ld MB\n", "uploader", rate(Small, uploader),
                    uploader, PeakMb["uploader"]);
    for (const auto& [peer, how] :
         {std::pair{"curl", "one process per body"},
          std::pair{"curl_one_process", "one process, --next, a connection per post"}}) {
        const double seconds = Seconds[peer];
        if (seconds <= 0)
            continue;
        std::printf("%-22s %7.1f MB/s  %6.2f s  (%s)\n", peer, rate(Small, seconds), seconds, how);
        if (uploader > 0)
            std::printf("  uploader / %s: %.2f of its throughput (goal >= 0.9)\n", peer,
                        seconds / uploader);
    }
    if (Seconds["uploader_large"] > 0)
        std::printf("%-22s %7.1f MB/s  %6.2f s  peak %ld MB  (%lld pictures of %.1f MB)\n",
                    "uploader, large", rate(Large, Seconds["uploader_large"]),
                    Seconds["uploader_large"], PeakMb["uploader_large"],
                    qlonglong(Large.Files.size()), LargeMb);
    std::printf("resident before the first upload: %ld MB\n", ResidentAtStart);
}

// "--name=value" taken out of the arguments; the fallback when absent.
double Option(int& argc, char** argv, const char* name, double fallback)
{
    const std::string prefix = std::string("--") + name + "=";
    double value = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            value = std::atof(argv[i] + prefix.size());
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    Pictures = int(Option(argc, argv, "pictures", 200));
    SizeMb = Option(argc, argv, "size-mb", 2.5);
    LargeMb = Option(argc, argv, "large-mb", 40);
    QCoreApplication application(argc, argv);
    const ovo::test::TTempEnvironment environment;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-bench-upload-XXXXXX"));
    Folder = &folder;

    TLabServer::TOptions options;
    options.Strict = true;
    options.Trace = false; // a lab notes no request it does not need
    TLabServer lab(options);
    if (!lab.Running()) {
        std::fprintf(stderr, "ovo-labd did not start: %s\n", qPrintable(lab.Output()));
        return 1;
    }
    Lab = &lab;
    ovo::test::InstallQuietDemo(
        environment, QStringLiteral("VENDORID=4711\r\nCS_DATACENTER=") + lab.Url()
                         + QStringLiteral("\r\n[UPDATE]\r\nAppServer=") + lab.Url()
                         + QStringLiteral("\r\nAppBaseURL=") + lab.Url()
                         + QStringLiteral("\r\nUploadUser=ovo-upload\r\n"
                                          "UploadPassword=demo-upload\r\n[SETTINGS]\r\n"));
    ovo::TSettings settings;
    ovo::SetQX4Context({&settings,
                        [] { return QStringLiteral("DE"); },
                        [] { return QStringLiteral("EUR"); },
                        [] { return QStringLiteral("m@example.org"); },
                        {}});
    if (!ovo::Catalogue().LoadCatalogue() || !ovo::TLisManager::Instance().IsActive()) {
        std::fprintf(stderr, "the demo dealer or the lab's image servers are not there\n");
        return 1;
    }

    Small = MakePictures(QStringLiteral("IMG"), Pictures, SizeMb);
    Large = MakePictures(QStringLiteral("BIG"), std::max(Pictures / 10, 1), LargeMb);
    std::printf("%d pictures of %.1f MB, %lld of %.1f MB\n", Pictures, SizeMb,
                qlonglong(Large.Files.size()), LargeMb);
    ResidentAtStart = StatusMegabytes("VmRSS:");

    for (auto [name, function] : {std::pair{"uploader", &Uploader}, std::pair{"curl", &Curl},
                                  std::pair{"curl_one_process", &CurlOneProcess},
                                  std::pair{"uploader_large", &UploaderLarge}}) {
        ovo::bench::Once(benchmark::RegisterBenchmark(name, function));
    }
    if (!ovo::bench::RunBenchmarks(argc, argv))
        return 1;
    Summary();
    Items.clear(); // before the catalogue they count in
    return 0;
}
