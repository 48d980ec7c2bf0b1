#pragma once

#include "Answers.h"
#include "ScriptRequests.h"

namespace ovo::labd {

class TUpdateAnswers;

// getShippingInfo of the older scripts: for task "deliverymethods" the delivery methods from
// sourceid to destid, for "paymentmethods" the payment methods, as the order service lists
// them. An unknown task or a country that is no number is refused with "<Error>".
TAnswer ShippingInfoRequest(const TScriptValues& values, const TUpdateAnswers& updates);

} // namespace ovo::labd
