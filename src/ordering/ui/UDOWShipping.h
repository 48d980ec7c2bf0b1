#pragma once

#include "UDOWBasic.h"

#include "environment/UShopList.h"
#include "ordering/UDeliveryMethod.h"

#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QTableWidget;

namespace ovo {

class TFeeList;

// Page 2 of the order wizard: how the order travels, and for a pickup the shop it goes to.
class TDOWShipping : public TDOWBasic {
    Q_OBJECT
public:
    TDOWShipping(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    // Passes on without showing when the one method on offer is no pickup and the dealer
    // skips such a page.
    int ShowPage(int direction) override;
    void PreparePage() override;

    // The shops whose zip begins with the digit; "-" shows all.
    void ShowZipBlock(const QString& digit);
    // Selects the first shop of the shown ones whose city begins with the search text.
    void Search();
    // The selected shop when it is shown and has a number.
    std::optional<TShopEntry> SelectedShop() const;

    QComboBox* cbShippingMethod;
    QLabel* lblHintText;
    QGroupBox* PropEdDealer;
    QComboBox* ZipCBox;
    QLineEdit* SearchEdt;
    QPushButton* StartBtn;
    QTableWidget* ShopGrid;

protected:
    void ShowEntries() override;
    void NextClick() override;
    void BackClick() override;
    void StoreData() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MethodChanged();
    void ReselectShop();
    void RememberShop();
    void FillShopGrid();
    const TDeliveryMethod* CurrentMethod() const;
    bool PickupChosen() const;
    const TFeeList& Fees() const;

    QList<TDeliveryMethod> Methods; // as the box lists them
    QList<TShopEntry> Shops;
    TRowRange Block;
    bool SingleFixedChoice = false; // the lab offers one method and no pickup
};

} // namespace ovo
