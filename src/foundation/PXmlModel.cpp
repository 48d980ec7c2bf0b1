/*
 * Reads XML bytes into a tree of TPXmlNode objects through libxml2's SAX callbacks, writes such a
 * tree back as XML text only when it would read back unchanged, and answers slash-separated path
 * lookups over the tree. ParseIntoTree sets up a parser context whose _private points at a
 * TTreeBuilder. The On* callbacks forward each event to that builder, which keeps a stack of open
 * elements with their pending text. Serialize walks the tree through WriteNode, WriteInstruction
 * and AppendEscaped, and gives up as soon as a name, character, depth or size would be rejected or
 * changed on reading. TPXmlParser ties both directions to files, and the form-decoding helpers
 * undo "+" and "%hh" escapes in values.
 */
#include "PXmlModel.h"
#include "UTools.h"
#include "UWholeFile.h"

#include <QFile>
#include <QHash>
#include <QStringDecoder>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>

namespace ovo {

namespace {

// libxml2 caps text nodes at this size unless told otherwise; our own builder keeps the cap.
constexpr qsizetype MaxTextLength = 10'000'000;

// Child, attribute and path lookups all compare names through this, so "Fees" finds an element
// named "FEES".
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Both overloads give FormDecode one code per character, so it works on QByteArray and QString
// alike; the char is read as unsigned so bytes 128 to 255 stay positive.
int CodeOf(char c)
{
    return uchar(c);
}

int CodeOf(QChar c)
{
    return c.unicode();
}

// -1 marks a character that is no hex digit; callers only test for a negative result.
int HexDigit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "+" is a space; "%" takes up to two hex digits, and a value from 1 to 255 becomes the
// character byteChar gives for it; zero or a malformed escape gives nothing.
template <typename String, typename ByteChar>
String FormDecode(const String& text, ByteChar byteChar)
{
    String out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const int c = CodeOf(text.at(i));
        if (c == '+') {
            out += byteChar(' ');
            continue;
        }
        if (c != '%') {
            out += text.at(i);
            continue;
        }
        // The escape takes at most the characters that are left: "%4" at the end consumes one, and
        // a lone "%" at the end consumes none, leaving value at -1.
        const qsizetype consumed = std::min<qsizetype>(2, size - i - 1);
        int value = consumed > 0 ? 0 : -1;
        // Stops at the first bad digit and keeps -1. For example, "a%41b" gives 4*16+1 = 65, which
        // is appended, while "%4G" gives -1 and appends nothing.
        for (qsizetype k = 1; k <= consumed && value >= 0; ++k) {
            const int digit = HexDigit(CodeOf(text.at(i + k)));
            value = digit < 0 ? -1 : value * 16 + digit;
        }
        if (value > 0)
            out += byteChar(uchar(value));
        // The escape's characters are skipped whether or not they produced output, so "%4G" loses
        // all three characters.
        i += consumed;
    }
    return out;
}

// QString::fromUtf8 drops a leading U+FEFF as a byte order mark; in a name or a value it is a
// character like any other.
QString FromUtf8(const xmlChar* text, qsizetype size)
{
    // Stateless makes each call decode on its own, so no partial sequence is carried from one
    // callback's text into the next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                     | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(reinterpret_cast<const char*>(text), size));
}

QString FromUtf8(const xmlChar* text)
{
    // A null pointer, such as a processing instruction without data, gives a null QString.
    return text ? FromUtf8(text, xmlStrlen(text)) : QString();
}

// The parser never reads anything but the bytes it is given.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr)
{
    return nullptr;
}

// Matches libxml2's variadic error signature and discards every message.
void QuietError(void*, const char*, ...) {}

// Encoding and input errors bypass the parser's handlers and go to libxml2's generic handler of
// the calling thread, which prints them; reading reports nothing itself.
class TQuietGenericErrors {
public:
    // Saves this thread's current generic handler and restores it in the destructor; copying is
    // disabled so the restore happens exactly once.
    TQuietGenericErrors()
        : Handler(xmlGenericError)
        , Context(xmlGenericErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, QuietError);
    }
    ~TQuietGenericErrors() { xmlSetGenericErrorFunc(Context, Handler); }
    TQuietGenericErrors(const TQuietGenericErrors&) = delete;
    TQuietGenericErrors& operator=(const TQuietGenericErrors&) = delete;

private:
    xmlGenericErrorFunc Handler;
    void* Context;
};

