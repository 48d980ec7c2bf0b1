/*
 * The shipping page offers a combo of delivery methods for the chosen countries, the weight and
 * the goods total, plus a hint that can show the cost. For a pickup method it adds a dealer panel
 * whose shop table can be narrowed by a zip-range digit and searched by city. ShowPage first runs
 * PreparePage, which rereads the shop list and the methods every time, and it may skip the page
 * when exactly one method is offered and the manager's no-pickup flag is set. The chosen shop goes
 * into Host.Shop to be remembered and into Data.Shop for the order. Rows of ShopGrid match indices
 * in Shops, combo entries match Methods, and Block holds the visible row range.
 */
#include "UDOWShipping.h"

#include "catalogue/UFees.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/UWaitWindow.h"
#include "environment/ui/UModal.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"
#include "transmission/UMethodManagers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace ovo {

namespace {

// ShopColumns is the column count (4), not a column.
enum TShopColumn { NumberColumn, ZipColumn, CityColumn, ShopColumn, ShopColumns };

QString HeaderText(int number, const char* designed)
{
    // The text stored under the number is used when there is one, otherwise the designed text; the
    // hotkey marker is removed because header labels have no hotkeys.
    return StripHotkey(DisplayText(TextOr(number, QString::fromUtf8(designed))));
}

// The shop as the main window keeps it and the order names it.
TWizardShop WizardShop(const TShopEntry& shop)
{
    TWizardShop chosen;
    chosen.Number = shop.Id;
    chosen.Id = QString::number(shop.Id);
    // The lines are separated by '\r': street, then "zip city", then "Tel.:" and the phone when
    // one is known.
    chosen.AddressText =
        shop.AddressLine1 + QLatin1Char('\r') + shop.Zip + QLatin1Char(' ') + shop.City;
    if (!shop.Phone.isEmpty())
        chosen.AddressText += QStringLiteral("\rTel.:") + shop.Phone;
    chosen.Name = shop.Name;
    chosen.AddressLine1 = shop.AddressLine1;
    chosen.AddressLine2 = shop.AddressLine2;
    chosen.AddressLine3 = shop.AddressLine3;
    chosen.Zip = shop.Zip;
    chosen.City = shop.City;
    chosen.Phone = shop.Phone;
    chosen.Fax = shop.Fax;
    chosen.Land = shop.CountryName;
    chosen.LandId = shop.Country;
    chosen.State = shop.StateName;
    chosen.StateId = shop.State;
    return chosen;
}

} // namespace

TDOWShipping::TDOWShipping(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : TDOWBasic(data, host, parent)
{
    setObjectName(QStringLiteral("DOWShipping"));
    Headline->setText(QStringLiteral("How do you want to retrieve your order ...."));
    Headline->setProperty("Tag", 25230);

    cbShippingMethod = Tagged(new QComboBox, "cbShippingMethod");
    cbShippingMethod->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbShippingMethod->setMinimumContentsLength(30);
    lblHintText = WrappedLabel(QString(), "lblHintText");
    lblHintText->setMinimumHeight(2 * lblHintText->fontMetrics().lineSpacing());
    lblHintText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHintText->setTextFormat(Qt::PlainText); // the lab's text

    PropEdDealer = Tagged(new QGroupBox(QStringLiteral("Bei welchem Händler möchten Sie Ihre "
                                                       "Bestellung abholen?")),
                          "PropEdDealer", 25232);
    ZipCBox = Tagged(new QComboBox, "ZipCBox");
    // Index 0 is the "-" entry, which ReselectShop falls back to when a shop lies outside the
    // current block; the digits 0 to 9 follow.
    ZipCBox->addItem(QStringLiteral("-"));
    for (char digit = '0'; digit <= '9'; ++digit)
        ZipCBox->addItem(QString(QLatin1Char(digit)));
    SearchEdt = Tagged(new QLineEdit, "SearchEdt");
    // The filter catches Enter in the search field; see eventFilter.
    SearchEdt->installEventFilter(this);
    StartBtn = Tagged(new QPushButton(QStringLiteral("Suchen")), "StartBtn", 27090);
    // Without auto-default, pressing the button does not act as the page's default button.
    StartBtn->setAutoDefault(false);

    ShopGrid = Tagged(new QTableWidget(0, ShopColumns), "ShopGrid");
    const QString headers[ShopColumns] = {
        HeaderText(220, "Nr."), HeaderText(221, "PLZ"), HeaderText(222, "Ort"),
        HeaderText(224, "Name") + QStringLiteral(" / ") + HeaderText(223, "Straße")
            + QStringLiteral(" / ") + HeaderText(225, "Telefon")};
    ShopGrid->setHorizontalHeaderLabels(QStringList(std::begin(headers), std::end(headers)));
    ShopGrid->verticalHeader()->hide();
    // A shop's name, street and phone stand one above the other.
    const int rowHeight = 3 * ShopGrid->fontMetrics().lineSpacing() + 8;
    ShopGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ShopGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
    // The table's minimum height fits five shop rows plus the header.
    ShopGrid->setMinimumHeight(5 * rowHeight + ShopGrid->horizontalHeader()->sizeHint().height());
    ShopGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ShopGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    ShopGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShopGrid->setWordWrap(false);
    QHeaderView* header = ShopGrid->horizontalHeader();
    // The number, zip and city columns size to their contents, and the shop column takes the
    // remaining width.
    for (int column = NumberColumn; column < ShopColumn; ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ShopColumn, QHeaderView::Stretch);

    auto* method = new QFormLayout;
    method->addRow(Tagged(new QLabel(QStringLiteral("Versandart:")), "lblShippingMethod", 25231),
                   cbShippingMethod);
    method->addRow(QString(), lblHintText);
    auto* filter = new QHBoxLayout;
    filter->addWidget(Tagged(new QLabel(QStringLiteral("PLZ-Bereich:")), "lblZipCBox", 27091));
    filter->addWidget(ZipCBox);
    filter->addSpacing(16);
    filter->addWidget(Tagged(new QLabel(QStringLiteral("Ort suchen:")), "lblSearchEdt", 27092));
    filter->addWidget(SearchEdt, 1);
    filter->addWidget(StartBtn);
    auto* dealer = new QVBoxLayout(PropEdDealer);
    dealer->addLayout(filter);
    dealer->addWidget(ShopGrid, 1);
    auto* body = new QVBoxLayout(Body);
    body->setContentsMargins(0, 0, 0, 0);
    body->addLayout(method);
    body->addWidget(PropEdDealer, 1);
    body->addStretch();

    connect(cbShippingMethod, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });
    // The combo text, the digit or "-", is passed straight to ShowZipBlock as the block key.
    connect(ZipCBox, &QComboBox::currentTextChanged, this, &TDOWShipping::ShowZipBlock);
    connect(StartBtn, &QPushButton::clicked, this, &TDOWShipping::Search);
    TranslateForm(this);
}

