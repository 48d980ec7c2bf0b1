// The demo photo book (data/lab/layouts/fotobuecher/1.zip, 24 pages) with a camera picture in
// every image area: thumbnails of all its pages (160 pixels wide, as the page strip shows
// them), and pages at print quality, 30 x 30 cm at 300 dpi, written as JPEG files.
// Goals: thumbnails of the whole book under 1 s; a print page under 2 s; the peak memory of
// printing 24 pages no higher than that of printing one.
//
//   ovo-bench-templates [benchmark flags]
//
// The pictures are 12 MP camera JPEGs with a 160 x 120 preview stored in them, four different
// ones over the areas; each area gets its own picture object, as a customer's pictures come
// from the tray, so that nothing decoded for one area serves another.
#include "BenchMemory.h"
#include "BenchRun.h"
#include "CameraJpeg.h"
#include "foundation/UZipArchive.h"
#include "pictures/UImagingToolkit.h"
#include "templates/UPATemplate.h"
#include "templates/UTemplateRenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using ovo::test::CameraPicture;

namespace {

using ovo::TPATemplate;
using vips::VImage;

constexpr int ThumbnailWidth = 160;
constexpr int PrintDpi = 300;
constexpr float PrintSide = 30.0f; // cm

QTemporaryDir* Folder = nullptr;
QString LayoutFile;
QStringList Pictures;
std::map<std::string, double> Seconds; // best run
std::map<std::string, long> PeakMb;    // resident peak of the best run's process so far

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void Prepare()
{
    const QString package = QStringLiteral(OVO_SOURCE_DIR "/data/lab/layouts/fotobuecher/1.zip");
    const std::optional<QByteArray> xml =
        ovo::TZipArchive(package).Read(QStringLiteral("layout.xml"));
    LayoutFile = Folder->path() + QStringLiteral("/book/layout.xml");
    QDir().mkpath(Folder->path() + QStringLiteral("/book"));
    if (!xml || !WriteFile(LayoutFile, *xml)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(package));
        std::exit(1);
    }
    for (int variant = 0; variant < 4; ++variant) {
        const VImage picture = CameraPicture(4000, 3000, variant);
        const VImage stamp = picture.thumbnail_image(
            160, VImage::option()->set("height", 120)->set("size", VIPS_SIZE_FORCE));
        const QString path = Folder->path() + QStringLiteral("/IMG_%1.JPG").arg(variant);
        if (!WriteFile(path, ovo::test::WithStamp(ovo::test::JpegBytes(picture, 92),
                                                  ovo::test::JpegBytes(stamp, 80)))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        Pictures << path;
    }
}

// The book read anew with a picture object of its own in every image area.
std::unique_ptr<TPATemplate> Book()
{
    auto book = std::make_unique<TPATemplate>();
    if (!book->ReadFromFile(LayoutFile, false)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(LayoutFile));
        std::exit(1);
    }
    int next = 0;
    for (const auto& area : book->Areas)
        if (area->Kind == ovo::akImage)
            area->SetPicture(std::make_shared<ovo::TPImage>(Pictures[next++ % Pictures.size()]),
                             false);
    return book;
}

// The same book on 30 x 30 cm pages: every area stretched with its page.
void ToPrintSize(TPATemplate& book)
{
    const float sx = PrintSide / book.PageSettings.Width;
    const float sy = PrintSide / book.PageSettings.Height;
    book.PageSettings.Width = book.PageSettings.Height = PrintSide;
    for (const auto& area : book.Areas) {
        if (area->Kind == ovo::akPage) {
            area->Width = area->Height = PrintSide;
            continue;
        }
        area->Left *= sx;
        area->Width *= sx;
        area->Top *= sy;
        area->Height *= sy;
    }
}

void Record(const std::string& name, double seconds)
{
    if (!Seconds.count(name) || seconds < Seconds[name]) {
        Seconds[name] = seconds;
        PeakMb[name] = ovo::bench::PeakMegabytes();
    }
}

void Thumbnails(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TPATemplate> book = Book();
        ovo::bench::ResetPeak();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        for (int page = 1; page <= book->PageCount(); ++page) {
            const QSizeF size = book->PageSize(page);
            QImage image(ThumbnailWidth, int(ThumbnailWidth * size.height() / size.width()),
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            ovo::DrawPage(*book, page, painter, image.rect(), ovo::dmThumbnail);
        }
        Record("thumbnails of 24 pages", timer.nsecsElapsed() / 1e9);
    }
}

// Pages 1 .. count at print quality; the peak shows whether memory grows with the pages.
void PrintPages(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string name = "print " + std::to_string(count) + " page(s)";
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TPATemplate> book = Book();
        ToPrintSize(*book);
        ovo::bench::ResetPeak();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        for (int page = 1; page <= count; ++page) {
            const QString file = Folder->path() + QStringLiteral("/page%1.jpg").arg(page);
            if (!ovo::RenderPageToFile(*book, page, file, PrintDpi))
                state.SkipWithError("the page was not written");
        }
        Record(name, timer.nsecsElapsed() / 1e9);
        state.counters["s/page"] = timer.nsecsElapsed() / 1e9 / count;
    }
}

void Summary()
{
    const double thumbnails = Seconds["thumbnails of 24 pages"];
    std::printf("\nthumbnails of the 24-page book: %.3f s (goal < 1 s), peak %ld MB\n", thumbnails,
                PeakMb["thumbnails of 24 pages"]);
    const double one = Seconds["print 1 page(s)"];
    const double all = Seconds["print 24 page(s)"];
    std::printf("a 30 x 30 cm page at 300 dpi: %.3f s (goal < 2 s); 24 pages: %.2f s, "
                "%.3f s a page\n",
                one, all, all / 24);
    std::printf("peak memory printing 1 page: %ld MB, 24 pages: %ld MB (goal: the same)\n",
                PeakMb["print 1 page(s)"], PeakMb["print 24 page(s)"]);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ovo-bench-templates-XXXXXX"));
    Folder = &folder;
    ovo::InitImaging();
    Prepare();
    std::printf("peak memory after making the pictures: %ld MB\n", ovo::bench::PeakMegabytes());

    benchmark::RegisterBenchmark("thumbnails/24 pages", Thumbnails)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("print/30x30cm 300dpi", PrintPages)
        ->Arg(1)
        ->Arg(24)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    if (!ovo::bench::RunBenchmarks(argc, argv))
        return 1;
    Summary();
    return 0;
}
