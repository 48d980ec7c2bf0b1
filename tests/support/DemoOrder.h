#pragma once

#include "catalogue/UNodeStructure.h"
#include "ordering/UOrderWizardData.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace ovo::test {

// The customer every test order is sent for: umlauts in name, street and city.
TWizardAddress DemoCustomer();

// An order item of the picture in that format of the loaded catalogue, its size read from
// the file.
std::unique_ptr<TNodeStructure> DemoItem(const QString& path, const QString& formatKey, int copies);

// An order file for ovo-order of the demo customer, by parcel, paid by invoice.
QJsonObject DemoOrderJson(const QJsonArray& pictures);

} // namespace ovo::test
