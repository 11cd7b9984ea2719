// The dense solver on plain arrays, bit for bit.
#include <gtest/gtest.h>

#include "bits.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dense/dense_dynamics.h"
#include "dense/payoff_product.h"
#include "dynamics/step_rule.h"

namespace {

struct dense_case {
    const char* name;
    std::vector<double> A;  // row by row in the solver's reading
    std::vector<double> x;
    double toll;
    std::int32_t max_iters;
    double iters;
    double err;
    std::vector<double> population;
};

const double nan = std::numeric_limits<double>::quiet_NaN();

const dense_case cases[] = {
    {"already at equilibrium", {0, 1, 1, 0}, {1, 1}, 1e-6, 10, 0, 0, {0.5, 0.5}},
    {"one full raise step", {2, 0, 0, 1}, {0.5, 0.5}, 1e-6, 100, 1, 0, {1, 0}},
    {"lower step empties a strategy", {1, 0, 0, 0, 1, 0, 0, 0, 0}, {0.375, 0.375, 0.25}, 1e-6, 100,
     1, 0, {0.5, 0.5, 0}},
    {"cap reached: error from before the step", {0, 1, 1, 0}, {0.75, 0.25}, 1e-6, 1, 1, 0x1.4p-3,
     {0.5, 0.5}},
    {"stop test", {0, 1, 1, 0}, {0.75, 0.25}, 1e-6, 10, 1, 0, {0.5, 0.5}},
    {"zero toll runs to the cap", {0, 1, 1, 0}, {0.75, 0.25}, 0, 3, 3, 0, {0.5, 0.5}},
    {"tie between payoffs goes to the raise", {1, 0, 0, 1}, {0.5, 0.5}, 0, 1, 1, 0, {1, 0}},
    {"tie between up and down goes to the raise", {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0.5, 0.25, 0.25}, 0,
     1, 1, 0x1.8p-3, {1, 0, 0}},
    {"n = 1 with a tolerance", {5}, {3}, 1e-6, 10, 0, 0, {1}},
    {"n = 1 with zero toll", {5}, {3}, 0, 4, 4, 0, {1}},
    {"negative toll acts like its absolute value", {2, 0, 0, 1}, {0.5, 0.5}, -1e-6, 100, 1, 0, {1, 0}},
    {"toll whose square underflows acts like 0", {0, 1, 1, 0}, {0.75, 0.25}, 1e-163, 3, 3, 0, {0.5, 0.5}},
    {"NaN toll runs to the cap", {0, 1, 1, 0}, {0.75, 0.25}, nan, 3, 3, 0, {0.5, 0.5}},
    {"non-symmetric A", {0, 0, 1, 0}, {0.5, 0.5}, 0, 1, 1, 0x1p-3,
     {0x1.5555555555556p-2, 0x1.5555555555556p-1}},
    {"no step: only normalized", {0, 1, 1, 0}, {3, -1}, 1e-6, 0, 0, DBL_MAX, {1, 0}},
    {"negative cap", {0, 1, 1, 0}, {3, -1}, 1e-6, -5, 0, DBL_MAX, {1, 0}},
    {"n = 0 with a tolerance", {}, {}, 1e-3, 5, 0, 0, {}},
    {"n = 0 with zero toll: no strategy, loop ends", {}, {}, 0, 5, 0, 0, {}},
};

void PrintTo(const dense_case& c, std::ostream* os) { *os << c.name; }

class DenseCases : public ::testing::TestWithParam<dense_case> {};

TEST_P(DenseCases, ResultsBitForBit)
{
    const dense_case& c = GetParam();
    std::vector<double> x = c.x;
    double iters = -1;
    double err = -1;
    run_dense_dynamics(c.A.data(), x.data(), static_cast<std::int32_t>(x.size()), c.toll, c.max_iters,
                       &iters, &err);
    EXPECT_EQ(bits(iters), bits(c.iters));
    EXPECT_EQ(bits(err), bits(c.err));
    expect_bits(x, c.population);
}

INSTANTIATE_TEST_SUITE_P(Worked, DenseCases, ::testing::ValuesIn(cases),
                         case_name());

TEST(DenseDynamics, LowerStepLeavesExactPayoffs)
{
    // The lower step on strategy 2 empties it: m = 0.25/(0.25 - 1), and the
    // blended payoff vector is exactly (0.5, 0.5, 0).
    const std::vector<double> A = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<double> x = {0.375, 0.375, 0.25};
    std::vector<double> y(3);
    ASSERT_TRUE(payoff_product(A.data(), x.data(), 3, y.data()));
    const scan_result scan = scan_and_mean(y.data(), x.data(), 3, pending_step{-1, 0, 0, 0});
    double g;
    std::int32_t d;
    choose_strategy(scan, &g, &d);
    EXPECT_EQ(bits(equilibrium_error(x.data(), y.data(), scan.s, 3)), bits(0x1.48p-4));
    EXPECT_EQ(d, 2);
    EXPECT_EQ(bits(g), bits(-0.28125));
    const double m = 0.25 / (0.25 - 1.0);
    pending_step step = make_step(x.data(), d, m, true);
    EXPECT_EQ(bits(error_and_step(x.data(), y.data(), 3, scan.s, &step, A.data() + 6, m)), bits(0x1.48p-4));
    expect_bits(y, {0.5, 0.5, 0});
}

TEST(DenseDynamics, NonSymmetricPayoffDrifts)
{
    // The update blends toward row d, which is not the change of A*x for a
    // non-symmetric A: y ends at (1/3 rounded down, 1/3 rounded up).
    const std::vector<double> A = {0, 0, 1, 0};
    const std::vector<double> x = {0.5, 0.5};
    std::vector<double> y = {0, 0.5};
    pending_step step = make_step(x.data(), 1, 1.0 / 3.0, false);
    error_and_step(x.data(), y.data(), 2, 0.25, &step, A.data() + 2, 1.0 / 3.0);
    expect_bits(y, {0x1.5555555555555p-2, 0x1.5555555555556p-2});
}

TEST(DenseDynamics, NoPositiveEntryEndsTheLoopWithoutAStep)
{
    // 0/0 turns the population into NaN: no strategy qualifies, so the loop
    // ends at once instead of stepping on index -1.
    const std::vector<double> A = {0, 1, 1, 0};
    std::vector<double> x = {0, -1};
    double iters = -1;
    double err = -1;
    run_dense_dynamics(A.data(), x.data(), 2, 1e-6, 10, &iters, &err);
    EXPECT_EQ(iters, 0);
    EXPECT_TRUE(std::isnan(err));
    EXPECT_TRUE(std::isnan(x[0]) && std::isnan(x[1]));
}

TEST(DenseDynamics, InfinitePayoffEndsTheLoopAfterTheStepsTaken)
{
    // The first pass steps on strategy 0 with a NaN gain; the step turns the
    // payoffs into NaN, so the second pass finds no strategy and ends the loop.
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> A = {inf, inf, inf, inf};
    std::vector<double> x = {0.5, 0.5};
    double iters = -1;
    double err = -1;
    run_dense_dynamics(A.data(), x.data(), 2, 1e-6, 10, &iters, &err);
    EXPECT_EQ(iters, 1);
    EXPECT_TRUE(std::isnan(err));
}

}  // namespace
