/*
 * Tests for the command queue and the watched folder. Arguments are enqueued, and each WorkOffOne
 * call does one step against a TCommandTarget. TRecorder logs every call as a string, so a whole
 * run compares as a single list. The tests cover switches that clear, load orders, read list files
 * and folders; the grouping of pictures into batches; reentry and failure; the encodings of list
 * files; taking pictures from a watched folder; and expanding dropped folders.
 */
#include "shell/UCommandQueue.h"
#include "shell/UWatchFolder.h"

#include "TempEnvironment.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// OnRemove runs inside RemoveAllPictures, which lets a test reenter the queue or throw from there.
class TRecorder : public TCommandTarget {
public:
    void AddPictures(const QStringList& files) override
    {
        Calls << QStringLiteral("add ") + files.join(QLatin1Char('|'));
    }
    void RemoveAllPictures(bool ask) override
    {
        Calls << (ask ? QStringLiteral("clear") : QStringLiteral("forceclear"));
        if (OnRemove)
            OnRemove();
    }
    void PrepareOrderStore() override { Calls << QStringLiteral("orderstore"); }
    void LoadStoredOrder(const QString& file) override { Calls << QStringLiteral("load ") + file; }
    void BringToFront() override { Calls << QStringLiteral("front"); }

    QStringList Calls;
    std::function<void()> OnRemove;
};

QStringList WorkOffAll(TCommandQueue& queue, TRecorder& target)
{
    // "tick" marks the start of each WorkOffOne call, so the list shows what each step did. The
    // 100-step cap ends a queue that never drains instead of hanging.
    for (int tick = 0; tick < 100 && !queue.CommandQueue.isEmpty(); ++tick) {
        target.Calls << QStringLiteral("tick");
        queue.WorkOffOne(target);
    }
    return target.Calls;
}

} // namespace

TEST(CommandQueue, SwitchesAndTheirTicks)
{
    struct Case {
        QStringList Arguments;
        QStringList Calls;
        const char* Why;
    };
    const Case cases[] = {
        {{"a.jpg", "b.jpg", "c.jpg"},
         {"tick", "front", "add a.jpg|b.jpg|c.jpg"},
         "consecutive pictures are one batch in one tick"},
        {{"x.jpg", "/clear", "y.jpg"},
         {"tick", "clear", "tick", "front", "add x.jpg|y.jpg"},
         "clear goes to the head of the queue"},
        {{"a.jpg", "/forceclear"}, {"tick", "forceclear", "tick", "front", "add a.jpg"}, ""},
        {{"/lo= stored.ord ", "a.jpg"},
         {"tick", "load stored.ord", "front", "tick", "front", "add a.jpg"},
         "the value is trimmed"},
        {{"/i=list.txt", "/f=dir", "/LO=x"},
         {"tick", "front", "add /i=list.txt|/f=dir|/LO=x"},
         "the prefixes are case-sensitive"},
        {{"", "a.jpg"}, {"tick", "front", "add a.jpg"}, "an empty argument is ignored"},
        {{"/clear", "/forceclear"}, {"tick", "forceclear", "tick", "clear"}, "each at the head"},
    };
    for (const Case& c : cases) {
        TCommandQueue queue;
        for (const QString& argument : c.Arguments)
            queue.Enqueue(argument);
        TRecorder target;
        EXPECT_EQ(WorkOffAll(queue, target), c.Calls) << c.Why;
        EXPECT_TRUE(queue.PendingFiles.isEmpty());
    }
}

TEST(CommandQueue, InitAddsPendingFilesAndComesToFront)
{
    TCommandQueue queue;
    TRecorder target;
    queue.Init(target);
    queue.PendingFiles << QStringLiteral("p.jpg");
    queue.Init(target);
    // Init brings the window to the front even with nothing pending; pending files are added once
    // and then cleared.
    EXPECT_EQ(target.Calls, QStringList({"front", "add p.jpg", "front"}));
    EXPECT_TRUE(queue.PendingFiles.isEmpty());
}

TEST(CommandQueue, ReentryAndFailuresLeaveTheQueueWorking)
{
    TCommandQueue queue;
    queue.Enqueue(QStringLiteral("/clear"));
    queue.Enqueue(QStringLiteral("a.jpg"));
    TRecorder target;
    // A question dialog runs a nested event loop that fires the timer again.
    target.OnRemove = [&] { queue.WorkOffOne(target); };
    // The nested call during the clear must do nothing, so a.jpg stays queued and only "clear" is
    // logged.
    queue.WorkOffOne(target);
    EXPECT_EQ(target.Calls, QStringList({"clear"}));

    target.OnRemove = [] { throw std::runtime_error("dialog failed"); };
    queue.Enqueue(QStringLiteral("/clear"));
    // The exception from the target is expected to stay inside WorkOffOne and to leave Busy false,
    // so the next call still processes a.jpg.
    queue.WorkOffOne(target);
    EXPECT_FALSE(queue.Busy);
    queue.WorkOffOne(target);
    EXPECT_EQ(target.Calls.last(), "add a.jpg");
}

