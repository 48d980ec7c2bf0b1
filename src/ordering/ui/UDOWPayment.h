#pragma once

#include "UDOWBasic.h"

#include "ordering/UPaymentMethod.h"

#include <QList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace ovo {

// The payment page: the method and, for the methods that need them, the card or the bank
// account. Card fields are named "cc..." so that they never reach the settings tree.
class TDOWPayment : public TDOWBasic {
    Q_OBJECT
public:
    TDOWPayment(TOrderWizardData& data, TWizardHost& host, QWidget* parent = nullptr);

    // Passes on without showing when the one method offered asks for nothing.
    int ShowPage(int direction) override;

    // For a dealer whose wizard remembers nothing: empty card and bank fields, first entries.
    void ClearEntries();
    // Card number and security code belong to one order only.
    void ForgetCard();

    QComboBox* cbPaymentMethod;
    QLabel* lblHintText;

    QGroupBox* PropEdCC;
    QLineEdit* ccName;
    QLineEdit* ccNumber;
    QLineEdit* ccBank;
    QLineEdit* ccCSC;
    QComboBox* ccExpMonth;
    QComboBox* ccExpYear;
    QComboBox* ccIssueMonth;
    QComboBox* ccIssueYear;

    QGroupBox* PropEdLastSchrift;
    QLineEdit* lastSchriftAccountNameEdt;
    QLineEdit* lastSchriftAccountEdt;
    QLineEdit* lastSchriftBLZEdt;
    QLineEdit* lastSchriftBankEdt;

protected:
    void ShowEntries() override;
    void NextClick() override;
    void StoreData() override;

private:
    QWidget* BuildCardPanel();
    QWidget* BuildDebitPanel();
    // The methods for the countries and the delivery method chosen so far, asked anew only
    // when one of them changed.
    void LoadMethods();
    void FillMethods();
    void MethodChanged();
    const TPaymentMethod* Chosen() const;
    bool CheckEntries();

    QList<TPaymentMethod> Offered; // in the order of cbPaymentMethod
    QList<QWidget*> CscControls;
    QList<QWidget*> IssueControls;
};

} // namespace ovo
