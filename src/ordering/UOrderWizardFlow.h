#pragma once

#include <functional>

namespace ovo {

// The order wizard's pages, in their row.
enum TWizardPage {
    CustomerPage = 0,
    DeliveryPage = 1,
    ShippingPage = 2,
    PaymentPage = 3,
    TransmissionChoicePage = 4,
    TermsPage = 5,
    TransmissionPage = 6,
};

// What a page answers when it closes.
enum TPageResult {
    NextPageResult = 1,
    PreviousPageResult = 2,
    CloseWizardResult = 3,
    SkipNextResult = 10,     // two pages on
    SkipPreviousResult = 11, // two pages back
};

enum TPageDirection { Forward = 1, Backward = 2 };

// The dealer's switches the row of pages follows.
struct TWizardSwitches {
    bool ProMode = false;      // CS_USEPROMODE
    bool AllowCdOrder = false; // CS_ALLOWCDORDER
    int TermsMode = 0;         // CS_AGBCONFIRMATIONMODE: bit 0 terms, bit 1 data protection
};

// Shows a page coming from that direction and answers its result.
using TShowPage = std::function<int(int page, TPageDirection direction)>;

// The page loop from the customer page on, until a page closes the wizard or the row is done.
void RunPageLoop(const TShowPage& show, const TWizardSwitches& switches);

} // namespace ovo
