/*
 * Checks how saving a layout with picture export writes each area's picture beside the layout
 * file, and what the written XML then names. The fixture writes source pictures into a pictures
 * folder, builds image areas into Layout, and saves into an out folder. It then parses the
 * resulting book.xml with TPXmlParser so each Image element's Value and angle can be read. The
 * tests cover running-number names, renaming when targets collide with sources, forced formats,
 * exporting only modified pictures, cropped export bounded by print resolution, relative and
 * absolute paths, placeholder texts and a failed export.
 */
#include "templates/UPATemplate.h"

#include "foundation/PXmlModel.h"
#include "pictures/UImagingToolkit.h"

#include "LayoutFixture.h"

#include <QFileInfo>

using namespace ovo;
using namespace ovo::test;

namespace {

// SaveToFile with the pictures of the layout written beside it.
class LayoutExportTest : public OvoTest {
protected:
    // Every save in these tests goes to this folder, which SetUp creates first.
    QString Out() const { return Env.Root() + QStringLiteral("/out"); }

    // Writes a source picture outside the output folder and returns its path, so these sources are
    // never in the layout's own folder.
    QString Picture(const QString& name, const QByteArray& bytes) const
    {
        return Env.WriteFile(QStringLiteral("pictures/") + name, bytes);
    }

    // The default 4 x 3 size matters to the cropped export, which bounds pixels by it; an empty
    // picture name gives an image area with no picture at all.
    TPATemplateArea* ImageArea(int page, const QString& picture, float width = 4.0f,
                               float height = 3.0f)
    {
        TPATemplateArea* area = Layout.AddArea(akImage, page);
        area->Width = width;
        area->Height = height;
        if (!picture.isEmpty())
            area->SetPicture(std::make_shared<TPImage>(picture), true);
        return area;
    }

    // The Image elements of the written layout, in order.
    std::vector<const TPXmlNode*> Images()
    {
        // A fresh parser per call: the returned node pointers point into this parser's document,
        // so they stay valid only until the next call replaces it.
        Parser = std::make_unique<TPXmlParser>();
        std::vector<const TPXmlNode*> images;
        // Always reads book.xml in the output folder; a failed parse gives an empty list, which
        // the callers' size assertions then catch.
        if (!Parser->ParseFile(Out() + QStringLiteral("/book.xml")))
            return images;
        const TPXmlNode* pages = Parser->Document->NodeAt(QStringLiteral("/Layout/Pages"));
        // Walks the pages in document order and keeps only Image elements; text fields drop out,
        // while a background is written as an Image element and so is counted.
        for (const auto& page : pages->Children)
            for (const auto& child : page->Children)
                if (child->Name == QLatin1String("Image"))
                    images.push_back(child.get());
        return images;
    }

    static QString ValueOf(const TPXmlNode* image)
    {
        // The Value child's text is the picture's name as written, empty for an area without a
        // picture.
        return image->FindChild(QStringLiteral("Value"))->Text;
    }

    static QString AngleOf(const TPXmlNode* image)
    {
        // The angle is an attribute of the Value element, not of Image itself.
        return image->FindChild(QStringLiteral("Value"))
            ->FindAttribute(QStringLiteral("ImageAngle"))
            ->Value;
    }

    void SetUp() override { QDir().mkpath(Out()); }

