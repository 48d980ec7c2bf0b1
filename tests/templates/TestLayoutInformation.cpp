// The layout of one order item: reading it from its working folder, filling the customer's
// areas, the pages and the document it sends, and its working folder's life.
#include "templates/ULayoutInformation.h"

#include "platform/UFolders.h"

#include "LayoutFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace ovo;
using namespace ovo::test;

namespace {

// An image area; editable ones are the customer's.
QString Area(double left, double top, bool editable, int poolImage = 0, double width = 4,
             double height = 3)
{
    // The placeholders are filled in number order, so width goes into %5 and height into %6, even
    // though the Height attribute comes before Width in the text; Editable is written as 1 or 0.
    return QStringLiteral("<Image ID=\"3\" Editable=\"%1\" PoolImage=\"%2\" AreaNr=\"1\">"
                          "<Position Left=\"%3cm\" Top=\"%4cm\" Height=\"%6cm\" Width=\"%5cm\" "
                          "Z-Index=\"2\"/><Value ImageAngle=\"0\"></Value></Image>")
        .arg(editable ? 1 : 0)
        .arg(poolImage)
        .arg(left)
        .arg(top)
        .arg(width)
        .arg(height);
}

class LayoutInformationTest : public OvoTest {
protected:
    // Two pages: four customer areas (two on each), a fixed area for the item's own picture.
    // Into a folder below the root, or an absolute one.
    QString WriteLayout(const QString& folder = QStringLiteral("tmp/12345"))
    {
        // Customer areas in list order come out as 4x3 (page 1, top), 4x3 (page 1, bottom), 3x4
        // and 4x3 (page 2); the 6x3 area with PoolImage 1 and Editable 0 sits between the first
        // two.
        const QString pages =
            QStringLiteral("<Page Nr=\"1\" Width=\"10.00cm\" Height=\"15.00cm\">")
            + Area(1, 1, true) + Area(1, 5, false, 1, 6, 3) + Area(1, 9, true)
            + QStringLiteral("</Page><Page Nr=\"2\" Width=\"10.00cm\" Height=\"15.00cm\">")
            + Area(1, 1, true, 0, 3, 4) + Area(5, 1, true) + QStringLiteral("</Page>");
        // Absolute folders are created and written directly, so a layout can live outside the test
        // root; relative ones go through Env.WriteFile under the root. Either way the layout
        // file's path is returned.
        if (QDir::isAbsolutePath(folder)) {
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/layout.xml"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(LayoutXml(pages));
            return file.fileName();
        }
        return Env.WriteFile(folder + QStringLiteral("/layout.xml"), LayoutXml(pages));
    }
    QString Picture(const QString& name, int width, int height)
    {
        return Env.WriteFile(QStringLiteral("pictures/") + name, FlatJpeg(width, height));
    }
    // Keeps the template's own area order and returns raw pointers owned by the layout's template,
    // so they are valid only while the layout lives.
    static std::vector<TPATemplateArea*> CustomerAreas(const TLayoutInformation& layout)
    {
        std::vector<TPATemplateArea*> out;
        for (const auto& area : layout.Template().Areas)
            if (TLayoutInformation::IsCustomerArea(*area))
                out.push_back(area.get());
        return out;
    }
};

TEST_F(LayoutInformationTest, ThreePicturesFillTheFirstThreeOfFourAreasInListOrder)
{
    TLayoutInformation layout(WriteLayout());
    ASSERT_TRUE(layout.IsRead());
    EXPECT_TRUE(layout.Template().Changed) << "a new instance is to be saved";
    EXPECT_TRUE(layout.HasSeveralAreas());
    const QStringList files{Picture("a.jpg", 1200, 800), Picture("b.jpg", 800, 1200),
                            Picture("c.jpg", 1000, 1000)};
    TImagePoolEntries entries;
    for (const QString& file : files)
        entries.append(std::make_shared<TImagePoolEntry>(file));
    QImage thumb(16, 16, QImage::Format_RGB32);
    // Three pool entries with one thumbnail each fill three areas, and the returned count is 3.
    EXPECT_EQ(layout.FillAreas(entries, false, {thumb, thumb, thumb}), 3);

    const auto areas = CustomerAreas(layout);
    ASSERT_EQ(areas.size(), 4u);
    // Pictures go to customer areas in list order, so the fourth (page 2, right) stays empty.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(areas[size_t(i)]->Picture) << i;
        EXPECT_EQ(areas[size_t(i)]->Picture->FileName, files[i]);
        EXPECT_TRUE(areas[size_t(i)]->Modified);
    }
    EXPECT_FALSE(areas[3]->Picture);
    // The crops have their areas' proportions, centred in the picture: 4 x 3 of 1200 x 800 is
    // the whole height; 3 x 4 of 1000 x 1000 the whole height too.
    EXPECT_EQ(areas[0]->Crop.height(), 800);
    // Worked: a 4:3 area in 1200x800 is limited by the height, so width 800*4/3 ≈ 1066.7 rounds
    // near 1067, and x is centred at 1200/2 = 600.
    EXPECT_NEAR(areas[0]->Crop.width(), 1067, 1);
    EXPECT_NEAR(areas[0]->Crop.center().x(), 600, 1);
    // The third customer area is the 3x4 one on page 2: in 1000x1000 the height limits it, so
    // width is 1000*3/4 = 750.
    EXPECT_EQ(areas[2]->Crop.height(), 1000);
    EXPECT_NEAR(areas[2]->Crop.width(), 750, 1);
    EXPECT_EQ(layout.Pictures.Count(), 3);
    EXPECT_EQ(layout.FilledAreaCount(), 3);
    EXPECT_EQ(layout.DistinctPictures(), 3);
    EXPECT_TRUE(layout.HasFilledArea());
    EXPECT_TRUE(layout.HasEmptyArea());

