// The demo lab's layouts (data/lab/layouts, made by data/lab/make-layouts.py) are read and
// written as the program does it. A change of the reader, the writer or the renderer that alters
// them shows here against the golden files in tests/templates/golden; after a change made on
// purpose, run the suite with OVO_UPDATE_GOLDEN=1 to write them anew and review the diff.
#include "templates/UPATemplate.h"
#include "templates/UTemplatePlaceholders.h"
#include "templates/UTemplateRenderer.h"

#include "foundation/UZipArchive.h"

#include "LayoutFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace ovo;
using namespace ovo::test;

namespace {

const QString LayoutsFolder = QStringLiteral(OVO_SOURCE_DIR "/data/lab/layouts");
const QString GoldenFolder = QStringLiteral(OVO_SOURCE_DIR "/tests/templates/golden");

bool UpdatingGolden()
{
    const char* value = std::getenv("OVO_UPDATE_GOLDEN");
    return value && std::string(value) == "1";
}

struct TDemoLayout {
    QString Name;       // family-id, the golden files' base name
    QByteArray Xml;     // layout.xml of the package
    int Pages = 0;      // expected page count
    int GoldenPage = 0; // the page rendered for the golden images
};

// Every package of every family; names and page counts as make-layouts.py writes them.
std::vector<TDemoLayout> DemoLayouts()
{
    const struct {
        const char* Package;
        int Pages;
        int GoldenPage;
    } expected[] = {
        {"fotobuecher/1.zip", 24, 5}, // a grid page under the published background
        {"fotobuecher/2.zip", 2, 1},
        {"kalender/3.zip", 13, 2}, // January
        {"karten/4.zip", 4, 1},
    };
    std::vector<TDemoLayout> out;
    for (const auto& e : expected) {
        const QString package = LayoutsFolder + QLatin1Char('/') + QLatin1String(e.Package);
        TDemoLayout layout;
        layout.Name = QString::fromLatin1(e.Package).replace(QLatin1Char('/'), QLatin1Char('-'));
        layout.Name.chop(4);
        const std::optional<QByteArray> xml =
            TZipArchive(package).Read(QStringLiteral("layout.xml"));
        layout.Xml = xml.value_or(QByteArray());
        layout.Pages = e.Pages;
        layout.GoldenPage = e.GoldenPage;
        out.push_back(layout);
    }
    return out;
}

// What a reader could get wrong, area by area; pictures are compared by their file.
void ExpectSameDocument(const TPATemplate& a, const TPATemplate& b, const QString& name)
{
    const std::string what = name.toStdString();
    EXPECT_EQ(a.ID, b.ID) << what;
    EXPECT_EQ(a.Name, b.Name) << what;
    EXPECT_EQ(a.PageSettings, b.PageSettings) << what;
    EXPECT_EQ(a.Categories, b.Categories) << what;
    EXPECT_EQ(a.SpineCounts, b.SpineCounts) << what;
    EXPECT_EQ(a.SpineSizes, b.SpineSizes) << what;
    EXPECT_EQ(a.CoverLeft, b.CoverLeft) << what;
    EXPECT_EQ(a.CoverEditable, b.CoverEditable) << what;
    EXPECT_EQ(a.FirstEditable, b.FirstEditable) << what;
    EXPECT_EQ(a.Version, b.Version) << what;
    EXPECT_EQ(a.Zoom, b.Zoom) << what;
    ASSERT_EQ(a.Areas.size(), b.Areas.size()) << what;
    for (size_t i = 0; i < a.Areas.size(); ++i) {
        const TPATemplateArea& x = *a.Areas[i];
        const TPATemplateArea& y = *b.Areas[i];
        const std::string at = what + " area " + std::to_string(i + 1);
        EXPECT_EQ(x.Kind, y.Kind) << at;
        EXPECT_EQ(x.Page, y.Page) << at;
        EXPECT_EQ(x.ZIndex, y.ZIndex) << at;
        EXPECT_EQ(x.Rect(), y.Rect()) << at;
        EXPECT_EQ(x.Angle, y.Angle) << at;
        EXPECT_EQ(x.AreaNr, y.AreaNr) << at;
        EXPECT_EQ(x.Color, y.Color) << at;
        EXPECT_EQ(x.FrameRows, y.FrameRows) << at;
        EXPECT_EQ(x.FrameCols, y.FrameCols) << at;
        EXPECT_EQ(x.HoldsPicture(), y.HoldsPicture()) << at;
        EXPECT_EQ(x.Crop, y.Crop) << at;
        EXPECT_EQ(x.TransparentColor, y.TransparentColor) << at;
        EXPECT_EQ(x.Text.Lines, y.Text.Lines) << at;
        EXPECT_EQ(x.Text.Font, y.Text.Font) << at;
        EXPECT_EQ(x.Text.FontColor, y.Text.FontColor) << at;
        EXPECT_EQ(x.Text.Alignment, y.Text.Alignment) << at;
        EXPECT_EQ(x.Text.VerticalAlignment, y.Text.VerticalAlignment) << at;
        EXPECT_EQ(x.Text.BackgroundColor, y.Text.BackgroundColor) << at;
        EXPECT_EQ(x.LineColor, y.LineColor) << at;
        EXPECT_EQ(x.BackgroundColor, y.BackgroundColor) << at;
        EXPECT_EQ(x.LineWidth, y.LineWidth) << at;
        EXPECT_EQ(x.LineDirection, y.LineDirection) << at;
        EXPECT_EQ(x.Transparent, y.Transparent) << at;
        EXPECT_EQ(x.Editable, y.Editable) << at;
        EXPECT_EQ(x.Moveable, y.Moveable) << at;
        EXPECT_EQ(x.PublishBack, y.PublishBack) << at;
        EXPECT_EQ(x.LowestZOrder, y.LowestZOrder) << at;
        EXPECT_EQ(x.PoolImage, y.PoolImage) << at;
        EXPECT_EQ(x.ID, y.ID) << at;
        EXPECT_EQ(x.Name, y.Name) << at;
    }
}

// Compares with the golden file, or writes it when golden files are being updated.
void ExpectGoldenBytes(const QByteArray& bytes, const QString& fileName)
{
    const QString path = GoldenFolder + QLatin1Char('/') + fileName;
    if (UpdatingGolden()) {
        QDir().mkpath(GoldenFolder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
        return;
    }
    EXPECT_EQ(ReadAll(path), bytes)
        << fileName.toStdString() << " differs; OVO_UPDATE_GOLDEN=1 writes it anew";
}

// Pixels may differ by anti-aliasing and font rasterising between library versions, never by
// where an area lies or what colour it has: at most 8 per channel on all but 0.5 % of the
// pixels. A moved or recoloured area, a lost picture or a changed background moves far more.
constexpr int ChannelTolerance = 8;
constexpr double MostPixels = 0.995;
// A text changed or moved alters too few pixels for that share, but the mean difference of the
// 8 x 8 blocks it lies in by 10 and more (a 10-point page number at screen size still by 11);
// a block within the pixel tolerance throughout stays within 8.
constexpr int Block = 8;
constexpr int BlockTolerance = 8;

struct TImageDifference {
    double CloseShare = 0; // of the pixels within ChannelTolerance
    int WorstBlock = 255;  // greatest mean difference of a block in any channel
};

// Compares pixel by pixel, and block by block as the mean absolute difference.
TImageDifference Compare(const QImage& rendered, const QImage& expected)
{
    const QImage image = rendered.convertToFormat(QImage::Format_RGB32);
    const QImage golden = expected.convertToFormat(QImage::Format_RGB32);
    TImageDifference out;
    if (image.size() != golden.size() || image.isNull())
        return out;
    const int columns = (image.width() + Block - 1) / Block;
    std::vector<std::array<qint64, 3>> sums(size_t(columns)
                                            * ((image.height() + Block - 1) / Block));
    qint64 close = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d[] = {qRed(a[x]) - qRed(b[x]), qGreen(a[x]) - qGreen(b[x]),
                             qBlue(a[x]) - qBlue(b[x])};
            if (std::abs(d[0]) <= ChannelTolerance && std::abs(d[1]) <= ChannelTolerance
                && std::abs(d[2]) <= ChannelTolerance)
                ++close;
            auto& sum = sums[size_t(y / Block) * size_t(columns) + size_t(x / Block)];
            for (int c = 0; c < 3; ++c)
                sum[size_t(c)] += std::abs(d[c]);
        }
    }
    out.CloseShare = double(close) / (double(image.width()) * image.height());
    out.WorstBlock = 0;
    for (const auto& sum : sums)
        for (const qint64 channel : sum)
            out.WorstBlock = std::max(out.WorstBlock, int(std::llabs(channel) / (Block * Block)));
    return out;
}

