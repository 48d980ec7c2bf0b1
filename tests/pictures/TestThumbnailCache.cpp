/*
 * Tests for the thumbnail cache, which keeps pictures' thumbnails in the desktop's shared layout.
 * Thumbnails go under a cache folder in "normal" (up to 128 pixels) and "large" (up to 256 pixels)
 * subfolders, each file named by the MD5 of the source's file URI and tagged with Thumb:: text
 * keys. The tests cover storing and looking up, naming and keys, rejecting stale, foreign, broken
 * or oversized files, permissions, the off setting, refused sources, failed writes and stores from
 * several threads at once. The helpers build pictures whose pixels identify them and raw PNGs with
 * chosen keys, and they alter files behind the cache's back so its checks can be provoked.
 */
#include "pictures/UThumbnailCache.h"

#include "environment/USettings.h"

#include "TempEnvironment.h"
#include "TestHelpers.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sys/stat.h>

#include <atomic>
#include <thread>

using namespace ovo;
using namespace ovo::test;

namespace {

// Every pixel tells where it came from, so a lookup cannot pass with some other picture.
QImage Picture(int width, int height)
{
    // RGB32 has no alpha, so every pixel holds exactly the colour written. For example, pixel
    // (300, 5) gets qRgb(44, 5, 49), because 300 % 256 = 44 and 305 % 256 = 49.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    return image;
}

bool SamePixels(const QImage& a, const QImage& b)
{
    // Both sides are converted to RGB32 first, so a picture read back from PNG in another format
    // still matches when its pixel values agree.
    return a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

// The image is taken by value, so setting its text keys leaves the caller's image alone. Each key
// becomes a PNG text chunk, which lets a test fake a thumbnail written by another program with
// exactly the keys it chooses.
QByteArray Png(QImage image, const QList<std::pair<QString, QString>>& keys)
{
    for (const auto& [key, value] : keys)
        image.setText(key, value);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

// The open is not checked, so a file that cannot be opened reads as an empty array.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void Overwrite(const QString& path, const QByteArray& bytes)
{
    // Removing first recreates the path as a new regular file instead of truncating in place
    // whatever was there.
    QFile::remove(path);
    QFile file(path);
    // A fatal assertion in a void helper only returns from the helper, so the calling test still
    // goes on after it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void SetMTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // setFileTime needs an open file, which is why the file is opened here only to change its
    // modification time.
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

int Mode(const QString& path)
{
    struct stat info {};
    // Masks to the permission, setuid, setgid and sticky bits. The result is -1 when stat fails,
    // so a missing path never equals an expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Every file below the folder, temporaries included.
QStringList FilesBelow(const QString& folder)
{
    // Only the two size-class subfolders are listed, hidden and system entries included, so a
    // leftover temporary is counted too. Names come back prefixed with their subfolder, such as
    // "normal/x.png".
    QStringList files;
    for (const QString& sub : {QStringLiteral("normal"), QStringLiteral("large")})
        for (const QString& name : QDir(folder + QLatin1Char('/') + sub)
                                       .entryList(QDir::Files | QDir::Hidden | QDir::System))
            files << sub + QLatin1Char('/') + name;
    return files;
}

class ThumbnailCacheTest : public OvoTest {
protected:
    // The name is appended to the content, so no two source files have the same bytes.
    QString Source(const QString& name, const QByteArray& content = "picture bytes")
    {
        return Env.WriteFile(QStringLiteral("pictures/") + name, content + name.toUtf8());
    }

    // The folder is asked for on every call, so it follows the environment as it is at that
    // moment.
    QString Folder() const { return TThumbnailCache::ThumbnailFolder(); }

    TSettings Settings;
    // Settings is declared before Cache, so it is built first and is still there when Cache is
    // built from it.
    TThumbnailCache Cache{Settings};
};

} // namespace

TEST_F(ThumbnailCacheTest, StoredThumbnailComesBackFromItsSizeClass)
{
    // Given is the size handed to Store, Class the folder it must land in and Kept the size a
    // lookup in that class must return. The cases sit on both sides of the 128 limit; 1000x500 is
    // shrunk to fit 256, giving 256x128.
    struct Case {
        QSize Given;
        TThumbnailSize Class;
        QSize Kept;
    } cases[] = {
        {{128, 96}, TThumbnailSize::Normal, {128, 96}},
        {{40, 70}, TThumbnailSize::Normal, {40, 70}},
        {{129, 100}, TThumbnailSize::Large, {129, 100}},
        {{192, 256}, TThumbnailSize::Large, {192, 256}},
        {{1000, 500}, TThumbnailSize::Large, {256, 128}},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1x%2.jpg").arg(c.Given.width()).arg(c.Given.height());
        SCOPED_TRACE(name.toStdString());
        const QString source = Source(name);
        const QImage given = Picture(c.Given.width(), c.Given.height());
        // The third argument is the size of the whole picture, and it must come back with every
        // lookup.
        ASSERT_TRUE(Cache.Store(source, given, QSize(3000, 2000)));

        const TThumbnailSize other =
            c.Class == TThumbnailSize::Normal ? TThumbnailSize::Large : TThumbnailSize::Normal;
        EXPECT_TRUE(QFileInfo::exists(TThumbnailCache::ThumbnailPath(source, c.Class)));
        EXPECT_FALSE(QFileInfo::exists(TThumbnailCache::ThumbnailPath(source, other)));

        const QImage found = Cache.Lookup(source, c.Class);
        ASSERT_EQ(found.size(), c.Kept);
        // When the cache had to shrink the picture, the test expects the same smooth scaling it
        // does here, pixel for pixel.
        const QImage expected = c.Kept == c.Given ? given
                                                  : given.scaled(c.Kept, Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation);
        EXPECT_TRUE(SamePixels(found, expected));
        EXPECT_EQ(TThumbnailCache::PictureSize(found), QSize(3000, 2000));

        // A larger class serves a smaller one; a smaller one is never blown up.
        const QImage normal = Cache.Lookup(source, TThumbnailSize::Normal);
        ASSERT_FALSE(normal.isNull());
        // A large thumbnail answering a normal lookup is scaled down to a longest side of at most
        // 128. For example, 192x256 gives 96x128.
        EXPECT_LE(std::max(normal.width(), normal.height()), 128);
        EXPECT_EQ(TThumbnailCache::PictureSize(normal), QSize(3000, 2000));
        if (c.Class == TThumbnailSize::Normal) {
            // A normal thumbnail must not be enlarged to answer a large lookup, so that lookup
            // finds nothing.
            EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Large).isNull());
        }
    }

    const QString bare = Source(QStringLiteral("bare.jpg"));
    // Stored without a picture size, so the lookup must report an empty QSize.
    ASSERT_TRUE(Cache.Store(bare, Picture(64, 64)));
    EXPECT_EQ(TThumbnailCache::PictureSize(Cache.Lookup(bare, TThumbnailSize::Normal)), QSize())
        << "no picture size when none was given";
}

TEST_F(ThumbnailCacheTest, FileNameIsTheMd5OfTheEncodedUriAndTheKeysAreTheDesktops)
{
    // The root is plain letters and punctuation that need no encoding; what lies below it is
    // written out by hand.
    const QString root = Env.Root();
    // The root needs no percent-encoding, so the expected URI can be built by plain concatenation.
    // Below it, space becomes %20, ä becomes %C3%A4, ü becomes %C3%BC, # becomes %23 and % becomes
    // %25.
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9/._-]+$")).match(root).hasMatch());
    const QString source =
        Env.WriteFile(QString::fromUtf8("Fotos München/Bär #1 100%.jpg"), "not really a picture");
    const QByteArray uri =
        "file://" + root.toUtf8() + "/Fotos%20M%C3%BCnchen/B%C3%A4r%20%231%20100%25.jpg";
    EXPECT_EQ(TThumbnailCache::FileUri(source), uri);
    // The ".." and "." steps must resolve to the same URI, so one file never gets two thumbnail
    // names.
    const QString roundabout = root + QString::fromUtf8("/x/../Fotos München/./Bär #1 100%.jpg");
    EXPECT_EQ(TThumbnailCache::FileUri(roundabout), uri) << "one name for one file";

    // The thumbnail's file name is the lowercase hex MD5 of the URI bytes plus ".png".
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
        + QStringLiteral(".png");
    ASSERT_TRUE(Cache.Store(source, Picture(100, 80)));
    const QString path = Env.Home() + QStringLiteral("/.cache/thumbnails/normal/") + name;
    ASSERT_TRUE(QFileInfo::exists(path));

    // Read back as any other program would, not through the cache.
    QImageReader reader(path, "png");
    const QImage written = reader.read();
    ASSERT_FALSE(written.isNull());
    const QFileInfo info(source);
    EXPECT_EQ(written.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
    // MTime is in whole seconds since the epoch, and Size is the source's length in bytes. The
    // optional image-width key is expected to be left out.
    EXPECT_EQ(written.text(QStringLiteral("Thumb::MTime")),
              QString::number(info.lastModified().toSecsSinceEpoch()));
    EXPECT_EQ(written.text(QStringLiteral("Thumb::Size")), QString::number(info.size()));
    EXPECT_FALSE(written.textKeys().contains(QStringLiteral("Thumb::Image::Width")));
}

TEST_F(ThumbnailCacheTest, ThumbnailFolderFollowsTheCacheHome)
{
    const QString home = Env.Home();
    // An empty CacheHome unsets XDG_CACHE_HOME. A trailing slash must not double the separator,
    // and a relative value is passed over as if unset, so the home's .cache is used.
    struct Case {
        QString CacheHome;
        QString Folder;
    } cases[] = {
        {home + QStringLiteral("/elsewhere/"), home + QStringLiteral("/elsewhere/thumbnails")},
        {QString(), home + QStringLiteral("/.cache/thumbnails")},
        {QStringLiteral("relative/cache"), home + QStringLiteral("/.cache/thumbnails")},
    };
    for (const Case& c : cases) {
        if (c.CacheHome.isEmpty())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", c.CacheHome.toUtf8());
        EXPECT_EQ(TThumbnailCache::ThumbnailFolder(), c.Folder) << c.CacheHome.toStdString();
    }
}

TEST_F(ThumbnailCacheTest, StaleAndForeignThumbnailsArePassedOver)
{
    const QString source = Source(QStringLiteral("a.jpg"));
    const QString other = Source(QStringLiteral("b.jpg"));
    const QImage picture = Picture(120, 90);
    const QString path = TThumbnailCache::ThumbnailPath(source, TThumbnailSize::Normal);

    // Touched: the picture may have changed.
    ASSERT_TRUE(Cache.Store(source, picture));
    // Moving the source's time 10 seconds forward makes the MTime key disagree, which marks the
    // thumbnail as stale.
    SetMTime(source, QFileInfo(source).lastModified().addSecs(10));
    EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());
    ASSERT_TRUE(Cache.Store(source, picture)) << "a stale thumbnail is replaced";
    EXPECT_TRUE(SamePixels(Cache.Lookup(source, TThumbnailSize::Normal), picture));

    // Rewritten to another length within the same second as before.
    const QDateTime mtime = QFileInfo(source).lastModified();
    Overwrite(source, "a longer picture than before");
    // Restoring the old time leaves only the length changed, so the Size key alone must reveal the
    // change.
    SetMTime(source, mtime);
    EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());

