#pragma once

#include "ordering/UAddress.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ovo {

// Second dialog of the store front locator: the dealers found, one of which the customer takes.
class TDSFLSelection : public QDialog {
    Q_OBJECT
public:
    enum TColumn { NameColumn, AddressColumn, ContactColumn, Columns };
    static constexpr int RowHeight = 75; // pixels

    explicit TDSFLSelection(QWidget* parent = nullptr);

    // One row per store front, in the given order, the first selected. The address column
    // shows the address as its country's template prints it.
    void ShowStoreFronts(const QList<TStoreFrontAddress>& fronts);
    // Row of the selected store front; -1 when none is.
    int SelectedIndex() const;

    QLabel* lblCaption;
    QLabel* lblDescription;
    QTableWidget* StoreFrontGrid;
    QPushButton* btnNext; // only with a store front selected
    QPushButton* btnBack;
    QPushButton* btnAbort;
};

} // namespace ovo
