/*
 * The payment page offers a combo of the methods allowed for the chosen countries and delivery
 * method, a hint line, and a card panel and a direct-debit panel that show only for the methods
 * needing them. ShowPage loads the methods and may skip the page. ShowEntries fills the combo and,
 * when remembering is on, restores earlier entries; MethodChanged then shows or hides the panels
 * for the chosen method. NextClick completes two-digit years, checks the entries and closes the
 * page; StoreData writes the method, card and account into Data and notifies the host. Offered
 * mirrors the combo by index, and Chosen relies on that.
 */
#include "UDOWPayment.h"

#include "catalogue/UFees.h"
#include "environment/UIndividualization.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UAddressVerificator.h"
#include "ordering/UOrderWizardFlow.h"
#include "platform/UFolders.h"
#include "transmission/UMethodManagers.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

namespace ovo {

namespace {

bool Remembering()
{
    return Individualization().Flag(QStringLiteral("CS_REMEBERVARIABLESINORDERWIZARD"));
}

QLineEdit* DigitsEdit(const char* name, int maxLength)
{
    // The validator admits up to maxLength digits and nothing else, so spaces or dashes cannot be
    // typed; for example, maxLength 5 gives the pattern [0-9]{0,5}, and an empty field also
    // passes.
    auto* edit = Tagged(new QLineEdit, name);
    edit->setMaxLength(maxLength);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(maxLength)), edit));
    return edit;
}

QComboBox* MonthBox(const char* name)
{
    auto* box = Tagged(new QComboBox, name);
    // Entries are zero-padded ("01" to "12"), so currentText().toInt() yields 1 to 12.
    for (int month = 1; month <= 12; ++month)
        box->addItem(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    return box;
}

// Typed years are accepted as well; two digits are made four on next.
QComboBox* YearBox(const char* name, int first, int step, int count)
{
    auto* box = Tagged(new QComboBox, name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(4);
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), box));
    // Entries run first, first+step and so on; expiry uses step 1 and count 13 (this year and the
    // next twelve), and issue uses step -1 and count 7 (this year and the six before).
    for (int i = 0; i < count; ++i)
        box->addItem(QString::number(first + i * step));
    return box;
}

QWidget* MonthAndYear(QComboBox* month, QComboBox* year)
{
    auto* pair = new QWidget;
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(month);
    row->addWidget(new QLabel(QStringLiteral("/")));
    row->addWidget(year);
    row->addStretch();
    return pair;
}

void AddRow(QGridLayout* grid, QLabel* label, QWidget* field)
{
    const int row = grid->rowCount();
    // Each label and field pair goes below the rows already placed, and the buddy lets the label's
    // hotkey move focus to the field.
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

int YearOf(const QComboBox* box)
{
    // Empty or non-numeric text yields 0.
    return box->currentText().trimmed().toInt();
}

bool Empty(const QLineEdit* field)
{
    return TAddressVerificator::IsEmptyField(field->text());
}

// The checks say nothing about a missing entry; the cursor goes to the first one.
void FocusFirstWrong(std::initializer_list<std::pair<QWidget*, bool>> fields)
{
    // The list order is the priority: only the first wrong field gets focus, and if none is wrong
    // the focus stays where it is.
    for (const auto& [field, wrong] : fields) {
        if (wrong) {
            field->setFocus();
            return;
        }
    }
}

const TFeeList& FeesOf(const TWizardHost& host)
{
    // A static empty list keeps the returned reference valid when the host has no fees.
    static const TFeeList none;
    return host.Fees ? *host.Fees : none;
}

} // namespace

