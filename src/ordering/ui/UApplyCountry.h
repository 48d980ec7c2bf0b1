#pragma once

class QComboBox;
class QLabel;
class QLineEdit;

namespace ovo {

class TCountryDefinition;

// Sets up an address's state choice and postcode field for a country: the postcode is cut to
// the country's length, the state choice shows only where the country has states and keeps its
// selection while it is still in range. A null country leaves the postcode free and hides the
// states.
void ApplyCountry(const TCountryDefinition* country, QLabel* stateLabel, QComboBox* stateBox,
                  QLineEdit* zipEdit);

} // namespace ovo
