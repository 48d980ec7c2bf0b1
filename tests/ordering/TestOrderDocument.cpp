/*
 * Checks the XML order document that TOrderInformations writes: its bytes against a golden file,
 * element and attribute order, per-image prices of tiered formats, crop and layout entries, the
 * delivery switch, double escaping, fees and options, voucher parts, creator and dealer values,
 * hostile input, card data and staging files. Each test fills the PriceTest fixture's formats and
 * items and Info's values and Sources. Write then attaches the order, writes it and returns the
 * file's bytes, and Read parses those bytes with the program's own parser. LibxmlAccepts checks
 * the same bytes with libxml2, so the document must satisfy both readers.
 */
#include "catalogue/UFees.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/UHiddenOptions.h"
#include "foundation/PXmlModel.h"
#include "foundation/UTools.h"
#include "ordering/UOrderInformations.h"
#include "platform/UFolders.h"

#include "PriceFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QTimeZone>

#include <libxml/parser.h>

using namespace ovo;
using ovo::test::MakeFormat;
using ovo::test::PriceTest;
using ovo::test::TMethod;

namespace {

// The three UTF-8 byte order mark bytes that every written document starts with.
const QByteArray Bom("\xEF\xBB\xBF", 3);

// libxml2 itself, without the program's model in between: the lab's reader is a conforming
// XML parser, so this is what it will make of the file.
bool LibxmlAccepts(const QByteArray& bytes)
{
    // NONET keeps the parse off the network, and NOERROR and NOWARNING silence libxml2's reports,
    // so only the returned pointer tells success. A parsed document is freed at once.
    xmlDocPtr document = xmlReadMemory(bytes.constData(), int(bytes.size()), "order.xml", nullptr,
                                       XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document)
        return false;
    xmlFreeDoc(document);
    return true;
}

QStringList ChildNames(const TPXmlNode& node)
{
    QStringList names;
    for (const auto& child : node.Children)
        names << child->Name;
    return names;
}

QStringList AttributeNames(const TPXmlNode& node)
{
    QStringList names;
    for (const auto& attribute : node.Attributes)
        names << attribute->Name;
    return names;
}

// Returns marker strings instead of failing when the node or attribute is missing, so a failed
// expectation shows which of the two was absent.
QString AttributeOf(const TPXmlNode* node, const char* name)
{
    if (!node)
        return QStringLiteral("<no node>");
    const TPXmlAttribute* attribute = node->FindAttribute(QLatin1String(name));
    return attribute ? attribute->Value : QStringLiteral("<no attribute>");
}

// Looks at direct children only, so deeper elements with the same name are not found.
std::vector<const TPXmlNode*> ChildrenNamed(const TPXmlNode& node, const char* name)
{
    std::vector<const TPXmlNode*> found;
    for (const auto& child : node.Children)
        if (child->Name == QLatin1String(name))
            found.push_back(child.get());
    return found;
}

// AntiPrice and AntiProductId default to 0 and "0". The fee test sets them for a delivery billed
// as free.
std::unique_ptr<TFee> MakeFee(int id, const QString& name, double price, const QString& product,
                              double antiPrice = 0,
                              const QString& antiProduct = QStringLiteral("0"))
{
    auto fee = std::make_unique<TFee>();
    fee->Id = id;
    fee->Name = name;
    fee->Price = price;
    fee->ProductId = product;
    fee->AntiPrice = antiPrice;
    fee->AntiProductId = antiProduct;
    return fee;
}

class OrderDocumentTest : public PriceTest {
protected:
    OrderDocumentTest()
    {
        // A fixed UTC time and the C locale make the Date and Time values, and so the golden
        // bytes, the same on every machine.
        Info.Sources.Now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::utc());
        Info.Sources.TimeLocale = QLocale::c();
    }

    QString OutputPath() const { return Env.Root() + QStringLiteral("/out/order.xml"); }

