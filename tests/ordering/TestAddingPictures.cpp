// Real files through the real opener: camera orientation, and what is told about files that
// cannot become items.
#include "environment/LanguageManager.h"
#include "ordering/UOrderList.h"

#include "CameraJpeg.h"
#include "OrderListFixture.h"

#include <QDir>
#include <QFile>

#include <vips/vips8>

using namespace ovo;
using ovo::test::TScriptedAnswerer;

namespace {

class AddingPicturesTest : public ovo::test::OrderListFixture {
protected:
    void SetUp() override
    {
        OrderListFixture::SetUp();
        QFile english(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.EN"));
        ASSERT_TRUE(english.open(QIODevice::ReadOnly));
        Env.WriteFile(QStringLiteral("program/lang.def"), english.readAll());
        Manager("DEF", true);
        List = std::make_unique<TOrderList>(Settings, PictureOpener(100));
        List->CurrentFormatKey = QStringLiteral("10"); // 10 x 15, an upright print
    }

    // A phone photo as stored: landscape pixels, the camera's orientation, a thumbnail.
    QString Photo(const QString& name, int orientation)
    {
        const vips::VImage pixels =
            vips::VImage::black(400, 300, vips::VImage::option()->set("bands", 3)) + 128;
        const vips::VImage stamp =
            vips::VImage::black(160, 120, vips::VImage::option()->set("bands", 3)) + 64;
        return Env.WriteFile(name, ovo::test::WithStamp(ovo::test::JpegBytes(pixels),
                                                        ovo::test::JpegBytes(stamp), orientation));
    }
};

} // namespace

TEST_F(AddingPicturesTest, ACameraOrientationBecomesTheItemsTurn)
{
    const struct {
        int Orientation;
        int Rotation;
    } cases[] = {{1, 0}, {3, 180}, {6, 90}, {8, 270}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Orientation);
        ASSERT_EQ(
            List->AddPictures({Photo(QStringLiteral("o%1.jpg").arg(c.Orientation), c.Orientation)}),
            1);
        const TNodeStructure& item = List->Item(List->Count() - 1);
        EXPECT_EQ(item.Rotation, c.Rotation);
        const bool upright = c.Rotation % 180 == 90;
        EXPECT_EQ(item.RotatedWidth(), upright ? 300 : 400);
        EXPECT_EQ(item.RotatedHeight(), upright ? 400 : 300);
        // The print lies like the upright picture, its crop inside it.
        EXPECT_EQ(item.CropRect.Width() < item.CropRect.Height(), upright);
        EXPECT_LE(item.CropRect.Width(), item.RotatedWidth());
        EXPECT_LE(item.CropRect.Height(), item.RotatedHeight());
    }
}

TEST_F(AddingPicturesTest, TodaysPhoneAndCameraFormatsBecomeItemsWithThumbnails)
{
    const vips::VImage pixels =
        vips::VImage::black(400, 300, vips::VImage::option()->set("bands", 3))
            .linear({1.0, 1.0, 1.0}, {200.0, 120.0, 40.0})
            .cast(VIPS_FORMAT_UCHAR);
    QStringList files;
    for (const char* suffix : {".heic", ".avif", ".webp", ".jxl"}) {
        void* buffer = nullptr;
        size_t size = 0;
        pixels.write_to_buffer(suffix, &buffer, &size);
        files.append(Env.WriteFile(QStringLiteral("phone") + QLatin1String(suffix),
                                   QByteArray(static_cast<const char*>(buffer), qsizetype(size))));
        g_free(buffer);
    }
    TScriptedAnswerer answers;
    ASSERT_EQ(List->AddPictures(files), 4);
    EXPECT_TRUE(answers.Asked.isEmpty());
    for (int index = 0; index < List->Count(); ++index) {
        const TNodeStructure& item = List->Item(index);
        SCOPED_TRACE(item.PicturePath.toStdString());
        EXPECT_EQ(item.RotatedWidth(), 400);
        EXPECT_EQ(item.RotatedHeight(), 300);
        ASSERT_FALSE(item.Thumbnail.isNull());
        // The picture's own colour, not an empty or placeholder thumbnail.
        const QColor middle =
            item.Thumbnail.pixelColor(item.Thumbnail.width() / 2, item.Thumbnail.height() / 2);
        EXPECT_GT(middle.red(), 150) << middle.name().toStdString();
        EXPECT_LT(middle.blue(), 100) << middle.name().toStdString();
    }
}

TEST_F(AddingPicturesTest, FilesThatCannotBeAddedAreToldTogetherWithTheirReason)
{
    TScriptedAnswerer answers;
    const QString good = Photo(QStringLiteral("good.jpg"), 1);
    const QString text = Env.WriteFile(QStringLiteral("notes.jpg"), "not a picture at all");
    // Its header reads, its pixels end early; without a stamp they must be decoded.
    const vips::VImage grain = vips::VImage::gaussnoise(400, 300).cast(VIPS_FORMAT_UCHAR);
    const QByteArray noise = ovo::test::JpegBytes(grain.bandjoin(grain).bandjoin(grain));
    const QString cut = Env.WriteFile(QStringLiteral("cut.jpg"), noise.left(noise.size() * 2 / 3));
    const QString gone = Env.Root() + QStringLiteral("/gone.jpg");
    ASSERT_TRUE(QFile::link(Env.Root() + QStringLiteral("/nowhere.jpg"), gone));

    EXPECT_EQ(List->AddPictures({text, good, cut, gone}), 1);
    ASSERT_EQ(answers.Asked.size(), 1) << "one message for the whole batch";
    const QStringList lines = answers.Asked[0].Text.split(QLatin1Char('\n'));
    EXPECT_EQ(lines, QStringList({QStringLiteral("These pictures could not be added:"),
                                  QStringLiteral("notes.jpg – not a picture"),
                                  QStringLiteral("cut.jpg – damaged"),
                                  QStringLiteral("gone.jpg – not found")}));
    EXPECT_EQ(answers.Asked[0].Kind, mkError);

    answers.Asked.clear();
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many << Env.Root() + QStringLiteral("/missing%1.jpg").arg(i);
    EXPECT_EQ(List->AddPictures(many), 0);
    ASSERT_EQ(answers.Asked.size(), 1);
    const QStringList told = answers.Asked[0].Text.split(QLatin1Char('\n'));
    EXPECT_EQ(told.size(), 22) << "twenty named, the rest counted";
    EXPECT_EQ(told.last(), QStringLiteral("… and 5 more"));
}
