/*
 * Tests for TZipArchive that build small archives with WriteZip inside the test's temporary folder
 * and then check what extraction and reading do. Extraction is checked by listing every file below
 * a case folder, so a refused entry must leave no file in the target and none beside it. A link
 * planted in the target must not be written through. Reading is checked by index, by name without
 * regard to case, against a size bound and with or without the right password.
 */
#include "foundation/UZipArchive.h"

#include "TempEnvironment.h"
#include "ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>


#include <set>
#include <string>
#include <vector>

using namespace ovo;

namespace {

using TEntry = ovo::test::TZipEntry;
using ovo::test::WriteZip;

// Returns an empty array when the file cannot be opened, so a missing file compares equal to empty
// content.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file or link below the folder, links not followed.
std::set<std::string> FilesBelow(const QString& folder)
{
    std::set<std::string> files;
    // System and Hidden widen the listing so that special files and dot files written by an
    // extraction are counted too.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(folder).relativeFilePath(it.next()).toStdString());
    return files;
}

// An empty subclass that gives these tests their own suite name while keeping OvoTest's Env.
class ZipArchiveTest : public ovo::test::OvoTest {};

struct TNameCase {
    const char* Name; // "ABS": an absolute path into the case's folder
    // The entry is stored as a link rather than a plain file; "link" is the only such case and it
    // must be refused.
    bool SymLink;
    const char* Tree; // where ExtractAll puts it below the target; nullptr: refused
};

// The one entry-name check decides; nothing lands beside the target.
TEST_F(ZipArchiveTest, EntryNamesThatCouldLeaveTheFolderAreRefused)
{
    // Plain, nested and "./"-prefixed names are accepted, the last landing as "top.txt"; parent
    // steps, absolute paths, drive letters, backslashes and links are refused.
    const TNameCase cases[] = {
        {"plain.txt", false, "plain.txt"}, {"a/b.txt", false, "a/b.txt"},
        {"./top.txt", false, "top.txt"},   {"../x", false, nullptr},
        {"a/../../b", false, nullptr},     {"ABS", false, nullptr},
        {"C:\\x", false, nullptr},         {"C:x", false, nullptr},
        {"\\lead", false, nullptr},        {"a\\b", false, nullptr},
        {"link", true, nullptr},
    };
    int number = 0;
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own folder (case1, case2, ...) so that leftovers of one case cannot
        // pass or fail another.
        const QString work = Env.Root() + QStringLiteral("/case%1").arg(++number);
        // "ABS" becomes an absolute path inside the case folder, so an accepted entry would show
        // up as work/abs in the listing.
        const QByteArray name = qstrcmp(c.Name, "ABS") == 0
                                    ? QFile::encodeName(work + QStringLiteral("/abs"))
                                    : QByteArray(c.Name);
        const QString zip = work + QStringLiteral("/t.zip");
        ASSERT_TRUE(WriteZip(zip, {{name, "content", c.SymLink}}));
        const TZipArchive archive(zip);
        // EntrySegments having a value must match what ExtractAll does, so the name check and the
        // extraction agree.
        EXPECT_EQ(archive.EntrySegments(0).has_value(), c.Tree != nullptr);

        EXPECT_EQ(archive.ExtractAll(work + QStringLiteral("/tree")), c.Tree != nullptr);

        // Only the archive and an accepted file may exist: "../x" from work/tree would land at
        // work/x and "a/../../b" at work/b, both of which would show up here.
        std::set<std::string> expected{"t.zip"};
        if (c.Tree)
            expected.insert("tree/" + std::string(c.Tree));
        EXPECT_EQ(FilesBelow(work), expected);
    }
}

TEST_F(ZipArchiveTest, APlantedLinkIsNeverWrittenThrough)
{
    const QString victim = Env.WriteFile(QStringLiteral("outside/victim.txt"), "original");
    const QString target = Env.Root() + QStringLiteral("/target");
    QDir().mkpath(target);
    // A link sits at the path the entry names and points outside the target.
    ASSERT_TRUE(QFile::link(victim, target + QStringLiteral("/plain.txt")));
    const QString zip = Env.Root() + QStringLiteral("/t.zip");
    ASSERT_TRUE(WriteZip(zip, {{"plain.txt", "overwritten"}}));

    const TZipArchive archive(zip);
    // Extraction fails rather than follow the link; the victim keeps its text and the link is not
    // replaced.
    EXPECT_FALSE(archive.ExtractAll(target));
    EXPECT_EQ(ReadAll(victim), "original");
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/plain.txt")).isSymLink());
}

// Layout packages look their header up without regard to case and within a bound; the lab's
// answers are read with the vendor as password.
TEST_F(ZipArchiveTest, EntriesAreReadByIndexOrNameWithinTheBoundAndPassword)
{
    const QString zip = Env.Root() + QStringLiteral("/t.zip");
    // The second entry is encrypted with the password "4711"; the first has a mixed-case name.
    ASSERT_TRUE(WriteZip(zip, {{"Layout.XML", "0123456789"}, {"vi.xml", "secret", false, "4711"}}));

    const TZipArchive plain(zip);
    ASSERT_TRUE(plain.IsOpen());
    EXPECT_EQ(plain.Count(), 2);
    // "layout.xml" finds "Layout.XML" at index 0; a name with no match gives -1.
    EXPECT_EQ(plain.IndexOf(QStringLiteral("layout.xml")), 0);
    EXPECT_EQ(plain.IndexOf(QStringLiteral("missing.xml")), -1);
    EXPECT_EQ(plain.Read(QStringLiteral("layout.xml"), 10), QByteArray("0123456789"));
    // The bound is the largest size accepted: ten bytes pass a bound of 10, and a bound of 9 gives
    // no value rather than a cut-off read.
    EXPECT_EQ(plain.Read(QStringLiteral("layout.xml"), 9), std::nullopt) << "one byte too many";
    EXPECT_EQ(plain.Read(1), std::nullopt) << "no password";
    // Index 2 is past the last entry, since Count is 2.
    EXPECT_EQ(plain.Read(2), std::nullopt);
    EXPECT_EQ(TZipArchive(zip, QStringLiteral("4711")).Read(1), QByteArray("secret"));
    EXPECT_EQ(TZipArchive(zip, QStringLiteral("0815")).Read(1), std::nullopt);

    // A missing archive is not open, has no entries, reads nothing and makes no target folder.
    const TZipArchive missing(Env.Root() + QStringLiteral("/none.zip"));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_EQ(missing.Read(0), std::nullopt);
    EXPECT_FALSE(missing.ExtractAll(Env.Root() + QStringLiteral("/never")));
    EXPECT_FALSE(QFileInfo::exists(Env.Root() + QStringLiteral("/never")));
}

} // namespace