    // Another file's thumbnail under this file's name.
    ASSERT_TRUE(Cache.Store(other, Picture(50, 50)));
    // The other file's thumbnail carries the other file's URI key, which must not pass under this
    // file's name.
    Overwrite(path, ReadAll(TThumbnailCache::ThumbnailPath(other, TThumbnailSize::Normal)));
    EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());
    EXPECT_FALSE(Cache.Lookup(other, TThumbnailSize::Normal).isNull());

    // A writer that keeps only the two keys the desktop requires is trusted.
    const QFileInfo info(source);
    // No Size key is written here, so that key is treated as optional while URI and MTime are
    // required.
    Overwrite(path, Png(picture, {{QStringLiteral("Thumb::URI"),
                                   QString::fromLatin1(TThumbnailCache::FileUri(source))},
                                  {QStringLiteral("Thumb::MTime"),
                                   QString::number(info.lastModified().toSecsSinceEpoch())}}));
    EXPECT_TRUE(SamePixels(Cache.Lookup(source, TThumbnailSize::Normal), picture));

    // Without either of them it is not.
    Overwrite(path, Png(picture, {{QStringLiteral("Thumb::URI"),
                                   QString::fromLatin1(TThumbnailCache::FileUri(source))}}));
    EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());

    // With the source gone there is nothing to compare MTime with, so even a valid thumbnail is
    // not returned.
    QFile::remove(source);
    EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull()) << "no source, no thumbnail";
}

