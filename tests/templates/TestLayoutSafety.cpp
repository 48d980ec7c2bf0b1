/*
 * Checks that reading a layout through TPATemplate::ReadFromFile stays within set bounds. Pictures
 * are taken only from inside the layouts folder, from folders listed in PictureFolders, or, for a
 * TmpValue, from the program's picture copy folder. File size, tag count, area count and text
 * length each have a ceiling. Each test writes its files under Env's root with the fixture
 * helpers, builds the XML with LayoutXml, ImageXml and TextXml, reads it and checks the resulting
 * areas. DecodeCount, taken before and after a read, shows how many pictures were decoded in
 * between, which is how a refused picture is shown never to have been opened.
 */
#include "templates/ULayoutXml.h"
#include "templates/UPATemplate.h"

#include "pictures/UImagingToolkit.h"

#include "LayoutFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace ovo;
using namespace ovo::test;

namespace {

// Layout files as an attacker or a broken disk would leave them.
class LayoutSafetyTest : public OvoTest {
protected:
    // Every layout this fixture writes lives here, and ResolvePicturePath is asked relative to it.
    // It matches Write's lab/layouts prefix because Env.WriteFile takes paths under Env.Root().
    QString Folder() const { return Env.Root() + QStringLiteral("/lab/layouts"); }

    // Returns the full path that Env.WriteFile reports, so the result can go straight to
    // ReadFromFile.
    QString Write(const QString& name, const QByteArray& content) const
    {
        return Env.WriteFile(QStringLiteral("lab/layouts/") + name, content);
    }
};

TEST_F(LayoutSafetyTest, PicturesOutsideTheLayoutsFolderAreNeverRead)
{
    // A real picture one level above the layouts folder, so a refusal below cannot be put down to
    // a missing file.
    const QString secret = Env.WriteFile(QStringLiteral("lab/secret.jpg"), FlatJpeg(12, 12));
    Env.WriteFile(QStringLiteral("private/other.jpg"), FlatJpeg(12, 12));
    Write(QStringLiteral("inside.jpg"), FlatJpeg(10, 10));
    QDir().mkpath(Folder() + QStringLiteral("/sub"));
    // These links sit inside the folder, so their names look local while their targets lie
    // outside. The check must therefore go by the resolved path, not the written one. ASSERT stops
    // the test if a link cannot be made, since the link cases would then prove nothing.
    ASSERT_TRUE(QFile::link(secret, Folder() + QStringLiteral("/link.jpg")));
    ASSERT_TRUE(
        QFile::link(Env.Root() + QStringLiteral("/private"), Folder() + QStringLiteral("/escape")));

    // Relative climbs with either separator, a climb hidden behind a subfolder, the absolute path
    // in both separator styles, both links and system paths. Each must give an area without a
    // picture.
    const QString outside[] = {
        QStringLiteral("../secret.jpg"),
        QStringLiteral("..\\secret.jpg"),
        QStringLiteral("sub/../../secret.jpg"),
        QStringLiteral("./../secret.jpg"),
        secret,
        QFileInfo(secret).absoluteFilePath().replace(QLatin1Char('/'), QLatin1Char('\\')),
        QStringLiteral("link.jpg"),         // a link inside that leads out
        QStringLiteral("escape/other.jpg"), // a linked folder that leads out
        QStringLiteral("/etc/passwd"),
        QStringLiteral("C:\\Windows\\win.ini"),
        QStringLiteral("../../../../../../../../etc/hostname"),
    };
    QString images;
    for (const QString& value : outside)
        images += ImageXml(value.toHtmlEscaped());
    const QString path = Write(QStringLiteral("attack.xml"),
                               LayoutXml(QStringLiteral("<Page>%1</Page>").arg(images)));
    // Taken before the read, so any decode during it shows up as a difference.
    const int decodes = DecodeCount();
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, true));
    EXPECT_EQ(DecodeCount(), decodes) << "a picture outside the folder was decoded";
    const auto areas = AreasOf(layout, akImage);
    // The areas are still made, one per Image element and in order, so areas[i] pairs with
    // outside[i]. Only the picture is left out.
    ASSERT_EQ(areas.size(), std::size(outside));
    for (size_t i = 0; i < areas.size(); ++i)
        EXPECT_FALSE(areas[i]->Picture) << outside[i].toStdString();

    // The same rule, asked directly; a way that stays inside is fine.
    for (const QString& value : outside)
        EXPECT_TRUE(ResolvePicturePath(value, Folder()).isEmpty()) << value.toStdString();
    // The expected results are canonical paths, so ResolvePicturePath answers with the resolved
    // file, not with what was written.
    const QString inside = QFileInfo(Folder() + QStringLiteral("/inside.jpg")).canonicalFilePath();
    // A climb that ends back inside is accepted: sub/../inside.jpg resolves to the folder's own
    // inside.jpg.
    EXPECT_EQ(ResolvePicturePath(QStringLiteral("sub/../inside.jpg"), Folder()), inside);
    EXPECT_EQ(ResolvePicturePath(inside, Folder()), inside);
    // Spaces around the name are dropped before resolving.
    EXPECT_EQ(ResolvePicturePath(QStringLiteral(" inside.jpg "), Folder()), inside);
    // sub exists but is a folder, so it resolves to nothing.
    EXPECT_TRUE(ResolvePicturePath(QStringLiteral("sub"), Folder()).isEmpty()); // no file
    EXPECT_TRUE(ResolvePicturePath(QString(), Folder()).isEmpty());
}

