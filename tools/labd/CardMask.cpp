/*
 * Masks card data in place in a parsed XML tree: MaskCardData looks for CARD elements among the
 * descendants and hands each one to MaskBelowCard, which overwrites every NUMBER and CSC below it.
 */
#include "CardMask.h"

namespace ovo::labd {

namespace {

bool Named(const TPXmlNode& node, const char* name)
{
    return node.Kind == TPXmlNode::ElementKind
           && node.Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

void Mask(TPXmlNode& field, bool number)
{
    field.Text = number ? MaskedCardNumber(field.Text) : QLatin1String(MaskedCsc);
    field.Attributes.clear();
    field.Children.clear();
}

void MaskBelowCard(TPXmlNode& node)
{
    for (const auto& child : node.Children) {
        if (Named(*child, "NUMBER") || Named(*child, "CSC"))
            Mask(*child, Named(*child, "NUMBER"));
        else
            MaskBelowCard(*child);
    }
}

} // namespace

QString MaskedCardNumber(const QString& number)
{
    const QString text = number.trimmed();
    // Example: " 4111111111111111 " trims to 16 characters and keeps "1111", giving twelve stars
    // and "1111"; four characters or fewer become all stars.
    const QString kept = text.size() > 4 ? text.right(4) : QString();
    return QString(text.size() - kept.size(), QLatin1Char('*')) + kept;
}

bool MaskCardData(TPXmlNode& node)
{
    bool found = false;
    for (const auto& child : node.Children) {
        if (Named(*child, "CARD")) {
            found = true;
            MaskBelowCard(*child);
        } else {
            // The recursive call comes first so that it still runs after a CARD was found; the
            // node passed in is never tested itself.
            found = MaskCardData(*child) || found;
        }
    }
    return found;
}

} // namespace ovo::labd