TEST_F(ThumbnailCacheTest, BrokenOrOversizedFilesAreIgnoredAndReplaced)
{
    const QString source = Source(QStringLiteral("c.jpg"));
    const QFileInfo info(source);
    const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("Thumb::URI"), QString::fromLatin1(TThumbnailCache::FileUri(source))},
        {QStringLiteral("Thumb::MTime"), QString::number(info.lastModified().toSecsSinceEpoch())},
    };
    const QByteArray good = Png(Picture(100, 100), keys);

    // Random hex compresses to about half: the text chunk alone is beyond any thumbnail.
    QByteArray noise(12 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : noise)
        c = "0123456789abcdef"[generator.bounded(16)];
    QList<std::pair<QString, QString>> padded = keys;
    padded.append({QStringLiteral("Comment"), QString::fromLatin1(noise)});
    const QByteArray huge = Png(Picture(100, 100), padded);
    ASSERT_GT(huge.size(), 5 * 1024 * 1024);
    // Qt still decodes this file to 100x100, so a lookup that rejects it must do so because of its
    // byte size, not because decoding fails.
    ASSERT_TRUE(QImage::fromData(huge, "png").size() == QSize(100, 100));

    struct Case {
        const char* Name;
        TThumbnailSize Class;
        QByteArray Bytes;
    } cases[] = {
        {"cut in half", TThumbnailSize::Normal, good.left(good.size() / 2)},
        {"cut before its end chunk", TThumbnailSize::Normal, good.chopped(12)},
        {"empty", TThumbnailSize::Normal, QByteArray()},
        {"no PNG", TThumbnailSize::Normal, QByteArray(4096, 'x')},
        {"too many bytes", TThumbnailSize::Normal, huge},
        {"too wide for normal", TThumbnailSize::Normal, Png(Picture(129, 20), keys)},
        {"too high for large", TThumbnailSize::Large, Png(Picture(20, 257), keys)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = TThumbnailCache::ThumbnailPath(source, c.Class);
        // Nothing has been stored in this test, so the class folder may not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        Overwrite(path, c.Bytes);
        EXPECT_TRUE(Cache.Lookup(source, c.Class).isNull());
        // For the large case this also checks that a rejected large file is not scaled down to
        // answer a normal lookup.
        EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());
        // Each case's file is removed so it cannot take part in the next case.
        QFile::remove(path);
    }

    // A pipe under the name would block a reader that opened it.
    const QString path = TThumbnailCache::ThumbnailPath(source, TThumbnailSize::Normal);
    // The lookup must come back empty without blocking on the pipe, and Store must then put a real
    // thumbnail in its place.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_TRUE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());
    ASSERT_TRUE(Cache.Store(source, Picture(100, 100)));
    EXPECT_TRUE(SamePixels(Cache.Lookup(source, TThumbnailSize::Normal), Picture(100, 100)));
}

