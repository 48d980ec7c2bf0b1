#include "UPricePanel.h"

#include "catalogue/UFees.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
#include "environment/UHiddenOptions.h"
#include "environment/UIndividualization.h"
#include "environment/ui/UTranslate.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ovo {

namespace {

constexpr int FormatRole = Qt::UserRole + 1; // the row's format, in the unit-price cell

std::array<double, 5> TierPrices(const TFormatSpecification& format)
{
    return {format.Price, format.Price1, format.Price2, format.Price3, format.Price4};
}

QString Money(double amount)
{
    return QString::number(amount, 'f', 2);
}

// Paints a unit-price cell as its tier parts.
class TTierDrawer : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const auto* format =
            static_cast<const TFormatSpecification*>(index.data(FormatRole).value<void*>());
        if (!format) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const TTierCell cell = TierCell(*format, format->OrderedCount);
        if (cell.Prices.isEmpty())
            return;
        painter->save();
        const QRect area = option.rect.adjusted(2, 0, -2, 0);
        const int parts = int(cell.Prices.size());
        // Five tiers in a narrow panel: a smaller font rather than overlapping prices.
        QFont font = option.font;
        const QString widest =
            QString::asprintf("%2.2f", *std::max_element(cell.Prices.begin(), cell.Prices.end()));
        while (font.pointSizeF() > 6
               && QFontMetrics(font).horizontalAdvance(widest) + 4 > area.width() / parts)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        painter->setFont(font);
        // Without a skin's colour the tiers not billed step back to a muted tone.
        const QColor unlit = option.palette.color(QPalette::Disabled, QPalette::Text);
        for (int part = 0; part < parts; ++part) {
            const QRect piece(area.left() + area.width() * part / parts, area.top(),
                              area.width() / parts, area.height());
            painter->setPen(cell.Lit[part] ? option.palette.color(QPalette::Text) : unlit);
            painter->drawText(piece, Qt::AlignCenter,
                              QString::asprintf("%2.2f", cell.Prices[part]));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const auto* format =
            static_cast<const TFormatSpecification*>(index.data(FormatRole).value<void*>());
        if (format) {
            const int parts = int(TierCell(*format, 0).Prices.size());
            size.setWidth(std::max(
                size.width(),
                parts * (option.fontMetrics.horizontalAdvance(QStringLiteral("00.00")) + 8)));
        }
        return size;
    }
};

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

TTierCell TierCell(const TFormatSpecification& format, int count)
{
    TTierCell cell;
    const std::array<double, 5> prices = TierPrices(format);
    for (double price : prices) {
        if (price == 0)
            break;
        cell.Prices.append(price);
    }
    int tier = 0;
    for (int k = 1; k <= 4; ++k)
        if (count >= format.TierStart(k))
            tier = k;
    for (int part = 0; part < cell.Prices.size(); ++part)
        cell.Lit.append(format.TierMode == 0 ? part == tier : part <= tier);
    if (count > 0 && tier + 1 < cell.Prices.size()) {
        const int start = format.TierStart(tier + 1);
        const int missing = start - count;
        if (start != TFormatSpecification::NeverLimit && missing > 0 && missing <= 5)
            cell.Missing = Text(11101).replace(QLatin1String("%d"), QString::number(missing));
    }
    return cell;
}

QString TierHint(const TFormatSpecification& format)
{
    if (format.Price1 <= 0 || format.Limit1 <= 0)
        return QString();
    const std::array<double, 5> prices = TierPrices(format);
    QString hint = Text(25121);
    for (int k = 1; k <= 4; ++k) {
        if (prices[size_t(k)] <= 0)
            continue;
        const int start = format.TierStart(k);
        const int next = k < 4 ? format.TierStart(k + 1) : TFormatSpecification::NeverLimit;
        if (start == TFormatSpecification::NeverLimit)
            continue;
        QString line = Text(next == TFormatSpecification::NeverLimit ? 25123 : 25122);
        line.replace(QLatin1String("$START"), QString::number(start));
        line.replace(QLatin1String("$END"), QString::number(qint64(next) - 1));
        line.replace(QLatin1String("$PRICE"), FormatAmount(prices[size_t(k)]));
        hint += line;
    }
    return DisplayText(hint);
}

TPricePanel::TPricePanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PricePanel"));
    PriceGrid = Tagged(new QTableWidget(0, 4), "PriceGrid");
    PriceGrid->horizontalHeader()->hide();
    PriceGrid->verticalHeader()->hide();
    PriceGrid->setSelectionMode(QAbstractItemView::NoSelection);
    PriceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PriceGrid->setFocusPolicy(Qt::NoFocus);
    PriceGrid->setShowGrid(false);
    PriceGrid->setWordWrap(false);
    PriceGrid->setTextElideMode(Qt::ElideRight);
    PriceGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PriceGrid->setMouseTracking(true);
    PriceGrid->setItemDelegateForColumn(1, new TTierDrawer(PriceGrid));
    // Names whole; the tier parts share what is left.
    for (int column : {0, 2, 3})
        PriceGrid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    PriceGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    PriceGrid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FmGes = Tagged(new QLabel, "FmGes");
    QFont bold = FmGes->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    FmGes->setFont(bold);
    FmGes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PauschaleLabel = Tagged(new QLabel, "PauschaleLabel");
    PauschaleLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PauschaleLabel->hide();
    ShippingLabel = Tagged(new QLabel, "ShippingLabel");
    ShippingLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ShippingLabel->hide();
    PaymentLabel = Tagged(new QLabel, "PaymentLabel");
    PaymentLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PaymentLabel->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PriceGrid, 1);
    layout->addWidget(ShippingLabel);
    layout->addWidget(PaymentLabel);
    layout->addWidget(PauschaleLabel);
    layout->addWidget(FmGes);

    connect(PriceGrid, &QTableWidget::cellEntered, this, &TPricePanel::CellEntered);
    connect(PriceGrid, &QTableWidget::cellClicked, this, &TPricePanel::CellClicked);
}