    // Writes the document of the attached order and returns the file's bytes.
    QByteArray Write()
    {
        // AttachOrder takes the fixture's current items and formats, so every Add and Picture call
        // must come before Write. The out folder is created because writing into a missing folder
        // fails, as the last test shows.
        Info.AttachOrder(ItemList(), FormatList());
        QDir().mkpath(Env.Root() + QStringLiteral("/out"));
        EXPECT_TRUE(Info.WriteOrderDocument(OutputPath()));
        QFile file(OutputPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // The written document as the program reads it back; DATA is its only top-level element.
    const TPXmlNode& Read(const QByteArray& bytes)
    {
        // Each call makes a fresh parser, and the returned reference points into it, so a node
        // from an earlier Read is invalid after the next one.
        Parser = std::make_unique<TPXmlParser>();
        EXPECT_TRUE(Parser->ParseString(bytes));
        // When parsing fails or DATA is absent, this static node without children is returned, so
        // the callers' lookups find nothing instead of dereferencing null.
        static const TPXmlNode empty;
        const TPXmlNode* data = Parser->Document ? Parser->Document->NodeAt("/DATA") : nullptr;
        return data ? *data : empty;
    }

    // Picture and source path are both the given file. Its name, with the image number as a
    // prefix, becomes the Filename value (for example 1-x.jpg from /p/x.jpg).
    TNodeStructure* Picture(const QString& key, int copies, const QString& path)
    {
        TNodeStructure* item = Item(key, copies);
        item->PicturePath = path;
        item->SourcePath = path;
        return item;
    }

    TOrderInformations Info;
    std::unique_ptr<TPXmlParser> Parser;
};

} // namespace

// Three prints in two formats with one option fee, written byte for byte as the lab expects:
// byte order mark, declaration, CR LF line ends, elements and attributes in their order.
TEST_F(OrderDocumentTest, SmallOrderMatchesTheGoldenFile)
{
    // The dealer settings supply the creator's version values and the vendor id of the golden
    // file.
    DealerWith(QStringLiteral("[SETTINGS]\nSID=3.2.1.0\nVERSION2=GOLD\nVENDORID=4711\n"));
    TFormatSpecification* small = Add(MakeFormat(QStringLiteral("1015"), 0.29, {}));
    small->Name = QStringLiteral("10 x 15");
    small->ProductGroup = 2;
    TFormatSpecification* large = Add(MakeFormat(QStringLiteral("1318"), 0.49, {}));
    large->Name = QStringLiteral("13 x 18");
    large->ProductGroup = 1;
    TNodeStructure* first =
        Picture(QStringLiteral("1015"), 2, QStringLiteral("/pics/Urlaub 1.jpg"));
    first->CropActive = true;
    first->CropRect = {10, 20, 1510, 1020};
    Picture(QStringLiteral("1015"), 1, QStringLiteral("/pics/Strand&Meer.jpg"));
    Picture(QStringLiteral("1318"), 3, QStringLiteral("/pics/Oma.jpg"));

    TFeeList fees;
    fees.Add(MakeFee(3, QStringLiteral("Express"), 2.5, QStringLiteral("F3")));
    THiddenOptionList options;
    // Option 3 is on and has fee 3, so the Express fee is written once.
    options.AddOption(3, false)->SetValue(true);
    options.AddOption(5, false); // off: neither fee nor option
    Info.Sources.Fees = &fees;
    Info.Sources.Options = &options;

    // Every customer, shop, method and order value is set here, so the golden bytes depend on
    // these values only.
    const std::pair<const char*, const char*> keys[] = {
        {"CustGender", "Frau"},
        {"CustName", "Berger & Söhne"},
        {"CustFirstName", "Eva"},
        {"CustStreet", "Lindenweg 5"},
        {"CustZip", "12345"},
        {"CustZipPure", "12345"},
        {"CustCity", "Lindenberg"},
        {"CustEmail", "eva@example.org"},
        {"CustLand", "Deutschland"},
        {"CustCountryISO2", "DE"},
        {"CustLandID", "276"},
        {"ShopNR", "17"},
        {"ShopName", "Fotohaus"},
        {"GID", "12"},
        {"SendTo", "Home"},
        {"Transfer", "0.00"},
        {"Version1", "3.2"},
        {"PaymentMethod", "2"},
        {"ShippingMethod", "1"},
        {"PaymentKind", "1"},
        {"ShippingKind", "1"},
        {"Lang", "DE"},
        {"SendOID", "1"},
        {"Currency", "EUR"},
        {"optimage", "1"},
        {"PARENTVENDORID", "4711"},
        {"VENDORID", "4711"},
        {"ORDERID", "900123"},
        {"TAN", "T-42"},
    };
    for (const auto& [key, value] : keys)
        Info.Set(QString::fromUtf8(key), QString::fromUtf8(value));

    const QByteArray bytes = Write();
    const QString goldenPath = QStringLiteral(OVO_ORDERING_GOLDEN "/SmallOrder.xml");
    // With OVO_UPDATE_GOLDEN set, the written bytes first replace the golden file, and the
    // comparison below then passes.
    if (qEnvironmentVariableIsSet("OVO_UPDATE_GOLDEN")) {
        QFile golden(goldenPath);
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate));
        golden.write(bytes);
    }
    QFile golden(goldenPath);
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath.toStdString();
    const QByteArray expected = golden.readAll();
    EXPECT_EQ(bytes, expected) << "written:\n" << bytes.toStdString();

    // Checked apart from the golden file, so a regenerated golden file cannot hide a missing mark,
    // declaration or CR LF line end.
    EXPECT_TRUE(bytes.startsWith(Bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Equal counts mean that no line ends with a lone LF.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "every line ends with CR LF";
    EXPECT_TRUE(LibxmlAccepts(bytes));
    // The staging copy is gone once the document is handed on.
    EXPECT_FALSE(QFile::exists(DataFolder(QStringLiteral("tmp")) + QStringLiteral("qx4-2.xml")));
}

TEST_F(OrderDocumentTest, ElementsOfDataInTheirOrder)
{
    Add(MakeFormat(QStringLiteral("A"), 0.5, {}));
    Picture(QStringLiteral("A"), 1, QStringLiteral("/p/a.jpg"));
    // A valid voucher of kind 4 makes a Vouchers element appear between ExtraInfo and Delivery.
    TOrderVoucher voucher;
    voucher.Kind = 4;
    voucher.Valid = true;
    Info.Sources.Voucher = &voucher;
    const TPXmlNode& data = Read(Write());
    // NonPrintDefaults comes twice. The fee test shows that the first holds the switched-on
    // options and the second the picture optimisation option.
    EXPECT_EQ(ChildNames(data).join(QLatin1Char(' ')),
              QStringLiteral("Creator Dealer Order Customer Price Lab Images CreditCard ExtraInfo "
                             "Vouchers Delivery Payment Shipping Fees NonPrintDefaults "
                             "NonPrintDefaults ACCOUNTING"));
    const TPXmlNode* order = data.FindChild(QStringLiteral("Order"));
    ASSERT_TRUE(order);
    EXPECT_EQ(ChildNames(*order).join(QLatin1Char(' ')),
              QStringLiteral("OrderInfo ShippingMethod ShippingKind PaymentMethod PaymentKind "
                             "VENDORID PARENTVENDORID"));
    // Customer and Dealer share the address attributes and differ only at the start: ID, Company
    // and Salut for the customer, GroupID, ID and Title for the dealer.
    EXPECT_EQ(AttributeNames(*data.FindChild(QStringLiteral("Customer"))).join(QLatin1Char(' ')),
              QStringLiteral("ID Company Salut Name FirstName AddressLine1 AddressLine2 "
                             "AdderssLine3 Zip City Country LANDID State Phone EMail StateText "
                             "StateID"));
    EXPECT_EQ(AttributeNames(*data.FindChild(QStringLiteral("Dealer"))).join(QLatin1Char(' ')),
              QStringLiteral("GroupID ID Title Name FirstName AddressLine1 AddressLine2 "
                             "AdderssLine3 Zip City Country LANDID State Phone EMail StateText "
                             "StateID"));
    const TPXmlNode* image = data.NodeByPath(QStringLiteral("Images/Image"));
    ASSERT_TRUE(image);
    EXPECT_EQ(ChildNames(*image).join(QLatin1Char(' ')),
              QStringLiteral("URL Picture Price Size FileInfo Crop NonPrint"));
    EXPECT_EQ(AttributeNames(*image).join(QLatin1Char(' ')),
              QStringLiteral("ID Copies Backprint LFDNR"));
    EXPECT_EQ(ChildNames(*data.FindChild(QStringLiteral("ACCOUNTING"))).join(QLatin1Char(' ')),
              QStringLiteral("TAXES SUMS"));
    // Only the presence of the tax model's ID element is checked, not its value.
    EXPECT_TRUE(data.NodeByPath(QStringLiteral("ACCOUNTING/TAXES/TAXEMODEL/ID")));
    EXPECT_EQ(ChildNames(*data.NodeByPath(QStringLiteral("ACCOUNTING/SUMS/TOTAL")))
                  .join(QLatin1Char(' ')),
              QStringLiteral("TAXESINCLUDED TAXESEXCLUDED TAXES DISCOUNT"));
}

// 120 copies of a progressive format whose second tier starts at 100: the prints up to 99 and
// those from 100 on are two images, priced and billed by their tier.
TEST_F(OrderDocumentTest, TierItemCrossingTheLimitBecomesTwoImages)
{
    // The trailing 1 makes this format progressive. The next test leaves it out and gets the
    // default mode.
    Add(MakeFormat(QStringLiteral("T"), 0.50, {{100, 0.40}}, 1));
    Picture(QStringLiteral("T"), 120, QStringLiteral("/p/x.jpg"));
    const TPXmlNode& data = Read(Write());
    const TPXmlNode* images = data.FindChild(QStringLiteral("Images"));
    ASSERT_TRUE(images);
    const auto list = ChildrenNamed(*images, "Image");
    ASSERT_EQ(list.size(), 2u);

    // Copies 1 to 99 cost 99 x 0.50 = 49.50. Copies 100 to 120 are 21 x 0.40 = 8.40 under article
    // T1. The second image's ID and file prefix are one higher, and its LFDNR is 1.
    const struct {
        const char* Id;
        const char* Lfdnr;
        const char* Copies;
        const char* Single;
        const char* Total;
        const char* Article;
        const char* Filename;
    } expected[] = {
        {"1", "0", "99", "0.50", "49.50", "T", "1-x.jpg"},
        {"2", "1", "21", "0.40", "8.40", "T1", "2-x.jpg"},
    };
    for (size_t i = 0; i < 2; ++i) {
        const TPXmlNode* image = list[i];
        EXPECT_EQ(AttributeOf(image, "ID"), QLatin1String(expected[i].Id)) << i;
        EXPECT_EQ(AttributeOf(image, "LFDNR"), QLatin1String(expected[i].Lfdnr)) << i;
        EXPECT_EQ(AttributeOf(image, "Copies"), QLatin1String(expected[i].Copies)) << i;
        const TPXmlNode* price = image->FindChild(QStringLiteral("Price"));
        EXPECT_EQ(AttributeOf(price, "Single"), QLatin1String(expected[i].Single)) << i;
        EXPECT_EQ(AttributeOf(price, "Total"), QLatin1String(expected[i].Total)) << i;
        EXPECT_EQ(AttributeOf(image->FindChild(QStringLiteral("Size")), "ID"),
                  QLatin1String(expected[i].Article))
            << i;
        EXPECT_EQ(AttributeOf(image->FindChild(QStringLiteral("Picture")), "Filename"),
                  QLatin1String(expected[i].Filename))
            << i;
    }
}

// Two items of one default-mode format: each image bills its own copies at the unit price of
// the format's whole quantity, so that the images add up to the format's total.
TEST_F(OrderDocumentTest, ImagesOfOneFormatAddUpToItsTotal)
{
    // Together the items have 120 copies and so reach the 100 tier. Both images bill 0.40 under
    // article W1: 80 x 0.40 = 32.00 and 40 x 0.40 = 16.00, which is 48.00 for the format.
    Add(MakeFormat(QStringLiteral("W"), 0.50, {{100, 0.40}}));
    Picture(QStringLiteral("W"), 80, QStringLiteral("/p/a.jpg"));
    Picture(QStringLiteral("W"), 40, QStringLiteral("/p/b.jpg"));
    const TPXmlNode& data = Read(Write());
    const auto list = ChildrenNamed(*data.FindChild(QStringLiteral("Images")), "Image");
    ASSERT_EQ(list.size(), 2u);
    const QString totals[] = {QStringLiteral("32.00"), QStringLiteral("16.00")};
    for (size_t i = 0; i < 2; ++i) {
        const TPXmlNode* price = list[i]->FindChild(QStringLiteral("Price"));
        EXPECT_EQ(AttributeOf(price, "Single"), QStringLiteral("0.40")) << i;
        EXPECT_EQ(AttributeOf(price, "Total"), totals[i]) << i;
        EXPECT_EQ(AttributeOf(list[i]->FindChild(QStringLiteral("Size")), "ID"),
                  QStringLiteral("W1"));
    }
}

TEST_F(OrderDocumentTest, CropAndLayoutProductsAndItemsWithoutFormat)
{
    Add(MakeFormat(QStringLiteral("A"), 0.5, {}));
    TFormatSpecification* book = Add(MakeFormat(QStringLiteral("BOOKS7"), 20.0, {}));
    // LayoutKind 1 makes this format's image a layout product, whose Picture element names
    // Layout.xml with type xml/xml.
    book->LayoutKind = 1;
    TNodeStructure* cropped = Picture(QStringLiteral("A"), 1, QStringLiteral("/p/a.jpg"));
    cropped->CropActive = true;
    cropped->CropRect = {1, 2, 301, 202};
    TNodeStructure* whole = Picture(QStringLiteral("A"), 1, QStringLiteral("/p/b.jpg"));
    whole->CropRect = {5, 5, 50, 50}; // kept, but not cropped
    Picture(QStringLiteral("BOOKS7"), 1, QStringLiteral("/tmp/layout/x.jpg"));
    Picture(QStringLiteral("0"), 1, QStringLiteral("/p/LAYOUT_PART_1-page.jpg"));
    // Called for the layout item, and its result becomes the Layout attribute, here "Book of
    // BOOKS7".
    Info.Sources.LayoutDescription = [](const TNodeStructure& item) {
        return QStringLiteral("Book of ") + item.FormatKey;
    };
    const TPXmlNode& data = Read(Write());
    const auto list = ChildrenNamed(*data.FindChild(QStringLiteral("Images")), "Image");
    ASSERT_EQ(list.size(), 4u);

    const auto crop = [](const TPXmlNode* image) {
        const TPXmlNode* node = image->FindChild(QStringLiteral("Crop"));
        QStringList values;
        for (const char* name : {"Option", "Left", "Top", "Right", "Bottom"})
            values << AttributeOf(node, name);
        return values.join(QLatin1Char(' '));
    };
    // A cropped item writes Option 1 and its rectangle's four values as they were set. The
    // uncropped item writes zeros for all five, even though it has a rectangle.
    EXPECT_EQ(crop(list[0]), QStringLiteral("1 1 2 301 202"));
    EXPECT_EQ(crop(list[1]), QStringLiteral("0 0 0 0 0"));

    const TPXmlNode* layout = list[2]->FindChild(QStringLiteral("Picture"));
    // The attribute order differs by kind: a layout image has Layout before Type, a print has Type
    // before Layout.
    EXPECT_EQ(AttributeNames(*layout).join(QLatin1Char(' ')),
              QStringLiteral("Filename OrigName Layout Type ImageID"));
    EXPECT_EQ(AttributeOf(layout, "Filename"), QStringLiteral("Layout.xml"));
    EXPECT_EQ(AttributeOf(layout, "OrigName"), QStringLiteral("Layout.xml"));
    EXPECT_EQ(AttributeOf(layout, "Layout"), QStringLiteral("Book of BOOKS7"));
    EXPECT_EQ(AttributeOf(layout, "Type"), QStringLiteral("xml/xml"));

    const TPXmlNode* print = list[0]->FindChild(QStringLiteral("Picture"));
    EXPECT_EQ(AttributeNames(*print).join(QLatin1Char(' ')),
              QStringLiteral("Filename OrigName Type Layout ImageID"));

    // A rendered page of a template product has no format: it is still an image, priced 0.
    const TPXmlNode* page = list[3];
    EXPECT_EQ(AttributeOf(page->FindChild(QStringLiteral("Price")), "Single"),
              QStringLiteral("0.00"));
    EXPECT_EQ(AttributeOf(page->FindChild(QStringLiteral("Size")), "ID"), QStringLiteral("0"));
    // The page is the fourth image, so its file name gets the prefix 4-.
    EXPECT_EQ(AttributeOf(page->FindChild(QStringLiteral("Picture")), "Filename"),
              QStringLiteral("4-LAYOUT_PART_1-page.jpg"));
}

TEST_F(OrderDocumentTest, DeliveryIsWrittenOnlyForASeparateAddress)
{
    // Only alternateDelivery "1" writes the address. Not set, "0" and empty all give Use=0 and
    // nothing else, even though every Del value is filled.
    const struct {
        const char* What;
        const char* Alternate; // null: not set
        const char* Attributes;
    } cases[] = {
        {"not set", nullptr, "Use=0"},
        {"\"0\"", "0", "Use=0"},
        {"empty", "", "Use=0"},
        {"\"1\"", "1",
         "Use=1 ID= Company=Firma Salut=Herr Name=Huber FirstName=Max AddressLine1=Hauptstr. 1 "
         "AddressLine2=Hinterhaus AddressLine3=3. OG Zip=80331 City=München Country=Deutschland "
         "LANDID=276 State=Bayern Phone=089 1 EMail=max@example.org StateText=Bayern StateID=9"},
    };
    // DelZip differs from DelZipPure, and the expected Zip is 80331, so the written Zip comes from
    // DelZipPure. No DelID is set, so ID stays empty.
    const std::pair<const char*, const char*> delivery[] = {
        {"DelCompany", "Firma"},      {"DelGender", "Herr"},
        {"DelName", "Huber"},         {"DelFirstName", "Max"},
        {"DelStreet", "Hauptstr. 1"}, {"DelAddress2", "Hinterhaus"},
        {"DelAddress3", "3. OG"},     {"DelZipPure", "80331"},
        {"DelCity", "München"},       {"DelLand", "Deutschland"},
        {"DelLandID", "276"},         {"DelState", "Bayern"},
        {"DelPhone", "089 1"},        {"DelEmail", "max@example.org"},
        {"DelStateID", "9"},          {"DelZip", "80331 Bayern"},
    };
    for (const auto& c : cases) {
        // Removed each round, so the previous case's value does not carry over into a case that
        // leaves it unset.
        Info.Remove(QStringLiteral("alternateDelivery"));
        for (const auto& [key, value] : delivery)
            Info.Set(QString::fromUtf8(key), QString::fromUtf8(value));
        if (c.Alternate)
            Info.Set(QStringLiteral("alternateDelivery"), QLatin1String(c.Alternate));
        const TPXmlNode& data = Read(Write());
        const TPXmlNode* node = data.FindChild(QStringLiteral("Delivery"));
        ASSERT_TRUE(node) << c.What;
        QStringList pairs;
        for (const auto& attribute : node->Attributes)
            pairs << attribute->Name + QLatin1Char('=') + attribute->Value;
        EXPECT_EQ(pairs.join(QLatin1Char(' ')), QString::fromUtf8(c.Attributes)) << c.What;
        // In no case does Delivery have child elements.
        EXPECT_FALSE(node->HasChildren()) << c.What;
    }
}

// Values the order service unescapes once more are escaped before the writer escapes them:
// an ampersand reaches the file as "&amp;amp;"; the others reach it as "&amp;".
TEST_F(OrderDocumentTest, EscapedValuesAreEscapedTwice)
{
    Info.Set(QStringLiteral("CustName"), QStringLiteral("Berger & Söhne"));
    Info.Set(QStringLiteral("CustStreet"), QStringLiteral("<Weg> \"5\""));
    Info.Set(QStringLiteral("ShopName"), QStringLiteral("Foto & Co"));
    Info.Set(QStringLiteral("VENDORID"), QStringLiteral("V&1"));
    Info.Set(QStringLiteral("alternateDelivery"), QStringLiteral("1"));
    Info.Set(QStringLiteral("DelName"), QStringLiteral("A&B"));
    Info.Set(QStringLiteral("Transfer"), QStringLiteral("1.5"));
    TFeeList fees;
    fees.Add(MakeFee(4, QStringLiteral("Rahmen & Glas"), 1.0, QStringLiteral("R&G")));
    THiddenOptionList options;
    options.AddOption(4, false)->SetValue(true);
    Info.Sources.Fees = &fees;
    Info.Sources.Options = &options;

    const QByteArray bytes = Write();
    // mid(3) skips the byte order mark before the fragments are searched.
    const QByteArray text = bytes.mid(3);
    const struct {
        const char* What;
        const char* Fragment;
    } present[] = {
        {"customer name", " Name=\"Berger &amp;amp; Söhne\""},
        {"customer street", " AddressLine1=\"&amp;lt;Weg&amp;gt; &amp;quot;5&amp;quot;\""},
        {"dealer name, not escaped before", " Name=\"Foto &amp; Co\""},
        {"vendor id", "<VENDORID>V&amp;amp;1</VENDORID>"},
        {"delivery name", " Name=\"A&amp;amp;B\""},
        {"fee name", " name=\"Rahmen &amp;amp; Glas\" prodid=\"R&amp;amp;G\""},
    };
    for (const auto& p : present)
        EXPECT_TRUE(text.contains(p.Fragment)) << p.What << "\n" << text.toStdString();
    // Even with the values escaped twice, libxml2 still accepts the document.
    EXPECT_TRUE(LibxmlAccepts(bytes));
    const TPXmlNode& data = Read(bytes);
    // Read back through one level of unescaping, the customer's name keeps one escape, while the
    // dealer's name, escaped only by the writer, comes back as a plain ampersand.
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Customer")), "Name"),
              QStringLiteral("Berger &amp; Söhne"));
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Dealer")), "Name"),
              QStringLiteral("Foto & Co"));
}

