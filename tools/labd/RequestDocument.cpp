/*
 * Parses a request document within the lab's bounds on size, tag count and nesting depth. When a
 * check fails it records a fault instead of a tree. Card data is masked in the tree before the
 * tree is kept. From the result it derives the bytes the inbox keeps, the text a trace shows and
 * the values asked for by absolute path.
 */
#include "RequestDocument.h"

#include "CardMask.h"
#include "LabLimits.h"

#include "foundation/UTools.h"

#include <QRegularExpression>

namespace ovo::labd {

namespace {

// A leaf is depth 0 and each level of children adds one: a root with one child that has one child
// of its own gives 2.
int DepthBelow(const TPXmlNode& node)
{
    int deepest = 0;
    for (const auto& child : node.Children)
        deepest = std::max(deepest, 1 + DepthBelow(*child));
    return deepest;
}

} // namespace

TRequestDocument TRequestDocument::Parse(const QByteArray& raw)
{
    TRequestDocument document;
    // Checked before any copy or decode, so an oversized body is refused at no further cost.
    if (raw.size() > MaxDocumentBytes) {
        document.Fault =
            QStringLiteral("the document is larger than %1 bytes").arg(MaxDocumentBytes);
        return document;
    }
    document.Raw = QByteArray(raw.constData(), raw.size()); // raw may be a view of the body
    document.Decoded = DecodeText(raw);
    // Every '<' counts, including one inside CDATA or a comment, so this is an upper bound on the
    // tags.
    if (document.Decoded.count(QLatin1Char('<')) > MaxTags) {
        document.Fault = QStringLiteral("the document has more than %1 tags").arg(MaxTags);
        return document;
    }
    // Decoded already: the declaration's encoding does not apply any more.
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    QString body = document.Decoded;
    // Only a declaration at the very start is removed; the decoded text is then handed to the
    // parser as UTF-8.
    body.remove(declaration);
    TPXmlParser parser;
    if (!parser.ParseString(body.toUtf8()) || !parser.Document) {
        document.Fault = QStringLiteral("the document is not well-formed XML");
        return document;
    }
    // The parser's own bound is far deeper than any request goes.
    if (DepthBelow(*parser.Document->Root) > MaxDepth) {
        document.Fault = QStringLiteral("the document nests deeper than %1").arg(MaxDepth);
        return document;
    }
    // Masking runs before the tree is moved into the document, so no unmasked tree is ever kept.
    document.Cards = MaskCardData(*parser.Document->Root);
    document.Document = std::move(parser.Document);
    return document;
}

QByteArray TRequestDocument::Kept() const
{
    // Without card data the kept bytes are exactly those received, including those of a document
    // that did not parse.
    return Cards ? SerializeDocument(*Document, false) : Raw;
}

QString TRequestDocument::Shown() const
{
    // A document that did not parse shows only its fault and its size, never its text.
    if (!Document)
        return QStringLiteral("(not shown: %1, %2 bytes)").arg(Fault).arg(Raw.size());
    return Cards ? QString::fromUtf8(SerializeDocument(*Document, false)) : Decoded;
}

QString TRequestDocument::Value(const QString& path) const
{
    // Empty when there is no tree or no element at the path.
    return Document ? Document->ValueAt(path).trimmed() : QString();
}

bool TRequestDocument::Has(const QString& path) const
{
    return Document && Document->NodeAt(path) != nullptr;
}

const TPXmlNode* TRequestDocument::Data() const
{
    return Document ? Document->NodeAt(QStringLiteral("/DATA")) : nullptr;
}

} // namespace ovo::labd
