#pragma once

#include "foundation/PXmlModel.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ovo::labd {

// A request document as the lab received it: decoded by its byte order mark (the "XML" part
// is UTF-16 although its declaration names UTF-8) and parsed within the lab's bounds into the
// foundation's XML model.
class TRequestDocument {
public:
    static TRequestDocument Parse(const QByteArray& raw);

    bool WellFormed() const { return Document != nullptr; }
    // Why it is not, for the answer of the strict lab.
    QString Problem() const { return Fault; }
    // The decoded text, as sent.
    const QString& Text() const { return Decoded; }
    // The text of the element at an absolute path ("/DATA/ORDER/TAN"), trimmed.
    QString Value(const QString& path) const;
    bool Has(const QString& path) const;
    // DATA, or null.
    const TPXmlNode* Data() const;
    const TPXmlDocument* Tree() const { return Document.get(); }

    // Card data is masked in the tree as soon as it is parsed.
    bool HoldsCard() const { return Cards; }
    // What the lab may keep: the bytes as received, or the masked tree when it holds a card.
    QByteArray Kept() const;
    // What a trace may show: the text, the masked tree, or nothing of a text it cannot read.
    QString Shown() const;

private:
    QByteArray Raw;
    QString Decoded;
    QString Fault;
    std::unique_ptr<TPXmlDocument> Document;
    bool Cards = false;
};

} // namespace ovo::labd