    TPATemplate Layout;
    std::unique_ptr<TPXmlParser> Parser;
};

TEST_F(LayoutExportTest, PicturesAreWrittenAsTheLayoutsNameAndTheirRunningNumber)
{
    // JPEG bytes under a .png name: the written name keeps the source's extension, not the format
    // of its bytes.
    const QString back = Picture(QStringLiteral("back.png"), FlatJpeg(30, 20, {0, 0, 200}));
    const QString photo = Picture(QStringLiteral("photo.jpg"), FlatJpeg(40, 30));
    const QString mask = Picture(QStringLiteral("mask.png"), FlatJpeg(40, 30, {255, 255, 255}));
    const QString bare = Picture(QStringLiteral("noextension"), FlatJpeg(10, 10));
    TPATemplateArea* background = Layout.AddArea(akBackground, 1);
    background->SetPicture(std::make_shared<TPImage>(back), true);
    TPATemplateArea* framed = ImageArea(1, photo);
    // The angle is set on the picture, not the area, and is written on the picture's Value.
    framed->Picture->ImageAngle = 90;
    framed->Mask = std::make_unique<TPImage>(mask);
    // This area still takes number 3, so the next picture becomes book4, and no book3 file is
    // written.
    ImageArea(1, QString()); // takes a number, names no file
    // Text areas take no number and write no Image element.
    Layout.AddArea(akText, 1);
    ImageArea(2, bare);

    TPASaveOptions options;
    options.ExportPictures = true;
    // Saved as book.lay, yet the layout is also written to book.xml beside it, which is what
    // Images parses.
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.lay"), options));
    ASSERT_TRUE(QFileInfo::exists(Out() + QStringLiteral("/book.xml")));
    const auto images = Images();
    // Background, framed picture, empty area and the page 2 picture, in page order.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(ValueOf(images[0]), QStringLiteral("book1.png"));
    EXPECT_EQ(ValueOf(images[1]), QStringLiteral("book2.jpg"));
    EXPECT_EQ(AngleOf(images[1]), QStringLiteral("90")); // copied as it is: still to be turned
    // The mask is named after its area's number plus _msk and keeps its own extension.
    EXPECT_EQ(
        images[1]->FindChild(QStringLiteral("MaskImage"))->FindChild(QStringLiteral("Value"))->Text,
        QStringLiteral("book2_msk.png"));
    EXPECT_EQ(ValueOf(images[2]), QString());
    // A source without an extension is written as .jpg.
    EXPECT_EQ(ValueOf(images[3]), QStringLiteral("book4.jpg"));
    // Unchanged pictures are copied byte for byte.
    EXPECT_EQ(ReadAll(Out() + QStringLiteral("/book1.png")), ReadAll(back));
    EXPECT_EQ(ReadAll(Out() + QStringLiteral("/book2.jpg")), ReadAll(photo));
    EXPECT_EQ(ReadAll(Out() + QStringLiteral("/book2_msk.png")), ReadAll(mask));
    EXPECT_EQ(ReadAll(Out() + QStringLiteral("/book4.jpg")), ReadAll(bare));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("/book3.jpg")));

    // The written layout names its own copies.
    TPATemplate read;
    ASSERT_TRUE(read.ReadFromFile(Out() + QStringLiteral("/book.xml"), true));
    // Read back with loading, so pictures open from the exported copies; the background is of
    // another kind and not among these three.
    const auto areas = AreasOf(read, akImage);
    ASSERT_EQ(areas.size(), 3u);
    // The first image area is the framed picture; the empty area follows without one.
    ASSERT_TRUE(areas[0]->Picture);
    EXPECT_EQ(QFileInfo(areas[0]->Picture->FileName).fileName(), QStringLiteral("book2.jpg"));
    EXPECT_EQ(areas[0]->Picture->Bitmap.Width(), 30); // turned by its angle
    ASSERT_TRUE(areas[0]->Mask);
}

TEST_F(LayoutExportTest, ExportingAgainNeverOverwritesAPictureBeforeItIsRead)
{
    // An exported layout whose areas now come in the other order: each picture's new name is
    // the other's file.
    const QByteArray red = FlatJpeg(10, 10, {230, 0, 0});
    const QByteArray blue = FlatJpeg(12, 12, {0, 0, 230});
    // The sources already sit in the output folder under the names the export will give: the area
    // for book2.jpg comes first and so becomes book1.jpg, and the other way round.
    const QString first = Env.WriteFile(QStringLiteral("out/book1.jpg"), red);
    const QString second = Env.WriteFile(QStringLiteral("out/book2.jpg"), blue);
    ImageArea(1, second);
    ImageArea(1, first);
    TPASaveOptions options;
    options.ExportPictures = true;
    // Copying the first picture straight onto book1.jpg would overwrite the red source before it
    // is copied; the result shows both were read before either was replaced.
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml"), options));
    // first now holds the blue picture and second the red one: the two files swapped.
    EXPECT_EQ(ReadAll(first), blue);
    EXPECT_EQ(ReadAll(second), red);
    // Only book1.jpg, book2.jpg and book.xml remain; Hidden is included so hidden temporary files
    // would count too.
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "nothing staged left";
}