TEST_F(OrderDocumentTest, FeesInTheirOrderWithTheirArticles)
{
    TFeeList fees;
    fees.Add(MakeFee(9, QStringLiteral("Glanz"), 0.99, QStringLiteral("G9")));
    fees.Add(MakeFee(4, QStringLiteral("Rahmen"), 1.5, QStringLiteral("R4")));
    // Fee 12 also has price 0 but is still written, because its price comes from Transfer, as the
    // expectation below shows.
    fees.Add(MakeFee(6, QStringLiteral("Gratis"), 0, QStringLiteral("X6"))); // price 0: left out
    fees.Add(MakeFee(12, QStringLiteral("Pauschale"), 0, QStringLiteral("P12")));
    fees.Add(MakeFee(20, QStringLiteral("Nachnahme"), 4.0, QStringLiteral("N20")));
    fees.Add(MakeFee(21, QStringLiteral("Paket"), 5.9, QStringLiteral("PK"), 0.5,
                     QStringLiteral("PKFREE")));
    THiddenOptionList options;
    options.AddOption(9, false)->SetValue(true);
    options.AddOption(4, false)->SetValue(true);
    options.AddOption(6, false)->SetValue(true);
    options.AddOption(8, false)->SetValue(true); // no fee 8: left out
    options.AddOption(11, false);                // off
    Info.Sources.Fees = &fees;
    Info.Sources.Options = &options;
    // "1,50" is read with a comma and becomes fee 12's price 1.500 under the name
    // Bearbeitungspauschale, though no option 12 is set.
    Info.Set(QStringLiteral("Transfer"), QStringLiteral("1,50"));
    const TMethod payment(0, 20);
    const TMethod delivery(3.0, 21, true); // free: billed at the fee's "anti" price
    const TMethod freeDelivery(0, 0);
    Info.Sources.Payment = {&payment, QStringLiteral("Nachnahme & Co")};
    Info.Sources.Delivery = {&delivery, QStringLiteral("DHL")};

    const auto describe = [&] {
        const TPXmlNode& data = Read(Write());
        QStringList lines;
        for (const TPXmlNode* fee : ChildrenNamed(*data.FindChild(QStringLiteral("Fees")), "Fee"))
            lines << QStringList{AttributeOf(fee, "type"), AttributeOf(fee, "name"),
                                 AttributeOf(fee, "prodid"), AttributeOf(fee, "price"),
                                 AttributeOf(fee, "count")}
                         .join(QLatin1Char('|'));
        return lines;
    };
    // The option fees come first in ascending id, with 4 before 9 although 9 was added and
    // switched on first. Then come Transfer as type 12, the payment as type 10 with its name and
    // fee 20's product and price, and the delivery as type 11 with fee 21's anti product and anti
    // price. Prices have three decimals.
    EXPECT_EQ(describe(), (QStringList{
                              QStringLiteral("4|Rahmen|R4|1.500|1"),
                              QStringLiteral("9|Glanz|G9|0.990|1"),
                              QStringLiteral("12|Bearbeitungspauschale|P12|1.500|1"),
                              QStringLiteral("10|Nachnahme &amp; Co|N20|4.000|1"),
                              QStringLiteral("11|DHL|PKFREE|0.500|1"),
                          }));

    // Without the methods, their fees are left out; a method that costs nothing adds none.
    Info.Sources.Payment = {};
    Info.Sources.Delivery = {&freeDelivery, QStringLiteral("Abholung")};
    // A Transfer of 0.00 removes the type 12 line as well.
    Info.Set(QStringLiteral("Transfer"), QStringLiteral("0.00"));
    EXPECT_EQ(describe(), (QStringList{QStringLiteral("4|Rahmen|R4|1.500|1"),
                                       QStringLiteral("9|Glanz|G9|0.990|1")}));

    // The first NonPrintDefaults lists every switched-on option in ascending id, including 6,
    // whose fee is free, and 8, which has no fee. Option 11 is off and left out.
    const TPXmlNode& data = Read(Write());
    const auto defaults = ChildrenNamed(data, "NonPrintDefaults");
    ASSERT_EQ(defaults.size(), 2u);
    QStringList switchedOn;
    for (const TPXmlNode* option : ChildrenNamed(*defaults[0], "Option"))
        switchedOn << AttributeOf(option, "type") + QLatin1Char('=') + AttributeOf(option, "value");
    EXPECT_EQ(switchedOn.join(QLatin1Char(' ')), QStringLiteral("4=1 6=1 8=1 9=1"));
    EXPECT_FALSE(defaults[1]->HasChildren()) << "no picture optimisation";

    // Setting optimage to 1 fills the second NonPrintDefaults with an option of type 7.
    Info.Set(QStringLiteral("optimage"), QStringLiteral("1"));
    const TPXmlNode& optimised = Read(Write());
    const TPXmlNode* option = ChildrenNamed(optimised, "NonPrintDefaults")[1]->FindChild("Option");
    EXPECT_EQ(AttributeOf(option, "type"), QStringLiteral("7"));
    EXPECT_EQ(AttributeOf(option, "value"), QStringLiteral("1"));
}

