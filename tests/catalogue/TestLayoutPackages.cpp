/*
 * Tests that zip packages in a product family's layout folder are loaded as products, and that
 * ExtractPackage unpacks an archive. LayoutXml builds a layout document from a THeader. AddPackage
 * zips it with a picture into the books folder, and Load passes the fixed Family to
 * LoadLayoutPackages. The load tests cover translated names, versions, the ".basics" side file
 * used as a header cache, OriginalFile lookups, folder escapes, package numbers, layout list
 * entries and broken archives. The extraction tests check that entries which would land outside
 * the target are refused while the others are still written.
 */
#include "catalogue/ULayoutPackages.h"
#include "environment/LanguageManager.h"
#include "foundation/PXmlModel.h"

#include "TempEnvironment.h"
#include "ZipWriter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>


#include <set>
#include <string>
#include <vector>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

using TEntry = ovo::test::TZipEntry;
using ovo::test::WriteZip;

// The Specification header of one test layout. Every unset field becomes an empty element, and
// Version defaults to "1" so that a package is kept unless a test changes it.
struct THeader {
    THeader(const QString& id, const QString& name = QString(), const QString& level1 = QString(),
            const QString& level2 = QString())
        : Id(id)
        , Name(name)
        , Level1(level1)
        , Level2(level2)
    {
    }

    QString Id;
    QString Name;
    QString Level1, Level2, Level3, Level4;
    QString Type;
    QString Version = QStringLiteral("1");
    QString OriginalFile;
};

// QString::arg with several strings fills placeholders in number order, so the seventh argument,
// the ID, goes to %7, Type to %8 and OriginalFile to %9. The Pages element after the header lets
// tests tell the whole definition apart from the header-only side file.
QByteArray LayoutXml(const THeader& h)
{
    // Escaping keeps values such as "<Fun> & Games" well-formed inside the XML.
    auto e = [](const QString& text) { return text.toHtmlEscaped(); };
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Layout><Specification ID=\"%7\">"
               "<Name>%1</Name><Categories><Level1>%2</Level1><Level2>%3</Level2>"
               "<Level3>%4</Level3><Level4>%5</Level4></Categories>"
               "<LayoutSpecVersion>%6</LayoutSpecVersion><Type>%8</Type>"
               "<OriginalFile>%9</OriginalFile></Specification>")
               .arg(e(h.Name), e(h.Level1), e(h.Level2), e(h.Level3), e(h.Level4), e(h.Version),
                    e(h.Id), e(h.Type), e(h.OriginalFile))
               .toUtf8()
           + "<Pages><Page Number=\"1\"/></Pages></Layout>\n";
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reads as an empty array, so a missing file compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted, as std types so that a failure prints readably.
std::set<std::string> LayoutIds(const std::vector<std::unique_ptr<TFormatSpecification>>& products)
{
    std::set<std::string> ids;
    for (const auto& product : products)
        ids.insert(product->LayoutId.toStdString());
    return ids;
}

class LayoutPackagesTest : public OvoTest {
protected:
    // Several tests install a language with Manager, so it is reset after each test.
    void TearDown() override { ResetLanguageManager(); }

    // The family that packages are loaded for. The tests expect each product's Key and ArticleId1
    // to ArticleId4 to be these values plus "S" and the layout ID (4712 with layout 20 gives
    // "4712S20"), ArticleId to stay "4711", and LayoutKind to become 1 rather than 3.
    static TFormatSpecification Family(const QString& location = QStringLiteral("books"))
    {
        TFormatSpecification family;
        family.Name = QStringLiteral("Books");
        family.Key = family.ArticleId = QStringLiteral("4711");
        family.ArticleId1 = QStringLiteral("4712");
        family.ArticleId2 = QStringLiteral("4713");
        family.ArticleId3 = QStringLiteral("4714");
        family.ArticleId4 = QStringLiteral("4715");
        family.ProductType = QStringLiteral("book");
        family.SortNumber = 7;
        family.LayoutKind = 3;
        family.LayoutLocation = location;
        return family;
    }

    // The folder for the default location "books", with a trailing slash so that file names can be
    // appended.
    static QString Books() { return LayoutsFolder() + QStringLiteral("books/"); }

    // EXPECT rather than ASSERT, because an ASSERT in a helper would only leave the helper. A
    // failed write is recorded and the path is still returned.
    static QString AddPackage(const QString& fileName, const THeader& header,
                              const QString& folder = Books())
    {
        const QString path = folder + fileName;
        EXPECT_TRUE(WriteZip(path, {{"layout.xml", LayoutXml(header)}, {"bg.jpg", "jpeg"}}));
        return path;
    }