TEST_F(LayoutSafetyTest, AFolderTheProgramNamesMayHoldPictures)
{
    // An absolute path under orders, outside the layouts folder.
    const QString mine = Env.WriteFile(QStringLiteral("orders/mine.jpg"), FlatJpeg(12, 12));
    const QString path = Write(QStringLiteral("order.xml"),
                               LayoutXml(QStringLiteral("<Page>%1</Page>").arg(ImageXml(mine))));
    // Without PictureFolders the same absolute path is refused like any other outside path.
    TPATemplate refused;
    ASSERT_TRUE(refused.ReadFromFile(path, false));
    EXPECT_FALSE(AreasOf(refused, akImage)[0]->Picture);

    TPATemplate allowed;
    // Adding the folder before the read lets pictures under it through, and FileName then holds
    // the canonical path.
    allowed.PictureFolders << Env.Root() + QStringLiteral("/orders");
    ASSERT_TRUE(allowed.ReadFromFile(path, false));
    ASSERT_TRUE(AreasOf(allowed, akImage)[0]->Picture);
    EXPECT_EQ(AreasOf(allowed, akImage)[0]->Picture->FileName, QFileInfo(mine).canonicalFilePath());
}

TEST_F(LayoutSafetyTest, ATemporaryCopyIsTakenOnlyFromTheProgramsCopyFolder)
{
    Write(QStringLiteral("pic.jpg"), FlatJpeg(20, 10));
    // Lies outside the copy folder. ImgOwn.png below is a copy of it inside the folder, and at 5
    // pixels wide it tells apart from the 20-wide pic.jpg which one is shown.
    const QString elsewhere = Env.WriteFile(QStringLiteral("lab/copy.png"), FlatJpeg(5, 5));
    QFile::copy(elsewhere, PictureCopyFolder() + QStringLiteral("ImgOwn.png"));
    const QString own =
        QFileInfo(PictureCopyFolder() + QStringLiteral("ImgOwn.png")).canonicalFilePath();
    // Each pair is a TmpValue and the TmpValue expected after reading. A file elsewhere, a bare
    // name, a path that starts in the copy folder but climbs out to elsewhere, and a missing file
    // in the copy folder are all dropped. Only an existing file inside the copy folder is kept.
    const std::pair<QString, QString> cases[] = {
        {elsewhere, QString()},
        {QStringLiteral("copy.png"), QString()},
        {PictureCopyFolder() + QDir(PictureCopyFolder()).relativeFilePath(elsewhere), QString()},
        {PictureCopyFolder() + QStringLiteral("ImgMissing.png"), QString()},
        {own, own},
    };
    for (const auto& [value, expected] : cases) {
        // The same tmp.xml is rewritten each round, with pic.jpg as the Value and the case's path
        // as TmpValue.
        const QString path = Write(
            QStringLiteral("tmp.xml"),
            LayoutXml(QStringLiteral("<Page>%1</Page>")
                          .arg(ImageXml(QStringLiteral("pic.jpg"), QStringLiteral("2"),
                                        QStringLiteral("<TmpValue>%1</TmpValue>").arg(value)))));
        TPATemplate layout;
        ASSERT_TRUE(layout.ReadFromFile(path, true));
        const TPATemplateArea* area = AreasOf(layout, akImage)[0];
        ASSERT_TRUE(area->Picture);
        EXPECT_EQ(area->Picture->TmpValue, expected) << value.toStdString();
        // The copy, when taken, is what is shown.
        EXPECT_EQ(area->Picture->Bitmap.Width(), expected.isEmpty() ? 20 : 5);
    }
}

