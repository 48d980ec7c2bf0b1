/*
 * Owns and drives the order wizard. CreatePages makes the seven pages once, on the host's window,
 * and installs the hint presenter for the address checks. Run checks that there are copies, resets
 * per-order state and checks whether ordering is allowed. Loop then gives RunPageLoop a callback
 * that sets up the terms and transmission pages before showing the numbered page. A single
 * controller lives behind OrderWizard, created on first use and dropped by ResetOrderWizard.
 */
#include "UOWController.h"

#include "UDOWAGBConfirmation.h"
#include "UDOWCustomer.h"
#include "UDOWDelivery.h"
#include "UDOWPayment.h"
#include "UDOWShipping.h"
#include "UDOWTransmission.h"
#include "UDOWTransmissionChoice.h"
#include "UHintWindow.h"

#include "environment/LanguageManager.h"
#include "environment/UIndividualization.h"
#include "environment/UMessageDialog.h"
#include "environment/UWaitWindow.h"
#include "ordering/UAddressVerificator.h"
#include "ordering/UOrderList.h"
#include "ordering/UOrderWizardFlow.h"
#include "ordering/UWizardFailures.h"
#include "transmission/UCountriesManagers.h"
#include "transmission/UMethodManagers.h"
#include "transmission/UQX4.h"
#include "transmission/UTransmissionController.h"

#include <QCheckBox>
#include <QScopeGuard>

namespace ovo {

namespace {

bool Flag(const char* key)
{
    return Individualization().Flag(QString::fromLatin1(key));
}

} // namespace

TOWController::TOWController() = default;

TOWController::~TOWController()
{
    // The presenter is unset in the body, before the Hints member is destroyed, so the verificator
    // is not left holding a deleted presenter.
    if (Hints)
        AddressVerificator().SetHintPresenter(nullptr);
    // Deleting a null pointer does nothing, so this also holds when CreatePages never ran.
    for (QObject* page : std::initializer_list<QObject*>{DOWCustomer, DOWDelivery, DOWShipping,
                                                         DOWPayment, DOWTransmissionChoice,
                                                         DOWAGBConfirmation, DOWTransmission})
        delete page;
}

void TOWController::SetHost(const TWizardHost& host)
{
    Host = host;
}

bool TOWController::CheckItems(bool silent)
{
    // Negative copy counts add nothing, e.g. 2, -1 and 0 sum to 2.
    int copies = 0;
    if (Host.ItemList)
        for (int index = 0; index < Host.ItemList->Count(); ++index)
            copies += std::max(Host.ItemList->Item(index).Copies, 0);
    if (copies > 0)
        return true;
    if (!silent)
        ShowMessageDialog(Text(67), mkInformation, mbOK);
    // Without copies this always throws, silent or not; silence only drops the message.
    throw ENoImageException();
}

void TOWController::InvalidateLists()
{
    // Each list is marked for reloading the next time it is used.
    PaymentCountriesManager().Reload = true;
    PaymentMethodManager().Reload = true;
    DeliveryMethodManager().Reload = true;
    DeliveryCountriesManager().Reload = true;
}

TDOWBasic* TOWController::Page(int number) const
{
    switch (number) {
    case CustomerPage:
        return DOWCustomer;
    case DeliveryPage:
        return DOWDelivery;
    case ShippingPage:
        return DOWShipping;
    case PaymentPage:
        return DOWPayment;
    case TransmissionChoicePage:
        return DOWTransmissionChoice;
    case TermsPage:
        return DOWAGBConfirmation;
    case TransmissionPage:
        return DOWTransmission;
    default:
        return nullptr;
    }
}

void TOWController::CreatePages()
{
    // DOWCustomer marks that every page exists, so a second call creates nothing.
    if (DOWCustomer)
        return;
    QWidget* parent = Host.Window;
    DOWCustomer = new TDOWCustomer(Data, Host, parent);
    DOWDelivery = new TDOWDelivery(Data, Host, parent);
    DOWShipping = new TDOWShipping(Data, Host, parent);
    DOWPayment = new TDOWPayment(Data, Host, parent);
    DOWTransmissionChoice = new TDOWTransmissionChoice(Data, Host, parent);
    DOWAGBConfirmation = new TDOWAGBConfirmation(Data, Host, parent);
    DOWTransmission = new TDOWTransmission(Data, Host, parent);
    // The address checks point at the fields they reject.
    Hints = std::make_unique<THintWindowPresenter>();
    AddressVerificator().SetHintPresenter(Hints.get());
}

bool TOWController::MayOrderNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // A passed check is trusted for an hour, 3600 seconds; a failed one is not remembered and is
    // asked again next time.
    if (LastUpdateCheck.isValid() && LastUpdateCheck.secsTo(now) <= 3600)
        return true;
    if (!Host.Settings)
        return false;
    bool allowed = false;
    {
        // The wait window is shown only for the check's scope.
        const TWaitShown wait;
        allowed = Transmission().CanOrderNow(*Host.Settings);
    }
    if (allowed)
        LastUpdateCheck = now;
    return allowed;
}

