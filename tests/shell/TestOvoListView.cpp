/*
 * Tests of the order list view: how it lays out and paints tiles and detail rows for a TOrderList,
 * and how its menus, selection and mouse and key input behave. The fixture loads English texts, an
 * empty dealer file and a small format catalogue. It builds the list with a picture opener that
 * serves sizes and thumbnails from the Pictures map instead of opening files. Tests add items with
 * Add and change their fields. They then paint one tile or row into an image through PaintTile or
 * PaintRow, and count pixels near known colours with Near, Count and Drawn. Fonts and colours are
 * fixed in SetUp, so expected colours and text drawings can be exact.
 */
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "ordering/UOrderList.h"
#include "ordering/UOrderListModel.h"
#include "platform/UFolders.h"
#include "shell/ui/UOvoListView.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <map>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TScriptedAnswerer;

namespace {

// Background of an unselected tile, from the tile style set in SetUp.
const QColor TileGrey(200, 200, 200);
// Background of a selected tile or row.
const QColor SelectedBlue(0, 0, 160);
// Colour of the solid test thumbnails, kept apart from the tile, paper and mark colours.
const QColor PictureColour(40, 90, 160);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);

QImage Solid(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Left half red, right half blue: shows which way a picture was turned.
QImage Halves(const QSize& size)
{
    QImage image = Solid(size, Red);
    QPainter painter(&image);
    // The blue part is the width minus half the width, so odd widths are covered: 121 gives 60 red
    // columns and 61 blue from x 60.
    painter.fillRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height(), Blue);
    return image;
}

bool Near(QRgb pixel, const QColor& colour, int tolerance = 24)
{
    // Red, green and blue must each lie within tolerance of the colour; alpha is not compared.
    return std::abs(qRed(pixel) - colour.red()) <= tolerance
           && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

int Count(const QImage& image, const QRect& region, const QColor& colour, int tolerance = 0)
{
    // Region edges are included, as QRect's right and bottom are its last pixel; a tolerance of 0
    // needs an exact match.
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += Near(image.pixel(x, y), colour, tolerance) ? 1 : 0;
    return count;
}

// The bounding box of the pixels that are not the background.
QRect Drawn(const QImage& image, const QRect& region, const QColor& background)
{
    // Starts as a null rectangle, so the first differing pixel becomes the box; with no such pixel
    // it stays empty, which callers check. A tolerance of 2 lets slight shading still count as
    // background.
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (!Near(image.pixel(x, y), background, 2))
                box |= QRect(x, y, 1, 1);
    return box;
}

// Fixture owning the settings, the picture table the opener reads, the list and the view built on
// it.
class ListViewTest : public OvoTest {
protected:
    void SetUp() override
    {
        // English texts in the program folder make Text ids and the menu lines come out in
        // English, as the menu test expects.
        QFile::copy(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.EN"),
                    Env.ProgramDir() + QStringLiteral("/lang.def"));
        Dealer(QString());
        // Three formats: id 10, named 10 x 15 and 100 by 150; id 20 with a long panorama name for
        // the caption tests; and id 50 with a layout and no size, which the menu test treats as a
        // designed product.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                      "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
                      "pgroup=1\r\n"
                      "[2]\r\nid=20\r\nname=Panorama-Sonderformat 20 x 60\r\nprice=5\r\n"
                      "width=200\r\nheight=600\r\npgroup=1\r\n"
                      "[3]\r\nid=50\r\nname=Fotobuch\r\nprice=20\r\nlayout=1\r\npgroup=1\r\n");
        Catalogue().LoadCatalogue();
        // The opener looks each path up in Pictures; at throws std::out_of_range for a path that
        // Add did not register.
        List = std::make_unique<TOrderList>(Settings, [this](const QStringList& paths) {
            std::vector<TOpenedPicture> opened;
            for (const QString& path : paths)
                opened.push_back(Pictures.at(path));
            return opened;
        });
        View = std::make_unique<TOvoListView>(*List);
        // Thumbnails are 100 x 100 unless a test sets another size.
        View->SetThumbnailSize(QSize(100, 100));
        TListViewStyle style = View->ListStyle();
        const QFont font(QStringLiteral("DejaVu Sans"), 8);
        // The last two colours are the ones the background test expects behind unselected and
        // selected tiles; rows put white behind unselected items.
        style.Tiles = {font, font, Qt::black, Qt::white, TileGrey, SelectedBlue};
        style.Rows = {font, font, Qt::black, Qt::white, Qt::white, SelectedBlue};
        View->SetListStyle(style);
    }
    void TearDown() override
    {
        // The view goes before the list it was built on.
        View.reset();
        List.reset();
    }

    // Dealer keys of "locale.inf", read again at once.
    void Dealer(const QString& keys)
    {
        // Each call replaces the whole file, so keys from an earlier case do not carry over into
        // the next.
        Env.WriteFile(QStringLiteral("program/locale.inf"),
                      ovo::test::UnicodeFile(QStringLiteral("[SETTINGS]\r\n") + keys));
        Individualization(true);
    }

    // A picture of that pixel size with its thumbnail, as one new item.
    TNodeStructure& Add(const QSize& pixels, const QImage& thumbnail, const char* format = "10",
                        const QString& name = QString())
    {
        // Without a name, the path is numbered by how many pictures are registered: the first is
        // /pictures/0.jpg and the second /pictures/1.jpg, which the Exif check relies on.
        const QString path = QStringLiteral("/pictures/%1.jpg")
                                 .arg(name.isEmpty() ? QString::number(Pictures.size()) : name);
        Pictures[path] = {pixels, thumbnail, QString()};
        List->CreateItems({path}, false, 1, QLatin1String(format), true, -1);
        // The new item is taken as the last one in the list.
        return List->Item(List->Count() - 1);
    }
    TNodeStructure& AddUncropped(const QSize& pixels, const QImage& thumbnail)
    {
        TNodeStructure& item = Add(pixels, thumbnail);
        // Crop is switched off and the print size recomputed, so the item stands for the whole
        // picture.
        item.CropActive = false;
        item.ComputePrintSize();
        return item;
    }

    QImage Render(int row, bool selected = false) const
    {
        QImage image(View->CellSize(), QImage::Format_RGB32);
        // Black first, so pixels the tile leaves unpainted show as black rather than as a tile
        // colour.
        image.fill(Qt::black);
        QPainter painter(&image);
        View->PaintTile(painter, image.rect(), row, selected);
        return image;
    }
    // Where the picture goes: the tile less 5 pixels, 25 at the bottom for the caption.
    QRect PictureArea() const
    {
        // Example: a 136 x 112 cell gives an area of 126 x 82 starting at (5, 5).
        return QRect(QPoint(0, 0), View->CellSize()).adjusted(5, 5, -5, -25);
    }

    TSettings Settings;
    std::map<QString, TOpenedPicture> Pictures;
    std::unique_ptr<TOrderList> List;
    std::unique_ptr<TOvoListView> View;
};

} // namespace

