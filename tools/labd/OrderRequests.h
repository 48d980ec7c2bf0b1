#pragma once

#include "Answers.h"

namespace ovo::labd {

class TFormBody;
class TOrderInbox;
class TRequestDocument;

// The order requests: TANs, the order's documents kept in the inbox, its state.
// `script` without its folder ("openOrder").
// What the lab turns down on purpose, for the client's tests.
struct TOrderRefusals {
    bool Contingents = false; // every contingent asked for is exhausted
    bool Vouchers = false;    // no voucher is accepted
};

TAnswer OrderRequest(const QString& script, const TRequestDocument& document, TOrderInbox& inbox,
                     const TOrderRefusals& refusals = {});
// The price calculation: a manifest in its own part, the TAN in a field.
TAnswer CalcRequest(const TFormBody& form);

} // namespace ovo::labd