void TOWController::Run(bool resume, const QString& resumeTan, const QString& resumeOrderId)
{
    // CheckItems throws without copies, so Run leaves before any page is made.
    CheckItems(false);
    CreatePages();
    // A card typed for one order is never offered to the next.
    DOWPayment->ForgetCard();
    if (!Flag("CS_REMEBERVARIABLESINORDERWIZARD"))
        DOWPayment->ClearEntries();
    // The chosen shop is reset, except in pickup price mode.
    if (Host.Shop && !Host.PickupPriceMode)
        *Host.Shop = TWizardShop();
    // When the dealer allows no disc orders, the disc choice is unticked.
    if (!Flag("CS_ALLOWCDORDER"))
        DOWTransmissionChoice->cbCD->setChecked(false);
    const bool goOn = !Flag("CS_SHOWCONTINUEONLINEORDER")
                      || ShowMessageDialog(Text(24030), mkInformation, mbOK | mbCancel) == mrOk;
    try {
        // MayOrderNow runs before goOn is tested, so the check is made even after the customer
        // cancelled.
        if (!MayOrderNow() || !goOn)
            return;
        // The card goes with this order only; nothing of it stays behind, however it ends.
        const auto forget = qScopeGuard([this] {
            Data.Card.Number.clear();
            Data.Card.Csc.clear();
        });
        Loop(resume, resumeTan, resumeOrderId);
    } catch (const EServiceTemporaryUnavailableException&) {
        const QString text = Text(24046);
        if (!text.trimmed().isEmpty())
            ShowMessageDialog(text, mkInformation, mbOK);
    }
}

void TOWController::Loop(bool resume, const QString& resumeTan, const QString& resumeOrderId)
{
    const TIndividualization& dealer = Individualization();
    TWizardSwitches switches;
    switches.ProMode = dealer.Flag(QStringLiteral("CS_USEPROMODE"));
    switches.AllowCdOrder = dealer.Flag(QStringLiteral("CS_ALLOWCDORDER"));
    switches.TermsMode = dealer.Number(QStringLiteral("CS_AGBCONFIRMATIONMODE"));
    // The callback gets the page number and direction and returns the page's ShowPage result;
    // every number the loop passes has to map to a created page.
    RunPageLoop(
        [&](int page, TPageDirection direction) {
            if (page == TermsPage)
                DOWAGBConfirmation->SetMode(switches.TermsMode);
            if (page == TransmissionPage) {
                TTransmissionController& controller = Transmission();
                // These are set each time the transmission page is reached; without a resume the
                // tan and order id are cleared.
                controller.ResumeMode = resume;
                controller.ResumeTan = resume ? resumeTan : QString();
                controller.ResumeOrderId = resume ? resumeOrderId : QString();
                // The disc mode follows the choice as it stands when the page is reached.
                DOWTransmission->SetCdMode(DOWTransmissionChoice->cbCD->isChecked());
            }
            return Page(page)->ShowPage(direction);
        },
        switches);
}

namespace {

std::unique_ptr<TOWController>& Instance()
{
    // A function-local static, so the holder exists from its first use.
    static std::unique_ptr<TOWController> instance;
    return instance;
}

} // namespace

TOWController& OrderWizard()
{
    // The controller is created on first use and kept for later calls.
    if (!Instance())
        Instance() = std::make_unique<TOWController>();
    return *Instance();
}

void ResetOrderWizard()
{
    // The next OrderWizard call then builds a fresh controller with new pages.
    Instance().reset();
}

} // namespace ovo
