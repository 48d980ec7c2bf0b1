/*
 * Lays out the shared address form and ties its country choice to the postcode length and the
 * state list. FillCountries loads the country box without firing its change signal. CountryChanged
 * applies the chosen country and then restores the stored state index. ShowEntries reloads the
 * saved entries before refreshing the country. CheckFields hands the fields to the address check
 * for the chosen country, and StoreInto copies the trimmed texts and the country into the wizard
 * address.
 */
#include "UDOWAddressPage.h"

#include "UApplyCountry.h"

#include "environment/LanguageManager.h"
#include "environment/USettings.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UAddressVerificator.h"
#include "ordering/UCountryDefinition.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace ovo {

namespace {

// Each line edit gets a name, which is its settings key, and a limit of 60 characters unless a
// caller passes another.
QLineEdit* Edit(const QString& name, int maxLength = 60)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

// fromUtf8 keeps the umlauts of the German captions intact; the tag goes onto the label as a
// property.
QLabel* Caption(const char* text, int tag)
{
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setProperty("Tag", tag);
    return label;
}

} // namespace

TDOWAddressPage::TDOWAddressPage(const char* prefix, bool withEmail, const QString& stateCaption,
                                 int stateTag, TOrderWizardData& data, TWizardHost& host,
                                 QWidget* parent)
    : TDOWBasic(data, host, parent)
{
    // Each control's name is the prefix plus the field, e.g. "cust" gives custNameEdt, which is
    // also the key its entry is stored under.
    const QString start = QString::fromLatin1(prefix);
    const auto name = [&](const char* field) { return start + QLatin1String(field); };
    GenderEdt = new QComboBox;
    GenderEdt->setObjectName(name("GenderEdt"));
    // The salutations are language texts of their own; the list keeps its order.
    for (const auto& [text, number] : {std::pair{"Herr", 25216}, {"Frau", 25217}, {"Firma", 25218}})
        GenderEdt->addItem(TextOr(number, QString::fromUtf8(text)));
    NameEdt = Edit(name("NameEdt"));
    FirstNameEdt = Edit(name("FirstNameEdt"));
    CompanyEdt = Edit(name("CompanyEdt"));
    Address1Edt = Edit(name("Address1Edt"));
    Address2Edt = Edit(name("Address2Edt"));
    Address3Edt = Edit(name("Address3Edt"));
    // 5 only holds until ApplyCountry sets the limit from the chosen country.
    ZipEdt = Edit(name("ZipEdt"), 5);
    // Room for eight digits plus 16 pixels for the frame.
    ZipEdt->setMaximumWidth(ZipEdt->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);
    CityEdt = Edit(name("CityEdt"));
    LandEdt = new QComboBox;
    LandEdt->setObjectName(name("LandEdt"));
    StateLbl = new QLabel(stateCaption);
    StateLbl->setProperty("Tag", stateTag);
    StateEdt = new QComboBox;
    StateEdt->setObjectName(name("StateEdt"));
    // Only the customer's page gets an e-mail field, so every later use tests it for null.
    EMailEdt = withEmail ? Edit(name("EMailEdt"), 100) : nullptr;
    PhoneEdt = Edit(name("PhoneEdt"), 30);

    auto* place = new QHBoxLayout;
    place->addWidget(ZipEdt);
    place->addWidget(CityEdt, 1);
    Form = new QFormLayout(Body);
    Form->setContentsMargins(0, 0, 0, 0);
    Form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    Form->addRow(Caption("Anrede:", 25202), GenderEdt);
    Form->addRow(Caption("Vorname:", 25204), FirstNameEdt);
    Form->addRow(Caption("Name:", 25203), NameEdt);
    Form->addRow(Caption("Firma:", 25205), CompanyEdt);
    Form->addRow(Caption("Straße, Nr.:", 25206), Address1Edt);
    Form->addRow(Caption("Adresszusatz:", 25207), Address2Edt);
    Form->addRow(Caption("Adresszusatz 2:", 25208), Address3Edt);
    Form->addRow(Caption("PLZ, Ort:", 25209), place);
    Form->addRow(Caption("Land:", 25210), LandEdt);
    Form->addRow(StateLbl, StateEdt);
    if (EMailEdt)
        Form->addRow(Caption("E-Mail:", 25213), EMailEdt);
    Form->addRow(Caption("Telefon:", 25214), PhoneEdt);

    connect(LandEdt, &QComboBox::currentIndexChanged, this, [this] { CountryChanged(); });
    // No country is listed yet, so this hides the state row and sets the postcode limit to 12 from
    // the start.
    CountryChanged();
}

