/*
 * Shows a price report in a four-column grid: a bold header row, one row per format, then one row
 * per fee, with shipping, payment, flat-fee and total labels below it. Refresh builds the report,
 * stores it in Shown and refills every cell. The tier drawer on column 1 reads that same stored
 * report by reference, so Refresh must replace Shown before the grid repaints. Hovering a
 * unit-price cell that has a tier hint shows a pointing hand, and clicking a format row may report
 * that format's key.
 */
#include "UPricePanel.h"

#include "catalogue/UFormatSpecification.h"
#include "environment/LanguageManager.h"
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

// The base price followed by the four tier prices, so index k holds Price k and index 0 holds the
// base price.
std::array<double, 5> TierPrices(const TFormatSpecification& format)
{
    return {format.Price, format.Price1, format.Price2, format.Price3, format.Price4};
}

// Paints a unit-price cell of the report as its tier parts.
class TTierDrawer : public QStyledItemDelegate {
public:
    TTierDrawer(const TOrderPriceReport& report, QObject* parent)
        : QStyledItemDelegate(parent)
        , Report(report)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // Only format rows have tiers; the header row and the fee rows get the default painting.
        const TTierCell* tiers = Tiers(index);
        if (!tiers) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const TTierCell& cell = *tiers;
        // A format row without prices is left blank, without even the default background.
        if (cell.Prices.isEmpty())
            return;
        painter->save();
        const QRect area = option.rect.adjusted(2, 0, -2, 0);
        const int parts = int(cell.Prices.size());
        // Five tiers in a narrow panel: a smaller font rather than overlapping prices.
        QFont font = option.font;
        // The highest price is taken as the widest text; the font shrinks by 0.5 pt until that
        // text plus 4 px fits one part, or until the size is no longer above 6 pt.
        const QString widest =
            QString::asprintf("%2.2f", *std::max_element(cell.Prices.begin(), cell.Prices.end()));
        while (font.pointSizeF() > 6
               && QFontMetrics(font).horizontalAdvance(widest) + 4 > area.width() / parts)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        painter->setFont(font);
        // Without a skin's colour the tiers not billed step back to a muted tone.
        const QColor unlit = option.palette.color(QPalette::Disabled, QPalette::Text);
        for (int part = 0; part < parts; ++part) {
            // Each part starts at width*part/parts, which spreads rounding across the parts; e.g.
            // a width of 103 with 5 parts gives starts 0, 20, 41, 61 and 82, each 20 wide.
            const QRect piece(area.left() + area.width() * part / parts, area.top(),
                              area.width() / parts, area.height());
            // Lit[part] tells whether that tier is billed; unbilled tiers use the palette's
            // disabled text colour.
            painter->setPen(cell.Lit[part] ? option.palette.color(QPalette::Text) : unlit);
            painter->drawText(piece, Qt::AlignCenter,
                              QString::asprintf("%2.2f", cell.Prices[part]));
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const TTierCell* tiers = Tiers(index)) {
            const int parts = int(tiers->Prices.size());
            // Asks for at least enough width for every part to hold "00.00" plus 8 px of padding,
            // so five tiers widen the column rather than crowd it.
            size.setWidth(std::max(
                size.width(),
                parts * (option.fontMetrics.horizontalAdvance(QStringLiteral("00.00")) + 8)));
        }
        return size;
    }

private:
    // The format rows follow the header.
    const TTierCell* Tiers(const QModelIndex& index) const
    {
        // Row 0 is the header, so grid row r shows format r-1; rows past the formats are fees and
        // get null.
        const int row = index.row() - 1;
        return row >= 0 && row < Report.Formats.size() ? &Report.Formats[row].Tiers : nullptr;
    }

    // A reference, not a copy: the drawer always paints from whatever report Refresh last stored
    // in the panel.
    const TOrderPriceReport& Report;
};

// Enabled is the only flag set, so the cells cannot be selected or edited. The text is always
// vertically centred.
QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignRight)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    return item;
}

} // namespace