// Builds the model directly from parser events: last text piece wins, CDATA, comments and
// unresolved references are skipped but end the current text piece.
class TTreeBuilder {
public:
    // The bottom frame is the document root, so a stack of size one means the parser is outside
    // every element.
    explicit TTreeBuilder(TPXmlNode* root) { Stack.push_back({root, QString(), false, false}); }

    // attributes holds five pointers per attribute: local name, prefix, namespace URI, value start
    // and value end. The value is not terminated, so its length comes from the end pointer minus
    // the start pointer.
    void StartElement(const xmlChar* localName, const xmlChar* prefix, int attributeCount,
                      const xmlChar** attributes)
    {
        // Ending the parent's piece here means text after this child starts a new piece. For
        // example, "a<b/>c" leaves the parent's Text as "c".
        EndPiece();
        auto node = std::make_unique<TPXmlNode>(QualifiedName(localName, prefix));
        for (int i = 0; i < attributeCount; ++i) {
            const xmlChar** a = attributes + 5 * i;
            QString value = FromUtf8(a[3], a[4] - a[3]);
            // Control characters below 32, tab and line breaks included, are removed from
            // attribute values.
            if (!value.isEmpty())
                value = StripControlChars(value);
            node->AddAttributeValue(QualifiedName(a[0], a[1]), value);
        }
        TPXmlNode* raw = node.get();
        // The parent now owns the node; raw stays valid for as long as the tree lives.
        Stack.back().Node->AddChild(std::move(node));
        Stack.push_back({raw, QString(), false, false});
    }

    void EndElement()
    {
        Frame& top = Stack.back();
        // Text is set only if character data was seen, so an element holding only children keeps
        // an empty Text.
        if (top.HasPiece)
            top.Node->Text = top.Piece;
        Stack.pop_back();
        // The parent's piece is ended, so text following the closing tag replaces whatever the
        // parent collected before.
        if (!Stack.empty())
            EndPiece();
    }

    // Returns false when the text grows past the cap.
    bool Characters(const xmlChar* chars, int length)
    {
        Frame& top = Stack.back();
        // Character data at depth zero has no element to go to and is dropped.
        if (Stack.size() == 1)
            return true; // whitespace between top-level nodes
        // The first chunk of a new piece clears the old one, so the last piece wins. For example,
        // "<a>x<!--c-->y</a>" gives "y". Consecutive chunks of one run append while PieceOpen
        // stays true.
        if (!top.PieceOpen) {
            top.Piece.clear();
            top.PieceOpen = true;
            top.HasPiece = true;
        }
        const QString piece = FromUtf8(chars, length);
        // The cap counts UTF-16 units of the current piece only, not of the whole document.
        if (top.Piece.size() + piece.size() > MaxTextLength) {
            Failed = true;
            return false;
        }
        top.Piece.append(piece);
        return true;
    }

    void ProcessingInstruction(const xmlChar* target, const xmlChar* data)
    {
        // A processing instruction ends the current text piece and becomes a child of kind 7, with
        // the target as its name and the stripped data as its text.
        EndPiece();
        QString text = FromUtf8(data);
        if (!text.isEmpty())
            text = StripControlChars(text);
        auto node = std::make_unique<TPXmlNode>(FromUtf8(target), text);
        node->Kind = TPXmlNode::ProcessingInstructionKind;
        Stack.back().Node->AddChild(std::move(node));
    }

    void EndPiece() { Stack.back().PieceOpen = false; }

