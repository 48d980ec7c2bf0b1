/*
 * Drives the order wizard's pages in their fixed row. Each page's result moves the index one or
 * two steps, and the dealer's switches reroute that path around pages that do not apply: pro mode
 * jumps from the customer page to the page after payment, without CD orders the transmission
 * choice is skipped, and terms mode 0 skips the terms page. The loop ends when a page closes the
 * wizard or the index passes the transmission page.
 */
#include "UOrderWizardFlow.h"

namespace ovo {

namespace {

int Step(int result)
{
    // Unknown results move nowhere, so the same page is shown again, coming backward.
    switch (result) {
    case SkipNextResult:
        return 2;
    case NextPageResult:
        return 1;
    case PreviousPageResult:
        return -1;
    case SkipPreviousResult:
        return -2;
    default:
        return 0;
    }
}

bool IsForward(int result)
{
    return result == NextPageResult || result == SkipNextResult;
}

} // namespace

void RunPageLoop(const TShowPage& show, const TWizardSwitches& switches)
{
    int page = CustomerPage;
    TPageDirection direction = Forward;
    for (;;) {
        int result = show(page, direction);
        if (result == CloseWizardResult)
            return;
        // Pro mode asks for the address only: the customer page leads to the transmission choice.
        if (switches.ProMode && page == CustomerPage && IsForward(result)) {
            page = PaymentPage;
            result = NextPageResult;
        }
        // Without CD orders there is no transmission choice to make.
        if (page == PaymentPage && result == NextPageResult && !switches.AllowCdOrder)
            page = TransmissionChoicePage;
        // For example, on the payment page with Next and CD orders off, the page is set to 4 above
        // and becomes 5 here; terms mode 0 then moves it on to transmission.
        page += Step(result);
        if (page == TermsPage && switches.TermsMode == 0)
            page = IsForward(result) ? TransmissionPage : TransmissionChoicePage;
        if (switches.ProMode && result == PreviousPageResult && page == PaymentPage)
            page = CustomerPage;
        if (result == PreviousPageResult && page == TransmissionChoicePage
            && !switches.AllowCdOrder)
            page = PaymentPage;
        // Passing the last page finishes the loop, and stepping back before the first page stays
        // on it.
        if (page > TransmissionPage)
            return;
        if (page < CustomerPage)
            page = CustomerPage;
        direction = IsForward(result) ? Forward : Backward;
    }
}

} // namespace ovo