void ExpectGoldenImage(const QImage& rendered, const QString& fileName)
{
    const QString path = GoldenFolder + QLatin1Char('/') + fileName;
    if (UpdatingGolden()) {
        QDir().mkpath(GoldenFolder);
        ASSERT_TRUE(rendered.convertToFormat(QImage::Format_RGB32).save(path, "PNG"))
            << path.toStdString();
        return;
    }
    const QImage golden(path);
    ASSERT_FALSE(golden.isNull()) << fileName.toStdString() << " missing";
    ASSERT_EQ(golden.size(), rendered.size()) << fileName.toStdString();
    const TImageDifference difference = Compare(rendered, golden);
    EXPECT_GE(difference.CloseShare, MostPixels)
        << fileName.toStdString() << " differs; OVO_UPDATE_GOLDEN=1 writes it anew";
    EXPECT_LE(difference.WorstBlock, BlockTolerance)
        << fileName.toStdString() << " differs in a part; OVO_UPDATE_GOLDEN=1 writes it anew";
}

// The page at 600 pixels wide, as the screen shows it.
QImage ScreenPage(const TPATemplate& layout, int page)
{
    const QSizeF size = layout.PageSize(page);
    const int width = 600;
    const int height = int(std::lround(width * size.height() / size.width()));
    QImage screen(width, height, QImage::Format_RGB32);
    screen.fill(Qt::gray);
    QPainter painter(&screen);
    DrawPage(layout, page, painter, screen.rect(), dmNormal);
    return screen;
}

