// The layout update against a real lab: packages land whole or not at all, a broken answer
// keeps the last accepted list, and names or entries from the lab never reach outside the
// layouts folder.
#include "transmission/ULayoutInterface.h"

#include "QX4Fixture.h"
#include "ZipWriter.h"
#include "catalogue/UFormatSpecification.h"
#include "catalogue/ULayoutPackages.h"
#include "foundation/UZipArchive.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>

#include <ostream>

using namespace ovo;
using ovo::test::QX4Test;
using ovo::test::TLabServer;
using ovo::test::TZipEntry;

namespace {

// The checked-in demo lab's packages; SetUp copies them so tests can change the lab's copy.
const QString DemoLayouts = QStringLiteral(OVO_DEMO_LAB "/layouts/");
// Keys are PRODID-ID, in the order the update reports them.
const QStringList DemoKeys{QStringLiteral("fotobuecher-1"), QStringLiteral("fotobuecher-2"),
                           QStringLiteral("kalender-3"), QStringLiteral("karten-4")};

// A missing file reads as a marker, so comparisons fail visibly instead of matching an empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces any earlier target; folders are created as needed.
bool CopyInto(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(source, target);
}

// Every file below the folder, relative, with its bytes.
QMap<QString, QByteArray> Files(const QString& folder)
{
    QMap<QString, QByteArray> files;
    // Hidden and system files count too, so a stray staging file cannot hide.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), ReadAll(path));
    }
    return files;
}

QString Item(const QString& prodId, const QString& id)
{
    // Ends with a backslash and an n, two characters rather than a newline; request lists are
    // these items run together.
    return QStringLiteral("<ITEM PID=\"%1\" LID=\"%2\"/>\\n").arg(prodId, id);
}

// Minimal family format for LayoutFormat and LoadLayoutPackages: name and location are the family
// folder, LayoutKind 3, key and article 900.
TFormatSpecification Family(const QString& location)
{
    TFormatSpecification family;
    family.Name = location;
    family.Key = family.ArticleId = QStringLiteral("900");
    family.LayoutKind = 3;
    family.LayoutLocation = location;
    return family;
}

// A package whose layout.xml is the demo photo book's.
QByteArray DemoLayoutXml()
{
    // Empty if the package has no layout.xml.
    const std::optional<QByteArray> xml =
        TZipArchive(DemoLayouts + QStringLiteral("fotobuecher/2.zip"))
            .Read(QStringLiteral("layout.xml"));
    return xml.value_or(QByteArray());
}

// Each test gets its own lab folder seeded with the demo packages, and the layout interface is
// reset before and after.
class LayoutUpdateTest : public QX4Test {
protected:
    void SetUp() override
    {
        QX4Test::SetUp();
        ResetLayoutInterface();
        for (const QString& file : Files(DemoLayouts).keys())
            ASSERT_TRUE(CopyInto(DemoLayouts + file, LabLayouts() + file));
    }

    void TearDown() override
    {
        ResetLayoutInterface();
        QX4Test::TearDown();
    }

    QString LabFolder() const { return Env.Root() + QStringLiteral("/lab/"); }
    QString LabLayouts() const { return LabFolder() + QStringLiteral("layouts/"); }

    TLabServer& StartLayoutLab(const QStringList& arguments = {})
    {
        // --data makes the lab serve this test's copy, so WriteInfo and PublishNewerBook change
        // what it lists and hands out.
        return StartLab(QStringList{QStringLiteral("--data"), LabFolder()} + arguments);
    }

    // The family's info.xml, one Layout element per line given.
    void WriteInfo(const QString& family, const QStringList& layouts) const
    {
        // Replaces the family's whole list; each string is a Layout element's attributes as
        // written.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA>\n<LayoutList>\n";
        for (const QString& layout : layouts)
            xml += "<Layout " + layout.toUtf8() + " />\n";
        Env.WriteFile(QStringLiteral("lab/layouts/") + family + QStringLiteral("/info.xml"),
                      xml + "</LayoutList>\n</DATA>\n");
    }