    bool Failed = false;
    // Kept so that OnCharacters can stop the document's own parser when the callback arrives on
    // another context.
    xmlParserCtxtPtr Document = nullptr;

private:
    // Piece holds the current text run, PieceOpen says whether further characters append to it,
    // and HasPiece says whether this element has seen any character data at all.
    struct Frame {
        TPXmlNode* Node;
        QString Piece;
        bool PieceOpen;
        bool HasPiece;
    };

    // A prefix stays part of the name as "p:name"; the namespace URI is not kept.
    static QString QualifiedName(const xmlChar* localName, const xmlChar* prefix)
    {
        if (!prefix)
            return FromUtf8(localName);
        return FromUtf8(prefix) + QLatin1Char(':') + FromUtf8(localName);
    }

    std::vector<Frame> Stack;
};

// Each callback receives the parser context as its user data (userData is set to ctxt) and finds
// the builder in its _private field.
TTreeBuilder* BuilderOf(void* context)
{
    return static_cast<TTreeBuilder*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

// The namespace URI and the namespace and defaulted-attribute counts are ignored.
void OnStartElement(void* ctx, const xmlChar* localName, const xmlChar* prefix, const xmlChar*, int,
                    const xmlChar**, int attributeCount, int, const xmlChar** attributes)
{
    BuilderOf(ctx)->StartElement(localName, prefix, attributeCount, attributes);
}

void OnEndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    BuilderOf(ctx)->EndElement();
}

void OnCharacters(void* ctx, const xmlChar* chars, int length)
{
    TTreeBuilder* builder = BuilderOf(ctx);
    // The cap was hit; parsing is stopped on the calling context and on the document's own
    // context.
    if (!builder->Characters(chars, length)) {
        // ctx may be the parser of an entity's content; the document's own parser stops too.
        xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        xmlStopParser(builder->Document);
    }
}

// CDATA content is discarded, but it still ends the text piece, as comments and references below
// do.
void OnSkipped(void* ctx, const xmlChar*, int)
{
    BuilderOf(ctx)->EndPiece();
}
void OnComment(void* ctx, const xmlChar*)
{
    BuilderOf(ctx)->EndPiece();
}
void OnReference(void* ctx, const xmlChar*)
{
    BuilderOf(ctx)->EndPiece();
}

void OnProcessingInstruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    BuilderOf(ctx)->ProcessingInstruction(target, data);
}

std::unique_ptr<TPXmlNode> ParseIntoTree(const QByteArray& bytes)
{
    // Runs once per process because the external entity loader is global to libxml2.
    static const bool initialised = [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(RefuseExternalEntity);
        return true;
    }();
    Q_UNUSED(initialised);

    xmlSAXHandler sax;
    // The handler is zeroed and given SAX2 defaults before the callbacks here are overridden.
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    // Ignorable whitespace is taken as ordinary text.
    sax.ignorableWhitespace = OnCharacters;
    sax.cdataBlock = OnSkipped;
    sax.comment = OnComment;
    sax.reference = OnReference;
    sax.processingInstruction = OnProcessingInstruction;
    sax.warning = QuietError;
    sax.error = QuietError;
    // With no structured handler set, the quiet plain handlers take every warning and error.
    sax.serror = nullptr;
    sax.fatalError = QuietError;
    // No external subset, no document loading of any kind.
    sax.externalSubset = nullptr;
    sax.resolveEntity = nullptr;

    auto root = std::make_unique<TPXmlNode>(QStringLiteral("#document"));
    TTreeBuilder builder(root.get());

    const TQuietGenericErrors quiet;
    // The buffer length passes through int, which is the type libxml2's memory parser takes.
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.constData(), int(bytes.size()));
    if (!ctxt)
        return nullptr;
    if (ctxt->sax != reinterpret_cast<xmlSAXHandlerPtr>(&xmlDefaultSAXHandler))
        xmlFree(ctxt->sax);
    ctxt->sax = &sax;
    // Callbacks receive the context itself rather than separate user data, so BuilderOf and
    // xmlStopParser can both use it.
    ctxt->userData = ctxt;
    ctxt->_private = &builder;
    builder.Document = ctxt;
    // Entities are resolved into text (as the model expects); libxml2's amplification guard
    // stays on because XML_PARSE_HUGE is never set, and the loader above refuses every
    // external entity.
    xmlCtxtUseOptions(ctxt,
                      XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Entity replacement stays on, the external subset is not loaded, and no validation runs,
    // whatever the options call set.
    ctxt->replaceEntities = 1;
    ctxt->loadsubset = 0;
    ctxt->validate = 0;

    const int rc = xmlParseDocument(ctxt);
    // All four conditions must hold: the call returned 0, the input was well-formed, the parser
    // was not stopped or disabled, and the text cap was not hit.
    const bool ok = rc == 0 && ctxt->wellFormed && !ctxt->disableSAX && !builder.Failed;
    ctxt->sax = nullptr;
    // The default start-document handler keeps the declared entities in a bare document.
    if (ctxt->myDoc)
        xmlFreeDoc(ctxt->myDoc);
    xmlFreeParserCtxt(ctxt);
    // On failure the partial tree is destroyed along with root.
    if (!ok)
        return nullptr;
    return root;
}

