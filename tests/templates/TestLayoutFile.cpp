/*
 * Checks reading and writing of layout XML: lengths with their unit, independence from the locale,
 * page numbers, text escaping, inherited backgrounds, picture paths relative to the layout's
 * folder, failure statuses, refused files, header defaults, progress and shape defaults. Most
 * tests build a file with the LayoutXml, ImageXml and TextXml helpers, write it into a layouts
 * folder, read it with ReadFromFile and inspect the areas; others fill a TPATemplate, save it and
 * inspect the bytes. The round trip at the end uses FillLayout to fill the header and areas of
 * seven kinds, then requires read, write and read again to give equal documents and the file to
 * hold each element as expected.
 */
#include "templates/ULayoutXml.h"
#include "templates/UPATemplate.h"

#include "foundation/PXmlModel.h"

#include "LayoutFixture.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <optional>

using namespace ovo;
using namespace ovo::test;

namespace {

// The locale's own decimal separator must never reach a layout file, either way.
class GermanLocale {
public:
    // Saved is initialised before this body runs, so it holds the default locale from before the
    // switch.
    GermanLocale() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Restoring on destruction keeps the German default from reaching later tests, even when an
    // assertion returns early.
    ~GermanLocale() { QLocale::setDefault(Saved); }

private:
    QLocale Saved;
};

class LayoutFileTest : public OvoTest {
protected:
    // Tests that save here without first writing a file create the folder with mkpath.
    QString Folder() const { return Env.Root() + QStringLiteral("/layouts"); }

    QString Write(const QString& name, const QByteArray& content) const
    {
        return Env.WriteFile(QStringLiteral("layouts/") + name, content);
    }

    // The document SaveToFile wrote.
    static std::unique_ptr<TPXmlDocument> Parsed(const QString& path)
    {
        // Moving the document out of the parser lets it outlive the parser; a file that does not
        // parse yields null.
        TPXmlParser parser;
        if (!parser.ParseFile(path))
            return nullptr;
        return std::move(parser.Document);
    }
};

// One input text for ReadLength and the value it should give.
struct TLengthCase {
    const char* Text;
    std::optional<float> Value; // none: the field keeps what it had
};

TEST_F(LayoutFileTest, LengthsReadWithAPointInAnyLocaleAndDropTheirLastTwoCharacters)
{
    // Spaces are trimmed before the last two characters go, so " 12.50cm " reads 12.5 while "12.5"
    // loses ".5" and reads 12; a comma is refused even under the German locale, as are a missing
    // number, letters, infinity and a value beyond float range.
    const TLengthCase cases[] = {
        {"12.50cm", 12.5f}, {" 12.50cm ", 12.5f}, {"12.5", 12.0f}, {"-1.25cm", -1.25f},
        {"0.00cm", 0.0f},   {"7cm", 7.0f},        {"12,50cm", {}}, {"cm", {}},
        {"", {}},           {"abc", {}},          {"infcm", {}},   {"1e40cm", {}},
    };
    for (const bool german : {false, true}) {
        // Emplaced only for the German pass and destroyed at the end of that iteration, which
        // restores the locale.
        std::optional<GermanLocale> locale;
        if (german)
            locale.emplace();
        for (const TLengthCase& c : cases) {
            // 99 marks the field as untouched: a refused text must leave it as it was.
            float value = 99.0f;
            const bool read = ReadLength(QString::fromLatin1(c.Text), value);
            EXPECT_EQ(read, c.Value.has_value()) << c.Text << (german ? " (German)" : "");
            EXPECT_FLOAT_EQ(value, c.Value.value_or(99.0f)) << c.Text;
        }
        // Writing always gives two decimals, a point and cm, in either locale; -0.1 keeps its
        // sign.
        EXPECT_EQ(LengthText(12.5f), QStringLiteral("12.50cm"));
        EXPECT_EQ(LengthText(29.7f), QStringLiteral("29.70cm"));
        EXPECT_EQ(LengthText(-0.1f), QStringLiteral("-0.10cm"));
    }
}

TEST_F(LayoutFileTest, AFileWrittenWithAPointReadsTheSameUnderAGermanLocale)
{
    const GermanLocale locale;
    // The two lengths become the page width and height, as the PageSettings checks show; Left is
    // given without a unit on purpose.
    const QString path =
        Write(QStringLiteral("a.xml"),
              LayoutXml(QStringLiteral("<Page><Rectangle LineWidth=\"0.25cm\"><Position "
                                       "Left=\"12.5\" Top=\"1.75cm\" Width=\"3.00cm\" "
                                       "Height=\"2.00cm\" Z-Index=\"2\"/></Rectangle></Page>"),
                        QStringLiteral("12.50cm"), QStringLiteral("29.70cm")));
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, false));
    EXPECT_FLOAT_EQ(layout.PageSettings.Width, 12.5f);
    EXPECT_FLOAT_EQ(layout.PageSettings.Height, 29.7f);
    const auto rectangles = AreasOf(layout, akRectangle);
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_FLOAT_EQ(rectangles[0]->Left, 12.0f); // no unit: its last two characters went
    EXPECT_FLOAT_EQ(rectangles[0]->Top, 1.75f);
    EXPECT_FLOAT_EQ(rectangles[0]->LineWidth, 0.25f);

    // Written while the German locale is still in force, the page width must come out with a
    // point.
    ASSERT_TRUE(layout.SaveToFile(Folder() + QStringLiteral("/b.xml")));
    const QByteArray written = ReadAll(Folder() + QStringLiteral("/b.xml"));
    EXPECT_TRUE(written.contains("Width=\"12.50cm\"")) << written.constData();
    EXPECT_FALSE(written.contains("12,50"));
}