    // A new version 2 of the square photo book, with bytes of its own.
    QByteArray PublishNewerBook() const
    {
        const QString package = LabLayouts() + QStringLiteral("fotobuecher/2.zip");
        // Same layout as before but other background bytes, so the package differs from the
        // installed one; info.xml then lists version 2 for ID 2.
        EXPECT_TRUE(ovo::test::WriteZip(
            package, {{"layout.xml", DemoLayoutXml()}, {"background.jpg", "a newer picture"}}));
        WriteInfo(QStringLiteral("fotobuecher"),
                  {QStringLiteral("PRODID=\"fotobuecher\" Version=\"1\" ID=\"1\" Size=\"0\" "
                                  "Removed=\"0\" LayoutSpecVersion=\"1\""),
                   QStringLiteral("PRODID=\"fotobuecher\" Version=\"2\" ID=\"2\" Size=\"0\" "
                                  "Removed=\"0\" LayoutSpecVersion=\"1\"")});
        // The bytes the update must install.
        return ReadAll(package);
    }

    // The request lists the lab received, as the client wrote them.
    QStringList RequestLists() const
    {
        QStringList lists;
        for (const QString& trace : Traces(QStringLiteral("getLayout"))) {
            // 13 is the length of <REQUESTLIST>: for a trace holding <REQUESTLIST>ab</REQUESTLIST>
            // the list is ab; traces without both tags in order are skipped.
            const qsizetype start = trace.indexOf(QStringLiteral("<REQUESTLIST>"));
            const qsizetype end = trace.indexOf(QStringLiteral("</REQUESTLIST>"));
            if (start >= 0 && end > start)
                lists << trace.mid(start + 13, end - start - 13);
        }
        return lists;
    }

    static QString Installed(const QString& relative) { return LayoutsFolder() + relative; }
};

TEST_F(LayoutUpdateTest, FirstRunInstallsEveryDemoPackageAndTheyBecomeProducts)
{
    StartLayoutLab();
    QList<int> steps;
    // With four packages the callback sees steps 1 to 4 of 4, and it returns true to go on.
    const TLayoutUpdate update = LayoutInterface().UpdateLayouts([&](int step, int of) {
        EXPECT_EQ(of, 4);
        steps << step;
        return true;
    });
    EXPECT_TRUE(update.Completed);
    EXPECT_EQ(update.Downloaded, DemoKeys);
    EXPECT_TRUE(update.Messages.isEmpty());
    EXPECT_EQ(steps, QList<int>({1, 2, 3, 4}));
    // All four packages in a single request, XML-escaped inside REQUESTLIST.
    EXPECT_EQ(RequestLists(),
              QStringList{XmlEscape(Item(QStringLiteral("fotobuecher"), QStringLiteral("1"))
                                    + Item(QStringLiteral("fotobuecher"), QStringLiteral("2"))
                                    + Item(QStringLiteral("kalender"), QStringLiteral("3"))
                                    + Item(QStringLiteral("karten"), QStringLiteral("4")))})
        << "one request, items joined by a backslash and an n";
    for (const char* package :
         {"fotobuecher/1.zip", "fotobuecher/2.zip", "kalender/3.zip", "karten/4.zip"})
        EXPECT_EQ(ReadAll(Installed(package)), ReadAll(DemoLayouts + package)) << package;
    // The accepted list is readable and the staging copies of list and package are gone.
    EXPECT_TRUE(ReadLayoutList(TLayoutInterface::AcceptedListFile()));
    EXPECT_FALSE(QFile::exists(DataFolder(QStringLiteral("tmp")) + "layoutlist.xml"));
    EXPECT_FALSE(QFile::exists(DataFolder(QStringLiteral("tmp")) + "layoutspackage.zip"));
    EXPECT_TRUE(Answerer.Asked.isEmpty());

    // The catalogue's photo book family finds its packages where the update put them.
    const QString net = DataFolder(QStringLiteral("net"));
    // The catalogue's definitions come from the demo lab's net files.
    for (const char* name : {"Formate.inf", "Haendler.inf"})
        ASSERT_TRUE(CopyInto(QStringLiteral(OVO_DEMO_LAB "/net/") + QLatin1String(name),
                             net + QLatin1String(name)));
    ResetCatalogue();
    ASSERT_TRUE(Catalogue().LoadCatalogue());
    for (const char* key : {"501S1", "501S2"}) {
        const TFormatSpecification* book = Catalogue().FindFormat(QLatin1String(key));
        ASSERT_TRUE(book) << key;
        EXPECT_EQ(book->LayoutKind, 1);
        // Each book's package is the installed zip named by its LayoutId.
        EXPECT_EQ(book->PackageFile,
                  Installed(QStringLiteral("fotobuecher/") + book->LayoutId + ".zip"));
    }
    ResetCatalogue();
    for (const char* family : {"kalender", "karten"}) {
        const QString folder = Installed(QLatin1String(family));
        // value(0) is empty if the folder has no zip.
        const QString package = QDir(folder).entryList({QStringLiteral("*.zip")}).value(0);
        // Any package of the family, read with a bare family format, names itself by its file
        // name.
        const auto product = TLayoutInterface::LayoutFormat(QDir(folder).filePath(package),
                                                            Family(QLatin1String(family)));
        ASSERT_TRUE(product) << family;
        EXPECT_EQ(product->LayoutId + ".zip", package);
    }
}