TEST_F(OrderDocumentTest, VoucherPartByKind)
{
    TOrderVoucher voucher;
    voucher.Code = QStringLiteral("AB12-CD34");
    voucher.Pin = QStringLiteral("0815");
    voucher.Id = 77;
    voucher.Description = QStringLiteral("10 Gratisabzüge");
    voucher.UsedFreePrints = 10;
    voucher.UsedProductValue = 2.9;
    voucher.UsedOrderValue = 1.25;
    voucher.Event = 3;
    voucher.ProductId = 1015;
    voucher.Value = 500;
    voucher.Serial = 4242;
    voucher.Count = 6;
    voucher.DescriptionText = QStringLiteral("Sommeraktion");
    voucher.FreePrints = 20;
    voucher.ProductPercent = 0.1;
    voucher.ProductValue = 2.5;
    voucher.OrderPercent = 0.05;
    voucher.OrderValue = 10;
    Info.Sources.Voucher = &voucher;

    // The part after ExtraInfo as "element(attributes){children}".
    const auto part = [&](int kind, bool valid, bool used) {
        voucher.Kind = kind;
        voucher.Valid = valid;
        voucher.Used = used;
        const TPXmlNode& data = Read(Write());
        // A std::function lets the lambda call itself for the child nodes.
        const std::function<QString(const TPXmlNode&)> describe = [&](const TPXmlNode& node) {
            QString text = node.Name;
            QStringList attributes;
            for (const auto& attribute : node.Attributes)
                attributes << attribute->Name + QLatin1Char('=') + attribute->Value;
            if (!attributes.isEmpty())
                text += QLatin1Char('(') + attributes.join(QLatin1Char(' ')) + QLatin1Char(')');
            if (!node.Text.isEmpty())
                text += QLatin1Char('"') + node.Text + QLatin1Char('"');
            QStringList children;
            for (const auto& child : node.Children)
                children << describe(*child);
            if (!children.isEmpty())
                text += QLatin1Char('{') + children.join(QLatin1Char(' ')) + QLatin1Char('}');
            return text;
        };
        QStringList between;
        bool after = false;
        for (const auto& child : data.Children) {
            if (child->Name == QLatin1String("Delivery"))
                break;
            if (after)
                between << describe(*child);
            // The flag is set after the check, so ExtraInfo itself is not included, only the
            // elements after it.
            after = after || child->Name == QLatin1String("ExtraInfo");
        }
        return between.join(QLatin1Char(' '));
    };

    // Kind 5 is written only when the voucher is both valid and used. Its values are child
    // elements, and amounts have two decimals, so 2.9 becomes 2.90.
    EXPECT_EQ(part(5, true, true),
              QStringLiteral("Vouchers{Voucher(CLASS=5){TEXT\"AB12-CD34\" ID\"77\" "
                             "DESCRIPTION\"10 Gratisabzüge\" PIN\"0815\" "
                             "PRODUCT{USE{FREEPRINTS\"10\" VALUE\"2.90\"}} "
                             "ORDER{USE{VALUE\"1.25\"}}}}"));
    EXPECT_EQ(part(5, true, false), QString()) << "class 5 not used by this order";
    EXPECT_EQ(part(5, false, true), QString()) << "class 5 not valid";
    // Kinds 1 and 2 write one Voucher element with attributes and no Vouchers around it, and kind
    // 2 adds Count. They need the voucher to be valid but not used.
    EXPECT_EQ(part(1, true, false),
              QStringLiteral("Voucher(ID=AB12-CD34 Event=3 ProductID=1015 Value=500 Serial=4242)"));
    EXPECT_EQ(part(2, true, false), QStringLiteral("Voucher(ID=AB12-CD34 Event=3 ProductID=1015 "
                                                   "Value=500 Serial=4242 Count=6)"));
    EXPECT_EQ(part(2, false, false), QString());
    // Kind 4 writes percentages times 100 (0.1 gives 10, 0.05 gives 5) and values times 100 (2.5
    // gives 250, 10 gives 1000). From, Till, Serial and BasePrice are empty here.
    EXPECT_EQ(part(4, true, false),
              QStringLiteral("Vouchers{Voucher(Class=4 Event=3 ID=AB12-CD34 From= Till= Serial= "
                             "Description=Sommeraktion Expired=0){Product(ID=1015 Count=6 "
                             "FreePrints=20 Percent=10 Value=250 BasePrice=) "
                             "Order(Percent=5 Value=1000)}}"));
    // Kinds 3 and 0 write nothing, even when valid and used.
    EXPECT_EQ(part(3, true, true), QString());
    EXPECT_EQ(part(0, true, true), QString());
    Info.Sources.Voucher = nullptr;
    EXPECT_EQ(part(1, true, true), QString()) << "no voucher data";
}

