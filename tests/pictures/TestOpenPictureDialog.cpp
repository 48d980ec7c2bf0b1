// The picture open dialog's preview pane: which picture it shows for a selection, that it reads
// off the user-interface thread without ever showing a stale picture, that it never stops the
// user with a message box, and that the program asks for pictures with it.
#include "pictures/ui/UOvoOpenPictureDialog.h"

#include "environment/LanguageManager.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UQtTranslations.h"
#include "pictures/UImagingToolkit.h"
#include "shell/ui/UOrderControls.h"

#include "CameraJpeg.h"
#include "OrderListFixture.h"
#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSemaphore>
#include <QThread>

#include <vips/vips8>

#include <functional>
#include <ostream>
#include <vector>

using namespace ovo;
using namespace ovo::test;
using vips::VImage;

namespace {

// Each colour has one channel above 150 and the other two below 90, so ColourAt reads Green as
// 'g', Red as 'r' and Blue as 'b' even after JPEG has shifted the values a little.
const std::vector<double> Green{30, 200, 30};
const std::vector<double> Red{220, 20, 20};
const std::vector<double> Blue{20, 20, 220};

// A black three-band picture with each band scaled by 1 and offset by the colour comes out exactly
// that colour; it is cast to 8 bits and tagged sRGB so the JPEG encoder takes the bands as RGB.
VImage Flat(int width, int height, const std::vector<double>& colour)
{
    return VImage::black(width, height, VImage::option()->set("bands", 3))
        .linear({1.0, 1.0, 1.0}, colour)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Top half red, bottom half blue: where the halves end up shows how the picture was turned.
VImage Halves(int width, int height)
{
    // With an odd height, red gets the rounded-down half and blue the rest: a height of 101 gives
    // 50 red rows over 51 blue ones, which still add up to the full height.
    return Flat(width, height / 2, Red)
        .join(Flat(width, height - height / 2, Blue), VIPS_DIRECTION_VERTICAL);
}

// A camera's JPEG: a green picture with a red stored preview.
QByteArray Camera(int width, int height, int stampWidth, int stampHeight, int orientation = 1)
{
    // The cases below expect the stamp's shape to decide what the pane shows: a 150x100 stamp of a
    // 3000x2000 picture has its shape and is shown, while a 100x150 or 120x120 stamp of the same
    // picture makes the dialog decode the whole picture.
    return WithStamp(JpegBytes(Flat(width, height, Green)),
                     JpegBytes(Flat(stampWidth, stampHeight, Red)), orientation);
}

// The colour the pane shows at that point: 'r', 'g', 'b', or '-' for none of them.
char ColourAt(const QImage& image, QPoint point)
{
    // A channel counts as strong above 150, and the other two must stay below 90; anything
    // between, such as the pane's empty background or a blurred edge, gives '-'.
    const QColor colour = image.pixelColor(point);
    if (colour.red() > 150 && colour.green() < 90 && colour.blue() < 90)
        return 'r';
    if (colour.green() > 150 && colour.red() < 90 && colour.blue() < 90)
        return 'g';
    if (colour.blue() > 150 && colour.red() < 90 && colour.green() < 90)
        return 'b';
    return '-';
}

// Lets events run until the condition holds; false when it never does (a hang, not a speed).
bool WaitUntil(const std::function<bool()>& done)
{
    // Polls in short steps of up to 20 ms of events and a 2 ms sleep, which leaves time for the
    // reading thread; after 60 seconds it gives up and returns false.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // One last pass delivers what the step that met the condition posted, such as a repaint,
    // before the caller grabs the pane.
    QCoreApplication::processEvents();
    return true;
}

// Copies the language file for the code from the source tree into the temporary program folder and
// then calls Manager; an ASSERT failure here only leaves this helper, so callers go on running.
void UseLanguage(const TTempEnvironment& env, const char* code)
{
    QFile file(QStringLiteral(OVO_SOURCE_DIR "/data/lab/lang.def.") + QLatin1String(code));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    env.WriteFile(QStringLiteral("program/lang.def"), file.readAll());
    Manager("DEF", true);
}

// The dialog as a user sees it, on a folder of pictures written before it opens.
class TDialogDriver {
public:
    // PreviewShown is connected before show() so no preview is missed; View and Model stay null
    // when the child named "listView" or its file system model is not found, and then Ready is
    // false.
    TDialogDriver(const QString& folder, int entries)
        : Dialog(nullptr, folder)
    {
        QObject::connect(&Dialog, &TOvoOpenPictureDialog::PreviewShown, &Dialog,
                         [this](const QString& name) { Shown.append(name); });
        Dialog.show();
        View = Dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        Model = View ? qobject_cast<QFileSystemModel*>(View->model()) : nullptr;
        // Selecting before the folder is read would race the model's own filling.
        Ready =
            Model && WaitUntil([&] { return Model->rowCount(Model->index(folder)) == entries; });
    }
    // View and Model point into Dialog and are not owned, so they are only used while this driver
    // lives.
    ~TDialogDriver() { Dialog.hide(); }

    // As clicking the first name and control-clicking the others.
    void Select(const QStringList& paths)
    {
        // The view in use takes the focus, as with a click.
        for (QAbstractItemView* view : Dialog.findChildren<QAbstractItemView*>())
            if (view->isVisible() && view->selectionModel() == View->selectionModel())
                view->setFocus();
        // ClearAndSelect for the first path and Select for the rest, each with Rows, so the whole
        // row is selected; the current index ends on the last path, which
        // SeveralSelectedPreviewTheFirst relies on.
        QItemSelectionModel* selection = View->selectionModel();
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        for (const QString& path : paths) {
            const QModelIndex index = Model->index(path);
            // An invalid index means the model has not listed the path; the ASSERT leaves Select
            // early, with the earlier paths already selected.
            ASSERT_TRUE(index.isValid()) << path.toStdString();
            selection->setCurrentIndex(index, flags | QItemSelectionModel::Rows);
            flags = QItemSelectionModel::Select;
        }
    }
    bool Settled() const
    {
        // True once the dialog reports no reading pending, within WaitUntil's 60 seconds.
        return WaitUntil([this] { return !Dialog.PreviewPending(); });
    }
    QString Label() const { return Dialog.PictureLabel->text(); }
    QString Panel() const { return Dialog.PaintPanel->text(); }
    // grab() renders the pane as it is now, so the colours checked are the ones a user would see.
    QImage Pane() const { return Dialog.PaintBox->grab().toImage(); }
    char CentreColour() const
    {
        const QImage pane = Pane();
        return ColourAt(pane, pane.rect().center());
    }

    // Declared first, so it is built before the pointers below are found in it.
    TOvoOpenPictureDialog Dialog;
    QAbstractItemView* View = nullptr;
    QFileSystemModel* Model = nullptr;
    bool Ready = false;
    QStringList Shown; // every name the pane was filled for, in order
};

class OpenPictureDialogTest : public OvoTest {
protected:
    // The program runs in German, so the dialog's own texts are compared with the German strings;
    // each test writes its pictures into the "Bilder" folder under the temporary root.
    void SetUp() override
    {
        UseLanguage(Env, "DE");
        Folder = Env.Root() + QStringLiteral("/Bilder");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    // EXPECT rather than ASSERT lets the helper still return the path; a failed write marks the
    // test failed and the dialog then sees a short or missing file.
    QString Write(const QString& name, const QByteArray& bytes) const
    {
        const QString path = Folder + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    }
    int Entries() const
    {
        // Files and folders alike, without "." and "..": the row count the driver waits for before
        // it selects anything, so it is called after every write.
        return int(QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    }

    QString Folder;
};

} // namespace

// Each case takes DecodeCount before the selection: a difference of 0 means the stored preview was
// shown, and 1 means the whole picture was decoded. The label gives width and height as the user
// sees them.
TEST_F(OpenPictureDialogTest, PreviewFollowsThePreviewRuleAndShowsThePictureUpright)
{
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        QString Label;
        char Centre;     // red: the stored preview; green: the whole picture
        int FullDecodes; // of the whole picture
    };
    const std::vector<TCase> cases{
        {"landscape camera picture", Camera(3000, 2000, 150, 100), " (3000x2000)", 'r', 0},
        {"preview turned in camera", Camera(3000, 2000, 100, 150), " (3000x2000)", 'g', 1},
        {"square preview of a landscape", Camera(3000, 2000, 120, 120), " (3000x2000)", 'g', 1},
        {"no stored preview", JpegBytes(Flat(900, 600, Green)), " (900x600)", 'g', 1},
        {"portrait picture", Camera(2000, 3000, 100, 150), " (2000x3000)", 'r', 0},
        // Stored landscape, to be shown as a portrait: width and height as the user sees them.
        {"turned by its orientation", Camera(3000, 2000, 150, 100, 6), " (2000x3000)", 'r', 0},
    };
    QStringList paths;
    for (size_t i = 0; i < cases.size(); ++i)
        paths << Write(QStringLiteral("case%1.jpg").arg(i), cases[i].Bytes);

    TDialogDriver driver(Folder, Entries());
    ASSERT_TRUE(driver.Ready);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        const int decodes = DecodeCount();
        driver.Select({paths[qsizetype(i)]});
        ASSERT_TRUE(driver.Settled());
        EXPECT_EQ(driver.Dialog.PreviewedFile(), paths[qsizetype(i)]);
        EXPECT_EQ(driver.Label(), cases[i].Label);
        EXPECT_EQ(driver.Panel(), QString()) << "a picture, not a caption";
        EXPECT_EQ(driver.CentreColour(), cases[i].Centre);
        EXPECT_EQ(DecodeCount() - decodes, cases[i].FullDecodes);
    }
}

// Halves(600, 400) is stored red over blue; orientation 6 turns it to 400x600, so the stored top
// ends up on the right. Points 10 pixels right and left of centre are then red and blue, and
// points 40 pixels above and below it share a colour.
TEST_F(OpenPictureDialogTest, OrientationTurnsThePictureClockwiseAsTheCameraWasHeld)
{
    // Orientation 6: the stored top row is the picture's right-hand side.
    const QString path =
        Write(QStringLiteral("turned.jpg"),
              WithStamp(JpegBytes(Halves(600, 400)), JpegBytes(Halves(150, 100)), 6));
    TDialogDriver driver(Folder, Entries());
    ASSERT_TRUE(driver.Ready);
    driver.Select({path});
    ASSERT_TRUE(driver.Settled());
    EXPECT_EQ(driver.Label(), " (400x600)");
    const QImage pane = driver.Pane();
    const QPoint centre = pane.rect().center();
    EXPECT_EQ(ColourAt(pane, centre + QPoint(10, 0)), 'r');
    EXPECT_EQ(ColourAt(pane, centre - QPoint(10, 0)), 'b');
    EXPECT_EQ(ColourAt(pane, centre + QPoint(0, 40)), ColourAt(pane, centre - QPoint(0, 40)))
        << "the halves lie side by side";
}

TEST_F(OpenPictureDialogTest, FoldersNothingAndVanishedFilesShowAnEmptyPane)
{
    // The gone file is written before the dialog opens, so Entries counts it and the model lists
    // it; it is removed only once the driver is Ready, so it stays listed while it is missing on
    // disk.
    const QString picture = Write(QStringLiteral("a.jpg"), Camera(600, 400, 150, 100));
    const QString folder = Folder + QStringLiteral("/Urlaub");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString vanished = Write(QStringLiteral("gone.jpg"), Camera(600, 400, 150, 100));
    TDialogDriver driver(Folder, Entries());
    ASSERT_TRUE(driver.Ready);
    // PreviewFile is called directly for the vanished file, since the model's row for it cannot be
    // relied on once it is gone.
    ASSERT_TRUE(QFile::remove(vanished));

    EXPECT_EQ(driver.Label(), "Grafik:") << "as the dialog opens";
    EXPECT_EQ(driver.Panel(), "(Leer)");

    const std::vector<std::pair<const char*, std::function<void()>>> empties{
        {"a folder", [&] { driver.Select({folder}); }},
        {"nothing", [&] { driver.View->selectionModel()->clearSelection(); }},
        {"a file that is gone", [&] { driver.Dialog.PreviewFile(vanished); }},
    };
    for (const auto& [what, choose] : empties) {
        SCOPED_TRACE(what);
        // Each case starts from a red picture in the pane, so an empty pane afterwards proves the
        // old picture was cleared rather than never drawn.
        driver.Select({picture});
        ASSERT_TRUE(driver.Settled());
        ASSERT_EQ(driver.CentreColour(), 'r');
        choose();
        ASSERT_TRUE(driver.Settled());
        EXPECT_EQ(driver.Label(), Text(25320));
        EXPECT_EQ(driver.Panel(), Text(25321));
        EXPECT_EQ(driver.CentreColour(), '-') << "the previous picture is gone";
    }
}

TEST_F(OpenPictureDialogTest, BrokenFilesAreReportedInThePaneWithoutAMessageBox)
{
    // Starts from a valid JPEG; per the JPEG scan header, the component count is four bytes after
    // the scan marker and each component's table byte sits at scan+6+2*component, and every one of
    // them is overwritten with the same value.
    QByteArray undecodable = JpegBytes(Flat(600, 400, Green));
    // A sound header whose scan asks for Huffman tables the file lacks: no decoder gets pixels.
    const qsizetype scan = undecodable.indexOf(QByteArray("\xff\xda", 2));
    for (int component = 0; component < uchar(undecodable[scan + 4]); ++component)
        undecodable[scan + 6 + 2 * component] = '\x33';
    const QString good = Write(QStringLiteral("good.jpg"), Camera(600, 400, 150, 100));
    // Plain text, a file with valid headers but no pixels to decode, and an empty file.
    const QStringList broken{
        Write(QStringLiteral("text.jpg"), "not a picture at all"),
        Write(QStringLiteral("pixels.jpg"), undecodable),
        Write(QStringLiteral("empty.jpg"), QByteArray()),
    };
    // The answerer records any question put to the user and the runner counts modal dialogs; both
    // stay at zero when errors are shown only in the pane.
    TScriptedAnswerer answerer;
    int modals = 0;
    SetModalRunner([&modals](QDialog&) {
        ++modals;
        return int(QDialog::Rejected);
    });
    TDialogDriver driver(Folder, Entries());
    ASSERT_TRUE(driver.Ready);
    for (const QString& path : broken) {
        SCOPED_TRACE(path.toStdString());
        // The good picture is shown first each time, so the error has to replace a picture and not
        // just an empty pane.
        driver.Select({good});
        ASSERT_TRUE(driver.Settled());
        driver.Select({path});
        ASSERT_TRUE(driver.Settled());
        EXPECT_EQ(driver.Label(), Text(25320));
        EXPECT_EQ(driver.Panel(), Text(10010) + QLatin1Char('\n') + Text(25322));
        EXPECT_FALSE(driver.Dialog.PaintPanel->toolTip().isEmpty()) << "the reason, for support";
        EXPECT_EQ(driver.CentreColour(), '-');
    }
    // The runner is set back to one that captures nothing, so no later dialog reaches the local
    // counter after this test ends.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(answerer.Asked.isEmpty());
    EXPECT_EQ(modals, 0);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(window) && window->isVisible());
}