TEST_F(LayoutUpdateTest, SecondRunDownloadsNothing)
{
    StartLayoutLab();
    ASSERT_TRUE(LayoutInterface().UpdateLayouts().Completed);
    // Kept to show the second run leaves the installed package untouched.
    const QDateTime written = QFileInfo(Installed("karten/4.zip")).lastModified();
    const TLayoutUpdate again = LayoutInterface().UpdateLayouts();
    EXPECT_TRUE(again.Completed);
    EXPECT_TRUE(again.Downloaded.isEmpty());
    // The list is fetched on each run, packages only on the first.
    EXPECT_EQ(Traces(QStringLiteral("getLayoutList")).size(), 2);
    EXPECT_EQ(Traces(QStringLiteral("getLayout")).size(), 1);
    EXPECT_EQ(QFileInfo(Installed("karten/4.zip")).lastModified(), written);
}

TEST_F(LayoutUpdateTest, UnsupportedSpecificationVersionDeletesThePackageAndItsSideFile)
{
    StartLayoutLab();
    ASSERT_TRUE(LayoutInterface().UpdateLayouts().Completed);
    ASSERT_TRUE(TLayoutInterface::LayoutFormat(Installed("karten/4.zip"),
                                               Family(QStringLiteral("karten"))));
    // Reading the product left a .basics side file beside the package.
    ASSERT_TRUE(QFile::exists(Installed("karten/4.zip.basics")));
    // Specification version 2 turns the installed package into a deletion.
    WriteInfo(QStringLiteral("karten"),
              {QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"4\" Size=\"0\" Removed=\"0\" "
                              "LayoutSpecVersion=\"2\"")});
    const TLayoutUpdate update = LayoutInterface().UpdateLayouts();
    EXPECT_EQ(update.Deleted, QStringList{QStringLiteral("karten-4")});
    EXPECT_FALSE(QFile::exists(Installed("karten/4.zip")));
    EXPECT_FALSE(QFile::exists(Installed("karten/4.zip.basics")));
    EXPECT_TRUE(QFile::exists(Installed("kalender/3.zip")));
    // The deletion needs no download.
    EXPECT_EQ(Traces(QStringLiteral("getLayout")).size(), 1) << "nothing else to fetch";
}

TEST_F(LayoutUpdateTest, WithoutAnOldListAPackageOfTheListedSizeIsKept)
{
    // Same bytes as the lab's, so the same size as listed; it is kept and not requested though no
    // accepted list exists.
    ASSERT_TRUE(CopyInto(DemoLayouts + "fotobuecher/1.zip", Installed("fotobuecher/1.zip")));
    // Same name, another size: a package from elsewhere.
    Env.WriteFile(QStringLiteral("stale.zip"), "not the lab's package");
    ASSERT_TRUE(CopyInto(Env.Root() + "/stale.zip", Installed("fotobuecher/2.zip")));
    StartLayoutLab();
    const TLayoutUpdate update = LayoutInterface().UpdateLayouts();
    EXPECT_TRUE(update.Completed);
    // Only the stale package and the two other families are fetched.
    EXPECT_EQ(update.Downloaded, DemoKeys.mid(1));
    const QStringList requests = RequestLists();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests.first().contains(
        XmlEscape(Item(QStringLiteral("fotobuecher"), QStringLiteral("1")))));
    // The stale package was replaced by the lab's.
    EXPECT_EQ(ReadAll(Installed("fotobuecher/2.zip")), ReadAll(DemoLayouts + "fotobuecher/2.zip"));
}