    static std::vector<std::unique_ptr<TFormatSpecification>> Load()
    {
        return LoadLayoutPackages(Family());
    }
};

TEST_F(LayoutPackagesTest, PackagesBecomeTranslatedProductsSortedByLabel)
{
    // With language "DEF" active, "%12" and "%13" in names and categories are replaced by these
    // entries.
    Env.WriteFile(QStringLiteral("program/lang.def"), "12=Fotobuch\r\n13=Hochformat\r\n");
    Manager("DEF", true);
    // File order 10, 20, 30; label order (case-sensitive) 20, 10, 30.
    const QString p10 =
        AddPackage(QStringLiteral("10.zip"),
                   {QStringLiteral("10"), QStringLiteral("Ignored"), QStringLiteral("Calendars")});
    THeader twenty(QStringLiteral("20"), QStringLiteral("%12 Deluxe"), QStringLiteral("Books"),
                   QStringLiteral("%13"));
    twenty.Level3 = QStringLiteral("Third");
    twenty.Level4 = QStringLiteral("Fourth");
    twenty.Type = QStringLiteral("photobook");
    const QString p20 = AddPackage(QStringLiteral("20.zip"), twenty);
    const QString p30 =
        AddPackage(QStringLiteral("30.zip"), {QStringLiteral("30"), QStringLiteral("alpha")});

    const auto products = Load();
    // ProductType is the family's "book" in every row, even for the layout whose Type is
    // "photobook".
    const struct {
        QString Id, Name, Category1, Category2, Category3, Category4, Type, PackageFile;
    } expected[] = {
        {"20", "Fotobuch Deluxe", "Books", "Hochformat", "Third", "Fourth", "book", p20},
        {"10", "Calendars", "Calendars", "", "", "", "book", p10},
        {"30", "alpha", "", "", "", "", "book", p30},
    };
    // Checking the size first keeps the indexed loop below within both arrays.
    ASSERT_EQ(products.size(), std::size(expected));
    for (size_t i = 0; i < products.size(); ++i) {
        const TFormatSpecification& p = *products[i];
        const auto& x = expected[i];
        // Names the layout in any failure inside this iteration.
        SCOPED_TRACE(x.Id.toStdString());
        EXPECT_EQ(p.LayoutId, x.Id);
        EXPECT_EQ(p.LayoutKind, 1);
        // For example, layout 20 gives "4711S20".
        EXPECT_EQ(p.Key, "4711S" + x.Id);
        EXPECT_EQ(p.ArticleId, "4711") << "tier 0 bills the family's article";
        EXPECT_EQ(p.ArticleId1, "4712S" + x.Id);
        EXPECT_EQ(p.ArticleId2, "4713S" + x.Id);
        EXPECT_EQ(p.ArticleId3, "4714S" + x.Id);
        EXPECT_EQ(p.ArticleId4, "4715S" + x.Id);
        EXPECT_EQ(p.Name, x.Name);
        EXPECT_EQ(p.Category1, x.Category1);
        EXPECT_EQ(p.Category2, x.Category2);
        EXPECT_EQ(p.Category3, x.Category3);
        EXPECT_EQ(p.Category4, x.Category4);
        EXPECT_EQ(p.ProductType, x.Type)
            << "the product type goes with the order; the layout's type stays in its definition";
        EXPECT_EQ(p.PackageFile, x.PackageFile);
        // Definition is dereferenced below, so the test stops here if it is null.
        ASSERT_TRUE(p.Definition);
        EXPECT_EQ(p.Definition->ValueAt(QStringLiteral("/Layout/Specification/ID")), x.Id);
        EXPECT_TRUE(p.Definition->NodeAt(QStringLiteral("/Layout/Pages")))
            << "the whole layout is kept, not just its header";
    }
}

TEST_F(LayoutPackagesTest, OnlyKnownLayoutVersionsBecomeProducts)
{
    const struct {
        const char* Version;
        bool Kept;
    } cases[] = {{"0", true}, {"1", true}, {"", true}, {"2", false}, {"-1", false}, {"x", false}};
    std::set<std::string> kept;
    for (const auto& c : cases) {
        // Each version gets its own zip, for example "v2.zip", and the empty version gives
        // "v.zip".
        THeader header{QStringLiteral("v") + QLatin1String(c.Version)};
        header.Version = QLatin1String(c.Version);
        AddPackage(header.Id + QStringLiteral(".zip"), header);
        if (c.Kept)
            kept.insert(header.Id.toStdString());
    }
    EXPECT_EQ(LayoutIds(Load()), kept);
    // A side file must exist for exactly the kept versions.
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(Books() + "v" + c.Version + ".zip.basics"), c.Kept)
            << "version '" << c.Version << "': a dropped package leaves no side file";
}

