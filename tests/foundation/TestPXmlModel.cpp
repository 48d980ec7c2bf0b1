/*
 * Checks the XML model end to end: text is parsed into a TPXmlDocument whose root node is named
 * "#document", queried through path lookups, edited, and written back out with SerializeDocument
 * or TPXmlParser::SaveDocument. The helpers at the top hand a parsed document out of its parser,
 * capture saved bytes through a temporary file, and wrap one element in a document root shaped
 * like the parser's own. Reading tests cover path rules, percent decoding, text pieces, encodings,
 * refused inputs and external loads. Writing tests check the exact byte layout, that what is
 * written parses back equal under ==, and that anything that would not read back is refused with
 * no bytes and no file change.
 */
#include "foundation/PXmlModel.h"

#include "TempEnvironment.h"

#include <QFile>

#include <functional>

using namespace ovo;
using ovo::test::OvoTest;

namespace {

// Returns null when parsing fails; on success the Document is moved out, so the local parser is
// left with none.
std::unique_ptr<TPXmlDocument> Parse(const QByteArray& xml)
{
    TPXmlParser parser;
    if (!parser.ParseString(xml))
        return nullptr;
    return std::move(parser.Document);
}

// Writes through SaveDocument into a per-call temporary folder and returns the file's bytes, read
// before env leaves scope; unicode selects the UTF-16 layout checked in the writing tests.
QByteArray Saved(const TPXmlDocument& document, bool unicode = false)
{
    ovo::test::TTempEnvironment env;
    const QString file = env.Root() + QStringLiteral("/out.xml");
    TPXmlParser parser;
    EXPECT_TRUE(parser.SaveDocument(&document, file, unicode));
    QFile in(file);
    in.open(QIODevice::ReadOnly);
    return in.readAll();
}

// The root gets the parser's root name "#document", so a document built here and the same text
// parsed again can compare equal with ==.
std::unique_ptr<TPXmlDocument> DocumentWith(std::unique_ptr<TPXmlNode> element)
{
    auto document = std::make_unique<TPXmlDocument>();
    document->Root = std::make_unique<TPXmlNode>(QStringLiteral("#document"));
    document->Root->AddChild(std::move(element));
    return document;
}

// Two A elements let a lookup fail in the first and succeed in the second; TAN mixes valid,
// malformed ("%zz") and zero ("%00") escapes, and END ends with a one-digit escape.
const QByteArray Catalogue = R"(<?xml version="1.0"?>
<DATA version="3">
  <FEES><FEE ID="1" Name="first"/></FEES>
  <A><C>first-a</C></A>
  <A><B Name="attr">text<Name>child</Name></B></A>
  <ORDER><TAN>%41+b%20c%zz%00d</TAN><END>x%4</END></ORDER>
</DATA>)";

} // namespace