TEST_F(LayoutFileTest, EveryPageIsWrittenWithItsNumber)
{
    TPATemplate layout;
    layout.AddArea(akText, 1)->Text.Lines = QStringList{QStringLiteral("one")};
    // Areas of two kinds on pages 1 and 2, and no page areas.
    layout.AddArea(akEllipse, 2);
    const QString path = Folder() + QStringLiteral("/two.xml");
    QDir().mkpath(Folder());
    ASSERT_TRUE(layout.SaveToFile(path));

    const auto document = Parsed(path);
    ASSERT_TRUE(document);
    std::vector<TPXmlNode*> pages;
    document->NodeAt(QStringLiteral("/Layout/Pages"))->FindChildren(QStringLiteral("Page"), pages);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->FindAttribute(QStringLiteral("Nr"))->Value, QStringLiteral("1"));
    EXPECT_EQ(pages[1]->FindAttribute(QStringLiteral("Nr"))->Value, QStringLiteral("2"));
    // Pages without a page area have no size of their own.
    EXPECT_EQ(pages[0]->Attributes.size(), 1u);
    EXPECT_TRUE(pages[0]->FindChild(QStringLiteral("TextField")));
    EXPECT_TRUE(pages[1]->FindChild(QStringLiteral("Ellipse")));
}

TEST_F(LayoutFileTest, AngleBracketsOfTextsAreStoredAsBracesAndComeBack)
{
    TPATemplate layout;
    // A lone "<" and the placeholders are all stored with braces.
    layout.AddArea(akText, 1)->Text.Lines =
        QStringList{QStringLiteral("a<b"), QStringLiteral("<Page> of <Pages>")};
    QDir().mkpath(Folder());
    const QString path = Folder() + QStringLiteral("/text.xml");
    ASSERT_TRUE(layout.SaveToFile(path));
    const QByteArray written = ReadAll(path);
    EXPECT_TRUE(written.contains("<Line>a{b</Line>")) << written.constData();
    EXPECT_TRUE(written.contains("<Line>{Page} of {Pages}</Line>"));

    TPATemplate read;
    ASSERT_TRUE(read.ReadFromFile(path, false));
    const auto texts = AreasOf(read, akText);
    ASSERT_EQ(texts.size(), 1u);
    // Braces turn back into angle brackets on reading, so the lines come back exactly.
    EXPECT_EQ(texts[0]->Text.Lines,
              QStringList({QStringLiteral("a<b"), QStringLiteral("<Page> of <Pages>")}));
}

TEST_F(LayoutFileTest, ABackgroundPublishesBackToLaterPagesWithoutOne)
{
    // Colours here hold red in the low byte and blue in the high byte, so Color 255 reads as (255,
    // 0, 0).
    const QString background = QStringLiteral(
        "<Image PublishBack=\"%1\"><Position Left=\"0.00cm\" Top=\"0.00cm\" Height=\"15.00cm\" "
        "Width=\"10.00cm\" Color=\"255\" Z-Index=\"0\"/><Value></Value></Image>");
    const QString image = ImageXml(QString());
    for (const bool publish : {true, false}) {
        // Page 1 has a background with the PublishBack under test and an image, page 2 only an
        // image, page 3 a non-publishing background and an image.
        const QString pages =
            QStringLiteral("<Page>%1%2</Page><Page>%2</Page><Page>%3</Page>")
                .arg(background.arg(publish ? 1 : 0), image, background.arg(0) + image);
        const QString path = Write(QStringLiteral("bg.xml"), LayoutXml(pages));
        TPATemplate layout;
        ASSERT_TRUE(layout.ReadFromFile(path, false));
        const auto backgrounds = AreasOf(layout, akBackground);
        ASSERT_EQ(backgrounds.size(), 2u);
        EXPECT_EQ(backgrounds[0]->Page, 1);
        EXPECT_EQ(backgrounds[0]->Color, QColor(255, 0, 0));
        EXPECT_EQ(backgrounds[0]->ZIndex, QStringLiteral("0"));
        EXPECT_EQ(AreasOf(layout, akImage).size(), 3u);

        // A page with its own background gets that one; page 2, without one, borrows page 1's only
        // when it publishes.
        EXPECT_EQ(layout.BackgroundFor(1), backgrounds[0]);
        EXPECT_EQ(layout.BackgroundFor(2), publish ? backgrounds[0] : nullptr) << publish;
        EXPECT_EQ(layout.BackgroundFor(3), backgrounds[1]);
        // Page 3's own background publishes nothing; page 1's still reaches page 4.
        EXPECT_EQ(layout.BackgroundFor(4), publish ? backgrounds[0] : nullptr);
    }
}

