// A photo book in an order sent to a real strict ovo-labd: its layout document and rendered
// pages arrive in the inbox as one group beside the prints.
#include "TransmissionFixture.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutPackages.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "ordering/UOrderList.h"
#include "pictures/UImagingToolkit.h"
#include "templates/ULayoutInformation.h"
#include "transmission/ULayoutInterface.h"
#include "transmission/UPicturePreparation.h"

#include <QDir>

using namespace ovo;
using namespace ovo::test;

namespace {

// Each test sets up the order and installs the demo packages before looking up a photo book
// product, which is found by its package file.
class LayoutOrderTest : public TransmissionTest {
protected:
    // The demo lab's packages fetched from the lab, as the update does it.
    void InstallDemoLayouts()
    {
        const TLayoutUpdate update = LayoutInterface().UpdateLayouts();
        ASSERT_TRUE(update.Completed);
        ASSERT_FALSE(update.Downloaded.isEmpty());
        // The catalogue is reloaded so formats from the new packages appear.
        Catalogue().LoadCatalogue();
    }

    // The first LayoutKind 1 format whose package path ends in the given name, or nullptr if none
    // matches.
    static const TFormatSpecification* Product(const QString& package)
    {
        for (const TFormatSpecification* format : Catalogue().Formats())
            if (format->LayoutKind == 1 && format->PackageFile.endsWith(package))
                return format;
        return nullptr;
    }