TEST_F(OrderDocumentTest, CreatorOrderAndDealerValues)
{
    // Even with a label in front of the numbers, SID yields VERSION1 "5 6", its first two numbers
    // joined by a space.
    DealerWith(QStringLiteral("[SETTINGS]\nSID=Version: 5.6.7.8\nVERSION2=EDITION\n"));
    Add(MakeFormat(QStringLiteral("A"), 0.5, {}))->ProductGroup = 6;
    Picture(QStringLiteral("A"), 1, QStringLiteral("/p/a.jpg"));
    Info.Set(QStringLiteral("Lang"), QStringLiteral("EN"));
    Info.Set(QStringLiteral("ORDERID"), QStringLiteral("555"));
    Info.Set(QStringLiteral("TAN"), QStringLiteral("XYZ"));
    Info.Set(QStringLiteral("Currency"), QStringLiteral("CHF"));
    Info.Set(QStringLiteral("ShopFirstName"), QStringLiteral("Anna"));
    Info.Set(QStringLiteral("DelFirstName"), QStringLiteral("Recipient"));
    // A zone one hour east of UTC. Date and Time keep this zone's wall-clock values.
    Info.Sources.Now = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), QTimeZone(3600));
    const TPXmlNode& data = Read(Write());

    const TPXmlNode* creator = data.FindChild(QStringLiteral("Creator"));
    EXPECT_EQ(AttributeOf(creator, "VERSION1"), QStringLiteral("5 6"));
    EXPECT_EQ(AttributeOf(creator, "VERSION2"), QStringLiteral("EDITION"));
    EXPECT_EQ(AttributeOf(creator, "LANG"), QStringLiteral("EN"));
    EXPECT_EQ(AttributeOf(creator, "AppKind"), QStringLiteral("1"));
    EXPECT_EQ(AttributeOf(creator, "CLIENTTYPE"), QStringLiteral("1"));
    const TPXmlNode* order = data.FindChild(QStringLiteral("Order"));
    EXPECT_EQ(AttributeOf(order, "ID"), QStringLiteral("555"));
    EXPECT_EQ(AttributeOf(order, "TAN"), QStringLiteral("XYZ"));
    EXPECT_EQ(AttributeOf(order, "Date"), QStringLiteral("31.12.2023"));
    EXPECT_EQ(AttributeOf(order, "Time"), QStringLiteral("23:59:58"));
    EXPECT_EQ(AttributeOf(order, "TimeStamp"), QStringLiteral("0"));
    // Local wall-clock seconds: one hour east of UTC counts one hour more than the epoch time.
    EXPECT_EQ(AttributeOf(order, "LocalTimeStamp"),
              QString::number(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), QTimeZone::utc())
                                  .toSecsSinceEpoch()));
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Price")), "Cur"), QStringLiteral("CHF"));
    // SubLab is the ProductGroup of the format used, here 6.
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Lab")), "SubLab"), QStringLiteral("6"));
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("CreditCard")), "available"),
              QStringLiteral("0"));
    // The dealer's first name is the shop's, never the delivery recipient's.
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Dealer")), "FirstName"),
              QStringLiteral("Anna"));

    // The time in the user's format, without a time zone.
    Info.Sources.TimeLocale = QLocale(QLocale::German, QLocale::Germany);
    EXPECT_EQ(AttributeOf(Read(Write()).FindChild(QStringLiteral("Order")), "Time"),
              QStringLiteral("23:59:58"));
    // The US English locale gives the 12-hour form. Only the start and the PM ending are checked,
    // because the separator before PM can differ between locales.
    Info.Sources.TimeLocale = QLocale(QLocale::English, QLocale::UnitedStates);
    const QString time = AttributeOf(Read(Write()).FindChild(QStringLiteral("Order")), "Time");
    EXPECT_TRUE(time.startsWith(QStringLiteral("11:59:58"))) << time.toStdString();
    EXPECT_TRUE(time.endsWith(QStringLiteral("PM"))) << time.toStdString();
}