TEST_F(LayoutExportTest, AForcedExtensionWritesThatFormatWithThePixelsTurned)
{
    const QString photo = Picture(QStringLiteral("photo.jpg"), FlatJpeg(40, 30));
    ImageArea(1, photo)->Picture->ImageAngle = 90;
    TPASaveOptions options;
    options.ExportPictures = true;
    // A forced extension re-encodes the picture in that format instead of copying it.
    options.ForcedExtension = QStringLiteral("png");
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml"), options));
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(ValueOf(images[0]), QStringLiteral("book1.png"));
    // The angle is baked into the pixels, so the written angle is 0.
    EXPECT_EQ(AngleOf(images[0]), QStringLiteral("0"));
    const QString written = Out() + QStringLiteral("/book1.png");
    // The bytes begin with the PNG signature, not with the source's JPEG data.
    EXPECT_TRUE(ReadAll(written).startsWith("\x89PNG"));
    const TFileInfo info = GetFileInfo(written);
    // The 40 x 30 source turned by 90 degrees becomes 30 x 40.
    EXPECT_EQ(info.Width, 30);
    EXPECT_EQ(info.Height, 40);
}

TEST_F(LayoutExportTest, OnlyModifiedPicturesAreExportedWhenAsked)
{
    const QString plain = Picture(QStringLiteral("plain.jpg"), FlatJpeg(20, 20));
    const QString edited = Picture(QStringLiteral("edited.jpg"), FlatJpeg(20, 20));
    ImageArea(1, plain);
    TPATemplateArea* changed = ImageArea(1, edited);
    // Replacing the loaded bitmap is what makes this picture modified; the other stays as read
    // from its file.
    changed->Picture->Load();
    changed->Picture->SetBitmap(TImage(FlatPicture(20, 20, {0, 0, 230})));

    TPASaveOptions options;
    options.ExportPictures = true;
    options.ExportOnlyModified = true;
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml"), options));
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    // The unexported picture is written as the marker NOT EXPORTED yet keeps number 1, so the
    // edited one is still book2.
    EXPECT_EQ(ValueOf(images[0]), QStringLiteral("NOT EXPORTED"));
    EXPECT_FALSE(QFileInfo::exists(Out() + QStringLiteral("/book1.jpg")));
    EXPECT_EQ(ValueOf(images[1]), QStringLiteral("book2.jpg"));
    const QImage exported = ToQImage(Load(Out() + QStringLiteral("/book2.jpg")));
    EXPECT_GT(qBlue(exported.pixel(10, 10)), 180) << "the edited pixels, not the file's";

    // Read back, the unexported area is empty and the layout loads.
    TPATemplate read;
    ASSERT_TRUE(read.ReadFromFile(Out() + QStringLiteral("/book.xml"), true));
    // Reading turns the marker into an area without a picture instead of failing.
    EXPECT_FALSE(AreasOf(read, akImage)[0]->Picture);
    EXPECT_TRUE(AreasOf(read, akImage)[1]->Picture);
}

TEST_F(LayoutExportTest, ACroppedExportWritesTheCropAtMost300DotsPerInchAndNoCrop)
{
    // Left half red, right half green.
    const vips::VImage halves =
        FlatPicture(500, 800, {230, 0, 0})
            .join(FlatPicture(500, 800, {0, 230, 0}), VIPS_DIRECTION_HORIZONTAL);
    const QString photo = Picture(QStringLiteral("photo.jpg"), JpegBytes(halves));
    // 4 x 3 cm hold 472 x 354 pixels at 300 dpi: the 600 x 400 crop shrinks to 472 x 315.
    ImageArea(1, photo)->Crop = QRect(100, 100, 600, 400);
    ImageArea(1, photo)->Crop = QRect(550, 0, 100, 50);           // small: kept as it is
    ImageArea(1, photo, -4.0f, 3.0f)->Crop = QRect(0, 0, 40, 20); // no size, no bound

    TPASaveOptions options;
    options.ExportPictures = true;
    options.ExportCropped = true;
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml"), options));
    // The first size traced: 4 cm is 4 / 2.54 x 300 ≈ 472 pixels and 3 cm ≈ 354; the crop scales
    // by the smaller ratio, 472 / 600 ≈ 0.787 against 354 / 400 = 0.885, so 400 x 0.787 ≈ 315
    // rows.
    const QSize sizes[] = {{472, 315}, {100, 50}, {40, 20}};
    const auto images = Images();
    ASSERT_EQ(images.size(), 3u);
    for (size_t i = 0; i < images.size(); ++i) {
        const QString name = QStringLiteral("book%1.jpg").arg(i + 1);
        EXPECT_EQ(ValueOf(images[i]), name);
        const TFileInfo info = GetFileInfo(Out() + QLatin1Char('/') + name);
        EXPECT_EQ(QSize(info.Width, info.Height), sizes[i]) << i;
        // The exported file already is the crop, so no TmpValue is written and each crop attribute
        // is reset to 0.
        EXPECT_FALSE(images[i]->FindChild(QStringLiteral("TmpValue")));
        const TPXmlNode* crop = images[i]->FindChild(QStringLiteral("Crop"));
        for (const char* attribute : {"Option", "Left", "Top", "Right", "Bottom"})
            EXPECT_EQ(crop->FindAttribute(QLatin1String(attribute))->Value, QStringLiteral("0"));
    }
    const QImage small = ToQImage(Load(Out() + QStringLiteral("/book2.jpg")));
    // The small crop starts at x 550 and lies wholly in the right, green half, so its middle must
    // be green, not red.
    EXPECT_GT(qGreen(small.pixel(50, 25)), 180);
    EXPECT_LT(qRed(small.pixel(50, 25)), 70);
    // The document itself keeps its crops.
    EXPECT_EQ(AreasOf(Layout, akImage)[0]->Crop, QRect(100, 100, 600, 400));
}