TDOWPayment::TDOWPayment(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : TDOWBasic(data, host, parent)
{
    setObjectName(QStringLiteral("DOWPayment"));
    Headline->setText(QStringLiteral("Wie möchten Sie bezahlen?"));
    Headline->setProperty("Tag", 25260);

    cbPaymentMethod = Tagged(new QComboBox, "cbPaymentMethod");
    cbPaymentMethod->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPaymentMethod->setMinimumContentsLength(30);
    lblHintText = WrappedLabel(QString(), "lblHintText");
    // This is connected before the first MethodChanged call below; with the combo still empty,
    // Chosen is null and every panel is hidden.
    connect(cbPaymentMethod, &QComboBox::currentIndexChanged, this, [this] { MethodChanged(); });

    auto* choice = new QGridLayout;
    AddRow(choice, Tagged(new QLabel(QStringLiteral("Zahlungsart:")), "lblPaymentMethod", 25261),
           cbPaymentMethod);
    choice->addWidget(lblHintText, choice->rowCount(), 1);
    choice->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(Body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(choice);
    layout->addWidget(BuildCardPanel());
    layout->addWidget(BuildDebitPanel());
    layout->addStretch();

    MethodChanged();
    TranslateForm(this);
}

QWidget* TDOWPayment::BuildCardPanel()
{
    const int year = QDate::currentDate().year();
    ccName = Tagged(new QLineEdit, "ccName");
    ccNumber = DigitsEdit("ccNumber", 30);
    ccBank = Tagged(new QLineEdit, "ccBank");
    ccCSC = DigitsEdit("ccCSC", 5);
    // The width fits six zeros plus 16 pixels of margin, enough for the five digits the field
    // admits.
    ccCSC->setMaximumWidth(ccCSC->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    ccExpMonth = MonthBox("ccExpMonth");
    ccExpYear = YearBox("ccExpYear", year, 1, 13);
    ccIssueMonth = MonthBox("ccIssueMonth");
    ccIssueYear = YearBox("ccIssueYear", year, -1, 7);

    PropEdCC = Tagged(new QGroupBox(QStringLiteral("Kreditkarte")), "PropEdCC", 25262);
    auto* grid = new QGridLayout(PropEdCC);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Karteninhaber:")), "lblCCName", 25263), ccName);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Kartennummer:")), "lblCCNumber", 25264),
           ccNumber);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Kreditinstitut:")), "lblCCBank", 25265), ccBank);
    auto* cscLabel = Tagged(new QLabel(QStringLiteral("Kartenprüfnummer:")), "lblCCCSC", 25266);
    AddRow(grid, cscLabel, ccCSC);
    AddRow(grid,
           Tagged(new QLabel(QStringLiteral("Gültig bis (Monat/Jahr):")), "lblCCExpiry", 25267),
           MonthAndYear(ccExpMonth, ccExpYear));
    auto* issueLabel =
        Tagged(new QLabel(QStringLiteral("Gültig ab (Monat/Jahr):")), "lblCCIssue", 25268);
    QWidget* issue = MonthAndYear(ccIssueMonth, ccIssueYear);
    AddRow(grid, issueLabel, issue);
    grid->setColumnStretch(1, 1);
    // The label and the field of each optional row are grouped here so that MethodChanged can show
    // or hide them together.
    CscControls = {cscLabel, ccCSC};
    IssueControls = {issueLabel, issue};

    // The card brands the lab takes, when the dealer ships their pictures.
    auto* pictures = new QHBoxLayout;
    int shown = 0;
    for (const char* file : {"mastervisa", "cc1", "cc2", "cc3"}) {
        const QString path =
            ProgramFolder() + QStringLiteral("img/%1.bmp").arg(QLatin1String(file));
        QPixmap picture;
        // A picture that is missing or cannot be loaded is simply left out.
        if (!QFileInfo::exists(path) || !picture.load(path))
            continue;
        auto* label = new QLabel;
        label->setObjectName(QStringLiteral("img_%1").arg(QLatin1String(file)));
        label->setPixmap(picture);
        pictures->addWidget(label);
        ++shown;
    }
    if (shown > 0) {
        pictures->addStretch();
        grid->addLayout(pictures, grid->rowCount(), 1);
    } else {
        // When no picture was found, the layout was never attached to the grid, so it has no owner
        // and is deleted here.
        delete pictures;
    }
    return PropEdCC;
}

QWidget* TDOWPayment::BuildDebitPanel()
{
    lastSchriftAccountNameEdt = Tagged(new QLineEdit, "lastSchriftAccountNameEdt");
    lastSchriftAccountEdt = DigitsEdit("lastSchriftAccountEdt", 20);
    lastSchriftBLZEdt = DigitsEdit("lastSchriftBLZEdt", 20);
    lastSchriftBankEdt = Tagged(new QLineEdit, "lastSchriftBankEdt");

    PropEdLastSchrift =
        Tagged(new QGroupBox(QStringLiteral("Lastschrift")), "PropEdLastSchrift", 25269);
    auto* grid = new QGridLayout(PropEdLastSchrift);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Kontoinhaber:")), "lblAccountName", 25270),
           lastSchriftAccountNameEdt);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Kontonummer:")), "lblAccount", 25271),
           lastSchriftAccountEdt);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Bankleitzahl:")), "lblBLZ", 25272),
           lastSchriftBLZEdt);
    AddRow(grid, Tagged(new QLabel(QStringLiteral("Bank:")), "lblBank", 25273), lastSchriftBankEdt);
    grid->setColumnStretch(1, 1);
    return PropEdLastSchrift;
}

