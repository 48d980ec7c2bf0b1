/*
 * Turns the countries and method names of an order file into the lab's entries, as the wizard
 * pages would. ResolveOrder first settles the customer's country and, when an alternate delivery
 * is set, the delivery country. These come either from the country list the lab delivered with the
 * catalogue or from the order service's source and destination lists, and each address is checked
 * against its country. ResolveMethods then loads delivery methods for the two country ids and
 * payment methods for the chosen delivery. Each step writes the lab's ids and names into the
 * wizard data and stops at the first refusal.
 */
#include "UOrderResolution.h"

#include "catalogue/UFees.h"
#include "ordering/UAddressVerificator.h"
#include "ordering/UCountryDefinition.h"
#include "transmission/UCountriesManagers.h"
#include "transmission/UMethodManagers.h"
#include "transmission/USFLManager.h"
#include "transmission/UTransmissionOrder.h"

#include <QStringList>

namespace ovo {

namespace {

// A country matches by non-zero id or by ISO code, ignoring case. The first entry in list order
// that meets either test wins.
template <typename Country>
const Country* FindCountry(const QList<Country>& countries, const TWizardCountry& wanted)
{
    for (const Country& country : countries) {
        if ((wanted.Id != 0 && country.Id == wanted.Id)
            || (!wanted.Iso2.isEmpty()
                && country.Iso2.compare(wanted.Iso2, Qt::CaseInsensitive) == 0))
            return &country;
    }
    return nullptr;
}

// Joins the ISO codes, e.g. "DE, AT, CH", for a refusal's message.
template <typename Country> QString Known(const QList<Country>& countries)
{
    QStringList codes;
    for (const Country& country : countries)
        codes.append(country.Iso2);
    return codes.join(QStringLiteral(", "));
}

// Marks the wizard's country as chosen with the lab's id, code and name, and clears the typed
// text, so only the lab's entry remains.
void Take(TWizardCountry& chosen, const TCountryDefinition& country)
{
    chosen.Chosen = true;
    chosen.Id = country.Id;
    chosen.Iso2 = country.Iso2;
    chosen.Name = country.Name;
    chosen.Typed.clear();
}

// By id, else by the name as listed or without the price the lab put behind it.
template <typename Method>
const Method* FindMethod(const QList<Method>& methods, const QString& wanted)
{
    // Ids are compared as text after trimming, so " 12 " finds id 12; an id match wins over any
    // name.
    const QString text = wanted.trimmed();
    for (const Method& method : methods)
        if (QString::number(method.Id) == text)
            return &method;
    // A name equal to the text, ignoring case, is taken at once. Otherwise the text may name a
    // method the lab lists with a price in parentheses, e.g. "Standard" for "Standard (4.95 EUR)",
    // but only if exactly one name starts that way.
    const Method* byPrefix = nullptr;
    int prefixes = 0;
    for (const Method& method : methods) {
        if (method.Name.compare(text, Qt::CaseInsensitive) == 0)
            return &method;
        if (method.Name.startsWith(text + QStringLiteral(" ("), Qt::CaseInsensitive)) {
            byPrefix = &method;
            ++prefixes;
        }
    }
    return prefixes == 1 ? byPrefix : nullptr;
}

// Lists every method as its id and quoted name, e.g. 3 "Standard", so the message shows what the
// file may give.
template <typename Method> QString Offered(const QList<Method>& methods)
{
    QStringList names;
    for (const Method& method : methods)
        names.append(QStringLiteral("%1 \"%2\"").arg(method.Id).arg(method.Name));
    return names.join(QStringLiteral(", "));
}

// No country means nothing to check. Without withEmail the email is set to a fixed text, and for a
// country without states the state is set to "-"; the other fields come from the wizard's address.
std::optional<TRefusal> CheckAddress(const QString& prefix, const TWizardAddress& address,
                                     const TCountryDefinition* country, bool withEmail)
{
    if (!country)
        return std::nullopt;
    TAddressTexts texts;
    texts.FirstName = address.FirstName;
    texts.Name = address.Name;
    texts.Address1 = address.Address1;
    texts.Address2 = address.Address2;
    texts.Zip = address.Zip;
    texts.City = address.City;
    texts.EMail = withEmail ? address.Email : QStringLiteral("-@-");
    texts.State = country->HasStates ? address.State : QStringLiteral("-");
    const TAddressCountry checked = country->AddressCountry();
    const QList<TAddressField> marked = TAddressVerificator::MarkedFields(&checked, texts);
    if (marked.isEmpty())
        return std::nullopt;
    // Gives each marked field the name the refusal reports; the final return covers values outside
    // the listed enumerators.
    const auto name = [](TAddressField field) {
        switch (field) {
        case TAddressField::Zip:
            return "zip";
        case TAddressField::City:
            return "city";
        case TAddressField::Address1:
            return "address1";
        case TAddressField::FirstName:
            return "firstName";
        case TAddressField::Name:
            return "name";
        case TAddressField::EMail:
            return "email";
        case TAddressField::State:
            return "state";
        case TAddressField::Address2:
            return "address2";
        }
        return "address";
    };
    QStringList fields;
    for (const TAddressField field : marked)
        fields.append(QLatin1String(name(field)));
    // The refusal's field is the first marked one under the prefix, e.g. "customer.zip", and the
    // message names every marked field.
    return TRefusal{prefix + QLatin1Char('.') + fields.first(),
                    QStringLiteral("not a valid entry for %1 (check also: %2)")
                        .arg(country->Name, fields.join(QStringLiteral(", ")))};
}

// The lab's methods between the two countries, by id or name; the card when one is needed.
std::optional<TRefusal> ResolveMethods(TOrderWizardData& data, const TOrderChoices& choices,
                                       TFeeList& fees, const TCardSource& card, int source,
                                       int destination)
{
    // Delivery methods are loaded on every call with this weight and goods total. Pickup is
    // refused, since the tool only sends by mail.
    TDeliveryMethodManager& deliveries = DeliveryMethodManager();
    deliveries.Load(source, destination, choices.Weight, choices.GoodsTotal, fees);
    const TDeliveryMethod* delivery = FindMethod(deliveries.Methods, choices.DeliveryMethod);
    if (!delivery)
        return TRefusal{QStringLiteral("deliveryMethod"),
                        QStringLiteral("\"%1\" is not offered; the lab offers %2")
                            .arg(choices.DeliveryMethod, Offered(deliveries.Methods))};
    if (delivery->Kind == TDeliveryMethod::PickupKind)
        return TRefusal{QStringLiteral("deliveryMethod"),
                        QStringLiteral("pickup at a shop is chosen in the window; "
                                       "ovo-order sends orders by mail")};
    // WizardMethod is given the fees, so the wizard's entry carries what the lab charges for the
    // method.
    data.DeliveryMethod = delivery->WizardMethod(fees);

    TPaymentMethodManager& payments = PaymentMethodManager();
    // Payment methods depend on the chosen delivery; they are reloaded only when NeedsReload says
    // so for these ids.
    if (payments.NeedsReload(source, destination, delivery->Id))
        payments.Load(source, destination, delivery->Id, fees);
    const TPaymentMethod* payment = FindMethod(payments.Methods, choices.PaymentMethod);
    if (!payment)
        return TRefusal{QStringLiteral("paymentMethod"),
                        QStringLiteral("\"%1\" is not offered; the lab offers %2")
                            .arg(choices.PaymentMethod, Offered(payments.Methods))};
    data.PaymentMethod = payment->WizardMethod(fees);
    // Direct debit is checked against the account taken from the order file; an incomplete account
    // is refused here.
    if (payment->Kind == TWizardMethod::DirectDebitKind
        && !TAddressVerificator::CheckDebit(data.Account.Bank, data.Account.Number,
                                            data.Account.Holder, data.Account.BankCode))
        return TRefusal{QStringLiteral("account"),
                        QStringLiteral("direct debit needs holder, number, bank and bank code")};
    // The card is asked for only after delivery and payment have both been found. It is stored in
    // the wizard only once CheckCard accepts it, with expiry year and month passed as text.
    if (payment->IsCreditCard) {
        const std::optional<TWizardCard> typed = card ? card() : std::nullopt;
        if (!typed)
            return TRefusal{QStringLiteral("paymentMethod"),
                            QStringLiteral("a card is needed and none was given: run at a "
                                           "terminal to type it (it is never read from a file)")};
        const TCardMethod method{payment->Kind, payment->RequireCSC, payment->IsCreditCard};
        if (!TAddressVerificator::CheckCard(method, typed->Holder, typed->Csc,
                                            QString::number(typed->ExpiryYear),
                                            QString::number(typed->ExpiryMonth), typed->Number))
            return TRefusal{QStringLiteral("card"),
                            QStringLiteral("the card was refused: check number, expiry and code")};
        data.Card = *typed;
    }
    return std::nullopt;
}

// The older scripts keep no country lists of their own: the countries are those the lab
// delivered with its catalogue ("land.xml"). Their postcodes are left to the lab.
std::optional<TRefusal> ResolveScriptCountries(TOrderWizardData& data)
{
    // The list is loaded only when it is empty; a failed load is a refusal on the customer's
    // country.
    TSFLManager& lands = SFLManager();
    if (lands.Countries.isEmpty() && !lands.LoadCountries())
        return TRefusal{QStringLiteral("customer.country"),
                        QStringLiteral("the lab delivered no country list (land.xml)")};
    // The zip lengths are cleared on a copy, so the manager's list stays as loaded.
    QList<TLand> countries = lands.Countries;
    for (TLand& country : countries)
        country.ZipLength = 0;
    // For one address: find the country, take the lab's entry into the wizard, then check the
    // address. The field carries the prefix, e.g. "delivery.country".
    const auto resolve = [&](const char* field, TWizardAddress& address,
                             bool withEmail) -> std::optional<TRefusal> {
        const TLand* country = FindCountry(countries, address.Country);
        if (!country)
            return TRefusal{QLatin1String(field) + QStringLiteral(".country"),
                            QStringLiteral("unknown to the lab; it knows ") + Known(countries)};
        Take(address.Country, *country);
        return CheckAddress(QLatin1String(field), address, country, withEmail);
    };
    // The customer's email is checked and the delivery address's is not. The delivery address
    // counts only when AlternateDelivery is set.
    if (auto refused = resolve("customer", data.Customer, true))
        return refused;
    if (data.AlternateDelivery)
        return resolve("delivery", data.Delivery, false);
    return std::nullopt;
}

} // namespace

std::optional<TRefusal> ResolveOrder(TOrderWizardData& data, const TOrderChoices& choices,
                                     TFeeList& fees, const TCardSource& card)
{
    int sourceId = 0;
    int destinationId = 0;
    // With the script countries, the destination is the customer's country unless a separate
    // delivery address is given.
    if (!UsesOrderService()) {
        if (auto refused = ResolveScriptCountries(data))
            return refused;
        sourceId = data.Customer.Country.Id;
        destinationId = data.AlternateDelivery ? data.Delivery.Country.Id : sourceId;
    } else {
        TPaymentCountriesManager& sources = PaymentCountriesManager();
        // Source countries are loaded only when needed. The destination must then be one the lab
        // delivers to from the customer's country.
        if (sources.NeedsReload())
            sources.Load(&fees);
        const TSourceCountry* source = FindCountry(sources.Countries, data.Customer.Country);
        if (!source)
            return TRefusal{QStringLiteral("customer.country"),
                            QStringLiteral("the lab takes no orders from there; it knows ")
                                + Known(sources.Countries)};
        Take(data.Customer.Country, *source);
        if (auto refused = CheckAddress(QStringLiteral("customer"), data.Customer, source, true))
            return refused;
        sourceId = source->Id;
        destinationId = sourceId;
        if (data.AlternateDelivery) {
            TDeliveryCountriesManager& destinations = DeliveryCountriesManager();
            if (destinations.NeedsReload(source->Id))
                destinations.Load(source->Id);
            const TDeliveryCountry* destination =
                FindCountry(destinations.Countries, data.Delivery.Country);
            if (!destination)
                return TRefusal{QStringLiteral("delivery.country"),
                                QStringLiteral("the lab does not deliver there from %1; it "
                                               "delivers to %2")
                                    .arg(source->Iso2, Known(destinations.Countries))};
            Take(data.Delivery.Country, *destination);
            if (auto refused =
                    CheckAddress(QStringLiteral("delivery"), data.Delivery, destination, false))
                return refused;
            destinationId = destination->Id;
        }
    }
    // Methods are resolved only after the countries and addresses pass. Without an alternate
    // delivery, both ids are the customer's country.
    return ResolveMethods(data, choices, fees, card, sourceId, destinationId);
}

} // namespace ovo