TEST_F(ListViewTest, TilesSitInAGridOfThumbnailSizePlusMargins)
{
    // Seven tiles, each 136 pixels wide: the view is 3 * 136 + 40 wide, so three columns fit but
    // not four (544), and the fourth item starts the second row.
    for (int i = 0; i < 7; ++i)
        Add(QSize(3000, 2000), Solid(QSize(100, 67), PictureColour));
    View->SetThumbnailSize(QSize(120, 90));
    // A 120 x 90 thumbnail gives a 136 x 112 cell, 16 wider and 22 higher.
    EXPECT_EQ(View->CellSize(), QSize(136, 112));
    View->resize(3 * 136 + 40, 400);
    View->show();
    QApplication::processEvents();
    const QRect first = View->visualRect(View->Model()->index(0, 0));
    EXPECT_EQ(first.size(), QSize(136, 112));
    EXPECT_EQ(View->visualRect(View->Model()->index(2, 0)).left(), first.left() + 2 * 136);
    const QRect fourth = View->visualRect(View->Model()->index(3, 0));
    EXPECT_EQ(fourth.topLeft(), first.topLeft() + QPoint(0, 112))
        << "as many columns as fit the client width";
}

TEST_F(ListViewTest, QualitySquareShowsTheVerdictBelowThePicture)
{
    const struct {
        QSize Pixels;
        TQuality Quality;
        QColor Colour;
    } cases[] = {
        {QSize(3000, 2000), TQuality::Green, QColor(0, 128, 0)},
        {QSize(1000, 667), TQuality::Yellow, QColor(255, 255, 0)},
        {QSize(600, 400), TQuality::Red, QColor(255, 0, 0)},
    };
    // Three picture sizes in format 10 give the three verdicts. Each tile must hold exactly one
    // square of the verdict colour in its bottom-left 16 by 25 pixels, and none in the strip
    // above.
    for (const auto& c : cases) {
        TNodeStructure& item = Add(c.Pixels, Solid(QSize(100, 67), PictureColour));
        ASSERT_EQ(QualityColour(item), c.Quality);
        const QImage tile = Render(List->Count() - 1);
        const QRect corner(0, tile.height() - 25, 16, 25);
        EXPECT_EQ(Count(tile, corner, c.Colour), 144) << int(c.Quality) << ": one 12 x 12 square";
        EXPECT_EQ(Count(tile, QRect(2, 0, 12, tile.height() - 25), c.Colour), 0)
            << "the square stays out of the picture";
    }

    TNodeStructure& unformatted = Add(QSize(3000, 2000), Solid(QSize(100, 67), PictureColour));
    // Clearing the format key makes the verdict White, for which no square is drawn.
    unformatted.FormatKey.clear();
    ASSERT_EQ(QualityColour(unformatted), TQuality::White);
    const QImage tile = Render(List->Count() - 1);
    EXPECT_EQ(Count(tile, QRect(2, tile.height() - 25, 12, 25), Qt::white), 0)
        << "white means no square";
}

