#pragma once

#include "catalogue/UPriceCalculation.h"
#include "ordering/UOrderWizardData.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ovo {

class TFeeList;

class TDeliveryMethod : public TCostMethod {
public:
    static constexpr int PickupKind = TWizardMethod::PickupKind;

    double OwnPrice() const override { return Price; }
    int FeeId() const override { return Fee; }
    bool IsFree() const override { return FreeShipping; }

    // What the transmission sends for it, its charge from the fees.
    TWizardMethod WizardMethod(const TFeeList& fees) const;

    double Price = 0; // shipping costs of the method itself
    int Id = 0;
    QString Name; // translated, the placeholder "$price" replaced
    QString Description;
    quint8 Kind = 0;
    int Fee = 0; // fee article, 0: none
    bool FreeShipping = false;
};

// The methods of a delivery methods answer; EXMLParseException 5 when it lists none, 4 when
// it cannot be read.
QList<TDeliveryMethod> ParseDeliveryMethods(const QByteArray& answer, const TFeeList& fees);

} // namespace ovo