TEST_F(LayoutSafetyTest, NegativeSizesAreKeptAsReadAndWrittenBack)
{
    Write(QStringLiteral("pic.jpg"), FlatJpeg(30, 30));
    // Negative position and size, and a crop whose Right lies left of its Left and whose Bottom is
    // the smallest int.
    const QString image = QStringLiteral(
        "<Image FrameRows=\"-2\"><Position Left=\"-5.00cm\" Top=\"-1.00cm\" Height=\"-3.00cm\" "
        "Width=\"-4.00cm\" Z-Index=\"2\"/><Value>pic.jpg</Value>"
        "<Crop Left=\"20\" Top=\"20\" Right=\"5\" Bottom=\"-2147483648\"/></Image>");
    const QString text = QStringLiteral(
        "<TextField AreaNr=\"-3\" Angle=\"-720\"><Font Size=\"-8px\"/><Position Left=\"0.00cm\" "
        "Top=\"0.00cm\" Width=\"-2.00cm\" Height=\"-1.00cm\"/><Value><Line>x</Line></Value>"
        "</TextField>");
    // The Page element and the page size passed to LayoutXml are negative too.
    const QString path =
        Write(QStringLiteral("negative.xml"),
              LayoutXml(QStringLiteral("<Page Width=\"-9.00cm\" Height=\"-9.00cm\">%1%2</Page>")
                            .arg(image, text),
                        QStringLiteral("-10.00cm"), QStringLiteral("-15.00cm")));
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, true));
    const TPATemplateArea* area = AreasOf(layout, akImage).at(0);
    EXPECT_FLOAT_EQ(area->Left, -5.0f);
    EXPECT_FLOAT_EQ(area->Width, -4.0f);
    EXPECT_FLOAT_EQ(area->Height, -3.0f);
    // The crop width is Right minus Left, 5 − 20 = −15. For the height only the sign is checked,
    // since Bottom is the smallest int.
    EXPECT_EQ(area->Crop.width(), -15);
    EXPECT_LT(area->Crop.height(), 0);
    EXPECT_EQ(AreasOf(layout, akText).at(0)->AreaNr, -3);
    EXPECT_EQ(AreasOf(layout, akText).at(0)->Text.Font.pointSize(), 24); // not a size
    // PageArea(1) keeps the Page element's −9. PageSize(1) comes from the page size given to
    // LayoutXml, as for any first page.
    EXPECT_FLOAT_EQ(layout.PageArea(1)->Width, -9.0f);
    EXPECT_EQ(layout.PageSize(1), QSizeF(-10.0, -15.0));

    // Saved with pictures exported and cropped and placeholders replaced, so the negative values
    // go through those steps as well.
    TPASaveOptions options;
    options.ExportPictures = true;
    options.ExportCropped = true;
    options.ReplacePlaceholders = true;
    EXPECT_TRUE(layout.SaveToFile(Folder() + QStringLiteral("/out.xml"), options));
    TPATemplate again;
    // Reading the saved file back shows that the negative width survives the round trip.
    ASSERT_TRUE(again.ReadFromFile(Folder() + QStringLiteral("/out.xml"), false));
    EXPECT_FLOAT_EQ(AreasOf(again, akImage).at(0)->Width, -4.0f);
    // Releasing caches and pictures also runs on this layout with its negative sizes.
    layout.ReleaseCaches();
    layout.ReleaseAll();
}