// The slow reading is held until the quick one has been selected, so the slow result arrives after
// a newer selection and must be dropped.
TEST_F(OpenPictureDialogTest, OnlyTheLastSelectionIsShownWhenReadingsOverlap)
{
    const QString slow = Write(QStringLiteral("slow.jpg"), JpegBytes(Flat(600, 400, Green)));
    const QString quick = Write(QStringLiteral("quick.jpg"), Camera(900, 600, 150, 100));
    TDialogDriver driver(Folder, Entries());
    ASSERT_TRUE(driver.Ready);

    // The first reading is held until the second selection is made.
    QSemaphore started;
    QSemaphore gate;
    // Reader is swapped for a wrapper that blocks only for the slow file and then calls the real
    // ReadPreview.
    driver.Dialog.Reader = [&](const QString& name, int side) {
        if (name == slow) {
            started.release();
            // Bounded: on the test's own thread nobody else could open the gate.
            gate.tryAcquire(1, 60000);
        }
        return TOvoOpenPictureDialog::ReadPreview(name, side);
    };
    // Opens the gate on any way out of the test, such as a failed ASSERT, so the blocked reader
    // does not wait its full 60 seconds while the dialog is torn down.
    struct TOpenGate {
        QSemaphore& Gate;
        ~TOpenGate() { Gate.release(); }
    } openAtEnd{gate};

    driver.Select({slow});
    // started is released inside the reader; if the reader ran on the test thread, Select would
    // block in it until the gate timed out.
    ASSERT_TRUE(started.tryAcquire(1, 60000)) << "read on another thread";
    driver.Select({quick});
    gate.release();
    ASSERT_TRUE(driver.Settled());
    // The PreviewShown signal is waited for on its own, in addition to Settled.
    ASSERT_TRUE(WaitUntil([&] { return driver.Shown.contains(quick); }));
    // The quick file has a red stored preview, so the red centre comes from the quick reading and
    // not the green slow one.
    EXPECT_EQ(driver.Shown, QStringList({quick})) << "the held reading came too late to show";
    EXPECT_EQ(driver.Label(), " (900x600)");
    EXPECT_EQ(driver.CentreColour(), 'r');

    // Walking quickly over several pictures with the real reader ends on the last one.
    driver.Shown.clear();
    driver.Dialog.Reader = &TOvoOpenPictureDialog::ReadPreview;
    // Three selections with no waiting between them: only the last, slow.jpg, may reach the pane,
    // and it is shown once, green, since it has no stored preview.
    for (const QString& path : {slow, quick, slow})
        driver.Select({path});
    ASSERT_TRUE(driver.Settled());
    EXPECT_EQ(driver.Shown, QStringList({slow}));
    EXPECT_EQ(driver.Label(), " (600x400)");
    EXPECT_EQ(driver.CentreColour(), 'g');
}

