/*
 * Tests the picture tray and what feeds it: where a thumbnail sits in its box, and its rendering
 * on the transparent green ground. They also check how TThumbnailProducer chooses between a stored
 * JPEG preview and a full decode, shows turned pictures upright, fails, and uses an on-disk
 * thumbnail cache that is dropped when the file changes. TImagePoolItems is checked for
 * duplicates, batch order, stopping and removal, with entries outliving the tray in the image
 * directory, which the fixture resets around each test. The helpers build flat-coloured JPEGs with
 * libvips, and DecodeCount shows whether a full decode took place.
 */
#include "pictures/UImagePool.h"

#include "environment/USettings.h"
#include "pictures/UImagingToolkit.h"
#include "pictures/UThumbnailCache.h"

#include "CameraJpeg.h"
#include "TempEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vips/vips8>

using namespace ovo;
using namespace ovo::test;
using vips::VImage;

namespace {

VImage Flat(int width, int height, std::vector<double> colour)
{
    // Three black bands, then linear with gain 1 and the colour as offset sets each band to that
    // value. Casting to 8 bits and marking the image as sRGB makes it save as a colour JPEG.
    return VImage::black(width, height, VImage::option()->set("bands", 3))
        .linear(std::vector<double>(3, 1.0), colour)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

QByteArray Stamp(int width, int height, std::vector<double> colour)
{
    return JpegBytes(Flat(width, height, colour));
}

bool IsGround(QRgb pixel)
{
    return pixel == ThumbnailGround;
}

bool Near(QRgb pixel, int red, int green, int blue)
{
    // JPEG compression shifts flat colours slightly, so each channel may be off by up to 23. The
    // alpha must be 255, which keeps the transparent ground from counting as a match.
    return qAlpha(pixel) == 255 && std::abs(qRed(pixel) - red) < 24
           && std::abs(qGreen(pixel) - green) < 24 && std::abs(qBlue(pixel) - blue) < 24;
}

class ImagePoolTest : public OvoTest {
protected:
    // Pool entries stay in the image directory beyond their tray, so the directory is emptied
    // before and after each test to keep one test's files out of the next.
    void SetUp() override { ResetImageDirectory(); }
    void TearDown() override { ResetImageDirectory(); }

    QString Write(const QString& name, const QByteArray& bytes)
    {
        return Env.WriteFile(QStringLiteral("pictures/") + name, bytes);
    }
    // 600 x 400, blue, with a red stored preview of the same proportions.
    QString Camera(const QString& name)
    {
        // The 150 x 100 preview has the 3:2 proportions of the 600 x 400 picture, so the producer
        // may use it. Its red, against the blue picture, tells which one a thumbnail came from.
        return Write(name, WithStamp(JpegBytes(Flat(600, 400, {20, 20, 220})),
                                     Stamp(150, 100, {230, 10, 10})));
    }

    TSettings Settings;
};

} // namespace

TEST(ThumbnailArea, FitsTheAspectAndCentresAcross)
{
    // 3000 x 2000 in 70 x 70 is 70 wide and 70 * 2000 / 3000 = 46.7, rounded to 47 high, at (70 -
    // 47) / 2 = 11. 400 x 100 in 100 x 50 fits by width: 25 high at 12. A zero side fills the
    // whole box, and 20000 x 300 still gets one row, at 34.
    struct Case {
        QSize Box, Picture;
        QRect Area;
    } cases[] = {
        {{70, 70}, {3000, 2000}, {0, 11, 70, 47}}, {{70, 70}, {2000, 3000}, {11, 0, 47, 70}},
        {{70, 70}, {500, 500}, {0, 0, 70, 70}},    {{100, 50}, {400, 100}, {0, 12, 100, 25}},
        {{70, 70}, {0, 2000}, {0, 0, 70, 70}},     {{70, 70}, {20000, 300}, {0, 34, 70, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(c.Picture.width()).arg(c.Picture.height()).toStdString());
        EXPECT_EQ(ThumbnailArea(c.Box, c.Picture), c.Area);
    }
}

TEST(ThumbnailArea, PictureLiesOnATransparentGreenGround)
{
    QImage blue(3000, 2000, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    const QImage bitmap = RenderThumbnail(blue.scaled(300, 200), QSize(70, 70));
    ASSERT_EQ(bitmap.size(), QSize(70, 70));
    EXPECT_EQ(qAlpha(ThumbnailGround), 0);
    EXPECT_EQ(qGreen(ThumbnailGround), 255);
    // Area rows 11 .. 57, drawn one row further so that no green seam is left.
    EXPECT_TRUE(IsGround(bitmap.pixel(35, 0)));
    EXPECT_TRUE(IsGround(bitmap.pixel(35, 10)));
    EXPECT_TRUE(Near(bitmap.pixel(35, 11), 0, 0, 255));
    EXPECT_TRUE(Near(bitmap.pixel(35, 58), 0, 0, 255));
    EXPECT_TRUE(IsGround(bitmap.pixel(35, 59)));
    EXPECT_TRUE(IsGround(bitmap.pixel(35, 69)));
    // The 3:2 picture spans the full width, so both edge columns of the middle row are blue.
    EXPECT_TRUE(Near(bitmap.pixel(0, 35), 0, 0, 255));
    EXPECT_TRUE(Near(bitmap.pixel(69, 35), 0, 0, 255));
}

TEST_F(ImagePoolTest, ThumbnailComesFromTheStoredPreviewOnlyWhenItsProportionsFit)
{
    const QString fitting = Camera(QStringLiteral("fitting.jpg"));
    const QString turned =
        Write(QStringLiteral("turned.jpg"),
              WithStamp(JpegBytes(Flat(600, 400, {20, 20, 220})), Stamp(100, 150, {230, 10, 10})));
    const TThumbnailProducer producer(QSize(70, 70));

    // An unchanged DecodeCount and a red centre show that the fitting preview was used without a
    // decode. PixelSize still reports the full picture, not the preview.
    int decodes = DecodeCount();
    const TThumbnail fromStamp = producer.Produce(fitting);
    EXPECT_EQ(DecodeCount(), decodes);
    EXPECT_EQ(fromStamp.PixelSize, QSize(600, 400));
    EXPECT_TRUE(Near(fromStamp.Bitmap.pixel(35, 35), 230, 10, 10));

    // The 100 x 150 preview is upright while the picture is landscape, so the preview is refused
    // and the picture is decoded once. The blue centre, and ground at row 5 above the area
    // starting at row 11, show the decoded picture.
    decodes = DecodeCount();
    const TThumbnail fromPicture = producer.Produce(turned);
    EXPECT_EQ(DecodeCount(), decodes + 1);
    EXPECT_EQ(fromPicture.PixelSize, QSize(600, 400));
    EXPECT_TRUE(Near(fromPicture.Bitmap.pixel(35, 35), 20, 20, 220));
    EXPECT_TRUE(IsGround(fromPicture.Bitmap.pixel(35, 5)));
}

TEST_F(ImagePoolTest, PictureStoredSidewaysIsShownUpright)
{
    // Orientation 6: the camera was held upright, the pixels lie on their side.
    const QString sideways =
        Write(QStringLiteral("phone.jpg"), WithStamp(JpegBytes(Flat(600, 400, {20, 20, 220})),
                                                     Stamp(150, 100, {230, 10, 10}), 6));
    // Shown upright, the picture is 400 wide and 600 high, so in 70 x 70 it is 47 wide from column
    // 11: column 5 is ground, while row 2 already shows the red preview, turned.
    const TThumbnail thumbnail = TThumbnailProducer(QSize(70, 70)).Produce(sideways);
    EXPECT_EQ(thumbnail.PixelSize, QSize(600, 400)); // as stored
    EXPECT_TRUE(IsGround(thumbnail.Bitmap.pixel(5, 35)));
    EXPECT_TRUE(Near(thumbnail.Bitmap.pixel(35, 2), 230, 10, 10));
}

TEST_F(ImagePoolTest, FileWithoutPictureGivesAnErrorAndNoBitmap)
{
    // A JPEG start followed by junk, an empty file and a missing file each must give a null
    // thumbnail with an error text.
    for (const QString& file :
         {Write(QStringLiteral("broken.jpg"), QByteArray("\xff\xd8\xff\xe0junk", 9)),
          Write(QStringLiteral("empty.jpg"), QByteArray()),
          Env.Root() + QStringLiteral("/pictures/gone.jpg")}) {
        SCOPED_TRACE(file.toStdString());
        const TThumbnail thumbnail = TThumbnailProducer(QSize(70, 70)).Produce(file);
        EXPECT_TRUE(thumbnail.IsNull());
        EXPECT_FALSE(thumbnail.Error.isEmpty());
    }
}

TEST_F(ImagePoolTest, SecondOpeningComesFromTheSharedCacheUntilTheFileChanges)
{
    const QString picture =
        Write(QStringLiteral("plain.jpg"), JpegBytes(Flat(900, 600, {20, 200, 20})));
    const TThumbnailCache cache(Settings);
    const TThumbnailProducer producer(QSize(70, 70), &cache);

    const TThumbnail first = producer.Produce(picture);
    // The first opening decodes the picture and writes the thumbnail file at the normal-size path.
    EXPECT_FALSE(first.FromCache);
    EXPECT_TRUE(QFileInfo::exists(TThumbnailCache::ThumbnailPath(picture, TThumbnailSize::Normal)));

    const int decodes = DecodeCount();
    // No decode: the pixels, the ground and the 900 x 600 size all come back from the cache, so
    // the cache keeps the picture's size as well as its bitmap.
    const TThumbnail second = producer.Produce(picture);
    EXPECT_TRUE(second.FromCache);
    EXPECT_EQ(DecodeCount(), decodes);
    EXPECT_EQ(second.PixelSize, QSize(900, 600));
    EXPECT_TRUE(Near(second.Bitmap.pixel(35, 35), 20, 200, 20));
    EXPECT_TRUE(IsGround(second.Bitmap.pixel(35, 5)));

    // Another picture under the same name, a second later: the old thumbnail is not trusted.
    QFile::remove(picture);
    Write(QStringLiteral("plain.jpg"), JpegBytes(Flat(400, 600, {200, 20, 20})));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The modification time is pushed five seconds ahead, so it surely differs from the first
    // file's even where the file system stores coarse times. The new 400 x 600 size proves a fresh
    // decode.
    file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    file.close();
    const TThumbnail changed = producer.Produce(picture);
    EXPECT_FALSE(changed.FromCache);
    EXPECT_EQ(changed.PixelSize, QSize(400, 600));
}

TEST_F(ImagePoolTest, CacheSwitchedOffWritesNothing)
{
    // With the cache switched off, the producer still returns a thumbnail, but not even the cache
    // folder is created.
    Settings.Options.useThumbnailCache = false;
    const TThumbnailCache cache(Settings);
    const QString picture = Camera(QStringLiteral("a.jpg"));
    const TThumbnail thumbnail = TThumbnailProducer(QSize(70, 70), &cache).Produce(picture);
    EXPECT_FALSE(thumbnail.IsNull());
    EXPECT_FALSE(QFileInfo::exists(TThumbnailCache::ThumbnailFolder()));
}

TEST_F(ImagePoolTest, PictureAlreadyInTheTrayIsSelectedNotAddedTwice)
{
    const QString a = Camera(QStringLiteral("a.jpg"));
    const QString b = Camera(QStringLiteral("b.jpg"));
    TImagePoolItems pool{TThumbnailProducer(QSize(70, 70))};

    const TImagePoolEntryPtr first = pool.AddPicture(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->PixelWidth, 600);
    EXPECT_EQ(first->DisplayName, QStringLiteral("a.jpg"));
    EXPECT_EQ(first->ImageIndex, 0);
    pool.AddPicture(b);
    pool.DeselectAll();

    // Adding a file already in the tray returns the same shared entry, adds no row, and leaves
    // just that entry selected after DeselectAll.
    EXPECT_EQ(pool.AddPicture(a), first);
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_EQ(pool.SelectedEntries(), TImagePoolEntries{first});

    // A batch repeating itself and the tray adds each new file once and selects the rest.
    const QString c = Camera(QStringLiteral("c.jpg"));
    // b and a are already present and c appears twice, so only the first c is added, and all three
    // entries end up selected.
    const TImagePoolItems::TBatch batch = pool.AddPictures({b, c, c, a});
    EXPECT_EQ(batch.Added.size(), 1);
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.SelectedCount(), 3);
}

TEST_F(ImagePoolTest, BatchKeepsOrderAndListsTheFilesWithoutPicture)
{
    QStringList files;
    for (int i = 0; i < 7; ++i)
        files.append(Camera(QStringLiteral("p%1.jpg").arg(i)));
    // The broken file sits at index 3 of eight. The seven pictures keep their input order p0..p6,
    // and the broken one is listed in Failed and kept out of both the tray and the image
    // directory.
    files.insert(3, Write(QStringLiteral("broken.jpg"), QByteArray("not a picture")));
    TImagePoolItems pool{TThumbnailProducer(QSize(70, 70))};

    const TImagePoolItems::TBatch batch = pool.AddPictures(files);
    EXPECT_EQ(batch.Failed, QStringList{files.at(3)});
    ASSERT_EQ(pool.Count(), 7);
    for (int row = 0; row < pool.Count(); ++row)
        EXPECT_EQ(pool.Entry(row)->DisplayName, QStringLiteral("p%1.jpg").arg(row));
    EXPECT_EQ(ImageDirectory().Count(), 7);
    EXPECT_FALSE(ImageDirectory().Find(files.at(3)));
}

TEST_F(ImagePoolTest, StoppedBatchAddsWhatWasDone)
{
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(Camera(QStringLiteral("p%1.jpg").arg(i)));
    TImagePoolItems pool{TThumbnailProducer(QSize(70, 70))};
    // A callback returning false stops the batch before all 40 are added. Stopping is reported
    // through Stopped, not as failed files.
    const TImagePoolItems::TBatch batch = pool.AddPictures(files, [](int) { return false; });
    EXPECT_TRUE(batch.Stopped);
    EXPECT_LT(pool.Count(), 40);
    EXPECT_TRUE(batch.Failed.isEmpty());
}

TEST_F(ImagePoolTest, RemovedEntriesLiveOnInTheDirectoryAndInHandsThatHoldThem)
{
    const QString a = Camera(QStringLiteral("a.jpg"));
    const QString b = Camera(QStringLiteral("b.jpg"));
    const QString c = Camera(QStringLiteral("c.jpg"));
    TImagePoolItems pool{TThumbnailProducer(QSize(70, 70))};
    pool.AddPictures({a, b, c});
    // Entry 1 is b, held by a shared pointer outside the tray.
    const TImagePoolEntryPtr held = pool.Entry(1);

    pool.DeselectAll();
    pool.Selection()->select(pool.index(0), QItemSelectionModel::Select);
    pool.Selection()->select(pool.index(2), QItemSelectionModel::Select);
    EXPECT_EQ(pool.SelectedEntries().size(), 2);
    // With false, the call returns all three entries rather than only the two selected.
    EXPECT_EQ(pool.SelectedEntries(false).size(), 3);
    // Removing rows 0 and 2 leaves b, now at row 0.
    pool.RemoveSelected();
    ASSERT_EQ(pool.Count(), 1);
    EXPECT_EQ(pool.Entry(0), held);
    EXPECT_EQ(pool.IndexOfEntry(held), 0);

    // Removing by file name empties the tray. The held entry keeps its data, and IndexOfEntry
    // reports -1 for it.
    pool.RemovePicture(b);
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.IndexOfEntry(held), -1);
    EXPECT_EQ(held->FileName, b);
    // Found again without a new thumbnail: the directory still knows it.
    const int decodes = DecodeCount();
    // FindPicture returns the directory's entries for b and a without decoding and without putting
    // them back into the tray.
    EXPECT_EQ(pool.FindPicture(b), held);
    EXPECT_EQ(pool.FindPicture(a)->FileName, a);
    EXPECT_EQ(DecodeCount(), decodes);
    EXPECT_EQ(pool.Count(), 0);
}

TEST_F(ImagePoolTest, NamesThatDifferInCaseAreTwoPictures)
{
    const QString lower = Camera(QStringLiteral("img.jpg"));
    const QString upper = Camera(QStringLiteral("IMG.jpg"));
    TImagePoolItems pool{TThumbnailProducer(QSize(70, 70))};
    // The file names differ only in case: each gets its own entry and keeps its own display name.
    pool.AddPictures({lower, upper});
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_EQ(ImageDirectory().Find(upper)->DisplayName, QStringLiteral("IMG.jpg"));
    EXPECT_EQ(ImageDirectory().Find(lower)->DisplayName, QStringLiteral("img.jpg"));
}

TEST_F(ImagePoolTest, LayoutListCopiesEntriesAndKeepsTheFirstOfAName)
{
    TImagePoolEntry entry(Camera(QStringLiteral("a.jpg")));
    entry.PixelWidth = 600;
    entry.PixelHeight = 400;
    entry.Tag = 7;
    entry.ImageIndex = 12;
    TImagePoolList list;
    QImage red(70, 70, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Add stores a copy of the entry with its thumbnail, and a second Add of the same file name is
    // ignored, so the thumbnail stays red. The copy keeps Tag and size but gets ImageIndex 0, its
    // place in this list, while the original still holds 12.
    list.Add(entry, red);
    QImage blue = red;
    blue.fill(Qt::blue);
    list.Add(entry, blue);
    ASSERT_EQ(list.Count(), 1);
    const TImagePoolEntryPtr copy = list.Find(entry.FileName);
    EXPECT_EQ(copy->ImageIndex, 0);
    EXPECT_EQ(copy->Tag, 7);
    EXPECT_EQ(copy->PixelWidth, 600);
    EXPECT_EQ(list.Thumbnails().at(0).pixel(1, 1), QColor(Qt::red).rgba());
    EXPECT_EQ(entry.ImageIndex, 12);
}

TEST(ImagePoolArrange, ColumnsByMode)
{
    const QSize cell(79, 79);
    // Cells are 79 wide. In mode 0, 400 / 79 gives 5 columns, and a 50-wide client still gets 1.
    // Mode 1 puts all 10 in one row. In mode 11 the limit is 1.5 * 79 = 118.5, so a height of 118
    // still gives 10 and 120 gives 5. Mode 7 gives one column, and an empty tray in mode 1 still
    // gets 1.
    struct Case {
        int Mode;
        QSize Client;
        int Count, Columns;
    } cases[] = {
        {0, {400, 300}, 10, 5},   {0, {50, 300}, 10, 1},   {1, {400, 300}, 10, 10},
        {11, {400, 100}, 10, 10}, // lower than one and a half cells: one row
        {11, {400, 118}, 10, 10}, {11, {400, 120}, 10, 5}, {11, {400, 300}, 10, 5},
        {7, {400, 300}, 10, 1},   {1, {400, 300}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("mode %1, %2 high").arg(c.Mode).arg(c.Client.height()).toStdString());
        EXPECT_EQ(ArrangeColumns(c.Mode, c.Client, cell, c.Count), c.Columns);
    }
}

TEST(ImagePoolCountText, FillsCountAndSelection)
{
    // Every $COUNT and $SELECTED is replaced, repeats included, and text without them comes back
    // unchanged.
    EXPECT_EQ(CountText(QStringLiteral("$COUNT Bilder ($SELECTED ausgewählt)"), 12, 3),
              QStringLiteral("12 Bilder (3 ausgewählt)"));
    EXPECT_EQ(CountText(QStringLiteral("Bilder"), 12, 3), QStringLiteral("Bilder"));
    EXPECT_EQ(CountText(QStringLiteral("$SELECTED/$COUNT/$COUNT"), 2, 0), QStringLiteral("0/2/2"));
}

TEST_F(ImagePoolTest, TodaysPhoneAndCameraFormatsGetThumbnailsInTheTray)
{
    const VImage pixels = Flat(400, 300, {200, 120, 40});
    QStringList files;
    for (const char* suffix : {".heic", ".avif", ".webp", ".jxl"}) {
        void* buffer = nullptr;
        size_t size = 0;
        // The suffix chooses the libvips saver. The buffer is allocated by libvips and released
        // with g_free.
        pixels.write_to_buffer(suffix, &buffer, &size);
        files.append(Write(QStringLiteral("phone") + QLatin1String(suffix),
                           QByteArray(static_cast<const char*>(buffer), qsizetype(size))));
        g_free(buffer);
    }
    TImagePoolItems pool{TThumbnailProducer(QSize(70, 70))};
    const TImagePoolItems::TBatch batch = pool.AddPictures(files);
    EXPECT_TRUE(batch.Failed.isEmpty());
    ASSERT_EQ(pool.Count(), 4);
    for (int row = 0; row < pool.Count(); ++row) {
        const TImagePoolEntryPtr entry = pool.Entry(row);
        SCOPED_TRACE(entry->DisplayName.toStdString());
        EXPECT_EQ(entry->PixelWidth, 400);
        EXPECT_EQ(entry->PixelHeight, 300);
        // The bitmap is looked up by the entry's ImageIndex. 400 x 300 in 70 x 70 is 70 wide and
        // about 52 high, starting near row 8, so row 2 is ground.
        const QImage thumbnail = pool.ThumbnailBitmap(entry->ImageIndex);
        EXPECT_TRUE(Near(thumbnail.pixel(35, 35), 200, 120, 40));
        EXPECT_TRUE(IsGround(thumbnail.pixel(35, 2)));
    }
}
