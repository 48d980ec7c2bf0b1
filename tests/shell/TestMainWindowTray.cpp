/*
 * Tests the picture tray beside the order list. With the dealer key CS_SHOWLAYOUTPOOLS, pictures
 * added to the window land in the tray, and become order items by a drag onto the list, a double
 * click or direct load. The fixture writes two formats, sizes the window to 1366x768 and stubs the
 * format question to always answer format 20 with 2 copies, counting each question. DropOnList
 * builds the tray's own drag data and sends entry, then drop, to the window. A parameterised suite
 * checks the layout in two languages and screen sizes, and a photo-book fixture turns tray
 * pictures into a single book item.
 */
#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutPackages.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "pictures/ui/UImagePool.h"
#include "shell/ui/UBasicMainWindow.h"
#include "shell/ui/UOrderControls.h"
#include "shell/ui/UOvoListView.h"
#include "templates/ULayoutInformation.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"
#include "UiTestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>

using namespace ovo;
using ovo::test::OvoTest;
using ovo::test::TScriptedAnswerer;

namespace {

// The demo dealer with the picture tray shown, two print formats.
class MainWindowTrayTest : public OvoTest {
protected:
    // The default key shows the tray; an empty string starts without it. The catalogue is reset
    // after Formate.inf is written, so the window reads the two formats.
    void Start(const QString& dealerKeys = QStringLiteral("CS_SHOWLAYOUTPOOLS=1\r\n"))
    {
        ovo::test::InstallQuietDemo(Env, dealerKeys);
        Individualization(true);
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/Formate.inf"),
                      "[INFO]\r\nshopname=Testlabor\r\ncurrency=EUR\r\n"
                      "[1]\r\nid=10\r\nname=10 x 15\r\nprice=0.3\r\nwidth=100\r\nheight=150\r\n"
                      "[2]\r\nid=20\r\nname=13 x 18\r\nprice=0.5\r\nwidth=130\r\nheight=180\r\n");
        ResetCatalogue();
        Window = std::make_unique<TDMainWindow>(QStringList{});
        Window->resize(1366, 768);
        Window->show();
        QApplication::processEvents();
        // Installed after the window is shown; from then on every format question returns key 20
        // with 2 copies and bumps FormatQuestions.
        Window->OrderList->ChooseFormat = [this]() -> std::optional<std::pair<QString, int>> {
            ++FormatQuestions;
            return std::make_pair(QStringLiteral("20"), 2);
        };
    }
    void TearDown() override
    {
        if (Window)
            Window->close();
        Window.reset();
    }
    // Files are named by size and index, so equal calls write the same paths again. For example,
    // two calls to Pictures(2) both give 300x200-0.jpg and 300x200-1.jpg, and Pictures(1, 200,
    // 400) gives 200x400-0.jpg.
    QStringList Pictures(int count, int width = 300, int height = 200)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << Env.Root() + QStringLiteral("/%1x%2-%3.jpg").arg(width).arg(height).arg(i);
            picture.save(files.last());
        }
        return files;
    }
    // A drag from the tray let go over the order list at that point of its viewport.
    void DropOnList(const QStringList& files, const QPoint& at)
    {
        // Each file is wrapped in a pool entry, and PoolDragData makes the mime data a drag from
        // the tray would carry.
        TImagePoolEntries entries;
        for (const QString& file : files)
            entries.append(std::make_shared<TImagePoolEntry>(file));
        const std::unique_ptr<QMimeData> data(PoolDragData(entries));
        // at is in viewport coordinates and is mapped to the window, because both events are sent
        // to the window itself. ASSERT in this void helper ends only the helper.
        const QPoint position = Window->ListView1->viewport()->mapTo(Window.get(), at);
        // A drop reaches the widget that accepted the drag's entry.
        QDragEnterEvent enter(position, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(position), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(Window.get(), &drop);
    }
    // A point 5 pixels inside the viewport's bottom-right corner, which the tests use as a spot
    // with no item under it.
    QPoint EmptyPartOfTheList() const
    {
        const QRect area = Window->ListView1->viewport()->rect();
        return area.bottomRight() - QPoint(5, 5);
    }

    std::unique_ptr<TDMainWindow> Window;
    int FormatQuestions = 0;
};

} // namespace

