/*
 * Builds, without a window, what the ordering code needs. It reads settings, applies the proxy,
 * installs a lab context whose callbacks read this session's vendor and wizard email, and loads
 * language, catalogue, imaging, hidden options, the order list and fees. The destructor drops the
 * order list and then installs an empty context, so no callback holding this outlives the session.
 */
#include "UOrderSession.h"

#include "catalogue/UFormatSpecification.h"
#include "catalogue/UPriceCalculation.h"
#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "pictures/UImagingToolkit.h"
#include "transmission/UQX4.h"
#include "transmission/UTransmissionOrder.h"

#include <algorithm>

namespace ovo {

TOrderSession::TOrderSession()
{
    TSettingsTree tree;
    Settings.Read(tree);
    Settings.ApplyProxy();
    TQX4Context lab;
    lab.Settings = &Settings;
    lab.CurrentVendor = [this] { return Settings.Options.VENDORID; };
    lab.CustomerEmail = [this] { return Wizard.Customer.Email; };
    SetQX4Context(lab);
    Maintainer().Load(Settings.Options.LANG);
    // Only the low seven bits of FilterSurface go to LoadCatalogue; the result is what
    // CatalogueLoaded reports.
    HasCatalogue = Catalogue().LoadCatalogue(quint8(Settings.Start.FilterSurface & 0x7F));
    InitImaging();
    // Options 1 to 20 are registered, all off.
    for (int number = 1; number <= 20; ++number)
        HiddenOptions.AddOption(number, false);
    const TIndividualization& dealer = Individualization();
    // Pictures open at the larger thumbnail side, at least 16, e.g. 120 and 90 give 120.
    const int thumbnailSide = std::max(dealer.Number(QStringLiteral("CS_THUMBNAILWIDTH")),
                                       dealer.Number(QStringLiteral("CS_THUMBNAILHEIGHT")));
    OrderList = std::make_unique<TOrderList>(Settings, PictureOpener(std::max(thumbnailSide, 16)));
    Fees.LoadFees();
}

TOrderSession::~TOrderSession()
{
    OrderList.reset();
    SetQX4Context(TQX4Context());
}

void TOrderSession::FillOrder(TTransmissionOrder& order)
{
    FillOrderGoods(order, *OrderList, Fees, HiddenOptions, Settings);
    order.Wizard = Wizard;
}

double TOrderSession::GoodsTotal() const
{
    return ovo::GoodsTotal(
        TOrderGoods{OrderFormats(Catalogue()), OrderItems(*OrderList), &HiddenOptions, &Fees});
}

double TOrderSession::Weight() const
{
    return OrderWeight(OrderItems(*OrderList));
}

} // namespace ovo
