#pragma once

#include "catalogue/UPriceCalculation.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTableWidget;

namespace ovo {

class TFormatSpecification;

// A unit-price cell: one part per tier from the base price up to the first tier without a
// price; the parts the count is billed at are lit.
struct TTierCell {
    QList<double> Prices;
    QList<bool> Lit;
    QString Missing; // how few prints are left to the next tier, when it is close
};
TTierCell TierCell(const TFormatSpecification& format, int count);
// The scale prices as a hint; empty for a format without scale.
QString TierHint(const TFormatSpecification& format);

// The scale-price grid and the order total beside the order list.
class TPricePanel : public QWidget {
    Q_OBJECT
public:
    explicit TPricePanel(QWidget* parent = nullptr);

    // Shows every format of the format box with its count and total, the fee lines of the
    // hidden options, and the order total.
    void Refresh(const TOrderGoods& goods, const TOrderPrices& prices);
    // Rows of the grid: the header, then the formats, then the fee lines.
    const QList<TFormatSpecification*>& Formats() const { return Shown; }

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

    QList<TFormatSpecification*> Shown;
};

} // namespace ovo
