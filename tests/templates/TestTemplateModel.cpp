/*
 * Checks the in-memory model of a layout. TPATemplate holds its areas in Areas, and each
 * TPATemplateArea knows its Owner, Page and Kind. Page counts, backgrounds, page sizes and image
 * counts are worked out from those areas. AddArea, Clone, Assign and the release calls are checked
 * for how they move areas and pictures between templates, with OwnsPicture deciding whether a
 * picture is copied, unloaded or left to another owner. Conversion of colours to and from integers
 * is checked at the end.
 */
#include "templates/UPATemplate.h"

#include "LayoutFixture.h"

#include <QDir>

using namespace ovo;
using namespace ovo::test;

namespace {

class TemplateModelTest : public OvoTest {
protected:
    // A marker that tells copies apart: the area's name.
    static TPATemplateArea* Named(TPATemplate& layout, int kind, int page, const QString& name)
    {
        TPATemplateArea* area = layout.AddArea(kind, page);
        area->Name = name;
        return area;
    }

    // Lists page:name in Areas order, so one comparison checks both which areas are there and
    // where they sit.
    static QStringList Names(const TPATemplate& layout)
    {
        QStringList names;
        for (const auto& area : layout.Areas)
            names << QStringLiteral("%1:%2").arg(area->Page).arg(area->Name);
        return names;
    }
};

TEST_F(TemplateModelTest, ANewTemplateHasTheDocumentedDefaults)
{
    const TPATemplate layout;
    EXPECT_EQ(layout.PageSettings.Name, QStringLiteral("(Neu)"));
    EXPECT_FLOAT_EQ(layout.PageSettings.Width, 21.0f);
    EXPECT_FLOAT_EQ(layout.PageSettings.Height, 29.7f);
    EXPECT_EQ(layout.PageSettings.HorizontalResolution, 300);
    EXPECT_EQ(layout.PageSettings.BackgroundColor, QColor(Qt::white));
    EXPECT_EQ(layout.ID, QStringLiteral("0"));
    EXPECT_EQ(layout.Zoom, QStringLiteral("1"));
    EXPECT_EQ(layout.Type, 1);
    EXPECT_EQ(layout.StyleSheet, QStringLiteral("edit.xsl"));
    EXPECT_FALSE(layout.ShowVariables);
    EXPECT_EQ(layout.SpineCounts.size(), 11);
    EXPECT_EQ(layout.SpineCounts.front(), QStringLiteral("16"));
    EXPECT_EQ(layout.SpineCounts.back(), QStringLiteral("96"));
    // A template without areas still counts one page.
    EXPECT_EQ(layout.PageCount(), 1);

    const TPATemplateArea area;
    EXPECT_EQ(area.Color, QColor(Qt::white));
    EXPECT_FALSE(area.TransparentColor.isValid());
    EXPECT_FALSE(area.Text.BackgroundColor.isValid());
    EXPECT_EQ(area.Text.Font.family(), QStringLiteral("Arial"));
    EXPECT_EQ(area.Text.Font.pointSize(), 24);
    EXPECT_EQ(area.Text.FontColor, QColor(Qt::black));
    EXPECT_FLOAT_EQ(area.LineWidth, 0.1f);
    EXPECT_EQ(area.Transparent, 1);
    EXPECT_TRUE(area.DefaultName);
    EXPECT_TRUE(area.PublishBack);
    EXPECT_FALSE(area.Editable);
    EXPECT_EQ(area.ID, QStringLiteral("0"));
    EXPECT_EQ(area.MaskID, QStringLiteral("0"));
}

TEST_F(TemplateModelTest, PagesAndPicturesAreCountedFromTheAreas)
{
    TPATemplate layout;
    // Areas need not be added in page order.
    layout.AddArea(akText, 3);
    layout.AddArea(akImage, 1)->SetPicture(std::make_shared<TPImage>(), true);
    layout.AddArea(akImage, 2);
    layout.AddArea(akBackground, 2)->SetPicture(std::make_shared<TPImage>(), false);
    // Page 0 is accepted and does not raise the count.
    layout.AddArea(akRectangle, 0);
    // The highest page, 3, sets PageCount.
    EXPECT_EQ(layout.PageCount(), 3);
    // Counted are the areas holding a picture, owned or not; the image on page 2 has none.
    EXPECT_EQ(layout.ImageCount(), 2);
    // AddArea marks the template changed.
    EXPECT_TRUE(layout.Changed);
}

TEST_F(TemplateModelTest, ABackgroundServesLaterPagesOnlyWhenItPublishesBack)
{
    TPATemplate layout;
    TPATemplateArea* first = layout.AddArea(akBackground, 1);
    TPATemplateArea* second = layout.AddArea(akBackground, 2);
    second->PublishBack = false;
    TPATemplateArea* fourth = layout.AddArea(akBackground, 4);
    layout.AddArea(akBackground, 4); // a second one on that page: the first counts
    layout.AddArea(akImage, 6);
    EXPECT_EQ(layout.BackgroundFor(1), first);
    // A background that does not publish still serves its own page.
    EXPECT_EQ(layout.BackgroundFor(2), second);
    EXPECT_EQ(layout.BackgroundFor(3), first); // page 2's does not publish
    EXPECT_EQ(layout.BackgroundFor(4), fourth);
    // Page 6 has none, so the nearest publishing background before it, page 4's, serves.
    EXPECT_EQ(layout.BackgroundFor(6), fourth);
    first->PublishBack = false;
    // With page 1's withdrawn, nothing before page 3 publishes, so it has no background.
    EXPECT_EQ(layout.BackgroundFor(3), nullptr);
}

TEST_F(TemplateModelTest, APageAreaSetsTheSizeOfPagesAfterTheFirst)
{
    TPATemplate layout;
    layout.PageSettings.Width = 20;
    layout.PageSettings.Height = 10;
    TPATemplateArea* one = layout.AddArea(akPage, 1);
    one->Width = 40;
    one->Height = 10;
    TPATemplateArea* two = layout.AddArea(akPage, 2);
    two->Width = 30;
    two->Height = 15;
    layout.AddArea(akPage, 3); // no size of its own
    // Page 1 takes PageSettings even though its page area says 40×10.
    EXPECT_EQ(layout.PageSize(1), QSizeF(20, 10));
    EXPECT_EQ(layout.PageSize(2), QSizeF(30, 15));
    // Page 3's area has no size, so it falls back to PageSettings.
    EXPECT_EQ(layout.PageSize(3), QSizeF(20, 10));
    EXPECT_EQ(layout.PageArea(2), two);
    EXPECT_EQ(layout.PageArea(4), nullptr);
}

TEST_F(TemplateModelTest, AnAreaCopyHasEveryFieldAndPicturesByOwnership)
{
    const QString path = Env.WriteFile(QStringLiteral("p.jpg"), FlatJpeg(10, 10));
    TPATemplate layout;
    // Constructed directly with owner, kind and page, not through AddArea.
    TPATemplateArea source(&layout, akImage, 3);
    source.ZIndex = QStringLiteral("9");
    source.Left = 1;
    source.Top = 2;
    source.Width = 3;
    source.Height = 4;
    source.Angle = 30;
    source.AreaNr = 2;
    source.Color = Qt::red;
    source.CellWidth = 1.5f;
    source.CellHeight = 2.5f;
    source.FrameRows = -2;
    source.FrameCols = 3;
    auto owned = std::make_shared<TPImage>(path);
    owned->Load();
    owned->Remark = QStringLiteral("kept");
    source.SetPicture(owned, true);
    source.Mask = std::make_unique<TPImage>(path);
    source.Crop = QRect(1, 2, 3, 4);
    source.TransparentColor = Qt::green;
    source.Text.Lines = QStringList{QStringLiteral("t")};
    source.Text.ExtraLists[1] = QStringList{QStringLiteral("e")};
    source.Text.ExtraIntegers[2] = 7;
    source.LineColor = Qt::blue;
    source.BackgroundColor = Qt::yellow;
    source.LineArrow1 = 1;
    source.LineArrow2 = 1;
    source.LineDirection = 2;
    source.LineWidth = 0.4f;
    source.Transparent = 0;
    source.Editable = source.Moveable = source.FontEditable = source.Modified = true;
    source.DefaultName = source.PublishBack = false;
    source.LowestZOrder = source.MaskModified = source.MaskEditable = true;
    source.PoolImage = 5;
    source.ID = QStringLiteral("i");
    source.Name = QStringLiteral("n");
    source.Hint = QStringLiteral("h");
    source.MaskID = QStringLiteral("m");
    // A painted cache, so that copying it can be checked too.
    source.Cache.Picture = QImage(4, 4, QImage::Format_RGB32);
    source.Cache.Angle = 30;
    source.Overflow = true;

    TPATemplate other;
    // Cloned into another template, which becomes the copy's Owner.
    const std::unique_ptr<TPATemplateArea> copy = source.Clone(&other);
    EXPECT_EQ(copy->Owner, &other);
    EXPECT_EQ(copy->Kind, akImage);
    EXPECT_EQ(copy->ZIndex, QStringLiteral("9"));
    EXPECT_EQ(copy->Page, 3);
    EXPECT_EQ(copy->Rect(), QRectF(1, 2, 3, 4));
    EXPECT_EQ(copy->Angle, 30);
    EXPECT_EQ(copy->AreaNr, 2);
    EXPECT_EQ(copy->Color, QColor(Qt::red));
    EXPECT_FLOAT_EQ(copy->CellWidth, 1.5f);
    EXPECT_FLOAT_EQ(copy->CellHeight, 2.5f);
    EXPECT_EQ(copy->FrameRows, -2);
    EXPECT_EQ(copy->FrameCols, 3);
    EXPECT_EQ(copy->Crop, QRect(1, 2, 3, 4));
    EXPECT_EQ(copy->TransparentColor, QColor(Qt::green));
    EXPECT_EQ(copy->Text, source.Text);
    EXPECT_EQ(copy->LineColor, QColor(Qt::blue));
    EXPECT_EQ(copy->BackgroundColor, QColor(Qt::yellow));
    EXPECT_EQ(copy->LineArrow1, 1);
    EXPECT_EQ(copy->LineArrow2, 1);
    EXPECT_EQ(copy->LineDirection, 2);
    EXPECT_FLOAT_EQ(copy->LineWidth, 0.4f);
    EXPECT_EQ(copy->Transparent, 0);
    EXPECT_TRUE(copy->Editable && copy->Moveable && copy->FontEditable && copy->Modified);
    EXPECT_FALSE(copy->DefaultName || copy->PublishBack);
    EXPECT_TRUE(copy->LowestZOrder && copy->MaskModified && copy->MaskEditable);
    EXPECT_EQ(copy->PoolImage, 5);
    EXPECT_EQ(copy->ID, QStringLiteral("i"));
    EXPECT_EQ(copy->Name, QStringLiteral("n"));
    EXPECT_EQ(copy->Hint, QStringLiteral("h"));
    EXPECT_EQ(copy->MaskID, QStringLiteral("m"));
    EXPECT_EQ(copy->Cache.Picture.size(), QSize(4, 4));
    EXPECT_EQ(copy->Cache.Angle, 30);
    EXPECT_TRUE(copy->Overflow);
    // An owned picture is copied, without its bitmap; the mask too.
    ASSERT_TRUE(copy->Picture);
    EXPECT_NE(copy->Picture, owned);
    EXPECT_TRUE(copy->OwnsPicture);
    EXPECT_EQ(copy->Picture->Remark, QStringLiteral("kept"));
    EXPECT_FALSE(copy->Picture->IsLoaded());
    ASSERT_TRUE(copy->Mask);
    EXPECT_NE(copy->Mask.get(), source.Mask.get());

    // A picture shown but owned elsewhere stays that one picture.
    source.SetPicture(owned, false);
    EXPECT_TRUE(source.Cache.IsEmpty()) << "a new picture invalidates what was painted";
    // Assign takes the picture as it stands. Since source does not own it, the copy shares the
    // very same object.
    copy->Assign(source);
    EXPECT_EQ(copy->Picture, owned);
    EXPECT_FALSE(copy->OwnsPicture);
}

TEST_F(TemplateModelTest, AssignReplacesTheAreasOfAPageRangeWhereTheyWere)
{
    TPATemplate target;
    target.Name = QStringLiteral("target");
    for (int page = 1; page <= 3; ++page) {
        Named(target, akPage, page, QStringLiteral("t"));
        Named(target, akText, page, QStringLiteral("t"));
    }
    TPATemplate source;
    source.Name = QStringLiteral("source");
    source.PageSettings.Width = 12;
    source.Categories = QStringList{QStringLiteral("c")};
    for (int page = 1; page <= 4; ++page) {
        Named(source, akPage, page, QStringLiteral("s"));
        Named(source, akImage, page, QStringLiteral("s"));
    }

    target.Changed = false;
    // Pages 2 to 2: target's page 2 areas go, and source's page 2 areas take their place between
    // pages 1 and 3. Name, page settings and categories come over too.
    target.Assign(source, 2, 2);
    EXPECT_EQ(Names(target), QStringList({"1:t", "1:t", "2:s", "2:s", "3:t", "3:t"}));
    EXPECT_EQ(target.Name, QStringLiteral("source"));
    EXPECT_FLOAT_EQ(target.PageSettings.Width, 12.0f);
    EXPECT_EQ(target.Categories, QStringList{QStringLiteral("c")});
    EXPECT_TRUE(target.Changed);
    // Every area moved in now belongs to target.
    for (const auto& area : target.Areas)
        EXPECT_EQ(area->Owner, &target);

    // From page 3 to the last: page 4 comes in behind.
    target.Assign(source, 3, -1);
    EXPECT_EQ(Names(target), QStringList({"1:t", "1:t", "2:s", "2:s", "3:s", "3:s", "4:s", "4:s"}));

    // A range the target does not have yet goes where its page would be.
    TPATemplate gap;
    Named(gap, akText, 1, QStringLiteral("g"));
    Named(gap, akText, 5, QStringLiteral("g"));
    // Pages 2 and 3 go before the page 5 area, where they fall by page number.
    gap.Assign(source, 2, 3);
    EXPECT_EQ(Names(gap), QStringList({"1:g", "2:s", "2:s", "3:s", "3:s", "5:g"}));

    // All pages.
    gap.Assign(source);
    // All four pages of two areas each replace what gap had.
    EXPECT_EQ(int(gap.Areas.size()), 8);
    EXPECT_EQ(gap.PageCount(), 4);
}

TEST_F(TemplateModelTest, ReleasingEmptiesCachesByPageAndUnloadsOwnedPictures)
{
    const QString path = Env.WriteFile(QStringLiteral("p.jpg"), FlatJpeg(10, 10, {230, 0, 0}));
    TPATemplate layout;
    std::vector<TPATemplateArea*> areas;
    for (int page = 1; page <= 3; ++page) {
        TPATemplateArea* area = layout.AddArea(akImage, page);
        // Set both before and after SetPicture, because SetPicture empties the cache, as the clone
        // test shows; the second assignment leaves it filled.
        area->Cache.Picture = QImage(2, 2, QImage::Format_RGB32);
        auto picture = std::make_shared<TPImage>(path);
        picture->Load();
        area->SetPicture(picture, true);
        area->Cache.Picture = QImage(2, 2, QImage::Format_RGB32);
        areas.push_back(area);
    }
    // Only page 2's cache is emptied.
    layout.ReleaseCaches(2, 2);
    EXPECT_FALSE(areas[0]->Cache.IsEmpty());
    EXPECT_TRUE(areas[1]->Cache.IsEmpty());
    EXPECT_FALSE(areas[2]->Cache.IsEmpty());
    EXPECT_TRUE(areas[1]->Picture->IsLoaded()) << "releasing caches keeps the pictures";

    // Page 1 shows a picture it does not own; page 3's was edited.
    auto shared = std::make_shared<TPImage>(path);
    shared->Load();
    // Not owned, so ReleaseAll must leave it loaded.
    areas[0]->SetPicture(shared, false);
    // Editing page 3's picture makes ReleaseAll keep its pixels in a copy.
    areas[2]->Picture->SetBitmap(TImage(FlatPicture(10, 10, {0, 0, 230})));
    layout.ReleaseAll();
    for (TPATemplateArea* area : areas)
        EXPECT_TRUE(area->Cache.IsEmpty());
    EXPECT_TRUE(shared->IsLoaded()) << "its owner decides";
    EXPECT_FALSE(areas[1]->Picture->IsLoaded());
    EXPECT_FALSE(areas[2]->Picture->IsLoaded());
    // Page 2's picture was unchanged, so unloading wrote no copy.
    EXPECT_TRUE(areas[1]->Picture->TmpValue.isEmpty());
    ASSERT_FALSE(areas[2]->Picture->TmpValue.isEmpty());
    areas[2]->Picture->Load();
    // Reloading from that copy gives the blue pixels, not the red file.
    EXPECT_GT(qBlue(ToQImage(areas[2]->Picture->Bitmap).pixel(5, 5)), 180);
}

TEST_F(TemplateModelTest, ColoursAreWindowsColourIntegers)
{
    // Integers hold red in the low byte, then green, then blue: 0x123456 is red 0x56, green 0x34,
    // blue 0x12. Anything negative or above 0xFFFFFF gives an invalid colour.
    const std::pair<int, QColor> cases[] = {
        {0, QColor(0, 0, 0)},
        {255, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {0xFFFFFF, QColor(255, 255, 255)},
        {-1, QColor()},
        {0x1FFFFFFF, QColor()},
        {-2147483647 - 1, QColor()},
    };
    for (const auto& [value, color] : cases) {
        EXPECT_EQ(ColorFromValue(value), color) << value;
        // Only valid colours are turned back, and each must give the same integer again.
        if (color.isValid()) {
            EXPECT_EQ(ColorValue(color), value);
        }
    }
    // An invalid colour turns into −1.
    EXPECT_EQ(ColorValue(QColor()), -1);
    // A colour made another way converts by its RGB: hue 0 at full saturation and value is pure
    // red, 255.
    EXPECT_EQ(ColorValue(QColor::fromHsv(0, 255, 255)), 255);
}

} // namespace
