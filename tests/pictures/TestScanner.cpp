/*
 * Tests scanning through the SANE test backend "test:0": Acquire takes a device and option pairs,
 * writes each page as a numbered JPEG under the program folder's Temp folder and returns the
 * files, an error text and whether it was cancelled. The fixture skips every test when that
 * backend is missing. The tests read the pages back with Load and GetFileInfo and check numbering,
 * pixel values for each way the backend can deliver data, agreement with scanimage's own output,
 * feeder batches, cancelling and reported refusals. Each page takes the lowest free number, so
 * tests remove files or count on numbers left by earlier scans.
 */
#include "pictures/UImagingToolkit.h"
#include "pictures/UScanner.h"
#include "platform/UFolders.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <vips/vips8>

#include <algorithm>
#include <cmath>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

class ScannerTest : public OvoTest {
protected:
    void SetUp() override
    {
        if (!Sane.Available())
            GTEST_SKIP() << ovo::test::TSaneTestBackend::Missing;
    }

    // The path the nth page is expected at.
    static QString Scan(int n)
    {
        return ProgramFolder() + QStringLiteral("Temp/Scan%1.jpg").arg(n);
    }

    ovo::test::TSaneTestBackend Sane;
};

// Loads any picture the toolkit reads, scans and the reference PNM alike, as a QImage.
QImage Pixels(const QString& path)
{
    return ToQImage(Load(path));
}

TEST_F(ScannerTest, PagesBecomeNumberedScansBesideTheProgram)
{
    // Temp does not exist beforehand, so the first scan has to create it.
    ASSERT_FALSE(QFileInfo::exists(ProgramFolder() + QStringLiteral("Temp")));
    const TScanResult first = Acquire("test:0");
    EXPECT_TRUE(first.Error.isEmpty()) << first.Error.toStdString();
    EXPECT_FALSE(first.Cancelled);
    EXPECT_EQ(first.Files, QStringList{Scan(1)});

    // The backend's defaults: 80 x 100 mm at 50 dpi in grey, solid black.
    const TFileInfo info = GetFileInfo(Scan(1));
    EXPECT_EQ(info.Loader, "jpegload");
    // 80 mm at 50 dpi is 80 / 25.4 * 50 = 157.48, and 100 mm gives 196.85; both are cut down to
    // whole pixels.
    EXPECT_EQ(info.Width, 157);
    EXPECT_EQ(info.Height, 196);
    EXPECT_LT(qRed(Pixels(Scan(1)).pixel(80, 100)), 5);
    const QByteArray name = QFile::encodeName(Scan(1));
    const vips::VImage header = vips::VImage::new_from_file(name.constData());
    // libvips keeps the resolution in pixels per millimetre, so times 25.4 gives dots per inch.
    EXPECT_NEAR(header.xres() * 25.4, 50.0, 0.5) << "the scan keeps its resolution";

    EXPECT_EQ(Acquire("test:0").Files, QStringList{Scan(2)});
    QFile::remove(Scan(1));
    EXPECT_EQ(Acquire("test:0").Files, QStringList{Scan(1)}) << "the first free number";
    EXPECT_TRUE(QFileInfo::exists(Scan(2)));
}

TEST_F(ScannerTest, EveryWayOfDeliveringAPageGivesThePicture)
{
    using TOptions = TScanOptions;
    const struct {
        const char* Why;
        TOptions Options;
        bool White;
    } cases[] = {
        {"grey", {{"mode", "Gray"}}, true},
        {"grey, 16 bits", {{"mode", "Gray"}, {"depth", "16"}}, true},
        {"line art", {{"mode", "Gray"}, {"depth", "1"}}, true},
        {"line art, black", {{"mode", "Gray"}, {"depth", "1"}}, false},
        {"colour", {{"mode", "Color"}}, true},
        {"colour line art", {{"mode", "Color"}, {"depth", "1"}}, true},
        {"colour line art, black", {{"mode", "Color"}, {"depth", "1"}}, false},
        {"colour, 16 bits", {{"mode", "Color"}, {"depth", "16"}}, true},
        {"three passes", {{"mode", "Color"}, {"three-pass", "yes"}}, true},
        {"three passes, blue first",
         {{"mode", "Color"}, {"three-pass", "yes"}, {"three-pass-order", "BGR"}},
         true},
        {"pixels lost at the line end", {{"mode", "Color"}, {"ppl-loss", "7"}}, true},
        {"seven bytes per read",
         {{"mode", "Color"}, {"read-limit", "yes"}, {"read-limit-size", "7"}},
         true},
        {"hand scanner: height unknown", {{"hand-scanner", "yes"}}, true},
    };
    // Every case also fixes the picture to solid white or black, so any wrongly unpacked bits,
    // channels or lines show as a wrong value at the corners or centre.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TScanOptions options = c.Options;
        options.push_back({"test-picture", c.White ? "Solid white" : "Solid black"});
        const TScanResult result = Acquire("test:0", options);
        ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        ASSERT_EQ(result.Files.size(), 1);
        const QImage image = Pixels(result.Files[0]);
        EXPECT_GT(image.width(), 100);
        EXPECT_GT(image.height(), 100);
        for (const QPoint at : {QPoint(0, 0), QPoint(image.width() / 2, image.height() / 2),
                                QPoint(image.width() - 1, image.height() - 1)}) {
            const QRgb pixel = image.pixel(at);
            for (const int value : {qRed(pixel), qGreen(pixel), qBlue(pixel)})
                EXPECT_NEAR(value, c.White ? 255 : 0, 3) << at.x() << "," << at.y();
        }
        // Removed so the next case takes the lowest free number again.
        QFile::remove(result.Files[0]);
    }
}