    // A value of the manifest that brought the file.
    static QString ManifestValue(const TLabServer::TOrderRecord& order,
                                 const TLabServer::TStoredFile& file, const QString& path)
    {
        Q_UNUSED(order);
        TPXmlParser parser;
        if (!parser.ParseString(file.Document.toUtf8()))
            return QStringLiteral("(unreadable)");
        // An unreadable manifest gives a marker that matches no expected value, so the check fails
        // instead of the loop stopping.
        return parser.Document->ValueAt(path);
    }
};

TEST_F(LayoutOrderTest, APhotoBookDownloadedAndFilledWith24PicturesArrivesAsDocumentAndPages)
{
    SetUpOrder();
    InstallDemoLayouts();
    const TFormatSpecification* book = Product(QStringLiteral("fotobuecher/1.zip"));
    ASSERT_NE(book, nullptr) << "the demo photo book is a product";

    QStringList pictures;
    for (int i = 0; i < 24; ++i)
        pictures.append(Picture(QStringLiteral("urlaub%1.jpg").arg(i), 800, 600));
    TOrderList list(Settings, PictureOpener(160));
    ASSERT_TRUE(list.AddLayoutItem(book->Key, pictures, 2));
    ASSERT_EQ(list.Count(), 1);
    TNodeStructure& item = list.Item(0);
    ASSERT_TRUE(item.Layout);
    // Each of the 24 pictures fills one area.
    EXPECT_EQ(item.Layout->FilledAreaCount(), 24);
    EXPECT_FALSE(item.Thumbnail.isNull()) << "the tile shows the first page";
    EXPECT_EQ(item.Copies, 2);
    EXPECT_GT(item.Total(), 0) << "priced as its product";
    // The book's page count sets how many page files the lab must receive.
    const int pages = item.Layout->Template().PageCount();
    ASSERT_EQ(pages, 24);
    Order.Items.append(&item);

    TQueuedAnswers answers;
    // The view's lines are printed if the send fails; no question to the user is expected during
    // it.
    ASSERT_TRUE(Transmission().PrepareAndSend(Order)) << View.Lines.join('\n').toStdString();
    EXPECT_TRUE(answers.Asked.isEmpty());

    const TLabServer::TOrderRecord order = Lab->Order(Transmission().Tan);
    ASSERT_EQ(order.State, QStringLiteral("confirmed"));
    // With 24 pages, that makes 28 files.
    ASSERT_EQ(order.Files.size(), 3 + 1 + pages) << "three prints, the document, the pages";
    int documents = 0, pageFiles = 0;
    QString group;
    for (const TLabServer::TStoredFile& file : order.Files) {
        const QString mime = ManifestValue(order, file, QStringLiteral("/DATA/FILE/MIMETYPE"));
        const QString name = ManifestValue(order, file, QStringLiteral("/DATA/FILE/NAME"));
        const QString folder = ManifestValue(order, file, QStringLiteral("/DATA/FILE/FOLDER"));
        const QString customer =
            ManifestValue(order, file, QStringLiteral("/DATA/FILE/CUSTOMERIMAGES"));
        // Prints are told apart by their JPEG type and carry 0 customer images; every other file
        // belongs to the book.
        if (mime == QStringLiteral("image/jpeg")) {
            EXPECT_EQ(customer, QStringLiteral("0"));
            continue;
        }
        // The first book file's folder is the group every later one must share.
        if (group.isEmpty())
            group = folder;
        EXPECT_EQ(folder, group) << "one group for the whole book";
        if (mime == QStringLiteral("xml/xml")) {
            ++documents;
            EXPECT_TRUE(name.endsWith(QStringLiteral("LAYOUT_PART_4-Layout.xml")))
                << name.toStdString();
            // CUSTOMERIMAGES on the document counts the book's 24 pictures, and PRODUCT/COUNT its
            // two copies.
            EXPECT_EQ(customer, QStringLiteral("24"));
            EXPECT_EQ(ManifestValue(order, file, QStringLiteral("/DATA/PRODUCT/COUNT")),
                      QStringLiteral("2"));
            // The pages carry the pictures; the document names none it did not export.
            const QString document = ReadTextFile(file.Path);
            EXPECT_TRUE(document.contains(QStringLiteral("<Layout>")));
            EXPECT_TRUE(document.contains(QStringLiteral("NOT EXPORTED")));
            EXPECT_FALSE(document.contains(QStringLiteral("urlaub0.jpg")));
        } else {
            EXPECT_EQ(mime, QStringLiteral("xml/layout"));
            EXPECT_TRUE(name.contains(QStringLiteral("LAYOUT_PART_4-Page"))) << name.toStdString();
            // A4 at 300 dpi.
            const TFileInfo info = GetFileInfo(file.Path);
            EXPECT_EQ(QSize(info.Width, info.Height), QSize(2480, 3508));
            ++pageFiles;
        }
    }
    EXPECT_EQ(documents, 1);
    EXPECT_EQ(pageFiles, pages);
    EXPECT_TRUE(group.startsWith(QStringLiteral("LAYOUT"))) << group.toStdString();
    // LAYOUT plus six more characters.
    EXPECT_EQ(group.size(), 6 + 6);
    // No prepared copy is left after the send.
    EXPECT_TRUE(QDir(PreparedFilesFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(item.Layout->WorkingFolder)) << "the item keeps its layout";
}

TEST_F(LayoutOrderTest, PicturesDroppedOnABookGoIntoItsEmptyAreas)
{
    SetUpOrder();
    InstallDemoLayouts();
    const TFormatSpecification* book = Product(QStringLiteral("fotobuecher/2.zip"));
    ASSERT_NE(book, nullptr);
    TOrderList list(Settings, PictureOpener(160));
    ASSERT_TRUE(list.AddLayoutItem(book->Key, {Picture(QStringLiteral("a.jpg"))}));
    TNodeStructure& item = list.Item(0);
    // Customer areas still without a picture after the first one went in.
    const int empty = [&] {
        int n = 0;
        for (const auto& area : item.Layout->Template().Areas)
            n += TLayoutInformation::IsCustomerArea(*area) && !area->Picture;
        return n;
    }();
    ASSERT_GE(empty, 1);
    QStringList more;
    // i runs from 0 to empty, giving empty + 1 pictures, one more than fits; with 3 empty areas, 4
    // pictures.
    for (int i = 0; i <= empty; ++i)
        more.append(Picture(QStringLiteral("more%1.jpg").arg(i)));
    // FillLayoutItem returns how many pictures it placed, so the extra one is left out.
    EXPECT_EQ(list.FillLayoutItem(0, more), empty) << "one picture more than there is room for";
    EXPECT_FALSE(item.Layout->HasEmptyArea());
    // The first picture plus the ones that filled the empty areas.
    EXPECT_EQ(item.Layout->FilledAreaCount(), empty + 1);
    // A full book takes no picture.
    EXPECT_EQ(list.FillLayoutItem(0, more), 0);
}

TEST_F(LayoutOrderTest, AProductWhosePackageIsGoneIsRefusedWithAMessage)
{
    SetUpOrder();
    InstallDemoLayouts();
    const TFormatSpecification* book = Product(QStringLiteral("fotobuecher/2.zip"));
    ASSERT_NE(book, nullptr);
    // The package is removed after the catalogue loaded it, so the product remains but its file is
    // gone.
    QFile::remove(book->PackageFile);
    TOrderList list(Settings, PictureOpener(160));
    // Records the messages shown to the user; exactly one is expected, naming the product.
    TScriptedAnswerer answers;
    EXPECT_FALSE(list.AddLayoutItem(book->Key, {Picture(QStringLiteral("x.jpg"))}));
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked.front().Text.contains(book->Name));
    // The refused item leaves no working folder behind in tmp.
    EXPECT_TRUE(QDir(DataFolder(QStringLiteral("tmp")))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty())
        << "no working folder is left";
}

} // namespace
