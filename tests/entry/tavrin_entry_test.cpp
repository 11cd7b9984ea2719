// The tavrin entry point through the stand-alone harness.
#include <gtest/gtest.h>

#include "bits.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "harness.h"

// Runs the entry point on a two-strategy game whose single step is known exactly, and compares the
// step count, error and population with fixed values. Most calls start from swap_game, and
// expect_outputs checks the three outputs of those that should succeed. The remaining tests cover
// argument counts, odd shapes of x and of the scalars, and malformed arguments, where the
// identifier or message is checked instead. The harness is reset after each test, so arrays are
// built inside the test that uses them.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

class TavrinEntry : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }

    // A = (0 1; 1 0), x = (0.75, 0.25): one raise step to (0.5, 0.5).
    std::vector<const mxArray*> swap_game(double toll, double max_iters)
    {
        return {make_doubles(2, 2, {0, 1, 1, 0}), make_row({0.75, 0.25}), make_scalar(toll),
                make_scalar(max_iters)};
    }

    // Checks the three outputs of an accepted call.
    void expect_outputs(const call_result& r, double iters, double err, const std::vector<double>& pop)
    {
        ASSERT_FALSE(r.failed) << r.message;
        ASSERT_GE(r.outputs.size(), 3u);
        // Values are compared through bits, with no tolerance, so the expected numbers must be
        // exact doubles.
        EXPECT_EQ(bits(values_of(r.outputs[0]).at(0)), bits(iters));
        EXPECT_EQ(bits(values_of(r.outputs[1]).at(0)), bits(err));
        EXPECT_EQ(rows_of(r.outputs[2]), 1u);
        const std::vector<double> got = values_of(r.outputs[2]);
        ASSERT_EQ(got.size(), pop.size());
        for (std::size_t k = 0; k < pop.size(); ++k) EXPECT_EQ(bits(got[k]), bits(pop[k])) << k;
    }
};

TEST_F(TavrinEntry, CountsAreCheckedInOrder)
{
    const std::vector<const mxArray*> four = swap_game(1e-6, 10);
    // Copies the first three pointers, not the arrays, so the lists share their arguments.
    const std::vector<const mxArray*> three(four.begin(), four.begin() + 3);
    std::vector<const mxArray*> five = four;
    five.push_back(make_scalar(1));
    const char* usage = "Usage: [iters err pop] = tavrin(A, x, toll, max_iters).";
    // The calls with three or five arguments and four outputs expect the usage text, which fixes
    // the order: the argument count is checked before the output count.
    const struct {
        std::vector<const mxArray*> args;
        int nlhs;
        const char* message;
    } cases[] = {
        {three, 1, usage}, {five, 1, usage}, {three, 4, usage}, {five, 4, usage}, {{}, 0, usage},
        {four, 4, "Too many output arguments."},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, c.nlhs, c.args);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(TavrinEntry, WorkedExamples)
{
    // The first step reaches (0.5, 0.5), where the error is 0, so the run ends after one step
    // although ten are allowed.
    expect_outputs(harness_call(mexFunction, 3, swap_game(1e-6, 10)), 1, 0, {0.5, 0.5});
    // Ended by the cap: err is the error before the step.
    expect_outputs(harness_call(mexFunction, 3, swap_game(1e-6, 1)), 1, 0x1.4p-3, {0.5, 0.5});
}

TEST_F(TavrinEntry, EveryOutputCountGetsItsSlotsOnly)
{
    for (int nlhs = 0; nlhs <= 3; ++nlhs) {
        const call_result r = harness_call(mexFunction, nlhs, swap_game(1e-6, 10));
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_FALSE(r.slots_overrun) << nlhs;
        EXPECT_EQ(r.leaked, 0) << nlhs;
        EXPECT_FALSE(r.arguments_changed);
        // Holds for nlhs = 0 as well: the step count is returned even when no output is asked for.
        ASSERT_NE(r.outputs[0], nullptr);
        EXPECT_EQ(values_of(r.outputs[0]).at(0), 1.0);
    }
}

TEST_F(TavrinEntry, MaxItersIsTruncated)
{
    // toll = 0 keeps stepping, so the count shows the cap.
    expect_outputs(harness_call(mexFunction, 3, swap_game(0, 2.9)), 2, 0, {0.5, 0.5});
    // None of these caps allows a step: -0.5 is cut to 0, and 1e10, too large for a 32-bit int, is
    // not lowered to the largest cap. With no step taken, err stays at DBL_MAX and x comes back as
    // given.
    for (double cap : {-0.5, 1e10, nan, -std::numeric_limits<double>::infinity()}) {
        expect_outputs(harness_call(mexFunction, 3, swap_game(1e-6, cap)), 0, DBL_MAX, {0.75, 0.25});
    }
}

TEST_F(TavrinEntry, LongerScalarsUseTheirFirstElement)
{
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(2, 2, {0, 1, 1, 0}), make_row({0.75, 0.25}),
                                        make_row({1e-6, 5}), make_row({1, 9, 9})});
    // The error 0x1.4p-3 = 0.15625 shows that the cap was 1; a cap of 9 would have ended with
    // error 0, as in the worked example.
    expect_outputs(r, 1, 0x1.4p-3, {0.5, 0.5});
}

