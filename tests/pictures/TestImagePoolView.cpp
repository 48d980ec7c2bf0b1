/*
 * Exercises the picture tray widget TImagePool through its public calls and through real key
 * events. It checks layout, painting, count labels, context menus, view modes, editing, error
 * reporting and drag data. Before each test the fixture switches the program's texts to the German
 * language file, so expected strings are built from Text() ids or written out in German.
 * Pictures() writes flat grey JPEG files into the temporary environment; most tests feed them to
 * AddPictures and then inspect Items(), the selection model or the menus from PopupFor. Tests that
 * measure geometry or pixels show the widget and call QApplication::processEvents first, so layout
 * and painting have happened.
 */
#include "pictures/ui/UImagePool.h"

#include "environment/LanguageManager.h"
#include "environment/UMessageDialog.h"

#include "CameraJpeg.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QKeyEvent>

#include <vips/vips8>

using namespace ovo;
using namespace ovo::test;

namespace {

class ImagePoolViewTest : public OvoTest {
protected:
    void SetUp() override
    {
        InstallQuietDemo(Env);
        // The German file must be copied over program/lang.def before ResetLanguageManager runs,
        // so that the reset loads the German texts the expectations compare against.
        QFile german(Env.ProgramDir() + QStringLiteral("/lang.def.DE"));
        ASSERT_TRUE(german.open(QIODevice::ReadOnly));
        Env.WriteFile(QStringLiteral("program/lang.def"), german.readAll());
        ResetLanguageManager();
        // ResetImageDirectory runs in both SetUp and TearDown, so no test sees image-directory
        // state left behind by another.
        ResetImageDirectory();
    }
    void TearDown() override { ResetImageDirectory(); }

    QStringList Pictures(int count, const QString& stem = QStringLiteral("p"))
    {
        // Every file gets the same bytes: a 300x200 three-band picture, all black plus 90, so flat
        // grey. The menu test relies on the 300x200 size.
        const QByteArray jpeg =
            JpegBytes(vips::VImage::black(300, 200, vips::VImage::option()->set("bands", 3)) + 90);
        QStringList files;
        for (int i = 0; i < count; ++i)
            files.append(Env.WriteFile(QStringLiteral("pictures/%1%2.jpg").arg(stem).arg(i), jpeg));
        return files;
    }

    // Pixels that are not the view's background in that part of it.
    int Inked(TImagePool& pool, const QRect& part)
    {
        // Grabs what the viewport last painted and compares each pixel with the palette's Base
        // colour. QRect bottom() and right() are inclusive, so QRect(300, 10, 280, 30) covers x
        // 300..579 and y 10..39, which is 8400 pixels.
        const QImage shot = pool.viewport()->grab().toImage();
        const QRgb background = pool.palette().color(QPalette::Base).rgb();
        int inked = 0;
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                inked += shot.pixel(x, y) != background;
        return inked;
    }

    static void Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        // sendEvent delivers synchronously, so the key's effect is visible on return without
        // another turn of the event loop.
        QApplication::sendEvent(&widget, &press);
    }

    static QStringList Visible(QMenu* menu)
    {
        QStringList shown;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return shown;
    }
};

} // namespace

TEST_F(ImagePoolViewTest, EmptyTrayShowsItsHintAndATrayWithPicturesDoesNot)
{
    TImagePool pool;
    pool.resize(600, 200);
    pool.show();
    // With no pictures a hint is painted beside the place of the first cell; more than 20
    // differing pixels in that region counts as text.
    const QRect rightOfTheFirstCell(300, 10, 280, 30);
    EXPECT_GT(Inked(pool, rightOfTheFirstCell), 20);

    pool.SetArrangeMode(1);
    pool.AddPicture(Pictures(1).first());
    // processEvents lets the added picture lay out and repaint before the region is grabbed again.
    QApplication::processEvents();
    EXPECT_EQ(Inked(pool, rightOfTheFirstCell), 0);
}

