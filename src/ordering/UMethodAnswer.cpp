/*
 * Reads the lab's XML methods answers. MethodElements parses an answer and collects its item
 * elements, IntValue and DecimalValue read numbers from an element with a fallback, and
 * ReadMethodTexts builds a method's translated name and description. The caller passes in the
 * parser it keeps, because the returned elements are taken from that parser's document.
 */
#include "UMethodAnswer.h"

#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "foundation/PXmlModel.h"
#include "ordering/UWizardFailures.h"

#include <QRegularExpression>

namespace ovo {

namespace {

QString MethodText(const QString& text, const QString& amount)
{
    // Compiled once; being case-insensitive, it also replaces "$PRICE" in a text the language
    // manager has just expanded.
    static const QRegularExpression price(QStringLiteral("\\$price"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString expanded = Manager().Expand(text);
    return expanded.replace(price, amount);
}

} // namespace

std::vector<TPXmlNode*> MethodElements(TPXmlParser& parser, const QByteArray& answer,
                                       const QString& list, const QString& item, int kind)
{
    if (!parser.ParseString(answer) || !parser.Document || !parser.Document->Root)
        throw EXMLParseException(kind);
    std::vector<TPXmlNode*> lists, items;
    if (const TPXmlNode* data = parser.Document->NodeAt(QStringLiteral("/DATA")))
        data->FindChildren(list, lists);
    for (const TPXmlNode* node : lists) {
        std::vector<TPXmlNode*> found;
        node->FindChildren(item, found);
        items.insert(items.end(), found.begin(), found.end());
    }
    return items;
}

int IntValue(const TPXmlNode& element, const QString& path, int fallback)
{
    bool ok = false;
    const int value = element.ValueByPath(path).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

bool DecimalValue(const TPXmlNode& element, const QString& path, double& value)
{
    bool ok = false;
    const double read = element.ValueByPath(path).trimmed().toDouble(&ok);
    if (ok)
        value = read;
    return ok;
}

void ReadMethodTexts(const TPXmlNode& element, double cost, QString& name, QString& description)
{
    const QString amount = FormatAmount(cost);
    name = MethodText(element.ValueByPath(QStringLiteral("Name")), amount);
    description = MethodText(element.ValueByPath(QStringLiteral("Description")), amount);
}

} // namespace ovo
