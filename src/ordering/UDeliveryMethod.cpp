/*
 * Turns a delivery methods answer into TDeliveryMethod values, and one method into the
 * TWizardMethod sent for it. Parsing uses the shared helpers of UMethodAnswer: MethodElements
 * gathers every DeliveryMethod of every DeliveryMethods list, the numbers are read with defaults,
 * and the texts get the method's cost filled in.
 */
#include "UDeliveryMethod.h"

#include "foundation/PXmlModel.h"
#include "ordering/UMethodAnswer.h"
#include "ordering/UWizardFailures.h"

namespace ovo {

TWizardMethod TDeliveryMethod::WizardMethod(const TFeeList& fees) const
{
    return {QString::number(Id), Name, Kind, DeliveryCharge(*this, fees), false};
}

QList<TDeliveryMethod> ParseDeliveryMethods(const QByteArray& answer, const TFeeList& fees)
{
    TPXmlParser parser;
    QList<TDeliveryMethod> methods;
    for (const TPXmlNode* element :
         MethodElements(parser, answer, QStringLiteral("DeliveryMethods"),
                        QStringLiteral("DeliveryMethod"), 4)) {
        TDeliveryMethod method;
        method.Id = IntValue(*element, QStringLiteral("ID"));
        method.Kind = quint8(IntValue(*element, QStringLiteral("DeliveryKind")));
        DecimalValue(*element, QStringLiteral("Shippingcosts"), method.Price);
        method.Fee = IntValue(*element, QStringLiteral("Fee"));
        method.FreeShipping = IntValue(*element, QStringLiteral("FreeShipping")) == 1;
        // DeliveryCost reads the method as filled so far, so Price, Fee and FreeShipping must be
        // set before the texts, or "$price" would show the cost of an empty method.
        ReadMethodTexts(*element, DeliveryCost(method, fees), method.Name, method.Description);
        methods.append(method);
    }
    if (methods.isEmpty())
        throw EXMLParseException(5);
    return methods;
}

} // namespace ovo
