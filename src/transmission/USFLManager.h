#pragma once

#include "ordering/UAddress.h"
#include "ordering/UCountryDefinition.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ovo {

// The store front locator: where a customer may have the order sent or pick it up.
class TSFLManager {
public:
    enum : int { MailRetrieval = 1, PickupRetrieval = 2 };

    // Once: the countries that have store fronts, kept as "sf-land.xml" in the folder "tmp".
    // A failing request leaves the list empty, so that every country is offered.
    void LoadStoreFrontCountries();
    // "land.xml" of the folder "net", asked from the lab when there is none; false when
    // neither gives a list.
    bool LoadCountries();
    // The countries of the list that also have store fronts; all when none is known to have.
    QList<TLand> OfferedCountries() const;
    // Asks the lab (country -1: any) and keeps what it found; false when the request failed
    // or found nothing.
    bool Search(int retrieval, int country, const QString& city, const QString& zip);
    // The store fronts of an answer, or their pickup points for result type 1, by name.
    void ReadStoreFronts(const QByteArray& answer);
    // Takes the store front at `index` of the found ones and ends the locator as chosen.
    bool Choose(int index);

    QList<TLand> Countries;
    QList<TLand> StoreFrontCountries;
    QList<TStoreFrontAddress> StoreFronts;
    TStoreFrontAddress ChosenStoreFront;
    QString VendorId; // of the chosen store front
    int Retrieval = MailRetrieval;
    bool Cancelled = false;
    bool Chosen = false;

private:
    bool StoreFrontCountriesLoaded = false;
};

TSFLManager& SFLManager();
void ResetSFLManager();

} // namespace ovo