TEST_F(LayoutFileTest, AValueHoldingOnlyAFileNameIsTheFileInTheLayoutsFolder)
{
    const QString picture = Write(QStringLiteral("pic.jpg"), FlatJpeg(40, 30));
    // A picture in a subfolder, named in the file with a backslash.
    Write(QStringLiteral("sub/deep.jpg"), FlatJpeg(20, 10));
    // A file of the same name in the working folder must not be the one taken.
    const QString path = Write(QStringLiteral("names.xml"),
                               LayoutXml(QStringLiteral("<Page>%1%2</Page>")
                                             .arg(ImageXml(QStringLiteral("pic.jpg")),
                                                  ImageXml(QStringLiteral("sub\\deep.jpg")))));
    TPATemplate layout;
    // Read with loading, so each picture is opened at once.
    ASSERT_TRUE(layout.ReadFromFile(path, true));
    const auto images = AreasOf(layout, akImage);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_TRUE(images[0]->Picture);
    // The bare name resolves to the file in the layout's folder and is stored as its canonical
    // path.
    EXPECT_EQ(images[0]->Picture->FileName, QFileInfo(picture).canonicalFilePath());
    EXPECT_TRUE(images[0]->Picture->IsLoaded());
    EXPECT_TRUE(images[0]->OwnsPicture);
    ASSERT_TRUE(images[1]->Picture);
    // The backslash path reaches sub/deep.jpg; its 20 pixel width proves that file was loaded.
    EXPECT_EQ(images[1]->Picture->Bitmap.Width(), 20);

    // Written back, the name alone again; the other with its folder.
    ASSERT_TRUE(layout.SaveToFile(path));
    const QByteArray written = ReadAll(path);
    // A picture directly in the layout's folder is written by name alone; one in a subfolder gets
    // its full canonical path.
    EXPECT_TRUE(written.contains(">pic.jpg</Value>")) << written.constData();
    EXPECT_TRUE(written.contains(QFileInfo(Folder() + "/sub/deep.jpg").canonicalFilePath().toUtf8()
                                 + "</Value>"));
}

TEST_F(LayoutFileTest, AMissingPictureLeavesItsAreaEmptyAndTheLayoutLoads)
{
    const QString path = Write(QStringLiteral("missing.xml"),
                               LayoutXml(QStringLiteral("<Page>%1%2</Page>")
                                             .arg(ImageXml(QStringLiteral("gone.jpg")),
                                                  TextXml({QStringLiteral("kept")}))));
    // With and without loading alike, a missing file is not an error.
    for (const bool load : {false, true}) {
        TPATemplate layout;
        EXPECT_TRUE(layout.ReadFromFile(path, load));
        EXPECT_EQ(layout.Status, TPATemplate::StatusOk);
        const auto images = AreasOf(layout, akImage);
        ASSERT_EQ(images.size(), 1u);
        // The area keeps its size from the file but has no picture.
        EXPECT_FALSE(images[0]->Picture);
        EXPECT_FLOAT_EQ(images[0]->Width, 4.0f);
        EXPECT_EQ(AreasOf(layout, akText).size(), 1u);
        // ImageCount is 0 although one image area exists, so an area without a picture does not
        // count.
        EXPECT_EQ(layout.ImageCount(), 0);
    }
}

TEST_F(LayoutFileTest, APictureThatFailsToLoadEndsReadingWithItsStatus)
{
    // Seventeen bytes that do not make a picture, so loading this file fails.
    Write(QStringLiteral("broken.jpg"), QByteArray("\xff\xd8 not a picture", 17));
    Write(QStringLiteral("good.jpg"), FlatJpeg(8, 8));
    // A mask pointing at the broken file, used on an area whose own picture loads.
    const QString mask =
        QStringLiteral("<MaskImage Modified=\"0\" ID=\"5\"><Value>broken.jpg</Value></MaskImage>");
    struct TCase {
        QString Page;
        int Status;
    } cases[] = {
        {ImageXml(QStringLiteral("broken.jpg")), TPATemplate::StatusPictureFailed},
        {ImageXml(QStringLiteral("good.jpg"), QStringLiteral("2"), mask),
         TPATemplate::StatusMaskFailed},
    };
    for (const TCase& c : cases) {
        const QString path = Write(QStringLiteral("fails.xml"),
                                   LayoutXml(QStringLiteral("<Page>%1%2%3</Page>")
                                                 .arg(TextXml({QStringLiteral("before")}), c.Page,
                                                      TextXml({QStringLiteral("after")}))));
        TPATemplate layout;
        // Reading stops at the failing area and returns false.
        EXPECT_FALSE(layout.ReadFromFile(path, true));
        EXPECT_EQ(layout.Status, c.Status);
        const auto texts = AreasOf(layout, akText);
        ASSERT_EQ(texts.size(), 1u); // what came before stays, nothing after is read
        EXPECT_EQ(texts[0]->Text.Lines.value(0), QStringLiteral("before"));

        // Unloaded, the same layout reads whole.
        TPATemplate unloaded;
        // Without loading no picture is opened, so nothing fails and both texts are read.
        EXPECT_TRUE(unloaded.ReadFromFile(path, false));
        EXPECT_EQ(AreasOf(unloaded, akText).size(), 2u);
    }
}

