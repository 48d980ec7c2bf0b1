// A folder of camera JPEGs added to the picture tray: the first time (cold: the shared
// thumbnail cache is empty, every picture is decoded by the preview rule and its thumbnail
// stored), the second time (warm: every thumbnail comes from the cache), with the cache turned
// off (decode only), and the library's thumbnail tool making 128-pixel PNGs of the same files
// as the peer. Goal: a warm folder at least 50 times faster than a cold one.
//
//   ovo-bench-thumbnail-cache [--pictures=N] [benchmark flags]     (or OVO_BENCH_PICTURES=N)
//
// N names per kind of file, 1000 by default: 12 MP pictures with a stored preview of their
// proportions (as 4:3 cameras write them) and 24 MP pictures without one. Each kind's names
// are hard links to a few encoded pictures (copies where the file system has no links). That
// measures the same work as N different pictures: the cache keys on each name's address and
// modification time, so every name gets its own thumbnail, and the decoder opens and reads
// every name in full. What it does not show is a disk: the pictures and the thumbnails are in
// the page cache for every contender (dropping it needs root). Add --benchmark_repetitions=3
// on a busy machine: the best run counts. Without the `vipsthumbnail` program (Debian:
// libvips-tools) the tool's own operation runs in-process instead.
#include "BenchHome.h"
#include "BenchRun.h"
#include "CameraJpeg.h"
#include "environment/USettings.h"
#include "pictures/UImagePool.h"
#include "pictures/UImagingToolkit.h"
#include "pictures/UThumbnailCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

using ovo::test::CameraPicture;

namespace {

using ovo::test::JpegBytes;
using ovo::test::WithStamp;
using vips::VImage;

int Pictures = 1000;
constexpr int Distinct = 4; // encoded pictures behind each kind's names
const QSize TrayBox(70, 70);
QTemporaryDir* Folder = nullptr;

struct TKind {
    const char* Name;
    const char* Key; // its folders
    int Width, Height;
    bool Stamp; // a 160 x 120 preview stored in the file
    QStringList Files;
    bool Primed = false; // its cache holds a thumbnail of every file
};

TKind Kinds[] = {
    {"with preview", "preview", 4000, 3000, true, {}},
    {"without preview", "bare", 6000, 4000, false, {}},
};

std::map<std::string, double> Seconds;   // best run of each benchmark
std::map<std::string, int> Stored;       // fewest thumbnails a cold run left in the cache
std::map<std::string, int> Rewritten;    // thumbnails a warm run stored anew
std::map<std::string, int> TrayFailures; // pictures the tray refused

QString CacheHome(const TKind& kind)
{
    return Folder->path() + QStringLiteral("/cache-") + QLatin1String(kind.Key);
}

QString NormalFolder(const TKind& kind)
{
    return CacheHome(kind) + QStringLiteral("/thumbnails/normal");
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void MakeKinds()
{
    const QString originals = Folder->path() + QStringLiteral("/originals/");
    QDir().mkpath(originals);
    for (TKind& kind : Kinds) {
        QStringList sources;
        qint64 bytes = 0;
        for (int variant = 0; variant < Distinct; ++variant) {
            const VImage picture = CameraPicture(kind.Width, kind.Height, variant);
            QByteArray jpeg = JpegBytes(picture, 92);
            if (kind.Stamp) {
                const VImage stamp = picture.thumbnail_image(
                    160, VImage::option()->set("height", 120)->set("size", VIPS_SIZE_FORCE));
                jpeg = WithStamp(jpeg, JpegBytes(stamp, 80));
            }
            const QString path =
                originals + QStringLiteral("%1-%2.JPG").arg(QLatin1String(kind.Key)).arg(variant);
            if (!WriteFile(path, jpeg)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                std::exit(1);
            }
            sources << path;
            bytes += jpeg.size();
        }

        const QString folder = Folder->path() + QLatin1Char('/') + QLatin1String(kind.Key);
        QDir().mkpath(folder);
        int copies = 0;
        for (int i = 0; i < Pictures; ++i) {
            const QString name = folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
            const QString& source = sources.at(i % Distinct);
            std::error_code error;
            std::filesystem::create_hard_link(QFile::encodeName(source).toStdString(),
                                              QFile::encodeName(name).toStdString(), error);
            if (error) {
                if (!QFile::copy(source, name)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                    std::exit(1);
                }
                ++copies;
            }
            kind.Files << name;
        }

        // The kinds only mean something while the rule takes the stored preview of the one
        // and decodes the other.
        const ovo::TPreview preview = ovo::LoadPreview(kind.Files.first(), 128);
        if (preview.FromStamp != kind.Stamp) {
            std::fprintf(stderr, "%s: the preview rule %s the stored preview\n", kind.Name,
                         preview.FromStamp ? "takes" : "passes over");
            std::exit(1);
        }
        std::printf("%-16s %d names of %d pictures of %d x %d%s, %.1f MB each (%s)\n", kind.Name,
                    Pictures, Distinct, kind.Width, kind.Height,
                    kind.Stamp ? " with a 160 x 120 preview" : "",
                    bytes / double(Distinct) / 1048576.0,
                    copies == 0          ? "hard links"
                    : copies == Pictures ? "copies"
                                         : "links and copies");
    }
}

void Remember(const std::string& name, double seconds)
{
    const auto found = Seconds.find(name);
    if (found == Seconds.end() || seconds < found->second)
        Seconds[name] = seconds;
}

int ThumbnailCount(const TKind& kind)
{
    return int(QDir(NormalFolder(kind)).entryList(QDir::Files).size());
}

// The newest thumbnail's time, for telling which ones a run wrote.
QDateTime NewestThumbnail(const TKind& kind)
{
    QDateTime newest;
    for (const QFileInfo& file : QDir(NormalFolder(kind)).entryInfoList(QDir::Files)) {
        if (!newest.isValid() || file.lastModified() > newest)
            newest = file.lastModified();
    }
    return newest;
}

int ThumbnailsAfter(const TKind& kind, const QDateTime& time)
{
    int count = 0;
    for (const QFileInfo& file : QDir(NormalFolder(kind)).entryInfoList(QDir::Files))
        count += !time.isValid() || file.lastModified() > time ? 1 : 0;
    return count;
}

// The kind's files added to a new tray, as the tray form does with a folder; seconds.
double AddToTray(benchmark::State& state, const TKind& kind, bool useCache)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(CacheHome(kind)));
    ovo::ResetImageDirectory();
    ovo::TSettings settings;
    settings.Options.useThumbnailCache = useCache;
    const ovo::TThumbnailCache cache(settings);
    ovo::TImagePoolItems tray{ovo::TThumbnailProducer(TrayBox, &cache)};

