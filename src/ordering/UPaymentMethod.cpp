/*
 * Reads the payment methods from a server answer and turns a chosen one into the wizard's record.
 * Each PaymentMethod element gives the kind, id, card switches, handling costs and fee article.
 * Its texts are read with the cost PaymentCost works out from the method and the fee list. Methods
 * of kind 0 are dropped, and an answer with none left throws.
 */
#include "UPaymentMethod.h"

#include "foundation/PXmlModel.h"
#include "ordering/UMethodAnswer.h"
#include "ordering/UWizardFailures.h"

namespace ovo {

TWizardMethod TPaymentMethod::WizardMethod(const TFeeList& fees) const
{
    // The id travels as text, and the charge is worked out from the fee list when this is called.
    return {QString::number(Id), Name, Kind, PaymentCharge(*this, fees), IsCreditCard};
}

QList<TPaymentMethod> ParsePaymentMethods(const QByteArray& answer, const TFeeList& fees)
{
    TPXmlParser parser;
    QList<TPaymentMethod> methods;
    for (const TPXmlNode* element : MethodElements(parser, answer, QStringLiteral("PaymentMethods"),
                                                   QStringLiteral("PaymentMethod"), 4)) {
        TPaymentMethod method;
        // The kind is read first; elements of kind 0 are skipped before anything else is read.
        method.Kind = quint8(IntValue(*element, QStringLiteral("PaymentMethodKind/ID")));
        if (method.Kind == 0)
            continue;
        method.Id = IntValue(*element, QStringLiteral("ID"));
        // Each switch is on only for the exact text "1".
        method.RequireCSC = element->ValueByPath(QStringLiteral("PaymentMethodKind/RequireCSC"))
                            == QStringLiteral("1");
        method.RequireValidFrom =
            element->ValueByPath(QStringLiteral("PaymentMethodKind/RequireCCValidFrom"))
            == QStringLiteral("1");
        method.IsCreditCard = element->ValueByPath(QStringLiteral("PaymentMethodKind/IsCreditCard"))
                              == QStringLiteral("1");
        DecimalValue(*element, QStringLiteral("Handlingcosts"), method.Price);
        method.Fee = IntValue(*element, QStringLiteral("Fee"));
        // The texts come last because PaymentCost reads the method with its price and fee already
        // set.
        ReadMethodTexts(*element, PaymentCost(method, fees), method.Name, method.Description);
        methods.append(method);
    }
    if (methods.isEmpty())
        throw EXMLParseException(5);
    return methods;
}

} // namespace ovo
