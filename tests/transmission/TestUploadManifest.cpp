/*
 * Checks the per-file XML manifest that TTarvexUploaderSV::Manifest builds for one prepared upload
 * entry, given its running number and MD5. The fixture builds on the price fixture: it sets dealer
 * settings, installs a QX4 context that answers the language with DE and the currency with EUR,
 * and fixes the uploader's TAN and fulfiller. Entry writes a prepared file and links it to a
 * catalogue item. Read parses the manifest the way the lab would. One test compares the bytes
 * exactly; the others check single values by path.
 */
#include "transmission/UQX4.h"
#include "transmission/UTarvexUploaderSV.h"

#include "../catalogue/PriceFixture.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"

#include <QFile>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;

namespace {

class UploadManifestTest : public PriceTest {
protected:
    UploadManifestTest()
    {
        DealerWith(QStringLiteral("[SETTINGS]\nSID=3.2.1.0\nVENDORID=4711\nCLIENTTYPE=1\n"));
        // These two answers become LANG and CURRENCY in the CLIENT block. The destructor clears
        // the context so that later tests do not inherit it.
        SetQX4Context({nullptr,
                       [] { return QStringLiteral("DE"); },
                       [] { return QStringLiteral("EUR"); },
                       {},
                       {}});
        Uploader.Tan = QStringLiteral("T-77");
        Uploader.Fulfiller = 3;
    }
    ~UploadManifestTest() override { SetQX4Context({}); }

    // A prepared file of the given bytes.
    TUploadEntry Entry(const TNodeStructure* item, const QString& name,
                       const QByteArray& bytes = QByteArray("JPEGDATA"))
    {
        TUploadEntry entry;
        // SIZE comes from these bytes: the default "JPEGDATA" is 8 bytes, which gives SIZE 8.
        entry.Path = Env.WriteFile(QStringLiteral("PCSFiles/") + name, bytes);
        entry.Item = item;
        return entry;
    }

    // The manifest as the lab's parser sees it.
    const TPXmlDocument& Read(const QByteArray& manifest)
    {
        // Each call replaces the parser, so a document returned earlier is valid only until the
        // next Read. The static empty document is returned when parsing produced none, after the
        // expectation has already failed.
        Parser = std::make_unique<TPXmlParser>();
        EXPECT_TRUE(Parser->ParseString(manifest)) << manifest.toStdString();
        static const TPXmlDocument none;
        return Parser->Document ? *Parser->Document : none;
    }

    TTarvexUploaderSV Uploader{QStringLiteral("http://127.0.0.1:9/")};
    std::unique_ptr<TPXmlParser> Parser;
};

} // namespace

// A cropped print, byte for byte: the declaration, every element in its order, the CLIENT
// block last.
TEST_F(UploadManifestTest, PrintIsWrittenByteForByte)
{
    // The count of 4 stays below the 50-print tier, so SINGLEPRICE is the base 0.29.
    TFormatSpecification* format = Add(MakeFormat(QStringLiteral("P10"), 0.29, {{50, 0.25}}));
    format->Name = QStringLiteral("10x15");
    format->ProductGroup = 3;
    TNodeStructure* item = Item(QStringLiteral("P10"), 4);
    item->DisplayName = QStringLiteral("Urlaub.jpg");
    item->CropActive = true;
    // An active crop with a saved rectangle gives CROPPING TYPE 1 and those four coordinates.
    item->SavedCropRect = {10, 20, 310, 220};
    TUploadEntry entry = Entry(item, QStringLiteral("1-Urlaub.jpg"));
    entry.State = TPreparedState::Optimized;

    const QByteArray manifest =
        Uploader.Manifest(entry, 0, QStringLiteral("0123456789abcdef0123456789abcdef"));

    // NAME is the running number, a dash and the file name: 0-1-Urlaub.jpg. WIDTH, HEIGHT, FOLDER
    // and PART stay empty for a print. With State Optimized, TRANSMISSIONQUALITY is 3, and ENGINE
    // carries VersionText(true).
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<DATA><VENDORID>4711</VENDORID><ORDER><TAN>T-77</TAN></ORDER>"
        "<FILE><LFDNR>0</LFDNR><MD5>0123456789abcdef0123456789abcdef</MD5>"
        "<NAME>0-1-Urlaub.jpg</NAME><ORIGNAME>Urlaub.jpg</ORIGNAME>"
        "<SIZE UNITS=\"Bytes\">8</SIZE><WIDTH></WIDTH><HEIGHT></HEIGHT>"
        "<MIMETYPE>image/jpeg</MIMETYPE><FOLDER></FOLDER>"
        "<TRANSMISSIONQUALITY>3</TRANSMISSIONQUALITY><CUSTOMERIMAGES>0</CUSTOMERIMAGES></FILE>"
        "<PRODUCT><ID>P10</ID><COUNT>4</COUNT><PART></PART><NAME>10x15</NAME>"
        "<FULFILLER>3</FULFILLER><SINGLEPRICE CURRENCY=\"EUR\">0.29</SINGLEPRICE></PRODUCT>"
        "<CROPPING><TYPE>1</TYPE><COORDS><LEFT>10</LEFT><TOP>20</TOP><RIGHT>310</RIGHT>"
        "<BOTTOM>220</BOTTOM></COORDS></CROPPING>"
        "<CLIENT><VENDORID>4711</VENDORID><VERSION>3.2.1.0</VERSION><ENGINE>"
        + VersionText(true).toLatin1()
        + "</ENGINE><CLIENTTYPE>1</CLIENTTYPE><LANG>DE</LANG><CURRENCY>EUR</CURRENCY></CLIENT>"
          "</DATA>\r\n";
    EXPECT_EQ(manifest.toStdString(), expected.toStdString());
}