class DemoLayoutsTest : public OvoTest {
protected:
    // A picture with a gradient each way, so that a stretched, shifted or turned picture shows.
    QString GradientPicture() const
    {
        const vips::VImage xy = vips::VImage::xyz(300, 200);
        const vips::VImage picture =
            (xy[0] * (255.0 / 300))
                .bandjoin(xy[1] * (255.0 / 200))
                .bandjoin(128)
                .cast(VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
        const QString path = Env.Root() + QStringLiteral("/gradient.png");
        picture.write_to_file(path.toUtf8().constData());
        return path;
    }

    // The picture in every image area of the page, as the program places a customer's.
    static void PlacePictures(TPATemplate& layout, int page, const QString& path)
    {
        auto picture = std::make_shared<TPImage>(path);
        picture->Load();
        for (const auto& area : layout.Areas)
            if (area->Kind == akImage && area->Page == page)
                area->SetPicture(picture, false);
    }

    // The package's layout.xml as a file of its own folder, named as in the package.
    QString Unpacked(const TDemoLayout& layout) const
    {
        return Env.WriteFile(layout.Name + QStringLiteral("/layout.xml"), layout.Xml);
    }
};

} // namespace

TEST_F(DemoLayoutsTest, EveryPackageHoldsALayoutOfItsPages)
{
    const std::vector<TDemoLayout> demos = DemoLayouts();
    QDirIterator packages(LayoutsFolder, {QStringLiteral("*.zip")}, QDir::Files,
                          QDirIterator::Subdirectories);
    size_t found = 0;
    for (; packages.hasNext(); packages.next())
        ++found;
    EXPECT_EQ(found, demos.size()) << "a package this test does not know";
    for (const TDemoLayout& demo : demos) {
        ASSERT_FALSE(demo.Xml.isEmpty())
            << demo.Name.toStdString() << ": run data/lab/make-layouts.py";
        TPATemplate layout;
        ASSERT_TRUE(layout.ReadFromFile(Unpacked(demo), false)) << demo.Name.toStdString();
        EXPECT_EQ(layout.PageCount(), demo.Pages) << demo.Name.toStdString();
        for (int page = 1; page <= layout.PageCount(); ++page)
            EXPECT_NE(layout.BackgroundFor(page), nullptr)
                << demo.Name.toStdString() << " page " << page << ": no background";
        for (const auto& area : layout.Areas) {
            if (area->Kind == akText) {
                EXPECT_EQ(area->Text.Font.family(), QStringLiteral("DejaVu Sans"))
                    << demo.Name.toStdString() << ": a font the test machine has";
            }
        }
    }
}

