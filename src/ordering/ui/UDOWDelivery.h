#pragma once

#include "UDOWAddressPage.h"

namespace ovo {

// The separate delivery address; passed over without one.
class TDOWDelivery : public TDOWAddressPage {
    Q_OBJECT
public:
    TDOWDelivery(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    int ShowPage(int direction) override;
    void PreparePage() override;

protected:
    void NextClick() override;
    void StoreData() override;
};

} // namespace ovo
