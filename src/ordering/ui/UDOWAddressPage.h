#pragma once

#include "UDOWBasic.h"

#include <QList>

class QComboBox;
class QFormLayout;
class QLineEdit;

namespace ovo {

class TCountryDefinition;

// The fields an address page shares: the customer's and the separate delivery address.
class TDOWAddressPage : public TDOWBasic {
    Q_OBJECT
public:
    QComboBox* GenderEdt;
    QLineEdit* NameEdt;
    QLineEdit* FirstNameEdt;
    QLineEdit* CompanyEdt;
    QLineEdit* Address1Edt;
    QLineEdit* Address2Edt;
    QLineEdit* Address3Edt;
    QLineEdit* ZipEdt;
    QLineEdit* CityEdt;
    QComboBox* LandEdt;
    QLabel* StateLbl;
    QComboBox* StateEdt;
    QLineEdit* EMailEdt; // the customer's page only
    QLineEdit* PhoneEdt;

protected:
    // prefix names the controls ("cust", "del"); stateCaption and stateTag label the states.
    TDOWAddressPage(const char* prefix, bool withEmail, const QString& stateCaption, int stateTag,
                    TOrderWizardData& data, TWizardHost& host, QWidget* parent);

    // Lists the countries by name; without any the box takes typed text.
    void FillCountries(const QList<const TCountryDefinition*>& countries);
    const TCountryDefinition* ChosenCountry() const;
    void ShowEntries() override;
    // The postcode and the states for the chosen country, then the stored state again.
    void CountryChanged();
    // The address check for the chosen country; false keeps the page open.
    bool CheckFields();
    void StoreInto(TWizardAddress& address) const;

    QFormLayout* Form;

private:
    QList<const TCountryDefinition*> Countries;
};

} // namespace ovo
