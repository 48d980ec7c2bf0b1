/*
 * Checks the picture editor on an order list of three 3000 x 2000 pictures that the fixture
 * creates in the 10 x 15 format. Each test builds a TPictureEdit on *List and picks an item with
 * Show(index). The test then changes the crop, turns, frame or cropping type and reads the result
 * back from the editor or from the item in the list. Undo and Keep decide whether those changes
 * stay on the item.
 */
#include "ordering/UPictureEdit.h"

#include "OrderListFixture.h"

using namespace ovo;
using namespace ovo::test;

namespace {

// Pictures of 3000 x 2000 on 10 x 15 prints at 120 pixels a centimetre.
class PictureEditTest : public OrderListFixture {
protected:
    void SetUp() override
    {
        OrderListFixture::SetUp();
        // Every test depends on exactly three items, indexed 0 to 2, being created here.
        ASSERT_EQ(List->CreateItems(Files(3), false, 1, QStringLiteral("10"), true, -1), 3);
    }
};

} // namespace

TEST_F(PictureEditTest, RequiredPixelsDefaultCropAndVerdict)
{
    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(0));
    EXPECT_EQ(edit.Picture(), QSize(3000, 2000));
    // The required size is the print size in centimetres times 120 pixels: 15 x 120 = 1800 and 10
    // x 120 = 1200, with the long side matching the picture's long side.
    EXPECT_EQ(edit.Required(), QSize(1800, 1200));
    EXPECT_FALSE(edit.FrameTurned());
    edit.SetCropActive(true);
    edit.ResetCrop();
    EXPECT_EQ(edit.Crop(), QRect(0, 0, 3000, 2000));

    struct Case {
        QSize Crop;
        int Percent;
        TVerdict Kind;
        QColor Colour;
    } cases[] = {
        {{3000, 2000}, 278, TVerdict::Good, QColor(0, 128, 0)},
        {{1500, 1000}, 69, TVerdict::Good, QColor(0, 128, 0)},
        {{1000, 667}, 31, TVerdict::Medium, QColor(255, 255, 0)},
        {{600, 400}, 11, TVerdict::Poor, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Percent);
        edit.SetCrop(QRect(QPoint(100, 100), c.Crop));
        const TQualityVerdict verdict = edit.Verdict();
        EXPECT_EQ(verdict.Percent, c.Percent);
        EXPECT_EQ(verdict.Kind, c.Kind);
        EXPECT_EQ(verdict.Colour, c.Colour);
    }
    // Without the crop the whole picture counts.
    edit.SetCropActive(false);
    EXPECT_EQ(edit.Verdict().Percent, 278);
}

TEST_F(PictureEditTest, PortraitPictureNeedsAPortraitPrint)
{
    List->Item(1).Rotation = 90;
    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(1));
    EXPECT_EQ(edit.Picture(), QSize(2000, 3000));
    EXPECT_EQ(edit.Required(), QSize(1200, 1800));
}

TEST_F(PictureEditTest, TurningLeftThenRightGivesTheFirstCropBack)
{
    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(0));
    edit.SetCropActive(true);
    const QRect first(300, 200, 1500, 1000);
    edit.SetCrop(first);
    edit.TurnLeft();
    EXPECT_EQ(List->Item(0).Rotation, 270);
    EXPECT_EQ(edit.Picture(), QSize(2000, 3000));
    // Turning left maps the crop to (y, width - x - w), with width and height swapped. Here that
    // is (200, 3000 - 300 - 1500) = (200, 1200), and the size becomes 1000 x 1500.
    EXPECT_EQ(edit.Crop(), QRect(200, 1200, 1000, 1500));
    EXPECT_EQ(edit.Required(), QSize(1200, 1800));
    edit.TurnRight();
    EXPECT_EQ(List->Item(0).Rotation, 0);
    EXPECT_EQ(edit.Crop(), first);
    // Four right turns make a full circle, so both the rotation and the crop must come back
    // unchanged.
    edit.TurnRight();
    edit.TurnRight();
    edit.TurnRight();
    edit.TurnRight();
    EXPECT_EQ(List->Item(0).Rotation, 0);
    EXPECT_EQ(edit.Crop(), first);
}

