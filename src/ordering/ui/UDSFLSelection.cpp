/*
 * Shows the dealers the store front locator found, one row each in a three-column table, and
 * reports which row is taken. ShowStoreFronts rebuilds the rows and selects the first. The
 * selection signal keeps Next enabled only while exactly one row is selected. SelectedIndex is
 * meant to be read once the dialog ends through the buttons from LocatorButtons.
 */
#include "UDSFLSelection.h"

#include "UDSFLSimpleStart.h"

#include "environment/LanguageManager.h"
#include "environment/ui/UTranslate.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ovo {

namespace {

QString HeaderText(int number, const QString& designed)
{
    // Header texts have their hotkey marker removed, since a table header has no hotkey.
    return StripHotkey(DisplayText(TextOr(number, designed)));
}

// Opening hours or similar from the lab, then how to reach the dealer.
QString ContactText(const TStoreFrontAddress& front)
{
    // Only parts that are not blank become lines, joined by line breaks, e.g. only an e-mail gives
    // a single line, and nothing at all gives an empty string.
    QStringList lines;
    const QString info = DisplayText(front.InfoText()).trimmed();
    if (!info.isEmpty())
        lines.append(info);
    if (!front.Phone.trimmed().isEmpty())
        lines.append(QStringLiteral("Tel.: ") + front.Phone.trimmed());
    if (!front.EMail.trimmed().isEmpty())
        lines.append(front.EMail.trimmed());
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TDSFLSelection::TDSFLSelection(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DSFLSelection"));
    setProperty("Tag", 23321);
    setWindowTitle(QStringLiteral("Händler auswählen"));
    setModal(true);
    resize(820, 540);

    lblCaption = LocatorCaption();
    lblDescription =
        WrappedLabel(QStringLiteral("Please select your dealer now:"), "lblDescription", 25308);

    // The enum's last member, Columns, is the column count, here 3.
    StoreFrontGrid = Tagged(new QTableWidget(0, Columns), "StoreFrontGrid");
    StoreFrontGrid->setHorizontalHeaderLabels(
        {HeaderText(25309, QStringLiteral("Händler")), HeaderText(25310, QStringLiteral("Adresse")),
         HeaderText(25311, QStringLiteral("Info und Kontakt"))});
    StoreFrontGrid->verticalHeader()->hide();
    StoreFrontGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StoreFrontGrid->verticalHeader()->setDefaultSectionSize(RowHeight);
    // The table stays tall enough for four 75-pixel rows, 300 pixels, plus the header.
    StoreFrontGrid->setMinimumHeight(4 * RowHeight
                                     + StoreFrontGrid->horizontalHeader()->sizeHint().height());
    StoreFrontGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StoreFrontGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    StoreFrontGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StoreFrontGrid->setWordWrap(true);
    QHeaderView* header = StoreFrontGrid->horizontalHeader();
    // The name and contact columns start at 220 and 240 pixels and can be resized by the user,
    // while the address column takes the rest of the width.
    header->setSectionResizeMode(NameColumn, QHeaderView::Interactive);
    header->resizeSection(NameColumn, 220);
    header->setSectionResizeMode(AddressColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ContactColumn, QHeaderView::Interactive);
    header->resizeSection(ContactColumn, 240);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblCaption);
    layout->addWidget(lblDescription);
    layout->addWidget(StoreFrontGrid, 1);
    layout->addLayout(LocatorButtons(*this, btnNext, btnBack, btnAbort));
    // Next follows the selection, so it can never confirm without a dealer.
    connect(StoreFrontGrid, &QTableWidget::itemSelectionChanged, this,
            [this] { btnNext->setEnabled(SelectedIndex() >= 0); });
    btnNext->setEnabled(false);
    TranslateForm(this);
}

void TDSFLSelection::ShowStoreFronts(const QList<TStoreFrontAddress>& fronts)
{
    StoreFrontGrid->clearSelection();
    // Clearing the contents deletes the old items but keeps the header labels.
    StoreFrontGrid->clearContents();
    StoreFrontGrid->setRowCount(int(fronts.size()));
    for (int row = 0; row < fronts.size(); ++row) {
        const TStoreFrontAddress& front = fronts.at(row);
        // The cells are in TColumn order: name, address, contact.
        const QString cells[Columns] = {front.Name, DisplayText(front.AsText(false)),
                                        ContactText(front)};
        for (int column = 0; column < Columns; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            StoreFrontGrid->setItem(row, column, item);
        }
    }
    // With an empty list nothing is selected and Next stays disabled.
    if (!fronts.isEmpty()) {
        StoreFrontGrid->selectRow(0);
        StoreFrontGrid->scrollToTop();
    }
    btnNext->setEnabled(SelectedIndex() >= 0);
}

int TDSFLSelection::SelectedIndex() const
{
    const QModelIndexList rows = StoreFrontGrid->selectionModel()->selectedRows();
    // Anything but exactly one selected row gives -1.
    return rows.size() == 1 ? rows.first().row() : -1;
}

} // namespace ovo