int TDOWPayment::ShowPage(int direction)
{
    LoadMethods();
    const TPaymentMethodManager& manager = PaymentMethodManager();
    // A lone card method is never passed over: its card data would be missing.
    const bool nothingToAsk = manager.NoDataEntryMethod && manager.Methods.size() == 1
                              && !manager.Methods.first().IsCreditCard;
    if (nothingToAsk && Individualization().Flag(QStringLiteral("CS_SKIPPAYMENTWITHOUTCHOICE"))) {
        // The combo is filled and the choice stored even though the page is not shown, so
        // Data.PaymentMethod is set for the later pages.
        FillMethods();
        StoreData();
        return direction == Backward ? PreviousPageResult : NextPageResult;
    }
    return TDOWBasic::ShowPage(direction);
}

void TDOWPayment::LoadMethods()
{
    const int source = Data.Customer.Country.Id;
    // The destination is the delivery country only when a separate delivery address was chosen;
    // otherwise the billing country serves for both.
    const int destination = Data.AlternateDelivery ? Data.Delivery.Country.Id : source;
    // A non-numeric delivery-method id converts to 0.
    const int deliveryMethod = Data.DeliveryMethod.Id.toInt();
    TPaymentMethodManager& manager = PaymentMethodManager();
    if (manager.NeedsReload(source, destination, deliveryMethod))
        manager.Load(source, destination, deliveryMethod, FeesOf(Host));
}

void TDOWPayment::FillMethods()
{
    // The old index is kept when it still fits the new list; otherwise the first method is chosen.
    // With no methods at all, the combo stays at -1 and Chosen returns null.
    const int previous = cbPaymentMethod->currentIndex();
    // The blocker stops MethodChanged from running on every clear and add; callers that show the
    // page call it themselves afterwards.
    const QSignalBlocker quiet(cbPaymentMethod);
    Offered = PaymentMethodManager().Methods;
    cbPaymentMethod->clear();
    for (const TPaymentMethod& method : Offered)
        cbPaymentMethod->addItem(method.Name);
    cbPaymentMethod->setCurrentIndex(previous >= 0 && previous < Offered.size() ? previous : 0);
}

void TDOWPayment::ShowEntries()
{
    FillMethods();
    // Without remembering, what an earlier order left in the settings is not read back.
    if (Remembering()) {
        LoadEntries();
        // With an empty first name, trimming removes the leading space and only the surname
        // remains.
        const QString holder =
            (Data.Customer.FirstName + QLatin1Char(' ') + Data.Customer.Name).trimmed();
        for (QLineEdit* edit : {ccName, lastSchriftAccountNameEdt}) {
            // Only empty fields are filled, so a holder restored from the settings is kept.
            if (edit->text().isEmpty())
                edit->setText(holder);
        }
    }
    for (QComboBox* box : {cbPaymentMethod, ccExpMonth, ccExpYear, ccIssueMonth, ccIssueYear}) {
        // Restored entries can leave a box without a selection or with blank text; such a box
        // falls back to its first entry.
        if (box->count() > 0 && (box->currentIndex() < 0 || box->currentText().isEmpty()))
            box->setCurrentIndex(0);
    }
    // This is needed because FillMethods ran with signals blocked.
    MethodChanged();
}

const TPaymentMethod* TDOWPayment::Chosen() const
{
    const int index = cbPaymentMethod->currentIndex();
    // The bounds check against Offered covers an empty combo (index -1) and any gap between the
    // combo and the list.
    return index >= 0 && index < Offered.size() ? &Offered.at(index) : nullptr;
}

void TDOWPayment::MethodChanged()
{
    const TPaymentMethod* method = Chosen();
    // The method reader has put the cost in place of "$price" already.
    const QString hint = method ? method->Description : QString();
    lblHintText->setText(DisplayText(hint));
    // An empty hint hides the label, so no blank line remains.
    lblHintText->setVisible(!hint.isEmpty());
    for (QWidget* control : IssueControls)
        control->setVisible(method && method->RequireValidFrom);
    for (QWidget* control : CscControls)
        control->setVisible(method && method->RequireCSC);
    PropEdCC->setVisible(method && method->IsCreditCard);
    PropEdLastSchrift->setVisible(method && method->Kind == TWizardMethod::DirectDebitKind);
}

