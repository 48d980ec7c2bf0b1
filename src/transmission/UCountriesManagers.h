#pragma once

#include "ordering/UCountryDefinition.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ovo {

class TFeeList;

// The countries an order may be billed in, from the order service.
class TPaymentCountriesManager {
public:
    bool NeedsReload() const { return Countries.isEmpty() || Reload; }
    // Refreshes "Fees.xml" and `fees` first (a failure there is passed over), then keeps the
    // answer as "pc.xml" in the folder "net". EInternetConnectionException 1 when the lab
    // cannot be asked, EServiceTemporaryUnavailableException as it comes, EXMLParseException
    // 5 or 1 for the answer; the lists are kept unchanged on failure.
    void Load(TFeeList* fees);
    // The names in list order, for a choice box.
    QStringList Names() const;

    QList<TSourceCountry> Countries;
    TStateMap States;
    bool Reload = false;
};

// The countries an order from a source country may be delivered to.
class TDeliveryCountriesManager {
public:
    bool NeedsReload(int source) const { return source != LastSource || Reload; }
    // Keeps the answer as "dc.xml" in the folder "net". EInternetConnectionException 2,
    // EXMLParseException 5 or 2.
    void Load(int source);
    QStringList Names() const;

    QList<TDeliveryCountry> Countries;
    TStateMap States;
    int LastSource = -1;
    bool Reload = false;
};

TPaymentCountriesManager& PaymentCountriesManager();
void ResetPaymentCountriesManager();
TDeliveryCountriesManager& DeliveryCountriesManager();
void ResetDeliveryCountriesManager();

} // namespace ovo