TEST_F(TavrinEntry, ColumnAndEmptyPopulations)
{
    // A column x has one column: n = 1, and only its first value is used.
    expect_outputs(harness_call(mexFunction, 3,
                                {make_doubles(1, 1, {4}), make_doubles(2, 1, {0.3, 0.7}), make_scalar(1e-6),
                                 make_scalar(10)}),
                   0, 0, {1});
    // A 1-by-0 x is a valid game with n = 0, unlike the 0-by-2 x that is rejected below.
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(0, 0, {}), make_doubles(1, 0, {}), make_scalar(1e-3),
                                        make_scalar(10)});
    expect_outputs(r, 0, 0, {});
    EXPECT_EQ(cols_of(r.outputs[2]), 0u);
}

TEST_F(TavrinEntry, ArgumentXIsLeftUnchanged)
{
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(2, 2, {0, 1, 1, 0}), make_row({3, -1}), make_scalar(1e-6),
                                        make_scalar(0)});
    // (3, -1) becomes (1, 0) even with a cap of 0, so the population is altered before any step.
    // That work must be done on a copy, or the caller's x would change.
    expect_outputs(r, 0, DBL_MAX, {1, 0});
    EXPECT_FALSE(r.arguments_changed);
}

TEST_F(TavrinEntry, MalformedArgumentsAreRejected)
{
    const mxArray* A = make_doubles(2, 2, {0, 1, 1, 0});
    const mxArray* x = make_row({0.75, 0.25});
    const mxArray* toll = make_scalar(1e-6);
    const mxArray* cap = make_scalar(10);
    // Each row spoils one argument and keeps the others valid, so the identifier can come from
    // that argument alone. For shortA, x has two columns and needs 2 * 2 = 4 values, while A holds
    // 3 or none.
    const struct {
        std::vector<const mxArray*> args;
        const char* id;
    } cases[] = {
        {{make_array(mxINT32_CLASS, 2, 2), x, toll, cap}, "tavrin:invalidA"},
        {{make_array(mxDOUBLE_CLASS, 2, 2, true), x, toll, cap}, "tavrin:invalidA"},
        {{make_array(mxDOUBLE_CLASS, 2, 2, false, true), x, toll, cap}, "tavrin:invalidA"},
        {{A, make_array(mxSINGLE_CLASS, 1, 2), toll, cap}, "tavrin:invalidX"},
        {{A, make_array(mxDOUBLE_CLASS, 1, 2, true), toll, cap}, "tavrin:invalidX"},
        {{A, make_doubles(0, 2, {}), toll, cap}, "tavrin:invalidX"},
        {{make_doubles(1, 3, {0, 1, 1}), x, toll, cap}, "tavrin:shortA"},
        {{make_doubles(0, 0, {}), x, toll, cap}, "tavrin:shortA"},
        {{A, x, make_doubles(0, 0, {}), cap}, "tavrin:invalidToll"},
        {{A, x, make_array(mxCHAR_CLASS, 1, 1), cap}, "tavrin:invalidToll"},
        {{A, x, toll, make_doubles(1, 0, {})}, "tavrin:invalidMaxIters"},
        {{A, x, toll, make_array(mxINT32_CLASS, 1, 1)}, "tavrin:invalidMaxIters"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, 3, c.args);
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(r.leaked, 0);
    }
}

}  // namespace
