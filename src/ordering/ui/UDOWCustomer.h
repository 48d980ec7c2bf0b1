#pragma once

#include "UDOWAddressPage.h"

class QCheckBox;

namespace ovo {

// The billing address, and whether the order goes to another address.
class TDOWCustomer : public TDOWAddressPage {
    Q_OBJECT
public:
    TDOWCustomer(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    void PreparePage() override;

    QCheckBox* cbSeperateDelivery;

protected:
    void NextClick() override;
    void StoreData() override;
};

} // namespace ovo