TEST_F(LayoutFileTest, ALayoutWithoutItsRequiredPartsIsRefused)
{
    const QString position = QStringLiteral("<Position Width=\"1.00cm\" Height=\"1.00cm\"/>");
    // In order: no Specification, no Pages, Pages without a Page, a Specification without
    // Position, a root other than Layout, and text that is not XML at all.
    const QString cases[] = {
        QStringLiteral("<Layout><Pages><Page/></Pages></Layout>"),
        QStringLiteral("<Layout><Specification>%1</Specification></Layout>").arg(position),
        QStringLiteral("<Layout><Specification>%1</Specification><Pages/></Layout>").arg(position),
        QStringLiteral("<Layout><Specification/><Pages><Page/></Pages></Layout>"),
        QStringLiteral("<Other><Specification>%1</Specification><Pages><Page/></Pages></Other>")
            .arg(position),
        QStringLiteral("not xml at all"),
    };
    for (const QString& text : cases) {
        const QString path = Write(QStringLiteral("bad.xml"), text.toUtf8());
        TPATemplate layout;
        EXPECT_FALSE(layout.ReadFromFile(path, false)) << text.toStdString();
    }
    TPATemplate layout;
    // A file that does not exist and a folder path are refused as well.
    EXPECT_FALSE(layout.ReadFromFile(Folder() + QStringLiteral("/none.xml"), false));
    EXPECT_FALSE(layout.ReadFromFile(Folder(), false));
}

TEST_F(LayoutFileTest, APageSizeOfZeroGivesALayoutWithoutAreas)
{
    // A page width of 0.00cm with a height of 15.00cm.
    const QString path =
        Write(QStringLiteral("zero.xml"),
              LayoutXml(QStringLiteral("<Page>%1</Page>").arg(TextXml({QStringLiteral("x")})),
                        QStringLiteral("0.00cm"), QStringLiteral("15.00cm")));
    TPATemplate layout;
    EXPECT_TRUE(layout.ReadFromFile(path, false));
    // A zero page size drops all areas, page area included, yet the page still counts.
    EXPECT_TRUE(layout.Areas.empty());
    EXPECT_EQ(layout.PageCount(), 1);
}

TEST_F(LayoutFileTest, MissingOrBadHeaderFieldsKeepTheirDefaults)
{
    // Each field tests one rule: a non-numeric Version, a Wizard padded with spaces, Zoom kept as
    // text, flags of 2 and " 1", and a non-numeric MaxImageAreas.
    const QString header = QStringLiteral(
        "<Name>Book</Name><Version>x</Version><Wizard> 3 </Wizard><Zoom>1.5</Zoom>"
        "<Bgcolor>65280</Bgcolor><Photobook CoverEditable=\"2\" FirstEditable=\" 1\" "
        "MaxImageAreas=\"many\" MaxTextAreas=\"4\"/>");
    // A page height of "bad" cannot be read.
    const QString path = Write(QStringLiteral("header.xml"),
                               LayoutXml(QStringLiteral("<Page/>"), QStringLiteral("10.00cm"),
                                         QStringLiteral("bad"), header));
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, false));
    EXPECT_EQ(layout.ID, QStringLiteral("7"));
    EXPECT_EQ(layout.Name, QStringLiteral("Book"));
    // The unreadable height keeps the default of 29.7.
    EXPECT_FLOAT_EQ(layout.PageSettings.Height, 29.7f);
    EXPECT_EQ(layout.Type, 1);
    // "x" falls back to 0, while Wizard's " 3 " reads as 3 once trimmed.
    EXPECT_EQ(layout.Version, 0);
    EXPECT_EQ(layout.Wizard, 3);
    EXPECT_EQ(layout.LayoutType, 0);
    EXPECT_EQ(layout.RealPagesOnPage, 0);
    EXPECT_EQ(layout.Zoom, QStringLiteral("1.5"));
    // 65280 holds 255 in the middle byte, which is green: (0, 255, 0).
    EXPECT_EQ(layout.PageSettings.BackgroundColor, QColor(0, 255, 0));
    EXPECT_FALSE(layout.CoverEditable); // a flag is set only by the integer 1
    EXPECT_TRUE(layout.FirstEditable);
    // "many" is no integer, so the field stays 0.
    EXPECT_EQ(layout.MaxImageAreas, 0);
    EXPECT_EQ(layout.MaxTextAreas, 4);
    // Fields the file never mentions keep their defaults: the style sheet, spine counts from 16 to
    // 96 in steps of 8, and eleven sizes of zero.
    EXPECT_EQ(layout.StyleSheet, QStringLiteral("edit.xsl"));
    EXPECT_EQ(layout.SpineCounts,
              QStringList({"16", "24", "32", "40", "48", "56", "64", "72", "80", "88", "96"}));
    EXPECT_EQ(layout.SpineSizes, QStringList(11, QStringLiteral("0")));
    // Reading does not mark the layout as changed.
    EXPECT_FALSE(layout.Changed);
}

TEST_F(LayoutFileTest, ReadingReportsItsProgressPageByPage)
{
    const QString path =
        Write(QStringLiteral("progress.xml"), LayoutXml(QStringLiteral("<Page/><Page/><Page/>")));
    TPATemplate layout;
    QList<int> seen;
    // Called after each page with the rounded share of pages read so far.
    layout.Progress = [&seen](int percent) { seen << percent; };
    ASSERT_TRUE(layout.ReadFromFile(path, false));
    // Rounded, not cut off: 1/3 gives 33, 2/3 ≈ 66.7 gives 67, and 3/3 gives 100.
    EXPECT_EQ(seen, QList<int>({33, 67, 100}));
    EXPECT_EQ(layout.PageCount(), 3);
    // Each Page element gets a page area of its own, even when it is empty.
    EXPECT_EQ(AreasOf(layout, akPage).size(), 3u);
}

