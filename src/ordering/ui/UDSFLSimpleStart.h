#pragma once

#include "ordering/UCountryDefinition.h"

#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ovo {

// The heading both dialogs of the store front locator open with.
QLabel* LocatorCaption();
// Abort on the left, back and next on the right; next closes with 1, back with 2, abort rejects.
QHBoxLayout* LocatorButtons(QDialog& dialog, QPushButton*& next, QPushButton*& back,
                            QPushButton*& abort);

// First dialog of the store front locator: how the order reaches the customer, and where to
// look for a dealer.
class TDSFLSimpleStart : public QDialog {
    Q_OBJECT
public:
    explicit TDSFLSimpleStart(QWidget* parent = nullptr);

    // Lists the countries and selects the second, the first when there is only one.
    void FillCountries(const QList<TLand>& countries);

    int Retrieval() const; // TSFLManager::MailRetrieval or PickupRetrieval
    int CountryId() const; // -1 without a country
    QString City() const;
    QString Zip() const;

    QLabel* lblCaption;
    QLabel* lblDescription;
    QCheckBox* cbMailorder;
    QCheckBox* cbPickup;
    QComboBox* custLandEdt;
    QLabel* lblState;
    QComboBox* custStateEdt; // the lab finds dealers without a state
    QLineEdit* custZipEdt;
    QLineEdit* custCityEdt;
    QPushButton* btnNext;
    QPushButton* btnBack; // nothing comes before this dialog
    QPushButton* btnAbort;

private:
    QButtonGroup* Retrievals;
    QList<TLand> Countries; // as the box lists them
};

} // namespace ovo