// Returns empty when there is no first tier price or no first limit, and CellEntered then keeps
// the arrow cursor. Each tier with a positive price and a start adds one line whose end is the
// next tier's start minus one. For example, if tier 1 starts at 10 and tier 2 starts at 50, then
// tier 1 reads 10 to 49. The last tier, or a tier whose next start is NeverLimit, uses the
// open-ended text instead.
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
        // A tier whose start is NeverLimit is never reached, so it adds no line.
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
    // Four columns: name, unit price (painted as tiers), count and total.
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
    // The drawer is a child of the grid, so it is deleted with the grid.
    PriceGrid->setItemDelegateForColumn(1, new TTierDrawer(Shown, PriceGrid));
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
    Shown = MakePriceReport(goods, prices);

    // One header row, then the formats, then the fees, in that order; Tiers and CellClicked rely
    // on these offsets.
    PriceGrid->setRowCount(1 + int(Shown.Formats.size()) + int(Shown.Fees.size()));
    for (int column = 0; column < 4; ++column) {
        QTableWidgetItem* item =
            Cell(Shown.Headers[size_t(column)], column == 0 ? Qt::AlignLeft : Qt::AlignRight);
        QFont font = PriceGrid->font();
        font.setBold(true);
        item->setFont(font);
        PriceGrid->setItem(0, column, item);
    }
    // Only the first non-empty missing-tier message among the formats is kept, and it is emitted
    // once after the grid is filled.
    QString missing;
    for (int index = 0; index < Shown.Formats.size(); ++index) {
        const TPriceReportFormat& line = Shown.Formats.at(index);
        const int row = 1 + index;
        QTableWidgetItem* name = Cell(line.Name, Qt::AlignLeft);
        name->setToolTip(FormatHint(*line.Format));
        PriceGrid->setItem(row, 0, name);
        // Painted by the tier drawer.
        QTableWidgetItem* unit = Cell(QString());
        unit->setToolTip(TierHint(*line.Format));
        PriceGrid->setItem(row, 1, unit);
        PriceGrid->setItem(row, 2, Cell(QString::number(line.Count)));
        QTableWidgetItem* total = Cell(TOrderPriceReport::Cell(line.Total));
        total->setToolTip(PriceBreakdown(*line.Format, line.Count));
        PriceGrid->setItem(row, 3, total);
        if (missing.isEmpty())
            missing = line.Tiers.Missing;
    }
    for (int index = 0; index < Shown.Fees.size(); ++index) {
        // Fee rows start after the header and all the format rows.
        const int row = 1 + int(Shown.Formats.size()) + index;
        const TPriceReportFee& fee = Shown.Fees.at(index);
        const QList<QTableWidgetItem*> cells{
            Cell(fee.Name, Qt::AlignLeft),
            Cell(TOrderPriceReport::Cell(fee.Price), Qt::AlignCenter),
            Cell(QString::number(fee.Count())), Cell(TOrderPriceReport::Cell(fee.Amount))};
        for (int column = 0; column < 4; ++column) {
            // An option not chosen shows no count and no amount, and looks off.
            if (!fee.On)
                cells[column]->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
            PriceGrid->setItem(row, column, cells[column]);
        }
    }

    FmGes->setText(Shown.TotalText);
    const auto showCharge = [this](QLabel* label, const std::optional<TPriceReportCharge>& charge,
                                   bool allowed) {
        label->setText(charge ? Shown.ChargeText(*charge) : QString());
        // A label shows only when there is a charge; the flat fee also needs ShowFlatFee.
        label->setVisible(allowed && charge.has_value());
    };
    showCharge(ShippingLabel, Shown.Shipping, true);
    showCharge(PaymentLabel, Shown.Payment, true);
    showCharge(PauschaleLabel, Shown.FlatFee, ShowFlatFee);
    if (!missing.isEmpty())
        Q_EMIT TierMessage(missing);
}

void TPricePanel::CellEntered(int row, int column)
{
    // The hand appears only over a format row's unit-price cell that has a tier hint to show.
    const bool hint = column == 1 && row >= 1 && row <= Shown.Formats.size()
                      && !TierHint(*Shown.Formats.at(row - 1).Format).isEmpty();
    PriceGrid->viewport()->setCursor(hint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TPricePanel::CellClicked(int row, int /*column*/)
{
    // Clicks on the header or on fee rows are ignored.
    if (row < 1 || row > Shown.Formats.size())
        return;
    // Format clicks are reported only when this individualization flag is set.
    if (Individualization().Flag(QStringLiteral("CS_PRICEGRIDSELECTPRODUCT")))
        Q_EMIT FormatClicked(Shown.Formats.at(row - 1).Key);
}

} // namespace ovo
