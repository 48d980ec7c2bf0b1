#pragma once

#include "ordering/UOrderWizardData.h"

#include <QString>

#include <functional>
#include <optional>

namespace ovo {

class TFeeList;

// An order entry the lab's lists or the checks refuse: the field and why.
struct TRefusal {
    QString Field;
    QString Message;
    QString Text() const { return Field + QStringLiteral(": ") + Message; }
};

// What the order file names and the lab must know: countries by code or id, methods by id or
// name. Fills the wizard's entries as the pages would, with the lab's ids, names and charges.
struct TOrderChoices {
    QString DeliveryMethod; // id or name
    QString PaymentMethod;
    double Weight = 0;
    double GoodsTotal = 0;
};

// Asks the lab for its lists and resolves the order's countries and methods in them; checks
// the addresses as the pages do. Card data comes from `card` when a card method is chosen.
using TCardSource = std::function<std::optional<TWizardCard>()>;
std::optional<TRefusal> ResolveOrder(TOrderWizardData& data, const TOrderChoices& choices,
                                     TFeeList& fees, const TCardSource& card);

} // namespace ovo
