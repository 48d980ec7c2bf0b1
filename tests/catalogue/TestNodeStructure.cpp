/*
 * Tests TNodeStructure items against a four-format catalogue that SetUp writes and loads: default
 * crops, automatic cropping types, per-format ordered counts, tier prices, captions, print sizes,
 * quality colours, and deletion of scan files. Item sets the pixel size, picture, format and
 * copies through the same Choices, and Ordered reads a format's OrderedCount from the catalogue.
 */
#include "catalogue/UFormatSpecification.h"
#include "catalogue/UNodeStructure.h"
#include "environment/UIndividualization.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// A catalogue of the formats the items below use.
class NodeTest : public OvoTest {
protected:
    // Format 10 has 100 x 150 with height2 133.3, so ratio 0.667 is the analogue height and 0.75
    // the digital one, and a price of 0.25 from 100 copies on. Format 40's heights are equal,
    // which gives a tie.
    void SetUp() override
    {
        QByteArray ini =
            "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.30\r\nprice1=0.25\r\nlimit1=100\r\n"
            "width=100\r\nheight=150\r\nheight2=133.3\r\np1=40\r\np2=20\r\n"
            "[2]\r\nid=20\r\nname=Panorama 10 x 30\r\nprice=1\r\nwidth=100\r\n"
            "height=300\r\n"
            "[3]\r\nid=30\r\nname=Fotobuch\r\nprice=20\r\ntiermode=1\r\n"
            "width=200\r\nheight=200\r\n"
            "[4]\r\nid=40\r\nname=Quadrat\r\nprice=1\r\nwidth=80\r\nheight=100\r\n"
            "height2=100\r\n";
        // Written before LoadCatalogue so the catalogue holds exactly these formats.
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"), ini);
        Catalogue().LoadCatalogue();
    }

    std::unique_ptr<TNodeStructure> Item(int width, int height, const char* key, int copies = 1)
    {
        auto item = std::make_unique<TNodeStructure>();
        item->PixelWidth = width;
        item->PixelHeight = height;
        item->PicturePath = QStringLiteral("/pictures/a.jpg");
        // The format is set before the copies; the count tests show copies counted under the
        // item's current format.
        item->SetFormat(QLatin1String(key), Choices);
        item->SetCopies(copies);
        return item;
    }

    static int Ordered(const char* key)
    {
        return Catalogue().FindFormat(QLatin1String(key))->OrderedCount;
    }

    // The cropping test sets IntelligentAlwaysCrop before calling Item, so the setting is read
    // when the item is built.
    TItemChoices Choices;
};

} // namespace

TEST_F(NodeTest, DefaultCropFollowsThePictureAndItsTurn)
{
    auto item = Item(3000, 2000, "10");
    item->CroppingType = TNodeStructure::Analogue;
    item->DefaultCrop(Choices);
    EXPECT_EQ(item->CropRect, (TCropRect{0, 0, 3000, 2000}));

    item->Rotation = 90;
    EXPECT_EQ(item->RotatedWidth(), 2000);
    EXPECT_EQ(item->RotatedHeight(), 3000);
    item->DefaultCrop(Choices);
    EXPECT_EQ(item->CropRect, (TCropRect{0, 0, 2000, 3000}));

    auto wide = Item(4000, 1000, "10");
    wide->DefaultCrop(Choices);
    // Height 1000 at 150:100 needs width 1500, centred in 4000 as (4000 - 1500) / 2 = 1250 to
    // 2750.
    EXPECT_EQ(wide->CropRect, (TCropRect{1250, 0, 2750, 1000})) << "cut at both sides, centred";

    auto square = Item(1000, 1000, "10");
    square->DefaultCrop(Choices);
    // Width 1000 at 100:150 needs height 666, centred as 166 to 833.
    EXPECT_EQ(square->CropRect, (TCropRect{0, 166, 1000, 833}))
        << "a square picture counts as landscape";
}

TEST_F(NodeTest, AutomaticCroppingTypeTakesTheCloserHeight)
{
    const struct {
        int Width, Height;
        const char* Format;
        int Setting;
        quint8 Expected;
        const char* Why;
    } cases[] = {
        {4000, 3000, "10", 0, TNodeStructure::Digital, "r = 0.75 is the digital height's ratio"},
        {3000, 4500, "10", 0, TNodeStructure::Analogue, "r = 0.667 is the analogue one"},
        {800, 1000, "40", 0, TNodeStructure::Digital, "a tie goes to the digital height"},
        {800, 1000, "10", 3, TNodeStructure::Variable, "the setting decides when it is 1 to 4"},
        {0, 0, "10", 0, TNodeStructure::Undecided, "no pixel size, no decision"},
    };
    for (const auto& c : cases) {
        Choices.IntelligentAlwaysCrop = c.Setting;
        auto item = Item(c.Width, c.Height, c.Format);
        EXPECT_EQ(item->CroppingType, c.Expected) << c.Why;
    }
}

