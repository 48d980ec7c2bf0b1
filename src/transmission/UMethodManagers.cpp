/*
 * Loads the delivery and payment methods the lab offers between a source and a destination
 * country. Under the order service they come from QX4Manager; otherwise they come from the lab's
 * getShippingInfo.php script, saved to a file and read back. Each request runs through AskLab with
 * kind 3 for delivery and 4 for payment, and the answer is parsed with the fee list. Load records
 * the parameters that NeedsReload compares against, and both managers are created on first access
 * and dropped by their reset functions.
 */
#include "UMethodManagers.h"

#include "environment/UIndividualization.h"
#include "foundation/UTools.h"
#include "platform/UFolders.h"
#include "transmission/UOrderScripts.h"
#include "transmission/UQX4.h"
#include "transmission/URequestOperations.h"
#include "transmission/UTransmissionOrder.h"
#include "transmission/UWizardRequest.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>

namespace ovo {

namespace {

// Collects the Name of each method in list order, so an index into the names matches an index into
// the methods.
template <typename Method> QStringList MethodNames(const QList<Method>& methods)
{
    QStringList names;
    for (const Method& method : methods)
        names.append(method.Name);
    return names;
}

// 4 << 20 is 4194304 bytes.
constexpr qint64 MaxScriptAnswerBytes = 4 << 20; // far above any lab's list of methods

// Without a vendor the lab's script lists the methods, for `task` between the two countries and
// the `more` keys. The answer is kept whole as "update.inf"; the script's failure marker fails
// the request like a failed exchange (`kind`), an answer beyond the bound cannot be read.
QByteArray ShippingInfo(int kind, const QString& task, int source, int destination,
                        const TScriptKeys& more = {})
{
    // The `more` keys follow the four fixed ones, such as delmethod for payment methods.
    const QString address = ScriptAddress(
        QStringLiteral("qx3admin/getShippingInfo.php"),
        TScriptKeys{{QStringLiteral("labid"), QString::number(Individualization().LabId())},
                    {QStringLiteral("task"), task},
                    {QStringLiteral("sourceid"), QString::number(source)},
                    {QStringLiteral("destid"), QString::number(destination)}}
            + more);
    const QString file =
        QDir(DataFolder(QStringLiteral("net"))).filePath(QStringLiteral("update.inf"));
    // The script's answer is written to update.inf and then read back from that file.
    AskLab(kind, [&] { SendRequestFile(address, file); });
    QFile saved(file);
    const QByteArray answer =
        saved.open(QIODevice::ReadOnly) ? saved.read(MaxScriptAnswerBytes + 1) : QByteArray();
    // An answer that is only "<error>", ignoring surrounding whitespace and case, throws with the
    // same kind that was passed to AskLab.
    if (answer.trimmed().compare("<error>", Qt::CaseInsensitive) == 0)
        throw EInternetConnectionException(kind);
    if (answer.size() > MaxScriptAnswerBytes)
        throw EXMLParseException(4);
    return answer;
}

std::unique_ptr<TDeliveryMethodManager> DeliveryMethods;
std::unique_ptr<TPaymentMethodManager> PaymentMethods;

} // namespace

void TDeliveryMethodManager::Load(int source, int destination, double weight, double goodsTotal,
                                  const TFeeList& fees)
{
    QByteArray answer;
    if (UsesOrderService()) {
        AskLab(3, [&] {
            answer = ToAnsi(QX4Manager().GetDeliveryMethods(QString::number(source),
                                                            QString::number(destination), QString(),
                                                            weight, goodsTotal));
        });
    } else {
        answer = ShippingInfo(3, QStringLiteral("deliverymethods"), source, destination);
    }
    // The parsed list replaces the previous methods completely.
    Methods = ParseDeliveryMethods(answer, fees);
    // True also when the list is empty.
    NoPickupMethod = std::none_of(Methods.begin(), Methods.end(), [](const TDeliveryMethod& m) {
        return m.Kind == TDeliveryMethod::PickupKind;
    });
    // Source, destination and weight are remembered; goodsTotal is not.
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
    // The first pickup method is the default; otherwise index 0 is used, or -1 when there are no
    // methods.
    for (int i = 0; i < Methods.size(); ++i)
        if (Methods[i].Kind == TDeliveryMethod::PickupKind)
            return i;
    return Methods.isEmpty() ? -1 : 0;
}

bool TPaymentMethodManager::NeedsReload(int source, int destination, int deliveryMethod) const
{
    // A reload is needed when it was flagged, when nothing is loaded, or when any of the three
    // parameters changed since the last Load.
    return Reload || Methods.isEmpty() || source != LastSource || destination != LastDestination
           || deliveryMethod != LastDeliveryMethod;
}

void TPaymentMethodManager::Load(int source, int destination, int deliveryMethod,
                                 const TFeeList& fees)
{
    QByteArray answer;
    if (UsesOrderService()) {
        AskLab(4, [&] {
            answer = ToAnsi(QX4Manager().GetPaymentMethods(QString::number(source),
                                                           QString::number(destination), QString(),
                                                           QString::number(deliveryMethod)));
        });
    } else {
        answer = ShippingInfo(4, QStringLiteral("paymentmethods"), source, destination,
                              {{QStringLiteral("delmethod"), QString::number(deliveryMethod)}});
    }
    Methods = ParsePaymentMethods(answer, fees);
    // True when no method takes data, and also when the list is empty.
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
    // Created on first access; ResetDeliveryMethodManager drops it, so the next call starts with
    // an empty manager.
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
    // Same lifetime as the delivery manager: created on first access and dropped by
    // ResetPaymentMethodManager.
    if (!PaymentMethods)
        PaymentMethods = std::make_unique<TPaymentMethodManager>();
    return *PaymentMethods;
}

void ResetPaymentMethodManager()
{
    PaymentMethods.reset();
}

} // namespace ovo
