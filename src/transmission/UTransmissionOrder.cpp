/*
 * Fills the order-information record for one transmission from a finished order: customer,
 * delivery and shop addresses, dealer identity, prices, chosen methods, vendor ids and the list of
 * items. FillOrderGoods sets the items, formats, settings, currency, language and optimizer flags
 * on the order, and FillOrderInformations reads those fields, so the goods are filled first for
 * them to appear. UsesOrderService decides between plain values and the joined values that the
 * older scripts read. CustomerIdOf works on a record already filled, since it hashes four customer
 * values stored in it.
 */
#include "UTransmissionOrder.h"

#include "UQX4Exchange.h"
#include "catalogue/UFormatSpecification.h"
#include "environment/UIndividualization.h"
#include "environment/USettings.h"
#include "foundation/UTools.h"
#include "ordering/UOrderInformations.h"
#include "ordering/UOrderList.h"

namespace ovo {

namespace {

// Fixed notation with exactly two decimals, e.g. 3.5 becomes "3.50".
QString Money(double value)
{
    return QString::number(value, 'f', 2);
}

// The older scripts read some joined values from the query as it stands.
QString ScriptValue(const QString& text)
{
    // The text is turned into ANSI before URL encoding, so the escapes stand for ANSI bytes; the
    // encoded result comes back as a QString.
    return FromAnsi(UrlEncode(ToAnsi(text)));
}

// A country picked from the list writes its name, ISO code and numeric id. A typed country writes
// the typed text both as the ISO2 value and as LandString, and sets no LandID.
void SetCountry(TOrderInformations& info, const QString& prefix, const TWizardCountry& country)
{
    if (country.Chosen) {
        info.Set(prefix + QStringLiteral("Land"), country.Name);
        info.Set(prefix + QStringLiteral("CountryISO2"), country.Iso2);
        info.SetInteger(prefix + QStringLiteral("LandID"), country.Id);
    } else {
        info.Set(prefix + QStringLiteral("CountryISO2"), country.Typed);
        info.Set(prefix + QStringLiteral("LandString"), country.Typed);
    }
}

// In script mode the street gets a carriage return and Address2 only when Address2 is non-empty.
// The state is always added to the zip after a space, so Zip "12345" with an empty State gives
// "12345 ". CustZipPure keeps the bare zip, and unlike the delivery values nothing here is
// URL-encoded.
void SetCustomer(TOrderInformations& info, const TWizardAddress& a, bool scripts)
{
    const QList<std::pair<const char*, const QString*>> plain{
        {"CustGender", &a.Gender},   {"CustName", &a.Name},         {"CustFirstName", &a.FirstName},
        {"CustCompany", &a.Company}, {"CustAddress2", &a.Address2}, {"CustAddress3", &a.Address3},
        {"CustPhone", &a.Phone},     {"CustCity", &a.City},         {"CustEmail", &a.Email},
        {"CustState", &a.State},
    };
    for (const auto& [key, value] : plain)
        info.Set(QLatin1String(key), *value);
    QString street = a.Address1;
    QString zip = a.Zip;
    if (scripts) {
        if (!a.Address2.isEmpty())
            street += QLatin1Char('\r') + a.Address2;
        zip += QLatin1Char(' ') + a.State;
    }
    info.Set(QStringLiteral("CustStreet"), street);
    info.Set(QStringLiteral("CustZip"), zip);
    info.Set(QStringLiteral("CustZipPure"), a.Zip);
    info.SetInteger(QStringLiteral("CustStateID"), a.StateId);
    SetCountry(info, QStringLiteral("Cust"), a.Country);
}

// DelPhone is not set here; FillOrderInformations writes it.
void SetDelivery(TOrderInformations& info, const TWizardAddress& a, bool scripts)
{
    const QList<std::pair<const char*, const QString*>> plain{
        {"DelGender", &a.Gender},   {"DelName", &a.Name},         {"DelFirstName", &a.FirstName},
        {"DelCompany", &a.Company}, {"DelAddress2", &a.Address2}, {"DelAddress3", &a.Address3},
        {"DelCity", &a.City},       {"DelEmail", &a.Email},       {"DelState", &a.State},
    };
    for (const auto& [key, value] : plain)
        info.Set(QLatin1String(key), *value);
    info.SetInteger(QStringLiteral("DelStateID"), a.StateId);
    // Unlike the customer, the delivery street always gets the carriage return, even with an empty
    // Address2, and both joined values are URL-encoded.
    if (scripts) {
        info.Set(QStringLiteral("DelStreet"),
                 ScriptValue(a.Address1 + QLatin1Char('\r') + a.Address2));
        info.Set(QStringLiteral("DelZip"), ScriptValue(a.Zip + QLatin1Char(' ') + a.State));
    } else {
        info.Set(QStringLiteral("DelStreet"), a.Address1);
        info.Set(QStringLiteral("DelZip"), a.Zip);
    }
    info.Set(QStringLiteral("DelZipPure"), a.Zip);
    info.Set(QStringLiteral("DelZipAdd"), a.State);
    SetCountry(info, QStringLiteral("Del"), a.Country);
}

// Number, id and address text are always written; the detailed fields follow only for a shop
// number of 1 or more.
void SetShop(TOrderInformations& info, const TWizardShop& shop)
{
    info.SetInteger(QStringLiteral("ShopNR"), shop.Number);
    info.Set(QStringLiteral("ShopID"), shop.Id);
    info.Set(QStringLiteral("ShopAdr"), shop.AddressText);
    if (shop.Number < 1)
        return;
    const QList<std::pair<const char*, const QString*>> plain{
        {"ShopTitle", &shop.Title},
        {"ShopName", &shop.Name},
        {"ShopAddressLine1", &shop.AddressLine1},
        {"ShopAddressLine2", &shop.AddressLine2},
        {"ShopAddressLine3", &shop.AddressLine3},
        {"ShopZip", &shop.Zip},
        {"ShopCity", &shop.City},
        {"ShopEmail", &shop.Email},
        {"ShopPhone", &shop.Phone},
        {"ShopFax", &shop.Fax},
        {"ShopLand", &shop.Land},
        {"ShopState", &shop.State},
    };
    for (const auto& [key, value] : plain)
        info.Set(QLatin1String(key), *value);
    info.SetInteger(QStringLiteral("ShopLandID"), shop.LandId);
    info.SetInteger(QStringLiteral("ShopStateID"), shop.StateId);
}

} // namespace

// Protocol version 4 and above sends through the order service; lower versions use the script form
// of the addresses.
bool UsesOrderService()
{
    return Individualization().ProtocolVersion() >= 4;
}

void FillOrderInformations(TOrderInformations& info, const TTransmissionOrder& order)
{
    const TIndividualization& dealer = Individualization();
    const bool scripts = !UsesOrderService();
    const TOrderWizardData& wizard = order.Wizard;

    SetCustomer(info, wizard.Customer, scripts);
    info.Set(QStringLiteral("DelPhone"), wizard.Delivery.Phone);
    SetShop(info, wizard.Shop);
    if (wizard.AlternateDelivery)
        info.Set(QStringLiteral("alternateDelivery"), QStringLiteral("1"));
    SetDelivery(info, wizard.Delivery, scripts);

    // A negative group number is sent as 0.
    const int group = dealer.GroupNumber();
    info.SetInteger(QStringLiteral("GID"), group < 0 ? 0 : group);
    info.SetInteger(QStringLiteral("COOPID"), dealer.CoopId());
    info.SetInteger(QStringLiteral("CLIENTTYPE"), dealer.ClientType());
    info.SetInteger(QStringLiteral("LABID"), dealer.LabId());
    info.Set(QStringLiteral("Vendor"), dealer.Value(QStringLiteral("VendorName")));
    info.Set(QStringLiteral("Lab"), dealer.Value(QStringLiteral("LabName")));
    // Only the pickup kind sends to the shop; every other delivery kind counts as home.
    info.Set(QStringLiteral("SendTo"), wizard.DeliveryMethod.Kind == TWizardMethod::PickupKind
                                           ? QStringLiteral("Shop")
                                           : QStringLiteral("Home"));
    info.Set(QStringLiteral("Transfer"), Money(order.TransferFee));
    info.Set(QStringLiteral("Shipping"), Money(order.Shipping));
    info.Set(QStringLiteral("Version1"),
             QString::number(VersionPart(1)) + QLatin1Char('.') + QString::number(VersionPart(2)));
    info.Set(QStringLiteral("PaymentMethod"), wizard.PaymentMethod.Id);
    info.Set(QStringLiteral("ShippingMethod"), wizard.DeliveryMethod.Id);
    info.SetInteger(QStringLiteral("PaymentKind"), wizard.PaymentMethod.Kind);
    info.SetInteger(QStringLiteral("ShippingKind"), wizard.DeliveryMethod.Kind);
    info.Set(QStringLiteral("extrainfo"), order.ExtraInfo);
    info.Set(QStringLiteral("Version2"), DistributionMarker());
    info.Set(QStringLiteral("Lang"), order.Language);
    info.Set(QStringLiteral("Currency"), order.Currency);
    info.SetInteger(QStringLiteral("SendOID"), 1);
    info.Set(QStringLiteral("optimage"),
             order.ImageOption ? QStringLiteral("1") : QStringLiteral("0"));

    // The parent vendor comes from the settings when they exist and name a vendor, otherwise from
    // the exchange's configured vendor. VENDORID takes the current vendor and falls back to that
    // parent when the current one is empty.
    const QString configured = order.Settings && !order.Settings->Options.VENDORID.isEmpty()
                                   ? order.Settings->Options.VENDORID
                                   : qx4::ConfiguredVendor();
    info.Set(QStringLiteral("PARENTVENDORID"), configured);
    const QString current = qx4::CurrentVendor();
    info.Set(QStringLiteral("VENDORID"), current.isEmpty() ? configured : current);

    // The items are gathered into a list of const pointers, which AttachOrder receives together
    // with the formats.
    QList<const TNodeStructure*> items;
    for (const TNodeStructure* item : order.Items)
        items.append(item);
    info.AttachOrder(items, order.Formats);
}

// The four values are joined without separators and hashed as ANSI bytes. CustStreet is read as
// stored, so in script mode it includes the carriage return and Address2, and the same customer
// gets a different id than under the order service.
QString CustomerIdOf(const TOrderInformations& info)
{
    const QString joined =
        info.Get(QStringLiteral("CustFirstName")) + info.Get(QStringLiteral("CustName"))
        + info.Get(QStringLiteral("CustStreet")) + info.Get(QStringLiteral("CustCity"));
    return Md5OfText(ToAnsi(joined));
}

// Items are appended, not replaced, so a second call lists every item twice. The order keeps
// pointers to the list's items, the fees, the options and the settings, so these must outlive the
// order.
void FillOrderGoods(TTransmissionOrder& order, const TOrderList& list, const TFeeList& fees,
                    const THiddenOptionList& options, TSettings& settings)
{
    for (int index = 0; index < list.Count(); ++index)
        order.Items.append(&list.Item(index));
    order.Formats = Catalogue().Formats();
    order.Fees = &fees;
    order.Options = &options;
    order.Settings = &settings;
    order.Currency = Catalogue().Info.currency;
    order.Language = settings.Options.LANG;
    order.ImageOption = settings.Options.useImageOptimizer;
    order.Optimizer = settings.Options.useTransmissionOptimizer;
}

} // namespace ovo
