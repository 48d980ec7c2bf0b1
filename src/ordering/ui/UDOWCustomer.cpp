/*
 * The billing-address page of the order wizard, built on the shared address page plus one checkbox
 * for delivery to a different address. PreparePage fills the country list from the payment-country
 * manager unless pro mode is on. NextClick's result depends on the checkbox: checked shows the
 * delivery-address page, unchecked skips it. StoreData writes the address into Data.Customer and
 * the checkbox into Data.AlternateDelivery, and the delivery, payment and shipping pages all read
 * that flag.
 */
#include "UDOWCustomer.h"

#include "environment/UIndividualization.h"
#include "environment/ui/UTranslate.h"
#include "ordering/UOrderWizardFlow.h"
#include "transmission/UCountriesManagers.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

namespace ovo {

namespace {

bool ProMode()
{
    // Read anew on every call, so a change to the flag takes effect the next time the page is
    // prepared or left.
    return Individualization().Flag(QStringLiteral("CS_USEPROMODE"));
}

} // namespace

TDOWCustomer::TDOWCustomer(TOrderWizardData& data, TWizardHost& host, QWidget* parent)
    : TDOWAddressPage("cust", true, QStringLiteral("Bundesstaat:"), 25211, data, host, parent)
{
    setObjectName(QStringLiteral("DOWCustomer"));
    Headline->setText(QStringLiteral("Rechnungs-/Lieferanschrift"));
    Headline->setProperty("Tag", 25200);
    cbSeperateDelivery = Tagged(new QCheckBox(QStringLiteral("Lieferung an eine andere Anschrift")),
                                "cbSeperateDelivery", 25215);
    Form->addRow(QString(), cbSeperateDelivery);
    TranslateForm(this);
}

void TDOWCustomer::PreparePage()
{
    btnBack->setEnabled(false);
    if (!ProMode()) {
        TPaymentCountriesManager& countries = PaymentCountriesManager();
        // The list is reloaded only when the manager reports it stale; otherwise the countries
        // already held are reused.
        if (countries.NeedsReload())
            countries.Load(Host.Fees);
        QList<const TCountryDefinition*> listed;
        for (const TSourceCountry& country : countries.Countries)
            listed.append(&country);
        // In pro mode nothing is filled here, so the country box keeps whatever the base page put
        // in it.
        FillCountries(listed);
    }
    CountryChanged();
}

void TDOWCustomer::NextClick()
{
    // In pro mode the fields are not checked at all, and Next always closes the page.
    if (!ProMode() && !CheckFields())
        return;
    // SkipNextResult passes over the delivery-address page; NextPageResult lets it show.
    Close(cbSeperateDelivery->isChecked() ? NextPageResult : SkipNextResult);
}

void TDOWCustomer::StoreData()
{
    StoreInto(Data.Customer);
    Data.AlternateDelivery = cbSeperateDelivery->isChecked();
}

} // namespace ovo
