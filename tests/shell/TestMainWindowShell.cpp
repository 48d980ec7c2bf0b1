/*
 * Tests the main window's shell duties on the demo catalogue: command-line arguments queued at
 * first show, clean-up on close, drops of files and folders, scanning, and the question before
 * closing. A recording observer stands in for the command target and writes each call as a string.
 * Tests can then compare the call sequence as one list. SetUp only installs the quiet demo; each
 * test builds its own window with the arguments it needs.
 */
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "platform/UFolders.h"
#include "shell/ui/UBasicMainWindow.h"
#include "shell/ui/UOrderControls.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QUrl>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Each override appends one entry; for example AddPictures({"a.jpg", "b.jpg"}) records "add
// a.jpg|b.jpg".
class TObserver : public TCommandTarget {
public:
    void AddPictures(const QStringList& files) override { Calls << "add " + files.join('|'); }
    void RemoveAllPictures(bool) override { Calls << "clear"; }
    void PrepareOrderStore() override { Calls << "orderstore"; }
    void LoadStoredOrder(const QString& file) override { Calls << "load " + file; }
    void BringToFront() override { Calls << "front"; }
    QStringList Calls;
};

// Windows start on the demo catalogue, with nothing to ask at start.
class MainWindowTest : public OvoTest {
protected:
    void SetUp() override { ovo::test::InstallQuietDemo(Env); }
};

} // namespace

// The constructor queues nothing. At first show the observer hears only "orderstore", Timer1
// starts at 500 ms, and the two arguments leave 4 entries in the queue. Hiding and showing again
// does not add them a second time.
TEST_F(MainWindowTest, MainWindowQueuesItsOwnCommandLineOnFirstShow)
{
    TDMainWindow window({QStringLiteral("a.jpg"), QStringLiteral("/lo=x.ord")});
    TObserver observer;
    window.SetCommandObserver(&observer);
    EXPECT_TRUE(window.Commands.CommandQueue.isEmpty());
    window.show();
    EXPECT_EQ(observer.Calls, QStringList({"orderstore"}));
    EXPECT_TRUE(window.Timer1.isActive());
    EXPECT_EQ(window.Timer1.interval(), 500);
    window.hide();
    window.show();
    EXPECT_EQ(window.Commands.CommandQueue.size(), 4) << "queued once, not on every show";
}

// Files are planted in the temporary folders, the net folder and Orders before the window starts.
// After close the temporary folders are empty. Net keeps only the catalogue and the two files this
// test did not write, and the stored order survives.
TEST_F(MainWindowTest, ClosingEmptiesTheTemporaryFoldersAndStopsTheQueue)
{
    const QString data = QStringLiteral("home/Documents/My Ovo Files/");
    for (const char* file :
         {"PCSFiles/1.jpg", "Temp/a/b.jpg", "Tmp/c.txt", "tmp/staging.xml", "net/update.inf",
          "net/UpdateF.inf", "net/UpdateH.inf", "net/test.txt", "net/Formate.inf", "Orders/1.ord"})
        Env.WriteFile(data + QLatin1String(file), "x");

    TDMainWindow window(QStringList{});
    TObserver observer;
    window.SetCommandObserver(&observer);
    window.show();
    window.close();

    const QString root = UserDataFolder();
    for (const char* folder : {"PCSFiles", "Temp", "Tmp", "tmp"})
        EXPECT_TRUE(QDir(root + QLatin1String(folder)).isEmpty()) << folder;
    EXPECT_EQ(QDir(root + QStringLiteral("net")).entryList(QDir::Files),
              QStringList({"Formate.inf", "Haendler.inf", "lang.def"}));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("Orders/1.ord")));

    // Once closed, the timer is stopped and late arguments and init messages are dropped: neither
    // the queue nor the observer sees them.
    EXPECT_TRUE(window.ClosingFlag);
    EXPECT_FALSE(window.Timer1.isActive());
    window.ReceiveArgument(QStringLiteral("late.jpg"));
    window.ReceiveInit();
    EXPECT_TRUE(window.Commands.CommandQueue.isEmpty()) << "nothing is taken once closing";
    EXPECT_TRUE(observer.Calls.isEmpty());
}