// The average difference per sample between two pictures of the same size; 255 when the sizes
// differ.
double MeanDifference(const QImage& a, const QImage& b)
{
    // Two null images have equal sizes, so the null check is needed to return 255 for them too.
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                   + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Divided by the number of samples: in a 2x2 picture where each pixel is off by 3 in every
    // channel, the sum is 36 and the result is 36 / 12 = 3.
    return sum / (3.0 * a.width() * a.height());
}

// SANE's own frontend scanning the same page: its PNM output is the reference.
QImage ReferenceScan(const TScanOptions& options, const QString& folder)
{
    // Returns a null image on any failure, which the caller's ASSERT turns into a failed case.
    const QString scanimage = QStandardPaths::findExecutable(QStringLiteral("scanimage"));
    if (scanimage.isEmpty())
        return QImage();
    // Each option is passed on the command line as --name=value, as the Acquire call gets it.
    QStringList arguments{QStringLiteral("--device-name=test:0"), QStringLiteral("--format=pnm")};
    for (const auto& [name, value] : options)
        arguments << QStringLiteral("--%1=%2").arg(QString::fromUtf8(name),
                                                   QString::fromUtf8(value));
    QProcess process;
    process.start(scanimage, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QImage();
    const QString path = folder + QStringLiteral("/reference.pnm");
    QFile file(path);
    // The output is written to a file because Pixels loads by path; empty output counts as a
    // failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(process.readAllStandardOutput()) < 1)
        return QImage();
    file.close();
    return Pixels(path);
}

TEST_F(ScannerTest, ScansMatchSanesOwnFrontend)
{
    if (QStandardPaths::findExecutable(QStringLiteral("scanimage")).isEmpty())
        GTEST_SKIP() << "scanimage is not installed (Debian: sane-utils)";
    const struct {
        const char* Why;
        TScanOptions Options;
    } cases[] = {
        {"colour", {{"mode", "Color"}}},
        {"colour, 16 bits in the machine's byte order", {{"mode", "Color"}, {"depth", "16"}}},
        {"three passes", {{"mode", "Color"}, {"three-pass", "yes"}}},
        {"three passes, green first",
         {{"mode", "Color"}, {"three-pass", "yes"}, {"three-pass-order", "GBR"}}},
        {"grey", {{"mode", "Gray"}}},
        {"grey, 16 bits", {{"mode", "Gray"}, {"depth", "16"}}},
        {"line art", {{"mode", "Gray"}, {"depth", "1"}}},
        {"hand scanner", {{"mode", "Color"}, {"hand-scanner", "yes"}}},
    };
    // The colour pattern has hard edges and different colours, so mixed-up channels, byte order or
    // lines would go well beyond the small JPEG loss.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        TScanOptions options = c.Options;
        options.push_back({"test-picture", "Color pattern"});
        const QImage reference = ReferenceScan(options, Env.Root());
        ASSERT_FALSE(reference.isNull());
        const TScanResult result = Acquire("test:0", options);
        ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        ASSERT_EQ(result.Files.size(), 1);
        const QImage scan = Pixels(result.Files[0]);
        EXPECT_EQ(scan.size(), reference.size());
        // What JPEG loses at the pattern's hard edges, no more.
        EXPECT_LT(MeanDifference(scan, reference), 4.0);
        QFile::remove(result.Files[0]);
    }
}

TEST_F(ScannerTest, FeederIsScannedUntilEmpty)
{
    // The test backend's feeder holds ten sheets.
    const TScanResult result = Acquire("test:0", {{"source", "Automatic Document Feeder"}});
    EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    // The files come back in the order scanned, numbered 1 to 10.
    ASSERT_EQ(result.Files.size(), 10);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(result.Files[n - 1], Scan(n));
}

TEST_F(ScannerTest, CancelKeepsTheFinishedPagesAndNoHalfPage)
{
    int asked = 0;
    // The callback says false twice and true on its third call, before any page is finished, so no
    // file is kept.
    const TScanResult atOnce = Acquire("test:0", {}, [&] { return ++asked > 2; });
    EXPECT_TRUE(atOnce.Cancelled);
    EXPECT_TRUE(atOnce.Files.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Scan(1)));

    // Stops the feeder once the third page is on disk.
    const TScanResult batch = Acquire("test:0", {{"source", "Automatic Document Feeder"}},
                                      [&] { return QFileInfo::exists(Scan(3)); });
    EXPECT_TRUE(batch.Cancelled);
    EXPECT_EQ(batch.Files, (QStringList{Scan(1), Scan(2), Scan(3)}));
    EXPECT_FALSE(QFileInfo::exists(Scan(4)));

    EXPECT_EQ(Acquire("test:0").Files, QStringList{Scan(4)}) << "the device was left usable";
}

TEST_F(ScannerTest, RefusalsAreReportedNotThrown)
{
    const struct {
        const char* Why;
        QByteArray Source;
        TScanOptions Options;
        const char* Mentions;
    } cases[] = {
        {"unknown device", "nosuch:0", {}, "nosuch:0"},
        {"unknown option", "test:0", {{"sepia", "yes"}}, "sepia"},
        {"value not offered", "test:0", {{"mode", "Sepia"}}, "mode"},
        {"no number", "test:0", {{"resolution", "fine"}}, "fine"},
        {"inactive option", "test:0", {{"mode", "Gray"}, {"three-pass", "yes"}}, "three-pass"},
    };
    // Each error has to name what was refused: the device, the option, or the value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        const TScanResult result = Acquire(c.Source, c.Options);
        EXPECT_TRUE(result.Files.isEmpty());
        const std::string error = result.Error.toStdString();
        EXPECT_NE(error.find(c.Mentions), std::string::npos) << error;
    }
    // No refusal leaves a file behind.
    EXPECT_FALSE(QFileInfo::exists(Scan(1)));
}

} // namespace