// With the tray on, three added pictures go into the tray and none into the order. The hint label
// is hidden while the tray is empty and shows text 25330 once it holds pictures. The German count
// label shows that new tray pictures start out selected.
TEST_F(MainWindowTrayTest, PicturesGoIntoTheTrayBesideTheOrder)
{
    Start();
    ASSERT_TRUE(Window->MainImagePool);
    EXPECT_TRUE(Window->MainImagePool->isVisible());
    EXPECT_FALSE(Window->NoPicsInfo->isVisible()) << "the empty tray tells its own hint";
    Window->AddPictures(Pictures(3));
    EXPECT_TRUE(Window->NoPicsInfo->isVisible());
    EXPECT_EQ(Window->NoPicsInfo->text(), Text(25330));
    EXPECT_EQ(Window->MainImagePool->Count(), 3);
    EXPECT_EQ(Window->OrderList->Count(), 0);
    EXPECT_EQ(Window->ImagePoolCount->text(), QStringLiteral("3 Bilder (3 ausgewählt)"));
    EXPECT_EQ(Window->MainImagePool->ArrangeMode(), 11);
}

// Without the key there is no tray object, and added pictures become order items directly.
TEST_F(MainWindowTrayTest, WithoutTheDealerKeyThereIsNoTray)
{
    Start(QString());
    EXPECT_EQ(Window->MainImagePool, nullptr);
    Window->AddPictures(Pictures(2));
    EXPECT_EQ(Window->OrderList->Count(), 2);
}

// With DirectLoad, pictures go into the tray and become items at once. The format question is
// asked once for both, and its answer of 20 with 2 copies applies to each item.
TEST_F(MainWindowTrayTest, DirectLoadTurnsNewPicturesIntoItemsAtOnce)
{
    Start();
    Window->Settings.Start.DirectLoad = true;
    Window->AddPictures(Pictures(2));
    EXPECT_EQ(FormatQuestions, 1);
    ASSERT_EQ(Window->OrderList->Count(), 2);
    EXPECT_EQ(Window->OrderList->Item(1).FormatKey, QStringLiteral("20"));
    EXPECT_EQ(Window->OrderList->Item(1).Copies, 2);
    EXPECT_EQ(Window->MainImagePool->Count(), 2);
}

// Three tray pictures dropped on empty list space ask for the format once and become three items
// in file order, each with 2 copies.
TEST_F(MainWindowTrayTest, DropOnEmptySpaceMakesItemsInTheChosenFormat)
{
    Start();
    const QStringList files = Pictures(3);
    Window->AddPictures(files);
    DropOnList(files, EmptyPartOfTheList());
    EXPECT_EQ(FormatQuestions, 1);
    ASSERT_EQ(Window->OrderList->Count(), 3);
    EXPECT_EQ(Window->OrderList->Item(2).PicturePath, files[2]);
    EXPECT_EQ(Window->OrderList->Item(0).Copies, 2);

    // Back onto the tray: nothing happens.
    const QPoint onTray = Window->ListView1->viewport()->mapFrom(
        Window.get(), Window->MainImagePool->mapTo(Window.get(), QPoint(5, 5)));
    DropOnList(files, onTray);
    EXPECT_EQ(Window->OrderList->Count(), 3);
}

// Both Pictures(2) calls write the same two files, which end up as two items. target refers to the
// item itself, so after one portrait is dropped on item 0 the checks see it changed in place. Its
// path and size change and its crop is recomputed, while its format stays.
TEST_F(MainWindowTrayTest, OnePictureDroppedOnAnItemReplacesItsPicture)
{
    Start();
    Window->AddPictures(Pictures(2));
    DropOnList(Pictures(2), EmptyPartOfTheList());
    ASSERT_EQ(Window->OrderList->Count(), 2);
    const QStringList portrait = Pictures(1, 200, 400);
    const TNodeStructure& target = Window->OrderList->Item(0);
    // Copied before the drop so the new crop can be compared with the old one.
    const TCropRect before = target.CropRect;
    Window->OrderList->Selected = {0};
    const QPoint onFirst =
        Window->ListView1->visualRect(Window->ListView1->model()->index(0, 0)).center();

    DropOnList(portrait, onFirst);
    EXPECT_EQ(Window->OrderList->Count(), 2);
    EXPECT_EQ(target.PicturePath, portrait[0]);
    EXPECT_EQ(target.PixelWidth, 200);
    EXPECT_EQ(target.PixelHeight, 400);
    EXPECT_NE(target.CropRect.Right, before.Right) << "a new default crop for the new picture";
    EXPECT_EQ(target.FormatKey, QStringLiteral("20"));

    // With two items selected, which one would change is unclear: the user is told.
    TScriptedAnswerer answers;
    Window->OrderList->Selected = {0, 1};
    DropOnList(Pictures(1, 640, 480), onFirst);
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(6004));
    EXPECT_EQ(target.PicturePath, portrait[0]);
}

