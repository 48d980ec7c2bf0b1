#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;

namespace ovo {

class TFormatSpecification;
struct TOrderPrices;

// The price list: every format from its lowest scale price, with a footnote for the quantity
// where that price starts, and the costs every order carries.
class TBasicPriceDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxVisibleRows = 20;

    explicit TBasicPriceDlg(QWidget* parent = nullptr);

    void Fill(const QList<TFormatSpecification*>& formats, const TOrderPrices& prices);
    QStringList Footnotes() const { return FootnoteLines; }

    QTableWidget* PriceGrid;
    QLabel* lblFootnotes;
    QPushButton* btnContinue;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddRow(const QString& name, const QString& price, const QString& mark);
    void ApplyColumnRules();

    QStringList FootnoteLines;
};

class TPriceDlg : public TBasicPriceDlg {
    Q_OBJECT
public:
    using TBasicPriceDlg::TBasicPriceDlg;
};

} // namespace ovo
