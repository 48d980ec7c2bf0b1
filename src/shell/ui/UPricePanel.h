#pragma once

#include "ordering/UOrderPriceReport.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace ovo {

class TFormatSpecification;

// The scale prices as a hint; empty for a format without scale.
QString TierHint(const TFormatSpecification& format);

// The scale-price grid and the order total beside the order list.
class TPricePanel : public QWidget {
    Q_OBJECT
public:
    explicit TPricePanel(QWidget* parent = nullptr);

    // Shows the order's price report: every format of the format box with its count and
    // total, the fee lines of the hidden options, the charges and the order total.
    void Refresh(const TOrderGoods& goods, const TOrderPrices& prices);
    // What the panel shows now; the grid's rows are its header, formats, then fee lines.
    const TOrderPriceReport& Report() const { return Shown; }

    QTableWidget* PriceGrid;
    QLabel* FmGes;
    QLabel* PauschaleLabel;
    QLabel* ShippingLabel;    // the shipping the total holds
    QLabel* PaymentLabel;     // the chosen payment method's charge the total holds
    bool ShowFlatFee = false; // the derived main window shows it when there is one

Q_SIGNALS:
    // A format row was clicked and the dealer lets that choose the format.
    void FormatClicked(const QString& key);
    // A format's next tier is a few prints away.
    void TierMessage(const QString& text);

private:
    void CellEntered(int row, int column);
    void CellClicked(int row, int column);

    TOrderPriceReport Shown;
};

} // namespace ovo
