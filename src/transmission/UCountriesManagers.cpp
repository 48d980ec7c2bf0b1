/*
 * Loads the payment and delivery country lists that the order service answers with, each answer
 * saved as a file in the "net" data folder. Each Load asks the lab through AskLab and then parses
 * the saved file. One manager of each kind is made on first use; a Reset drops it, so the next
 * call makes a new, empty one.
 */
#include "UCountriesManagers.h"

#include "catalogue/UFees.h"
#include "platform/UFolders.h"
#include "transmission/UQX4.h"
#include "transmission/UWizardRequest.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace ovo {

namespace {

QString NetFile(const QString& name)
{
    return QDir(DataFolder(QStringLiteral("net"))).filePath(name);
}

QByteArray ReadAnswer(const QString& file)
{
    QFile answer(file);
    // A file that cannot be opened gives an empty array, which is passed to the parser as it is.
    return answer.open(QIODevice::ReadOnly) ? answer.readAll() : QByteArray();
}

template <typename Country> QStringList CountryNames(const QList<Country>& countries)
{
    QStringList names;
    for (const Country& country : countries)
        names.append(country.Name);
    return names;
}

std::unique_ptr<TPaymentCountriesManager> PaymentCountries;
std::unique_ptr<TDeliveryCountriesManager> DeliveryCountries;

} // namespace

void TPaymentCountriesManager::Load(TFeeList* fees)
{
    // Only std::exception is caught here, so the country request below still runs when the fees
    // cannot be refreshed.
    try {
        QX4Manager().GetFees(QString(), TFeeList::FeesFileName());
        if (fees)
            fees->LoadFees();
    } catch (const std::exception&) {
        // The fees of the last update still price the methods.
    }
    const QString file = NetFile(QStringLiteral("pc.xml"));
    AskLab(1, [&] { QX4Manager().GetPaymentCountries(file, QString()); });
    // States are parsed into a local map and assigned after Countries, so a parse that throws
    // leaves both members unchanged.
    TStateMap states;
    Countries = ParsePaymentCountries(ReadAnswer(file), states);
    States = states;
    Reload = false;
}

QStringList TPaymentCountriesManager::Names() const
{
    return CountryNames(Countries);
}

void TDeliveryCountriesManager::Load(int source)
{
    const QString file = NetFile(QStringLiteral("dc.xml"));
    AskLab(2, [&] { QX4Manager().GetDeliveryCountries(file, QString::number(source), QString()); });
    TStateMap states;
    Countries = ParseDeliveryCountries(ReadAnswer(file), source, states);
    States = states;
    // Recording the source makes NeedsReload(source) false for the same source until Reload is
    // set.
    LastSource = source;
    Reload = false;
}

QStringList TDeliveryCountriesManager::Names() const
{
    return CountryNames(Countries);
}

TPaymentCountriesManager& PaymentCountriesManager()
{
    if (!PaymentCountries)
        PaymentCountries = std::make_unique<TPaymentCountriesManager>();
    return *PaymentCountries;
}

void ResetPaymentCountriesManager()
{
    PaymentCountries.reset();
}

TDeliveryCountriesManager& DeliveryCountriesManager()
{
    if (!DeliveryCountries)
        DeliveryCountries = std::make_unique<TDeliveryCountriesManager>();
    return *DeliveryCountries;
}

void ResetDeliveryCountriesManager()
{
    DeliveryCountries.reset();
}

} // namespace ovo