    const auto start = std::chrono::steady_clock::now();
    const ovo::TImagePoolItems::TBatch batch = tray.AddPictures(kind.Files);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    TrayFailures[kind.Name] = int(batch.Failed.size());
    if (batch.Added.size() != kind.Files.size())
        state.SkipWithError("the tray did not take every picture");
    return took.count();
}

// Each run's own figures; the summary takes the best run.
void Record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    Remember(name, seconds);
    state.counters["files"] = Pictures;
    state.counters["ms_per_file"] = seconds * 1000.0 / Pictures;
}

void Cold(benchmark::State& state, TKind* kind)
{
    const std::string name = std::string(kind->Name) + "/cold";
    for (auto _ : state) {
        QDir(CacheHome(*kind)).removeRecursively();
        const double took = AddToTray(state, *kind, true);
        Record(state, name, took);
        const int stored = ThumbnailCount(*kind);
        kind->Primed = stored == Pictures;
        state.counters["stored"] = stored;
        Stored[kind->Name] =
            std::min(stored, Stored.count(kind->Name) ? Stored[kind->Name] : stored);
    }
}

void Warm(benchmark::State& state, TKind* kind)
{
    const std::string name = std::string(kind->Name) + "/warm";
    if (!kind->Primed) {
        QDir(CacheHome(*kind)).removeRecursively();
        AddToTray(state, *kind, true);
        kind->Primed = ThumbnailCount(*kind) == Pictures;
    }
    for (auto _ : state) {
        const QDateTime before = NewestThumbnail(*kind);
        const double took = AddToTray(state, *kind, true);
        Record(state, name, took);
        // A thumbnail the cache did not trust is decoded and stored again.
        Rewritten[kind->Name] = ThumbnailsAfter(*kind, before);
        state.counters["rewritten"] = Rewritten[kind->Name];
    }
}

void CacheOff(benchmark::State& state, TKind* kind)
{
    const std::string name = std::string(kind->Name) + "/off";
    for (auto _ : state) {
        const double took = AddToTray(state, *kind, false);
        Record(state, name, took);
    }
}

// 128-pixel PNGs of the same files, as the desktop's cache holds them.
void Peer(benchmark::State& state, TKind* kind)
{
    const std::string name = std::string(kind->Name) + "/peer";
    const QString out = Folder->path() + QStringLiteral("/tool-") + QLatin1String(kind->Key);
    const QString tool = ovo::bench::ThumbnailTool();
    // Far below any system's limit on a command line.
    constexpr qsizetype BatchChars = 100000;
    for (auto _ : state) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        const auto start = std::chrono::steady_clock::now();
        if (tool.isEmpty()) {
            for (const QString& file : kind->Files) {
                const QString target = out + QLatin1Char('/') + QFileInfo(file).completeBaseName();
                VImage::thumbnail(QFile::encodeName(file).constData(), 128)
                    .pngsave(QFile::encodeName(target + QStringLiteral(".png")).constData());
            }
        }
        for (qsizetype next = 0; !tool.isEmpty() && next < kind->Files.size();) {
            QStringList arguments{QStringLiteral("-s"), QStringLiteral("128"), QStringLiteral("-o"),
                                  out + QStringLiteral("/%s.png")};
            qsizetype chars = 0;
            while (next < kind->Files.size() && chars < BatchChars) {
                chars += kind->Files.at(next).size() + 1;
                arguments << kind->Files.at(next++);
            }
            if (QProcess::execute(tool, arguments) != 0) {
                state.SkipWithError("vipsthumbnail failed");
                break;
            }
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        Record(state, name, took.count());
        state.counters["written"] = QDir(out).entryList(QDir::Files).size();
    }
}