// Whatever the customer typed, the document stays well-formed: characters XML cannot carry are
// dropped or become "?", the file name goes out in Windows-1252 where it is URL-encoded.
TEST_F(OrderDocumentTest, HostileInputNeverBreaksTheDocument)
{
    Add(MakeFormat(QStringLiteral("A"), 0.5, {}));
    const QString emoji = QString::fromUtf8("Anna \xF0\x9F\x98\x80\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                            "\xF0\x9F\x92\xBB");
    const QString rightToLeft = QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xE2\x80\xAE"
                                                  "abc\xE2\x80\xAC \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8"
                                                  "\xD8\xA7");
    // Ten thousand ampersands give the longest escaped values and URL-encoded file names.
    const QString huge = QString(10000, QLatin1Char('&'));
    const QString controls = QStringLiteral("a") + QChar(1) + QStringLiteral("b") + QChar(0x0B)
                             + QChar(0x1F) + QChar(0xD800) + QStringLiteral("c") + QChar(0xFFFE)
                             + QChar(0xDC00);
    Picture(QStringLiteral("A"), 1,
            QString::fromUtf8("/p/\xC3\x9C"
                              "bung \xF0\x9F\x98\x80<&>\x01.jpg"));
    Picture(QStringLiteral("A"), 1, QStringLiteral("/p/") + huge + QStringLiteral(".jpg"));

    Info.Set(QStringLiteral("CustName"), emoji);
    Info.Set(QStringLiteral("CustFirstName"), rightToLeft);
    Info.Set(QStringLiteral("CustStreet"), huge);
    Info.Set(QStringLiteral("CustCity"), controls);
    Info.Set(QStringLiteral("ShopName"), controls);
    Info.Set(QStringLiteral("VENDORID"), controls);
    Info.Set(QStringLiteral("alternateDelivery"), QStringLiteral("1"));
    Info.Set(QStringLiteral("DelName"), emoji + huge);
    // Markup in Lang is escaped, so it comes back as text and no injected element appears.
    Info.Set(QStringLiteral("Lang"), QStringLiteral("</DATA><injected/>"));

    const QByteArray bytes = Write();
    EXPECT_TRUE(bytes.startsWith(Bom));
    EXPECT_TRUE(LibxmlAccepts(bytes));
    EXPECT_FALSE(bytes.contains("<injected"));
    const TPXmlNode& data = Read(bytes);
    const TPXmlNode* customer = data.FindChild(QStringLiteral("Customer"));
    EXPECT_EQ(AttributeOf(customer, "Name"), emoji);
    EXPECT_EQ(AttributeOf(customer, "FirstName"), rightToLeft);
    // The street comes back still escaped once, as in the double-escaping test, so XmlUnescape is
    // needed before comparing.
    EXPECT_EQ(XmlUnescape(AttributeOf(customer, "AddressLine1")), huge);
    EXPECT_EQ(AttributeOf(customer, "City"), QStringLiteral("ab?c??"));
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Dealer")), "Name"),
              QStringLiteral("ab?c??"));
    EXPECT_EQ(data.FindChild(QStringLiteral("Order"))->FindChild(QStringLiteral("VENDORID"))->Text,
              QStringLiteral("ab?c??"));
    EXPECT_EQ(XmlUnescape(AttributeOf(data.FindChild(QStringLiteral("Delivery")), "Name")),
              emoji + huge);
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("Creator")), "LANG"),
              QStringLiteral("</DATA><injected/>"));

    const auto images = ChildrenNamed(*data.FindChild(QStringLiteral("Images")), "Image");
    ASSERT_EQ(images.size(), 2u);
    const TPXmlNode* first = images[0]->FindChild(QStringLiteral("Picture"));
    // "Ü" is a character of the code page, the emoji is not; the control character is dropped.
    EXPECT_EQ(AttributeOf(first, "Filename"), QStringLiteral("1-%DCbung%20??%3C%26%3E.jpg"));
    EXPECT_EQ(AttributeOf(first, "OrigName"), QString::fromUtf8("\xC3\x9C"
                                                                "bung \xF0\x9F\x98\x80<&>.jpg"));
    // Each ampersand becomes %26 in the URL-encoded file name. The replace call builds ten
    // thousand %26 for the comparison.
    EXPECT_EQ(
        AttributeOf(images[1]->FindChild(QStringLiteral("Picture")), "Filename"),
        QStringLiteral("2-")
            + QString(10000, QLatin1Char('%')).replace(QStringLiteral("%"), QStringLiteral("%26"))
            + QStringLiteral(".jpg"));
}

