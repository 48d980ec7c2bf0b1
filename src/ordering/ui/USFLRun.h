#pragma once

class QWidget;

namespace ovo {

class TSFLManager;

// The store front locator with the customer: where the order goes, the dealers found there,
// one of them taken. True when a store front was chosen (the manager's Chosen); abort in the
// first dialog leaves the manager Cancelled.
bool RunStoreFrontLocator(TSFLManager& manager, QWidget* parent = nullptr);

} // namespace ovo