TEST_F(LayoutFileTest, ShapesAreTransparentUnlessTheFileSaysOtherwise)
{
    // Color 16711680 holds 255 in the high byte, which is blue: (0, 0, 255); no LineWidth is
    // given.
    const QString shape = QStringLiteral(
        "<Line %1 Color=\"16711680\" LineArrow2=\"1\" LineDirection=\"3\"><Position "
        "Left=\"0.00cm\" Top=\"0.00cm\" Width=\"1.00cm\" Height=\"1.00cm\"/></Line>");
    // No attribute and "1" give transparent; "0" and any other text give 0.
    const std::pair<const char*, int> cases[] = {
        {"", 1}, {"Transparent=\"1\"", 1}, {"Transparent=\"0\"", 0}, {"Transparent=\"yes\"", 0}};
    QString pages;
    for (const auto& [attribute, expected] : cases)
        pages += QStringLiteral("<Page>%1</Page>").arg(shape.arg(QLatin1String(attribute)));
    // A shape without position is passed over.
    pages += QStringLiteral("<Page><Ellipse/><Unknown><Position/></Unknown></Page>");
    const QString path = Write(QStringLiteral("shapes.xml"), LayoutXml(pages));
    TPATemplate layout;
    ASSERT_TRUE(layout.ReadFromFile(path, false));
    const auto lines = AreasOf(layout, akLine);
    ASSERT_EQ(lines.size(), 4u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->Transparent, cases[i].second) << cases[i].first;
        EXPECT_EQ(lines[i]->LineColor, QColor(0, 0, 255));
        EXPECT_EQ(lines[i]->LineArrow2, 1);
        EXPECT_EQ(lines[i]->LineDirection, 3);
        // The missing LineWidth defaults to 0.1.
        EXPECT_FLOAT_EQ(lines[i]->LineWidth, 0.1f);
    }
    EXPECT_TRUE(AreasOf(layout, akEllipse).empty());
    // The page holding the skipped shapes still counts: 4 + 1 = 5.
    EXPECT_EQ(layout.PageCount(), 5);
}

// ---- round trip

void ExpectSameArea(const TPATemplateArea& a, const TPATemplateArea& b)
{
    // Names the area in each failure message below.
    SCOPED_TRACE(testing::Message() << "area of kind " << a.Kind << " on page " << a.Page);
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Page, b.Page);
    EXPECT_FLOAT_EQ(a.Left, b.Left);
    EXPECT_FLOAT_EQ(a.Top, b.Top);
    EXPECT_FLOAT_EQ(a.Width, b.Width);
    EXPECT_FLOAT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Angle, b.Angle);
    // Page areas are compared only by geometry.
    if (a.Kind == akPage)
        return;
    EXPECT_EQ(a.Editable, b.Editable);
    EXPECT_EQ(a.Moveable, b.Moveable);
    EXPECT_EQ(a.DefaultName, b.DefaultName);
    // The remaining fields are compared by kind of area.
    switch (a.Kind) {
    case akText:
        EXPECT_EQ(a.Text.Lines, b.Text.Lines);
        EXPECT_EQ(a.Text.Font.family(), b.Text.Font.family());
        EXPECT_EQ(a.Text.Font.pointSize(), b.Text.Font.pointSize());
        EXPECT_EQ(a.Text.Font.bold(), b.Text.Font.bold());
        EXPECT_EQ(a.Text.Font.italic(), b.Text.Font.italic());
        EXPECT_EQ(a.Text.Font.underline(), b.Text.Font.underline());
        EXPECT_EQ(a.Text.Font.strikeOut(), b.Text.Font.strikeOut());
        EXPECT_EQ(a.Text.FontColor, b.Text.FontColor);
        EXPECT_EQ(a.Text.Alignment, b.Text.Alignment);
        EXPECT_EQ(a.Text.VerticalAlignment, b.Text.VerticalAlignment);
        EXPECT_EQ(a.Text.BackgroundColor, b.Text.BackgroundColor);
        EXPECT_EQ(a.FontEditable, b.FontEditable);
        EXPECT_EQ(a.Modified, b.Modified);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Hint, b.Hint);
        EXPECT_EQ(a.ID, b.ID);
        EXPECT_EQ(a.AreaNr, b.AreaNr);
        break;
    case akImage:
    case akBackground:
        EXPECT_EQ(a.ID, b.ID);
        EXPECT_EQ(a.LowestZOrder, b.LowestZOrder);
        EXPECT_EQ(a.PublishBack, b.PublishBack);
        EXPECT_EQ(a.FrameRows, b.FrameRows);
        EXPECT_EQ(a.FrameCols, b.FrameCols);
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.Hint, b.Hint);
        EXPECT_EQ(a.PoolImage, b.PoolImage);
        EXPECT_EQ(a.Modified, b.Modified);
        EXPECT_EQ(a.AreaNr, b.AreaNr);
        EXPECT_EQ(a.TransparentColor, b.TransparentColor);
        EXPECT_EQ(a.Crop, b.Crop);
        EXPECT_EQ(a.MaskID, b.MaskID);
        EXPECT_EQ(a.MaskModified, b.MaskModified);
        if (a.Kind == akBackground) {
            EXPECT_EQ(a.Color, b.Color);
        }
        // Pictures are compared by file name and angle, masks only by presence.
        EXPECT_EQ(bool(a.Picture), bool(b.Picture));
        if (a.Picture && b.Picture) {
            EXPECT_EQ(a.Picture->FileName, b.Picture->FileName);
            EXPECT_EQ(a.Picture->ImageAngle, b.Picture->ImageAngle);
        }
        EXPECT_EQ(bool(a.Mask), bool(b.Mask));
        break;
    default:
        EXPECT_EQ(a.LineColor, b.LineColor);
        EXPECT_EQ(a.BackgroundColor, b.BackgroundColor);
        EXPECT_EQ(a.LineArrow1, b.LineArrow1);
        EXPECT_EQ(a.LineArrow2, b.LineArrow2);
        EXPECT_FLOAT_EQ(a.LineWidth, b.LineWidth);
        EXPECT_EQ(a.LineDirection, b.LineDirection);
        EXPECT_EQ(a.Transparent, b.Transparent);
    }
}

