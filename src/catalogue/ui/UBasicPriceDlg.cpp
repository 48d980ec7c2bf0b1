/*
 * Builds a read-only price list dialog. Fill turns each format into a row with its lowest scale
 * price and, when that price starts at some quantity, a mark pointing to a footnote; it then adds
 * rows for the order's extra costs. Rows are buffered first, because the marks depend on how many
 * distinct quantities exist, and that is known only after every format is seen. ApplyColumnRules
 * splits the viewport width among the columns after each Fill and on each viewport resize, which
 * reaches it through eventFilter. Return or Enter on the grid accepts the dialog, like the
 * continue button.
 */
#include "UBasicPriceDlg.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/ui/UTranslate.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// text numbers: 343, 344, 25093, 25094, 25096

namespace ovo {

namespace {

// Column positions in PriceGrid. AddRow always leaves SpareColumn empty, and ApplyColumnRules
// always gives it zero width.
enum TColumn { NameColumn = 0, SpareColumn = 1, PriceColumn = 2, MarkColumn = 3 };

// A language text with its one placeholder filled; without the text the value stands alone.
QString Filled(int number, const char* placeholder, const QString& value)
{
    // Only the first occurrence of the placeholder is replaced, so text "A %s B" with value "2.00"
    // gives "A 2.00 B".
    QString text = DisplayText(Text(number));
    const QString mark = QLatin1String(placeholder);
    const qsizetype at = text.indexOf(mark);
    if (at >= 0)
        return text.replace(at, mark.size(), value);
    // Without a placeholder the value is appended after one space; an empty text yields the value
    // alone.
    return text.isEmpty() ? value : text + QLatin1Char(' ') + value;
}

QString TwoDecimals(double amount)
{
    // The default locale's decimal sign is used but no grouping, so 1234.5 becomes "1234.50" in an
    // English locale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(amount, 'f', 2);
}

// The last tier with a price that is ever reached; 0 when the format has only its base price.
int LowestTier(const TFormatSpecification& format)
{
    const double prices[] = {format.Price1, format.Price2, format.Price3, format.Price4};
    // Scans from tier 4 downwards and stops at the first tier with a positive price whose start is
    // below NeverLimit. With Price4 = 0 and Price3 = 0.25 at a reachable start, the result is 3,
    // whatever tiers 1 and 2 hold.
    for (int k = 4; k >= 1; --k) {
        if (prices[k - 1] > 0 && format.TierStart(k) < TFormatSpecification::NeverLimit)
            return k;
    }
    return 0;
}

// Up to three footnotes are told apart by stars, more by their number.
QString Mark(int number, int count)
{
    // With count 3, number 2 gives "**"; with count 4 it gives "(2)". All marks of one list
    // therefore share one style.
    return count <= 3 ? QString(number, QLatin1Char('*'))
                      : QLatin1Char('(') + QString::number(number) + QLatin1Char(')');
}

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled); // clicks change nothing
    return item;
}

} // namespace

TBasicPriceDlg::TBasicPriceDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("BasicPriceDlg"));
    setProperty("Tag", 1100);
    setWindowTitle(QStringLiteral("Preise und Artikel"));
    setMinimumWidth(460);

    // Four columns and no rows yet; Fill adds the rows.
    PriceGrid = Tagged(new QTableWidget(0, 4), "PriceGrid");
    PriceGrid->horizontalHeader()->hide();
    PriceGrid->verticalHeader()->hide();
    PriceGrid->setSelectionMode(QAbstractItemView::NoSelection);
    PriceGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PriceGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PriceGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PriceGrid->setShowGrid(false);
    // Needed so that SpareColumn can be set to width 0.
    PriceGrid->horizontalHeader()->setMinimumSectionSize(0);
    // Key presses on the grid itself reach eventFilter, where Return and Enter accept the dialog.
    PriceGrid->installEventFilter(this);
    PriceGrid->viewport()->installEventFilter(this); // the columns follow its width

    lblFootnotes = Tagged(new QLabel, "lblFootnotes");
    lblFootnotes->hide();
    btnContinue = Tagged(new QPushButton(QStringLiteral("weiter")), "btnContinue", 32);
    btnContinue->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnContinue);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PriceGrid);
    layout->addWidget(lblFootnotes);
    layout->addLayout(buttons);

    connect(btnContinue, &QPushButton::clicked, this, &QDialog::accept);
    TranslateForm(this);
}