TEST_F(LayoutPackagesTest, SideFileIsWrittenOnceAndThenReadInsteadOfThePackage)
{
    Env.WriteFile(QStringLiteral("program/lang.def"), "12=Fotobuch\r\n");
    Manager("DEF", true);
    // A language reference, characters the side file must escape, and form-encoding lookalikes.
    const QString zip = AddPackage(QStringLiteral("5.zip"),
                                   {QStringLiteral("5"), QStringLiteral("%12 <Fun> & Games"),
                                    QStringLiteral("Books"), QStringLiteral("A+B%zz")});
    // The side file's name is the package path with ".basics" appended.
    const QString basics = zip + QStringLiteral(".basics");
    ASSERT_FALSE(QFileInfo::exists(basics));

    const auto first = Load();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->Name, "Fotobuch <Fun> & Games");
    // Neither "+" nor "%zz" is treated as form encoding.
    EXPECT_EQ(first[0]->Category2, "A+B%zz") << "not form-decoded";
    ASSERT_TRUE(QFileInfo::exists(basics));
    // The side file itself is parsed, to show that it holds the header fields without the pages.
    TPXmlParser parser;
    ASSERT_TRUE(parser.ParseFile(basics));
    EXPECT_EQ(parser.Document->ValueAt(QStringLiteral("/Layout/Specification/ID")), "5");
    EXPECT_EQ(parser.Document->ValueAt(QStringLiteral("/Layout/Specification/Categories/Level1")),
              "Books");
    EXPECT_FALSE(ReadAll(basics).contains("<Pages>")) << "the header only";

    // The second load must give the same product whether it reads the side file or the zip.
    const auto second = Load();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->Name, first[0]->Name);
    EXPECT_EQ(second[0]->Category2, first[0]->Category2);
    EXPECT_EQ(second[0]->Key, "4711S5");
    EXPECT_EQ(second[0]->PackageFile, zip);

    // Editing the side file changes the loaded name, which shows that later loads read it instead
    // of the package.
    QByteArray edited = ReadAll(basics);
    ASSERT_TRUE(edited.contains("Games"));
    edited.replace("Games", "Cache");
    // Env.WriteFile takes paths relative to the environment root, hence relativeFilePath here and
    // in the later writes.
    Env.WriteFile(QDir(Env.Root()).relativeFilePath(basics), edited);
    const auto cached = Load();
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0]->Name, "Fotobuch <Fun> & Cache");

    // Truncated XML: the load must still produce the product from the zip and write a parsable
    // side file again.
    Env.WriteFile(QDir(Env.Root()).relativeFilePath(basics), "<Layout><Specif");
    const auto repaired = Load();
    ASSERT_EQ(repaired.size(), 1u) << "a broken side file is only a cache";
    EXPECT_EQ(repaired[0]->Name, first[0]->Name);
    EXPECT_TRUE(TPXmlParser().ParseFile(basics)) << "and is written anew";
}

TEST_F(LayoutPackagesTest, OriginalFileMustExistInTheLayoutsFolder)
{
    // An existing file outside the layouts folder, passed as an absolute path.
    const QString outside = Env.WriteFile(QStringLiteral("outside.jpg"), "jpeg");
    // escaped.jpg exists one level above the layouts folder, so the climbing cases fail because
    // they leave the folder and not because the file is missing.
    Env.WriteFile(QDir(Env.Root()).relativeFilePath(LayoutsFolder() + "../escaped.jpg"), "jpeg");
    const QString source = LayoutsFolder() + QStringLiteral("sources/present.jpg");
    Env.WriteFile(QDir(Env.Root()).relativeFilePath(source), "jpeg");
    const struct {
        const char* Id;
        QString OriginalFile;
    } cases[] = {
        {"present", QStringLiteral("sources/present.jpg")},
        {"missing", QStringLiteral("missing.jpg")},
        {"climbing", QStringLiteral("../escaped.jpg")},
        {"climbingBack", QStringLiteral("sources\\..\\..\\escaped.jpg")},
        {"absolute", outside},
    };
    for (const auto& c : cases) {
        THeader header{QLatin1String(c.Id)};
        header.OriginalFile = c.OriginalFile;
        AddPackage(header.Id + QStringLiteral(".zip"), header);
    }
    EXPECT_EQ(LayoutIds(Load()), std::set<std::string>{"present"});
    const QString presentBasics = Books() + QStringLiteral("present.zip.basics");
    EXPECT_TRUE(QFileInfo::exists(presentBasics));
    EXPECT_FALSE(QFileInfo::exists(Books() + QStringLiteral("missing.zip.basics")));

    // Once the source is removed, the product disappears and its stale side file is deleted.
    QFile::remove(source);
    EXPECT_TRUE(Load().empty());
    EXPECT_FALSE(QFileInfo::exists(presentBasics)) << "a side file whose source went is deleted";
}

