/*
 * Tests for turning picture files into the files sent to the lab, through single pictures
 * (PreparePicture), whole orders (PrepareOrder), the options and the jobs built from items. Each
 * test writes sources into the temporary environment's pictures folder, prepares them into
 * PreparedFilesFolder and reads the results back with libvips or as raw bytes. Synthetic gradients
 * make every output pixel traceable to its source position, so turning, scaling and cutting can be
 * checked by colour. Small helpers read JPEG markers directly to check quantisation tables and
 * APP2 segments. SetUp must run InitImaging before any VImage is built.
 */
#include "transmission/UPicturePreparation.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"
#include "pictures/UIccProfile.h"
#include "pictures/UImagingToolkit.h"

#include "CameraJpeg.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <vips/vips8>

#include <vector>

using namespace ovo;
using namespace ovo::test;
using vips::VImage;

namespace {

// Job builds every test job with this pixel size, so a source larger than 1800 on its longest edge
// is scaled down when the optimizer is on.
constexpr int FormatWidth = 1200; // 10 x 15 cm at 120 dots per centimetre
constexpr int FormatHeight = 1800;

// Tags the bands as sRGB so savers write a colour picture rather than guessing the interpretation
// from three plain bands.
VImage Srgb(const VImage& image)
{
    return image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Red grows with x, green with y: a pixel tells where in the picture it came from.
VImage Gradient(int width, int height)
{
    // Band 0 holds each pixel's x and band 1 its y; linear maps 0 to 0 and the last column or row
    // to 255.
    const VImage xy = VImage::xyz(width, height);
    const VImage red = xy.extract_band(0).linear(255.0 / (width - 1), 0.0);
    const VImage green = xy.extract_band(1).linear(255.0 / (height - 1), 0.0);
    // The third band is red times zero plus 128, a constant 128, so only red and green carry
    // position.
    return Srgb(VImage::bandjoin({red, green, red.linear(0.0, 128.0)}).cast(VIPS_FORMAT_UCHAR));
}

// The gradient's colour at a point of the picture turned clockwise by rotation.
std::vector<double> ColourAt(int x, int y, int rotation, int width, int height)
{
    // For rotation 0 or any other value the point maps to itself.
    int sx = x;
    int sy = y;
    if (rotation == 90) {
        // A point (x, y) of the clockwise-turned picture came from source (y, height-1-x); with
        // 400 x 300 and rotation 90, point (1, 1) reads source (1, 298), giving red about 0.64 and
        // green about 254.1.
        sx = y;
        sy = height - 1 - x;
    } else if (rotation == 180) {
        sx = width - 1 - x;
        sy = height - 1 - y;
    } else if (rotation == 270) {
        sx = width - 1 - y;
        sy = x;
    }
    // Only red and green are returned; callers compare these two bands.
    return {255.0 * sx / (width - 1), 255.0 * sy / (height - 1)};
}

// Builds an ICC-shaped blob: a 128-byte header with the size big-endian in bytes 0 to 3, device
// class, colour space, connection space and the acsp signature in their standard places, then a
// zero tag count.
QByteArray Profile(int size, const char* space = "RGB ")
{
    QByteArray profile(size, '\0');
    // The filler after the header makes the bytes depend on position, so profiles of different
    // sizes differ and a truncated copy compares unequal.
    for (int i = 132; i < size; ++i)
        profile[i] = char(i % 251);
    for (int i = 0; i < 4; ++i)
        profile[i] = char((size >> (24 - 8 * i)) & 0xff);
    profile[8] = 2;
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, space);
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    return profile;
}

// The first value of the first quantisation table: 16 scaled by the JPEG quality.
int FirstQuantiser(const QByteArray& jpeg)
{
    // Offset 5 skips the FF DB marker, the two length bytes and the precision/table byte; libjpeg
    // scaling gives 16 at quality 50, (16*40+50)/100 = 6 at 80 and (16*4+50)/100 = 1 at 98. A JPEG
    // with no table yields -1.
    const qsizetype table = jpeg.indexOf(QByteArray("\xff\xdb", 2));
    return table < 0 ? -1 : uchar(jpeg[table + 5]);
}

// Counts APP2 markers ahead of the start of scan, where an embedded ICC profile is stored in one
// or more segments.
int App2Count(const QByteArray& jpeg)
{
    const qsizetype scan = jpeg.indexOf(QByteArray("\xff\xda", 2));
    int count = 0;
    // If there is no scan marker, scan is -1 and the loop counts nothing; each search resumes two
    // bytes past the last hit.
    for (qsizetype at = jpeg.indexOf(QByteArray("\xff\xe2", 2)); at >= 0 && at < scan;
         at = jpeg.indexOf(QByteArray("\xff\xe2", 2), at + 2))
        ++count;
    return count;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty array, which then fails the byte comparisons rather than
    // throwing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PreparationTest : public OvoTest {
protected:
    void SetUp() override
    {
        InitImaging();
        // Each test prepares into this folder; FilesLeft inspects it afterwards.
        Folder = PreparedFilesFolder();
    }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        // Sources go under pictures/ in the temporary environment; the returned path is what jobs
        // receive as Source.
        return Env.WriteFile(QStringLiteral("pictures/") + name, bytes);
    }