void TBasicPriceDlg::Fill(const QList<TFormatSpecification*>& formats, const TOrderPrices& prices)
{
    // Each Fill starts from an empty grid and an empty footnote list, so calling it again replaces
    // the previous content.
    PriceGrid->setRowCount(0);
    FootnoteLines.clear();

    // All rows are gathered before any is added, because a mark's style depends on the total count
    // of distinct limits.
    struct TRow {
        QString Name;
        QString Price;
        int Limit; // 0: no footnote
    };
    QList<TRow> rows;
    QList<int> limits; // distinct, in order of first use
    for (const TFormatSpecification* format : formats) {
        if (!format)
            continue;
        // tier indexes the prices array below: 0 is the base Price, and 1 to 4 are the scale
        // prices.
        const int tier = LowestTier(*format);
        const double prices[] = {format->Price, format->Price1, format->Price2, format->Price3,
                                 format->Price4};
        // Limit is the quantity at which the shown scale price starts. A base price gives 0 and
        // carries no footnote.
        const int limit = tier > 0 ? format->TierStart(tier) : 0;
        // A minimum order quantity is told before ordering, not only when it refuses.
        const QString minimum = MinimumCountText(*format);
        rows.append({minimum.isEmpty()
                         ? format->Name
                         : format->Name + QStringLiteral(" (") + minimum + QLatin1Char(')'),
                     Filled(25093, "%s", TwoDecimals(prices[tier])), limit});
        // Formats sharing a start quantity share one footnote. Limits 50, 100, 50 give the marks
        // "*", "**", "*" and two footnote lines.
        if (limit > 0 && !limits.contains(limit))
            limits.append(limit);
    }

    const int count = int(limits.size());
    for (const TRow& row : rows) {
        // The footnote number is the limit's 1-based position in limits.
        const int number = row.Limit > 0 ? int(limits.indexOf(row.Limit)) + 1 : 0;
        AddRow(row.Name, row.Price, number > 0 ? Mark(number, count) : QString());
    }
    // Decides whether the currency goes before the amount; it is passed to FormatAmount for every
    // cost row.
    const bool leading = Individualization().Flag(QStringLiteral("LEADINGCURRENCY"));
    // Cost rows follow the format rows and carry no mark. A cost is left out when its amount is
    // zero or negative.
    const auto cost = [&](const QString& label, double amount) {
        if (amount > 0)
            AddRow(DisplayText(label), FormatAmount(amount, prices.Currency, leading), QString());
    };
    // Shipping before a delivery is chosen, and the mail delivery's own: told apart.
    cost(Text(344), prices.StartShippingCosts);
    cost(TextOr(26171, QStringLiteral("Versandkosten bei Postversand")), prices.ShippingPrice);
    cost(Text(25094), prices.StartPaymentCosts);
    cost(Text(343), prices.FlatFee);

    // Writes one footnote line per distinct limit, in the same order and marking style as the
    // rows, with the quantity filled into text 25096.
    for (int i = 0; i < count; ++i) {
        FootnoteLines << Mark(i + 1, count) + QLatin1Char(' ')
                             + Filled(25096, "%d", QString::number(limits.at(i)));
    }
    lblFootnotes->setText(FootnoteLines.join(QLatin1Char('\n')));
    // The label stays hidden when no format needs a footnote.
    lblFootnotes->setVisible(!FootnoteLines.isEmpty());

    // At most this many rows before the grid scrolls.
    const int visible = std::clamp(PriceGrid->rowCount(), 1, MaxVisibleRows);
    // The height fits the clamped row count plus both frame edges. Three rows of 30 pixels with a
    // 1-pixel frame give 92; an empty grid still keeps one row's height.
    PriceGrid->setFixedHeight(visible * PriceGrid->verticalHeader()->defaultSectionSize()
                              + 2 * PriceGrid->frameWidth());
    // Runs last, since the column split depends on whether footnotes now exist.
    ApplyColumnRules();
}

void TBasicPriceDlg::AddRow(const QString& name, const QString& price, const QString& mark)
{
    // Rows are always appended at the end, so format rows keep the order of formats and the cost
    // rows follow them.
    const int row = PriceGrid->rowCount();
    PriceGrid->insertRow(row);
    PriceGrid->setItem(row, NameColumn, Cell(name));
    PriceGrid->setItem(row, SpareColumn, Cell(QString()));
    QTableWidgetItem* priceCell = Cell(price);
    priceCell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PriceGrid->setItem(row, PriceColumn, priceCell);
    PriceGrid->setItem(row, MarkColumn, Cell(mark));
}

void TBasicPriceDlg::ApplyColumnRules()
{
    const int width = PriceGrid->viewport()->width();
    const bool footnotes = !FootnoteLines.isEmpty();
    // The shares of the viewport width sum to 100 percent: 55/30/15 with footnotes and 55/35/10
    // without. A 400-pixel viewport with footnotes gives 220, 120 and 60 pixels. Integer division
    // can leave a pixel or two unused.
    PriceGrid->setColumnWidth(NameColumn, width * 55 / 100);
    PriceGrid->setColumnWidth(SpareColumn, 0);
    PriceGrid->setColumnWidth(PriceColumn, width * (footnotes ? 30 : 35) / 100);
    PriceGrid->setColumnWidth(MarkColumn, width * (footnotes ? 15 : 10) / 100);
}

bool TBasicPriceDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PriceGrid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter pressed on the grid accepts the dialog and is consumed; other keys go on
        // to the base filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    // A viewport resize triggers a new column split, and the event is not consumed.
    if (watched == PriceGrid->viewport() && event->type() == QEvent::Resize)
        ApplyColumnRules();
    return QDialog::eventFilter(watched, event);
}

} // namespace ovo