TEST_F(LayoutPackagesTest, NothingOutsideTheFamilyFolder)
{
    // A sibling of the layouts folder that holds a valid package, reachable only by climbing out.
    const QString escape = QDir::cleanPath(LayoutsFolder() + QStringLiteral("../escape")) + '/';
    AddPackage(QStringLiteral("1.zip"), {QStringLiteral("1")}, escape);
    // The same package inside books loads, so the empty results below come only from the location
    // values.
    AddPackage(QStringLiteral("1.zip"), {QStringLiteral("1")});
    ASSERT_EQ(Load().size(), 1u) << "the package itself is fine";

    // Cases: a missing folder, relative climbs with both separator styles, the absolute path of
    // the escape folder, and a climb of two levels.
    for (const QString& location :
         {QStringLiteral("nothing-here"), QStringLiteral("../escape"),
          QStringLiteral("books/../../escape"), QStringLiteral("..\\escape"), escape,
          QStringLiteral("../../etc")}) {
        EXPECT_TRUE(LoadLayoutPackages(Family(location)).empty()) << location.toStdString();
    }
}

TEST_F(LayoutPackagesTest, PackageNumberAndLayoutListEntry)
{
    // The layout list lives in info.xml in the family folder; each entry has PRODID, Version and
    // ID attributes.
    Env.WriteFile(QDir(Env.Root()).relativeFilePath(Books() + "info.xml"),
                  "<?xml version=\"1.0\"?><DATA><LayoutList>"
                  "<Layout PRODID=\"4711\" Version=\"3\" ID=\"12\" Size=\"10\" Removed=\"0\""
                  " LayoutSpecVersion=\"1\"/>"
                  "<Layout PRODID=\"4711\" Version=\"1\" ID=\"abc\"/>"
                  "<Layout Version=\"1\" ID=\"13\"/>"
                  "</LayoutList></DATA>");
    const struct {
        const char* File;
        int PackageNumber;
        int LayoutListId;
        const char* Why;
    } cases[] = {
        {"12.zip", 12, 12, "listed"},
        {"13.zip", 13, -1, "an entry without PRODID is no entry"},
        {"14.zip", 14, -1, "not listed"},
        {"abc.zip", -1, -2, "listed, but its number is unreadable"},
        {"1.5.zip", -1, -1, "no number, not listed"},
    };
    for (const auto& c : cases)
        AddPackage(QLatin1String(c.File), {QFileInfo(QLatin1String(c.File)).completeBaseName()});
    const auto products = Load();
    // All five packages become products, even those without a readable number.
    ASSERT_EQ(products.size(), std::size(cases));
    for (const auto& c : cases) {
        // Products are matched by package path, so the test does not depend on their order.
        const auto found = std::find_if(products.begin(), products.end(), [&](const auto& p) {
            return p->PackageFile == Books() + QLatin1String(c.File);
        });
        ASSERT_NE(found, products.end()) << c.File;
        EXPECT_EQ((*found)->PackageNumber, c.PackageNumber) << c.File << ": " << c.Why;
        EXPECT_EQ((*found)->LayoutListId, c.LayoutListId) << c.File << ": " << c.Why;
    }
}

TEST_F(LayoutPackagesTest, BrokenPackagesAreSkipped)
{
    // A fixed seed makes the random noise the same on every run.
    QByteArray noise(4096, '\0');
    QRandomGenerator random(4711);
    for (char& byte : noise)
        byte = char(random.bounded(256));
    const QString folder = QDir(Env.Root()).relativeFilePath(Books());
    Env.WriteFile(folder + "/x.zip", noise);
    // "PK\x05\x06" is the ZIP end-of-central-directory signature, followed by noise instead of a
    // valid record.
    Env.WriteFile(folder + "/y.zip", "PK\x05\x06" + noise.left(100));
    Env.WriteFile(folder + "/empty.zip", QByteArray());
    // Broken in turn: no layout.xml, unparsable XML, no Specification header, and a header with an
    // empty ID.
    WriteZip(Books() + "nolayout.zip", {{"other.xml", LayoutXml({QStringLiteral("n")})}});
    WriteZip(Books() + "malformed.zip", {{"layout.xml", "<Layout><Specification><ID>m"}});
    WriteZip(Books() + "noheader.zip", {{"layout.xml", "<Layout><Pages/></Layout>"}});
    WriteZip(Books() + "noid.zip", {{"layout.xml", LayoutXml({QString(), QStringLiteral("x")})}});
    AddPackage(QStringLiteral("good.zip"), {QStringLiteral("good")});

    EXPECT_EQ(LayoutIds(Load()), std::set<std::string>{"good"});
    const QStringList sideFiles =
        QDir(Books()).entryList({QStringLiteral("*.basics")}, QDir::Files, QDir::Name);
    // Only the good package gets a side file.
    EXPECT_EQ(sideFiles, QStringList{"good.zip.basics"});
}