TEST_F(ListViewTest, UncroppedPictureLiesOnItsPaperUnlessPaperCropping)
{
    const struct {
        const char* Keys;
        QSize Pixels;
        double PaperAspect; // width / height; 0: no paper
    } cases[] = {
        {"PAPERCROPPING=0\r\n", QSize(4000, 3000), 1.5},
        {"PAPERCROPPING=0\r\n", QSize(3000, 4000), 2.0 / 3.0},
        {"PAPERCROPPING=1\r\n", QSize(4000, 3000), 0},
    };
    // The tile is read in two steps: the paper is everything not tile grey in the picture area,
    // and the picture is everything not white within the paper.
    for (const auto& c : cases) {
        Dealer(QLatin1String(c.Keys));
        const QSize thumb = c.Pixels.scaled(100, 100, Qt::KeepAspectRatio);
        AddUncropped(c.Pixels, Solid(thumb, PictureColour));
        const QImage tile = Render(List->Count() - 1);
        const QRect paper = Drawn(tile, PictureArea(), TileGrey);
        const QRect picture = Drawn(tile, paper, Qt::white);
        const int white = Count(tile, paper, Qt::white);
        // With PAPERCROPPING=1 the picture fills the area, so no white shows and the drawn box
        // keeps the picture's 4:3.
        if (c.PaperAspect == 0) {
            EXPECT_EQ(white, 0) << c.Keys;
            EXPECT_NEAR(double(paper.width()) / paper.height(), 4.0 / 3.0, 0.04);
            continue;
        }
        EXPECT_GT(white, 100) << c.Keys << c.Pixels.width() << ": the white border shows";
        // Format 10 is 100 by 150, so a landscape picture lies on paper of 150:100, aspect 1.5,
        // and an upright one on 2/3.
        EXPECT_NEAR(double(paper.width()) / paper.height(), c.PaperAspect, 0.04)
            << c.Pixels.width();
        EXPECT_TRUE(paper.contains(picture));
        EXPECT_NEAR(double(picture.width()) / picture.height(),
                    double(c.Pixels.width()) / c.Pixels.height(), 0.05);
        // Tolerance 8 allows for scaling. Every pixel of the picture box must have the picture
        // colour, so nothing was cut off and no paper lies inside it.
        EXPECT_EQ(Count(tile, picture, PictureColour, 8), picture.width() * picture.height())
            << "the whole picture, nothing of it cut";
    }
}

TEST_F(ListViewTest, TheDemoDealerShowsTheWhiteBorderOfAWholePicture)
{
    // The dealer file from the source tree replaces the test's own, so whatever it sets must still
    // show the paper around an uncropped picture.
    QFile demo(QStringLiteral(OVO_SOURCE_DIR "/data/dealer/locale.inf"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    Env.WriteFile(QStringLiteral("program/locale.inf"), demo.readAll());
    Individualization(true);
    AddUncropped(QSize(4000, 3000), Solid(QSize(100, 75), PictureColour));
    const QImage tile = Render(0);
    EXPECT_GT(Count(tile, PictureArea(), Qt::white), 100) << "the paper around the picture";
}

TEST_F(ListViewTest, ThumbnailIsTurnedAndOnlyTheCropAreaShown)
{
    // The picture's left half is red, its right half blue.
    const struct {
        int Rotation;
        bool Cropped;
        TCropRect Crop; // in turned picture pixels
        // Colours expected near the top-left and bottom-right corners of the drawn box.
        QColor TopLeft, BottomRight;
        // True when the drawn picture is taller than wide.
        bool Upright;
    } cases[] = {
        {0, false, {}, Red, Blue, false},
        {90, false, {}, Red, Blue, true},
        {180, false, {}, Blue, Red, false},
        {270, false, {}, Blue, Red, true},
        // Turned 90 degrees the left half is on top: its upper half shows only red.
        {90, true, {0, 0, 2000, 1500}, Red, Red, false},
        {270, true, {0, 0, 2000, 1500}, Blue, Blue, false},
        {0, true, {1500, 0, 3000, 2000}, Blue, Blue, true},
    };
    // Each case adds a fresh 3000 x 2000 item with a 120 x 80 thumbnail. Crops are read as left,
    // top, right and bottom, so the last case keeps x 1500 to 3000, the blue half, an area 1500 by
    // 2000 that stands upright.
    for (const auto& c : cases) {
        TNodeStructure& item = Add(QSize(3000, 2000), Halves(QSize(120, 80)));
        item.Rotation = c.Rotation;
        item.CropActive = c.Cropped;
        item.CropRect = c.Crop;
        const QImage tile = Render(List->Count() - 1);
        const QRect drawn = Drawn(tile, PictureArea(), TileGrey);
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn.height() > drawn.width(), c.Upright) << c.Rotation;
        // Samples a fifth of the box in from each corner, away from the edges and from the red and
        // blue border in the middle.
        const QPoint inset(drawn.width() / 5, drawn.height() / 5);
        EXPECT_TRUE(Near(tile.pixel(drawn.topLeft() + inset), c.TopLeft))
            << c.Rotation << " cropped " << c.Cropped;
        EXPECT_TRUE(Near(tile.pixel(drawn.bottomRight() - inset), c.BottomRight))
            << c.Rotation << " cropped " << c.Cropped;
    }
}

TEST_F(ListViewTest, WhiteFrameNeedsOptionNineAndTheDealer)
{
    const struct {
        bool Option;
        const char* Keys;
        bool Frame;
    } cases[] = {
        {true, "CS_VISUALIZEWHITEFRAME=1\r\n", true},
        {true, "CS_VISUALIZEWHITEFRAME=0\r\n", false},
        {false, "CS_VISUALIZEWHITEFRAME=1\r\n", false},
    };
    for (const auto& c : cases) {
        Dealer(QLatin1String(c.Keys));
        THiddenOptionList options;
        // Hidden option 9 is added with default false, then set to the case's value.
        options.AddOption(9, false)->SetValue(c.Option);
        View->SetHiddenOptions(&options);
        Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
        const QImage tile = Render(List->Count() - 1);
        const QRect picture = Drawn(tile, PictureArea(), TileGrey);
        // The frame is 3 percent of the drawn width, rounded, plus one. A picture 106 wide gives
        // round(3.18) + 1 = 4, so x left + 3 is white and left + 4 has the picture colour.
        const int side = int(std::lround(picture.width() / 100.0 * 3)) + 1;
        const int y = picture.center().y();
        // Exact white is checked on the last frame column at the left and on the last frame row at
        // the bottom.
        EXPECT_EQ(Near(tile.pixel(picture.left() + side - 1, y), Qt::white, 0), c.Frame)
            << c.Keys << c.Option;
        EXPECT_EQ(Near(tile.pixel(picture.center().x(), picture.bottom() - side + 1), Qt::white, 0),
                  c.Frame);
        EXPECT_TRUE(Near(tile.pixel(picture.left() + side, y), PictureColour, 8))
            << "the frame is " << side << " pixels wide";
        // The option list is local to the loop body, so the view's pointer to it is cleared before
        // the list goes.
        View->SetHiddenOptions(nullptr);
    }
}

TEST_F(ListViewTest, ItemWithoutPictureIsHatchedAndOpensNoMenu)
{
    TScriptedAnswerer answers;
    TNodeStructure& item = Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    // Clearing the path leaves an item without a picture.
    item.PicturePath.clear();
    const QImage tile = Render(0);
    const QRect area = PictureArea();
    // Exact counts of the hatch pink (255, 220, 220) and of white in the picture area.
    const int pink = Count(tile, area, QColor(255, 220, 220));
    const int white = Count(tile, area, Qt::white);
    int red = 0, other = 0;
    // Each pixel is sorted. Anything with red below 250, or with green and blue more than 3 apart,
    // counts as other. Of the rest, green below 128 counts as red text.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = tile.pixel(x, y);
            // Red text smoothed onto white or pink keeps full red and equal green and blue.
            if (qRed(pixel) < 250 || std::abs(qGreen(pixel) - qBlue(pixel)) > 3)
                ++other;
            else if (qGreen(pixel) < 128)
                ++red;
        }
    }
    EXPECT_GT(pink, area.width() * area.height() / 10) << "a pink cross-hatch";
    EXPECT_GT(white, area.width() * area.height() / 3) << "on white";
    EXPECT_GT(red, 20) << "with text 6006 in red";
    EXPECT_EQ(other, 0) << "nothing else, no thumbnail";

    // With that item selected, the popup shows information 6005 instead of a menu and returns
    // null.
    List->Selected = {0};
    EXPECT_EQ(View->ItemPopup(0), nullptr);
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(6005));
    EXPECT_EQ(answers.Asked[0].Kind, mkInformation);

    // A busy list returns null without asking anything.
    List->Busy = true;
    EXPECT_EQ(View->ItemPopup(0), nullptr);
    EXPECT_EQ(answers.Asked.size(), 1) << "nothing at all while the list is busy";
}

