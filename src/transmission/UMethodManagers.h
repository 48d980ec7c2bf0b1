#pragma once

#include "ordering/UDeliveryMethod.h"
#include "ordering/UPaymentMethod.h"

#include <QList>
#include <QStringList>

namespace ovo {

class TFeeList;

// The ways an order may travel between two countries, from the order service or, for a dealer
// without vendor, the lab's script (its answer kept as "update.inf" in "net").
class TDeliveryMethodManager {
public:
    // Always asks anew; the costs come from `fees`; the script is not told the weight and
    // total. EInternetConnectionException 3, EXMLParseException 5 or 4; the methods are kept
    // unchanged on failure.
    void Load(int source, int destination, double weight, double goodsTotal, const TFeeList& fees);
    QStringList Names() const;
    // Of the list: the first pickup method, else the first one; -1 when there is none.
    int DefaultIndex() const;

    QList<TDeliveryMethod> Methods;
    int LastSource = -1;
    int LastDestination = -1;
    double LastWeight = 0; // the order weight sent
    bool NoPickupMethod = true;
    bool Reload = false;
};

// The ways an order may be paid for a delivery method between two countries; asked where the
// delivery methods are.
class TPaymentMethodManager {
public:
    bool NeedsReload(int source, int destination, int deliveryMethod) const;
    // EInternetConnectionException 4, EXMLParseException 5 or 4; the methods and the last
    // request are kept unchanged on failure.
    void Load(int source, int destination, int deliveryMethod, const TFeeList& fees);
    QStringList Names() const;

    QList<TPaymentMethod> Methods;
    int LastSource = -1;
    int LastDestination = -1;
    int LastDeliveryMethod = -1;
    bool Reload = false;
    bool NoDataEntryMethod = true;
};

TDeliveryMethodManager& DeliveryMethodManager();
void ResetDeliveryMethodManager();
TPaymentMethodManager& PaymentMethodManager();
void ResetPaymentMethodManager();

} // namespace ovo