// Compares areas pairwise by position, so both layouts must hold their areas in the same order.
void ExpectSameLayout(const TPATemplate& a, const TPATemplate& b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_FLOAT_EQ(a.PageSettings.Width, b.PageSettings.Width);
    EXPECT_FLOAT_EQ(a.PageSettings.Height, b.PageSettings.Height);
    EXPECT_EQ(a.PageSettings.BackgroundColor, b.PageSettings.BackgroundColor);
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(a.LayoutType, b.LayoutType);
    EXPECT_EQ(a.Wizard, b.Wizard);
    EXPECT_EQ(a.Version, b.Version);
    EXPECT_EQ(a.Zoom, b.Zoom);
    EXPECT_EQ(a.RealPagesOnPage, b.RealPagesOnPage);
    EXPECT_EQ(a.Categories, b.Categories);
    EXPECT_EQ(a.SpineCounts, b.SpineCounts);
    EXPECT_EQ(a.SpineSizes, b.SpineSizes);
    EXPECT_FLOAT_EQ(a.CoverLeft, b.CoverLeft);
    EXPECT_FLOAT_EQ(a.CoverTop, b.CoverTop);
    EXPECT_FLOAT_EQ(a.CoverRight, b.CoverRight);
    EXPECT_FLOAT_EQ(a.CoverBottom, b.CoverBottom);
    EXPECT_EQ(a.CoverEditable, b.CoverEditable);
    EXPECT_EQ(a.FirstEditable, b.FirstEditable);
    EXPECT_EQ(a.MaxImageAreas, b.MaxImageAreas);
    EXPECT_EQ(a.MaxTextAreas, b.MaxTextAreas);
    ASSERT_EQ(a.Areas.size(), b.Areas.size());
    for (size_t i = 0; i < a.Areas.size(); ++i)
        ExpectSameArea(*a.Areas[i], *b.Areas[i]);
}