// Every regular file below the folder, symbolic links not followed.
std::set<std::string> FilesBelow(const QString& folder)
{
    std::set<std::string> files;
    // Hidden and system entries are included so that nothing written by an extraction goes
    // uncounted. Directories are not followed through symbolic links.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isFile() && !info.isSymLink())
            files.insert(QDir(folder).relativeFilePath(info.filePath()).toStdString());
    }
    return files;
}

TEST_F(LayoutPackagesTest, ExtractionNeverWritesOutsideTheTarget)
{
    const QString work = Env.Root() + QStringLiteral("/work");
    const QString target = work + QStringLiteral("/in/target");
    const QString victim = Env.WriteFile(QStringLiteral("work/outside/victim.txt"), "original");
    QDir().mkpath(target);
    // Two links inside the target lead outside it, one to the outside folder and one to
    // victim.txt. Following either would write outside the target.
    ASSERT_TRUE(QFile::link(work + "/outside", target + "/link"));
    ASSERT_TRUE(QFile::link(victim, target + "/file-link"));

    const QString zip = work + QStringLiteral("/package.zip");
    // Entries: a normal file, a directory entry, relative, absolute, subfolder and backslash
    // climbs, a path through the directory link, one over the file link, and "innocent", whose
    // third field the later check treats as a link entry pointing at the victim.
    ASSERT_TRUE(WriteZip(zip, {
                                  {"a/b.txt", "good"},
                                  {"d/", {}},
                                  {"../../evil", "x"},
                                  {QFile::encodeName(work + "/abs"), "x"},
                                  {"c/../../evil2", "x"},
                                  {"back\\..\\..\\evil3", "x"},
                                  {"link/through.txt", "x"},
                                  {"file-link", "overwritten"},
                                  {"innocent", "../../outside/victim.txt", true},
                              }));

    // The call reports failure but still writes the entries it accepts, as the next checks show.
    EXPECT_FALSE(ExtractPackage(zip, target)) << "refused entries make the extraction fail";
    EXPECT_EQ(ReadAll(target + "/a/b.txt"), "good");
    EXPECT_TRUE(QFileInfo(target + "/d").isDir());
    EXPECT_EQ(ReadAll(victim), "original");
    EXPECT_FALSE(QFileInfo(target + "/innocent").isSymLink()) << "no link from the archive";
    // Only these three regular files may exist below work; the links are left out of the listing.
    EXPECT_EQ(FilesBelow(work),
              (std::set<std::string>{"package.zip", "outside/victim.txt", "in/target/a/b.txt"}));
}

TEST_F(LayoutPackagesTest, ExtractionOfAGoodPackageSucceeds)
{
    const QString zip = Env.Root() + QStringLiteral("/good.zip");
    // "./top.txt" must land as "top.txt", and the directory entry must not create a stray file.
    ASSERT_TRUE(WriteZip(zip, {{"layout.xml", LayoutXml({QStringLiteral("7")})},
                               {"pictures/", {}},
                               {"pictures/deep/bg.jpg", "jpeg"},
                               {"./top.txt", "top"}}));
    // The target does not exist yet, so extraction has to create it.
    const QString target = Env.Root() + QStringLiteral("/new/folder");
    EXPECT_TRUE(ExtractPackage(zip, target));
    EXPECT_EQ(FilesBelow(target),
              (std::set<std::string>{"layout.xml", "pictures/deep/bg.jpg", "top.txt"}));
    EXPECT_EQ(ReadAll(target + "/pictures/deep/bg.jpg"), "jpeg");

    Env.WriteFile(QStringLiteral("broken.zip"), "not a zip at all");
    // Input that is not a zip makes the extraction fail.
    EXPECT_FALSE(ExtractPackage(Env.Root() + "/broken.zip", target));
}

} // namespace
