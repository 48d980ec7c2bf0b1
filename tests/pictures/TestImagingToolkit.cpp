/*
 * Checks the imaging functions of UImagingToolkit against pictures built in memory with libvips
 * and written as JPEG, PNG or other files in a temporary folder. Small helpers make flat
 * one-colour images and images whose red and green give each pixel's own coordinates. Other
 * helpers make JPEGs whose pixels cannot be decoded, and cached red embedded thumbnails ("stamps")
 * to add with WithStamp. Preview and header tests combine undecodable pixels with DecodeCount() to
 * prove a result came from the stamp or header alone. Further tests cover file-naming errors,
 * geometry, conversion to QImage, colour adjustments, sharpening, JPEG saving with metadata, batch
 * previews and the file-dialog filter.
 */
#include "pictures/UImagingToolkit.h"

#include "CameraJpeg.h"
#include "TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vips/vips8>

#include <cmath>
#include <string>
#include <vector>

using namespace ovo;
using namespace ovo::test;
using vips::VImage;

namespace {

vips::VOption* Options()
{
    return VImage::option();
}

// A flat picture of one colour; one value per band.
VImage Flat(int width, int height, const std::vector<double>& colour,
            VipsBandFormat format = VIPS_FORMAT_UCHAR)
{
    // libvips black gives zeros in the requested number of bands. linear with gain 1 and offset
    // colour then sets each band to its value, so {220, 20, 20} gives bands of 220, 20 and 20
    // before the cast to format.
    return VImage::black(width, height, Options()->set("bands", int(colour.size())))
        .linear(std::vector<double>(colour.size(), 1.0), colour)
        .cast(format);
}

VImage Srgb(const VImage& image)
{
    // Three or more bands are labelled sRGB and fewer black-and-white, so later colour handling
    // reads the bands as intended.
    const bool colour = image.bands() >= 3;
    return image.copy(Options()->set("interpretation",
                                     colour ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W));
}

// Red = x, green = y, blue = 0: every pixel tells where it came from (sides up to 256).
TImage Coordinates(int width, int height)
{
    // xyz yields two bands holding x and y; a zero third band is joined for blue before the cast
    // to 8 bits.
    const VImage xy = VImage::xyz(width, height);
    return TImage(Srgb(xy.bandjoin(0.0).cast(VIPS_FORMAT_UCHAR)));
}

// A sound header whose scan asks for Huffman tables the file does not have: any decoder fails
// at the first pixel, however lenient it is set.
QByteArray Undecodable(QByteArray jpeg)
{
    // Finds the first start-of-scan marker. Past the two marker bytes and two length bytes, byte
    // scan+4 holds the component count. Each component then has an id byte followed by its
    // table-selector byte at scan+6+2i, which is overwritten. The bytes must hold a scan header.
    const qsizetype scan = jpeg.indexOf(QByteArray("\xff\xda", 2));
    const int components = uchar(jpeg[scan + 4]);
    for (int i = 0; i < components; ++i)
        jpeg[scan + 6 + 2 * i] = '\x33';
    return jpeg;
}

const QByteArray& RedStamp(int width, int height)
{
    // Stamps are encoded once per size and kept for the whole run. std::map never moves its
    // elements, so a returned reference stays valid when later sizes are added. An empty entry
    // means the stamp is not made yet.
    static std::map<std::pair<int, int>, QByteArray> made;
    QByteArray& bytes = made[{width, height}];
    if (bytes.isEmpty())
        bytes = JpegBytes(Flat(width, height, {220, 20, 20}));
    return bytes;
}

bool IsRed(QRgb pixel)
{
    // The thresholds are loose because JPEG encoding shifts the stamp's 220, 20, 20 a little.
    return qRed(pixel) > 180 && qGreen(pixel) < 70 && qBlue(pixel) < 70;
}

QRgb Centre(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

class ImagingToolkitTest : public OvoTest {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        return Env.WriteFile(QStringLiteral("pictures/") + name, bytes);
    }
    QString Path(const QString& name) const
    {
        return Env.Root() + QStringLiteral("/pictures/") + name;
    }
};

// First in the file: run alone (as ctest does), the peak memory is this test's own.
TEST_F(ImagingToolkitTest, HugePictureIsMeasuredAndPreviewedInLittleMemory)
{
    // The peak is read before and after, so only the growth caused by this test counts.
    const long before = PeakMegabytes();
    QDir().mkpath(Path(QString()));
    const QString path = Path(QStringLiteral("huge.jpg"));
    // One band of black at 30000x20000 pixels.
    VImage::black(30000, 20000).jpegsave(QFile::encodeName(path).constData());
    ASSERT_LT(QFileInfo(path).size(), 20 * 1024 * 1024) << "a flat picture compresses well";

    const TFileInfo info = GetFileInfo(path);
    EXPECT_EQ(info.Width, 30000);
    EXPECT_EQ(info.Height, 20000);
    const TPreview preview = LoadPreview(path, 160);
    // The preview still reports the full picture size, not the preview's.
    EXPECT_EQ(preview.Width, 30000);
    EXPECT_EQ(preview.Height, 20000);
    // The longer side becomes 160, so the other is 20000 * 160 / 30000 = 106.67, rounded to 107.
    EXPECT_EQ(preview.Image.size(), QSize(160, 107));
    // Decoded whole, the grey picture alone would take 600 MB.
    EXPECT_LT(PeakMegabytes() - before, 250) << "peak memory grew by MB";
}

TEST_F(ImagingToolkitTest, PreviewUsesTheStampOnlyWhenItsProportionsMatch)
{
    // Each row gives a picture size, a stamp size, and whether the preview must come from the
    // stamp. The near-miss rows bracket the allowed mismatch: 5001/3751 = 1.333244 against 160/120
    // = 1.333333 is accepted, while 4001/3001 = 1.333222 is not.
    const struct {
        const char* Why;
        int Width, Height;           // the picture
        int StampWidth, StampHeight; // 0: no stamp
        bool FromStamp;
    } cases[] = {
        {"same proportions", 600, 400, 150, 100, true},
        {"no stamp", 600, 400, 0, 0, false},
        {"4:3 stamp on a 3:2 picture", 600, 400, 160, 120, false},
        {"stamp turned against the picture", 400, 600, 150, 100, false},
        {"ratios 0.0000888 apart", 5001, 3751, 160, 120, true},
        {"ratios 0.000111 apart", 4001, 3001, 160, 120, false},
        {"square stamp on a barely wider picture", 10001, 10000, 100, 100, false},
        {"broken stamp", 600, 400, -1, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        // Small pictures in green to tell them from the red stamps; big ones in cheap grey.
        const bool small = c.Width * c.Height < 1000000;
        QByteArray jpeg = JpegBytes(small ? Flat(c.Width, c.Height, {30, 200, 30})
                                          : Flat(c.Width, c.Height, {128}));
        // Where the stamp must serve, decoding the picture itself would fail.
        if (c.FromStamp)
            jpeg = Undecodable(jpeg);
        // A positive stamp size adds the cached red stamp, a negative one adds 20 bytes that are
        // no decodable picture, and zero adds none.
        if (c.StampWidth > 0)
            jpeg = WithStamp(jpeg, RedStamp(c.StampWidth, c.StampHeight));
        else if (c.StampWidth < 0)
            jpeg = WithStamp(jpeg, QByteArray("\xff\xd8\xff\xe0 not a picture", 20));
        const QString path = Write(QLatin1String(c.Why) + QStringLiteral(".jpg"), jpeg);

        // DecodeCount counts full decodes: a stamp preview must need none, any other preview
        // exactly one.
        const int decodes = DecodeCount();
        const TPreview preview = LoadPreview(path, 160);
        EXPECT_EQ(DecodeCount() - decodes, c.FromStamp ? 0 : 1);
        EXPECT_EQ(preview.FromStamp, c.FromStamp);
        EXPECT_EQ(preview.Width, c.Width);
        EXPECT_EQ(preview.Height, c.Height);
        // Only a stamp preview can be red, since the pictures themselves are green or grey.
        EXPECT_EQ(IsRed(Centre(preview.Image)), c.FromStamp) << "the stamp's own pixels";
        if (c.FromStamp) {
            // A stamp preview keeps the stamp's own size, 150x100 or 160x120 here, both within
            // 160. A decoded preview has 160 on its longer side and the picture's aspect within
            // one pixel.
            EXPECT_EQ(preview.Image.size(), QSize(c.StampWidth, c.StampHeight));
        } else {
            const QSize size = preview.Image.size();
            EXPECT_EQ(std::max(size.width(), size.height()), 160);
            EXPECT_NEAR(size.width(), size.height() * double(c.Width) / c.Height, 1.0)
                << "the thumbnail keeps the picture's aspect";
        }
    }
}

TEST_F(ImagingToolkitTest, StampAloneIsReadAndShrunkToThePreviewSize)
{
    const QString path =
        Write(QStringLiteral("stamped.jpg"),
              WithStamp(JpegBytes(Flat(600, 400, {30, 200, 30})), RedStamp(150, 100)));
    // LoadStamp returns only the embedded stamp, at its stored 150x100.
    const QImage stamp = LoadStamp(path);
    EXPECT_EQ(stamp.size(), QSize(150, 100));
    EXPECT_TRUE(IsRed(Centre(stamp)));
    // A JPEG without a stamp gives a null QImage rather than an exception.
    EXPECT_TRUE(
        LoadStamp(Write(QStringLiteral("plain.jpg"), JpegBytes(Flat(60, 40, {9})))).isNull());

    // Asked for 60, the 150x100 stamp is shrunk by 0.4 to 60x40 and still counts as a stamp
    // preview.
    const TPreview small = LoadPreview(path, 60);
    EXPECT_TRUE(small.FromStamp);
    EXPECT_EQ(small.Image.size(), QSize(60, 40));
    EXPECT_THROW(LoadPreview(path, 0), TImagingException);
}

TEST_F(ImagingToolkitTest, FileInfoReadsOnlyTheHeader)
{
    // These 3000x2000 pixels cannot be decoded, so any width, orientation or preview obtained
    // below comes from the header or the stamp.
    const QByteArray undecodable = Undecodable(JpegBytes(Flat(3000, 2000, {30, 200, 30})));
    const QString bare = Write(QStringLiteral("bare.jpg"), undecodable);
    // The third WithStamp argument sets the orientation tag read back below; the bare file reports
    // the default of 1.
    const QString stamped =
        Write(QStringLiteral("stamped.jpg"), WithStamp(undecodable, RedStamp(150, 100), 6));

    const int decodes = DecodeCount();
    for (const QString& path : {bare, stamped}) {
        const TFileInfo info = GetFileInfo(path);
        EXPECT_EQ(info.Width, 3000);
        EXPECT_EQ(info.Height, 2000);
        EXPECT_EQ(info.Loader, "jpegload");
        EXPECT_TRUE(IsLoadable(path));
    }
    EXPECT_EQ(GetFileInfo(stamped).Orientation, 6);
    EXPECT_EQ(GetFileInfo(bare).Orientation, 1);
    const TPreview preview = LoadPreview(stamped, 160);
    EXPECT_TRUE(preview.FromStamp);
    // No decode happened across the header reads, the IsLoadable calls and the stamp preview.
    EXPECT_EQ(DecodeCount(), decodes);

    EXPECT_THROW(Load(bare), TImagingException) << "the pixels really cannot be decoded";
    EXPECT_THROW(LoadPreview(bare, 160), TImagingException);
}

TEST_F(ImagingToolkitTest, BadFilesThrowNamingTheFile)
{
    // Gaussian noise keeps the JPEG large, so cutting it at half leaves the header whole and the
    // pixels short.
    const QByteArray jpeg = JpegBytes(VImage::gaussnoise(400, 300).cast(VIPS_FORMAT_UCHAR));
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool HeaderReadable;
    } cases[] = {
        {"notes.jpg", "Dear lab, please print these nicely.\n", false},
        {"empty.jpg", QByteArray(), false},
        {"cut-in-header.jpg", jpeg.left(100), false},
        {"cut-in-pixels.jpg", jpeg.left(jpeg.size() / 2), true},
        {"random.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\x17'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = Write(QLatin1String(c.Name), c.Bytes);
        // expectFailure requires a TImagingException whose FileName() is the path and whose what()
        // contains the case's name. Exceptions of other types escape and fail the test.
        auto expectFailure = [&](const auto& operation) {
            try {
                operation();
                ADD_FAILURE() << "no exception";
            } catch (const TImagingException& error) {
                EXPECT_EQ(error.FileName(), path);
                EXPECT_NE(std::string(error.what()).find(c.Name), std::string::npos)
                    << error.what();
            }
        };
        expectFailure([&] { LoadPreview(path, 100); });
        expectFailure([&] { Load(path); });
        // A readable header lets GetFileInfo and IsLoadable succeed even though loading failed
        // above.
        if (c.HeaderReadable) {
            EXPECT_EQ(GetFileInfo(path).Width, 400);
        } else {
            expectFailure([&] { GetFileInfo(path); });
            expectFailure([&] { LoadStamp(path); });
        }
        EXPECT_EQ(IsLoadable(path), c.HeaderReadable);
    }
    const QString missing = Path(QStringLiteral("missing.jpg"));
    EXPECT_THROW(GetFileInfo(missing), TImagingException);
    EXPECT_FALSE(IsLoadable(missing));
}

TEST_F(ImagingToolkitTest, TinyPicturesAndUnicodePathsWork)
{
    // Writing empty bytes first creates the pictures folder; pngsave then replaces the file with a
    // 1x1 picture.
    const QString tiny = Write(QStringLiteral("tiny.png"), QByteArray());
    Flat(1, 1, {200, 10, 10}).pngsave(QFile::encodeName(tiny).constData());
    // The folder and file names hold spaces, accents, CJK characters, brackets and a symbol; Write
    // creates the folder.
    const QString unicode = Write(QStringLiteral("Bilder ä/Ürlaub – 写真 [1] ☀.jpg"),
                                  JpegBytes(Flat(60, 40, {30, 200, 30})));
    for (const QString& path : {tiny, unicode}) {
        SCOPED_TRACE(path.toStdString());
        const TFileInfo info = GetFileInfo(path);
        const TPreview preview = LoadPreview(path, 100);
        // Both pictures are smaller than 100, so the preview keeps their own size.
        EXPECT_EQ(preview.Image.size(), QSize(info.Width, info.Height)) << "never enlarged";
        const TImage image = Load(path);
        EXPECT_EQ(image.Width(), info.Width);
        const QString copy = QFileInfo(path).absolutePath() + QStringLiteral("/Kopie ö.jpg");
        // The picture is saved with its own path as metadata source, to a name with ö in the same
        // folder, and read back.
        SaveJpeg(image, copy, 90, path);
        EXPECT_EQ(GetFileInfo(copy).Height, info.Height);
    }
}

TEST_F(ImagingToolkitTest, FileReplacedOnDiskIsReadAnew)
{
    const QString path = Write(QStringLiteral("Scan1.jpg"), JpegBytes(Flat(100, 50, {0, 0, 0})));
    EXPECT_EQ(GetFileInfo(path).Width, 100);
    EXPECT_EQ(qRed(Centre(ToQImage(Load(path)))), 0);
    // The same path is rewritten with another size and colour. Both header and pixels must follow
    // the new file, so nothing may be served from an earlier read of that path.
    Write(QStringLiteral("Scan1.jpg"), JpegBytes(Flat(60, 80, {255, 255, 255})));
    EXPECT_EQ(GetFileInfo(path).Width, 60);
    const TImage again = Load(path);
    EXPECT_EQ(again.Width(), 60);
    EXPECT_GT(qRed(Centre(ToQImage(again))), 250) << "not the old pixels";
}

TEST_F(ImagingToolkitTest, OrientationIsReportedAndAppliedOnlyOnRequest)
{
    const QString path = Write(QStringLiteral("upright.jpg"),
                               WithStamp(JpegBytes(Flat(60, 40, {90})), RedStamp(30, 20), 6));
    // Orientation 6 is reported, but Load keeps the stored 60x40 unless its second argument asks
    // to apply the tag, which turns the picture to 40x60.
    EXPECT_EQ(GetFileInfo(path).Orientation, 6);
    const TImage stored = Load(path);
    EXPECT_EQ(QSize(stored.Width(), stored.Height()), QSize(60, 40));
    const TImage turned = Load(path, true);
    EXPECT_EQ(QSize(turned.Width(), turned.Height()), QSize(40, 60));
}

TEST_F(ImagingToolkitTest, CropRotateAndResampleGeometry)
{
    // In this 200x150 source, each pixel's red and green hold its own coordinates.
    const TImage source = Coordinates(200, 150);
    // Where the result's top-left pixel came from, in the source.
    auto origin = [](const TImage& image) {
        const QRgb pixel = ToQImage(image).pixel(0, 0);
        return QPoint(qRed(pixel), qGreen(pixel));
    };
    // A crop over the edge is clipped to the source: from (150, 100) only 50x50 remain. Rotating
    // 90 clockwise brings the bottom-left pixel (0, 149) to the top-left, and 270 brings the
    // top-right (199, 0). -90 acts as 270 and 450 as 90.
    const struct {
        const char* What;
        TImage Result;
        QSize Size;
        QPoint Origin;
    } cases[] = {
        {"crop", Crop(source, QRect(10, 20, 100, 50)), {100, 50}, {10, 20}},
        {"crop over the edge", Crop(source, QRect(150, 100, 100, 100)), {50, 50}, {150, 100}},
        {"rotate 0", Rotate(source, 0), {200, 150}, {0, 0}},
        {"rotate 90 clockwise", Rotate(source, 90), {150, 200}, {0, 149}},
        {"rotate 180", Rotate(source, 180), {200, 150}, {199, 149}},
        {"rotate 270", Rotate(source, 270), {150, 200}, {199, 0}},
        {"rotate -90", Rotate(source, -90), {150, 200}, {199, 0}},
        {"rotate 450", Rotate(source, 450), {150, 200}, {0, 149}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(QSize(c.Result.Width(), c.Result.Height()), c.Size);
        EXPECT_EQ(origin(c.Result), c.Origin);
    }

    // The sizes cover shrinking, a one-pixel enlargement, a change of aspect and a single pixel.
    for (const QSize size : {QSize(100, 75), QSize(201, 151), QSize(7, 300), QSize(1, 1)}) {
        const TImage resampled = Resample(source, size.width(), size.height());
        EXPECT_EQ(QSize(resampled.Width(), resampled.Height()), size);
        EXPECT_EQ(ToQImage(resampled).size(), size);
    }
    // Halving both sides maps (50, 37) back to about (100, 74) in the source, which red and green
    // report within 3.
    const QRgb middle = ToQImage(Resample(source, 100, 75)).pixel(50, 37);
    EXPECT_NEAR(qRed(middle), 100, 3);
    EXPECT_NEAR(qGreen(middle), 74, 3);

    // These are refused: a crop wholly outside the 200-wide source, a zero-width crop, an angle
    // that is no multiple of 90, a zero target width and an empty TImage.
    EXPECT_THROW(Crop(source, QRect(300, 10, 20, 20)), TImagingException);
    EXPECT_THROW(Crop(source, QRect(10, 10, 0, 20)), TImagingException);
    EXPECT_THROW(Rotate(source, 45), TImagingException);
    EXPECT_THROW(Resample(source, 0, 10), TImagingException);
    EXPECT_THROW(ToQImage(TImage()), TImagingException);
}

TEST_F(ImagingToolkitTest, ToQImageGivesEightBitRgbForEveryLayout)
{
    // Every layout is 4x3 and checked at pixel (2, 1). 16-bit values come down by 257, so 32896
    // gives 128, and even without a colour space 25700 and 51400 give 100 and 200. Float values
    // are clipped and rounded: 300 to 255, -5 to 0, 64.4 to 64.
    const struct {
        const char* What;
        VImage Image;
        QColor Expected;
        bool Alpha;
    } cases[] = {
        {"grey", Flat(4, 3, {100}), QColor(100, 100, 100), false},
        {"grey with alpha", Flat(4, 3, {100, 255}), QColor(100, 100, 100), true},
        {"transparent grey", Flat(4, 3, {100, 0}), QColor(0, 0, 0, 0), true}, // premultiplied
        {"rgb", Flat(4, 3, {10, 20, 30}), QColor(10, 20, 30), false},
        {"rgba", Flat(4, 3, {10, 20, 30, 255}), QColor(10, 20, 30), true},
        {"16-bit rgb",
         Flat(4, 3, {65535, 0, 32896}, VIPS_FORMAT_USHORT)
             .copy(Options()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
         QColor(255, 0, 128), false},
        {"16-bit grey",
         Flat(4, 3, {65535}, VIPS_FORMAT_USHORT)
             .copy(Options()->set("interpretation", VIPS_INTERPRETATION_GREY16)),
         QColor(255, 255, 255), false},
        {"16-bit without a colour space", Flat(4, 3, {25700, 51400, 0}, VIPS_FORMAT_USHORT),
         QColor(100, 200, 0), false},
        {"float", Flat(4, 3, {300, -5, 64.4}, VIPS_FORMAT_FLOAT), QColor(255, 0, 64), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QImage image = ToQImage(TImage(c.Image));
        EXPECT_EQ(image.size(), QSize(4, 3));
        EXPECT_EQ(image.hasAlphaChannel(), c.Alpha);
        const QColor pixel = image.pixelColor(2, 1);
        EXPECT_NEAR(pixel.red(), c.Expected.red(), 1);
        EXPECT_NEAR(pixel.green(), c.Expected.green(), 1);
        EXPECT_NEAR(pixel.blue(), c.Expected.blue(), 1);
        EXPECT_EQ(pixel.alpha(), c.Expected.alpha());
    }
}

TEST_F(ImagingToolkitTest, AdjustmentsMoveColoursTheDocumentedWay)
{
    // An 8x8 sRGB orange of 200, 100, 50. Each row gives brightness, contrast, gamma and
    // saturation, with the colour expected within 1.
    const TImage orange(Srgb(Flat(8, 8, {200, 100, 50})));
    const struct {
        const char* What;
        int Brightness, Contrast;
        double Gamma;
        int Saturation;
        QColor Expected;
    } cases[] = {
        {"neutral", 0, 0, 1.0, 0, QColor(200, 100, 50)},
        {"black", -1000, 0, 1.0, 0, QColor(0, 0, 0)},
        {"darkened copy", -500, 0, 1.0, 0, QColor(100, 50, 25)},
        {"white", 1000, 0, 1.0, 0, QColor(255, 255, 255)},
        {"half way to white", 500, 0, 1.0, 0, QColor(228, 178, 153)},
        {"flat grey", 0, -1000, 1.0, 0, QColor(128, 128, 128)},
        {"more contrast", 0, 500, 1.0, 0, QColor(255, 72, 0)},
        {"grey picture", 0, 0, 1.0, -1000, QColor(124, 124, 124)},
        {"lighter by gamma", 0, 0, 2.0, 0, QColor(226, 160, 113)},
        {"darker by gamma", 0, 0, 0.5, 0, QColor(157, 39, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QColor pixel =
            ToQImage(Adjust(orange, c.Brightness, c.Contrast, c.Gamma, c.Saturation))
                .pixelColor(4, 4);
        EXPECT_NEAR(pixel.red(), c.Expected.red(), 1);
        EXPECT_NEAR(pixel.green(), c.Expected.green(), 1);
        EXPECT_NEAR(pixel.blue(), c.Expected.blue(), 1);
    }
    const TImage translucent(Srgb(Flat(8, 8, {200, 100, 50, 77})));
    // Alpha 77 must survive full darkening, and a gamma of 0 is refused.
    const QImage darkened = ToQImage(Adjust(translucent, -1000, 0, 1.0, 0));
    EXPECT_EQ(darkened.pixelColor(4, 4).alpha(), 77) << "alpha is no colour";
    EXPECT_THROW(Adjust(orange, 0, 0, 0.0, 0), TImagingException);
}

TEST_F(ImagingToolkitTest, SharpenRaisesAndSoftenLowersTheEdge)
{
    // Grey 100 on the left half, 150 on the right.
    const VImage x = VImage::xyz(40, 20).extract_band(0);
    // x < 20 selects 100 on the left and 150 on the right, so the edge lies between columns 19 and
    // 20.
    const TImage edge(Srgb((x < 20).ifthenelse(100.0, 150.0).cast(VIPS_FORMAT_UCHAR)));
    auto across = [](const TImage& image) {
        const QImage painted = ToQImage(image);
        return std::pair(qRed(painted.pixel(19, 10)), qRed(painted.pixel(20, 10)));
    };
    // Strength 0 leaves the edge as it is. 500 pushes the two sides apart beyond 95 and 155, and
    // -1000 pulls them together inside 105 and 145.
    EXPECT_EQ(across(Sharpen(edge, 0)), std::pair(100, 150));
    const auto [darkSide, lightSide] = across(Sharpen(edge, 500));
    EXPECT_LT(darkSide, 95);
    EXPECT_GT(lightSide, 155);
    const auto [softDark, softLight] = across(Sharpen(edge, -1000));
    EXPECT_GT(softDark, 105);
    EXPECT_LT(softLight, 145);
    // Columns 2 and 37 lie far from the edge and must keep exactly 100 and 150.
    const auto [farLeft, farRight] = std::pair(qRed(ToQImage(Sharpen(edge, 500)).pixel(2, 10)),
                                               qRed(ToQImage(Sharpen(edge, 500)).pixel(37, 10)));
    EXPECT_EQ(farLeft, 100) << "flat areas stay as they were";
    EXPECT_EQ(farRight, 150);
}

QByteArray Blob(const VImage& image, const char* field)
{
    // An absent field gives an empty array, so comparisons treat missing metadata as empty.
    if (!image.get_typeof(field))
        return QByteArray();
    size_t size = 0;
    const void* data = image.get_blob(field, &size);
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

VImage Header(const QString& path)
{
    // Opens the file through libvips so that its size, interpretation and metadata fields can be
    // read.
    return VImage::new_from_file(QFile::encodeName(path).constData());
}

TEST_F(ImagingToolkitTest, SaveJpegCarriesTheSourceMetadata)
{
    QDir().mkpath(Path(QString()));
    // As JPEG files carry them: XMP behind its namespace, IPTC in a Photoshop resource.
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29)
                           + "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"
                             "</x:xmpmeta>";
    const QByteArray record = QByteArray("\x1c\x02\x78\x00\x08", 5) + "Holidays";
    const QByteArray iptc = QByteArray("Photoshop 3.0\0008BIM\x04\x04\0\0\0\0\0", 25)
                            + char(record.size()) + record + '\0'; // padded to even
    // icc_transform to sRGB attaches an sRGB profile; copy() gives an image of its own before its
    // metadata fields are set.
    VImage camera = Flat(300, 200, {120, 130, 140})
                        .icc_transform("srgb", Options()->set("input_profile", "srgb"))
                        .copy();
    camera.set("exif-ifd0-Make", "OvoCam");
    camera.set(VIPS_META_ORIENTATION, 6);
    vips_image_set_blob_copy(camera.get_image(), "xmp-data", xmp.constData(), size_t(xmp.size()));
    vips_image_set_blob_copy(camera.get_image(), "iptc-data", iptc.constData(),
                             size_t(iptc.size()));
    const QString source = Path(QStringLiteral("camera.jpg"));
    camera.jpegsave(QFile::encodeName(source).constData());
    // The source file must really carry the profile, XMP and IPTC, or the checks on the saved copy
    // would prove nothing.
    const VImage sourceHeader = Header(source);
    const QByteArray profile = Blob(sourceHeader, VIPS_META_ICC_NAME);
    ASSERT_FALSE(profile.isEmpty());
    ASSERT_TRUE(Blob(sourceHeader, "xmp-data").contains("xmpmeta"));
    ASSERT_TRUE(Blob(sourceHeader, "iptc-data").contains("Holidays"));

    const QString out = Path(QStringLiteral("edited.jpg"));
    // A fresh 120x80 picture is saved with camera.jpg as metadata source.
    SaveJpeg(Coordinates(120, 80), out, 92, source);
    const VImage written = Header(out);
    EXPECT_EQ(Blob(written, VIPS_META_ICC_NAME), profile);
    EXPECT_EQ(Blob(written, "xmp-data"), Blob(sourceHeader, "xmp-data"));
    EXPECT_EQ(Blob(written, "iptc-data"), Blob(sourceHeader, "iptc-data"));
    // rfind with position 0 tests that the stored string starts with the value, since libvips EXIF
    // strings can carry more text after it.
    EXPECT_EQ(std::string(written.get_string("exif-ifd0-Make")).rfind("OvoCam", 0), 0u);
    EXPECT_EQ(std::string(written.get_string("exif-ifd2-PixelXDimension")).rfind("120", 0), 0u)
        << "the EXIF size follows the written picture";
    EXPECT_EQ(GetFileInfo(out).Orientation, 1) << "the source's turn does not fit these pixels";
    EXPECT_EQ(GetFileInfo(out).Width, 120);

    // Editing in place: the source is the target.
    SaveJpeg(Rotate(Load(source), 90), source, 92, source);
    // The rotated 300x200 source is now 200 wide. XMP stays, orientation becomes 1, and no .part
    // file is left beside the target.
    const VImage edited = Header(source);
    EXPECT_EQ(edited.width(), 200);
    EXPECT_EQ(Blob(edited, "xmp-data"), Blob(sourceHeader, "xmp-data"));
    EXPECT_EQ(GetFileInfo(source).Orientation, 1);
    EXPECT_FALSE(QFileInfo::exists(source + QStringLiteral(".part")));

    // A loaded picture keeps its own metadata; its stale stamp goes.
    const QString stamped =
        Write(QStringLiteral("stamped.jpg"),
              WithStamp(JpegBytes(Flat(600, 400, {30, 200, 30})), RedStamp(150, 100), 3));
    // The loaded picture keeps its orientation 3, but its stamp would show the uncropped picture
    // and is not written.
    const QString copy = Path(QStringLiteral("copy.jpg"));
    SaveJpeg(Crop(Load(stamped), QRect(0, 0, 300, 200)), copy, 90);
    EXPECT_TRUE(LoadStamp(copy).isNull());
    EXPECT_EQ(GetFileInfo(copy).Orientation, 3);

    // A CMYK profile would mislabel the written RGB pixels.
    const QString print = Path(QStringLiteral("print.jpg"));
    // A CMYK JPEG is written, carrying its print profile.
    Flat(60, 40, {120, 130, 140})
        .icc_transform("cmyk", Options()->set("input_profile", "srgb"))
        .jpegsave(QFile::encodeName(print).constData());
    ASSERT_EQ(Header(print).interpretation(), VIPS_INTERPRETATION_CMYK);
    const QString fromPrint = Path(QStringLiteral("from-print.jpg"));
    // Saving from it writes three bands with no embedded profile, and green still comes back near
    // 130.
    SaveJpeg(Load(print), fromPrint, 90, print);
    EXPECT_TRUE(Blob(Header(fromPrint), VIPS_META_ICC_NAME).isEmpty());
    EXPECT_EQ(Header(fromPrint).bands(), 3);
    const QColor grey = ToQImage(Load(fromPrint)).pixelColor(30, 20);
    EXPECT_NEAR(grey.green(), 130, 12) << "CMYK comes back as the colour it was";
}

TEST_F(ImagingToolkitTest, SaveJpegRefusesWhatItCannotWrite)
{
    QDir().mkpath(Path(QString()));
    const TImage picture = Coordinates(50, 40);
    const QString target = Path(QStringLiteral("out.jpg"));
    // Qualities 0 and 101 are both refused. An empty image, a missing metadata source (which the
    // error must name) and a missing folder also throw.
    for (int quality : {0, 101})
        EXPECT_THROW(SaveJpeg(picture, target, quality), TImagingException) << quality;
    EXPECT_THROW(SaveJpeg(TImage(), target, 90), TImagingException);
    try {
        SaveJpeg(picture, target, 90, Path(QStringLiteral("gone.jpg")));
        ADD_FAILURE() << "no exception";
    } catch (const TImagingException& error) {
        EXPECT_EQ(error.FileName(), Path(QStringLiteral("gone.jpg")));
    }
    EXPECT_THROW(SaveJpeg(picture, Path(QStringLiteral("no/such/folder/x.jpg")), 90),
                 TImagingException);
    // None of the refused saves left the target behind.
    EXPECT_FALSE(QFileInfo::exists(target));

    const QString rough = Path(QStringLiteral("rough.jpg"));
    const QString fine = Path(QStringLiteral("fine.jpg"));
    // Noise compresses badly, so quality moves the file size strongly: quality 10 must give less
    // than half the size of quality 98.
    const TImage noise(Srgb(VImage::gaussnoise(200, 200).cast(VIPS_FORMAT_UCHAR)));
    SaveJpeg(noise, rough, 10);
    SaveJpeg(noise, fine, 98);
    EXPECT_LT(QFileInfo(rough).size() * 2, QFileInfo(fine).size());
}

TEST_F(ImagingToolkitTest, PreviewsOfManyFilesComeBackInOrder)
{
    const QStringList paths = {
        Write(QStringLiteral("a.jpg"), JpegBytes(Flat(90, 60, {30, 200, 30}))),
        Write(QStringLiteral("broken.jpg"), "no picture"),
        Write(QStringLiteral("c.jpg"),
              WithStamp(JpegBytes(Flat(600, 400, {30, 200, 30})), RedStamp(150, 100))),
        Write(QStringLiteral("d.jpg"), JpegBytes(Flat(40, 80, {30, 200, 30}))),
    };
    // Four paths go in with preview size 100 and 2 as the third argument. Results come back one
    // per path, in the paths' order. A failing file gets an Error naming it and a null image, and
    // the other files still load.
    const std::vector<TPreviewResult> results = LoadPreviews(paths, 100, 2);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].Preview.Image.size(), QSize(90, 60));
    EXPECT_TRUE(results[1].Error.contains(QStringLiteral("broken.jpg")))
        << results[1].Error.toStdString();
    EXPECT_TRUE(results[1].Preview.Image.isNull());
    EXPECT_TRUE(results[2].Preview.FromStamp);
    EXPECT_EQ(results[3].Preview.Width, 40);
    for (const size_t i : {0u, 2u, 3u})
        EXPECT_TRUE(results[i].Error.isEmpty()) << results[i].Error.toStdString();
}

TEST_F(ImagingToolkitTest, FilterOffersWhatReallyLoads)
{
    // Qt file-dialog filters separate entries with ;;. The first entry lists the loadable patterns
    // under Pictures, and the second is All (*).
    const QString filter = LoadableFilter(QStringLiteral("Pictures"), QStringLiteral("All"));
    const QStringList entries = filter.split(QStringLiteral(";;"));
    ASSERT_GE(entries.size(), 3);
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("Pictures (")));
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif", "*.tif", "*.tiff"})
        EXPECT_TRUE(entries[0].contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(entries[1], QStringLiteral("All (*)"));

    // PCX, TGA and PSD patterns are expected in the filter exactly when libvips has a magickload
    // operation.
    const bool magick = vips_type_find("VipsOperation", "magickload") != 0;
    for (const char* pattern : {"*.pcx", "*.tga", "*.psd"})
        EXPECT_EQ(entries[0].contains(QLatin1String(pattern)), magick) << pattern;

    // Each offered format this machine can also write comes back with its size.
    QDir().mkpath(Path(QString()));
    // For each loadable format a 20x10 picture is written under its first pattern: *.jpg gives
    // probe.jpg and the suffix jpg. Formats libvips cannot write here are skipped after clearing
    // the libvips error.
    const VImage picture = Flat(20, 10, {30, 200, 30});
    for (const TPictureFormat& format : LoadableFormats()) {
        const QString path = Path(QStringLiteral("probe") + format.Patterns[0].mid(1));
        const QByteArray name = QFile::encodeName(path);
        const QString suffix = format.Patterns[0].mid(2);
        try {
            // These four suffixes are written through libvips's ImageMagick saver with the format
            // named; all others go by file extension.
            if (QStringList{"bmp", "pcx", "tga", "psd"}.contains(suffix))
                picture.magicksave(name.constData(),
                                   Options()->set("format", suffix.toLatin1().constData()));
            else
                picture.write_to_file(name.constData());
        } catch (const vips::VError&) {
            vips_error_clear();
            continue; // readable but not writable here
        }
        SCOPED_TRACE(format.Name.toStdString());
        const TFileInfo info = GetFileInfo(path);
        EXPECT_EQ(QSize(info.Width, info.Height), QSize(20, 10));
    }
}

} // namespace
