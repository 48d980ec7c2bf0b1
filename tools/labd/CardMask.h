#pragma once

#include "foundation/PXmlModel.h"

namespace ovo::labd {

// Card data never rests in the lab: below every CARD element, at any depth and in any
// number, each NUMBER keeps only its last four digits and each CSC nothing; their attributes
// and inner elements go as well. True when the document holds a CARD at all.
bool MaskCardData(TPXmlNode& node);
// The same for one field of a card form: the number keeps its last four digits, the code
// nothing.
QString MaskedCardNumber(const QString& number);
inline constexpr char MaskedCsc[] = "***";

} // namespace ovo::labd