TEST_F(LayoutSafetyTest, ATextIsKeptUpToItsLimit)
{
    // Exactly at the limit. over has four characters more and is expected to be cut back to full.
    const QString full(int(TPATemplate::MaxTextLength), QLatin1Char('a'));
    const QString over = full + QStringLiteral("bbbb");
    QString manyLines;
    // 60,000 short lines in one text field, more than the limit lets through.
    for (int i = 0; i < 60'000; ++i)
        manyLines += QStringLiteral("<Line>cc</Line>");
    const QString pages = QStringLiteral("<Page>%1%2%3</Page>")
                              .arg(TextXml({full}), TextXml({over}),
                                   QStringLiteral("<TextField><Position/><Value>%1</Value>"
                                                  "</TextField>")
                                       .arg(manyLines));
    const QString path = Write(QStringLiteral("long.xml"), LayoutXml(pages));
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, false));
    const auto texts = AreasOf(layout, akText);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0]->Text.Lines, QStringList{full});
    EXPECT_EQ(texts[1]->Text.Lines, QStringList{full});
    // Three characters a line with its break: 33,334 lines fit.
    EXPECT_EQ(texts[2]->Text.Lines.size(), 33'334);

    // What was kept is written and read back whole.
    ASSERT_TRUE(layout.SaveToFile(path));
    TPATemplate again;
    ASSERT_TRUE(again.ReadFromFile(path, false));
    EXPECT_EQ(AreasOf(again, akText)[0]->Text.Lines, QStringList{full});
}

TEST_F(LayoutSafetyTest, AreasBeyondTheLimitArePassedOverAndTheLayoutStillLoads)
{
    QString page;
    // Ellipse i sits at Left i cm, so the last area kept shows how far the read got.
    for (int i = 0; i < TPATemplate::MaxAreas + 50; ++i)
        page += QStringLiteral("<Ellipse><Position Left=\"%1.00cm\"/></Ellipse>").arg(i);
    const QString path = Write(
        QStringLiteral("many.xml"),
        LayoutXml(QStringLiteral("<Page>%1</Page><Page>%2</Page>").arg(page, TextXml({"x"}))));
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, false));
    // The Page element makes the first area. That leaves MaxAreas − 1 places for ellipses 0 to
    // MaxAreas − 2, hence the Left expected of the last one.
    ASSERT_EQ(int(layout.Areas.size()), TPATemplate::MaxAreas);
    EXPECT_EQ(layout.Areas.front()->Kind, akPage);
    EXPECT_FLOAT_EQ(layout.Areas.back()->Left, float(TPATemplate::MaxAreas - 2));
    EXPECT_EQ(layout.PageCount(), 1); // the second page lies beyond the limit

    // Exactly at the limit nothing is lost.
    QString fits;
    // MaxAreas − 1 ellipses plus the page area fill the limit exactly.
    for (int i = 0; i < TPATemplate::MaxAreas - 1; ++i)
        fits += QStringLiteral("<Ellipse><Position/></Ellipse>");
    const QString exact =
        Write(QStringLiteral("exact.xml"), LayoutXml(QStringLiteral("<Page>%1</Page>").arg(fits)));
    // The same layout object is read again, and the count expects only this file's ellipses.
    ASSERT_TRUE(layout.ReadFromFile(exact, false));
    EXPECT_EQ(int(AreasOf(layout, akEllipse).size()), TPATemplate::MaxAreas - 1);
}

