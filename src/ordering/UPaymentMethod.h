#pragma once

#include "catalogue/UPriceCalculation.h"
#include "ordering/UOrderWizardData.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ovo {

class TFeeList;

class TPaymentMethod : public TCostMethod {
public:
    double OwnPrice() const override { return Price; }
    int FeeId() const override { return Fee; }
    bool IsFree() const override { return false; }

    // Kinds whose page asks for card or account data.
    bool TakesData() const { return (Kind >= 3 && Kind <= 7) || (Kind >= 9 && Kind <= 11); }
    TWizardMethod WizardMethod(const TFeeList& fees) const;

    double Price = 0; // handling costs of the method itself
    int Id = 0;
    QString Name; // translated, the placeholder "$price" replaced
    QString Description;
    quint8 Kind = 0;
    bool RequireCSC = false;
    bool RequireValidFrom = false;
    bool IsCreditCard = false;
    int Fee = 0; // fee article, 0: none
};

// The methods of a payment methods answer, without those of kind 0; EXMLParseException 5 when
// none is left, 4 when it cannot be read.
QList<TPaymentMethod> ParsePaymentMethods(const QByteArray& answer, const TFeeList& fees);

} // namespace ovo
