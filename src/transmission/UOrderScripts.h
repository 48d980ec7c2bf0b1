#pragma once

#include "UFormPosts.h"
#include "UQX4.h"

#include <QList>
#include <QPair>
#include <QString>

namespace ovo {

// A script's keys: name and value, in the order they are sent.
using TScriptKeys = QList<QPair<QString, QString>>;

// The address of one of the lab's older scripts: AppBaseURL, the script, then each key appended
// as "?" or "&", name, "=" and the URL-encoded value.
QString ScriptAddress(const QString& script, const TScriptKeys& keys);

// A fee as the script protocol sends it.
struct TScriptFee {
    QString Type; // 10 payment, 11 shipping, or the option number
    QString Name;
    QString ProdId; // "0" where the lab knows no product
    QString Price;  // as the lab reads it: a point before the decimals
    QString Count = QStringLiteral("1");
};

// The bank account of a direct debit.
struct TScriptAccount {
    QString Holder;
    QString Bank;
    QString Number;
    QString BankCode;
};

// The lab's older scripts, used when no vendor is configured: one call each, the address being
// AppBaseURL and the script with its query, each value URL-encoded; `kind` and `appkind` carry
// LABID as stored, `vendor` and `lab` the dealer's VendorName and LabName, `sid` the client
// version. The answer is the lab's text, "<Error>" when the exchange failed (after the order
// service's message). The three form posts raise EFormPostException instead.
class TOrderScripts {
public:
    // Where the failure line of a form post goes.
    TInformLine Inform;

    QString GetTan();
    // The order id, trimmed; `shop` for a pickup at a shop.
    QString GetOrderId(const QString& tan, bool shop);
    QString OpenOrder(const QString& tan, const QString& orderId, const QString& email);
    QString AddExtraInfos(const QString& tan, const QString& orderId, const QString& text,
                          bool secure = false);
    QString AddDeliveryInfos(const QString& tan, const QString& orderId, const TOrderValues& info);
    // The card keys ccName ... ccCSC of the order information, over https.
    QString AddCCInfos(const QString& tan, const QString& orderId, const QString& email,
                       const TOrderValues& info);
    QString AddOrderOption(const QString& tan, const QString& orderId, const QString& email,
                           const QString& optionType, const QString& optionValue,
                           const QString& imageNr);
    QString AddFeeInfo(const QString& tan, const QString& orderId, const TScriptFee& fee);
    QString AddShippingInfo(const QString& tan, const QString& orderId, const QString& type,
                            const QString& name);
    // The fee when there is one, the account for a direct debit.
    QString AddPaymentInfo(const QString& tan, const QString& orderId, const QString& payType,
                           const TScriptFee* fee = nullptr,
                           const TScriptAccount* account = nullptr);
    // customerGender ... customerStateID from the order information (customerZip: CustZipPure).
    QString AddCustomerInfos(const QString& tan, const QString& orderId, const TOrderValues& info);
    QString Contingent(const QString& productLine, const QString& customerId, const QString& amount,
                       const QString& contingentId, const QString& tan, const QString& orderId,
                       bool dryRun);
    QString CancelOrder(const QString& tan, const QString& orderId);
    QString FailureOrder(const QString& tan, const QString& orderId);
    QString CloseOrder(const QString& tan, const QString& orderId);

    // The heartbeat's address; it is fetched, not sent through the order service's exchange.
    static QString HeartbeatUrl(const QString& tan, const QString& orderId, const QString& email);
};

} // namespace ovo
