#pragma once

#include "UDOWBasic.h"

class QCheckBox;
class QPushButton;

namespace ovo {

// The terms and the data-protection statement the customer must accept before ordering.
class TDOWAGBConfirmation : public TDOWBasic {
    Q_OBJECT
public:
    TDOWAGBConfirmation(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    // Bit 0: the terms, bit 1: the data-protection statement.
    void SetMode(int mode) { Mode = mode; }
    void PreparePage() override;

    QLabel* lblHintAGB;
    QPushButton* btnShowAGB;
    QCheckBox* cccbAcceptAGB;
    QLabel* lblHintDSB;
    QPushButton* btnShowDSB;
    QCheckBox* cccbAcceptDSB;

private:
    void FollowBoxes();

    int Mode = 0;
};

} // namespace ovo