    // Filling again passes the filled areas over; overwriting starts from the first.
    const QString d = Picture("d.jpg", 600, 400);
    // Without overwriting, only the one empty area (areas[3]) can take d, so the count is 1 and no
    // empty area remains.
    EXPECT_EQ(layout.FillAreas({std::make_shared<TImagePoolEntry>(d)}, false), 1);
    EXPECT_EQ(areas[3]->Picture->FileName, d);
    EXPECT_FALSE(layout.HasEmptyArea());
    // Overwriting starts at areas[0] and replaces a, leaving d, b, c, d, which is why the distinct
    // count stays at 3.
    EXPECT_EQ(layout.FillAreas({std::make_shared<TImagePoolEntry>(d)}, true), 1);
    EXPECT_EQ(areas[0]->Picture->FileName, d);
    EXPECT_EQ(layout.DistinctPictures(), 3) << "b, c and d";
}

TEST_F(LayoutInformationTest, TheItemsOwnPictureAreaGivesRatioAndSize)
{
    TLayoutInformation layout(WriteLayout());
    // 0.5 is the fixed area's height 3 over its width 6.
    EXPECT_DOUBLE_EQ(layout.PictureRatio(), 0.5);
    EXPECT_FLOAT_EQ(layout.PictureAreaWidth(), 6);
    EXPECT_FLOAT_EQ(layout.PictureAreaHeight(), 3);
    const QString own = Picture("own.jpg", 2000, 1000);
    // The crop spans the whole 2000x1000 picture; afterwards Changed is false and the saved file
    // is read back below.
    layout.BindPicture(true, QRect(0, 0, 2000, 1000), own, true);
    EXPECT_FALSE(layout.Template().Changed) << "saved";
    EXPECT_EQ(CustomerAreas(layout).size(), 4u);
    // The filled area is the one with PoolImage 1, which is not a customer area, so none of the
    // four counts as filled.
    EXPECT_FALSE(layout.HasFilledArea()) << "the item's own picture is no customer picture";

    // The file names the picture and its crop.
    const QByteArray saved = ReadAll(layout.LayoutFile);
    EXPECT_TRUE(saved.contains(QFileInfo(own).absoluteFilePath().toUtf8()));
    // The crop's right edge of 2000 appears in the written XML.
    EXPECT_TRUE(saved.contains("Right=\"2000\"")) << saved.left(400).toStdString();
}