// The packages are written as the writer writes, so a read and a write change nothing.
TEST_F(DemoLayoutsTest, ReadWriteReadGivesTheSameDocumentAndTheGoldenBytes)
{
    for (const TDemoLayout& demo : DemoLayouts()) {
        ASSERT_FALSE(demo.Xml.isEmpty()) << demo.Name.toStdString();
        TPATemplate first;
        ASSERT_TRUE(first.ReadFromFile(Unpacked(demo), false)) << demo.Name.toStdString();
        const QString written =
            Env.Root() + QStringLiteral("/written-") + demo.Name + QStringLiteral("/layout.xml");
        QDir().mkpath(QFileInfo(written).absolutePath());
        ASSERT_TRUE(first.SaveToFile(written)) << demo.Name.toStdString();
        const QByteArray bytes = ReadAll(written);
        EXPECT_EQ(bytes, demo.Xml)
            << demo.Name.toStdString() << ": the package is not in the writer's form";
        ExpectGoldenBytes(bytes, demo.Name + QStringLiteral(".xml"));

        TPATemplate second;
        ASSERT_TRUE(second.ReadFromFile(written, false)) << demo.Name.toStdString();
        ExpectSameDocument(first, second, demo.Name);
    }
}

TEST_F(DemoLayoutsTest, TheCalendarShowsEachMonthsDaysAndTheBookItsPageNumbers)
{
    const std::vector<TDemoLayout> demos = DemoLayouts();
    TPATemplate calendar;
    ASSERT_TRUE(calendar.ReadFromFile(Unpacked(demos[2]), false));
    int months = 0;
    for (const auto& area : calendar.Areas) {
        if (area->Kind != akText
            || !area->Text.Lines.join(QString()).startsWith(QLatin1String("<Month")))
            continue;
        ++months;
        const int month = area->Page - 1;
        EXPECT_EQ(ShownText(calendar, *area).join(QString()), MonthLine(month, 2027))
            << "page " << area->Page;
    }
    EXPECT_EQ(months, 12);

    TPATemplate book;
    ASSERT_TRUE(book.ReadFromFile(Unpacked(demos[0]), false));
    QStringList numbers;
    for (const auto& area : book.Areas)
        if (area->Kind == akText && area->Text.Lines == QStringList{QStringLiteral("<Page>")})
            numbers << ShownText(book, *area).join(QString());
    ASSERT_EQ(numbers.size(), 23) << "every page but the cover";
    EXPECT_EQ(numbers.front(), QStringLiteral("2"));
    EXPECT_EQ(numbers.back(), QStringLiteral("24"));
}