TEST_F(ListViewTest, CaptionIsShortenedAtAWordBoundary)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    const QFontMetrics metrics(font);
    const QString caption = QStringLiteral("1 * Panorama-Sonderformat 20 x 60");
    const QString ellipsis(QChar(0x2026));
    // The widths run from nothing to exactly the caption. The fitted text must never be wider than
    // allowed, and at full width the caption stays as it is.
    for (int width : {0, 20, 60, 120, metrics.horizontalAdvance(caption) - 1,
                      metrics.horizontalAdvance(caption)}) {
        const QString fitted = TOvoListView::FitCaption(caption, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << width;
        // Below the first word and its "…" only characters can go.
        if (fitted == caption || width < metrics.horizontalAdvance(QStringLiteral("1…")))
            continue;
        // Otherwise the text ends in the ellipsis. What stands before it, plus a space, must be a
        // prefix of the caption plus a space, so it ends at a word: "1 * Panorama" passes, "1 *
        // Pano" does not.
        ASSERT_TRUE(fitted.endsWith(ellipsis)) << width;
        const QString kept = fitted.chopped(1);
        EXPECT_TRUE((caption + QLatin1Char(' ')).startsWith(kept + QLatin1Char(' ')))
            << width << ": whole words, " << kept.toStdString();
    }
    EXPECT_EQ(TOvoListView::FitCaption(caption, metrics, metrics.horizontalAdvance(caption) - 1),
              QStringLiteral("1 * Panorama-Sonderformat 20") + ellipsis)
        << "a lone \"x\" does not end the shortened caption";

    // A small tile: the caption would run over both sides of its frame.
    View->SetThumbnailSize(QSize(40, 40));
    // Format 20 has the long panorama name, so in a tile for a 40 x 40 thumbnail the caption must
    // be shortened.
    Add(QSize(3000, 1000), Solid(QSize(40, 13), PictureColour), "20");
    const QImage tile = Render(0);
    QRect text; // the dark pixels of the caption line
    for (int y = tile.height() - 25; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            if (std::max(
                    {qRed(tile.pixel(x, y)), qGreen(tile.pixel(x, y)), qBlue(tile.pixel(x, y))})
                < 100)
                text |= QRect(x, y, 1, 1);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.left(), 17) << "text stays right of the quality square, inside its frame";
    EXPECT_LE(text.right(), tile.width() - 4);
}