TEST_F(LayoutUpdateTest, NewerVersionIsDownloadedAndItsSideFileRenewed)
{
    StartLayoutLab();
    ASSERT_TRUE(LayoutInterface().UpdateLayouts().Completed);
    ASSERT_TRUE(TLayoutInterface::LayoutFormat(Installed("fotobuecher/2.zip"),
                                               Family(QStringLiteral("fotobuecher"))));
    ASSERT_TRUE(QFile::exists(Installed("fotobuecher/2.zip.basics")));
    const QByteArray newer = PublishNewerBook();
    const TLayoutUpdate update = LayoutInterface().UpdateLayouts();
    EXPECT_TRUE(update.Completed);
    EXPECT_EQ(update.Downloaded, QStringList{QStringLiteral("fotobuecher-2")});
    EXPECT_EQ(ReadAll(Installed("fotobuecher/2.zip")), newer);
    // Replacing the package drops its side file, which belonged to the old version.
    EXPECT_FALSE(QFile::exists(Installed("fotobuecher/2.zip.basics")));
    // The second run asked only for the new version.
    EXPECT_EQ(RequestLists().value(1),
              XmlEscape(Item(QStringLiteral("fotobuecher"), QStringLiteral("2"))));
}

TEST_F(LayoutUpdateTest, ListedSizeIsThePackagesRealOne)
{
    // A listed size of 99 is not the zip's real size.
    WriteInfo(QStringLiteral("karten"),
              {QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"4\" Size=\"99\" Removed=\"0\" "
                              "LayoutSpecVersion=\"1\"")});
    StartLayoutLab();
    const QString file = Env.Root() + QStringLiteral("/layoutlist.xml");
    // The lab's list is written straight to a file, outside the update.
    Manager.GetLayoutList(QString(), file);
    const std::optional<TLayoutList> list = ReadLayoutList(file);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->keys(), DemoKeys);
    // The lab reports the file's real size, not the 99 in info.xml.
    EXPECT_EQ(list->value(QStringLiteral("karten-4")).Size,
              QFileInfo(LabLayouts() + "karten/4.zip").size());
}

TEST_F(LayoutUpdateTest, PackageWithoutLayoutIsReportedAndNotInstalled)
{
    // Package 5 holds a picture but no layout.xml.
    ASSERT_TRUE(
        ovo::test::WriteZip(LabLayouts() + "karten/5.zip", {{"picture.jpg", "only a picture"}}));
    WriteInfo(QStringLiteral("karten"),
              {QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"4\" Removed=\"0\""),
               QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"5\" Removed=\"0\"")});
    StartLayoutLab();
    const TLayoutUpdate update = LayoutInterface().UpdateLayouts();
    // One message names the package and the missing layout.xml, and the run does not install it.
    ASSERT_EQ(update.Messages.size(), 1);
    EXPECT_TRUE(update.Messages.first().contains(QStringLiteral("karten/5.zip")));
    EXPECT_TRUE(update.Messages.first().contains(QStringLiteral("layout.xml")));
    EXPECT_FALSE(update.Downloaded.contains(QStringLiteral("karten-5")));
    EXPECT_FALSE(QFile::exists(Installed("karten/5.zip")));
    // Only package 4 loads as a product of the family.
    const auto products = LoadLayoutPackages(Family(QStringLiteral("karten")));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products.front()->LayoutId, QStringLiteral("4"));
}

