#pragma once

#include "ordering/UOrderWizardData.h"

namespace ovo::test {

// The customer every test order is sent for: umlauts in name, street and city.
TWizardAddress DemoCustomer();

} // namespace ovo::test