TEST_F(NodeTest, OrderedCountsFollowEveryChange)
{
    auto first = Item(3000, 2000, "10", 3);
    EXPECT_EQ(Ordered("10"), 3);
    {
        // 3 copies from first plus 2 from second make 5; moving second to format 20 moves its 2
        // copies with it.
        auto second = Item(3000, 2000, "10", 2);
        EXPECT_EQ(Ordered("10"), 5);
        second->SetFormat(QStringLiteral("20"), Choices);
        EXPECT_EQ(Ordered("10"), 3);
        EXPECT_EQ(Ordered("20"), 2);
        second->SetCopies(7);
        EXPECT_EQ(Ordered("20"), 7);
        // Changing the copy's copies leaves format 20 at 7.
        auto copy = second->CreateCopy();
        copy->SetCopies(100);
        EXPECT_EQ(Ordered("20"), 7) << "a transient copy never counts";
    }
    // Leaving the scope frees second and its copy, and format 20 drops to 0.
    EXPECT_EQ(Ordered("20"), 0) << "a freed item gives its copies back";
    first->SetFormat(QStringLiteral("10"), Choices);
    EXPECT_EQ(Ordered("10"), 3) << "the same format again changes nothing";
    // An empty key leaves the format unchanged.
    first->SetFormat(QString(), Choices);
    EXPECT_EQ(first->FormatKey, "10");
}

TEST_F(NodeTest, PricesCaptionsAndSizes)
{
    // 99 copies is below the limit of 100 and costs 0.30 each; 100 copies cost 0.25 each,
    // totalling 25.0.
    auto item = Item(3000, 2000, "10", 99);
    EXPECT_DOUBLE_EQ(item->UnitPrice(), 0.30);
    item->SetCopies(100);
    EXPECT_DOUBLE_EQ(item->UnitPrice(), 0.25);
    EXPECT_DOUBLE_EQ(item->Total(), 25.0);
    EXPECT_DOUBLE_EQ(Item(3000, 2000, "30", 2)->Total(), 0.0)
        << "progressive formats are priced over the order";

    item->Refresh();
    EXPECT_EQ(item->Caption, "100 * 10 x 15");
    auto panorama = Item(3000, 1000, "20", 12);
    panorama->Refresh();
    // The full caption has 21 characters, and the expected one stops after 18.
    EXPECT_EQ(QStringLiteral("12 * Panorama 10 x 30").size(), 21);
    EXPECT_EQ(panorama->Caption, "12 * Panorama 10 x");
    // With true, the caption is the picture path instead.
    panorama->Refresh(true);
    EXPECT_EQ(panorama->Caption, "/pictures/a.jpg");

    // The placeholders are replaced by the print size and unit.
    EXPECT_EQ(item->SizeText(QStringLiteral("$WIDTH x $HEIGHT $UNITS")), "10 x 15.0 cm");
    item->CropActive = true;
    item->ComputePrintSize();
    EXPECT_DOUBLE_EQ(item->PrintShortSide, 10);
    EXPECT_DOUBLE_EQ(item->PrintLongSide, 15);
    item->CropActive = false;
    item->ComputePrintSize();
    // Without cropping, 3000 x 2000 is in ratio 1.5, so the long side stays 15.
    EXPECT_DOUBLE_EQ(item->PrintLongSide, 15) << "the whole picture keeps its proportions";
}

TEST_F(NodeTest, QualityColourAtTheThresholds)
{
    // 10 x 15 cm at 120 dots per cm needs 1200 x 1800 pixels.
    const struct {
        int Width, Height;
        TQuality Expected;
    } cases[] = {
        {1800, 1200, TQuality::Green}, // 100 %
        {1800 * 41 / 100, 1200, TQuality::Green},
        {1800 * 40 / 100, 1200, TQuality::Yellow}, // exactly 40 % is not above it
        {1800 * 21 / 100, 1200, TQuality::Yellow},
        {1800 * 20 / 100, 1200, TQuality::Red},
    };
    for (const auto& c : cases) {
        auto item = Item(c.Width, c.Height, "10");
        item->CropActive = false;
        item->ComputePrintSize();
        EXPECT_EQ(QualityColour(*item), c.Expected) << c.Width;
    }
    // An item with no picture and no format is White.
    TNodeStructure none;
    EXPECT_EQ(QualityColour(none), TQuality::White);
}

TEST_F(NodeTest, FreeingAScanDeletesItsFile)
{
    const QString scan = Env.WriteFile(QStringLiteral("program/Temp/Scan1.jpg"), "jpeg");
    const QString picture = Env.WriteFile(QStringLiteral("pictures/b.jpg"), "jpeg");
    {
        auto scanned = Item(100, 100, "10");
        scanned->PicturePath = scan;
        auto normal = Item(100, 100, "10");
        normal->PicturePath = picture;
        // All three items, including the copy of the scan, are freed at the end of the block;
        // afterwards the scan file is gone and the ordinary picture remains.
        auto copy = scanned->CreateCopy();
    }
    EXPECT_FALSE(QFile::exists(scan));
    EXPECT_TRUE(QFile::exists(picture));
}
