// `ovo-order send` of N prepared pictures (10 x 15 cm at 300 dpi, 1800 x 1200 JPEG, each its
// own bytes so that none goes as a clone) to an ovo-labd on 127.0.0.1 (strict), timed as a
// whole process: start, dealer and catalogue, order documents, upload, confirmation. Against it
// `curl` posting the same pictures in the uploader's bodies to the lab's upload address one after
// another, a connection per post, once with a process per picture and once with one process
// for all. Goal: curl's time / the tool's time at least 0.9.
//
// The dealer's transmission optimizer is off for the run: prepared pictures go byte for byte,
// so that both sides send the same bytes; the run checks that the lab holds exactly those.
//
//   ovo-bench-order-tool [--pictures=N] [benchmark flags]      (default 500)
//
// About 0.9 MB a picture, four times over in a temporary folder (TMPDIR chooses the disk): the
// pictures, curl's bodies and the lab's inbox of both orders.
#include "BenchCurlUpload.h"
#include "BenchRun.h"
#include "CameraJpeg.h"
#include "DemoOrder.h"
#include "LabServer.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "pictures/UImagingToolkit.h"
#include "transmission/ULisManager.h"
#include "transmission/UQX4.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using ovo::test::DemoOrderJson;
using ovo::test::TLabServer;
using vips::VImage;

int Pictures = 500;
QTemporaryDir* Folder = nullptr;
TLabServer* Lab = nullptr;
QString OrderFile;
QStringList Files;
QSet<QString> Digests; // of the pictures as given
qint64 Bytes = 0;
std::map<std::string, double> Seconds; // best run of each side
long ToolPeakMb = -1;

QString OrderFolder()
{
    return Folder->path() + QStringLiteral("/order");
}

// Soft shapes with grain, as a print-ready photograph compresses.
VImage PrintPicture(int width, int height)
{
    const auto band = [&](int seed, double gain, double offset) {
        return VImage::perlin(width, height,
                              VImage::option()->set("cell_size", 160)->set("seed", seed))
            .linear(gain, offset);
    };
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 10.0));
    return (VImage::bandjoin({band(1, 90, 120), band(2, 80, 110), band(3, 70, 100)}) + grain)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// One picture, told apart per file by a comment segment after the start marker.
bool MakePictures()
{
    const QByteArray jpeg = ovo::test::JpegBytes(PrintPicture(1800, 1200), 92);
    QDir().mkpath(OrderFolder());
    for (int i = 0; i < Pictures; ++i) {
        const QByteArray text = QByteArray::number(i).rightJustified(6, '0');
        QByteArray comment("\xFF\xFE", 2);
        comment.append(char(0)).append(char(text.size() + 2)).append(text);
        const QString path =
            OrderFolder() + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QChar('0'));
        QFile file(path);
        const QByteArray bytes = jpeg.left(2) + comment + jpeg.mid(2);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        Files << path;
        Digests.insert(ovo::Md5OfText(bytes));
        Bytes += bytes.size();
    }
    return true;
}

// Every picture once as a 10 x 15 print, to a customer of the demo dealer.
bool WriteOrderFile()
{
    QJsonArray pictures;
    for (const QString& path : Files)
        pictures.append(QJsonObject{{QStringLiteral("file"), QFileInfo(path).fileName()},
                                    {QStringLiteral("format"), QStringLiteral("103")},
                                    {QStringLiteral("copies"), 1}});
    const QJsonObject order = DemoOrderJson(pictures);
    OrderFile = OrderFolder() + QStringLiteral("/order.json");
    QFile file(OrderFile);
    const QByteArray json = QJsonDocument(order).toJson();
    return file.open(QIODevice::WriteOnly) && file.write(json) == json.size();
}

// The demo dealer with the lab as its data centre and upload server, its texts, and the
// transmission optimizer off in the settings the tool reads.
void SetUpDealer(const ovo::test::TTempEnvironment& environment)
{
    ovo::test::InstallLabDealer(environment, Lab->Url());
    ovo::TSettingsTree tree;
    ovo::TSettings settings;
    settings.Read(tree);
    settings.Options.useTransmissionOptimizer = false;
    settings.Write(tree);
    tree.Sync();
}

// The largest resident peak of the children waited for so far, in MB: the lab server still
// runs, so after the tool's run it is the tool's.
long ChildrenPeakMegabytes()
{
    rusage usage{};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss / 1024 : -1;
}

// Empty when the lab confirmed the order and holds every picture as given.
QString CheckStored(const QString& tan, bool confirmed)
{
    const TLabServer::TOrderRecord order = Lab->Order(tan);
    if (confirmed && order.State != QLatin1String("confirmed"))
        return QStringLiteral("the order is %1, not confirmed").arg(order.State);
    if (order.Files.size() != Pictures)
        return QStringLiteral("the lab holds %1 of %2 pictures")
            .arg(order.Files.size())
            .arg(Pictures);
    QSet<QString> stored;
    for (const TLabServer::TStoredFile& file : order.Files)
        stored.insert(ovo::Md5OfFile(file.Path));
    if (stored != Digests)
        return QStringLiteral("the lab holds other bytes than the pictures as given");
    return QString();
}

void Report(benchmark::State& state, const std::string& name, double seconds)
{
    if (Seconds[name] <= 0 || seconds < Seconds[name])
        Seconds[name] = seconds;
    state.SetIterationTime(seconds);
    state.counters["files"] = Pictures;
    state.counters["MB_per_s"] = Bytes / 1048576.0 / seconds;
}