TEST_F(OvoTest, FolderSwitchTakesOnlyPictureFiles)
{
    for (const char* name : {"a.jpg", "~b.jpg", "c.jpeg", "d.TIF", "e.txt", "f", "sub/g.jpg",
                             "h.Png", "i.pcd", "j.HEIC", "k.avif", "l.webp", "m.jxl"})
        Env.WriteFile(QStringLiteral("pics/") + QLatin1String(name), "x");
    const QString folder = Env.Root() + QStringLiteral("/pics");
    // A link whose picture is gone is listed, so that adding it tells the user.
    ASSERT_TRUE(QFile::link(Env.Root() + QStringLiteral("/gone.jpg"), folder + "/e2.jpg"));

    // The expected list leaves out names starting with "~", the subfolder's file, e.txt, f and
    // also c.jpeg. Extensions match in any letter case, and the list comes back sorted.
    const QStringList expected = {folder + "/a.jpg",  folder + "/d.TIF",  folder + "/e2.jpg",
                                  folder + "/h.Png",  folder + "/i.pcd",  folder + "/j.HEIC",
                                  folder + "/k.avif", folder + "/l.webp", folder + "/m.jxl"};
    EXPECT_EQ(TCommandQueue::ReadFolder(folder), expected);

    TCommandQueue queue;
    queue.Enqueue(QStringLiteral("/F=") + folder);
    TRecorder target;
    queue.WorkOffOne(target);
    EXPECT_EQ(target.Calls, QStringList({"front", "add " + expected.join(QLatin1Char('|'))}));
    // A missing folder gives an empty list.
    EXPECT_TRUE(TCommandQueue::ReadFolder(Env.Root() + QStringLiteral("/none")).isEmpty());
}

TEST_F(OvoTest, ListSwitchReadsEveryLineInItsEncoding)
{
    // Lines end in CRLF or LF, and the empty line in between must be skipped.
    const QString paths = QString::fromUtf8("/p/ä.jpg\r\n/p/€ b.jpg\n\n/p/c.jpg");
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // Appends the raw UTF-16 code units, two bytes each, after the BOM.
    utf16.append(reinterpret_cast<const char*>(paths.utf16()), paths.size() * 2);
    // The same text in a single-byte encoding; the expected list shows what its bytes must decode
    // to.
    const QByteArray ansi = "/p/\xe4.jpg\r\n/p/\x80 b.jpg\n\n/p/c.jpg";
    const QStringList expected = {QString::fromUtf8("/p/ä.jpg"), QString::fromUtf8("/p/€ b.jpg"),
                                  QStringLiteral("/p/c.jpg")};

    for (const QByteArray& bytes : {utf16, paths.toUtf8(), "\xEF\xBB\xBF" + paths.toUtf8(), ansi})
        EXPECT_EQ(TCommandQueue::ReadListFile(Env.WriteFile(QStringLiteral("list.txt"), bytes)),
                  expected);
    EXPECT_TRUE(TCommandQueue::ReadListFile(Env.Root() + QStringLiteral("/missing")).isEmpty());

    TCommandQueue queue;
    // The space after /I= is trimmed before the list file is read.
    queue.Enqueue(QStringLiteral("/I= ") + Env.Root() + QStringLiteral("/list.txt"));
    TRecorder target;
    queue.WorkOffOne(target);
    EXPECT_EQ(target.Calls.last(), "add " + expected.join(QLatin1Char('|')));
}

TEST_F(OvoTest, WatchFolderTakesEachPictureOnce)
{
    for (const char* name : {"a.jpg", "~old.jpg", "b.TIF", "notes.txt"})
        Env.WriteFile(QStringLiteral("watch/") + QLatin1String(name), "x");
    const QString folder = Env.Root() + QStringLiteral("/watch");
    QList<QStringList> batches;
    TWatchFolder watch([&](const QStringList& files) { batches << files; });
    watch.Start(folder);
    EXPECT_TRUE(watch.Active());
    watch.Tick();
    ASSERT_EQ(batches.size(), 1);
    // Each picture is renamed with a "~" prefix and reported under its new name. ~old.jpg already
    // has the prefix and notes.txt is no picture, so neither is taken.
    EXPECT_EQ(batches[0], QStringList({folder + "/~a.jpg", folder + "/~b.TIF"}))
        << "one batch under the new names";
    EXPECT_TRUE(QFile::exists(folder + "/~a.jpg"));
    // The renamed files now carry the prefix, so the next Tick finds nothing.
    EXPECT_TRUE(watch.Tick().isEmpty()) << "a picture is taken once";
    EXPECT_TRUE(watch.Active());

    QDir(folder).removeRecursively();
    watch.Tick();
    EXPECT_FALSE(watch.Active()) << "a vanished folder ends watching";
    QDir().mkpath(folder);
    watch.Start(folder);
    // A vanished folder stops the watch, and Start does not bring it back even once the folder
    // exists again.
    EXPECT_FALSE(watch.Active()) << "until the next start of the program";

    TWatchFolder missing([](const QStringList&) {});
    missing.Start(Env.Root() + QStringLiteral("/none"));
    EXPECT_FALSE(missing.Active());
}

TEST_F(OvoTest, DroppedFoldersGiveTheirPictures)
{
    Env.WriteFile(QStringLiteral("drop/dir/a.jpg"), "x");
    Env.WriteFile(QStringLiteral("drop/dir/~b.jpg"), "x");
    Env.WriteFile(QStringLiteral("drop/dir/c.txt"), "x");
    const QString single = Env.WriteFile(QStringLiteral("drop/single.png"), "x");
    const QString dir = Env.Root() + QStringLiteral("/drop/dir");
    // A dropped folder is replaced by its pictures, leaving out ~b.jpg and c.txt. A dropped file
    // stays as it is, in its place in the list.
    EXPECT_EQ(ExpandDroppedPaths({dir, single}), QStringList({dir + "/a.jpg", single}));
}
