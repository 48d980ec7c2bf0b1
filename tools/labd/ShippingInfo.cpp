/*
 * Answers getShippingInfo. When sourceid and destid are both numbers, the task picks either the
 * delivery methods for destid or the payment methods from the update answers. Anything else gets a
 * plain-text "<Error>".
 */
#include "ShippingInfo.h"

#include "LabData.h"
#include "UpdateAnswers.h"

namespace ovo::labd {

TAnswer ShippingInfoRequest(const TScriptValues& values, const TUpdateAnswers& updates)
{
    const QString task = ValueOf(values, QStringLiteral("task"));
    const QString destination = ValueOf(values, QStringLiteral("destid"));
    if (IsNumber(ValueOf(values, QStringLiteral("sourceid"))) && IsNumber(destination)) {
        if (task == QStringLiteral("deliverymethods"))
            return updates.DeliveryMethods(destination);
        if (task == QStringLiteral("paymentmethods"))
            return updates.PaymentMethods();
    }
    return {"<Error>", "text/plain"};
}

} // namespace ovo::labd