void OrderToolSends(benchmark::State& state)
{
    for (auto _ : state) {
        const QString log = Folder->path() + QStringLiteral("/ovo-order.log");
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.setStandardOutputFile(log);
        const long peakBefore = ChildrenPeakMegabytes();
        const auto start = std::chrono::steady_clock::now();
        tool.start(QStringLiteral(OVO_ORDER_PROGRAM), {QStringLiteral("send"), OrderFile});
        const bool finished = tool.waitForFinished(-1);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        QFile written(log);
        const QString said =
            written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
        if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            state.SkipWithError(QStringLiteral("ovo-order failed (exit %1): %2")
                                    .arg(tool.exitCode())
                                    .arg(said.right(2000))
                                    .toUtf8()
                                    .constData());
            return;
        }
        static const QRegularExpression confirmed(QStringLiteral("^ORDER TAN=(\\S+) "),
                                                  QRegularExpression::MultilineOption);
        const QString error = CheckStored(confirmed.match(said).captured(1), true);
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const long peak = ChildrenPeakMegabytes();
        if (peak > peakBefore) {
            ToolPeakMb = peak;
            state.counters["peak_MB"] = double(peak);
        }
        Report(state, "tool", took.count());
    }
}

void CurlPeer(benchmark::State& state, const std::string& name, bool oneProcess)
{
    std::vector<std::unique_ptr<ovo::TNodeStructure>> items;
    ovo::TUploadList entries;
    for (const QString& path : Files) {
        items.push_back(std::make_unique<ovo::TNodeStructure>());
        items.back()->FormatKey = QStringLiteral("103");
        items.back()->SetCopies(1);
        items.back()->DisplayName = QFileInfo(path).fileName();
        entries.push_back({path, items.back().get()});
    }
    for (auto _ : state) {
        const QString tan = ovo::bench::OpenLabOrder(Pictures);
        const QStringList bodies = ovo::bench::WriteUploadBodies(
            Lab->Url(), tan, entries, Folder->path() + QStringLiteral("/bodies"));
        if (bodies.size() != Pictures) {
            state.SkipWithError("cannot write the bodies");
            return;
        }
        const ovo::bench::TCurlRun run = ovo::bench::PostWithCurl(bodies, tan, oneProcess);
        const QString error = run.Error.isEmpty() ? CheckStored(tan, false) : run.Error;
        if (!error.isEmpty()) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        Report(state, name, run.Seconds);
        if (Seconds["tool"] > 0)
            state.counters["curl_over_tool"] = run.Seconds / Seconds["tool"]; // goal >= 0.9
    }
}

void CurlPerPicture(benchmark::State& state)
{
    CurlPeer(state, "curl", false);
}

void CurlOneProcess(benchmark::State& state)
{
    CurlPeer(state, "curl_one_process", true);
}

void Summary()
{
    const double tool = Seconds["tool"];
    std::printf("\n%d pictures, %.1f MB, to a strict ovo-labd on 127.0.0.1\n", Pictures,
                Bytes / 1048576.0);
    if (tool > 0)
        std::printf("%-18s %7.2f s  %6.1f MB/s  peak %ld MB (whole process)\n", "ovo-order send",
                    tool, Bytes / 1048576.0 / tool, ToolPeakMb);
    for (const auto& [peer, how] :
         {std::pair{"curl", "a process per picture"},
          std::pair{"curl_one_process", "one process, --next, a connection per post"}}) {
        const double seconds = Seconds[peer];
        if (seconds <= 0)
            continue;
        std::printf("%-18s %7.2f s  %6.1f MB/s  (%s)\n", peer, seconds, Bytes / 1048576.0 / seconds,
                    how);
        if (tool > 0)
            std::printf("  %s / ovo-order: %.2f (goal >= 0.9)\n", peer, seconds / tool);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Pictures = ovo::bench::PicturesFrom(argc, argv, 500);
    QCoreApplication application(argc, argv);
    ovo::InitImaging();
    // The tool inherits this home, dealer and data folder.
    const ovo::test::TTempEnvironment environment;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-bench-order-tool-XXXXXX"));
    Folder = &folder;

    TLabServer::TOptions options;
    options.Strict = true;
    options.Trace = false;
    TLabServer lab(options);
    if (!lab.Running()) {
        std::fprintf(stderr, "ovo-labd did not start: %s\n", qPrintable(lab.Output()));
        return 1;
    }
    Lab = &lab;
    SetUpDealer(environment);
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
    if (!MakePictures() || !WriteOrderFile()) {
        std::fprintf(stderr, "cannot write the pictures or the order file\n");
        return 1;
    }
    std::printf("%d pictures of %.2f MB\n", Pictures, Bytes / 1048576.0 / Pictures);

    // The tool first: the children's peak is then its own.
    for (auto [name, function] : {std::pair{"OrderToolSends", &OrderToolSends},
                                  std::pair{"CurlPerPicture", &CurlPerPicture},
                                  std::pair{"CurlOneProcess", &CurlOneProcess}}) {
        ovo::bench::Once(benchmark::RegisterBenchmark(name, function));
    }
    if (!ovo::bench::RunBenchmarks(argc, argv))
        return 1;
    Summary();
    ovo::ResetLisManager();
    ovo::ResetQX4Manager();
    return 0;
}
