// The step rule both solvers run: renormalization, the selection scan and
// choice, on plain arrays.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "dynamics/step_rule.h"

namespace {

using test_bits::inf;
using test_bits::nan;

// Passed where no step precedes the scan, so the shares are read as the test sets them.
const pending_step nothing_pending{-1, 0, 0, 0};

TEST(NormalizePopulation, ClearsNegativeAndNaNKeepsMinusZero)
{
    // Once -1 and NaN count as 0 the sum is 8, giving 2/8 = 0.25 and 6/8 = 0.75; the bitwise
    // comparison tells -0.0 from 0.
    std::vector<double> p = {-1, nan, -0.0, 2, 6};
    normalize_population(p.data(), 5);
    expect_bits(p, {0, 0, -0.0, 0.25, 0.75});
}

TEST(SelectionScan, EmptyPopulationGivesNoStrategy)
{
    const scan_result scan = scan_and_mean(nullptr, nullptr, 0, nothing_pending);
    // Start values that differ from the expected -inf and -1, so the checks pass only if
    // choose_strategy writes both.
    double g = 0;
    std::int32_t d = 7;
    choose_strategy(scan, &g, &d);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(g, -inf);
    EXPECT_EQ(bits(scan.s), bits(0.0));
    EXPECT_EQ(bits(equilibrium_error(nullptr, nullptr, scan.s, 0)), bits(0.0));
}

TEST(SelectionScan, NaNPayoffsAreNeverTaken)
{
    // NaN comes first because comparisons with it are false: a scan seeded from y[0] would never
    // move on to index 1.
    const std::vector<double> y = {nan, 1, nan};
    std::vector<double> x = {0.5, 0.5, 0};
    const scan_result scan = scan_and_mean(y.data(), x.data(), 3, nothing_pending);
    EXPECT_EQ(scan.hi_index, 1);
    EXPECT_EQ(scan.lo_index, 1);
}

TEST(SelectionScan, StoresThePendingStepFirst)
{
    // The pending step (f = 0.5 toward vertex 2, x_2 = 0.5 + 0.5*0 = 0.5)
    // moves (0.5, 0.5, 0) to (0.25, 0.25, 0.5) before the scan reads it.
    std::vector<double> x = {0.5, 0.5, 0};
    const std::vector<double> y = {1, 2, 3};
    pending_step step = make_step(x.data(), 2, 0.5, false);
    // The payoffs go in as a temporary copy, which keeps y intact for the scan below.
    error_and_step(x.data(), std::vector<double>(y).data(), 3, 0.0, &step, nullptr, 0.5);
    const scan_result scan = scan_and_mean(y.data(), x.data(), 3, step);
    expect_bits(x, {0.25, 0.25, 0.5});
    // 0.25*1 + 0.25*2 + 0.5*3 = 2.25; the shares before the step would give 1.5.
    EXPECT_EQ(bits(scan.s), bits(2.25));
    EXPECT_EQ(scan.hi_index, 2);
    EXPECT_EQ(scan.lo_index, 0);
}

}  // namespace