TEST_F(ImagePoolViewTest, LowTrayInModeElevenLaysOneRow)
{
    TImagePool pool;
    // Spacing and arrange mode are set before show and before any picture arrives, so the first
    // layout already uses them.
    pool.SetItemSpacing(QSize(5, 5));
    pool.SetArrangeMode(11);
    pool.resize(600, 100);
    pool.show();
    pool.AddPictures(Pictures(10));
    QApplication::processEvents();
    // In the 100-pixel-high tray all ten pictures share one row: ten columns of 83x83 cells, with
    // item 9 at the same height as item 0.
    EXPECT_EQ(pool.Columns(), 10);
    const QSize cell = pool.CellSize();
    EXPECT_EQ(cell, QSize(83, 83));
    EXPECT_EQ(pool.visualRect(pool.Items().index(9)).top(),
              pool.visualRect(pool.Items().index(0)).top());

    pool.resize(600, 400);
    QApplication::processEvents();
    // After the tray grows, the expected column count uses the cell size measured in the low tray.
    // Item number columns then opens the second row, below item 0 and at its left edge.
    const int columns = pool.viewport()->width() / cell.width();
    EXPECT_EQ(pool.Columns(), columns);
    EXPECT_GT(pool.visualRect(pool.Items().index(columns)).top(),
              pool.visualRect(pool.Items().index(0)).top());
    EXPECT_EQ(pool.visualRect(pool.Items().index(columns)).left(),
              pool.visualRect(pool.Items().index(0)).left());
}

TEST_F(ImagePoolViewTest, CountLabelsFollowAndAShortTextLeavesThemAlone)
{
    TImagePool pool;
    QLabel label;
    pool.RegisterCountLabel(&label);
    // The same label is registered twice; only its final text is checked.
    pool.RegisterCountLabel(&label);
    pool.AddPictures(Pictures(3));
    pool.DeselectAll();
    // Selecting through the selection model, not through a pool call, must still update the label.
    pool.Items().Selection()->select(pool.Items().index(1), QItemSelectionModel::Select);
    EXPECT_EQ(label.text(), CountText(Text(1710), 3, 1));
    EXPECT_EQ(label.text(), QStringLiteral("3 Bilder (1 ausgewählt)"));

    // Text 1710 is replaced with the two letters ab. After SelectAll the label still shows its
    // earlier German wording with one selected, not a text built from ab.
    Env.WriteFile(QStringLiteral("program/lang.def"), UnicodeFile(QStringLiteral("1710=ab\r\n")));
    ResetLanguageManager();
    pool.SelectAll();
    EXPECT_EQ(label.text(), QStringLiteral("3 Bilder (1 ausgewählt)"));
}

TEST_F(ImagePoolViewTest, ItemMenuShowsNameSizeAndCameraDataForOnePicture)
{
    TImagePool pool;
    const QStringList files = Pictures(2);
    pool.AddPictures(files);
    bool camera = false;
    // The filler adds a camera line only while camera is true and returns whether it added
    // anything. It captures camera by reference, so the later assignment takes effect.
    pool.SetExifFiller([&](const QString&, QMenu* menu) {
        if (camera)
            menu->addAction(QStringLiteral("Kamerahersteller: Testkamera"));
        return camera;
    });

    const QString remove = Text(6011);
    // AddPictures leaves both new pictures selected, and with two selected the menu offers only
    // removal.
    EXPECT_EQ(Visible(pool.PopupFor(0)), QStringList{remove}) << "two selected";

    pool.DeselectAll();
    pool.Items().Selection()->select(pool.Items().index(1), QItemSelectionModel::Select);
    // For one selected picture the menu adds a separator, Text(70) with the full path, and
    // Text(71) with the picture's 300x200 size.
    const QStringList single{remove, QStringLiteral("-"), Text(70) + QLatin1Char(' ') + files[1],
                             Text(71) + QStringLiteral(" 300x200")};
    EXPECT_EQ(Visible(pool.PopupFor(1)), single);
    camera = true;
    // Once the filler reports camera data, the expected list gains a separator and an entry shown
    // as Text(22252), not the filler's own action text.
    EXPECT_EQ(Visible(pool.PopupFor(1)), (single + QStringList{QStringLiteral("-"), Text(22252)}));

    pool.SetPictureEditor([](const QString&) { return QString(); });
    // mid(6) skips the four single-picture entries plus the separator and the Text(22252) entry. A
    // picture editor adds one more separator and Text(22251).
    EXPECT_EQ(Visible(pool.PopupFor(1)).mid(6), (QStringList{QStringLiteral("-"), Text(22251)}));

    // PopupFor(-1) asks for the empty-area menu, which this bare pool does not offer.
    EXPECT_EQ(pool.PopupFor(-1), nullptr) << "no empty-area menu without source and layout";
    pool.SetMenuMode(2);
    EXPECT_EQ(pool.PopupFor(0)->objectName(), QStringLiteral("ShortMenu"));
}

