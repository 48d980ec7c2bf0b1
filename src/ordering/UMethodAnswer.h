#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace ovo {

class TPXmlNode;
class TPXmlParser;

// The method elements of a methods answer: every `item` of every `list` under /DATA.
// EXMLParseException with `kind` when the answer cannot be read.
std::vector<TPXmlNode*> MethodElements(TPXmlParser& parser, const QByteArray& answer,
                                       const QString& list, const QString& item, int kind);
// The element's text as a number; `fallback` when it is none.
int IntValue(const TPXmlNode& element, const QString& path, int fallback = 0);
// The decimal with point; nothing when it cannot be read.
bool DecimalValue(const TPXmlNode& element, const QString& path, double& value);
// A method element's name and description, translated by the language manager, "$price" (any
// case) replaced by its cost.
void ReadMethodTexts(const TPXmlNode& element, double cost, QString& name, QString& description);

} // namespace ovo