// With pictures selected in the tray, PicturesRequested turns the selection (both, as new pictures
// start selected) into items. With nothing selected, the same signal opens the file chooser
// instead. The stub returns an empty list, so nothing more is added.
TEST_F(MainWindowTrayTest, DoubleClickOrdersTheSelectionOrAsksForFiles)
{
    Start();
    Window->AddPictures(Pictures(2));
    Q_EMIT Window->MainImagePool->PicturesRequested();
    EXPECT_EQ(Window->OrderList->Count(), 2);

    Window->MainImagePool->DeselectAll();
    bool asked = false;
    Window->OrderControls->ChooseFiles = [&](QWidget*, const QString&, const QString&) {
        asked = true;
        return QStringList();
    };
    Q_EMIT Window->MainImagePool->PicturesRequested();
    EXPECT_TRUE(asked);
}

namespace {

// A language code, which is also written to the LANG option, and the window size for one run.
struct TTrayLook {
    const char* Language;
    QSize Screen;
};

class TrayLookTest : public MainWindowTrayTest, public ::testing::WithParamInterface<TTrayLook> {
protected:
    // Landscapes and portraits of several colours, as a camera card would give them.
    QStringList Photos(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const bool portrait = i % 4 == 3;
            QImage photo(portrait ? 400 : 600, portrait ? 600 : 400, QImage::Format_RGB32);
            QPainter painter(&photo);
            QLinearGradient sky(0, 0, 0, photo.height());
            sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 160, 250));
            sky.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 120));
            painter.fillRect(photo.rect(), sky);
            painter.setBrush(QColor(255, 230, 120));
            painter.drawEllipse(QPoint(photo.width() / 3, photo.height() / 3), 50, 50);
            painter.end();
            files << Env.Root() + QStringLiteral("/IMG_%1.jpg").arg(4711 + i);
            photo.save(files.last());
        }
        return files;
    }
};

} // namespace

// For a language other than DE, that language's lang.def is copied into the data net folder. The
// LANG option is written and the language manager reset before Start, so the window comes up in
// that language. Fourteen photos go into the tray, the first three become items, and only tray
// item 4 is left selected. The count label must then read 14 pictures with 1 selected.
TEST_P(TrayLookTest, TrayAndOrderShareTheWindow)
{
    const QString language = QLatin1String(GetParam().Language);
    if (language != QLatin1String("DE")) {
        QFile texts(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.") + language);
        ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
        Env.WriteFile(QStringLiteral("home/Documents/My Ovo Files/net/lang.def"), texts.readAll());
    }
    TSettingsTree tree;
    tree.WriteString(QStringLiteral("Options"), QStringLiteral("LANG"), language);
    tree.Sync();
    ResetLanguageManager();
    Start();
    Window->resize(GetParam().Screen);
    QApplication::processEvents();

    const QStringList files = Photos(14);
    Window->AddPictures(files);
    DropOnList(files.mid(0, 3), EmptyPartOfTheList());
    Window->MainImagePool->DeselectAll();
    Window->MainImagePool->Items().Selection()->select(Window->MainImagePool->Items().index(4),
                                                       QItemSelectionModel::Select);
    QApplication::processEvents();

    EXPECT_EQ(Window->ImagePoolCount->text(), CountText(Text(1710), 14, 1));
    EXPECT_NE(Text(1710), QString());
    // A whole row of the tray and a few rows of the order are in sight.
    EXPECT_GE(Window->MainImagePool->viewport()->height(),
              Window->MainImagePool->CellSize().height());
    EXPECT_GE(Window->ListView1->viewport()->height(), 2 * Window->ListView1->CellSize().height());

    // Only when OVO_TRAY_SHOTS is set, a screenshot is saved there, e.g. tray-EN-1366x768.png.
    const QString folder = qEnvironmentVariable("OVO_TRAY_SHOTS");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        Window->grab().save(QStringLiteral("%1/tray-%2-%3x%4.png")
                                .arg(folder, language)
                                .arg(GetParam().Screen.width())
                                .arg(GetParam().Screen.height()));
    }
}

// Runs are named by language and width, giving DE_1366, EN_1366 and DE_1920, which are distinct as
// test names must be.
INSTANTIATE_TEST_SUITE_P(Languages, TrayLookTest,
                         ::testing::Values(TTrayLook{"DE", {1366, 768}},
                                           TTrayLook{"EN", {1366, 768}},
                                           TTrayLook{"DE", {1920, 1080}}),
                         [](const ::testing::TestParamInfo<TTrayLook>& info) {
                             return std::string(info.param.Language) + "_"
                                    + std::to_string(info.param.Screen.width());
                         });

