#pragma once

#include "Answers.h"

namespace ovo::labd {

class TFormBody;
class TOrderInbox;
class TRequestDocument;

// The order requests: TANs, the order's documents kept in the inbox, its state.
// `script` without its folder ("openOrder").
TAnswer OrderRequest(const QString& script, const TRequestDocument& document, TOrderInbox& inbox);
// The price calculation: a manifest in its own part, the TAN in a field.
TAnswer CalcRequest(const TFormBody& form);

} // namespace ovo::labd
