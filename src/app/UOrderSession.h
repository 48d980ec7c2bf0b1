#pragma once

#include "catalogue/UFees.h"
#include "environment/UHiddenOptions.h"
#include "environment/USettings.h"
#include "ordering/UOrderList.h"
#include "ordering/UOrderWizardData.h"

#include <memory>

namespace ovo {

struct TTransmissionOrder;

// What the window holds for an order, without the window: the user's settings, the dealer's
// catalogue and fees, the lab's context, the order list and the wizard's entries.
class TOrderSession {
public:
    TOrderSession();
    ~TOrderSession();
    TOrderSession(const TOrderSession&) = delete;
    TOrderSession& operator=(const TOrderSession&) = delete;

    // False when there is no catalogue to order from.
    bool CatalogueLoaded() const { return HasCatalogue; }
    // Everything of the order but the wizard's entries, as the window hands it over.
    void FillOrder(TTransmissionOrder& order);
    double GoodsTotal() const;
    double Weight() const;

    TSettings Settings;
    THiddenOptionList HiddenOptions;
    TFeeList Fees;
    std::unique_ptr<TOrderList> OrderList;
    TOrderWizardData Wizard;

private:
    bool HasCatalogue = false;
};

} // namespace ovo