// One page of each layout with a picture in its image areas, on screen at 600 pixels wide and
// as a page file at 100 dpi.
TEST_F(DemoLayoutsTest, RenderedPagesMatchTheGoldenImages)
{
    const QString gradient = GradientPicture();
    for (const TDemoLayout& demo : DemoLayouts()) {
        ASSERT_FALSE(demo.Xml.isEmpty()) << demo.Name.toStdString();
        TPATemplate layout;
        ASSERT_TRUE(layout.ReadFromFile(Unpacked(demo), false)) << demo.Name.toStdString();
        PlacePictures(layout, demo.GoldenPage, gradient);
        const QSizeF size = layout.PageSize(demo.GoldenPage);
        ExpectGoldenImage(ScreenPage(layout, demo.GoldenPage),
                          demo.Name + QStringLiteral("-screen.png"));

        // A BMP: a JPEG's artefacts would need a wider tolerance.
        const QString file = Env.Root() + QLatin1Char('/') + demo.Name + QStringLiteral(".bmp");
        ASSERT_TRUE(RenderPageToFile(layout, demo.GoldenPage, file, 100))
            << demo.Name.toStdString();
        const QImage print(file);
        ASSERT_FALSE(print.isNull()) << demo.Name.toStdString();
        EXPECT_EQ(print.width(), int(std::lround(size.width() / 2.54 * 100)))
            << demo.Name.toStdString();
        ExpectGoldenImage(print, demo.Name + QStringLiteral("-print.png"));
    }
}

// The tolerance must not hide what a rendering fault looks like on the book's golden page.
TEST_F(DemoLayoutsTest, TheImageToleranceSeesAreasMovedRecolouredOrLost)
{
    if (UpdatingGolden())
        GTEST_SKIP() << "golden files are being written";
    const TDemoLayout demo = DemoLayouts().front();
    const QImage golden(GoldenFolder + QLatin1Char('/') + demo.Name
                        + QStringLiteral("-screen.png"));
    ASSERT_FALSE(golden.isNull());
    const QString gradient = GradientPicture();
    const auto onPage = [&demo](TPATemplate& layout, int kind) {
        std::vector<TPATemplateArea*> out;
        for (TPATemplateArea* area : AreasOf(layout, kind))
            if (area->Page == demo.GoldenPage)
                out.push_back(area);
        return out;
    };
    const struct {
        const char* Fault;
        std::function<void(TPATemplate&)> Apply;
    } faults[] = {
        {"a picture 2 mm lower", [&](TPATemplate& l) { onPage(l, akImage)[0]->Top += 0.2f; }},
        {"a picture lost", [&](TPATemplate& l) { onPage(l, akImage)[3]->SetPicture({}, false); }},
        {"the heading's text",
         [&](TPATemplate& l) {
             onPage(l, akText)[0]->Text.Lines = QStringList{QStringLiteral("Zuhause")};
         }},
        {"the heading 2 mm lower", [&](TPATemplate& l) { onPage(l, akText)[0]->Top += 0.2f; }},
        {"the background a shade darker",
         [&](TPATemplate& l) { l.BackgroundFor(demo.GoldenPage)->Color = QColor(238, 234, 224); }},
        {"the page number",
         [&](TPATemplate& l) {
             onPage(l, akText).back()->Text.Lines = QStringList{QStringLiteral("8")};
         }},
    };
    for (const auto& fault : faults) {
        TPATemplate layout;
        ASSERT_TRUE(layout.ReadFromFile(Unpacked(demo), false));
        PlacePictures(layout, demo.GoldenPage, gradient);
        fault.Apply(layout);
        const TImageDifference difference = Compare(ScreenPage(layout, demo.GoldenPage), golden);
        EXPECT_TRUE(difference.CloseShare < MostPixels || difference.WorstBlock > BlockTolerance)
            << fault.Fault << ": " << difference.CloseShare << " of the pixels close, worst block "
            << difference.WorstBlock;
    }
}
