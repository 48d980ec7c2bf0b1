#pragma once

#include "ordering/UAddress.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace ovo {

class TPXmlNode;

struct TStateDefinition {
    QString Id;
    QString Name;
};
using TStateList = QList<TStateDefinition>;
// Country id -> its states.
using TStateMap = QHash<QString, TStateList>;

// A country of one of the lab's lists.
class TCountryDefinition {
public:
    virtual ~TCountryDefinition() = default;

    // The children Country, COUNTRYISO2, RegionCode, TargetName, ZipLength, ZipType,
    // AddressType and StateField; unreadable numbers keep their defaults.
    void Read(const TPXmlNode& element);
    TAddressCountry AddressCountry() const;

    int ZipLength = 5;  // 0: any length but not empty; negative: no check
    quint8 ZipType = 2; // 1: digits only
    quint8 AddressType = 1;
    bool HasStates = false; // the state choice is shown
    QString Iso2;
    int Id = 0;
    int RegionCode = 0;
    QString Name;
    TStateList States;
    QString AddressLayout;
};

class TSourceCountry : public TCountryDefinition {};
class TDeliveryCountry : public TCountryDefinition {};
class TAvailableCountry : public TCountryDefinition {};
class TLand : public TCountryDefinition {};

// Every Country element with an ID under `node`: its State children with id and name.
void ReadStates(const TPXmlNode* node, TStateMap& states);

// The source countries of a payment countries answer; EXMLParseException 5 when it lists
// none, 1 when it cannot be read.
QList<TSourceCountry> ParsePaymentCountries(const QByteArray& answer, TStateMap& states);
// The destinations of `source` in a delivery countries answer; EXMLParseException 5 when there
// are none, 2 when it cannot be read.
QList<TDeliveryCountry> ParseDeliveryCountries(const QByteArray& answer, int source,
                                               TStateMap& states);

// The first country with that id; null when there is none.
template <typename Country> const Country* FindLand(const QList<Country>& list, int id)
{
    for (const Country& country : list)
        if (country.Id == id)
            return &country;
    return nullptr;
}

} // namespace ovo
