#include "UMethodManagers.h"

#include "foundation/UTools.h"
#include "transmission/UQX4.h"
#include "transmission/UWizardRequest.h"

#include <algorithm>
#include <memory>

namespace ovo {

namespace {

template <typename Method> QStringList MethodNames(const QList<Method>& methods)
{
    QStringList names;
    for (const Method& method : methods)
        names.append(method.Name);
    return names;
}

std::unique_ptr<TDeliveryMethodManager> DeliveryMethods;
std::unique_ptr<TPaymentMethodManager> PaymentMethods;

} // namespace

void TDeliveryMethodManager::Load(int source, int destination, double weight, double goodsTotal,
                                  const TFeeList& fees)
{
    QString answer;
    AskLab(3, [&] {
        answer = QX4Manager().GetDeliveryMethods(
            QString::number(source), QString::number(destination), QString(), weight, goodsTotal);
    });
    Methods = ParseDeliveryMethods(ToAnsi(answer), fees);
    NoPickupMethod = std::none_of(Methods.begin(), Methods.end(), [](const TDeliveryMethod& m) {
        return m.Kind == TDeliveryMethod::PickupKind;
    });
    LastSource = source;
    LastDestination = destination;
    LastWeight = weight;
    Reload = false;
}

QStringList TDeliveryMethodManager::Names() const
{
    return MethodNames(Methods);
}

int TDeliveryMethodManager::DefaultIndex() const
{
    for (int i = 0; i < Methods.size(); ++i)
        if (Methods[i].Kind == TDeliveryMethod::PickupKind)
            return i;
    return Methods.isEmpty() ? -1 : 0;
}

bool TPaymentMethodManager::NeedsReload(int source, int destination, int deliveryMethod) const
{
    return Reload || Methods.isEmpty() || source != LastSource || destination != LastDestination
           || deliveryMethod != LastDeliveryMethod;
}

void TPaymentMethodManager::Load(int source, int destination, int deliveryMethod,
                                 const TFeeList& fees)
{
    QString answer;
    AskLab(4, [&] {
        answer =
            QX4Manager().GetPaymentMethods(QString::number(source), QString::number(destination),
                                           QString(), QString::number(deliveryMethod));
    });
    Methods = ParsePaymentMethods(ToAnsi(answer), fees);
    NoDataEntryMethod = std::none_of(Methods.begin(), Methods.end(),
                                     [](const TPaymentMethod& m) { return m.TakesData(); });
    LastSource = source;
    LastDestination = destination;
    LastDeliveryMethod = deliveryMethod;
    Reload = false;
}

QStringList TPaymentMethodManager::Names() const
{
    return MethodNames(Methods);
}

TDeliveryMethodManager& DeliveryMethodManager()
{
    if (!DeliveryMethods)
        DeliveryMethods = std::make_unique<TDeliveryMethodManager>();
    return *DeliveryMethods;
}

void ResetDeliveryMethodManager()
{
    DeliveryMethods.reset();
}

TPaymentMethodManager& PaymentMethodManager()
{
    if (!PaymentMethods)
        PaymentMethods = std::make_unique<TPaymentMethodManager>();
    return *PaymentMethods;
}

void ResetPaymentMethodManager()
{
    PaymentMethods.reset();
}

} // namespace ovo