TEST_F(ThumbnailCacheTest, FoldersAndFilesAreTheOwnersAlone)
{
    const QString source = Source(QStringLiteral("d.jpg"));
    ASSERT_TRUE(Cache.Store(source, Picture(100, 100)));
    // 100x100 goes to normal and 200x100 to large, so both class folders and files exist for the
    // mode checks.
    ASSERT_TRUE(Cache.Store(source, Picture(200, 100)));
    EXPECT_EQ(Mode(Folder()), 0700);
    EXPECT_EQ(Mode(Folder() + QStringLiteral("/normal")), 0700);
    EXPECT_EQ(Mode(Folder() + QStringLiteral("/large")), 0700);
    for (TThumbnailSize size : {TThumbnailSize::Normal, TThumbnailSize::Large})
        EXPECT_EQ(Mode(TThumbnailCache::ThumbnailPath(source, size)), 0600);
    // Exactly the two thumbnails must remain, with no temporaries left from writing them.
    EXPECT_EQ(FilesBelow(Folder()).size(), 2) << FilesBelow(Folder()).join(' ').toStdString();
}

TEST_F(ThumbnailCacheTest, SettingOffReadsAndWritesNothing)
{
    const QString source = Source(QStringLiteral("e.jpg"));
    TSettings off;
    off.Options.useThumbnailCache = false;
    const TThumbnailCache disabled(off);
    EXPECT_FALSE(disabled.Enabled());
    EXPECT_FALSE(disabled.Store(source, Picture(100, 100)));
    // No Store has succeeded yet in this test, so the folder must not exist at all; the disabled
    // cache has not even created folders.
    EXPECT_FALSE(QFileInfo::exists(Folder()));

    ASSERT_TRUE(Cache.Store(source, Picture(100, 100)));
    // The thumbnail now exists on disk, yet the disabled cache still does not read it.
    EXPECT_TRUE(disabled.Lookup(source, TThumbnailSize::Normal).isNull());
}

