#pragma once

#include "ordering/UOrderWizardData.h"

#include <cstdio>
#include <optional>

namespace ovo {

// Asks for the card at a terminal: holder, number and code without echo, expiry. Nothing of it
// is stored; none when the input ends.
std::optional<TWizardCard> PromptCard(std::FILE* in, std::FILE* out);

} // namespace ovo