void TPricePanel::Refresh(const TOrderGoods& goods, const TOrderPrices& prices)
{
    const TIndividualization& dealer = Individualization();
    const bool leading = dealer.Flag(QStringLiteral("LEADINGCURRENCY"));
    Shown = goods.Formats;

    struct TFeeLine {
        QString Name;
        double Price;
        bool On; // an option not chosen shows no count and no amount
    };
    QList<TFeeLine> fees;
    if (goods.Options && goods.Fees) {
        for (const auto& [number, option] : goods.Options->Options()) {
            if (const TFee* fee = goods.Fees->FindFee(number))
                fees.append({fee->Name, fee->Price, option->Value()});
        }
    }

    PriceGrid->setRowCount(1 + int(Shown.size()) + int(fees.size()));
    // text numbers 33, 38, 34, 39
    const std::array<int, 4> headers{33, 38, 34, 39};
    for (int column = 0; column < 4; ++column) {
        QString text = Text(headers[size_t(column)]);
        if (column == 1 || column == 3)
            text = leading ? prices.Currency + QLatin1Char(' ') + text
                           : text + QLatin1Char(' ') + prices.Currency;
        QTableWidgetItem* item = Cell(text.trimmed(), column == 0 ? Qt::AlignLeft : Qt::AlignRight);
        QFont font = PriceGrid->font();
        font.setBold(true);
        item->setFont(font);
        PriceGrid->setItem(0, column, item);
    }
    QString missing;
    for (int index = 0; index < Shown.size(); ++index) {
        const TFormatSpecification& format = *Shown.at(index);
        const int row = 1 + index;
        const int count = format.OrderedCount;
        QTableWidgetItem* name = Cell(format.DisplayLabel(), Qt::AlignLeft);
        name->setToolTip(FormatHint(format));
        PriceGrid->setItem(row, 0, name);
        QTableWidgetItem* unit = Cell(QString());
        unit->setData(FormatRole, QVariant::fromValue(static_cast<void*>(Shown.at(index))));
        unit->setToolTip(TierHint(format));
        PriceGrid->setItem(row, 1, unit);
        PriceGrid->setItem(row, 2, Cell(QString::number(count)));
        QTableWidgetItem* total = Cell(Money(format.TotalPrice(count)));
        total->setToolTip(PriceBreakdown(format, count));
        PriceGrid->setItem(row, 3, total);
        if (missing.isEmpty())
            missing = TierCell(format, count).Missing;
    }
    for (int line = 0; line < fees.size(); ++line) {
        const int row = 1 + int(Shown.size()) + line;
        const TFeeLine& fee = fees[line];
        const QList<QTableWidgetItem*> cells{
            Cell(fee.Name, Qt::AlignLeft), Cell(Money(fee.Price), Qt::AlignCenter),
            Cell(fee.On ? QStringLiteral("1") : QStringLiteral("0")),
            Cell(Money(fee.On ? fee.Price : 0))};
        for (int column = 0; column < 4; ++column) {
            if (!fee.On)
                cells[column]->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            PriceGrid->setItem(row, column, cells[column]);
        }
    }

    FmGes->setText(TotalText(prices));
    // Shipping is part of the total: it gets its own line, so that the total adds up.
    const bool dual = dealer.Flag(QStringLiteral("DualCurrency"));
    const double shipping = LabelShipping(prices, dual);
    ShippingLabel->setText(Text(344) + QStringLiteral(": ")
                           + FormatAmount(shipping, prices.Currency, leading));
    ShippingLabel->setVisible(shipping > 0);
    const double payment = LabelPayment(prices, dual);
    PaymentLabel->setText(Text(25094) + QStringLiteral(": ")
                          + FormatAmount(payment, prices.Currency, leading));
    PaymentLabel->setVisible(payment > 0);
    PauschaleLabel->setText(Text(343) + QStringLiteral(": ")
                            + FormatAmount(prices.FlatFee, prices.Currency, leading));
    PauschaleLabel->setVisible(ShowFlatFee && prices.FlatFee > 0);
    if (!missing.isEmpty())
        Q_EMIT TierMessage(missing);
}

void TPricePanel::CellEntered(int row, int column)
{
    const bool hint =
        column == 1 && row >= 1 && row <= Shown.size() && !TierHint(*Shown.at(row - 1)).isEmpty();
    PriceGrid->viewport()->setCursor(hint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TPricePanel::CellClicked(int row, int /*column*/)
{
    if (row < 1 || row > Shown.size())
        return;
    if (Individualization().Flag(QStringLiteral("CS_PRICEGRIDSELECTPRODUCT")))
        Q_EMIT FormatClicked(Shown.at(row - 1)->Key);
}

} // namespace ovo