TEST_F(OpenPictureDialogTest, SeveralSelectedPreviewTheFirst)
{
    // The names sort the other way round, so "a-second" is listed first; the preview therefore
    // follows the order of selection, not the order in the list.
    const QString first = Write(QStringLiteral("b-first.jpg"), Camera(600, 400, 150, 100));
    const QString second = Write(QStringLiteral("a-second.jpg"), JpegBytes(Flat(500, 400, Green)));
    TDialogDriver driver(Folder, Entries());
    ASSERT_TRUE(driver.Ready);
    driver.Select({first, second}); // the second is now the current one
    ASSERT_TRUE(driver.Settled());
    EXPECT_EQ(driver.Dialog.PreviewedFile(), first);
    EXPECT_EQ(driver.Label(), " (600x400)");
    EXPECT_EQ(driver.CentreColour(), 'r');

    // Once the first is deselected, only the second remains selected and the pane moves to it.
    driver.View->selectionModel()->select(
        driver.Model->index(first), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    ASSERT_TRUE(driver.Settled());
    EXPECT_EQ(driver.Dialog.PreviewedFile(), second);
    EXPECT_EQ(driver.Label(), " (500x400)");
}

TEST(OpenPictureDialogSize, FitsTheScreenAndGrowsOnLargeOnes)
{
    struct TCase {
        QSize Available;
        QSize Expected;
    };
    // For a 1024-wide screen, nine tenths is 921.6 and the width becomes 921; at 640x440 the
    // designed 720x400 is larger than the screen and is still kept.
    const std::vector<TCase> cases{
        {{1366, 728}, {1160, 600}}, // a laptop with a task bar
        {{1280, 680}, {1152, 600}},
        {{1024, 728}, {921, 600}},   // never past nine tenths of the screen
        {{2560, 1400}, {1280, 700}}, // half of a large screen
        {{640, 440}, {720, 400}},    // never below the designed size
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TOvoOpenPictureDialog::FittingSize(c.Available), c.Expected)
            << c.Available.width() << "x" << c.Available.height();
}

TEST_F(OpenPictureDialogTest, DefaultFilterOffersEveryLoadablePicture)
{
    // Built without a folder or filter, it offers the default filter and German texts, because of
    // the fixture's language.
    TOvoOpenPictureDialog offered;
    EXPECT_EQ(offered.nameFilters().join(QStringLiteral(";;")),
              LoadableFilter(Text(620), Text(621)));
    EXPECT_EQ(offered.windowTitle(), "Bilder laden");
    EXPECT_EQ(offered.fileMode(), QFileDialog::ExistingFiles);
    // The preview pane is a widget of the Qt dialog itself, which a native file dialog would not
    // contain.
    EXPECT_TRUE(offered.testOption(QFileDialog::DontUseNativeDialog));

    // A filter passed in replaces the default one completely.
    TOvoOpenPictureDialog own(nullptr, Folder, QStringLiteral("JPEG (*.jpg)"));
    EXPECT_EQ(own.nameFilters(), QStringList({"JPEG (*.jpg)"}));
}

namespace {

class AskForPicturesTest : public OrderListFixture {
protected:
    // The fixture starts with this dealer key set to 0.
    QString DealerKeys() const override { return QStringLiteral("CS_SUPPORTTWAININTERFACE=0\r\n"); }
};

} // namespace

TEST_F(AskForPicturesTest, OrderControlsAskWithThePreviewDialog)
{
    const QString folder = Env.Root() + QStringLiteral("/Bilder");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString picture = folder + QStringLiteral("/a.jpg");
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Camera(600, 400, 150, 100));
    file.close();
    // The folder the order controls are expected to open the dialog in.
    Settings.Start.StdAppDir = folder;

    TOrderControls controls(*List, Settings);
    QObject::connect(&controls, &TOrderControls::PicturesChosen, &controls,
                     [this](const QStringList& files) { List->AddPictures(files); });
    QString label;
    // In place of running the dialog: selects the picture, previews it, waits for the reading and
    // keeps the label, then accepts. Any other dialog is rejected.
    SetModalRunner([&](QDialog& shown) {
        auto* dialog = qobject_cast<TOvoOpenPictureDialog*>(&shown);
        if (!dialog)
            return int(QDialog::Rejected);
        dialog->selectFile(picture);
        dialog->PreviewFile(picture);
        WaitUntil([dialog] { return !dialog->PreviewPending(); });
        label = dialog->PictureLabel->text();
        return int(QDialog::Accepted);
    });
    // The label is only read inside the runner, while the dialog exists; accepting should reach
    // PicturesChosen, which adds the picture to the list.
    controls.addBtnClick();
    // Reset because the runner above captures locals by reference.
    SetModalRunner([](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_EQ(label, " (600x400)");
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->Item(0).PicturePath, picture);
}

namespace {

// What one language is expected to show in the dialog, taken from the program's and Qt's
// translations.
struct TShotLanguage {
    const char* Code;
    const char* Picture; // the label's caption
    const char* Empty;
    const char* Title;
    const char* Broken; // the pane's message for a file that is no picture
};

// Lets gtest print the parameter by its code alone.
void PrintTo(const TShotLanguage& language, std::ostream* out)
{
    *out << language.Code;
}

class OpenPictureDialogLanguageTest : public OpenPictureDialogTest,
                                      public ::testing::WithParamInterface<TShotLanguage> {};

// A picture with something to see: a sky over a meadow, with its stored preview.
QByteArray Landscape(int width, int height)
{
    // y is the row divided by the height, running from 0 at the top towards 1.
    const VImage y = VImage::xyz(width, height)[1] / double(height);
    // At the top the sky is (60, 110, 190), and at y = 0.62 it has lightened to about (190, 206,
    // 230).
    const VImage sky = y.linear({210, 155, 65}, {60, 110, 190});
    // At y = 0.62 the meadow starts at about (91, 167, 58) and darkens to (45, 110, 35) at the
    // bottom.
    const VImage meadow = y.linear({-120, -150, -60}, {165, 260, 95});
    const VImage picture =
        (y < 0.62)
            .ifthenelse(sky, meadow)
            .cast(VIPS_FORMAT_UCHAR)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The stamp is 160 pixels wide with the same shape: 1800x1200 scales by 160/1800 to 160x107.
    return WithStamp(JpegBytes(picture), JpegBytes(picture.resize(160.0 / width)));
}

} // namespace

// With OVO_DIALOG_SHOTS set to a folder, the dialog is also saved there as a picture, on a
// screen of 1366 x 768.
TEST_P(OpenPictureDialogLanguageTest, PaneSpeaksTheProgramsLanguage)
{
    const TShotLanguage& language = GetParam();
    const QString shots = qEnvironmentVariable("OVO_DIALOG_SHOTS");
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Rerunning is done only when pictures are wanted; without OVO_DIALOG_SHOTS the test runs on
    // whatever screen there is.
    if (!shots.isEmpty() && screen && screen->size() != QSize(1366, 768)) {
        // The screen is fixed when the process starts: this test again, in one of that size.
        const QString config = Env.WriteFile(
            QStringLiteral("screen.json"),
            R"({"screens": [{"name": "shot", "x": 0, "y": 0, "width": 1366, "height": 768,)"
            R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        // The child runs only this test, and Qt's offscreen platform is given the 1366x768 screen;
        // since the child's screen already has that size, it takes the normal path below, and its
        // output goes to this process's channels.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + config);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // For this parameterised test the suite and test names include the instance and the
        // language code, so the filter picks out this one language.
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=%1.%2")
                 .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }

    // The program's language file and Qt's own translations both have to change, since the dialog
    // mixes texts from the two.
    UseLanguage(Env, language.Code);
    InstallQtTranslations(QLatin1String(language.Code));
    // The folder is filled to look lived-in for the saved picture: long names, a portrait picture,
    // a broken file and a subfolder.
    Write(QStringLiteral("IMG_20240817_153012.jpg"), Camera(6000, 4000, 160, 107));
    const QString shown =
        Write(QStringLiteral("Urlaub Ostsee 2024 - Sonnenuntergang am Strand von Zingst.jpg"),
              Landscape(1800, 1200));
    Write(QStringLiteral("Familienfeier_Oma_90_Geburtstag_Kaffeetafel.jpg"),
          Camera(4000, 6000, 107, 160));
    Write(QStringLiteral("DSC_0042.JPG"), Camera(3000, 2000, 150, 100));
    const QString broken = Write(QStringLiteral("Scan_0007.jpg"), "cut off on a full disk");
    ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("/Hochzeit Anna und Jonas")));

    {
        // The block ends the driver, and with it the dialog, before Qt's translations are set back
        // to English for later tests.
        TDialogDriver driver(Folder, Entries());
        ASSERT_TRUE(driver.Ready);
        EXPECT_EQ(driver.Dialog.windowTitle(), language.Title);
        EXPECT_EQ(driver.Label(), language.Picture);
        EXPECT_EQ(driver.Panel(), language.Empty);
        driver.Select({shown});
        ASSERT_TRUE(driver.Settled());
        EXPECT_EQ(driver.Label(), " (1800x1200)");
        // Does nothing without OVO_DIALOG_SHOTS; otherwise saves the whole dialog as
        // open-picture-dialog-<code><suffix>.png.
        const auto shoot = [&](const char* suffix) {
            if (shots.isEmpty())
                return;
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(driver.Dialog.grab().save(
                QStringLiteral("%1/open-picture-dialog-%2%3.png")
                    .arg(shots, QLatin1String(language.Code), QLatin1String(suffix))));
        };
        shoot("");
        driver.Select({broken});
        ASSERT_TRUE(driver.Settled());
        EXPECT_EQ(driver.Panel(), language.Broken);
        shoot("-unreadable");
    }
    InstallQtTranslations(QStringLiteral("EN"));
}

// The broken-file message is two lines joined by a line break, as the panel shows it; the tests
// are named after each language code.
INSTANTIATE_TEST_SUITE_P(Languages, OpenPictureDialogLanguageTest,
                         ::testing::Values(TShotLanguage{"DE", "Grafik:", "(Leer)", "Bilder laden",
                                                         "Das Bild konnte nicht geöffnet werden:\n"
                                                         "Ungültiges Stream-Format"},
                                           TShotLanguage{"EN", "Picture:", "(Empty)",
                                                         "Load pictures",
                                                         "The picture could not be opened:\n"
                                                         "Invalid stream format"}),
                         [](const auto& info) { return std::string(info.param.Code); });