TEST_F(LayoutUpdateTest, NamesThatWouldLeaveTheLayoutsFolderAreRefused)
{
    // Entries whose PRODID or ID climb out of the folder, are absolute or hold an escaped quote
    // must be skipped.
    WriteInfo(QStringLiteral("karten"),
              {QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"4\" Removed=\"0\""),
               QStringLiteral("PRODID=\"..\" Version=\"1\" ID=\"evil\" Removed=\"0\""),
               QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"../../evil\" Removed=\"0\""),
               QStringLiteral("PRODID=\"/tmp\" Version=\"1\" ID=\"evil\" Removed=\"0\""),
               QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"a&quot;b\" Removed=\"0\""),
               // A withdrawn entry deletes nothing outside either.
               QStringLiteral("PRODID=\"..\" Version=\"1\" ID=\"keep\" Removed=\"1\"")});
    // Where ".." and "keep" would point: beside the layouts folder.
    const QString outside = LayoutsFolder() + QStringLiteral("../keep.zip");
    {
        QFile mine(outside);
        ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
    }
    StartLayoutLab();
    const TLayoutUpdate update = LayoutInterface().UpdateLayouts();
    EXPECT_TRUE(update.Completed);
    // The good entry is still fetched, so bad ones do not stop the run.
    EXPECT_TRUE(update.Downloaded.contains(QStringLiteral("karten-4")));
    EXPECT_TRUE(QFile::exists(outside));
    // None of the bad names reached a request, and no file named after one was written anywhere
    // under the test root.
    EXPECT_FALSE(RequestLists().join(QString()).contains(QStringLiteral("evil")));
    EXPECT_FALSE(RequestLists().join(QString()).contains(QStringLiteral("a&quot;b")));
    QDirIterator it(Env.Root(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(QStringLiteral("evil")))
            << path.toStdString();
    }
}

TEST_F(LayoutUpdateTest, UnpackingWritesNothingOutsideItsFolder)
{
    const QString escape = Env.Root() + QStringLiteral("/absolute-escape");
    // Beside layout.xml, the package holds entries that point upward, at an absolute path and as a
    // link to the test root, plus one normal picture.
    ASSERT_TRUE(
        ovo::test::WriteZip(LabLayouts() + "karten/6.zip", {{"layout.xml", DemoLayoutXml()},
                                                            {"../x", "up"},
                                                            {escape.toUtf8(), "absolute"},
                                                            {"link", Env.Root().toUtf8(), true},
                                                            {"picture.jpg", "inside"}}));
    WriteInfo(QStringLiteral("karten"),
              {QStringLiteral("PRODID=\"karten\" Version=\"1\" ID=\"6\" Removed=\"0\"")});
    StartLayoutLab();
    // The package has layout.xml, so the update installs it; the entries are checked when it is
    // unpacked.
    ASSERT_TRUE(LayoutInterface().UpdateLayouts().Downloaded.contains(QStringLiteral("karten-6")));
    TFormatSpecification product;
    product.PackageFile = Installed("karten/6.zip");
    const QString work = Env.Root() + QStringLiteral("/work/item/");
    // UnpackLayout returns false when it refused entries but still writes the acceptable ones.
    EXPECT_FALSE(TLayoutInterface::UnpackLayout(product, work)) << "refused entries are reported";
    EXPECT_TRUE(QFile::exists(work + "layout.xml"));
    EXPECT_TRUE(QFile::exists(work + "picture.jpg"));
    EXPECT_FALSE(QFile::exists(Env.Root() + "/work/x"));
    EXPECT_FALSE(QFile::exists(escape));
    // The link entry is written neither as a link nor as a file.
    EXPECT_FALSE(QFileInfo(work + "link").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(work + "link"));
}

// One fault the lab injects into the failing run; Name labels the case in test output.
struct TLabFailure {
    const char* Name;
    const char* Mode;  // ovo-labd --fault
    const char* Count; // requests disturbed: the client tries a failed exchange twice
    // Request path passed as --fault-path.
    const char* Script;
};

// Prints only the name so the parameter shows readably in failures.
void PrintTo(const TLabFailure& c, std::ostream* os)
{
    *os << c.Name;
}

class LayoutUpdateFailure : public LayoutUpdateTest,
                            public ::testing::WithParamInterface<TLabFailure> {};