// Every kind of area and every header field away from its default, in the order reading
// gives: each page's settings, then its areas.
void FillLayout(TPATemplate& layout, const QString& folder)
{
    layout.ID = QStringLiteral("4711");
    // Quotes and an ampersand test XML escaping in the name.
    layout.Name = QStringLiteral("Fotobuch \"Sommer\" & Meer");
    layout.PageSettings.Width = 30.5f;
    layout.PageSettings.Height = 21.25f;
    layout.PageSettings.BackgroundColor = QColor(10, 20, 30);
    layout.LayoutType = 2;
    layout.Wizard = 1;
    layout.Version = 9;
    layout.Zoom = QStringLiteral("0.75");
    layout.RealPagesOnPage = 2;
    // Non-ASCII text must survive as UTF-8.
    layout.Categories = QStringList{QStringLiteral("Bücher"), QStringLiteral("A4 quer")};
    layout.SpineCounts = QStringList{QStringLiteral("24"), QStringLiteral("48")};
    layout.SpineSizes = QStringList{QStringLiteral("0.5"), QStringLiteral("1.25")};
    layout.CoverLeft = 1.5f;
    layout.CoverTop = 0.25f;
    layout.CoverRight = 1.5f;
    layout.CoverBottom = 0.75f;
    layout.CoverEditable = true;
    layout.MaxImageAreas = 6;
    layout.MaxTextAreas = 3;

    TPATemplateArea* page1 = layout.AddArea(akPage, 1);
    page1->Width = 30.5f;
    page1->Height = 21.25f;
    TPATemplateArea* background = layout.AddArea(akBackground, 1);
    background->Width = 30.5f;
    background->Height = 21.25f;
    background->Color = QColor(200, 210, 220);
    // The pictures sit in the given folder, which the tests make the layout's own, so they are
    // written by name.
    background->SetPicture(std::make_shared<TPImage>(folder + QStringLiteral("/back.jpg")), true);
    background->Name = QStringLiteral("back");
    TPATemplateArea* image = layout.AddArea(akImage, 1);
    image->Left = 1.25f;
    image->Top = 2.5f;
    image->Width = 12.0f;
    image->Height = 9.0f;
    image->Angle = 15;
    image->AreaNr = 1;
    // A negative frame count is written as it is.
    image->FrameRows = -1;
    image->FrameCols = 2;
    // Written as Left 10, Top 20, Right 10 + 30 = 40 and Bottom 20 + 15 = 35.
    image->Crop = QRect(10, 20, 30, 15);
    // Green 254 in the middle byte is written as 254 x 256 = 65024.
    image->TransparentColor = QColor(0, 254, 0);
    image->Editable = true;
    image->Moveable = true;
    image->DefaultName = false;
    image->LowestZOrder = true;
    image->PublishBack = false;
    image->Modified = true;
    image->PoolImage = 3;
    image->ID = QStringLiteral("12");
    image->Name = QStringLiteral("Bild 1");
    image->Hint = QStringLiteral("Ziehen Sie ein Bild hierher");
    image->MaskID = QStringLiteral("8");
    image->MaskModified = true;
    auto picture = std::make_shared<TPImage>(folder + QStringLiteral("/pic.jpg"));
    picture->ImageAngle = 90;
    image->SetPicture(picture, true);
    image->Mask = std::make_unique<TPImage>(folder + QStringLiteral("/mask.png"));
    TPATemplateArea* text = layout.AddArea(akText, 1);
    text->Left = 1.0f;
    text->Top = 12.0f;
    text->Width = 10.0f;
    text->Height = 2.5f;
    text->Angle = 90;
    text->AreaNr = 1;
    text->Name = QStringLiteral("Titel");
    text->Hint = QStringLiteral("Ihr Text");
    text->ID = QStringLiteral("13");
    text->Editable = true;
    text->FontEditable = true;
    text->Modified = true;
    // A placeholder, an empty line, surrounding spaces and characters XML must escape.
    text->Text.Lines = QStringList{QStringLiteral("Sommer <Year>"), QString(),
                                   QStringLiteral("  Ä & ö \"quoted\" 'single'  ")};
    // Written as Size 18px, with bold as Weight 800 and Alignment 2 as center, as the expected
    // file shows.
    text->Text.Font = QFont(QStringLiteral("DejaVu Serif"), 18);
    text->Text.Font.setBold(true);
    text->Text.Font.setItalic(true);
    text->Text.Font.setUnderline(true);
    text->Text.Font.setStrikeOut(true);
    text->Text.FontColor = QColor(0x12, 0xAB, 0xEF);
    text->Text.Alignment = 2;
    text->Text.VerticalAlignment = 2;
    text->Text.BackgroundColor = QColor(255, 255, 0);

    // A page area of no size, which page 2 then writes as 0.00cm by 0.00cm.
    layout.AddArea(akPage, 2);
    TPATemplateArea* line = layout.AddArea(akLine, 2);
    line->Width = 5.0f;
    line->Height = 0.5f;
    line->LineColor = QColor(255, 0, 0);
    line->BackgroundColor = QColor(0, 0, 255);
    line->LineArrow1 = 1;
    line->LineWidth = 0.35f;
    line->LineDirection = 3;
    line->Transparent = 0;
    TPATemplateArea* rectangle = layout.AddArea(akRectangle, 2);
    rectangle->Left = -1.0f; // negative positions are kept
    rectangle->Width = 3.0f;
    rectangle->Height = 3.0f;
    TPATemplateArea* ellipse = layout.AddArea(akEllipse, 2);
    ellipse->Top = 4.0f;
    ellipse->Width = 2.0f;
    ellipse->Height = 1.0f;
    ellipse->Angle = 45;
    TPATemplateArea* page3 = layout.AddArea(akPage, 3);
    page3->Width = 15.0f;
    page3->Height = 21.25f;
    layout.AddArea(akImage, 3)->Width = 2.0f; // no picture
}

TEST_F(LayoutFileTest, ALayoutReadWrittenAndReadAgainIsTheSameDocument)
{
    Write(QStringLiteral("pic.jpg"), FlatJpeg(64, 48));
    Write(QStringLiteral("back.jpg"), FlatJpeg(30, 20, {0, 0, 200}));
    Write(QStringLiteral("mask.png"), FlatJpeg(16, 16)); // any picture serves as a mask here
    TPATemplate original;
    // The canonical folder matches the paths that reading produces, so the FileName values compare
    // equal.
    FillLayout(original, QFileInfo(Folder()).canonicalFilePath());
    const QString first = Folder() + QStringLiteral("/first.xml");
    // Saved beside the pictures, so their Values hold names alone.
    ASSERT_TRUE(original.SaveToFile(first));

    TPATemplate read;
    ASSERT_TRUE(read.ReadFromFile(first, false));
    ExpectSameLayout(original, read);
    const QString second = Folder() + QStringLiteral("/second.xml");
    ASSERT_TRUE(read.SaveToFile(second));
    // Only the file's own name differs.
    QByteArray expected = ReadAll(first);
    expected.replace("<Filename>first.xml</Filename>", "<Filename>second.xml</Filename>");
    // Byte equality also shows writing is stable: the same document gives the same text.
    EXPECT_EQ(ReadAll(second), expected);

    TPATemplate again;
    ASSERT_TRUE(again.ReadFromFile(second, false));
    // A second read proves the rewritten copy reads back equal too.
    ExpectSameLayout(read, again);
}