    QString Jpeg(const QString& name, const VImage& image)
    {
        // Quality 92 makes the source differ from anything re-encoded at other qualities, so byte
        // equality shows the file was copied.
        return Write(name, JpegBytes(image, 92));
    }

    QString Png(const QString& name, const VImage& image) { return Encoded(name, image, ".png"); }

    // The picture in the library's format of that suffix (".png", ".webp", ".heic", ...).
    QString Encoded(const QString& name, const VImage& image, const char* suffix)
    {
        void* buffer = nullptr;
        size_t size = 0;
        // The saver is chosen by the suffix; libvips allocates the buffer, which is copied into
        // the QByteArray before g_free releases it.
        image.write_to_buffer(suffix, &buffer, &size);
        const QByteArray bytes(static_cast<const char*>(buffer), qsizetype(size));
        g_free(buffer);
        return Write(name, bytes);
    }

    // Defaults: cropped, rotation and crop left as TPreparationJob sets them, and the 1200 x 1800
    // format.
    static TPreparationJob Job(const QString& source, int number = 1)
    {
        TPreparationJob job;
        job.Number = number;
        job.Source = source;
        job.Cropped = true;
        job.FormatPixelWidth = FormatWidth;
        job.FormatPixelHeight = FormatHeight;
        return job;
    }

    QStringList FilesLeft() const
    {
        // Hidden files are listed too, so leftover temporaries count as files left behind.
        return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    static VImage Prepared(const TPreparedPicture& picture)
    {
        // encodeName gives the local 8-bit form of the path that libvips expects.
        return VImage::new_from_file(QFile::encodeName(picture.Path).constData());
    }

    QString Folder;
    TPreparationOptions Online; // optimizer on
    // Cd differs from Uncompressed only in its second value.
    TPreparationOptions Uncompressed{false, false, 20, false};
    TPreparationOptions Cd{true, true, 20, false};
};

} // namespace