TEST(PXmlPaths, LookupsFollowTheirRules)
{
    auto doc = Parse(Catalogue);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Root->Name, "#document");

    // Why is streamed after a failed expectation so the table row that broke is named in the
    // output.
    struct Case {
        const char* Path;
        bool Found;
        const char* Why;
    };
    const Case nodes[] = {
        {"/DATA/FEES", true, "plain absolute path"},
        {"DATA/FEES", false, "an absolute lookup needs the leading slash"},
        {"/data/fees", true, "names compare without regard to case"},
        {"/DATA/A/B", true, "the second A is searched when the first has no B"},
        {"/DATA/A/", true, "a trailing slash is the same path"},
        {"/DATA//A", false, "an empty segment matches nothing parsed"},
        {"/DATA/A/B/Missing", false, "missing leaf"},
    };
    // Only presence is compared here; what is found is checked by the value lookups below.
    for (const Case& c : nodes)
        EXPECT_EQ(doc->NodeAt(QString::fromLatin1(c.Path)) != nullptr, c.Found) << c.Why;

    TPXmlNode* data = doc->NodeAt(QStringLiteral("/DATA"));
    ASSERT_TRUE(data);
    // An empty path names the node itself, but there is no attribute to return for it.
    EXPECT_EQ(data->NodeByPath(QString()), data);
    EXPECT_EQ(data->AttributeByPath(QString()), nullptr);
    // B has both an attribute Name="attr" and a child element Name holding "child"; the lookup
    // returns the attribute.
    EXPECT_EQ(data->ValueByPath(QStringLiteral("A/B/Name")), "attr")
        << "an attribute wins over a child element of the same name";
    // The last segment of a ValueAt path may name an attribute; a path that resolves to nothing
    // yields an empty string rather than an error.
    EXPECT_EQ(doc->ValueAt(QStringLiteral("/DATA/version")), "3");
    EXPECT_EQ(doc->ValueAt(QStringLiteral("/DATA/FEES/FEE/Name")), "first");
    EXPECT_EQ(doc->ValueAt(QStringLiteral("/DATA/NOPE")), "");

    std::vector<TPXmlNode*> found;
    // "a" matches both A children because names compare without case; the return value is the
    // count and the vector receives the nodes.
    EXPECT_EQ(data->FindChildren(QStringLiteral("a"), found), 2);
    EXPECT_EQ(found.size(), 2u);

    data->SetTextByPath(QStringLiteral("A/C"), QStringLiteral("changed"));
    // No node exists at A/Missing, so this call must only return; the assertion below shows the
    // earlier write landed on the first A's C.
    data->SetTextByPath(QStringLiteral("A/Missing"), QStringLiteral("ignored"));
    EXPECT_EQ(doc->ValueAt(QStringLiteral("/DATA/A/C")), "changed");
}

TEST(PXmlPaths, ValueByPathDecodesAndValueAtDoesNot)
{
    auto doc = Parse(Catalogue);
    ASSERT_TRUE(doc);
    const TPXmlNode* data = doc->NodeAt(QStringLiteral("/DATA"));
    // Traced: "%41" gives A, "+" a blank, "b", "%20" a blank, "c", "%zz" and "%00" drop out with
    // the two characters after each percent, then "d", giving "A b cd".
    EXPECT_EQ(data->ValueByPath(QStringLiteral("ORDER/TAN")), "A b cd")
        << "the malformed and the zero escape vanish with their two characters";
    // The trailing "%4" has one hex digit and still decodes, to the byte 0x04.
    EXPECT_EQ(data->ValueByPath(QStringLiteral("ORDER/END")), QStringLiteral("x\x04"));
    // ValueAt returns the stored text untouched, escapes included.
    EXPECT_EQ(doc->ValueAt(QStringLiteral("/DATA/ORDER/TAN")), "%41+b%20c%zz%00d");

    EXPECT_EQ(UrlDecode("a+b%20c%zz%00d"), "a b cd");
    // A lone trailing percent sign is dropped, while the complete escape before it becomes byte
    // 0xE4.
    EXPECT_EQ(UrlDecode("%e4%"), "\xe4");
    EXPECT_EQ(UrlDecodeWide(QStringLiteral("%E4%80")), QString::fromUtf8("ä€"))
        << "an escape is a Windows-1252 byte";
    EXPECT_EQ(UrlDecodeWide(QString::fromUtf8("ł+%41")), QString::fromUtf8("ł A"))
        << "characters outside the code page survive decoding";
}

