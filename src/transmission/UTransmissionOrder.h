#pragma once

#include "UQX4.h"
#include "ordering/UOrderWizardData.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace ovo {

class TFeeList;
class TFormatSpecification;
class THiddenOptionList;
class TNodeStructure;
class TOrderInformations;
class TOrderList;
struct TSettings;

// The voucher the voucher dialog holds, as the lab registers it.
struct TTransmissionVoucher {
    QString VoucherId; // as entered
    QString CustomerId;
    QString Pin;
    QString Description;
    TVoucherReport Report;
    bool UsePrints = false;
    bool MustRegister = true; // older labs: only when the dialog says so
};

// A format whose prints draw on a contingent of the current product line.
struct TContingentFormat {
    const TFormatSpecification* Format = nullptr;
    QString ContingentId;
};

// Everything a transmission takes from the main window and the wizard. Nothing is owned.
struct TTransmissionOrder {
    TOrderWizardData Wizard;
    QList<TNodeStructure*> Items;         // the order list, in list order
    QList<TFormatSpecification*> Formats; // the main window's format list
    const TFeeList* Fees = nullptr;
    const THiddenOptionList* Options = nullptr;
    TSettings* Settings = nullptr; // the user's; the resume record is noted there

    double TransferFee = 0; // the price panel's
    double Shipping = 0;
    QString Currency;
    QString Language;
    bool ImageOption = true; // the main window's image option ("optimage")
    bool Optimizer = true;   // the transmission optimizer
    QString ExtraInfo;       // the active skin's extra text

    std::optional<TTransmissionVoucher> Voucher;
    // The lab refused the voucher: the main window drops it and prices the order again.
    std::function<void()> DropVoucher;

    QString ProductLine;
    QList<TContingentFormat> Contingents; // empty: the product line has none
    std::function<void()> ResetProductLine;

    // Pro mode or a confirmation before ordering: shows the order overview; false when the
    // customer leaves it with Abort. Not set: nothing to confirm.
    std::function<bool()> ConfirmOrder;
    // After a successful transmission: the order summary, the voucher kept or reset, prices.
    std::function<void()> Completed;
};

// Everything of the order but the wizard's entries, as the window (or the command line) holds
// it: the list's items, the catalogue's formats, the fees, options and settings.
void FillOrderGoods(TTransmissionOrder& order, const TOrderList& list, const TFeeList& fees,
                    const THiddenOptionList& options, TSettings& settings);

// The two server protocols: 4 speaks the order service, 3 the older scripts.
bool UsesOrderService();

// The order information as the transmission sends it, key by key, under the dealer's protocol.
void FillOrderInformations(TOrderInformations& info, const TTransmissionOrder& order);

// MD5 (lower-case hex) of first name, name, street and city of the order information.
QString CustomerIdOf(const TOrderInformations& info);

} // namespace ovo