TEST_F(LayoutExportTest, PicturesInTheLayoutsFolderAreNamedAloneUnlessPathsAreAbsolute)
{
    // One picture directly in the output folder, where the layout is saved, and one elsewhere.
    const QString here = Env.WriteFile(QStringLiteral("out/here.jpg"), FlatJpeg(8, 8));
    const QString there = Picture(QStringLiteral("there.jpg"), FlatJpeg(8, 8));
    ImageArea(1, here);
    ImageArea(1, there);
    // A plain save without options: nothing is exported, so the Values name the source files.
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml")));
    auto images = Images();
    EXPECT_EQ(ValueOf(images[0]), QStringLiteral("here.jpg"));
    EXPECT_EQ(ValueOf(images[1]), QFileInfo(there).absoluteFilePath());

    TPASaveOptions options;
    options.AbsolutePaths = true;
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml"), options));
    images = Images();
    // With AbsolutePaths even the picture in the layout's own folder gets its full path.
    EXPECT_EQ(ValueOf(images[0]), QFileInfo(here).absoluteFilePath());
}

TEST_F(LayoutExportTest, TextModeWritesTextsAsShown)
{
    // The only area is on page 2, so the layout has 2 pages and the placeholders resolve to 2/2.
    Layout.AddArea(akText, 2)->Text.Lines = QStringList{QStringLiteral("Seite <Page>/<Pages>")};
    TPASaveOptions options;
    options.ReplacePlaceholders = true;
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/shown.xml"), options));
    // ReplacePlaceholders writes the text as it is shown; a plain save stores the brackets as
    // braces.
    EXPECT_TRUE(ReadAll(Out() + QStringLiteral("/shown.xml")).contains("<Line>Seite 2/2</Line>"));
    ASSERT_TRUE(Layout.SaveToFile(Out() + QStringLiteral("/entered.xml")));
    EXPECT_TRUE(ReadAll(Out() + QStringLiteral("/entered.xml"))
                    .contains("<Line>Seite {Page}/{Pages}</Line>"));
}

TEST_F(LayoutExportTest, AFailedExportIsReportedButTheLayoutIsWritten)
{
    const QString photo = Picture(QStringLiteral("photo.jpg"), FlatJpeg(20, 20));
    ImageArea(1, photo);
    TPASaveOptions options;
    options.ExportPictures = true;
    // No picture format exists for this extension, so the picture cannot be written.
    options.ForcedExtension = QStringLiteral(".nosuchformat");
    // SaveToFile returns false, yet book.xml is still written and parses.
    EXPECT_FALSE(Layout.SaveToFile(Out() + QStringLiteral("/book.xml"), options));
    const auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    // The Value falls back to the source's absolute path, so the layout still points at a readable
    // picture.
    EXPECT_EQ(ValueOf(images[0]), QFileInfo(photo).absoluteFilePath());
}

} // namespace