TEST(PXmlReading, TextAttributesAndInstructions)
{
    struct Case {
        const char* Xml;
        const char* Path;
        const char* Expected;
        const char* Why;
    };
    // Each element keeps a single Text value; pieces of text separated by a child, CDATA or a
    // comment replace one another rather than join, while references join the text around them.
    const Case cases[] = {
        {"<A>x<B/>y</A>", "/A", "y", "the last text piece wins"},
        {"<A>x<B/></A>", "/A", "x", "a text piece before the only child"},
        {"<A><![CDATA[z]]></A>", "/A", "", "CDATA does not reach the model"},
        {"<A>x<![CDATA[z]]>y</A>", "/A", "y", "CDATA ends a piece"},
        {"<A>x<!-- c -->y</A>", "/A", "y", "a comment ends a piece"},
        {"<A>x&amp;y&#65;</A>", "/A", "x&yA", "references join the text around them"},
        {"<!DOCTYPE A [<!ENTITY e 'ent'>]><A>x&e;y</A>", "/A", "xenty",
         "internal entities are resolved into the text"},
        {"<A>\ta\r\nb</A>", "/A", "\ta\nb", "text keeps tabs and line breaks"},
        {"<A v='a&#9;b&#10;c&#13;d'/>", "/A/v", "abcd", "attributes lose control characters"},
        {"<A v=''/>", "/A/v", "", "empty attribute"},
        {"<A><B>1</B>\n</A>", "/A", "\n", "an element with children keeps the trailing whitespace"},
        {"<x:A xmlns:x='urn:x' x:v='1'/>", "/x:A/x:v", "1", "prefixed names keep the prefix"},
    };
    // A row that fails to parse stops the test, since the value check would dereference a null
    // document.
    for (const Case& c : cases) {
        auto doc = Parse(c.Xml);
        ASSERT_TRUE(doc) << c.Xml;
        EXPECT_EQ(doc->ValueAt(QString::fromLatin1(c.Path)), QString::fromUtf8(c.Expected))
            << c.Why;
    }

    // The XML declaration leaves no node behind, so the root holds exactly the instruction and the
    // element, in document order.
    auto doc = Parse("<?xml version='1.0'?><?style a\tb?><A/>");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->Root->Children.size(), 2u);
    const TPXmlNode& pi = *doc->Root->Children[0];
    EXPECT_EQ(pi.Kind, TPXmlNode::ProcessingInstructionKind);
    EXPECT_EQ(pi.Name, "style");
    EXPECT_EQ(pi.Text, "ab") << "instruction data loses control characters";
    EXPECT_EQ(doc->Root->Children[1]->Kind, TPXmlNode::ElementKind);
}

