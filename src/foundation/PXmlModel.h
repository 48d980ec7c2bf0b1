#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace ovo {

class TPXmlAttribute {
public:
    TPXmlAttribute(const QString& name, const QString& value)
        : Name(name)
        , Value(value)
    {
    }

    bool operator==(const TPXmlAttribute&) const = default;

    QString Name;
    QString Value;
};

class TPXmlNode {
public:
    enum : unsigned char { ElementKind = 1, ProcessingInstructionKind = 7 };

    explicit TPXmlNode(const QString& name = QString(), const QString& text = QString())
        : Name(name)
        , Text(text)
    {
    }

    int AddAttribute(std::unique_ptr<TPXmlAttribute> attribute);
    // Never replaces an attribute of the same name: adding a name twice gives two attributes.
    int AddAttributeValue(const QString& name, const QString& value);
    int AddChild(std::unique_ptr<TPXmlNode> node);

    bool HasAttributes() const { return !Attributes.empty(); }
    bool HasChildren() const { return !Children.empty(); }

    int FindChildren(const QString& name, std::vector<TPXmlNode*>& list) const;
    TPXmlNode* FindChild(const QString& name) const;
    TPXmlAttribute* FindAttribute(const QString& name) const;

    TPXmlNode* NodeByPath(const QString& path) const;
    TPXmlAttribute* AttributeByPath(const QString& path) const;
    // Attribute before element; the value is form-decoded (servers send either form).
    QString ValueByPath(const QString& path) const;
    void SetTextByPath(const QString& path, const QString& text);

    // Same kind, name, text, attributes and children, each in order.
    bool operator==(const TPXmlNode& other) const;

    std::vector<std::unique_ptr<TPXmlAttribute>> Attributes;
    std::vector<std::unique_ptr<TPXmlNode>> Children;
    QString Name;
    QString Text;
    unsigned char Kind = ElementKind;
};

class TPXmlDocument {
public:
    // Absolute paths ("/DATA/FEES"); anything not starting with "/" finds nothing.
    TPXmlNode* NodeAt(const QString& path) const;
    TPXmlAttribute* AttributeAt(const QString& path) const;
    // Raw value, not decoded (unlike ValueByPath).
    QString ValueAt(const QString& path) const;

    // Both without root, or with equal roots.
    bool operator==(const TPXmlDocument& other) const;

    std::unique_ptr<TPXmlNode> Root;
};

class TPXmlParser {
public:
    TPXmlParser();
    virtual ~TPXmlParser();
    TPXmlParser(const TPXmlParser&) = delete;
    TPXmlParser& operator=(const TPXmlParser&) = delete;

    // On failure both keep the Document of an earlier successful parse.
    virtual bool ParseString(const QByteArray& text);
    virtual bool ParseFile(const QString& fileName);
    virtual bool Save(const QString& fileName, bool unicode);
    // Refuses (false, the file untouched) a document that would not read back as it is: a name
    // that is no XML name, a character XML cannot carry, not exactly one top-level element,
    // nesting or text beyond what reading accepts. A document without root, or with a root
    // without children, gives the declaration alone.
    virtual bool SaveDocument(const TPXmlDocument* document, const QString& fileName, bool unicode);

    std::unique_ptr<TPXmlDocument> Document;
};

// What SaveDocument writes, without a file (requests that must not touch the disk); empty when
// SaveDocument would refuse the document.
QByteArray SerializeDocument(const TPXmlDocument& document, bool unicode);

// "+" is a space, "%hh" the byte hh; "%00" and malformed escapes vanish with what they consumed.
QByteArray UrlDecode(const QByteArray& text);
// The same rule on wide text: an escape gives the Windows-1252 character of its byte.
QString UrlDecodeWide(const QString& text);
// Removes every character below 32, tab and line breaks included.
QString StripControlChars(const QString& text);
QByteArray StripControlChars(const QByteArray& text);

} // namespace ovo
