/*
 * Exercises TPImage, the picture object behind an image area. ReadInfo reports size, depth and
 * print size without loading pixels. Load decodes the file to an upright three-band bitmap turned
 * by ImageAngle. Unload keeps edited pixels in a PNG copy whose path goes to TmpValue. Raw CVP
 * frames, JPEGs with an orientation and grey PNGs with alpha are built by the tests themselves.
 * Colours are checked with loose thresholds so that JPEG error does not matter, and Rotate,
 * BuildPreview, Clone and CroppedBitmap are checked for whether they leave the picture loaded as
 * well as for their results.
 */
#include "templates/UPAImage.h"
#include "templates/UPATemplate.h"

#include "LayoutFixture.h"

#include <QDir>
#include <QFileInfo>

using namespace ovo;
using namespace ovo::test;

namespace {

// A raw frame: red where the stored row position is below 256, green in the upper 240 rows,
// blue 77 everywhere. Rows are stored from their right end, so red shows on the right.
QByteArray CvpFrame()
{
    constexpr int Side = 512;
    // Starts zero-filled at the fixture's CvpFrameSize; the loops then fill three planes of Side ×
    // Side bytes, indexed by row y and stored column.
    QByteArray frame(CvpFrameSize, '\0');
    for (int y = 0; y < Side; ++y) {
        for (int stored = 0; stored < Side; ++stored) {
            const int at = y * Side + stored;
            frame[at] = stored < 256 ? char(255) : char(0);
            // The second plane, at offset Side², holds green; the third, at 2·Side², holds blue.
            frame[Side * Side + at] = y < 240 ? char(255) : char(0);
            frame[2 * Side * Side + at] = char(77);
        }
    }
    return frame;
}

// Left half red, right half blue, as stored.
QByteArray HalvesJpeg(int width, int height, int orientation = 1)
{
    // width − width / 2 gives the right half the odd pixel, so an odd width still adds up: 61
    // gives 30 and 31.
    const vips::VImage left = FlatPicture(width / 2, height, {230, 0, 0});
    const vips::VImage right = FlatPicture(width - width / 2, height, {0, 0, 230});
    const QByteArray jpeg = JpegBytes(left.join(right, VIPS_DIRECTION_HORIZONTAL));
    // Orientation 1 is the plain JPEG. Any other goes through WithStamp with an 8×8 JPEG and that
    // orientation.
    return orientation == 1 ? jpeg : WithStamp(jpeg, FlatJpeg(8, 8), orientation);
}

bool IsRed(QRgb p)
{
    // Loose bounds around the 230 used for a full channel, so JPEG error still counts as red;
    // IsBlue mirrors it.
    return qRed(p) > 180 && qGreen(p) < 70 && qBlue(p) < 70;
}

bool IsBlue(QRgb p)
{
    return qBlue(p) > 180 && qRed(p) < 70 && qGreen(p) < 70;
}

QImage Pixels(const TPImage& picture)
{
    return ToQImage(picture.Bitmap);
}

int FilesIn(const QString& folder)
{
    // Counts only files, so the tally of the copy folder ignores subfolders and the dot entries.
    return int(QDir(folder).entryList(QDir::Files).size());
}

class PAImageTest : public OvoTest {};

TEST_F(PAImageTest, ARawFrameIsReadWithRowsTurnedCutAndStretched)
{
    // Four stray bytes follow the frame, and reading still succeeds.
    const QString path = Env.WriteFile(QStringLiteral("scan.CVP"), CvpFrame() + "tail");
    TPImage picture(path);
    // ReadInfo gives the shown size, 484×661, and the test checks that the picture is still not
    // loaded.
    picture.ReadInfo();
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_EQ(picture.PixelWidth, 484);
    EXPECT_EQ(picture.PixelHeight, 661);
    EXPECT_EQ(picture.BitsPerPixel, 24);

    picture.Load();
    ASSERT_EQ(picture.Bitmap.Width(), 484);
    ASSERT_EQ(picture.Bitmap.Height(), 661);
    EXPECT_EQ(picture.Bitmap.Bands(), 3);
    const QImage image = Pixels(picture);
    // The red edge lies at stored column 256, shown column 256, 224 of the 448 cut, 242 of 484;
    // the green edge at row 240, 224 of the 480 cut, 308 of 661.
    const struct {
        int X, Y, Red, Green;
    } probes[] = {{10, 10, 0, 255},    {235, 300, 0, 255}, {249, 300, 255, 255},
                  {470, 10, 255, 255}, {249, 316, 255, 0}, {10, 650, 0, 0}};
    // Each probe sits on one side of an edge. Blue is 77 everywhere, so only red and green vary,
    // with 3 of slack.
    for (const auto& p : probes) {
        const QRgb pixel = image.pixel(p.X, p.Y);
        EXPECT_NEAR(qRed(pixel), p.Red, 3) << p.X << "," << p.Y;
        EXPECT_NEAR(qGreen(pixel), p.Green, 3) << p.X << "," << p.Y;
        EXPECT_NEAR(qBlue(pixel), 77, 3) << p.X << "," << p.Y;
    }

    // The preview comes from the frame without keeping it loaded.
    TPImage fresh(path);
    // A fresh object, so the preview cannot reuse the earlier load.
    fresh.BuildPreview();
    EXPECT_FALSE(fresh.IsLoaded());
    EXPECT_LE(std::max(fresh.Preview.width(), fresh.Preview.height()), PreviewSide());
}

TEST_F(PAImageTest, AFrameShorterThanThreePlanesFails)
{
    // One byte short of a full frame.
    const QString path = Env.WriteFile(QStringLiteral("short.cvp"), CvpFrame().chopped(1));
    TPImage picture(path);
    EXPECT_THROW(picture.Load(), TImagingException);
    EXPECT_FALSE(picture.IsLoaded());
    // ReadInfo throws as well, so the length is checked even without loading.
    EXPECT_THROW(picture.ReadInfo(), TImagingException);

    const QString layout = Env.WriteFile(
        QStringLiteral("short.xml"),
        LayoutXml(QStringLiteral("<Page>%1</Page>").arg(ImageXml(QStringLiteral("short.cvp")))));
    TPATemplate read;
    // Inside a layout the same failure makes ReadFromFile return false and sets Status to
    // StatusPictureFailed, rather than letting the exception out.
    EXPECT_FALSE(read.ReadFromFile(layout, true));
    EXPECT_EQ(read.Status, TPATemplate::StatusPictureFailed);
}

TEST_F(PAImageTest, PicturesLoadUprightInThreeBandsAndTurnedByTheirAngle)
{
    // Orientation 6: shown turned a quarter clockwise, so the stored left half is on top.
    const QString path = Env.WriteFile(QStringLiteral("camera.jpg"), HalvesJpeg(60, 40, 6));
    // ImageAngle is set before ReadInfo, and the reported size already includes the turn: the
    // upright 40×60 becomes 60×40 at 90 and 270.
    for (const int angle : {0, 90, 180, 270}) {
        TPImage picture(path);
        picture.ImageAngle = angle;
        picture.ReadInfo();
        const bool sideways = angle % 180 != 0;
        EXPECT_EQ(picture.PixelWidth, sideways ? 60 : 40) << angle;
        EXPECT_EQ(picture.PixelHeight, sideways ? 40 : 60) << angle;
        picture.Load();
        EXPECT_EQ(picture.Bitmap.Width(), picture.PixelWidth) << angle;
        EXPECT_EQ(picture.Bitmap.Height(), picture.PixelHeight) << angle;
        const QImage image = Pixels(picture);
        const int w = image.width();
        const int h = image.height();
        // Where the red half lies after the orientation and a further turn by the angle.
        const QPoint red = angle == 0     ? QPoint(w / 2, 2)
                           : angle == 90  ? QPoint(w - 3, h / 2)
                           : angle == 180 ? QPoint(w / 2, h - 3)
                                          : QPoint(2, h / 2);
        EXPECT_TRUE(IsRed(image.pixel(red))) << angle;
        // The point opposite red through the centre must be blue, which checks the whole turn and
        // not just one pixel.
        EXPECT_TRUE(IsBlue(image.pixel(w - 1 - red.x(), h - 1 - red.y()))) << angle;
    }

    // Grey with alpha still becomes three bands of eight bits.
    const vips::VImage grey = vips::VImage::black(9, 7, vips::VImage::option()->set("bands", 2))
                                  .linear({1, 1}, {90, 128});
    const QString png = Env.Root() + QStringLiteral("/grey.png");
    // Cast to 8 bits and marked B_W, so the PNG is written as grey with alpha: grey at 90, alpha
    // at 128.
    grey.cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .write_to_file(QFile::encodeName(png).constData());
    // Once loaded it has three bands, and ReadInfo after Load reports 24 bits from the bitmap. The
    // unloaded one reports the 16 bits of grey plus alpha that the file holds.
    TPImage alpha(png);
    alpha.Load();
    EXPECT_EQ(alpha.Bitmap.Bands(), 3);
    alpha.ReadInfo();
    EXPECT_EQ(alpha.BitsPerPixel, 24);
    TPImage unloaded(png);
    unloaded.ReadInfo();
    EXPECT_EQ(unloaded.BitsPerPixel, 16); // as the file holds it
}

TEST_F(PAImageTest, PrintSizeFollowsTheResolutionTheFileStates)
{
    // vips keeps resolution in pixels per millimetre, hence dpi / 25.4: 150 dpi is about 5.9.
    const auto write = [this](const QString& name, double dpi) {
        const QString path = Env.Root() + QLatin1Char('/') + name;
        FlatPicture(300, 150, {1, 2, 3})
            .copy(vips::VImage::option()->set("xres", dpi / 25.4)->set("yres", dpi / 25.4))
            .write_to_file(QFile::encodeName(path).constData());
        return path;
    };
    TPImage stated(write(QStringLiteral("stated.png"), 150));
    stated.ReadInfo();
    // 300 pixels at 150 per inch is 2 inches, 5.08 cm; 150 pixels is 2.54 cm.
    EXPECT_NEAR(stated.PrintWidth, 300 / 150.0 * 2.54, 0.01);
    EXPECT_NEAR(stated.PrintHeight, 150 / 150.0 * 2.54, 0.01);
    EXPECT_GT(stated.FileSize, 0);
    EXPECT_EQ(stated.FileDate, QFileInfo(stated.FileName).lastModified());
    // vips' "unknown": one pixel a millimetre. Taken as the print resolution.
    TPImage unknown(write(QStringLiteral("unknown.png"), 25.4));
    unknown.ReadInfo();
    // The expected 2.54 cm is 300 pixels at 300 per inch, not the 30 cm that the stated 25.4 would
    // give.
    EXPECT_NEAR(unknown.PrintWidth, 2.54, 0.01);
}

TEST_F(PAImageTest, AModifiedPictureIsKeptInAPngCopyWhileUnloaded)
{
    const QString path = Env.WriteFile(QStringLiteral("red.jpg"), FlatJpeg(30, 20, {230, 0, 0}));
    const QString copies = PictureCopyFolder();
    TPImage plain(path);
    plain.Load();
    // An unmodified picture unloads without writing a copy.
    EXPECT_TRUE(plain.Unload());
    EXPECT_FALSE(plain.IsLoaded());
    EXPECT_EQ(FilesIn(copies), 0) << "an unmodified picture needs no copy";

    TPImage picture(path);
    picture.Load();
    // SetBitmap sets Modified, and that is what makes Unload write a copy.
    picture.SetBitmap(TImage(FlatPicture(30, 20, {0, 0, 230})));
    EXPECT_TRUE(picture.Modified);
    ASSERT_TRUE(picture.Unload());
    EXPECT_FALSE(picture.IsLoaded());
    const QFileInfo copy(picture.TmpValue);
    // PictureCopyFolder ends with a separator, hence the added slash.
    EXPECT_EQ(copy.absolutePath() + QLatin1Char('/'), copies);
    EXPECT_TRUE(copy.fileName().startsWith(QLatin1String("Img")));
    EXPECT_EQ(copy.suffix(), QStringLiteral("png"));
    EXPECT_TRUE(ReadAll(picture.TmpValue).startsWith("\x89PNG"));
    // While the copy exists SourceFile points at it, so the next Load shows the edited blue
    // pixels.
    EXPECT_EQ(picture.SourceFile(), picture.TmpValue);
    EXPECT_TRUE(picture.DiffersFromFile());

    picture.Load();
    EXPECT_TRUE(IsBlue(Pixels(picture).pixel(15, 10)));
    const QString first = picture.TmpValue;
    ASSERT_TRUE(picture.Unload());
    EXPECT_EQ(picture.TmpValue, first) << "an unchanged copy is not written again";
    EXPECT_EQ(FilesIn(copies), 1);

    // Without its copy the picture is the file again.
    QFile::remove(first);
    // SourceFile checks that the copy exists; once it is removed, the original file is the source
    // and loads red again.
    EXPECT_EQ(picture.SourceFile(), path);
    picture.Load();
    EXPECT_TRUE(IsRed(Pixels(picture).pixel(15, 10)));

    // Removes the folder itself, not just its files.
    RemovePictureCopyFolder();
    EXPECT_FALSE(QFileInfo::exists(copies));
}

TEST_F(PAImageTest, TurningAddsToTheAngleAndTurnsPixelsOnlyWhereTheFileCannot)
{
    const QString path = Env.WriteFile(QStringLiteral("halves.jpg"), HalvesJpeg(60, 40));
    TPImage picture(path);
    picture.ReadInfo();
    // Only turns by multiples of 90 are taken; 45 is refused and leaves the angle at 0.
    EXPECT_FALSE(picture.Rotate(45));
    EXPECT_EQ(picture.ImageAngle, 0);
    // An unloaded picture of an unchanged file turns by its angle alone, with its size swapped
    // from 60×40 to 40×60.
    ASSERT_TRUE(picture.Rotate(90));
    EXPECT_FALSE(picture.IsLoaded()) << "the file and the angle say it all";
    EXPECT_FALSE(picture.Modified);
    EXPECT_EQ(picture.ImageAngle, 90);
    EXPECT_EQ(picture.PixelWidth, 40);
    EXPECT_EQ(picture.PixelHeight, 60);
    // 90 − 180 = −90, kept as 270.
    ASSERT_TRUE(picture.Rotate(-180));
    EXPECT_EQ(picture.ImageAngle, 270);
    picture.Load();
    EXPECT_EQ(picture.Bitmap.Width(), 40);
    EXPECT_TRUE(IsRed(Pixels(picture).pixel(20, 57))); // the left half turned to the bottom

    // Pixels kept only in a copy must be turned themselves.
    TPImage edited(path);
    // The edited pixels exist only in the copy, so no angle on a file can stand for them.
    edited.Load();
    edited.SetBitmap(TImage(FlatPicture(60, 40, {0, 0, 230})));
    ASSERT_TRUE(edited.Unload());
    const QString firstCopy = edited.TmpValue;
    // Here Rotate loads the picture and turns the bitmap itself.
    ASSERT_TRUE(edited.Rotate(90));
    EXPECT_TRUE(edited.IsLoaded());
    EXPECT_EQ(edited.Bitmap.Width(), 40);
    ASSERT_TRUE(edited.Unload());
    // The turned pixels go to a new copy with a different name.
    EXPECT_NE(edited.TmpValue, firstCopy);
    edited.Load();
    EXPECT_EQ(edited.Bitmap.Width(), 40);
    EXPECT_EQ(edited.Bitmap.Height(), 60);
    EXPECT_TRUE(IsBlue(Pixels(edited).pixel(20, 30)));
}

TEST_F(PAImageTest, ThePreviewFitsTheScreenSideAtSixteenBitsTurnedAsThePicture)
{
    // 2000×1000 at angle 90 shows as 1000×2000, so the height meets PreviewSide and the width is
    // half of it.
    const QString path = Env.WriteFile(QStringLiteral("wide.jpg"), HalvesJpeg(2000, 1000));
    TPImage picture(path);
    picture.ImageAngle = 90;
    picture.BuildPreview();
    EXPECT_FALSE(picture.IsLoaded());
    // RGB16 keeps the preview at 16 bits a pixel.
    EXPECT_EQ(picture.Preview.format(), QImage::Format_RGB16);
    EXPECT_EQ(picture.Preview.height(), PreviewSide());
    EXPECT_NEAR(picture.Preview.width(), PreviewSide() / 2, 1);
    // At 90 the stored left, red half ends up on top.
    EXPECT_TRUE(IsRed(picture.Preview.pixel(picture.Preview.width() / 2, 2)));

    // Small pictures are not enlarged.
    TPImage small(Env.WriteFile(QStringLiteral("small.jpg"), FlatJpeg(20, 10)));
    // 20×10 is below PreviewSide, so the preview keeps its size.
    small.BuildPreview();
    EXPECT_EQ(small.Preview.size(), QSize(20, 10));
}

TEST_F(PAImageTest, ACopyKeepsPathsAngleAndRemarksButNoPixels)
{
    const QString path = Env.WriteFile(QStringLiteral("a.jpg"), FlatJpeg(30, 20));
    TPImage picture(path);
    // A TmpValue that names no file; Clone copies it as text.
    picture.TmpValue = QStringLiteral("/nowhere/Img1.png");
    picture.ImageAngle = 180;
    picture.Remark = QStringLiteral("r1");
    picture.Remark2 = QStringLiteral("r2");
    picture.Category = QStringLiteral("c");
    picture.Extras[2] = QStringLiteral("x");
    picture.Load();
    picture.BuildPreview();
    // Loaded, with a preview and marked modified, so that the copy shows what Clone drops.
    picture.Modified = true;
    const std::unique_ptr<TPImage> copy = picture.Clone();
    EXPECT_EQ(copy->FileName, path);
    EXPECT_EQ(copy->TmpValue, picture.TmpValue);
    EXPECT_EQ(copy->ImageAngle, 180);
    EXPECT_EQ(copy->Remark, QStringLiteral("r1"));
    EXPECT_EQ(copy->Remark2, QStringLiteral("r2"));
    EXPECT_EQ(copy->Category, QStringLiteral("c"));
    EXPECT_EQ(copy->Extras, picture.Extras);
    // This test never sets Extras[0]; the copy carries the Yes that the picture already held.
    EXPECT_EQ(copy->Extras[0], QStringLiteral("Yes"));
    EXPECT_FALSE(copy->IsLoaded());
    EXPECT_TRUE(copy->Preview.isNull());
    EXPECT_FALSE(copy->Modified);
}

TEST_F(PAImageTest, TheCroppedBitmapIsThePartInsideThePicture)
{
    const QString path = Env.WriteFile(QStringLiteral("halves.jpg"), HalvesJpeg(100, 50));
    TPImage picture(path);
    const TImage right = picture.CroppedBitmap(QRect(60, 10, 30, 20));
    EXPECT_FALSE(picture.IsLoaded()) << "loaded for the moment only";
    EXPECT_EQ(right.Width(), 30);
    EXPECT_EQ(right.Height(), 20);
    EXPECT_TRUE(IsBlue(ToQImage(right).pixel(15, 10)));
    // A null rect gives the whole picture.
    EXPECT_EQ(picture.CroppedBitmap(QRect()).Width(), 100);
    // 80 + 50 runs past the 100-wide picture, so x from 80 to 100 remains: 20 pixels.
    EXPECT_EQ(picture.CroppedBitmap(QRect(80, 40, 50, 50)).Width(), 20);  // cut to the picture
    EXPECT_EQ(picture.CroppedBitmap(QRect(500, 500, 5, 5)).Width(), 100); // nothing of it: all
}

} // namespace
