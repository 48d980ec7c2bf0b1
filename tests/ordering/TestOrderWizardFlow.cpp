#include "ordering/UOrderWizardFlow.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

using namespace ovo;

namespace {

struct TFlowCase {
    const char* Name;
    TWizardSwitches Switches;
    std::vector<int> Presses; // what each page shown answers, in turn
    const char* Visited;      // page and the direction it was entered from: ">" forward
};

void PrintTo(const TFlowCase& c, std::ostream* os)
{
    *os << c.Name;
}

class WizardFlow : public ::testing::TestWithParam<TFlowCase> {};

TEST_P(WizardFlow, PagesFollowTheResultsAndTheDealersSwitches)
{
    const TFlowCase& c = GetParam();
    QStringList visited;
    size_t press = 0;
    RunPageLoop(
        [&](int page, TPageDirection direction) {
            visited.append(QString::number(page) + (direction == Forward ? u'>' : u'<'));
            // A page asked more often than the customer pressed closes the wizard.
            return press < c.Presses.size() ? c.Presses[press++] : int(CloseWizardResult);
        },
        c.Switches);
    EXPECT_EQ(visited.join(u' ').toStdString(), c.Visited);
    EXPECT_EQ(press, c.Presses.size()) << "every press was used";
}

constexpr TWizardSwitches Plain{false, true, 1};
constexpr TWizardSwitches NoCd{false, false, 1};
constexpr TWizardSwitches NoTerms{false, true, 0};
constexpr TWizardSwitches NoTermsNoCd{false, false, 0};
constexpr TWizardSwitches Pro{true, true, 3};
constexpr TWizardSwitches ProNoCd{true, false, 3};

INSTANTIATE_TEST_SUITE_P(
    Switches, WizardFlow,
    ::testing::Values(
        // The customer ticks the separate delivery address and goes through.
        TFlowCase{"everyPage", Plain, {1, 1, 1, 1, 1, 1, 1}, "0> 1> 2> 3> 4> 5> 6>"},
        // Without it the delivery page is passed over both ways.
        TFlowCase{"noSeparateDelivery", Plain, {10, 11, 10, 1, 1, 1, 1}, "0> 2> 0< 2> 3> 4> 5> 6>"},
        TFlowCase{"backStepByStep", Plain, {1, 1, 1, 2, 2, 2, 3}, "0> 1> 2> 3> 2< 1< 0<"},
        TFlowCase{"noCdOrder", NoCd, {10, 1, 1, 2, 1, 1, 1}, "0> 2> 3> 5> 3< 5> 6>"},
        TFlowCase{"noTerms", NoTerms, {10, 1, 1, 1, 2, 1, 1}, "0> 2> 3> 4> 6> 4< 6>"},
        TFlowCase{"noTermsNoCd", NoTermsNoCd, {10, 1, 1, 2, 1, 1}, "0> 2> 3> 6> 3< 6>"},
        TFlowCase{"proMode", Pro, {1, 2, 10, 1, 1, 1}, "0> 4> 0< 4> 5> 6>"},
        TFlowCase{"proModeNoCd", ProNoCd, {1, 2, 1, 1, 1}, "0> 5> 3< 5> 6>"},
        TFlowCase{"abortOnTheDeliveryPage", Plain, {1, 3}, "0> 1>"},
        TFlowCase{"backOnTheFirstPageStays", Plain, {2, 3}, "0> 0<"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