// What changes with the kind of item: product id and price by tier or by the format's prints,
// the layout's MIME type, folder and pictures, and an item without format.
TEST_F(UploadManifestTest, ProductAndFileValuesFollowTheItem)
{
    // The two P13 items give 2 + 3 = 5 prints of the format, which reaches the tier at 3. The
    // print therefore expects ArticleIdFor(5) at 0.35, even though it counts only 2 itself.
    TFormatSpecification* plain = Add(MakeFormat(QStringLiteral("P13"), 0.40, {{3, 0.35}}));
    // The tier price 0.123456 is expected as 0.12, with two decimals.
    TFormatSpecification* tiered =
        Add(MakeFormat(QStringLiteral("T20"), 1.00, {{10, 0.80}, {20, 0.123456}}, 1));
    TFormatSpecification* layout = Add(MakeFormat(QStringLiteral("B1"), 24.95, {}));
    layout->LayoutKind = 1;

    TNodeStructure* print = Item(QStringLiteral("P13"), 2);
    Item(QStringLiteral("P13"), 3); // five prints of the format: its second tier
    TNodeStructure* part = Item(QStringLiteral("T20"), 25);
    part->PartNumber = 3;
    TNodeStructure* book = Item(QStringLiteral("B1"), 1);
    book->TransmissionText = QStringLiteral("LAYOUT123456");
    // Product "0" has no format: the expected count is 0, the price 0.00 and the name empty, and
    // the MIME type is xml/layout.
    TNodeStructure* page = Item(QStringLiteral("0"), 1);
    page->TransmissionText = QStringLiteral("LAYOUT123456");

    TUploadEntry bookEntry = Entry(book, QStringLiteral("LAYOUT_PART_3-book.xml"));
    bookEntry.CustomerImages = 4;
    TUploadEntry printEntry = Entry(print, QStringLiteral("1-a.jpg"));
    // The print expects CUSTOMERIMAGES 0 despite this value; the layout book with the same value
    // expects 4, and its FOLDER is its TransmissionText.
    printEntry.CustomerImages = 4; // counts for layouts only

    const struct {
        TUploadEntry Entry;
        QString Id, Count, Price, Mime, Folder, Pictures, Name;
    } cases[] = {
        {printEntry, plain->ArticleIdFor(5), "2", "0.35", "image/jpeg", "", "0", "P13"},
        {Entry(part, QStringLiteral("2-b.jpg")), tiered->TierArticleId(3), "25", "0.12",
         "image/jpeg", "", "0", "T20"},
        {bookEntry, "B1", "1", "24.95", "xml/xml", "LAYOUT123456", "4", "B1"},
        {Entry(page, QStringLiteral("LAYOUT_PART_3-p1.jpg")), "0", "0", "0.00", "xml/layout",
         "LAYOUT123456", "0", ""},
    };
    // Without this guard the first case could pass even if the count had no effect on the id.
    ASSERT_NE(plain->ArticleIdFor(5), plain->ArticleIdFor(2)); // the count decides
    int n = 0;
    for (const auto& c : cases) {
        const TPXmlDocument& doc = Read(Uploader.Manifest(c.Entry, n, QStringLiteral("md5")));
        const auto at = [&doc](const char* path) { return doc.ValueAt(QLatin1String(path)); };
        SCOPED_TRACE(n);
        EXPECT_EQ(at("/DATA/PRODUCT/ID"), c.Id);
        EXPECT_EQ(at("/DATA/PRODUCT/COUNT"), c.Count);
        EXPECT_EQ(at("/DATA/PRODUCT/SINGLEPRICE"), c.Price);
        EXPECT_EQ(at("/DATA/PRODUCT/NAME"), c.Name);
        EXPECT_EQ(at("/DATA/FILE/MIMETYPE"), c.Mime);
        EXPECT_EQ(at("/DATA/FILE/FOLDER"), c.Folder);
        EXPECT_EQ(at("/DATA/FILE/CUSTOMERIMAGES"), c.Pictures);
        EXPECT_EQ(at("/DATA/FILE/NAME"),
                  QString::number(n) + QLatin1Char('-') + QFileInfo(c.Entry.Path).fileName());
        // No case sets a crop, so every case expects TYPE 0.
        EXPECT_EQ(at("/DATA/CROPPING/TYPE"), QStringLiteral("0"));
        ++n;
    }
}