TEST(PXmlReading, EncodingsNamedInTheDocument)
{
    struct Case {
        QByteArray Bytes;
        const char* Expected;
    };
    const QByteArray utf16le =
        QByteArray("\xFF\xFE", 2)
        + QByteArray(reinterpret_cast<const char*>(QStringLiteral("<A>\u00e4\u0142</A>").utf16()),
                     11 * 2);
    // Big-endian bytes are built by hand, the high byte of each UTF-16 code unit before the low
    // one, after the FE FF mark.
    QByteArray utf16be = QByteArray("\xFE\xFF", 2);
    for (const QChar c : QStringLiteral("<A>\u00e4\u0142</A>")) {
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    // The first rows name their encoding in the declaration, the others rely on a byte order mark;
    // Windows-1252 maps 0x80 to the euro sign where ISO-8859-1 does not.
    const Case cases[] = {
        {"<?xml version='1.0' encoding='ISO-8859-1'?><A>\xe4\xf6</A>", "äö"},
        {"<?xml version='1.0' encoding='windows-1252'?><A>\x80\xe4</A>", "€ä"},
        {"<?xml version='1.0' encoding='ISO-8859-2'?><A>\xb3</A>", "ł"},
        {"<?xml version='1.0' encoding='UTF-8'?><A>\xc3\xa4</A>", "ä"},
        {"\xEF\xBB\xBF<A>\xc3\xa4</A>", "ä"},
        {utf16le, "äł"},
        {utf16be, "äł"},
    };
    for (const Case& c : cases) {
        auto doc = Parse(c.Bytes);
        ASSERT_TRUE(doc) << c.Bytes.toHex().constData();
        EXPECT_EQ(doc->ValueAt(QStringLiteral("/A")), QString::fromUtf8(c.Expected));
    }
}

// A failed ParseFile or ParseString leaves Document as it was: null before any success, and the
// earlier good document after one.
TEST_F(OvoTest, PXmlParserKeepsTheLastGoodDocument)
{
    TPXmlParser parser;
    EXPECT_FALSE(parser.ParseFile(Env.Root() + QStringLiteral("/missing.xml")));
    EXPECT_EQ(parser.Document, nullptr);

    const QString good = Env.WriteFile(QStringLiteral("good.xml"), "<A>1</A>");
    ASSERT_TRUE(parser.ParseFile(good));
    EXPECT_FALSE(parser.ParseString("<A><B></A>"));
    ASSERT_TRUE(parser.Document);
    EXPECT_EQ(parser.Document->ValueAt(QStringLiteral("/A")), "1");
    // Empty input and an encoding name the parser cannot map are both failures as well.
    EXPECT_FALSE(parser.ParseString(""));
    EXPECT_FALSE(parser.ParseString("<?xml version='1.0' encoding='NO-SUCH'?><A/>"));
}

// Every input here must be rejected and leave Document null; the test asserts the outcome only,
// not the limit that triggers it.
TEST(PXmlReading, HostileDocumentsFailCleanly)
{
    // Thirteen entities each repeat the previous one ten times, so l12 would expand to 10^12
    // copies of the 12-character l0, about 12·10^12 characters.
    QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE l [<!ENTITY l0 'lollollollol'>";
    for (int i = 1; i <= 12; ++i)
        laughs += QStringLiteral("<!ENTITY l%1 '").arg(i).toLatin1()
                  + QStringLiteral("&l%1;").arg(i - 1).toLatin1().repeated(10) + "'>";
    laughs += "]><A>&l12;</A>";

    // 100000 nested a elements, closed in reverse order, so the nesting itself is well formed.
    const QByteArray deep =
        QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000);

    QByteArray huge = "<A>";
    huge += QByteArray(50 * 1024 * 1024, 'x');
    huge += "</A>";

    // One 50000-character entity referenced 50000 times would expand to 2.5·10^9 characters from
    // an input of about 200 KB.
    QByteArray quadratic = "<!DOCTYPE q [<!ENTITY a '" + QByteArray(50000, 'a') + "'>]><A>"
                           + QByteArray("&a;").repeated(50000) + "</A>";

    // Case holds references to the byte arrays above, which stay alive for the whole loop.
    struct Case {
        const char* Name;
        const QByteArray& Xml;
    };
    const Case cases[] = {
        {"billion laughs", laughs},
        {"deep nesting", deep},
        {"50 MB text node", huge},
        {"quadratic blow-up", quadratic},
    };
    for (const Case& c : cases) {
        TPXmlParser parser;
        EXPECT_FALSE(parser.ParseString(c.Xml)) << c.Name;
        EXPECT_EQ(parser.Document, nullptr) << c.Name;
    }
}

TEST(PXmlReading, UndecodableTextFailsWithoutAWord)
{
    // libxml2 prints errors of its encoding converters through a handler of its own.
    testing::internal::CaptureStderr();
    TPXmlParser parser;
    EXPECT_FALSE(parser.ParseString("<?xml version='1.0' encoding='Shift_JIS'?><A>\x81 </A>"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Three ways of pulling outside content in: an external general entity, a parameter entity defined
// in a separate DTD file that itself points at the file, and an external DTD subset over the
// network.
TEST_F(OvoTest, PXmlReadingNeverLoadsAnythingFromOutside)
{
    const QString secret = Env.WriteFile(QStringLiteral("secret.txt"), "TOP-SECRET");
    const QString dtd = Env.WriteFile(QStringLiteral("evil.dtd"),
                                      "<!ENTITY % p SYSTEM 'file://" + secret.toUtf8() + "'>");
    const QByteArray external =
        "<!DOCTYPE A [<!ENTITY e SYSTEM 'file://" + secret.toUtf8() + "'>]><A>&e;</A>";
    const QByteArray parameter =
        "<!DOCTYPE A [<!ENTITY % d SYSTEM 'file://" + dtd.toUtf8() + "'> %d;]><A>x</A>";
    const QByteArray network = "<!DOCTYPE A SYSTEM 'http://127.0.0.1:9/a.dtd'><A>x</A>";

    for (const QByteArray& xml : {external, parameter, network}) {
        TPXmlParser parser;
        // A parse may succeed or fail here; what matters is that a successful one never carries
        // the file's content into the text.
        if (parser.ParseString(xml)) {
            EXPECT_FALSE(parser.Document->ValueAt(QStringLiteral("/A")).contains("SECRET"))
                << xml.constData();
        }
    }
    TPXmlParser parser;
    // The document with an external subset must still parse, and its own text must come through
    // unchanged.
    ASSERT_TRUE(parser.ParseString(network)) << "an external subset is simply not read";
    EXPECT_EQ(parser.Document->ValueAt(QStringLiteral("/A")), "x");
}

TEST(PXmlWriting, LayoutOfTheWrittenFile)
{
    TPXmlDocument doc;
    // The root is default-constructed, not named "#document"; writing still emits its children at
    // top level.
    doc.Root = std::make_unique<TPXmlNode>();
    auto order = std::make_unique<TPXmlNode>(QStringLiteral("Order"), QStringLiteral("tail\nend"));
    // ID is added twice: the model keeps all three entries, and the expected bytes below show one
    // ID written at its first place with the last value, "2".
    order->AddAttributeValue(QStringLiteral("ID"), QStringLiteral("1"));
    order->AddAttributeValue(QStringLiteral("Note"), QStringLiteral("a\"b'c<d>&"));
    order->AddAttributeValue(QStringLiteral("ID"), QStringLiteral("2"));
    EXPECT_EQ(order->Attributes.size(), 3u) << "adding a name twice keeps both in the model";
    order->AddChild(std::make_unique<TPXmlNode>(QStringLiteral("Empty")));
    order->AddChild(std::make_unique<TPXmlNode>(QStringLiteral("Name"), QString::fromUtf8("Jörg")));
    auto pi = std::make_unique<TPXmlNode>(QStringLiteral("mark"), QStringLiteral("x"));
    pi->Kind = TPXmlNode::ProcessingInstructionKind;
    // Attributes on an instruction node do not appear in the written "<?mark x?>".
    pi->AddAttributeValue(QStringLiteral("ignored"), QStringLiteral("1"));
    doc.Root->AddChild(std::move(pi));
    doc.Root->AddChild(std::move(order));

    // In UTF-8 mode every line ends with CR LF, even the line feed inside the text; the empty
    // element is written with an end tag, and the element's text follows its children.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<?mark x?>\r\n"
                                "<Order ID=\"2\" Note=\"a&quot;b&apos;c&lt;d&gt;&amp;\">"
                                "<Empty></Empty><Name>J\xc3\xb6rg</Name>tail\r\nend</Order>\r\n";
    EXPECT_EQ(Saved(doc), expected);

    // UTF-16 mode starts with an FF FE mark, declares UTF-16 and keeps line feeds as single LF.
    const QByteArray unicode = Saved(doc, true);
    ASSERT_GE(unicode.size(), 2);
    EXPECT_EQ(unicode.left(2), QByteArray("\xFF\xFE", 2));
    // The bytes after the two-byte mark are read as UTF-16 code units, half as many as the
    // remaining bytes.
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(unicode.constData() + 2), (unicode.size() - 2) / 2);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("tail\nend"))) << "line feeds stay as they are";

    TPXmlParser reread;
    // Reading back shows the five escaped characters in Note and the non-ASCII text in Name return
    // as they were set.
    ASSERT_TRUE(reread.ParseString(Saved(doc)));
    EXPECT_EQ(reread.Document->ValueAt(QStringLiteral("/Order/Note")), "a\"b'c<d>&");
    EXPECT_EQ(reread.Document->ValueAt(QStringLiteral("/Order/Name")), QString::fromUtf8("Jörg"));
    TPXmlParser rereadUnicode;
    ASSERT_TRUE(rereadUnicode.ParseString(Saved(doc, true)));
    EXPECT_EQ(rereadUnicode.Document->ValueAt(QStringLiteral("/Order/ID")), "2");
}

TEST_F(OvoTest, PXmlWritingEdgeDocuments)
{
    TPXmlParser parser;
    const QString file = Env.Root() + QStringLiteral("/x.xml");
    // Save uses the parser's own Document, which is null here, so it fails and creates no file.
    EXPECT_FALSE(parser.Save(file, false)) << "no document, nothing written";
    EXPECT_FALSE(QFile::exists(file));

    TPXmlDocument empty;
    // A document with no root still writes the XML declaration line and nothing else.
    EXPECT_TRUE(parser.SaveDocument(&empty, file, false));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

    // A target in a folder that does not exist fails instead of creating the folders.
    EXPECT_FALSE(
        parser.SaveDocument(&empty, Env.Root() + QStringLiteral("/no/such/dir/x.xml"), false));
}

TEST(PXmlReading, ZeroWidthNoBreakSpaceStartingANameOrValueIsKept)
{
    // U+FEFF is an ordinary character inside a document; dropped from a name, the instruction
    // "\uFEFFxml" came back as a second XML declaration.
    const QByteArray xml = "<?\xEF\xBB\xBFxml version='1.0'?><\xEF\xBB\xBF"
                           "A \xEF\xBB\xBF"
                           "b='\xEF\xBB\xBF"
                           "c'>\xEF\xBB\xBF"
                           "d</\xEF\xBB\xBF"
                           "A>";
    // The instruction named U+FEFF followed by "xml" stays an ordinary instruction, so the root
    // holds two children, not one.
    auto doc = Parse(xml);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->Root->Children.size(), 2u);
    const QString bom(QChar(0xFEFF));
    EXPECT_EQ(doc->Root->Children[0]->Name, bom + "xml");
    const TPXmlNode& a = *doc->Root->Children[1];
    EXPECT_EQ(a.Name, bom + "A");
    ASSERT_EQ(a.Attributes.size(), 1u);
    EXPECT_EQ(a.Attributes[0]->Name, bom + "b");
    EXPECT_EQ(a.Attributes[0]->Value, bom + "c");
    EXPECT_EQ(a.Text, bom + "d");

    // SerializeDocument returns the bytes directly; == compares the reparsed tree with the one
    // read first.
    auto again = Parse(SerializeDocument(*doc, false));
    ASSERT_TRUE(again) << "what was read is written so that it reads back";
    EXPECT_TRUE(*again == *doc);
}