TEST_F(ListViewTest, ShortenedCaptionsKeepWhatTellsTwoSurfacesApart)
{
    // Two formats of the same size differing only in surface (group 3, surface 1 and 2), and a
    // poster without such a twin.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                  "[1]\r\nid=11\r\nname=13 x 18 cm matt\r\nprice=0.4\r\nwidth=127\r\n"
                  "height=178\r\npgroup=1\r\ngroup=3\r\nsurface=1\r\n"
                  "[2]\r\nid=12\r\nname=13 x 18 cm gl\xc3\xa4nzend\r\nprice=0.4\r\n"
                  "width=127\r\nheight=178\r\npgroup=1\r\ngroup=3\r\nsurface=2\r\n"
                  "[3]\r\nid=13\r\nname=Poster 40 x 60 cm\r\nprice=9\r\nwidth=400\r\n"
                  "height=600\r\npgroup=1\r\n");
    Catalogue().LoadCatalogue();
    const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 8));
    const TNodeStructure& matt = Add(QSize(3000, 2000), Solid(QSize(90, 60), PictureColour), "11");
    const TNodeStructure& glossy =
        Add(QSize(3000, 2000), Solid(QSize(90, 60), PictureColour), "12");
    const TNodeStructure& poster =
        Add(QSize(3000, 2000), Solid(QSize(90, 60), PictureColour), "13");
    // A width that fits the glossy caption whole.
    const int roomy = metrics.horizontalAdvance(QStringLiteral("1 * 13 x 18 cm gl\u00e4nzend"));
    EXPECT_EQ(TOvoListView::TileCaption(glossy, metrics, roomy),
              QStringLiteral("1 * 13 x 18 cm gl\u00e4nzend"))
        << "a caption that fits keeps its order";
    // One pixel short of each whole caption: each must be shortened.
    const auto shortened = [&](const TNodeStructure& item) {
        // The whole caption is "1 * " and the format name; one pixel less forces shortening.
        const QString whole = QStringLiteral("1 * ") + item.Format()->Name;
        return TOvoListView::TileCaption(item, metrics, metrics.horizontalAdvance(whole) - 1);
    };
    // When shortened, the surface word moves to the front, so the two twins can still be told
    // apart.
    EXPECT_TRUE(shortened(matt).startsWith("1 * matt ")) << shortened(matt).toStdString();
    EXPECT_TRUE(shortened(glossy).startsWith(QStringLiteral("1 * gl\u00e4nzend ")));
    const int narrow = metrics.horizontalAdvance(QStringLiteral("1 * Poster 40 x 60"));
    EXPECT_EQ(TOvoListView::TileCaption(poster, metrics, narrow),
              TOvoListView::FitCaption(QStringLiteral("1 * Poster 40 x 60 cm"), metrics, narrow))
        << "a format without a twin in another surface keeps its order";
}

TEST_F(ListViewTest, APictureGoneFromTheDiskIsMarkedOnItsTile)
{
    TNodeStructure& item = Add(QSize(3000, 2000), Solid(QSize(100, 67), PictureColour));
    // The top-right quarter of the picture area: three quarters of the width off the left and
    // three quarters of the height off the bottom.
    const QRect corner = PictureArea().adjusted(PictureArea().width() * 3 / 4, 0, 0,
                                                -PictureArea().height() * 3 / 4);
    // Pixels within 40 of (200, 0, 0): none before the flag is set, more than 20 after.
    EXPECT_EQ(Count(Render(0), corner, QColor(200, 0, 0), 40), 0);
    item.PictureGone = true;
    EXPECT_GT(Count(Render(0), corner, QColor(200, 0, 0), 40), 20) << "a red mark";
    // The tooltip starts with the native path and a dash, followed by the reason.
    EXPECT_TRUE(View->Model()
                    ->index(0, 0)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .startsWith(QDir::toNativeSeparators(item.PicturePath) + QStringLiteral(" – ")))
        << "the hint says why";
}

TEST_F(ListViewTest, TileBackgroundComesFromTheSkinOnlyWithBothBitmaps)
{
    const QColor skinNormal(10, 200, 10), skinSelected(200, 10, 200);
    const struct {
        bool Normal, Selected;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    for (const auto& c : cases) {
        View->SetSkinBitmaps(
            c.Normal ? QPixmap::fromImage(Solid(QSize(30, 30), skinNormal)) : QPixmap(),
            c.Selected ? QPixmap::fromImage(Solid(QSize(30, 30), skinSelected)) : QPixmap());
        const bool skinned = c.Normal && c.Selected;
        EXPECT_EQ(View->Skinned(), skinned);
        for (bool selected : {false, true}) {
            const QImage tile = Render(0, selected);
            const QColor expected = skinned ? (selected ? skinSelected : skinNormal)
                                            : (selected ? SelectedBlue : TileGrey);
            // Between the frame and the picture area.
            EXPECT_TRUE(Near(tile.pixel(3, tile.height() / 2), expected, 0))
                << c.Normal << c.Selected << selected;
            // At x 0 an unskinned tile draws a raised frame, so the background colour shows there
            // only when skinned.
            EXPECT_EQ(Near(tile.pixel(0, tile.height() / 2), expected, 0), skinned)
                << "a raised frame at the edge unless skinned";
        }
    }
}

TEST_F(ListViewTest, ProductTypeBadgeFromTheUserFilesBeforeTheProgramFolder)
{
    const QColor program(250, 0, 250), user(0, 250, 250);
    // A 15 x 16 BMP of one colour, as bytes for WriteFile.
    const auto badge = [](const QColor& colour) {
        QByteArray bytes;
        QImage image = Solid(QSize(15, 16), colour);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    };
    Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    const QRect badgeArea(5, 5, 30, 33);
    EXPECT_EQ(Count(Render(0), badgeArea, program), 0) << "no bitmap, no badge";

    Env.WriteFile(QStringLiteral("program/img/standard.bmp"), badge(program));
    List->SetCopiesOfSelected(2); // any change of the list looks again
    QImage tile = Render(0);
    EXPECT_EQ(Count(tile, badgeArea, program), 30 * 33) << "scaled to 30 x 33 at the top left";
    // One pixel wider on each side still counts only 30 * 33, so no part of the badge lies outside
    // the area.
    EXPECT_EQ(Count(tile, badgeArea.adjusted(-1, -1, 1, 1), program), 30 * 33);

    // A bitmap of the same name in the user's files takes the place of the program's.
    Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/files/img/standard.bmp"),
                  badge(user));
    List->SetCopiesOfSelected(3);
    tile = Render(0);
    EXPECT_EQ(Count(tile, badgeArea, user), 30 * 33);
}

