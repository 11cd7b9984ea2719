// The solver calls worth a warning: step caps that truncate to nothing,
// starts with no positive share, and classify_run's reading of a finished
// run.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <vector>

#include "dynamics/run_outcome.h"

namespace {

using test_bits::inf;
using test_bits::nan;

// Table-driven checks of three small functions: two look at a call's inputs, the step cap and the
// starting shares, and classify_run looks at the numbers a run left behind. In the tables each row
// holds the inputs and the expected answer, so a new case is a new row. The last check passes a
// null payoff array to prove which answers are reached without reading it.
TEST(StepCapOutOfRange, NaNInfinityAndBeyond32Bits)
{
    struct cap_case {
        double max_iters;
        bool out_of_range;
    };
    // The limit applies to the truncated cap: 2147483647.9 becomes 2147483647 and fits, while
    // 2147483648 is the first value that does not. Caps below zero, down to -inf, are not
    // reported.
    const cap_case cases[] = {
        {nan, true},          {inf, true},         {2147483648.0, true}, {1e300, true},
        {2147483647.0, false}, {2147483647.9, false}, {1.0, false},       {0.0, false},
        {-1.0, false},        {-inf, false},
    };
    for (const cap_case& c : cases) {
        EXPECT_EQ(step_cap_out_of_range(c.max_iters), c.out_of_range) << std::hexfloat << c.max_iters;
    }
}

TEST(NoPositiveShare, NoneAboveZero)
{
    struct share_case {
        std::vector<double> x;
        bool none_positive;
    };
    // NaN and -0.0 do not count as positive, but a NaN does not end the search either: {nan, inf}
    // still has a positive share. The smallest subnormal, 0x1p-1074, is enough.
    const share_case cases[] = {
        {{0.0, -1.0}, true},
        {{-0.0, nan, -inf}, true},
        {{0.0}, true},
        {{0.0, 0x1p-1074}, false},
        {{nan, inf}, false},
        {{}, false},  // no shares: nothing to normalize
    };
    for (const share_case& c : cases) {
        EXPECT_EQ(no_positive_share(c.x.data(), static_cast<std::int32_t>(c.x.size())), c.none_positive);
    }
}

struct run_case {
    const char* name;
    std::int32_t max_iters;
    double iters, err;
    std::int32_t n;
    bool unnormalizable;
    std::vector<double> payoffs;
    run_outcome outcome;
};

// The rows fix an order of precedence. A cap of zero or less is meaningful whatever the error;
// then a NaN error is non_finite unless the start could not be normalized. zero_payoff needs
// everything at once: no step, error exactly 0, more than one strategy, and payoffs that all equal
// zero, where -0.0 counts and NaN does not.
const std::vector<run_case> run_cases = {
    {"a run with steps", 100, 3, 0x1p-20, 3, false, {0, 1, 1, 0}, run_outcome::meaningful},
    {"NaN error", 100, 2, nan, 3, false, {0, 1, 1, 0}, run_outcome::non_finite},
    {"NaN error with no step", 100, 0, nan, 3, false, {0, 0}, run_outcome::non_finite},
    {"NaN error from an unnormalizable start", 100, 0, nan, 3, true, {0, 1}, run_outcome::meaningful},
    {"no step cap: NaN error says nothing", 0, 0, nan, 3, false, {0, 0}, run_outcome::meaningful},
    {"no step cap: zero payoffs say nothing", 0, 0, 0, 3, false, {0, 0}, run_outcome::meaningful},
    {"negative cap", -5, 0, 0, 3, false, {0, 0}, run_outcome::meaningful},
    {"zero payoffs, no step", 100, 0, 0, 2, false, {0, -0.0, 0, 0}, run_outcome::zero_payoff},
    {"no payoffs stored, no step", 100, 0, 0, 5, false, {}, run_outcome::zero_payoff},
    {"a cap of one step", 1, 0, 0, 2, false, {0, 0}, run_outcome::zero_payoff},
    {"one strategy never steps", 100, 0, 0, 1, false, {0}, run_outcome::meaningful},
    {"a nonzero payoff, no step", 100, 0, 0, 2, false, {0, 0x1p-1074}, run_outcome::meaningful},
    {"a negative payoff, no step", 100, 0, 0, 2, false, {-1, 0}, run_outcome::meaningful},
    {"a NaN payoff is not zero", 100, 0, 0, 2, false, {0, nan}, run_outcome::meaningful},
    {"zero payoffs after a step", 100, 1, 0, 2, false, {0, 0}, run_outcome::meaningful},
    {"zero payoffs, nonzero error", 100, 0, 0.5, 2, false, {0, 0}, run_outcome::meaningful},
    {"an infinite error after steps", 100, 4, inf, 2, false, {1, 1}, run_outcome::meaningful},
};

TEST(ClassifyRun, EveryCase)
{
    for (const run_case& c : run_cases) {
        SCOPED_TRACE(c.name);
        const run_outcome r = classify_run(c.max_iters, c.iters, c.err, c.n, c.unnormalizable, c.payoffs.data(),
                                           static_cast<std::int64_t>(c.payoffs.size()));
        // Compared as integers so that a failure prints the two values.
        EXPECT_EQ(static_cast<int>(r), static_cast<int>(c.outcome));
    }
}

// The payoffs are read only for a run that took no step from a finite
// start: a null array is never touched otherwise.
TEST(ClassifyRun, PayoffsReadOnlyForARunWithoutAStep)
{
    // The length claims 1000 payoffs, so reading even one would dereference null. The three calls
    // are settled by a step taken, a NaN error and a single strategy.
    EXPECT_EQ(static_cast<int>(classify_run(100, 2, 0, 3, false, nullptr, 1000)),
              static_cast<int>(run_outcome::meaningful));
    EXPECT_EQ(static_cast<int>(classify_run(100, 0, nan, 3, false, nullptr, 1000)),
              static_cast<int>(run_outcome::non_finite));
    EXPECT_EQ(static_cast<int>(classify_run(100, 0, 0, 1, false, nullptr, 1000)),
              static_cast<int>(run_outcome::meaningful));
}

}  // namespace