TEST_F(ThumbnailCacheTest, NothingIsStoredForThumbnailsOrWhatIsNoFile)
{
    const QString source = Source(QStringLiteral("f.jpg"));
    ASSERT_TRUE(Cache.Store(source, Picture(100, 100)));
    const QString thumbnail = TThumbnailCache::ThumbnailPath(source, TThumbnailSize::Normal);
    const QStringList before = FilesBelow(Folder());

    // Also when reached through a link from outside.
    const QString link = Env.Root() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(Folder(), link));
    // Refused paths are the thumbnail itself, the same thumbnail reached through a linked folder,
    // a file that does not exist and a directory. Each must return false and leave the listing
    // unchanged.
    for (const QString& path :
         {thumbnail, link + QStringLiteral("/normal/") + QFileInfo(thumbnail).fileName(),
          Env.Root() + QStringLiteral("/missing.jpg"), Env.Root()})
        EXPECT_FALSE(Cache.Store(path, Picture(100, 100))) << path.toStdString();
    EXPECT_EQ(FilesBelow(Folder()), before);
    // A null image is refused even for a valid source.
    EXPECT_FALSE(Cache.Store(source, QImage()));
}

TEST_F(ThumbnailCacheTest, FailedWriteKeepsTheOldThumbnailWhole)
{
    const QString source = Source(QStringLiteral("g.jpg"));
    ASSERT_TRUE(Cache.Store(source, Picture(100, 100)));
    const QString path = TThumbnailCache::ThumbnailPath(source, TThumbnailSize::Normal);
    const QByteArray old = ReadAll(path);
    {
        TFullDisk full(256);
        // The store must fail while TFullDisk is in scope.
        EXPECT_FALSE(Cache.Store(source, Picture(120, 120)));
    }
    // The earlier thumbnail must be byte for byte unchanged, so a failed write may not touch the
    // file in place.
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(FilesBelow(Folder()).size(), 1) << "no temporary left behind";
}

TEST_F(ThumbnailCacheTest, ThumbnailsStoredAtOnceIntoAnEmptyCacheAllArrive)
{
    // Pictures of a batch are stored from several threads; the first ones make the folders.
    constexpr int Rounds = 20, Threads = 6;
    const QImage thumbnail = Picture(128, 96);
    for (int round = 0; round < Rounds; ++round) {
        // The cache folder is removed every round, so the threads race each time to create the
        // same folders.
        QDir(Folder()).removeRecursively();
        QStringList sources;
        for (int i = 0; i < Threads; ++i)
            sources << Source(QStringLiteral("r%1-%2.jpg").arg(round).arg(i));
        std::vector<std::thread> storing;
        std::atomic<int> stored = 0;
        for (const QString& source : std::as_const(sources))
            storing.emplace_back([&, source] { stored += Cache.Store(source, thumbnail); });
        for (std::thread& thread : storing)
            thread.join();
        // Every one of the Threads stores must succeed; a lost race to create a folder would show
        // as a lower count.
        ASSERT_EQ(stored.load(), Threads) << "round " << round;
        for (const QString& source : std::as_const(sources))
            EXPECT_FALSE(Cache.Lookup(source, TThumbnailSize::Normal).isNull());
    }
}