TEST_F(ListViewTest, ViewPopupOffersTheOtherViewAndRowsUseTheLargerItemFont)
{
    QFont listFont = View->font();
    // A 7 point list font, remembered and restored when the view goes back to tiles.
    listFont.setPointSize(7);
    View->setFont(listFont);
    TListViewStyle style = View->ListStyle();
    // Row font 10 and selected row font 12: Details uses the larger one, 12.
    style.Rows.Font.setPointSize(10);
    style.Rows.SelectedFont.setPointSize(12);
    style.Tiles.SelectedFont.setPointSize(14); // the tiles' fonts do not count
    View->SetListStyle(style);
    QList<TOvoListView::TViewStyle> announced;
    QObject::connect(View.get(), &TOvoListView::ViewChanged,
                     [&](TOvoListView::TViewStyle view) { announced << view; });

    const auto item = [&](const char* name) {
        // The popup is fetched anew for each look, so each look reflects the current view.
        return View->ViewPopup()->findChild<QAction*>(QLatin1String(name));
    };
    ASSERT_TRUE(item("Thumbnails1") && item("Details1"));
    EXPECT_EQ(item("Thumbnails1")->text(), Text(3421));
    // The current view's entry is disabled and the other one enabled.
    EXPECT_FALSE(item("Thumbnails1")->isEnabled());
    EXPECT_TRUE(item("Details1")->isEnabled());

    item("Details1")->trigger();
    EXPECT_EQ(View->View(), TOvoListView::TViewStyle::Details);
    EXPECT_EQ(View->font().pointSize(), 12) << "the larger of the item fonts";
    EXPECT_TRUE(item("Thumbnails1")->isEnabled());
    EXPECT_FALSE(item("Details1")->isEnabled());
    EXPECT_FALSE(View->Header()->isHidden());

    item("Thumbnails1")->trigger();
    EXPECT_EQ(View->View(), TOvoListView::TViewStyle::Tiles);
    EXPECT_EQ(View->font().pointSize(), 7) << "the remembered size comes back";
    EXPECT_TRUE(View->Header()->isHidden());
    EXPECT_EQ(announced, QList<TOvoListView::TViewStyle>(
                             {TOvoListView::TViewStyle::Details, TOvoListView::TViewStyle::Tiles}));
}

TEST_F(ListViewTest, DetailColumnsShareTheClientWidthByPercentage)
{
    View->show();
    View->SetView(TOvoListView::TViewStyle::Details);
    // The header titles are texts 3423 to 3426.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(View->Header()->model()->headerData(column, Qt::Horizontal).toString(),
                  Text(3423 + column));
    const struct {
        int Width;
        QList<int> Percent;
    } cases[] = {
        {401, {40, 15, 25, 20}},
        {333, {33, 33, 33, 1}},
        {1000, {50, 10, 10, 30}},
    };
    for (const auto& c : cases) {
        View->SetColumnPercentages(c.Percent);
        View->resize(c.Width, 200);
        const int client = View->viewport()->width();
        QList<int> expected;
        int used = 0;
        // The first three columns get their share of the viewport width, rounded; the last takes
        // what is left, so the widths add up to the client width. A client of 330 with 33, 33, 33,
        // 1 gives 109, 109, 109 and 3, not 1 percent.
        for (int column = 0; column < 3; ++column) {
            expected << int(std::lround(client * c.Percent[column] / 100.0));
            used += expected.last();
        }
        expected << client - used;
        EXPECT_EQ(View->ColumnWidths(), expected) << c.Width;
    }
}