TEST_F(ImagePoolViewTest, KeysSelectAllAndRemoveTheSelection)
{
    TImagePool pool;
    pool.AddPictures(Pictures(4));
    pool.DeselectAll();
    pool.show();
    // Ctrl+A selects all four pictures. Delete, with only index 2 selected, then removes p2.jpg,
    // so p3.jpg moves up to index 2.
    Press(pool, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pool.Items().SelectedCount(), 4);
    pool.DeselectAll();
    pool.Items().Selection()->select(pool.Items().index(2), QItemSelectionModel::Select);
    Press(pool, Qt::Key_Delete);
    ASSERT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.Items().Entry(2)->DisplayName, QStringLiteral("p3.jpg"));
}

TEST_F(ImagePoolViewTest, MirrorAndLayoutModesShowOtherPictures)
{
    TImagePool main;
    main.AddPictures(Pictures(3));
    TImagePoolList layout;
    const QStringList placed = Pictures(2, QStringLiteral("layout"));
    // Each layout file is also added to main's own items, so main ends with five entries. Every
    // layout entry reuses main's first thumbnail.
    for (const QString& file : placed)
        layout.Add(*main.Items().AddPicture(file), main.ThumbnailBitmap(0));

    TImagePool form;
    form.SetSource(&main);
    form.SetLayoutList(&layout);
    EXPECT_NE(form.PopupFor(-1), nullptr);
    // View mode 1 mirrors the source's five entries; removing all of them there leaves the count
    // unchanged.
    form.SetViewMode(1);
    ASSERT_EQ(form.Count(), 5);
    form.SelectAll();
    form.RemoveSelected();
    EXPECT_EQ(form.Count(), 5) << "a mirror removes nothing";

    // View mode 2 shows the layout list: two entries, the second carrying its file name and
    // ImageIndex 1.
    form.SetViewMode(2);
    ASSERT_EQ(form.Count(), 2);
    EXPECT_EQ(form.Items().Entry(1)->FileName, placed[1]);
    EXPECT_EQ(form.Items().Entry(1)->ImageIndex, 1);
}

TEST_F(ImagePoolViewTest, EditedPictureJoinsTheTray)
{
    TImagePool pool;
    const QStringList files = Pictures(2);
    // With a single picture added, EditSelected works on files[0]. The path the editor returns is
    // added to the tray and ends the selected entries.
    pool.AddPictures({files[0]});
    QString edited;
    pool.SetPictureEditor([&](const QString& file) {
        edited = file;
        return files[1];
    });
    pool.EditSelected();
    EXPECT_EQ(edited, files[0]);
    ASSERT_EQ(pool.Count(), 2);
    EXPECT_EQ(pool.SelectedEntries().last()->FileName, files[1]);
}

TEST_F(ImagePoolViewTest, PicturesThatCannotBeReadAreToldInOneMessage)
{
    // TScriptedAnswerer records each message dialog asked for while it exists, with its text and
    // kind.
    TScriptedAnswerer answers;
    TImagePool pool;
    // Eight paths in all: six good ones, broken.jpg inserted at index 2 holding text bytes, and
    // gone.jpg appended without ever being written.
    QStringList files = Pictures(6);
    files.insert(2, Env.WriteFile(QStringLiteral("pictures/broken.jpg"), "broken"));
    files.append(Env.Root() + QStringLiteral("/pictures/gone.jpg"));
    pool.AddPictures(files);
    // Both bad files are skipped and reported together in one error message that starts with
    // Text(10010) and names each path.
    EXPECT_EQ(pool.Count(), 6);
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_TRUE(answers.Asked[0].Text.startsWith(Text(10010)));
    EXPECT_TRUE(answers.Asked[0].Text.contains(files[2]));
    EXPECT_TRUE(answers.Asked[0].Text.contains(files.last()));
    EXPECT_EQ(answers.Asked[0].Kind, mkError);
}

TEST_F(ImagePoolViewTest, DragCarriesTheFilesForUsAndForOtherPrograms)
{
    TImagePool pool;
    pool.AddPictures(Pictures(3));
    // PoolDragData takes the selected entries, which are all three after AddPictures; the
    // unique_ptr owns the returned mime data.
    const std::unique_ptr<QMimeData> data(PoolDragData(pool.SelectedEntries()));
    EXPECT_EQ(PoolDragFiles(data.get()).size(), 3);
    EXPECT_EQ(PoolDragFiles(data.get()).at(1), pool.Items().Entry(1)->FileName);
    ASSERT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls().at(2).toLocalFile(), pool.Items().Entry(2)->FileName);

    // Mime data carrying only the same URLs, as a desktop drop would, yields no files from
    // PoolDragFiles. The tray's own data must be present too.
    QMimeData desktop;
    desktop.setUrls(data->urls());
    EXPECT_TRUE(PoolDragFiles(&desktop).isEmpty()) << "files from the desktop are no tray drag";
}