TEST_F(PreparationTest, JpegGoesAsItIsAndOtherPicturesAsJpgWithoutTheOptimizer)
{
    // A JPEG source without rotation is expected to be copied byte for byte.
    const QString jpeg = Jpeg(QStringLiteral("a.jpg"), Gradient(600, 400));
    // A PNG is always converted, and its prepared name keeps .png with .jpg appended.
    const QString png = Png(QStringLiteral("b.png"), Gradient(600, 400));
    // The camera's own orientation turns the picture as the item does.
    const QString upright =
        Write(QStringLiteral("c.JPEG"),
              WithStamp(JpegBytes(Gradient(600, 400)), JpegBytes(Gradient(60, 40)), 6));
    const struct {
        const char* Name;
        TPreparationOptions Options;
        QString Source;
        int Rotation;
        const char* FileName;
        bool AsItIs;
        int Width, Height;
    } cases[] = {
        {"JPEG", Uncompressed, jpeg, 0, "1-a.jpg", true, 600, 400},
        {"PNG", Uncompressed, png, 0, "1-b.png.jpg", false, 600, 400},
        {"JPEG turned by its camera", Uncompressed, upright, 90, "1-c.JPEG", true, 400, 600},
        {"JPEG the user turned", Uncompressed, jpeg, 90, "1-a.jpg", false, 400, 600},
        {"JPEG on CD, never turned", Cd, jpeg, 90, "1-a.jpg", true, 600, 400},
        {"PNG on CD, never turned", Cd, png, 90, "1-b.png.jpg", false, 600, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPreparationJob job = Job(c.Source);
        job.Rotation = c.Rotation;
        const TPreparedPicture picture = PreparePicture(job, c.Options, Folder);
        EXPECT_EQ(picture.FileName, QLatin1String(c.FileName));
        EXPECT_EQ(picture.Path, QDir(Folder).filePath(picture.FileName));
        // The state stays Original even for a converted PNG; only scaling or cutting changes it.
        EXPECT_EQ(picture.State, TPreparedState::Original);
        const QByteArray written = ReadAll(picture.Path);
        // Byte equality with the source tells copied files from re-encoded ones.
        EXPECT_EQ(written == ReadAll(c.Source), c.AsItIs);
        EXPECT_TRUE(written.startsWith("\xff\xd8")) << "a JPEG";
        EXPECT_EQ(picture.FileSize, written.size());
        EXPECT_EQ(picture.PixelWidth, c.Width);
        EXPECT_EQ(picture.PixelHeight, c.Height);
        // Copied files are not decoded again; their pixel size comes from the preparation's own
        // report.
        if (!c.AsItIs) {
            const VImage out = Prepared(picture);
            EXPECT_EQ(out.width(), c.Width);
            EXPECT_EQ(out.height(), c.Height);
        }
        // Removing each output keeps the next case from finding the same file name already
        // present.
        QFile::remove(picture.Path);
    }
}

TEST_F(PreparationTest, TodaysPhoneAndCameraFormatsGoToTheLabAsJpeg)
{
    // Each suffix needs a libvips saver for it; the same gradient is written in each format.
    for (const char* suffix : {".heic", ".avif", ".webp", ".jxl"}) {
        SCOPED_TRACE(suffix);
        const QString source =
            Encoded(QStringLiteral("phone") + QLatin1String(suffix), Gradient(600, 400), suffix);
        // Both without and with the optimizer, the result must be JPEG named with .jpg appended.
        for (const TPreparationOptions& options : {Uncompressed, Online}) {
            const TPreparedPicture picture = PreparePicture(Job(source), options, Folder);
            EXPECT_EQ(picture.FileName,
                      QStringLiteral("1-phone") + QLatin1String(suffix) + QStringLiteral(".jpg"));
            EXPECT_TRUE(ReadAll(picture.Path).startsWith("\xff\xd8")) << "a JPEG";
            const VImage out = Prepared(picture);
            // A 600 x 400 source stays at 1.5, so nothing is cut away even though the job is
            // marked cropped.
            EXPECT_EQ(double(out.width()) / out.height(), 1.5) << "the whole picture";
            QFile::remove(picture.Path);
        }
    }
}

// Cases trace the scale factor: the longest edge of the picture, or of the crop when that is
// smaller, is brought to 1800.
TEST_F(PreparationTest, OptimizerScalesToTheFormatsLongestEdgeAndTheCropWithIt)
{
    const QString camera = Jpeg(QStringLiteral("camera.jpg"), Gradient(4000, 3000));
    const QString small = Jpeg(QStringLiteral("small.jpg"), Gradient(1200, 900));
    const struct {
        const char* Name;
        QString Source;
        bool Cropped;
        TCropRect Crop;
        int Width, Height;
        TCropRect Expected;
    } cases[] = {
        // 4000 / 1800: the picture and its crop scaled by 0.45.
        {"whole picture", camera, false, {0, 166, 4000, 2833}, 1800, 1350, {0, 75, 1800, 1275}},
        {"cropped", camera, true, {0, 166, 4000, 2833}, 1800, 1350, {0, 75, 1800, 1275}},
        {"no crop yet: one is fitted", camera, true, {}, 1800, 1350, {0, 75, 1800, 1275}},
        // The crop's 2000 pixels decide: 1800 / 2000.
        {"small crop", camera, true, {1000, 750, 3000, 2250}, 3600, 2700, {900, 675, 2700, 2025}},
        {"small enough already", small, true, {}, 1200, 900, {0, 50, 1200, 850}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPreparationJob job = Job(c.Source);
        job.Cropped = c.Cropped;
        job.CropRect = c.Crop;
        const TPreparedPicture picture = PreparePicture(job, Online, Folder);
        EXPECT_EQ(picture.State, TPreparedState::Optimized);
        EXPECT_EQ(picture.PixelWidth, c.Width);
        EXPECT_EQ(picture.PixelHeight, c.Height);
        EXPECT_EQ(picture.CropRect, c.Expected);
        const VImage out = Prepared(picture);
        EXPECT_EQ(out.width(), c.Width);
        EXPECT_EQ(out.height(), c.Height);
    }
}

TEST_F(PreparationTest, ClientSideCroppingCutsTheCropOutAndClearsIt)
{
    constexpr int W = 4000;
    constexpr int H = 3000;
    const QString camera = Jpeg(QStringLiteral("camera.jpg"), Gradient(W, H));
    TPreparationOptions optimized = Online;
    optimized.ClientSideCropping = true;
    TPreparationOptions uncompressed = Uncompressed;
    uncompressed.ClientSideCropping = true;
    const struct {
        const char* Name;
        TPreparationOptions Options;
        bool Cropped;
        int Rotation;
        // Coordinates are those of the picture after its rotation, not of the stored pixels.
        TCropRect Crop; // in the turned picture
        TPreparedState State;
        int Width, Height;
    } cases[] = {
        {"optimized",
         optimized,
         true,
         0,
         {1000, 750, 3000, 2250},
         TPreparedState::CroppedOptimized,
         1800,
         1350},
        {"optimized, turned",
         optimized,
         true,
         90,
         {500, 1000, 2500, 3500},
         TPreparedState::CroppedOptimized,
         1440,
         1800},
        {"optimized, upside down",
         optimized,
         true,
         180,
         {400, 300, 1400, 1300},
         TPreparedState::CroppedOptimized,
         1000,
         1000},
        {"optimized, turned back",
         optimized,
         true,
         270,
         {100, 200, 2100, 3200},
         TPreparedState::CroppedOptimized,
         1200,
         1800},
        {"full size",
         uncompressed,
         true,
         0,
         {1000, 750, 3000, 2250},
         TPreparedState::Cropped,
         2000,
         1500},
        {"whole picture with border: not cut",
         optimized,
         false,
         0,
         {1000, 750, 3000, 2250},
         TPreparedState::Optimized,
         1800,
         1350},
        {"whole picture, uncompressed: not cut",
         uncompressed,
         false,
         0,
         {1000, 750, 3000, 2250},
         TPreparedState::Original,
         4000,
         3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPreparationJob job = Job(camera);
        job.Cropped = c.Cropped;
        job.Rotation = c.Rotation;
        job.CropRect = c.Crop;
        const TPreparedPicture picture = PreparePicture(job, c.Options, Folder);
        EXPECT_EQ(picture.State, c.State);
        EXPECT_EQ(picture.PixelWidth, c.Width);
        EXPECT_EQ(picture.PixelHeight, c.Height);
        // Uncut results still carry a crop and have no cut-out pixels to check.
        if (c.State == TPreparedState::Optimized || c.State == TPreparedState::Original) {
            EXPECT_FALSE(picture.CropRect.IsEmpty()) << "the lab cuts";
            continue;
        }
        EXPECT_TRUE(picture.CropRect.IsEmpty()) << "nothing left for the lab to cut";
        const VImage out = Prepared(picture);
        ASSERT_EQ(out.width(), c.Width);
        ASSERT_EQ(out.height(), c.Height);
        // The corners show the crop's corners.
        const std::vector<double> first = ColourAt(c.Crop.Left, c.Crop.Top, c.Rotation, W, H);
        const std::vector<double> last =
            ColourAt(c.Crop.Right - 1, c.Crop.Bottom - 1, c.Rotation, W, H);
        // Sampling one pixel inside the edges, with a tolerance of 6, allows for JPEG loss,
        // resampling at the border and the one-pixel inset on gradients that rise by less than one
        // level per source pixel.
        const std::vector<double> topLeft = out.getpoint(1, 1);
        const std::vector<double> bottomRight = out.getpoint(c.Width - 2, c.Height - 2);
        for (int band = 0; band < 2; ++band) {
            EXPECT_NEAR(topLeft[size_t(band)], first[size_t(band)], 6) << "band " << band;
            EXPECT_NEAR(bottomRight[size_t(band)], last[size_t(band)], 6) << "band " << band;
        }
    }
}

TEST_F(PreparationTest, DealerTurnsClientSideCroppingOnAndTheCatalogueSetsTheQuality)
{
    const QByteArray catalogue = "[INFO]\r\nmaxtrfs=35\r\n[1]\r\nid=10\r\nname=10 x 15\r\n"
                                 "price=0.30\r\nwidth=100\r\nheight=150\r\n";
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Writes the dealer setting only on the second pass; the resets below make each pass
        // re-read settings and catalogue.
        InstallQuietDemo(Env, on ? QStringLiteral("CS_CLIENTSIDECROPPING=1\r\n") : QString());
        // The catalogue's maxtrfs value, 35, is expected to become the transfer quality factor.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"), catalogue);
        ResetIndividualization();
        ResetCatalogue();
        Catalogue().LoadCatalogue();
        // The two flags given here set CD mode on and the optimizer off, independent of the dealer
        // setting.
        const TPreparationOptions options = PreparationOptions(true, false);
        EXPECT_TRUE(options.CdMode);
        EXPECT_FALSE(options.Optimizer);
        EXPECT_EQ(options.ClientSideCropping, on);
        EXPECT_EQ(options.TransferQualityFactor, 35);
    }
}

TEST_F(PreparationTest, TurnedItemComesOutTurnedAndUpright)
{
    constexpr int W = 400;
    constexpr int H = 300;
    const QString plain = Jpeg(QStringLiteral("plain.jpg"), Gradient(W, H));
    const QString sideways =
        Write(QStringLiteral("sideways.jpg"),
              WithStamp(JpegBytes(Gradient(W, H)), JpegBytes(Gradient(40, 30)), 6));
    const struct {
        QString Source;
        int Rotation;
    } cases[] = {{plain, 0}, {plain, 90}, {plain, 180}, {plain, 270}, {sideways, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rotation);
        TPreparationJob job = Job(c.Source);
        job.Rotation = c.Rotation;
        const TPreparedPicture picture = PreparePicture(job, Online, Folder);
        // Quarter turns swap width and height.
        const bool turned = c.Rotation % 180 != 0;
        const VImage out = Prepared(picture);
        ASSERT_EQ(out.width(), turned ? H : W);
        ASSERT_EQ(out.height(), turned ? W : H);
        // An absent orientation tag counts as 1.
        const bool tagged = out.get_typeof(VIPS_META_ORIENTATION);
        EXPECT_EQ(tagged ? out.get_int(VIPS_META_ORIENTATION) : 1, 1)
            << "no viewer may turn it again";
        // Three corners, inset by one pixel, fix both the turn and the mirror sense; a fourth
        // corner would add nothing.
        for (const auto& [x, y] :
             {std::pair{1, 1}, std::pair{out.width() - 2, 1}, std::pair{1, out.height() - 2}}) {
            const std::vector<double> expected = ColourAt(x, y, c.Rotation, W, H);
            const std::vector<double> found = out.getpoint(x, y);
            EXPECT_NEAR(found[0], expected[0], 6) << x << ", " << y;
            EXPECT_NEAR(found[1], expected[1], 6) << x << ", " << y;
        }
    }
}

TEST_F(PreparationTest, CameraDataOfAJpegComesAlong)
{
    // copy gives a private image so metadata can be set on it.
    VImage picture = Gradient(3000, 2000).copy();
    picture.set("exif-ifd0-Make", "Ovo Testkamera");
    picture.set("exif-ifd2-DateTimeOriginal", "2021:06:05 14:03:02");
    void* buffer = nullptr;
    size_t size = 0;
    picture.write_to_buffer(".jpg", &buffer, &size);
    const QByteArray jpeg(static_cast<const char*>(buffer), qsizetype(size));
    g_free(buffer);
    const QString source = Write(QStringLiteral("camera.jpg"), jpeg);
    // Guards that the saver kept the camera fields, so a missing field below belongs to the
    // preparation.
    ASSERT_TRUE(
        VImage::new_from_file(QFile::encodeName(source).constData()).get_typeof("exif-ifd0-Make"));

    for (const TPreparationOptions& options : {Online, Uncompressed}) {
        TPreparationJob job = Job(source);
        // Rotation forces re-encoding, so this checks that fields survive a re-encode, not just a
        // byte copy.
        job.Rotation = 90; // converted in both modes
        const TPreparedPicture picture = PreparePicture(job, options, Folder);
        const VImage out = Prepared(picture);
        ASSERT_TRUE(out.get_typeof("exif-ifd0-Make"));
        // libvips reports exif strings with a description after the value, so only the prefix is
        // compared.
        EXPECT_TRUE(
            QString::fromUtf8(out.get_string("exif-ifd0-Make")).startsWith("Ovo Testkamera"));
        ASSERT_TRUE(out.get_typeof("exif-ifd2-DateTimeOriginal"));
        EXPECT_TRUE(QString::fromUtf8(out.get_string("exif-ifd2-DateTimeOriginal"))
                        .startsWith("2021:06:05 14:03:02"));
    }
}

TEST_F(PreparationTest, IccProfileOfTheSourceGoesInTheLabsSegments)
{
    const VImage gradient = Gradient(800, 600);
    const QByteArray large = Profile(40000);
    const QByteArray small = Profile(3000);
    // The TIFF gets the 3000-byte profile attached as libvips metadata, which tiffsave embeds.
    VImage tiff = gradient.copy();
    vips_image_set_blob_copy(tiff.get_image(), VIPS_META_ICC_NAME, small.constData(),
                             size_t(small.size()));
    const QString tiffPath = Env.Root() + QStringLiteral("/pictures/profiled.tif");
    // The TIFF is saved straight to disk rather than through Write, so the folder is created
    // first.
    QDir().mkpath(Env.Root() + QStringLiteral("/pictures"));
    tiff.tiffsave(QFile::encodeName(tiffPath).constData());
    const struct {
        const char* Name;
        QString Source;
        QByteArray Expected;
        int Segments;
    } cases[] = {
        {"JPEG with a profile over 32000 bytes",
         Write(QStringLiteral("large.jpg"), WithIccProfile(JpegBytes(gradient), large)), large, 2},
        {"TIFF", tiffPath, small, 1},
        {"a grey profile does not fit the colour pixels written",
         Write(QStringLiteral("grey.jpg"),
               WithIccProfile(JpegBytes(gradient), Profile(3000, "GRAY"))),
         QByteArray(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPreparedPicture picture = PreparePicture(Job(c.Source), Online, Folder);
        const QByteArray written = ReadAll(picture.Path);
        EXPECT_EQ(App2Count(written), c.Segments);
        const VImage out = Prepared(picture);
        QByteArray profile;
        // An output without a profile yields an empty array, matching the grey case.
        if (out.get_typeof(VIPS_META_ICC_NAME)) {
            size_t size = 0;
            const void* data = out.get_blob(VIPS_META_ICC_NAME, &size);
            profile = QByteArray(static_cast<const char*>(data), qsizetype(size));
        }
        EXPECT_EQ(profile, c.Expected);
    }
}

TEST_F(PreparationTest, QualityFactorsReachTheEncoder)
{
    const struct {
        int Factor, Quality;
    } factors[] = {{0, 98}, {2, 98}, {20, 80}, {50, 50}, {99, 1}, {255, 1}};
    for (const auto& f : factors)
        EXPECT_EQ(JpegQualityOfFactor(f.Factor), f.Quality) << f.Factor;

    // A PNG source is always re-encoded, so the encoder's quality shows in the output's table.
    const QString png = Png(QStringLiteral("b.png"), Gradient(600, 400));
    TPreparationOptions coarse = Online;
    coarse.TransferQualityFactor = 50;
    const struct {
        const char* Name;
        TPreparationOptions Options;
        // The optimizer encodes at the transfer quality: factor 20 gives quality 80 and quantiser
        // 6, factor 50 gives 50 and 16.
        int Quantiser; // 16 at quality 50, 6 at 80, 1 at 98
    } cases[] = {
        {"transfer quality", Online, 6},
        {"another transfer quality", coarse, 16},
        {"best quality without the optimizer", Uncompressed, 1},
        {"best quality on CD", Cd, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TPreparedPicture picture = PreparePicture(Job(png), c.Options, Folder);
        EXPECT_EQ(FirstQuantiser(ReadAll(picture.Path)), c.Quantiser);
    }
}

TEST_F(PreparationTest, BadPictureFailsItsItemAndLeavesNothing)
{
    // Large, so that it fails well after the small first item was reported.
    const VImage noise =
        Srgb(VImage::bandjoin({VImage::gaussnoise(3000, 2000), VImage::black(3000, 2000),
                               VImage::black(3000, 2000)})
                 .cast(VIPS_FORMAT_UCHAR));
    const QByteArray full = JpegBytes(noise);
    // A few bytes claiming 30000 x 30000 pixels: the frame header's height and width.
    QByteArray huge = JpegBytes(Gradient(64, 64));
    const qsizetype frame = huge.indexOf(QByteArray("\xff\xc0", 2));
    huge.replace(frame + 5, 4, QByteArray("\x75\x30\x75\x30", 4));
    const struct {
        const char* Name;
        QByteArray Bytes;
        const char* Says;
    } cases[] = {
        {"truncated JPEG", full.left(full.size() * 8 / 10), "Premature end"},
        {"empty file", QByteArray(), "not a known file format"},
        {"30000 x 30000 pixels", huge, "30000 x 30000 pixels"},
    };
    const QString good = Jpeg(QStringLiteral("good.jpg"), Gradient(160, 120));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString bad = Write(QStringLiteral("bad.jpg"), c.Bytes);
        // Good items surround the bad one to check that failure drops them all, even those already
        // done.
        const std::vector<TPreparationJob> jobs{Job(good, 1), Job(bad, 2), Job(good, 3),
                                                Job(good, 4)};
        QList<int> reported;
        const TPreparationOutcome outcome = PrepareOrder(
            jobs, Online, Folder, [&](int number, const QString&) { reported << number; });
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_FALSE(outcome.Cancelled);
        ASSERT_EQ(outcome.Failures.size(), 1u);
        EXPECT_EQ(outcome.Failures[0].Number, 2);
        EXPECT_EQ(outcome.Failures[0].Source, bad);
        const QString error = outcome.Failures[0].Error;
        EXPECT_TRUE(error.contains(bad)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.Says))) << error.toStdString();
        // On any failure no prepared pictures are returned and every file already written is
        // removed.
        EXPECT_TRUE(outcome.Prepared.empty());
        EXPECT_EQ(FilesLeft(), QStringList());
        // Item 1 may or may not have been reported before item 2 failed, but nothing after it ever
        // is.
        EXPECT_TRUE(reported == QList<int>() || reported == QList<int>{1})
            << "only prepared items, in list order, never past the failure";
    }
}

TEST_F(PreparationTest, PictureClaimingTooManyPixelsIsRefusedBeforeDecoding)
{
    QByteArray huge = JpegBytes(Gradient(64, 64));
    const qsizetype frame = huge.indexOf(QByteArray("\xff\xc0", 2));
    // Same header patch as above: a small valid file announcing 30000 x 30000 pixels.
    huge.replace(frame + 5, 4, QByteArray("\x75\x30\x75\x30", 4));
    const QString path = Write(QStringLiteral("huge.jpg"), huge);
    for (const TPreparationOptions& options : {Online, Uncompressed, Cd}) {
        const int decodes = DecodeCount();
        EXPECT_THROW(PreparePicture(Job(path), options, Folder), TImagingException);
        // An unchanged decode count shows the refusal came from the header alone, in every mode.
        EXPECT_EQ(DecodeCount(), decodes);
    }
    EXPECT_EQ(FilesLeft(), QStringList());
}

TEST_F(PreparationTest, CancelStopsWithinOnePictureAndLeavesNothing)
{
    std::vector<TPreparationJob> jobs;
    for (int i = 1; i <= 8; ++i) {
        // Widths differ per item so that each source is a separate file of its own size.
        jobs.push_back(
            Job(Jpeg(QStringLiteral("p%1.jpg").arg(i), Gradient(1600 + 10 * i, 1200)), i));
    }
    {
        SCOPED_TRACE("cancelled before it began");
        // Set before the call, so no picture may be decoded, reported or written.
        std::atomic<bool> cancel{true};
        const int decodes = DecodeCount();
        int reported = 0;
        const TPreparationOutcome outcome = PrepareOrder(
            jobs, Online, Folder, [&](int, const QString&) { ++reported; }, &cancel);
        EXPECT_TRUE(outcome.Cancelled);
        EXPECT_TRUE(outcome.Failures.empty());
        EXPECT_TRUE(outcome.Prepared.empty());
        EXPECT_EQ(reported, 0);
        EXPECT_EQ(DecodeCount(), decodes);
        EXPECT_EQ(FilesLeft(), QStringList());
    }
    {
        SCOPED_TRACE("cancelled after the first picture");
        std::atomic<bool> cancel{false};
        int reported = 0;
        int decodesAtCancel = 0;
        const TPreparationOutcome outcome = PrepareOrder(
            jobs, Online, Folder,
            [&](int, const QString&) {
                ++reported;
                decodesAtCancel = DecodeCount();
                // Setting the flag inside the first report means the remaining work sees the
                // cancel while running.
                cancel = true;
            },
            &cancel);
        EXPECT_TRUE(outcome.Cancelled);
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_TRUE(outcome.Prepared.empty());
        EXPECT_EQ(reported, 1);
        // Work already begun may finish, at most two more decodes, but every output, including
        // item 1's, is removed.
        EXPECT_LE(DecodeCount() - decodesAtCancel, 2) << "at most one more picture per worker";
        EXPECT_EQ(FilesLeft(), QStringList());
    }
}

TEST_F(PreparationTest, ResultsComeInListOrderFromTwoWorkers)
{
    // Large and small pictures by turns, so that later items finish first.
    std::vector<TPreparationJob> jobs;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 1; i <= 8; ++i) {
        // Odd items are 3001 to 3007 wide and even ones 302 to 308, so each output's width
        // identifies its item.
        const int width = i % 2 ? 3000 + i : 300 + i;
        const int height = i % 2 ? 2000 : 200;
        sizes.push_back({width, height});
        TPreparationJob job =
            Job(Jpeg(QStringLiteral("p%1.jpg").arg(i), Gradient(width, height)), i);
        // A 4000-pixel format exceeds every source edge, so outputs keep source size and can be
        // matched by it.
        job.FormatPixelWidth = 4000; // no scaling: each keeps its own size
        job.FormatPixelHeight = 4000;
        jobs.push_back(job);
    }
    QList<int> reported;
    QStringList names;
    bool onCallersThread = true;
    QThread* caller = QThread::currentThread();
    const TPreparationOutcome outcome =
        PrepareOrder(jobs, Online, Folder, [&](int number, const QString& name) {
            reported << number;
            names << name;
            // Reports must all arrive on the thread that called PrepareOrder, even though
            // preparation runs on workers.
            onCallersThread = onCallersThread && QThread::currentThread() == caller;
        });
    ASSERT_TRUE(outcome.Succeeded());
    EXPECT_EQ(reported, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(names.first(), QStringLiteral("p1.jpg"));
    EXPECT_TRUE(onCallersThread);
    ASSERT_EQ(outcome.Prepared.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        const TPreparedPicture& picture = outcome.Prepared[i];
        EXPECT_EQ(picture.Number, int(i) + 1);
        // Both %1 take the same number, giving names such as 3-p3.jpg.
        EXPECT_EQ(picture.FileName, QStringLiteral("%1-p%1.jpg").arg(i + 1));
        const VImage out = Prepared(picture);
        EXPECT_EQ(out.width(), sizes[i].first) << picture.FileName.toStdString();
        EXPECT_EQ(out.height(), sizes[i].second);
    }
    // All eight files stay in the folder after success.
    EXPECT_EQ(FilesLeft().size(), 8);
}

TEST_F(PreparationTest, JobTakesWhatTheItemSays)
{
    // Format 10 gives only width and height; format 20 adds sizex and sizey.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                  "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.30\r\nwidth=100\r\nheight=150\r\n"
                  "[2]\r\nid=20\r\nname=Poster\r\nprice=9\r\nwidth=300\r\nheight=400\r\n"
                  "sizex=3600\r\nsizey=4800\r\n");
    Catalogue().LoadCatalogue();
    TNodeStructure item;
    item.PicturePath = QStringLiteral("/pictures/IMG_0001.JPG");
    item.PixelWidth = 4000;
    item.PixelHeight = 3000;
    // Choosing format 10 leaves the item cropped.
    item.SetFormat(QStringLiteral("10"), TItemChoices());
    item.Rotation = 90;
    item.CropRect = {10, 20, 2010, 3020};

    TPreparationJob job = JobOf(item, 7);
    EXPECT_EQ(job.Number, 7);
    EXPECT_EQ(job.Source, item.PicturePath);
    EXPECT_EQ(job.Rotation, 90);
    EXPECT_TRUE(job.Cropped);
    EXPECT_EQ(job.CropRect, item.CropRect);
    // Format 10's width 100 and height 150 come out as 1200 x 1800, twelve pixels per unit.
    EXPECT_EQ(job.FormatPixelWidth, 1200);
    EXPECT_EQ(job.FormatPixelHeight, 1800);

    // These choices select the whole picture with a border, which clears Cropped in the job.
    item.SetFormat(QStringLiteral("20"), TItemChoices{true, 0});
    job = JobOf(item, 1);
    EXPECT_FALSE(job.Cropped) << "the whole picture with a white border";
    // Given sizex and sizey, the format's pixel size is taken from them as they stand.
    EXPECT_EQ(job.FormatPixelWidth, 3600) << "the format's own pixel size";
    EXPECT_EQ(job.FormatPixelHeight, 4800);
}