TEST(PXmlWriting, ManyAttributesOnOneElementReadBackEqual)
{
    // Writing used to compare every attribute with every earlier one.
    constexpr int Count = 20000;
    // Names a0 to a19999 are all distinct, so the first round trip must keep every attribute in
    // order.
    auto element = std::make_unique<TPXmlNode>(QStringLiteral("A"));
    for (int i = 0; i < Count; ++i)
        element->AddAttributeValue(QStringLiteral("a%1").arg(i), QString::number(i));
    TPXmlNode* a = element.get();
    const auto doc = DocumentWith(std::move(element));

    auto reread = Parse(SerializeDocument(*doc, false));
    ASSERT_TRUE(reread);
    EXPECT_TRUE(*reread == *doc);

    // Every even-numbered name is added again with "later"; the model now holds 30000 entries, the
    // written element 20000.
    for (int i = 0; i < Count; i += 2)
        a->AddAttributeValue(QStringLiteral("a%1").arg(i), QStringLiteral("later"));
    reread = Parse(SerializeDocument(*doc, false));
    ASSERT_TRUE(reread);
    const TPXmlNode& read = *reread->Root->Children.at(0);
    ASSERT_EQ(read.Attributes.size(), size_t(Count)) << "a name given twice is written once";
    for (int i = 0; i < Count; ++i) {
        const TPXmlAttribute& attribute = *read.Attributes[size_t(i)];
        ASSERT_EQ(attribute.Name, QStringLiteral("a%1").arg(i)) << "at its first place";
        ASSERT_EQ(attribute.Value, i % 2 ? QString::number(i) : QStringLiteral("later"))
            << "with its last value";
    }
}