namespace {

// The demo catalogue with its photo books, as an update leaves them in the data folder.
class MainWindowBookTest : public MainWindowTrayTest {
protected:
    // Start is not called here. The demo's photo-book archives are copied into the layouts folder,
    // the catalogue is reset and the window is built as in Start. Book is the key of a format with
    // LayoutKind 1 whose package ends in /1.zip; if several match, the last one in the catalogue
    // wins. The format stub then always answers Book with 1 copy.
    void StartWithBooks()
    {
        ovo::test::InstallQuietDemo(Env, QStringLiteral("CS_SHOWLAYOUTPOOLS=1\r\n"));
        Individualization(true);
        const QString from = QStringLiteral(OVO_SOURCE_DIR "/data/lab/layouts/fotobuecher/");
        for (const QString& name : QDir(from).entryList({QStringLiteral("*.zip")})) {
            const QString to = LayoutsFolder() + QStringLiteral("fotobuecher/") + name;
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(QFile::copy(from + name, to));
        }
        ResetCatalogue();
        Window = std::make_unique<TDMainWindow>(QStringList{});
        Window->resize(1366, 768);
        Window->show();
        QApplication::processEvents();
        for (const TFormatSpecification* format : Catalogue().Formats())
            if (format->LayoutKind == 1 && format->PackageFile.endsWith(QStringLiteral("/1.zip")))
                Book = format->Key;
        ASSERT_FALSE(Book.isEmpty());
        Window->OrderList->ChooseFormat = [this]() -> std::optional<std::pair<QString, int>> {
            return std::make_pair(Book, 1);
        };
    }
    QString Book;
};

} // namespace

// Four landscapes dropped on empty space become one book with four filled areas, a thumbnail and a
// positive total. Six portraits dropped on the book fill six more areas, giving 10.
TEST_F(MainWindowBookTest, TrayPicturesBecomeAPhotoBookAndMoreFillItsEmptyAreas)
{
    StartWithBooks();
    const QStringList first = Pictures(4, 640, 480);
    Window->AddPictures(first);
    DropOnList(first, EmptyPartOfTheList());
    ASSERT_EQ(Window->OrderList->Count(), 1) << "one book, not four prints";
    const TNodeStructure& book = Window->OrderList->Item(0);
    ASSERT_TRUE(book.Layout);
    EXPECT_EQ(book.Layout->FilledAreaCount(), 4);
    EXPECT_FALSE(book.Thumbnail.isNull());
    EXPECT_GT(Window->OrderList->Item(0).Total(), 0);

    const QPoint onBook =
        Window->ListView1->visualRect(Window->ListView1->model()->index(0, 0)).center();
    DropOnList(Pictures(6, 480, 640), onBook);
    EXPECT_EQ(Window->OrderList->Count(), 1);
    EXPECT_EQ(book.Layout->FilledAreaCount(), 10);

    // A broken file dropped on it takes no area and is named.
    {
        // A file that is not a picture raises one message naming it and fills no area.
        TScriptedAnswerer answers;
        const QString broken = Env.WriteFile(QStringLiteral("kaputt.jpg"), "no picture");
        DropOnList({broken}, onBook);
        ASSERT_EQ(answers.Asked.size(), 1);
        EXPECT_TRUE(answers.Asked[0].Text.contains(QStringLiteral("kaputt.jpg")));
        EXPECT_EQ(book.Layout->FilledAreaCount(), 10);
    }

    // A print format chosen for the book leaves it a book.
    Window->OrderList->Selected = {0};
    // Format 103 is applied to the selected book, yet the item keeps the book's format key.
    Window->OrderList->ApplyFormat(QStringLiteral("103"), 1, false);
    EXPECT_EQ(book.FormatKey, Book);

    // A duplicate is a book of its own.
    Window->OrderList->Selected = {0};
    // The duplicate gets its own layout object and working folder, yet holds the same 10 filled
    // areas. Its picture path is its layout file.
    Window->OrderList->DuplicateSelected();
    ASSERT_EQ(Window->OrderList->Count(), 2);
    const TNodeStructure& copy = Window->OrderList->Item(1);
    ASSERT_TRUE(copy.Layout);
    EXPECT_NE(copy.Layout.get(), book.Layout.get());
    EXPECT_NE(copy.Layout->WorkingFolder, book.Layout->WorkingFolder);
    EXPECT_EQ(copy.Layout->FilledAreaCount(), 10);
    EXPECT_EQ(copy.PicturePath, copy.Layout->LayoutFile);
    QApplication::processEvents();

    // Only when OVO_TRAY_SHOTS is set is a screenshot of the window with the books saved.
    const QString folder = qEnvironmentVariable("OVO_TRAY_SHOTS");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(Window->grab().save(folder + QStringLiteral("/main-window-book.png")));
    }
}
