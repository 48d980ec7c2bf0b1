#pragma once

#include "UWizardHost.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>

namespace ovo {

class TDOWAGBConfirmation;
class TDOWBasic;
class TDOWCustomer;
class TDOWDelivery;
class TDOWPayment;
class TDOWShipping;
class TDOWTransmission;
class TDOWTransmissionChoice;
class THintWindowPresenter;

// Leads the customer through the order's pages, from the billing address to the transmission.
class TOWController {
public:
    TOWController();
    ~TOWController();
    TOWController(const TOWController&) = delete;
    TOWController& operator=(const TOWController&) = delete;

    // The main window's order and hooks; kept until set again.
    void SetHost(const TWizardHost& host);
    void SetItemList(TOrderList* list) { Host.ItemList = list; }
    // True with copies in the order; else message 67 (unless silent) and ENoImageException.
    bool CheckItems(bool silent);
    // The whole wizard; resume data reaches the transmission only on its page.
    void Run(bool resume = false, const QString& resumeTan = QString(),
             const QString& resumeOrderId = QString());
    // The countries and methods are asked anew on their next use.
    void InvalidateLists();

    TDOWBasic* Page(int number) const;

    TWizardHost Host;
    TOrderWizardData Data; // the entries of the current run
    QDateTime LastUpdateCheck;

    // Owned; the main window deletes them with itself when it goes first.
    QPointer<TDOWCustomer> DOWCustomer;
    QPointer<TDOWDelivery> DOWDelivery;
    QPointer<TDOWShipping> DOWShipping;
    QPointer<TDOWPayment> DOWPayment;
    QPointer<TDOWTransmissionChoice> DOWTransmissionChoice;
    QPointer<TDOWAGBConfirmation> DOWAGBConfirmation;
    QPointer<TDOWTransmission> DOWTransmission;

private:
    void CreatePages();
    bool MayOrderNow();
    void Loop(bool resume, const QString& resumeTan, const QString& resumeOrderId);

    std::unique_ptr<THintWindowPresenter> Hints;
};

TOWController& OrderWizard();
void ResetOrderWizard();

} // namespace ovo
