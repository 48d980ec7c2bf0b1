/*
 * Applies a country's postcode length and state list to an address's controls in one call.
 */
#include "UApplyCountry.h"

#include "ordering/UCountryDefinition.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace ovo {

namespace {

// Postcodes of countries without a fixed length: longer than any real one.
constexpr int FreeZipLength = 12;

} // namespace

void ApplyCountry(const TCountryDefinition* country, QLabel* stateLabel, QComboBox* stateBox,
                  QLineEdit* zipEdit)
{
    // A null country or a length of 0 or less falls back to 12, so a free postcode still has a
    // bound.
    const int length = country && country->ZipLength > 0 ? country->ZipLength : FreeZipLength;
    // The text is cut before the limit is set, e.g. a typed 123456 with a length of 5 becomes
    // 12345.
    zipEdit->setText(zipEdit->text().left(length));
    zipEdit->setMaxLength(length);

    const bool states = country && country->HasStates;
    stateLabel->setVisible(states);
    stateBox->setVisible(states);
    // Read before clear so that a state index still inside the new list stays chosen; otherwise
    // the first state is chosen.
    const int previous = stateBox->currentIndex();
    stateBox->clear();
    if (!states)
        return;
    for (const TStateDefinition& state : country->States)
        stateBox->addItem(state.Name, state.Id);
    stateBox->setCurrentIndex(previous >= 0 && previous < stateBox->count() ? previous : 0);
}

} // namespace ovo
