/*
 * The separate delivery-address page, which takes part only when Data.AlternateDelivery is set. It
 * offers only the countries the delivery-country manager lists for the customer's chosen country,
 * and it stores the result into Data.Delivery. The payment and shipping pages use that country as
 * the destination.
 */
#include "UDOWDelivery.h"

#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"
#include "transmission/UCountriesManagers.h"

#include <QLabel>

namespace ovo {

TDOWDelivery::TDOWDelivery(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : TDOWAddressPage("del", false, QStringLiteral("Bundesstaat/Provinz:"), 25212, data, host,
                      parent)
{
    setObjectName(QStringLiteral("DOWDelivery"));
    Headline->setText(QStringLiteral("Lieferanschrift"));
    Headline->setProperty("Tag", 25201);
    TranslateForm(this);
}

int TDOWDelivery::ShowPage(int direction)
{
    // Without a separate address the page is never shown; it passes on in the direction it was
    // entered, so a Back from a later page goes on to the previous page.
    if (!Data.AlternateDelivery)
        return direction == Forward ? NextPageResult : PreviousPageResult;
    return TDOWAddressPage::ShowPage(direction);
}

void TDOWDelivery::PreparePage()
{
    QList<const TCountryDefinition*> listed;
    // With no customer country chosen, the list stays empty and FillCountries receives an empty
    // list.
    if (Data.Customer.Country.Chosen) {
        TDeliveryCountriesManager& countries = DeliveryCountriesManager();
        // The reload is keyed on the customer's country, so choosing another country on the
        // billing page brings a new list.
        if (countries.NeedsReload(Data.Customer.Country.Id))
            countries.Load(Data.Customer.Country.Id);
        for (const TDeliveryCountry& country : countries.Countries)
            listed.append(&country);
    }
    FillCountries(listed);
    CountryChanged();
}

void TDOWDelivery::NextClick()
{
    if (!CheckFields())
        return;
    Close(NextPageResult);
}

void TDOWDelivery::StoreData()
{
    StoreInto(Data.Delivery);
}

} // namespace ovo