void TDOWPayment::NextClick()
{
    for (QComboBox* box : {ccExpYear, ccIssueYear}) {
        const QString year = box->currentText().trimmed();
        // Only exactly two digits are completed, for example "27" becomes "2027"; one or three
        // digits stay as typed. This runs before the check, so the check and the field both see
        // four digits.
        if (year.size() == 2)
            box->setEditText(QStringLiteral("20") + year);
    }
    if (CheckEntries())
        Close(NextPageResult);
}

bool TDOWPayment::CheckEntries()
{
    const TPaymentMethod* method = Chosen();
    // With no method chosen the page stays open, and no field gets focus.
    if (!method)
        return false;
    if (method->Kind == TWizardMethod::DirectDebitKind) {
        if (TAddressVerificator::CheckDebit(
                lastSchriftBankEdt->text(), lastSchriftAccountEdt->text(),
                lastSchriftAccountNameEdt->text(), lastSchriftBLZEdt->text()))
            return true;
        // When CheckDebit fails for a reason other than an empty field, none of these pairs is
        // wrong and the focus does not move.
        FocusFirstWrong({{lastSchriftAccountNameEdt, Empty(lastSchriftAccountNameEdt)},
                         {lastSchriftAccountEdt, Empty(lastSchriftAccountEdt)},
                         {lastSchriftBLZEdt, Empty(lastSchriftBLZEdt)},
                         {lastSchriftBankEdt, Empty(lastSchriftBankEdt)}});
        return false;
    }
    // Methods that are neither direct debit nor card need no entries.
    if (!method->IsCreditCard)
        return true;
    const TCardMethod card{method->Kind, method->RequireCSC, method->IsCreditCard};
    if (TAddressVerificator::CheckCard(card, ccName->text(), ccCSC->text(),
                                       ccExpYear->currentText(), ccExpMonth->currentText(),
                                       ccNumber->text()))
        return true;
    // The security code is counted after trimming; for example "12" has length 2 and, when the
    // code is required, draws the focus. The expiry boxes are not in the focus list.
    const qsizetype csc = ccCSC->text().trimmed().size();
    FocusFirstWrong({{ccName, Empty(ccName)},
                     {ccNumber, Empty(ccNumber)},
                     {ccCSC, method->RequireCSC && (csc < 3 || csc > 5)}});
    return false;
}

void TDOWPayment::StoreData()
{
    const TPaymentMethod* method = Chosen();
    // Without a chosen method, a default TWizardMethod is stored.
    Data.PaymentMethod = method ? method->WizardMethod(FeesOf(Host)) : TWizardMethod{};
    // Card and account go with the order only for the methods that take them.
    Data.Card = {};
    Data.Account = {};
    if (method && method->IsCreditCard) {
        TWizardCard& card = Data.Card;
        card.Holder = ccName->text().trimmed();
        card.Number = TAddressVerificator::RemoveSpaces(ccNumber->text());
        // When the method needs no security code, the code is not stored even if one was typed.
        card.Csc = method->RequireCSC ? ccCSC->text().trimmed() : QString();
        card.Institute = ccBank->text().trimmed();
        card.ExpiryMonth = ccExpMonth->currentText().toInt();
        card.ExpiryYear = YearOf(ccExpYear);
        // Without RequireValidFrom, the issue month and year keep the values from the reset above.
        if (method->RequireValidFrom) {
            card.IssueMonth = ccIssueMonth->currentText().toInt();
            card.IssueYear = YearOf(ccIssueYear);
        }
    }
    if (method && method->Kind == TWizardMethod::DirectDebitKind)
        Data.Account = {lastSchriftAccountNameEdt->text().trimmed(),
                        lastSchriftAccountEdt->text().trimmed(),
                        lastSchriftBankEdt->text().trimmed(), lastSchriftBLZEdt->text().trimmed()};
    // The callback is optional and is called only when the host set it.
    if (Host.MethodsChanged)
        Host.MethodsChanged();
}

void TDOWPayment::ClearEntries()
{
    for (QLineEdit* edit : {ccName, ccNumber, ccBank, ccCSC, lastSchriftAccountNameEdt,
                            lastSchriftAccountEdt, lastSchriftBLZEdt, lastSchriftBankEdt})
        edit->clear();
    // Index 0 means month "01" and the first year entry, which is the current year.
    for (QComboBox* box : {ccExpMonth, ccExpYear, ccIssueMonth, ccIssueYear})
        box->setCurrentIndex(0);
}

void TDOWPayment::ForgetCard()
{
    // The holder, bank and dates stay, so only the number and code must be typed again for the
    // next order.
    ccNumber->clear();
    ccCSC->clear();
}

} // namespace ovo