// Names the customer or the lab chose reach the lab escaped twice: once as a value, once by
// the writer, as every document-built request.
TEST_F(UploadManifestTest, NamesAreEscapedBeforeTheWriterEscapes)
{
    TFormatSpecification* format = Add(MakeFormat(QStringLiteral("P10"), 0.29, {}));
    format->Name = QStringLiteral("Foto & \"Poster\" <matt>");
    DealerWith(QStringLiteral("[SETTINGS]\nSID=3.2.1.0\nVENDORID=4711\nCS_NAMECAT=0\n"));
    TNodeStructure* item = Item(QStringLiteral("P10"), 1);
    item->DisplayName = QStringLiteral("Tom & Jerry <1>.jpg");

    const QByteArray manifest =
        Uploader.Manifest(Entry(item, QStringLiteral("1-x.jpg")), 0, QStringLiteral("m"));

    // The value is escaped once and the writer escapes it again: & becomes &amp; and then
    // &amp;amp;, and < becomes &lt; and then &amp;lt;.
    EXPECT_TRUE(manifest.contains("<ORIGNAME>Tom &amp;amp; Jerry &amp;lt;1&amp;gt;.jpg</ORIGNAME>"))
        << manifest.toStdString();
    EXPECT_TRUE(manifest.contains(
        "<NAME>Foto &amp;amp; &amp;quot;Poster&amp;quot; &amp;lt;matt&amp;gt;</NAME>"))
        << manifest.toStdString();
    // The lab reads the value escaped once.
    EXPECT_EQ(Read(manifest).ValueAt(QStringLiteral("/DATA/FILE/ORIGNAME")),
              QStringLiteral("Tom &amp; Jerry &lt;1&gt;.jpg"));
}

// A crop the picture was already cut to leaves no rectangle: the lab must not cut again.
TEST_F(UploadManifestTest, CropIsSentOnlyWithItsRectangle)
{
    Add(MakeFormat(QStringLiteral("P10"), 0.29, {}));
    TNodeStructure* item = Item(QStringLiteral("P10"), 1);
    // An active crop without a saved rectangle sends TYPE 0 with zero coordinates.
    item->CropActive = true;
    const TUploadEntry entry = Entry(item, QStringLiteral("1-x.jpg"));

    const TPXmlDocument& cut = Read(Uploader.Manifest(entry, 0, QStringLiteral("m")));
    EXPECT_EQ(cut.ValueAt(QStringLiteral("/DATA/CROPPING/TYPE")), QStringLiteral("0"));
    EXPECT_EQ(cut.ValueAt(QStringLiteral("/DATA/CROPPING/COORDS/RIGHT")), QStringLiteral("0"));

    // A saved rectangle with the crop switched off is not sent either.
    item->SavedCropRect = {1, 2, 3, 4};
    item->CropActive = false;
    const TPXmlDocument& off = Read(Uploader.Manifest(entry, 0, QStringLiteral("m")));
    EXPECT_EQ(off.ValueAt(QStringLiteral("/DATA/CROPPING/TYPE")), QStringLiteral("0"));
    EXPECT_EQ(off.ValueAt(QStringLiteral("/DATA/CROPPING/COORDS/LEFT")), QStringLiteral("0"));
}