TEST_F(LayoutInformationTest, PagesAndTheDocumentGoIntoTheFolderUnderThePrefix)
{
    TLayoutInformation layout(WriteLayout());
    layout.FillAreas({std::make_shared<TImagePoolEntry>(Picture("a.jpg", 1200, 800))}, false);
    const QString out = Env.Root() + QStringLiteral("/PCSFiles");
    QDir().mkpath(out);
    ASSERT_TRUE(layout.ExportLayout(out, QStringLiteral("LAYOUT_PART_3")));
    const QByteArray document = ReadAll(out + QStringLiteral("/LAYOUT_PART_3-Layout.xml"));
    // The document is written as the prefix followed by -Layout.xml in the given folder.
    EXPECT_TRUE(document.contains("NOT EXPORTED")) << "an unretouched picture is not copied";
    EXPECT_EQ(layout.Template().FileName, layout.LayoutFile) << "the layout keeps its own file";

    std::vector<int> seen;
    const QStringList pages =
        layout.RenderPages(out, QStringLiteral("LAYOUT_PART_3"), [&](int page, int count) {
            seen.push_back(page * 10 + count);
            return true;
        });
    // One file per page; worked: 10/2.54*300 ≈ 1181 and 15/2.54*300 ≈ 1772 pixels.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(QFileInfo(pages[0]).fileName(), QStringLiteral("LAYOUT_PART_3-Page01.jpg"));
    EXPECT_EQ(seen, (std::vector<int>{12, 22}));
    // 10 x 15 cm at 300 dpi.
    EXPECT_EQ(QImage(pages[1]).size(), QSize(1181, 1772));

    // Stopped after the first page: nothing is left behind.
    for (const QString& page : pages)
        QFile::remove(page);
    // A callback returning false stops at the first page, and the result is an empty list.
    EXPECT_TRUE(
        layout.RenderPages(out, QStringLiteral("LAYOUT_PART_4"), [](int, int) { return false; })
            .isEmpty());
    // A new prefix is used so the check cannot match the earlier LAYOUT_PART_3 files.
    EXPECT_TRUE(QDir(out).entryList({QStringLiteral("LAYOUT_PART_4*")}, QDir::Files).isEmpty());
}

TEST_F(LayoutInformationTest, OnlyTheLastNonSharedInstanceTakesItsWorkingFolder)
{
    // An absolute path under the data folder's tmp, so WriteLayout takes its direct-write branch.
    const QString file = WriteLayout(QDir(DataFolder(QStringLiteral("tmp"))).filePath("777"));
    const QString folder = QFileInfo(file).absolutePath();
    auto layout = std::make_unique<TLayoutInformation>(file);
    EXPECT_EQ(QDir(layout->WorkingFolder).canonicalPath(), QDir(folder).canonicalPath());
    // The copy is marked Shared and points at the same template object instead of its own.
    auto copy = layout->Copy();
    EXPECT_TRUE(copy->Shared);
    EXPECT_EQ(&copy->Template(), &layout->Template()) << "one template for both";
    // Destroying the shared copy leaves the folder in place; only the original's destruction
    // removes it.
    copy.reset();
    EXPECT_TRUE(QFileInfo::exists(folder));
    layout.reset();
    EXPECT_FALSE(QFileInfo::exists(folder));

    // A working folder outside "tmp" is never deleted.
    const QString elsewhere = WriteLayout(QStringLiteral("elsewhere/1"));
    {
        // The second argument names the working folder explicitly; it lies outside tmp, so
        // destruction must keep it.
        TLayoutInformation outside(elsewhere, QFileInfo(elsewhere).absolutePath());
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
}

TEST_F(LayoutInformationTest, APictureThatCannotBeReadTakesNoArea)
{
    TLayoutInformation layout(WriteLayout());
    // The file has a .jpg name but text content; gone is never written at all.
    const QString broken = Env.WriteFile(QStringLiteral("pictures/kaputt.jpg"), "no picture");
    const QString gone = Env.Root() + QStringLiteral("/pictures/weg.jpg");
    const QString good = Picture("a.jpg", 1200, 800);
    TImagePoolEntries entries;
    for (const QString& file : {broken, good, gone, good})
        entries.append(std::make_shared<TImagePoolEntry>(file));
    QStringList unreadable;
    // Entries run broken, good, gone, good: both bad ones are skipped without taking an area and
    // are reported in entry order, while the two good ones fill areas 0 and 1.
    EXPECT_EQ(layout.FillAreas(entries, false, {}, {}, &unreadable), 2);
    EXPECT_EQ(unreadable, (QStringList{broken, gone}));
    const auto areas = CustomerAreas(layout);
    EXPECT_EQ(areas[0]->Picture->FileName, good);
    EXPECT_EQ(areas[1]->Picture->FileName, good);
    EXPECT_FALSE(areas[2]->Picture) << "the areas after the last picture stay empty";
    EXPECT_EQ(layout.FilledAreaCount(), 2);
}

TEST_F(LayoutInformationTest, AnUnreadableLayoutIsNotRead)
{
    // The unclosed root element makes the file unreadable as XML.
    const QString file = Env.WriteFile(QStringLiteral("tmp/9/layout.xml"), "<Layout>");
    TLayoutInformation layout(file);
    EXPECT_FALSE(layout.IsRead());
    // An unread layout fills nothing, even when given an entry.
    EXPECT_EQ(layout.FillAreas({std::make_shared<TImagePoolEntry>(file)}, false), 0);
}

} // namespace
