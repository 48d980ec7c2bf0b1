#pragma once

#include "Answers.h"
#include "LabData.h"
#include "LayoutAnswers.h"

namespace ovo::labd {

class TRequestDocument;

// The answers to the update and data requests, from the lab's data folder where it has them.
class TUpdateAnswers {
public:
    TUpdateAnswers(const QString& dataFolder, const QString& pickupEntry);

    // `script` without its folder ("getProducts").
    TAnswer Answer(const QString& script, const TRequestDocument& document) const;

    // The methods between two countries, the same to the order service and the older scripts.
    TAnswer DeliveryMethods(const QString& destination) const;
    TAnswer PaymentMethods() const;

private:
    TLabData Data;
    TLayoutAnswers Layouts;
    QString PickupEntry; // the entry name of the zipped pickup list; tests ask for others
};

} // namespace ovo::labd