TEST_P(LayoutUpdateFailure, KeepsTheOldListAndPackagesAndTheNextRunCompletes)
{
    StartLayoutLab();
    ASSERT_TRUE(LayoutInterface().UpdateLayouts().Completed);
    // A completed first run gives the state that a failed one must leave exactly as it was.
    const QByteArray acceptedList = ReadAll(TLayoutInterface::AcceptedListFile());
    const QMap<QString, QByteArray> installed = Files(LayoutsFolder());
    // A newer package waits, so the failed run has something it would install.
    const QByteArray newer = PublishNewerBook();

    const TLabFailure& c = GetParam();
    // Fault mode, how many requests it disturbs and which request path, all from the case.
    StartLayoutLab({QStringLiteral("--fault"), QLatin1String(c.Mode),
                    QStringLiteral("--fault-count"), QLatin1String(c.Count),
                    QStringLiteral("--fault-path"), QLatin1String(c.Script)});
    const TLayoutUpdate failed = LayoutInterface().UpdateLayouts();
    EXPECT_FALSE(failed.Completed);
    EXPECT_TRUE(failed.Downloaded.isEmpty());
    // Neither the accepted list nor any installed package changed.
    EXPECT_EQ(ReadAll(TLayoutInterface::AcceptedListFile()), acceptedList);
    EXPECT_EQ(Files(LayoutsFolder()), installed);
    // Only trans.xml and zip.tmp may remain in tmp.
    const QStringList staging = Files(DataFolder(QStringLiteral("tmp"))).keys();
    for (const QString& name : staging)
        EXPECT_TRUE(name == QStringLiteral("trans.xml") || name == QStringLiteral("zip.tmp"))
            << "left over: " << name.toStdString();

    // Without starting the lab again, the next run completes and installs the newer book.
    const TLayoutUpdate next = LayoutInterface().UpdateLayouts();
    EXPECT_TRUE(next.Completed);
    EXPECT_EQ(next.Downloaded, QStringList{QStringLiteral("fotobuecher-2")});
    EXPECT_EQ(ReadAll(Installed("fotobuecher/2.zip")), newer);
    EXPECT_NE(ReadAll(TLayoutInterface::AcceptedListFile()), acceptedList);
}