TEST_F(ListViewTest, DetailRowsShowTheItemInItsColumns)
{
    Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    TNodeStructure& empty = Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    empty.PicturePath.clear();
    View->SetView(TOvoListView::TViewStyle::Details);
    View->resize(600, 200);
    View->show();
    QApplication::processEvents();
    const QRect row = View->visualRect(View->Model()->index(0, 0));
    // A detail row spans the viewport and is RowHeight high.
    EXPECT_EQ(row.width(), View->viewport()->width()) << "a row spans the list";
    EXPECT_EQ(row.height(), View->RowHeight());

    // A row drawn like its texts in their columns, against the row as the view draws it.
    const auto rowImage = [&](int index, bool selected) {
        QImage image(row.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        View->PaintRow(painter, QRect(QPoint(0, 0), row.size()), index, selected);
        return image;
    };
    // The expected row, drawn on white in the row font: each text is clipped to its column, set 4
    // pixels in from both sides and centred vertically, with the second column right-aligned and
    // the others left-aligned.
    const auto expectedImage = [&](const QStringList& texts) {
        QImage image(row.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(View->ListStyle().Rows.Font);
        painter.setPen(Qt::black);
        const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft,
                                            Qt::AlignLeft};
        int left = 0;
        const QList<int> widths = View->ColumnWidths();
        for (int column = 0; column < 4; ++column) {
            const QRect cell(left, 0, widths[column], row.height());
            painter.setClipRect(cell);
            painter.drawText(cell.adjusted(4, 0, -4, 0), alignments[column] | Qt::AlignVCenter,
                             texts[column]);
            left += widths[column];
        }
        return image;
    };
    const TNodeStructure& first = List->Item(0);
    // Image equality is pixel-exact, so the view must draw the row exactly this way.
    EXPECT_EQ(rowImage(0, false),
              expectedImage({QFileInfo(first.PicturePath).fileName(), QStringLiteral("1"),
                             QStringLiteral("10 x 15"), first.SizeText()}));
    EXPECT_EQ(rowImage(1, false), expectedImage({QString(), QStringLiteral("1"),
                                                 QStringLiteral("10 x 15"), QStringLiteral("/")}))
        << "an item without picture has no size";
    EXPECT_EQ(View->Model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              QDir::toNativeSeparators(first.PicturePath))
        << "the whole path as the row's hint";
    // The selected row's background reaches the right edge.
    EXPECT_TRUE(Near(rowImage(0, true).pixel(row.width() - 2, 1), SelectedBlue, 0));
}

TEST_F(ListViewTest, ItemMenuHeadsWithTheItemsInformation)
{
    const struct {
        QSize Pixels;
        int Rotation;
        bool Cropped;
        TCropRect Crop;
        QStringList Lines;
    } cases[] = {
        {QSize(3000, 2000),
         0,
         true,
         {0, 0, 3000, 2000},
         {"File: a&&b.jpg", "Picture size (pixels): 3000x2000", "Crop (pixels): 3000x2000",
          "Print quality: good"}},
        {QSize(3000, 2000),
         90,
         true,
         {0, 0, 0, 0},
         {"File: a&&b.jpg", "Picture size (pixels): 2000x3000", "Crop (pixels): 2000x3000",
          "Print quality: poor"}},
        {QSize(1000, 667),
         0,
         false,
         {0, 0, 1000, 667},
         {"File: a&&b.jpg", "Picture size (pixels): 1000x667", "Crop – whole picture",
          "Print quality: acceptable"}},
    };
    for (const auto& c : cases) {
        // Each item is named a&b. The menu line shows a&&b because an & in action text marks a
        // shortcut and is doubled to show literally.
        TNodeStructure& item =
            Add(c.Pixels, Solid(QSize(120, 80), PictureColour), "10", QStringLiteral("a&b"));
        item.Rotation = c.Rotation;
        item.CropActive = c.Cropped;
        item.CropRect = c.Crop;
        item.ComputePrintSize();
        // ItemPopup fills the menu for that row; the first four info lines are InfoLine1 to
        // InfoLine4.
        QMenu* menu = View->ItemPopup(List->Count() - 1);
        ASSERT_TRUE(menu);
        QStringList lines;
        for (int line = 1; line <= 4; ++line) {
            QAction* action = menu->findChild<QAction*>(QStringLiteral("InfoLine%1").arg(line));
            ASSERT_TRUE(action);
            EXPECT_TRUE(action->isVisible());
            lines << action->text();
        }
        EXPECT_EQ(lines, c.Lines);
    }

    // Format 50 is the layout product from SetUp.
    List->Item(0).FormatKey = QStringLiteral("50");
    QMenu* menu = View->ItemPopup(0);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("InfoLine1"))->isVisible())
        << "no picture information for a designed product";
}