int TDOWShipping::ShowPage(int direction)
{
    // This must run first, because SingleFixedChoice and the methods are set only in PreparePage.
    PreparePage();
    if (SingleFixedChoice
        && Individualization().Flag(QStringLiteral("CS_SKIPDELIVERYWITHOUTCHOICE"))) {
        // The single method is stored without showing the page, so Data.DeliveryMethod is set for
        // the payment page.
        StoreData();
        return direction == Backward ? PreviousPageResult : NextPageResult;
    }
    ShowEntries();
    const int result = ExecModal(*this);
    // Only a rejected dialog closes the wizard; any other result is passed on as it is.
    return result == QDialog::Rejected ? int(CloseWizardResult) : result;
}

void TDOWShipping::PreparePage()
{
    // The shop file is read again on every visit, so the table and Shops always come from the same
    // read.
    Shops = ReadShopList(ShopListFile());
    FillShopGrid();

    const int source = Data.Customer.Country.Id;
    const int destination = Data.AlternateDelivery ? Data.Delivery.Country.Id : source;
    TDeliveryMethodManager& manager = DeliveryMethodManager();
    {
        // The wait window exists only while Load runs.
        const TWaitShown wait;
        // Unlike the payment page, the methods are loaded on every visit with no staleness check.
        // Without a GoodsTotal callback, 0.0 is passed.
        manager.Load(source, destination, Host.Weight, Host.GoodsTotal ? Host.GoodsTotal() : 0.0,
                     Fees());
    }
    Methods = manager.Methods;
    // Skipping is possible only when the manager flags no pickup method and exactly one method is
    // offered.
    SingleFixedChoice = manager.NoPickupMethod && Methods.size() == 1;
    {
        // Signals are blocked while refilling, and MethodChanged runs once afterwards instead.
        const QSignalBlocker quiet(cbShippingMethod);
        cbShippingMethod->clear();
        cbShippingMethod->addItems(manager.Names());
        cbShippingMethod->setCurrentIndex(manager.DefaultIndex());
    }
    MethodChanged();
}

void TDOWShipping::ShowEntries()
{
    LoadEntries();
    // The restored zip range may hide the remembered shop.
    if (PickupChosen())
        ReselectShop();
}

void TDOWShipping::MethodChanged()
{
    const TDeliveryMethod* method = CurrentMethod();
    QString hint = method ? method->Description : QString();
    // Without a Money callback the "$price" placeholder stays in the text; the match ignores case.
    if (method && Host.Money)
        hint.replace(QStringLiteral("$price"), Host.Money(DeliveryCost(*method, Fees())),
                     Qt::CaseInsensitive);
    lblHintText->setText(DisplayText(hint));
    const bool pickup = PickupChosen();
    PropEdDealer->setVisible(pickup);
    if (pickup)
        ReselectShop();
}