// Count 2 covers both tries of a closed connection or a 500 answer; an HTML page is disturbed
// once.
INSTANTIATE_TEST_SUITE_P(
    Lab, LayoutUpdateFailure,
    ::testing::Values(TLabFailure{"packagesCutOff", "close", "2", "getLayout"},
                      TLabFailure{"packagesAreAPage", "html", "1", "getLayout"},
                      TLabFailure{"packagesFail", "500", "2", "getLayout"},
                      TLabFailure{"listIsAPage", "html", "1", "getLayoutList"},
                      TLabFailure{"listCutOff", "close", "2", "getLayoutList"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LayoutUpdateTest, CancelledRunKeepsTheOldList)
{
    StartLayoutLab();
    // Going on only at step 1 cancels before any package is requested.
    const TLayoutUpdate update =
        LayoutInterface().UpdateLayouts([](int step, int) { return step < 2; });
    EXPECT_FALSE(update.Completed);
    EXPECT_TRUE(Traces(QStringLiteral("getLayout")).isEmpty());
    // A cancelled run writes no accepted list.
    EXPECT_FALSE(QFile::exists(TLayoutInterface::AcceptedListFile()));
    EXPECT_TRUE(LayoutInterface().UpdateLayouts().Completed) << "the next run starts over";
}

// One Layout element and what reading it must give: whether an entry is kept, and its Removed,
// spec version and size.
struct TListCase {
    const char* Name;
    const char* Layout; // attributes of one Layout element
    bool Kept;
    const char* Removed;
    int SpecVersion;
    qint64 Size;
};

void PrintTo(const TListCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LayoutListEntries : public ::testing::TestWithParam<TListCase> {};

TEST_P(LayoutListEntries, ReadAsTheLabMeansThem)
{
    const TListCase& c = GetParam();
    // Wraps the attributes in a one-entry list and reads it from text.
    const QByteArray text = QByteArray("<?xml version=\"1.0\"?><DATA><LayoutList><Layout ")
                            + c.Layout + "/></LayoutList></DATA>";
    const std::optional<TLayoutList> list = ReadLayoutListText(text);
    ASSERT_TRUE(list);
    // An entry without PRODID or ID is dropped, but the list itself is still read.
    ASSERT_EQ(list->size(), c.Kept ? 1 : 0);
    if (!c.Kept)
        return;
    const TLayoutListEntry& entry = list->first();
    // The key is PRODID, a hyphen and ID.
    EXPECT_EQ(list->firstKey(), QStringLiteral("P-7"));
    EXPECT_EQ(entry.Removed, QLatin1String(c.Removed));
    EXPECT_EQ(entry.LayoutSpecVersion, c.SpecVersion);
    EXPECT_EQ(entry.Size, c.Size);
}

// Missing attributes read as empty or 0; in these cases a specification version of 2 or -1 reads
// as removed, while 1 keeps Removed as written.
INSTANTIATE_TEST_SUITE_P(
    Lists, LayoutListEntries,
    ::testing::Values(
        TListCase{"full",
                  "PRODID=\"P\" ID=\"7\" Version=\"3\" Size=\"12\" Removed=\"0\" "
                  "LayoutSpecVersion=\"1\"",
                  true, "0", 1, 12},
        TListCase{"defaults", "PRODID=\"P\" ID=\"7\"", true, "", 0, 0},
        TListCase{"specTwo", "PRODID=\"P\" ID=\"7\" LayoutSpecVersion=\"2\"", true, "1", 2, 0},
        TListCase{"specNegative", "PRODID=\"P\" ID=\"7\" LayoutSpecVersion=\"-1\"", true, "1", -1,
                  0},
        TListCase{"withdrawn", "PRODID=\"P\" ID=\"7\" Removed=\"1\"", true, "1", 0, 0},
        TListCase{"noId", "PRODID=\"P\"", false, "", 0, 0},
        TListCase{"noProduct", "ID=\"7\"", false, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Unreadable XML, a DATA without a LayoutList and a missing file give no list, unlike the empty
// list left by a dropped entry.
TEST(LayoutList, UnreadableListIsNone)
{
    EXPECT_FALSE(ReadLayoutListText("<DATA><LayoutList>"));
    EXPECT_FALSE(ReadLayoutListText("<DATA/>"));
    EXPECT_FALSE(ReadLayoutList(QStringLiteral("/nonexistent/layoutlist.xml")));
}

// The lab hands out what the request names and says clearly what it cannot read.
TEST_F(LayoutUpdateTest, LabAnswersThePackagesARequestNames)
{
    StartLayoutLab();
    const QString answer = Env.Root() + QStringLiteral("/answer.zip");
    // Of three items only karten 4 exists and stays inside the layouts folder; the answer zip
    // holds just that package under its family path.
    Manager.GetLayout(QString(), answer,
                      Item(QStringLiteral("karten"), QStringLiteral("4"))
                          + Item(QStringLiteral("karten"), QStringLiteral("99"))
                          + Item(QStringLiteral(".."), QStringLiteral("4")));
    const TZipArchive zip(answer);
    ASSERT_EQ(zip.Count(), 1);
    EXPECT_EQ(zip.Name(0), QStringLiteral("karten/4.zip"));
    EXPECT_EQ(zip.Read(0), ReadAll(DemoLayouts + "karten/4.zip"));

    QFile::remove(answer);
    // A plain path is not a request list of items.
    Manager.GetLayout(QString(), answer, QStringLiteral("karten/4.zip"));
    EXPECT_FALSE(QFile::exists(answer)) << "the strict lab refuses a request list of another form";

    // Without the strict flag the lab answers with a readable error instead of nothing.
    TLabServer::TOptions lenient;
    lenient.Arguments = QStringList{QStringLiteral("--data"), LabFolder()};
    Lab = std::make_unique<TLabServer>(lenient);
    Configure(Lab->Url());
    Manager.GetLayout(QString(), answer, QStringLiteral("karten/4.zip"));
    // The manager gives this answer file status 100, and its text names the request list's
    // problem.
    EXPECT_EQ(TQX4Manager::StatusOfFile(answer), 100);
    EXPECT_TRUE(ReadTextFile(answer).contains(QStringLiteral("REQUESTLIST names no")));
}

} // namespace