// A cell of the summary: milliseconds per file, or "-" for a run left out by a filter.
std::string Column(const std::string& name, int width)
{
    char cell[40];
    const auto found = Seconds.find(name);
    if (found == Seconds.end())
        std::snprintf(cell, sizeof cell, " %*s", width, "-");
    else
        std::snprintf(cell, sizeof cell, " %*.3f", width, found->second * 1000 / Pictures);
    return cell;
}

void Summary()
{
    const bool inProcess = ovo::bench::ThumbnailTool().isEmpty();
    const char* peer = inProcess ? "thumbnail()" : "vipsthumbnail";
    std::printf("\n%d files per kind into a tray of %d x %d thumbnails; the cache holds %d-pixel "
                "ones\n",
                Pictures, TrayBox.width(), TrayBox.height(),
                ovo::SideOf(ovo::TThumbnailSize::Normal));
    std::printf("%-16s %9s %9s %10s %14s\n", "ms per file", "cold", "warm", "cache off", peer);
    for (const TKind& kind : Kinds) {
        const std::string name = kind.Name;
        const std::string row = Column(name + "/cold", 9) + Column(name + "/warm", 9)
                                + Column(name + "/off", 10) + Column(name + "/peer", 14);
        if (row.find_first_not_of(" -") != std::string::npos)
            std::printf("%-16s%s\n", kind.Name, row.c_str());
    }
    std::printf("\n%-16s %10s %11s %11s %22s\n", "ratio of times", "warm/cold",
                inProcess ? "warm/peer" : "warm/vips", inProcess ? "cold/peer" : "cold/vips",
                "warm vs cold (goal)");
    for (const TKind& kind : Kinds) {
        const std::string name = kind.Name;
        const double cold = Seconds.count(name + "/cold") ? Seconds[name + "/cold"] : 0;
        const double warm = Seconds.count(name + "/warm") ? Seconds[name + "/warm"] : 0;
        const double tool = Seconds.count(name + "/peer") ? Seconds[name + "/peer"] : 0;
        if (cold == 0 || warm == 0 || tool == 0)
            continue; // left out by a filter
        const double faster = cold / warm;
        std::printf("%-16s %10.4f %11.4f %11.4f %9.1fx faster (%s)\n", kind.Name, warm / cold,
                    warm / tool, cold / tool, faster,
                    faster >= 50 ? "met, >= 50x" : "missed, < 50x");
    }
    for (const TKind& kind : Kinds) {
        if (Stored.count(kind.Name) && Stored[kind.Name] < Pictures)
            std::printf("%s: a cold run stored only %d thumbnails\n", kind.Name, Stored[kind.Name]);
        if (Rewritten[kind.Name] > 0)
            std::printf("%s: the warm run stored %d thumbnails anew\n", kind.Name,
                        Rewritten[kind.Name]);
        if (TrayFailures[kind.Name] > 0)
            std::printf("%s: the tray refused %d pictures\n", kind.Name, TrayFailures[kind.Name]);
    }
    std::printf("(the pictures and thumbnails were in the page cache for every contender)\n");
}

} // namespace

int main(int argc, char** argv)
{
    Pictures = ovo::bench::PicturesFrom(argc, argv, 1000);
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    if (!UseTemporaryHome(home))
        return 1;
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-bench-thumbnail-cache-XXXXXX"));
    Folder = &folder;
    ovo::InitImaging();
    MakeKinds();
    if (ovo::bench::ThumbnailTool().isEmpty())
        std::printf("vipsthumbnail not found (libvips-tools): timing thumbnail() in-process\n");

    for (TKind& kind : Kinds) {
        const std::string name = kind.Name;
        for (auto [suffix, function] : {std::pair{"/cold", &Cold}, std::pair{"/warm", &Warm},
                                        std::pair{"/off", &CacheOff}, std::pair{"/peer", &Peer}}) {
            ovo::bench::Once(
                benchmark::RegisterBenchmark((name + suffix).c_str(), function, &kind));
        }
    }
    if (!ovo::bench::RunBenchmarks(argc, argv))
        return 1;
    Summary();
    return 0;
}