TEST_F(ListViewTest, ItemCommandsNeedExactlyOneSelectedItemAndExifNeedsCameraData)
{
    Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    // The checks below keep using this pointer after later ItemPopup calls, so they rely on the
    // same menu being filled again each time.
    QMenu* menu = View->ItemPopup(0);
    ASSERT_TRUE(menu);
    const auto action = [&](const char* name) {
        return menu->findChild<QAction*>(QLatin1String(name));
    };
    EXPECT_EQ(action("DuplicateImage")->text(), Text(1051));
    EXPECT_EQ(action("EditImage")->text(), Text(1050));
    EXPECT_EQ(action("DeleteImage")->text(), Text(1052));

    const struct {
        QList<int> Selected;
        bool Enabled;
    } selections[] = {{{0}, true}, {{0, 1}, false}, {{}, false}};
    for (const auto& s : selections) {
        List->Selected = s.Selected;
        View->ItemPopup(0);
        for (const char* name : {"DuplicateImage", "EditImage", "DeleteImage"})
            EXPECT_EQ(action(name)->isEnabled(), s.Enabled) << name << s.Selected.size();
    }

    QMenu* exif = menu->findChild<QMenu*>(QStringLiteral("ExifInfos"));
    ASSERT_TRUE(exif);
    View->ItemPopup(0);
    EXPECT_FALSE(exif->menuAction()->isVisible()) << "no reader, no camera data";
    QString asked;
    // The filler gets the item's path and the submenu. It returns false for the second item, whose
    // path ends in 1.jpg, and that hides the submenu.
    View->SetExifFiller([&](const QString& path, QMenu* target) {
        asked = path;
        if (path.endsWith(QLatin1String("1.jpg")))
            return false;
        target->addAction(QStringLiteral("Make: Test"));
        return true;
    });
    View->ItemPopup(0);
    EXPECT_EQ(asked, List->Item(0).PicturePath);
    EXPECT_TRUE(exif->menuAction()->isVisible());
    EXPECT_EQ(exif->actions().size(), 1);
    EXPECT_EQ(exif->title(), QStringLiteral("Exif-Infos"));
    View->ItemPopup(1);
    EXPECT_FALSE(exif->menuAction()->isVisible());
    EXPECT_TRUE(exif->actions().isEmpty()) << "the previous picture's data are gone";

    // With item 1 selected, the duplicate command emits DuplicateRequested once.
    int duplicates = 0;
    QObject::connect(View.get(), &TOvoListView::DuplicateRequested, [&] { ++duplicates; });
    List->Selected = {1};
    View->ItemPopup(1);
    action("DuplicateImage")->trigger();
    EXPECT_EQ(duplicates, 1);
}

TEST_F(ListViewTest, SelectionFollowsTheListAndTheUser)
{
    for (int i = 0; i < 4; ++i)
        Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    const auto shown = [&] {
        QList<int> rows;
        for (const QModelIndex& index : View->selectionModel()->selectedIndexes())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    int userChanges = 0;
    QObject::connect(View.get(), &TOvoListView::SelectionChanged, [&] { ++userChanges; });
    EXPECT_EQ(shown(), QList<int>({3})) << "the added item, as the list selected it";

    // Two user changes through the selection model reach List->Selected and emit SelectionChanged
    // each time.
    View->selectionModel()->select(View->Model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    View->selectionModel()->select(View->Model()->index(2, 0), QItemSelectionModel::Select);
    EXPECT_EQ(List->Selected, QList<int>({1, 2}));
    EXPECT_EQ(userChanges, 2);

    List->SetCopiesOfSelected(5); // the list changes and resets the model
    EXPECT_EQ(shown(), QList<int>({1, 2}));
    EXPECT_EQ(List->Selected, QList<int>({1, 2}));
    EXPECT_EQ(userChanges, 2) << "the list's own changes are not the user's";

    // Duplicating items 0 and 3 appends their copies at 4 and 5, and the view selects the copies.
    List->Selected = {0, 3};
    List->DuplicateSelected();
    EXPECT_EQ(shown(), QList<int>({4, 5}));

    // Ctrl+A selects every row; Delete only emits DeleteRequested.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(View.get(), &selectAll);
    EXPECT_EQ(List->Selected, QList<int>({0, 1, 2, 3, 4, 5}));

    int deletes = 0;
    QObject::connect(View.get(), &TOvoListView::DeleteRequested, [&] { ++deletes; });
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(View.get(), &del);
    EXPECT_EQ(deletes, 1);
}

TEST_F(ListViewTest, DoubleClickEditsAnItemOrAsksForPictures)
{
    Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    View->resize(400, 300);
    View->show();
    QApplication::processEvents();
    int edits = 0, adds = 0;
    QObject::connect(View.get(), &TOvoListView::EditRequested, [&] { ++edits; });
    QObject::connect(View.get(), &TOvoListView::AddPicturesRequested, [&] { ++adds; });
    // Sends press, release, double-click and release, the order of a real double click; the button
    // is held only on the events that are not releases.
    const auto doubleClick = [&](const QPoint& at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, View->viewport()->mapToGlobal(at), Qt::LeftButton,
                              down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(View->viewport(), &event);
        }
    };
    doubleClick(View->visualRect(View->Model()->index(0, 0)).center());
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(adds, 0);
    // (390, 290) lies beyond the single tile in the 400 x 300 view.
    doubleClick(QPoint(390, 290));
    EXPECT_TRUE(List->Selected.isEmpty());
    EXPECT_EQ(adds, 1) << "empty space with nothing selected opens the file dialog";
    EXPECT_EQ(edits, 1);
}

TEST_F(ListViewTest, AChangeOfTheListKeepsTheScrollPosition)
{
    for (int i = 0; i < 60; ++i)
        Add(QSize(3000, 2000), Solid(QSize(120, 80), PictureColour));
    View->resize(400, 300);
    View->show();
    QApplication::processEvents();
    QScrollBar* bar = View->verticalScrollBar();
    // Enough rows to scroll past 600.
    ASSERT_GT(bar->maximum(), 600);
    // The first change, with {1} selected, settles the selection, so the second change below
    // happens with the same selection.
    List->Selected = {1};
    List->SetCopiesOfSelected(2);
    QApplication::processEvents();
    bar->setValue(500);
    List->SetCopiesOfSelected(3);
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 500) << "the same selection, the same place";

    // A newly selected item far down makes the view scroll to it.
    List->Selected = {40};
    List->SetCopiesOfSelected(4);
    QApplication::processEvents();
    const QRect shown = View->visualRect(View->Model()->index(40, 0));
    EXPECT_TRUE(View->viewport()->rect().contains(shown))
        << "a new selection is scrolled into view";
}
