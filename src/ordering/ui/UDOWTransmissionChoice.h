#pragma once

#include "UDOWBasic.h"

class QCheckBox;
class QComboBox;

namespace ovo {

// Internet or disc: two marks that behave as radio buttons, and the disc's writer.
class TDOWTransmissionChoice : public TDOWBasic {
    Q_OBJECT
public:
    TDOWTransmissionChoice(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    void PreparePage() override;

    QCheckBox* cbCD;
    QCheckBox* cbInternet;
    QComboBox* ComboCDWriter;
    QComboBox* ComboCDWriteSpeed;
    QCheckBox* cbErasePrior;
    QWidget* DiscOptions; // writer, speed and erase

protected:
    void NextClick() override;
    void StoreData() override;

private:
    void Follow(QCheckBox* changed);
};

} // namespace ovo