TEST_F(OvoTest, PXmlWritingRefusesWhatWouldNotReadBack)
{
    // The place decides where the value goes: the element's name, an attribute's name or value,
    // the element's text, or an instruction child's target or data.
    enum TPlace { ElementName, AttributeName, Target, Text, AttributeValue, Data };
    const QString bom(QChar(0xFEFF));
    const QString highSurrogate(QChar(0xD800));
    const QString lowSurrogate(QChar(0xDC00));
    const QString clef = QString::fromUtf8("\xF0\x9D\x84\x9E"); // outside the 16-bit plane
    struct Case {
        TPlace Place;
        QString Value;
        bool Written;
        const char* Why;
    };
    const Case cases[] = {
        {ElementName, bom + "A", true, "U+FEFF may start a name"},
        {Target, bom + "xml", true, "U+FEFF before xml is another target"},
        {Target, "xml", false, "a second declaration"},
        {Target, "XmL", false, "reserved in any case"},
        {Target, "xml-stylesheet", true, "a target may start with xml"},
        {ElementName, "?xml", false, "no name"},
        {ElementName, "a b", false, "a blank"},
        {ElementName, "", false, "empty element name"},
        {AttributeName, "", false, "empty attribute name"},
        {Target, "", false, "empty target"},
        {ElementName, "1a", false, "a digit first"},
        {AttributeName, "a=b", false, "an equals sign"},
        {ElementName, "a\x01", false, "a control character"},
        {ElementName, "a" + highSurrogate, false, "a lone surrogate"},
        {ElementName, QString(QChar(0xFFFE)), false, "U+FFFE"},
        {ElementName, "x:y", true, "a prefix"},
        {ElementName, ":a", true, "a colon first"},
        {ElementName, "a:b:c", true, "two colons"},
        {ElementName, QString::fromUtf8("\xC3\xA4") + clef, true, "letters beyond ASCII"},
        {AttributeName, "xmlns", false, "a namespace declaration is not kept"},
        {AttributeName, "xmlns:p", false, "neither with a prefix"},
        {AttributeName, "xml:lang", true, "the xml prefix is bound"},
        {Text, "\t a\r\nb\rc\n", true, "blanks and line ends, a lone carriage return too"},
        {Text, bom + "d", true, "U+FEFF first in text"},
        {Text, "]]>&<\"'", true, "markup characters"},
        {Text, clef, true, "a character outside the 16-bit plane"},
        {Text,
         "a\x01"
         "b",
         false, "a control character"},
        {Text, QString(QChar(0)), false, "a zero character"},
        {Text, "a" + highSurrogate, false, "a lone high surrogate"},
        {Text, lowSurrogate + "a", false, "a lone low surrogate"},
        {Text, QString(QChar(0xFFFE)), false, "U+FFFE"},
        {Text, QString(QChar(0xFFFF)), false, "U+FFFF"},
        {AttributeValue, bom + "v", true, "U+FEFF first in a value"},
        {AttributeValue, "a\x1F", false, "a control character"},
        {AttributeValue, highSurrogate, false, "a lone surrogate"},
        {AttributeValue, QString(QChar(0xFFFE)), false, "U+FFFE"},
        {Data, bom + "d", true, "U+FEFF first in instruction data"},
        {Data, "x?", true, "a question mark last"},
        {Data, "a?>b", false, "the end of the instruction"},
        {Data, " a", false, "a blank first is skipped in reading"},
        {Data, "a\x02", false, "a control character"},
    };
    // A refused case must leave this file exactly as it was before SaveDocument was called.
    const QString file = Env.Root() + QStringLiteral("/kept.xml");
    for (const Case& c : cases) {
        auto element = std::make_unique<TPXmlNode>(QStringLiteral("E"));
        switch (c.Place) {
        case ElementName:
            element->Name = c.Value;
            break;
        case AttributeName:
            element->AddAttributeValue(c.Value, QStringLiteral("v"));
            break;
        case Text:
            element->Text = c.Value;
            break;
        case AttributeValue:
            element->AddAttributeValue(QStringLiteral("v"), c.Value);
            break;
        case Target:
        case Data:
            // A Target case uses the value as the instruction name with data "data"; a Data case
            // uses it as data under the name "pi".
            auto pi = std::make_unique<TPXmlNode>(c.Place == Target ? c.Value : "pi",
                                                  c.Place == Data ? c.Value : "data");
            pi->Kind = TPXmlNode::ProcessingInstructionKind;
            element->AddChild(std::move(pi));
            break;
        }
        const auto doc = DocumentWith(std::move(element));
        // Each case runs in both UTF-8 and UTF-16; a refusal must give empty bytes in both.
        for (const bool unicode : {false, true}) {
            const QByteArray bytes = SerializeDocument(*doc, unicode);
            if (!c.Written) {
                EXPECT_TRUE(bytes.isEmpty()) << c.Why;
                continue;
            }
            auto reread = Parse(bytes);
            ASSERT_TRUE(reread) << c.Why << ": " << bytes.constData();
            EXPECT_TRUE(*reread == *doc) << c.Why << ": " << bytes.constData();
        }
        if (!c.Written) {
            // The file is filled first, so a refused save that truncated or rewrote it would show
            // up as different content.
            Env.WriteFile(QStringLiteral("kept.xml"), "before");
            TPXmlParser parser;
            EXPECT_FALSE(parser.SaveDocument(doc.get(), file, false)) << c.Why;
            QFile in(file);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly));
            EXPECT_EQ(in.readAll(), "before") << c.Why << ": a refused document leaves the file";
        }
    }
}