TEST_F(PictureEditTest, TurnedFrameTakesTheOtherOrientation)
{
    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(0));
    edit.SetCropActive(true);
    edit.TurnFrame();
    EXPECT_TRUE(edit.FrameTurned());
    // The turned 2:3 frame keeps the full height of 2000, so its width is 2000 x 2 / 3 = 1333. It
    // is centred, with (3000 - 1333) / 2 = 833.
    EXPECT_EQ(edit.Crop(), QRect(833, 0, 1333, 2000));
    edit.SetCropActive(false);
    const QRect kept = edit.Crop();
    edit.TurnFrame();
    EXPECT_EQ(edit.Crop(), kept) << "without cropping there is no frame to turn";
}

TEST_F(PictureEditTest, NoRestoresEverySavedValueYesKeepsTheCrop)
{
    TNodeStructure& item = List->Item(0);
    const QString format = item.FormatKey;
    const TCropRect crop = item.CropRect;
    const bool active = item.CropActive;
    const quint8 cropping = item.CroppingType;

    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(0));
    edit.SetCropActive(!active);
    edit.TurnRight();
    edit.SetCrop(QRect(10, 20, 600, 900));
    edit.SetCroppingType(TNodeStructure::Digital);
    // The format change goes through the list and is then reported to the editor. Undo must also
    // take it back, leaving nothing ordered in format 11.
    List->ApplyFormat(QStringLiteral("11"), -1, true);
    edit.FormatChanged();
    ASSERT_TRUE(edit.Modified());
    edit.Undo();
    EXPECT_EQ(item.FormatKey, format);
    EXPECT_EQ(item.CropRect, crop);
    EXPECT_EQ(item.CropActive, active);
    EXPECT_EQ(item.Rotation, 0);
    EXPECT_EQ(item.CroppingType, cropping);
    EXPECT_EQ(Ordered("11"), 0);
    EXPECT_FALSE(edit.Modified());

    edit.SetCropActive(true);
    edit.SetCrop(QRect(300, 200, 1500, 1000));
    edit.Keep();
    EXPECT_TRUE(item.CropActive);
    // TCropRect holds the right and bottom edges, not the size: 300 + 1500 = 1800 and 200 + 1000 =
    // 1200.
    EXPECT_EQ(item.CropRect, (TCropRect{300, 200, 1800, 1200}));
}

TEST_F(PictureEditTest, NeighboursWrapAndPassOverWhatCannotBeEdited)
{
    List->Item(1).PicturePath.clear(); // an item without a picture
    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(0));
    // Item 1 has no picture, so it is passed over. Going back from 0 wraps round to the last item,
    // 2.
    EXPECT_EQ(edit.Neighbour(1), 2);
    EXPECT_EQ(edit.Neighbour(-1), 2);
    ASSERT_TRUE(edit.Show(2));
    EXPECT_EQ(edit.Neighbour(1), 0);
    EXPECT_FALSE(edit.Show(1));
    // Both an item without a picture and an index past the end are refused.
    EXPECT_FALSE(edit.Show(7));
}

TEST_F(PictureEditTest, VariableCroppingTypeBoundsTheRatio)
{
    ASSERT_EQ(List->CreateItems(Files(1, "v"), false, 1, QStringLiteral("60"), true, -1), 1);
    TPictureEdit edit(*List);
    ASSERT_TRUE(edit.Show(3));
    edit.SetCropActive(true);
    edit.SetCroppingType(TNodeStructure::Free);
    const auto [low, high] = edit.RatioRange();
    // Landscape crop: 13 cm over 15 to 20 cm, turned to the landscape side.
    EXPECT_NEAR(low, 15.0 / 13.0, 1e-9);
    EXPECT_NEAR(high, 20.0 / 13.0, 1e-9);
    edit.SetCroppingType(TNodeStructure::Analogue);
    // Every cropping type other than Free gives the empty range (0, 0).
    EXPECT_EQ(edit.RatioRange(), (std::pair<double, double>(0, 0)));
}