void TDOWShipping::ReselectShop()
{
    // No remembered shop, or a non-positive number, means there is nothing to select.
    if (!Host.Shop || Host.Shop->Number <= 0)
        return;
    const auto found = std::find_if(Shops.cbegin(), Shops.cend(), [this](const TShopEntry& shop) {
        return shop.Id == Host.Shop->Number;
    });
    // The remembered shop is gone from the list. The message shows only when its text is not
    // empty, and the remembered shop is reset either way.
    if (found == Shops.cend()) {
        const QString message = Text(3055);
        if (!message.isEmpty())
            ShowMessageDialog(message, mkInformation, mbOK);
        *Host.Shop = TWizardShop();
        return;
    }
    const int row = int(found - Shops.cbegin());
    // Switching to index 0 fires ShowZipBlock through the signal, which recomputes Block and shows
    // the row before it is selected.
    if (row < Block.First || row >= Block.Last)
        ZipCBox->setCurrentIndex(0);
    ShopGrid->selectRow(row);
    ShopGrid->scrollToItem(ShopGrid->item(row, NumberColumn));
}

void TDOWShipping::FillShopGrid()
{
    ShopGrid->clearSelection();
    ShopGrid->clearContents();
    ShopGrid->setRowCount(int(Shops.size()));
    for (int row = 0; row < Shops.size(); ++row) {
        const TShopEntry& shop = Shops.at(row);
        const QString cells[ShopColumns] = {
            shop.Id > 0 ? QString::number(shop.Id) : QString(), shop.Zip, shop.City,
            QStringList{shop.Name, shop.AddressLine1, shop.Phone}.join(QLatin1Char('\n'))};
        for (int column = 0; column < ShopColumns; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            ShopGrid->setItem(row, column, item);
        }
    }
    // The current zip digit is applied again, so the refilled table hides the same rows as before.
    ShowZipBlock(ZipCBox->currentText());
}

void TDOWShipping::ShowZipBlock(const QString& digit)
{
    Block = ZipBlock(Shops, digit);
    for (int row = 0; row < Shops.size(); ++row)
        ShopGrid->setRowHidden(row, row < Block.First || row >= Block.Last);
    // A selection on a row that is now hidden or not selectable is dropped.
    if (!SelectedShop())
        ShopGrid->clearSelection();
}

void TDOWShipping::Search()
{
    if (SearchEdt->text().trimmed().isEmpty())
        return;
    // The search starts at the first row of the current block; finding no match leaves the
    // selection as it was.
    const int row = FindShopByCity(Shops, Block, Block.First, SearchEdt->text().trimmed());
    if (row < 0)
        return;
    ShopGrid->selectRow(row);
    ShopGrid->scrollToItem(ShopGrid->item(row, NumberColumn));
}

std::optional<TShopEntry> TDOWShipping::SelectedShop() const
{
    const QModelIndexList rows = ShopGrid->selectionModel()->selectedRows();
    // Anything other than exactly one selected row counts as no shop.
    if (rows.size() != 1)
        return std::nullopt;
    const int row = rows.first().row();
    if (row < 0 || row >= Shops.size() || ShopGrid->isRowHidden(row) || Shops.at(row).Id <= 0)
        return std::nullopt;
    // A copy is returned, not a reference into Shops.
    return Shops.at(row);
}

void TDOWShipping::NextClick()
{
    if (PickupChosen()) {
        if (!SelectedShop()) {
            // For pickup the page cannot be left forward without a valid shop.
            ShowMessageDialog(Text(327), mkWarning, mbOK);
            return;
        }
        RememberShop();
    }
    Close(NextPageResult);
}

void TDOWShipping::BackClick()
{
    // Going back saves a valid selection without warning when there is none.
    if (PickupChosen() && SelectedShop())
        RememberShop();
    // With no separate delivery address, SkipPreviousResult passes over the delivery-address page,
    // matching the customer page's Next.
    Close(Data.AlternateDelivery ? PreviousPageResult : SkipPreviousResult);
}

void TDOWShipping::RememberShop()
{
    if (Host.Shop)
        *Host.Shop = WizardShop(*SelectedShop());
}

void TDOWShipping::StoreData()
{
    const TDeliveryMethod* method = CurrentMethod();
    Data.DeliveryMethod = method ? method->WizardMethod(Fees()) : TWizardMethod();
    // Data.Shop is set only for a pickup method; otherwise an empty shop is stored.
    const std::optional<TShopEntry> shop = PickupChosen() ? SelectedShop() : std::nullopt;
    Data.Shop = shop ? WizardShop(*shop) : TWizardShop();
    if (Host.MethodsChanged)
        Host.MethodsChanged();
}

bool TDOWShipping::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the search field searches instead of leaving the page.
    if (watched == SearchEdt && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Search();
            return true;
        }
    }
    // Every other event goes to the base filter.
    return TDOWBasic::eventFilter(watched, event);
}

const TDeliveryMethod* TDOWShipping::CurrentMethod() const
{
    const int index = cbShippingMethod->currentIndex();
    // Returns null when the combo is empty or its index lies outside Methods.
    return index >= 0 && index < Methods.size() ? &Methods.at(index) : nullptr;
}

bool TDOWShipping::PickupChosen() const
{
    const TDeliveryMethod* method = CurrentMethod();
    return method && method->Kind == TDeliveryMethod::PickupKind;
}

const TFeeList& TDOWShipping::Fees() const
{
    // A static empty list keeps the returned reference valid when the host has no fees.
    static const TFeeList none;
    return Host.Fees ? *Host.Fees : none;
}

} // namespace ovo