// The dropped folder holds a.jpg, b.png and ~skip.jpg, and single.jpg is dropped beside it. Three
// items result, so the "~" file is left out. Item 0 is a.jpg with its real width and a thumbnail,
// and no message is asked.
TEST_F(MainWindowTest, DroppedFoldersAndFilesBecomeOrderItems)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    for (const char* name : {"drop/a.jpg", "drop/b.png", "drop/~skip.jpg", "single.jpg"}) {
        const QString path = Env.Root() + QLatin1Char('/') + QLatin1String(name);
        // The drop folder must exist before the picture is saved into it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(picture.save(path));
    }
    TDMainWindow window(QStringList{});
    window.show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Env.Root() + QStringLiteral("/drop")),
                  QUrl::fromLocalFile(Env.Root() + QStringLiteral("/single.jpg"))});
    ovo::test::TScriptedAnswerer answers;
    // A drop reaches the window that accepted the drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // The drop is sent only after the window has accepted the drag's entry.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    EXPECT_TRUE(answers.Asked.isEmpty());
    ASSERT_EQ(window.OrderList->Count(), 3);
    EXPECT_EQ(window.OrderList->Item(0).DisplayName, "a.jpg");
    EXPECT_EQ(window.OrderList->Item(0).PixelWidth, 300);
    EXPECT_FALSE(window.OrderList->Item(0).Thumbnail.isNull());
    window.close();
}

// Skipped when the SANE test backend is not present. ChooseSource is replaced so the "test:0"
// device is picked without a dialog. The scanned page is saved as Temp/Scan1.jpg under the program
// folder and added like a picture. The expected sizes match 80/25.4*50 ≈ 157.5 and 100/25.4*50 ≈
// 196.9 with the fractions dropped.
TEST_F(MainWindowTest, ScannedPageIsOpenedLikeAnyPicture)
{
    ovo::test::TSaneTestBackend sane;
    if (!sane.Available())
        GTEST_SKIP() << ovo::test::TSaneTestBackend::Missing;
    TDMainWindow window(QStringList{});
    window.show();
    window.OrderControls->ChooseSource = [](QWidget*, const std::vector<TScanSource>&) {
        return std::make_optional(QByteArray("test:0"));
    };
    ovo::test::TScriptedAnswerer answers;
    window.OrderControls->MenuItem2Click();
    EXPECT_TRUE(answers.Asked.isEmpty());
    ASSERT_EQ(window.OrderList->Count(), 1);
    const TNodeStructure& item = window.OrderList->Item(0);
    EXPECT_EQ(item.PicturePath, ProgramFolder() + QStringLiteral("Temp/Scan1.jpg"));
    // The test backend's page: 80 x 100 mm at 50 dpi.
    EXPECT_EQ(QSize(item.PixelWidth, item.PixelHeight), QSize(157, 196));
    EXPECT_FALSE(item.Thumbnail.isNull());
    window.close();
}

// With CS_ASKBEFORECLOSE=1, an order with a picture asks text 6050 before closing. Answering No
// keeps the window open with ClosingFlag unset, and Yes closes it.
TEST_F(MainWindowTest, AskBeforeClosingAnOrderWithPictures)
{
    ovo::test::InstallQuietDemo(Env, QStringLiteral("CS_ASKBEFORECLOSE=1\r\n"));
    Individualization(true);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = Env.Root() + QStringLiteral("/a.png");
    ASSERT_TRUE(picture.save(file));

    // One answerer spans both windows, so Asked counts the questions of the empty one too.
    ovo::test::TScriptedAnswerer answers;
    {
        TDMainWindow empty(QStringList{});
        empty.show();
        EXPECT_TRUE(empty.close());
        EXPECT_TRUE(answers.Asked.isEmpty()) << "an empty order closes without a question";
    }
    TDMainWindow window(QStringList{});
    window.show();
    window.AddPictures({file});
    ASSERT_EQ(window.OrderList->Count(), 1);
    answers.Answer = mrNo;
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.ClosingFlag);
    ASSERT_EQ(answers.Asked.size(), 1);
    EXPECT_EQ(answers.Asked[0].Text, Text(6050));
    answers.Answer = mrYes;
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(window.ClosingFlag);
}