// The code point at i and how many UTF-16 units it takes; a lone surrogate stands for itself.
std::pair<char32_t, int> CodePointAt(const QString& text, qsizetype i)
{
    // For example, a high and a low surrogate such as D83D DE00 give U+1F600 and 2 units, while a
    // high surrogate at the end of the text gives itself and 1.
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(i + 1)), 2};
    return {c.unicode(), 1};
}

// XML 1.0 Char: nothing else can be written, not even as a character reference.
bool IsXmlChar(char32_t c)
{
    // Lone surrogates and U+FFFE and U+FFFF fail this test, so text holding them cannot be
    // written.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
           || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool IsNameStartChar(char32_t c)
{
    struct TRange {
        char32_t First, Last;
    };
    // XML 1.0, fifth edition, as libxml2 reads it.
    static constexpr TRange Ranges[] = {
        {':', ':'},       {'A', 'Z'},       {'_', '_'},       {'a', 'z'},
        {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x2FF},    {0x370, 0x37D},
        {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F}, {0x2C00, 0x2FEF},
        {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD}, {0x10000, 0xEFFFF},
    };
    // A linear scan over sixteen ranges.
    return std::any_of(std::begin(Ranges), std::end(Ranges),
                       [c](const TRange& r) { return c >= r.First && c <= r.Last; });
}

bool IsNameChar(char32_t c)
{
    // Adds digits, "-", ".", the middle dot and the combining ranges to the start characters.
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
           || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML name no longer than libxml2 reads without being told to read huge documents.
bool IsName(const QString& name)
{
    // For example, "é" counts 2 bytes, and a character made of a surrogate pair counts 4.
    qsizetype bytes = 0; // in UTF-8, as libxml2 counts
    for (qsizetype i = 0; i < name.size();) {
        const auto [c, units] = CodePointAt(name, i);
        if (i == 0 ? !IsNameStartChar(c) : !IsNameChar(c))
            return false;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        i += units;
    }
    // An empty name is never a name.
    return !name.isEmpty() && bytes <= XML_MAX_NAME_LENGTH;
}

// The reader takes these attributes for namespace declarations, which the model does not keep.
bool IsNamespaceDeclaration(const QString& name)
{
    const QLatin1String prefix("xmlns:");
    if (name == QLatin1String("xmlns"))
        return true;
    // A bare "xmlns:" is not a declaration, and neither is "xmlnsx".
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    const char32_t next = CodePointAt(name, prefix.size()).first;
    // "xmlns:p" is a declaration; "xmlns::a" and "xmlns:1" are not.
    return next != ':' && IsNameStartChar(next);
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// False when the text holds a character XML cannot carry. In element content a carriage
// return is written as a reference, as the reader would take a raw one for a line end.
bool AppendEscaped(QString& out, const QString& text, bool content)
{
    for (qsizetype i = 0; i < text.size();) {
        const auto [c, units] = CodePointAt(text, i);
        // One character outside XML's range fails the whole write.
        if (!IsXmlChar(c))
            return false;
        switch (c) {
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        // In attribute values (content false) a carriage return falls through and is copied raw.
        case '\r':
            if (content) {
                out += QLatin1String("&#13;");
                break;
            }
            [[fallthrough]];
        default:
            // units is 2 for a surrogate pair, so both halves are copied.
            out.append(text.constData() + i, units);
        }
        i += units;
    }
    return true;
}

// The reader skips the blanks before the data, and the data ends at the first "?>".
bool WriteInstruction(QString& out, const TPXmlNode& node)
{
    const QString& data = node.Text;
    // A target named "xml" in any case is refused. A leading blank would be skipped on reading,
    // and "?>" would end the instruction early.
    if (!IsName(node.Name) || node.Name.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0
        || (!data.isEmpty() && IsBlank(data.front())) || data.contains(QLatin1String("?>")))
        return false;
    for (qsizetype i = 0; i < data.size();) {
        const auto [c, units] = CodePointAt(data, i);
        if (!IsXmlChar(c))
            return false;
        i += units;
    }
    out += QLatin1String("<?") + node.Name;
    // One space separates target and data; empty data gives "<?name?>".
    if (!data.isEmpty())
        out += QLatin1Char(' ') + data;
    out += QLatin1String("?>");
    return true;
}

// False when the node would not read back as it is; ancestors counts the enclosing elements.
bool WriteNode(QString& out, const TPXmlNode& node, unsigned ancestors)
{
    if (node.Kind == TPXmlNode::ProcessingInstructionKind)
        return WriteInstruction(out, node);
    // Nodes of any other kind write nothing and count as success.
    if (node.Kind != TPXmlNode::ElementKind)
        return true;
    // Depth uses libxml2's own limit, and the text limit matches the reader's cap.
    if (ancestors > xmlParserMaxDepth || !IsName(node.Name) || node.Text.size() > MaxTextLength)
        return false;
    out += QLatin1Char('<') + node.Name;
    // A later attribute of the same name overwrites the earlier one's value in place.
    std::vector<std::pair<const QString*, const QString*>> attributes;
    QHash<QString, qsizetype> positions;
    attributes.reserve(node.Attributes.size());
    positions.reserve(qsizetype(node.Attributes.size()));
    for (const auto& a : node.Attributes) {
        const auto same = positions.constFind(a->Name);
        if (same != positions.cend()) {
            attributes[size_t(*same)].second = &a->Value;
            continue;
        }
        positions.insert(a->Name, qsizetype(attributes.size()));
        attributes.emplace_back(&a->Name, &a->Value);
    }
    for (const auto& [name, value] : attributes) {
        // Namespace declarations are refused because reading would not keep them as attributes.
        if (!IsName(*name) || IsNamespaceDeclaration(*name))
            return false;
        out += QLatin1Char(' ') + *name + QLatin1String("=\"");
        if (!AppendEscaped(out, *value, false))
            return false;
        out += QLatin1Char('"');
    }
    out += QLatin1Char('>');
    // Children are written before the element's text, and reading keeps the last text piece, so
    // the text reads back as this node's Text.
    for (const auto& child : node.Children)
        if (!WriteNode(out, *child, ancestors + 1))
            return false;
    // Here a carriage return becomes "&#13;".
    if (!AppendEscaped(out, node.Text, true))
        return false;
    out += QLatin1String("</") + node.Name + QLatin1Char('>');
    return true;
}

// Empty when the document would not read back as it is.
QByteArray Serialize(const TPXmlDocument& document, bool unicode)
{
    // The declared encoding matches the bytes produced at the end of this function.
    QString out = unicode ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n")
                          : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Without a root, or with a root that has no children, only the declaration is written.
    if (document.Root && document.Root->HasChildren()) {
        const auto& top = document.Root->Children;
        const auto elements = std::count_if(top.begin(), top.end(), [](const auto& node) {
            return node->Kind == TPXmlNode::ElementKind;
        });
        if (elements != 1) // XML wants exactly one document element
            return QByteArray();
        for (const auto& child : top) {
            if (!WriteNode(out, *child, 0))
                return QByteArray();
            // Newlines between top-level nodes read back as nothing, since text at depth zero is
            // dropped.
            out += QLatin1Char('\n');
        }
    }
    if (unicode) {
        // The two byte order mark bytes come first, then the UTF-16 units as they lie in memory.
        QByteArray bytes("\xFF\xFE", 2);
        bytes.append(reinterpret_cast<const char*>(out.utf16()), out.size() * 2);
        return bytes;
    }
    QByteArray bytes = out.toUtf8();
    // Every LF becomes CRLF, including LFs inside text; XML's line-end normalization turns them
    // back into LF on reading.
    bytes.replace("\n", "\r\n");
    return bytes;
}

template <typename Result, typename Leaf>
Result* Resolve(const TPXmlNode* node, const QString& path, Leaf leaf)
{
    // The path splits at its first slash, so "A/B/c" gives head "A" and tail "B/c". When the tail
    // is empty, the leaf lookup applies to head.
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString head = slash < 0 ? path : path.left(slash);
    const QString tail = slash < 0 ? QString() : path.mid(slash + 1);
    if (tail.isEmpty())
        return leaf(node, head);
    // Each child with a matching name is tried in turn, and the first one whose subtree resolves
    // wins.
    for (const auto& child : node->Children) {
        if (!SameName(child->Name, head))
            continue;
        if (Result* found = Resolve<Result>(child.get(), tail, leaf))
            return found;
    }
    return nullptr;
}

} // namespace

// Returns the new entry's index, as AddChild does.
int TPXmlNode::AddAttribute(std::unique_ptr<TPXmlAttribute> attribute)
{
    Attributes.push_back(std::move(attribute));
    return int(Attributes.size()) - 1;
}

int TPXmlNode::AddAttributeValue(const QString& name, const QString& value)
{
    return AddAttribute(std::make_unique<TPXmlAttribute>(name, value));
}

int TPXmlNode::AddChild(std::unique_ptr<TPXmlNode> node)
{
    Children.push_back(std::move(node));
    return int(Children.size()) - 1;
}

// Appends to list without clearing it and returns only the number of entries added.
int TPXmlNode::FindChildren(const QString& name, std::vector<TPXmlNode*>& list) const
{
    int count = 0;
    for (const auto& child : Children) {
        if (SameName(child->Name, name)) {
            list.push_back(child.get());
            ++count;
        }
    }
    return count;
}

TPXmlNode* TPXmlNode::FindChild(const QString& name) const
{
    for (const auto& child : Children)
        if (SameName(child->Name, name))
            return child.get();
    return nullptr;
}

TPXmlAttribute* TPXmlNode::FindAttribute(const QString& name) const
{
    for (const auto& attribute : Attributes)
        if (SameName(attribute->Name, name))
            return attribute.get();
    return nullptr;
}

TPXmlNode* TPXmlNode::NodeByPath(const QString& path) const
{
    // An empty path gives the node itself, handed out as mutable.
    if (path.isEmpty())
        return const_cast<TPXmlNode*>(this);
    return Resolve<TPXmlNode>(
        this, path, [](const TPXmlNode* n, const QString& name) { return n->FindChild(name); });
}

TPXmlAttribute* TPXmlNode::AttributeByPath(const QString& path) const
{
    // An empty path names no attribute.
    if (path.isEmpty())
        return nullptr;
    return Resolve<TPXmlAttribute>(
        this, path, [](const TPXmlNode* n, const QString& name) { return n->FindAttribute(name); });
}

QString TPXmlNode::ValueByPath(const QString& path) const
{
    // An attribute wins over a child element of the same path.
    if (const TPXmlAttribute* attribute = AttributeByPath(path))
        return UrlDecodeWide(attribute->Value);
    if (const TPXmlNode* node = NodeByPath(path))
        return UrlDecodeWide(node->Text);
    return QString();
}

void TPXmlNode::SetTextByPath(const QString& path, const QString& text)
{
    // Nothing happens when the path finds no node.
    if (TPXmlNode* node = NodeByPath(path))
        node->Text = text;
}

bool TPXmlNode::operator==(const TPXmlNode& other) const
{
    const auto same = [](const auto& a, const auto& b) { return *a == *b; };
    // The four-iterator std::equal also requires equal lengths, and it compares pointees, not
    // pointers.
    return Kind == other.Kind && Name == other.Name && Text == other.Text
           && std::equal(Attributes.begin(), Attributes.end(), other.Attributes.begin(),
                         other.Attributes.end(), same)
           && std::equal(Children.begin(), Children.end(), other.Children.begin(),
                         other.Children.end(), same);
}

bool TPXmlDocument::operator==(const TPXmlDocument& other) const
{
    return Root && other.Root ? *Root == *other.Root : !Root && !other.Root;
}

TPXmlNode* TPXmlDocument::NodeAt(const QString& path) const
{
    // "/" alone gives the root itself for NodeAt.
    if (!Root || !path.startsWith(QLatin1Char('/')))
        return nullptr;
    return Root->NodeByPath(path.mid(1));
}

TPXmlAttribute* TPXmlDocument::AttributeAt(const QString& path) const
{
    if (!Root || !path.startsWith(QLatin1Char('/')))
        return nullptr;
    return Root->AttributeByPath(path.mid(1));
}

QString TPXmlDocument::ValueAt(const QString& path) const
{
    if (const TPXmlAttribute* attribute = AttributeAt(path))
        return attribute->Value;
    if (const TPXmlNode* node = NodeAt(path))
        return node->Text;
    return QString();
}

TPXmlParser::TPXmlParser() = default;
TPXmlParser::~TPXmlParser() = default;

bool TPXmlParser::ParseString(const QByteArray& text)
{
    std::unique_ptr<TPXmlNode> root = ParseIntoTree(text);
    if (!root)
        return false;
    auto document = std::make_unique<TPXmlDocument>();
    document->Root = std::move(root);
    // Document is replaced only after a successful parse.
    Document = std::move(document);
    return true;
}

bool TPXmlParser::ParseFile(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable file returns false and leaves Document as it was.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return ParseString(file.readAll());
}

bool TPXmlParser::Save(const QString& fileName, bool unicode)
{
    return SaveDocument(Document.get(), fileName, unicode);
}

bool TPXmlParser::SaveDocument(const TPXmlDocument* document, const QString& fileName, bool unicode)
{
    if (!document)
        return false;
    const QByteArray bytes = Serialize(*document, unicode);
    // An empty result can only mean a refusal, since every successful result starts with the
    // declaration.
    if (bytes.isEmpty())
        return false;
    return WriteWholeFile(fileName, bytes);
}

QByteArray SerializeDocument(const TPXmlDocument& document, bool unicode)
{
    return Serialize(document, unicode);
}

QByteArray UrlDecode(const QByteArray& text)
{
    // Each escape's byte maps to the same char.
    return FormDecode(text, [](uchar byte) { return char(byte); });
}

QString UrlDecodeWide(const QString& text)
{
    // Text without "+" or "%" is returned unchanged, skipping the copy.
    if (!text.contains(QLatin1Char('+')) && !text.contains(QLatin1Char('%')))
        return text;
    // Each escaped byte goes through FromAnsi as a one-byte string.
    return FormDecode(text, [](uchar byte) { return FromAnsi(QByteArray(1, char(byte))); });
}

QString StripControlChars(const QString& text)
{
    // Text without control characters is returned as is.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 32; }))
        return text;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 32)
            out += c;
    return out;
}

QByteArray StripControlChars(const QByteArray& text)
{
    // Unlike the QString overload, this one always builds a copy.
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text)
        if (uchar(c) >= 32)
            out += c;
    return out;
}

} // namespace ovo