TEST_F(LayoutSafetyTest, OnePictureNamedByManyAreasIsDecodedOnce)
{
    // A 600×400 picture that 500 plain areas all name.
    Write(QStringLiteral("big.jpg"), FlatJpeg(600, 400));
    QString images;
    for (int i = 0; i < 500; ++i)
        images += ImageXml(QStringLiteral("big.jpg"));
    // One more area names the same file turned by 90 degrees; replace edits the ImageAngle
    // attribute that ImageXml writes.
    images += ImageXml(QStringLiteral("big.jpg"), QStringLiteral("2"), QString())
                  .replace(QStringLiteral("ImageAngle=\"0\""), QStringLiteral("ImageAngle=\"90\""));
    const QString path =
        Write(QStringLiteral("same.xml"), LayoutXml(QStringLiteral("<Page>%1</Page>").arg(images)));
    const int decodes = DecodeCount();
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, true));
    EXPECT_EQ(DecodeCount() - decodes, 2) << "once as it is, once for the turned one";
    const auto areas = AreasOf(layout, akImage);
    ASSERT_EQ(areas.size(), 501u);
    // The last plain area is 600 wide; the turned one is 400 wide, the original's height.
    EXPECT_EQ(areas[499]->Picture->Bitmap.Width(), 600);
    EXPECT_EQ(areas[500]->Picture->Bitmap.Width(), 400);
    EXPECT_NE(areas[0]->Picture, areas[1]->Picture) << "each area still owns a picture";
}

TEST_F(LayoutSafetyTest, ATruncatedFileIsRefused)
{
    TPATemplate layout;
    // A small layout built and saved by TPATemplate itself, then cut at several lengths.
    layout.AddArea(akText, 1)->Text.Lines = QStringList{QStringLiteral("hello")};
    layout.AddArea(akRectangle, 2);
    QDir().mkpath(Folder());
    const QString whole = Folder() + QStringLiteral("/whole.xml");
    ASSERT_TRUE(layout.SaveToFile(whole));
    const QByteArray bytes = ReadAll(whole);
    // From empty, one byte and a short head, to half, and to cuts of only ten or three bytes from
    // the end. Every one must make ReadFromFile return false.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(40), bytes.size() / 2,
                                 bytes.size() - 10, bytes.size() - 3}) {
        const QString path = Write(QStringLiteral("cut.xml"), bytes.left(size));
        TPATemplate read;
        EXPECT_FALSE(read.ReadFromFile(path, true)) << "cut at " << size;
    }
}

TEST_F(LayoutSafetyTest, AFileLargerThanAnyLayoutOrWithTooManyTagsIsNotRead)
{
    const QString path = Write(QStringLiteral("huge.xml"), LayoutXml(QStringLiteral("<Page/>")));
    QFile file(path);
    // One byte over MaxFileSize, so ReadFromFile must refuse on the size, whatever the content.
    ASSERT_TRUE(file.resize(TPATemplate::MaxFileSize + 1)); // sparse: cheap to make
    TPATemplate layout;
    EXPECT_FALSE(layout.ReadFromFile(path, false));

    // Small, but a node for every tag before any area is looked at.
    QByteArray tags;
    // i runs from 0 to MaxTags inclusive, so MaxTags + 1 empty tags, plus the layout's own tags,
    // exceed the limit while the file stays small.
    for (qsizetype i = 0; i <= TPATemplate::MaxTags; ++i)
        tags += "<a/>";
    const QString many = Write(QStringLiteral("tags.xml"),
                               LayoutXml(QStringLiteral("<Page>%1</Page>").arg(QString(tags))));
    EXPECT_FALSE(layout.ReadFromFile(many, false));
}

} // namespace