TEST_F(LayoutFileTest, TheWrittenFileHasEveryElementInItsPlace)
{
    Write(QStringLiteral("pic.jpg"), FlatJpeg(64, 48));
    Write(QStringLiteral("back.jpg"), FlatJpeg(30, 20));
    Write(QStringLiteral("mask.png"), FlatJpeg(16, 16));
    TPATemplate layout;
    FillLayout(layout, QFileInfo(Folder()).canonicalFilePath());
    const QString path = Folder() + QStringLiteral("/full.xml");
    ASSERT_TRUE(layout.SaveToFile(path));
    const QByteArray written = ReadAll(path);

    const char* expected[] = {
        "<Specification ID=\"4711\"><Position Width=\"30.50cm\" Height=\"21.25cm\"></Position>"
        "<Name>Fotobuch &quot;Sommer&quot; &amp; Meer</Name><Type>1</Type>"
        "<LayoutType>2</LayoutType><Wizard>1</Wizard>",
        "<Categories><Level1>Bücher</Level1><Level2>A4 quer</Level2></Categories>",
        "<SpineWidths><Item Count=\"24\" Size=\"0.5\"></Item><Item Count=\"48\" "
        "Size=\"1.25\"></Item></SpineWidths>",
        "<PhotobookCoverSize Left=\"1.50cm\" Top=\"0.25cm\" Right=\"1.50cm\" "
        "Bottom=\"0.75cm\"></PhotobookCoverSize>",
        "<Photobook CoverEditable=\"1\" FirstEditable=\"0\" MaxImageAreas=\"6\" "
        "MaxTextAreas=\"3\"></Photobook><Filename>full.xml</Filename><Version>9</Version>"
        "<Zoom>0.75</Zoom><Bgcolor>1971210</Bgcolor><RealPagesOnPage>2</RealPagesOnPage>",
        "<Page Nr=\"1\" Width=\"30.50cm\" Height=\"21.25cm\">",
        "<Position Left=\"0.00cm\" Top=\"0.00cm\" Height=\"21.25cm\" Width=\"30.50cm\" "
        "Color=\"14471880\" Z-Index=\"0\"></Position><Value ImageAngle=\"0\">back.jpg</Value>",
        "<Image ID=\"12\" Editable=\"1\" Moveable=\"1\" DefaultName=\"0\" LowestZOrder=\"1\" "
        "PublishBack=\"0\" FrameRows=\"-1\" FrameCols=\"2\" Name=\"Bild 1\" Hint=\"Ziehen Sie ein "
        "Bild hierher\" PoolImage=\"3\" Modified=\"1\" AreaNr=\"1\" Angle=\"15\" "
        "TransparentColor=\"65024\"><Position Left=\"1.25cm\" Top=\"2.50cm\" Height=\"9.00cm\" "
        "Width=\"12.00cm\" Z-Index=\"3\"></Position><Value ImageAngle=\"90\">pic.jpg</Value>"
        "<TmpValue></TmpValue><MaskImage Modified=\"1\" ID=\"8\" Name=\"AlphaMask\" "
        "Editable=\"0\"><Value>mask.png</Value></MaskImage><Crop Option=\"1\" Left=\"10\" "
        "Top=\"20\" Right=\"40\" Bottom=\"35\"></Crop></Image>",
        "<TextField Name=\"Titel\" Hint=\"Ihr Text\" Editable=\"1\" Moveable=\"0\" "
        "DefaultName=\"1\" Modified=\"1\" ID=\"13\" AreaNr=\"1\" Angle=\"90\" BgColor=\"65535\">"
        "<Font Editable=\"1\" Color=\"#12ABEF\" Family=\"DejaVu Serif\" Size=\"18px\" "
        "align=\"center\" alignVertical=\"center\" Weight=\"800\" Italic=\"1\" Underline=\"1\" "
        "Strikeout=\"1\"></Font><Position Left=\"1.00cm\" Top=\"12.00cm\" Width=\"10.00cm\" "
        "Height=\"2.50cm\" Z-Index=\"4\"></Position><Value><Line>Sommer {Year}</Line><Line></Line>"
        "<Line>  Ä &amp; ö &quot;quoted&quot; &apos;single&apos;  </Line></Value></TextField>",
        "<Page Nr=\"2\" Width=\"0.00cm\" Height=\"0.00cm\"><Line Editable=\"0\" Moveable=\"0\" "
        "DefaultName=\"1\" Color=\"255\" "
        "BgColor=\"16711680\" Angle=\"0\" LineArrow1=\"1\" LineArrow2=\"0\" LineWidth=\"0.35cm\" "
        "LineDirection=\"3\" Transparent=\"0\"><Position Left=\"0.00cm\" Top=\"0.00cm\" "
        "Width=\"5.00cm\" Height=\"0.50cm\" Z-Index=\"6\"></Position></Line>",
        "<Rectangle Editable=\"0\" Moveable=\"0\" DefaultName=\"1\" Color=\"0\" BgColor=\"0\" "
        "Angle=\"0\" LineArrow1=\"0\" LineArrow2=\"0\" LineWidth=\"0.10cm\" LineDirection=\"0\" "
        "Transparent=\"1\"><Position Left=\"-1.00cm\"",
        "<Page Nr=\"3\" Width=\"15.00cm\" Height=\"21.25cm\"><Image ID=\"0\"",
        "<Value ImageAngle=\"0\"></Value><TmpValue></TmpValue><Crop Option=\"0\" Left=\"0\" "
        "Top=\"0\" Right=\"0\" Bottom=\"0\"></Crop></Image></Page></Pages></Layout>\r\n",
    };
    // Each fragment is looked up on its own, so anything written between fragments is not pinned.
    for (const char* part : expected)
        EXPECT_TRUE(written.contains(QByteArray(part))) << part << "\n--- in ---\n"
                                                        << written.constData();
    // The file starts with a UTF-8 declaration, and lines end with CR LF.
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Layout>"));
}

} // namespace
