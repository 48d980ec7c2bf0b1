#pragma once

#include "catalogue/UPriceCalculation.h"

#include <QString>

namespace ovo {

// A country as a wizard page has it: one of the list, or typed in.
struct TWizardCountry {
    bool Chosen = false; // from the country list
    QString Name;
    QString Iso2;
    int Id = 0;
    QString Typed; // without a choice
};

// The fields of the customer page or of the delivery page.
struct TWizardAddress {
    QString Gender, Name, FirstName, Company;
    QString Address1, Address2, Address3;
    QString Phone, Zip, City, Email, State;
    int StateId = 0;
    TWizardCountry Country;
};

// The pickup shop the main window chose.
struct TWizardShop {
    int Number = 0; // below 1: none chosen
    QString Id;
    QString AddressText;
    QString Title, Name, AddressLine1, AddressLine2, AddressLine3, Zip, City, Email, Phone, Fax;
    QString Land, State;
    int LandId = 0, StateId = 0;
};

// A chosen delivery or payment method as the transmission sends it.
struct TWizardMethod {
    static constexpr int PickupKind = 2;      // delivery: collected at a shop
    static constexpr int DirectDebitKind = 3; // payment

    QString Id;
    QString Name;
    int Kind = 0;
    TMethodCost Charge;         // what it adds to this order; nothing billed at 0
    bool TakesCardData = false; // payment: card holder, number and so on
};

struct TWizardCard {
    QString Holder, Number, Csc, Institute;
    int IssueMonth = 0, IssueYear = 0;
    int ExpiryMonth = 0, ExpiryYear = 0;
};

struct TWizardAccount {
    QString Holder, Number, Bank, BankCode;
};

// What the order wizard's pages hold once the customer finished them; the transmission reads
// it and nothing else of the wizard.
struct TOrderWizardData {
    TWizardAddress Customer;
    bool AlternateDelivery = false; // a separate delivery address
    TWizardAddress Delivery;
    TWizardShop Shop;
    TWizardMethod DeliveryMethod;
    TWizardMethod PaymentMethod;
    TWizardCard Card;
    TWizardAccount Account;
    bool EraseCd = false; // CD orders: the disc is erased first
};

} // namespace ovo
