#pragma once

#include "environment/UShopList.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ovo {

// The choice of the pickup shop from the dealer's list.
class TChooseShopForm : public QDialog {
    Q_OBJECT
public:
    explicit TChooseShopForm(const QList<TShopEntry>& shops, QWidget* parent = nullptr);

    // Shows the dialog; the chosen shop, or none when cancelled.
    std::optional<TShopEntry> ChooseShop();
    std::optional<TShopEntry> SelectedShop() const;

    void ShowZipBlock(const QString& digit);
    void Search();

    QTableWidget* ShopGrid;
    QComboBox* ZipCBox;
    QLineEdit* SearchEdt;
    QPushButton* StartBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

private:
    QList<TShopEntry> Shops;
    TRowRange Block;
};

} // namespace ovo
