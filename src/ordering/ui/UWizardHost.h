#pragma once

#include "ordering/UOrderWizardData.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace ovo {

class TFeeList;
class TOrderList;
struct TSettings;
struct TTransmissionOrder;

// What the main window lends the order wizard: its order, its prices and what it does after an
// order. Unset hooks do nothing.
struct TWizardHost {
    QWidget* Window = nullptr; // the pages' parent
    TSettings* Settings = nullptr;
    TOrderList* ItemList = nullptr;
    TFeeList* Fees = nullptr; // the main window's; the country list refreshes it
    // The shop the main window remembers for pickup prices; the shipping page updates it.
    TWizardShop* Shop = nullptr;
    bool PickupPriceMode = false;
    std::function<QString(double)> Money; // the main window's money format
    double Weight = 0;                    // of the goods, for the delivery methods
    std::function<double()> GoodsTotal;
    // Everything of the order but the wizard's entries: items, formats, fees, voucher ...
    std::function<void(TTransmissionOrder&)> FillOrder;
    int AfterOrderOption = 1; // 1 keep the pictures, 2 remove them, else ask
    std::function<void()> RemovePictures;
    std::function<void()> ShowOrderStore;
    std::function<QStringList()> CdWriters; // the disc writers found; none: no disc orders
    std::function<void()> MethodsChanged;   // the price panel shows the chosen methods' costs
};

} // namespace ovo