void TDOWAddressPage::FillCountries(const QList<const TCountryDefinition*>& countries)
{
    Countries = countries;
    // Countries is assigned first, and the blocker stops each clear and add from running
    // CountryChanged on a half-built list.
    const QSignalBlocker quiet(LandEdt);
    const int previous = LandEdt->currentIndex();
    LandEdt->clear();
    // With an empty list the box becomes editable so that a country can be typed; StoreInto then
    // keeps the typed text.
    LandEdt->setEditable(countries.isEmpty());
    for (const TCountryDefinition* country : countries)
        LandEdt->addItem(country->Name, country->Id);
    if (!countries.isEmpty())
        LandEdt->setCurrentIndex(previous >= 0 && previous < LandEdt->count() ? previous : 0);
}

const TCountryDefinition* TDOWAddressPage::ChosenCountry() const
{
    const int index = LandEdt->currentIndex();
    // The box index is also the index into Countries, since both are filled in the same order; a
    // typed country gives null.
    return index >= 0 && index < Countries.size() ? Countries.at(index) : nullptr;
}

void TDOWAddressPage::ShowEntries()
{
    // Loading may set the state index before that country's states are in the box, so
    // CountryChanged runs afterwards to rebuild them and apply the stored state again.
    LoadEntries();
    CountryChanged();
    if (GenderEdt->currentIndex() < 0)
        GenderEdt->setCurrentIndex(0);
    if (LandEdt->currentIndex() < 0 && LandEdt->count() > 0)
        LandEdt->setCurrentIndex(0);
    if (StateEdt->isVisibleTo(this) && StateEdt->currentIndex() < 0 && StateEdt->count() > 0)
        StateEdt->setCurrentIndex(0);
}

void TDOWAddressPage::CountryChanged()
{
    ApplyCountry(ChosenCountry(), StateLbl, StateEdt, ZipEdt);
    const TSettingsTree tree;
    // -1 means nothing is stored; a stored index past the new list is ignored and ApplyCountry's
    // choice stands.
    const int stored = tree.ReadInteger(RegistrySection, StateEdt->objectName(), -1);
    if (stored >= 0 && stored < StateEdt->count())
        StateEdt->setCurrentIndex(stored);
}

bool TDOWAddressPage::CheckFields()
{
    const TCountryDefinition* country = ChosenCountry();
    // A typed or missing country gets no check, and the page may move on.
    if (!country)
        return true;
    const TAddressCountry checked = country->AddressCountry();
    // The state box is passed only while it is shown; otherwise null is passed.
    return AddressVerificator().CheckAddress(
        &checked, FirstNameEdt, StateEdt->isVisibleTo(this) ? StateEdt : nullptr, EMailEdt, CityEdt,
        ZipEdt, Address2Edt, Address1Edt, NameEdt);
}

void TDOWAddressPage::StoreInto(TWizardAddress& address) const
{
    address.Gender = GenderEdt->currentText();
    address.Name = NameEdt->text().trimmed();
    address.FirstName = FirstNameEdt->text().trimmed();
    address.Company = CompanyEdt->text().trimmed();
    address.Address1 = Address1Edt->text().trimmed();
    address.Address2 = Address2Edt->text().trimmed();
    address.Address3 = Address3Edt->text().trimmed();
    address.Zip = ZipEdt->text().trimmed();
    address.City = CityEdt->text().trimmed();
    address.Email = EMailEdt ? EMailEdt->text().trimmed() : QString();
    address.Phone = PhoneEdt->text().trimmed();
    // A hidden box or a box with no selection leaves State empty and StateId 0.
    const bool states = StateEdt->isVisibleTo(this) && StateEdt->currentIndex() >= 0;
    address.State = states ? StateEdt->currentText() : QString();
    // The item data holds the state's id, which is read back through its text form.
    address.StateId = states ? StateEdt->currentData().toString().toInt() : 0;
    TWizardCountry& land = address.Country;
    // Reset first, so that a chosen country leaves no typed text behind and a typed country leaves
    // no stale id.
    land = TWizardCountry();
    if (const TCountryDefinition* country = ChosenCountry()) {
        land.Chosen = true;
        land.Name = country->Name;
        land.Iso2 = country->Iso2;
        land.Id = country->Id;
    } else {
        land.Typed = LandEdt->currentText().trimmed();
    }
}

} // namespace ovo