TEST(PXmlWriting, RefusesShapesThatWouldNotReadBack)
{
    // Builds a node with a given kind; the default makes an element.
    const auto node = [](const char* name, unsigned char kind = TPXmlNode::ElementKind) {
        auto n = std::make_unique<TPXmlNode>(QString::fromLatin1(name));
        n->Kind = kind;
        return n;
    };
    // AddChild returns the index of the new child, which is used to step down, so depth counts the
    // top element: nested(200) is 200 a elements deep.
    const auto nested = [&](int depth) {
        auto top = node("a");
        TPXmlNode* last = top.get();
        for (int i = 1; i < depth; ++i)
            last = last->Children[size_t(last->AddChild(node("a")))].get();
        return DocumentWith(std::move(top));
    };
    struct Case {
        const char* Why;
        std::function<std::unique_ptr<TPXmlDocument>()> Make;
        bool Written;
    };
    // Only one top-level element is accepted, an instruction alone is not a document, but
    // instructions before and after the single element are.
    const Case cases[] = {
        {"two top-level elements",
         [&] {
             auto doc = DocumentWith(node("A"));
             doc->Root->AddChild(node("B"));
             return doc;
         },
         false},
        {"an instruction and no element",
         [&] {
             auto doc = std::make_unique<TPXmlDocument>();
             doc->Root = std::make_unique<TPXmlNode>();
             doc->Root->AddChild(node("pi", TPXmlNode::ProcessingInstructionKind));
             return doc;
         },
         false},
        {"instructions around the element",
         [&] {
             auto doc = std::make_unique<TPXmlDocument>();
             doc->Root = std::make_unique<TPXmlNode>(QStringLiteral("#document"));
             doc->Root->AddChild(node("before", TPXmlNode::ProcessingInstructionKind));
             doc->Root->AddChild(node("A"));
             doc->Root->AddChild(node("after", TPXmlNode::ProcessingInstructionKind));
             return doc;
         },
         true},
        {"nesting a request never reaches", [&] { return nested(200); }, true},
        {"nesting deeper than reading accepts", [&] { return nested(5000); }, false},
        {"a text longer than reading accepts",
         [&] {
             return DocumentWith(
                 std::make_unique<TPXmlNode>(QStringLiteral("A"), QString(20'000'000, u'x')));
         },
         false},
    };
    for (const Case& c : cases) {
        const auto doc = c.Make();
        const QByteArray bytes = SerializeDocument(*doc, false);
        // Non-empty bytes are the only sign of acceptance; written cases must also parse back
        // equal.
        EXPECT_EQ(!bytes.isEmpty(), c.Written) << c.Why;
        if (!c.Written)
            continue;
        auto reread = Parse(bytes);
        ASSERT_TRUE(reread) << c.Why;
        EXPECT_TRUE(*reread == *doc) << c.Why;
    }
}
