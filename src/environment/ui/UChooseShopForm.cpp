/*
 * A modal dialog for choosing one shop from a list shown in a read-only grid. The grid has one row
 * per entry, in list order. The zip combo box limits the grid to a block of rows by hiding the
 * others and keeps that block in Block. The search then moves the selection by city, but only
 * inside Block. On accept, the current grid row indexes straight back into the shop list to give
 * the chosen shop.
 */
#include "UChooseShopForm.h"

#include "UTranslate.h"
#include "environment/LanguageManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ovo {

TChooseShopForm::TChooseShopForm(const QList<TShopEntry>& shops, QWidget* parent)
    : QDialog(parent)
    , Shops(shops)
{
    setObjectName(QStringLiteral("ChooseShopForm"));
    setProperty("Tag", 200);
    setWindowTitle(QStringLiteral("Händlerauswahl"));
    resize(760, 480);

    // Grid row n is Shops[n]; SelectedShop and Search both rely on this matching order.
    ShopGrid = new QTableWidget(int(Shops.size()), 6, this);
    Tagged(ShopGrid, "ShopGrid");
    // text numbers 220-225: the column headers
    const char* headers[] = {"Nr.", "PLZ", "Ort", "Straße", "Name", "Telefon"};
    for (int column = 0; column < 6; ++column) {
        // Text numbers 220 to 225 give the column headers. A missing translation falls back to the
        // built-in caption, and the item keeps its text number in UserRole.
        const QString translated = Text(220 + column);
        auto* item = new QTableWidgetItem(translated.isEmpty() ? QString::fromUtf8(headers[column])
                                                               : DisplayText(translated));
        item->setData(Qt::UserRole, 220 + column);
        ShopGrid->setHorizontalHeaderItem(column, item);
    }
    for (int row = 0; row < Shops.size(); ++row) {
        const TShopEntry& shop = Shops.at(row);
        // The first column shows the row position counting from 1, not the shop's Id.
        const QString cells[] = {QString::number(row + 1), shop.Zip,  shop.City,
                                 shop.AddressLine1,        shop.Name, shop.Phone};
        for (int column = 0; column < 6; ++column)
            ShopGrid->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    ShopGrid->verticalHeader()->hide();
    ShopGrid->verticalHeader()->setDefaultSectionSize(24);
    ShopGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ShopGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ShopGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The number column is narrow and the zip column just wide enough; city, street, name
    // and phone share the rest, so the dialog never needs a horizontal scroll bar.
    QHeaderView* header = ShopGrid->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->resizeSection(0, 30);
    header->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int column = 2; column < 6; ++column)
        header->setSectionResizeMode(column, QHeaderView::Stretch);

    ZipCBox = new QComboBox(this);
    Tagged(ZipCBox, "ZipCBox");
    // The "-" entry stands for every row, and each digit entry selects the zips that begin with
    // it.
    ZipCBox->addItem(QStringLiteral("-"));
    for (char digit = '0'; digit <= '9'; ++digit)
        ZipCBox->addItem(QString(QLatin1Char(digit)));
    SearchEdt = new QLineEdit(this);
    Tagged(SearchEdt, "SearchEdt");
    SearchEdt->setPlaceholderText(StripHotkey(TextOr(222, QStringLiteral("Ort"))));
    StartBtn = Tagged(new QPushButton(QStringLiteral("Suchen"), this), "StartBtn", 27090);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    Tagged(OKBtn, "OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = Tagged(new QPushButton(QStringLiteral("Abbrechen"), this), "CancelBtn", 44);

    auto* filter = new QHBoxLayout;
    filter->addWidget(Tagged(new QLabel(QStringLiteral("PLZ-Bereich:"), this), "ZipLbl", 27091));
    filter->addWidget(ZipCBox);
    filter->addSpacing(16);
    filter->addWidget(Tagged(new QLabel(QStringLiteral("Ort suchen:"), this), "SearchLbl", 27092));
    filter->addWidget(SearchEdt, 1);
    filter->addWidget(StartBtn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(ShopGrid, 1);
    layout->addLayout(buttons);

    // The combo's item text, "-" or a digit, is passed straight to ZipBlock.
    connect(ZipCBox, &QComboBox::currentTextChanged, this, &TChooseShopForm::ShowZipBlock);
    connect(StartBtn, &QPushButton::clicked, this, &TChooseShopForm::Search);
    // Enter in the search field searches instead of closing the dialog.
    connect(SearchEdt, &QLineEdit::returnPressed, this, &TChooseShopForm::Search);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A double click makes that row current first, so the accept then returns it.
    connect(ShopGrid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);

    // The combo filled its items before this handler was connected, so the first block is set
    // here. This also gives Block a value before Search can use it.
    ShowZipBlock(QStringLiteral("-"));
    TranslateForm(this);
}

std::optional<TShopEntry> TChooseShopForm::ChooseShop()
{
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return SelectedShop();
}

std::optional<TShopEntry> TChooseShopForm::SelectedShop() const
{
    const int row = ShopGrid->currentRow();
    // When a block is empty only the selection is cleared, so the current row can still be a
    // hidden one; it then counts as no choice.
    if (row < 0 || row >= Shops.size() || ShopGrid->isRowHidden(row))
        return std::nullopt;
    return Shops.at(row);
}

void TChooseShopForm::ShowZipBlock(const QString& digit)
{
    Block = ZipBlock(Shops, digit);
    for (int row = 0; row < Shops.size(); ++row)
        ShopGrid->setRowHidden(row, row < Block.First || row >= Block.Last);
    if (Block.First < Block.Last)
        ShopGrid->selectRow(Block.First);
    else
        ShopGrid->clearSelection();
}

void TChooseShopForm::Search()
{
    // With no current row, the search starts at the top of the block.
    const int from = ShopGrid->currentRow() < 0 ? Block.First : ShopGrid->currentRow();
    const int row = FindShopByCity(Shops, Block, from, SearchEdt->text());
    // When no city matches, the selection stays where it was.
    if (row >= 0)
        ShopGrid->selectRow(row);
}

} // namespace ovo