// Card data is set while it is sent and is never part of the document or of any file.
TEST_F(OrderDocumentTest, CardDataNeverReachesAFile)
{
    Add(MakeFormat(QStringLiteral("A"), 0.5, {}));
    Picture(QStringLiteral("A"), 1, QStringLiteral("/p/a.jpg"));
    const QString holder = QStringLiteral("Karla Kartenhalterin");
    const QString number = QStringLiteral("5105105105105100");
    const QString code = QStringLiteral("9876");
    const QString institute = QStringLiteral("Geheimbank Nord");
    Info.Set(QStringLiteral("ccName"), holder);
    Info.Set(QStringLiteral("ccNumber"), number);
    Info.Set(QStringLiteral("ccValid"), QStringLiteral("11/2031"));
    Info.Set(QStringLiteral("ccType"), QStringLiteral("5"));
    Info.Set(QStringLiteral("ccInstitute"), institute);
    Info.Set(QStringLiteral("ccCSC"), code);
    Info.Set(QStringLiteral("CustName"), QStringLiteral("Berger"));

    const QByteArray bytes = Write();
    ASSERT_TRUE(bytes.contains("Berger"));
    // A second document goes into the tmp data folder, so the scan below also covers that
    // location.
    EXPECT_TRUE(
        Info.WriteOrderDocument(DataFolder(QStringLiteral("tmp")) + QStringLiteral("om.xml")));
    const TPXmlNode& data = Read(bytes);
    EXPECT_EQ(AttributeOf(data.FindChild(QStringLiteral("CreditCard")), "available"),
              QStringLiteral("0"));

    int files = 0;
    // Every file under the test root, hidden and system files included, is searched for each
    // secret as UTF-8, as UTF-16 in the machine's byte order and URL-encoded.
    QDirIterator it(Env.Root(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray content = file.readAll();
        ++files;
        for (const QString& secret : {holder, number, code, institute, QStringLiteral("11/2031")}) {
            const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()),
                                   secret.size() * 2);
            EXPECT_FALSE(content.contains(secret.toUtf8())) << path.toStdString();
            EXPECT_FALSE(content.contains(utf16)) << path.toStdString();
            EXPECT_FALSE(content.contains(UrlEncode(secret.toUtf8()))) << path.toStdString();
        }
    }
    EXPECT_GE(files, 2) << "the scan saw the written documents";
    EXPECT_FALSE(QFile::exists(DataFolder(QStringLiteral("tmp")) + QStringLiteral("qx4-2.xml")));
}

TEST_F(OrderDocumentTest, AnUnwritableTargetFailsAndLeavesNoStagingFile)
{
    Info.Set(QStringLiteral("CustName"), QStringLiteral("Berger"));
    // A target in a missing folder makes the write fail, and the staging file qx4-2.xml in the tmp
    // data folder is not left behind.
    EXPECT_FALSE(Info.WriteOrderDocument(Env.Root() + QStringLiteral("/missing/folder/x.xml")));
    EXPECT_FALSE(QFile::exists(DataFolder(QStringLiteral("tmp")) + QStringLiteral("qx4-2.xml")));

    // Writing to the staging name itself keeps the document.
    const QString staging = DataFolder(QStringLiteral("tmp")) + QStringLiteral("qx4-2.xml");
    EXPECT_TRUE(Info.WriteOrderDocument(staging));
    QFile file(staging);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith(Bom + "<?xml"));
}
