// The sparse solver on plain arrays, bit for bit.
#include <gtest/gtest.h>

#include "bits.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sparse/sparse_dynamics.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

struct layout {
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> cols;
    std::vector<double> vals;
    std::vector<std::int32_t> lookup;  // one per column; its size is n
};

// A = (0 1 2; 1 0 3; 2 3 0), column by column with rows ascending.
const layout worked = {{1, 2, 0, 2, 0, 1}, {0, 0, 1, 1, 2, 2}, {1, 2, 1, 3, 2, 3}, {0, 2, 4}};
// The same entries with the runs in the order 2, 0, 1 and the rows of
// each run descending.
const layout worked_shuffled = {{1, 0, 2, 1, 2, 0}, {2, 2, 0, 0, 1, 1}, {3, 2, 2, 1, 3, 1}, {2, 4, 0}};
// A = (1 2; 2 1), diagonal stored.
const layout diagonal = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 2, 2, 1}, {0, 2}};
// A = (0 1 1; 1 0 0; 1 0 0): strategies 1 and 2 tie against strategy 0.
const layout ties = {{1, 2, 0, 0}, {0, 0, 1, 2}, {1, 1, 1, 1}, {0, 2, 3}};
// Only (2, 1) and (1, 2) stored; column 0 is empty and points at column 1's run.
const layout empty_column = {{2, 1}, {1, 2}, {1, 1}, {0, 0, 1}};
// n = 1, nothing stored.
const layout single = {{}, {}, {}, {0}};

struct sparse_case {
    const char* name;
    const layout* A;
    std::int32_t b;
    double toll;
    std::int32_t max_iters;
    double iters;
    double err;
    std::vector<double> x;
    double energy;
};

const double third_up = 0x1.5555555555556p-2;    // 0.33333333333333337
const double third_down = 0x1.5555555555555p-2;  // 0.3333333333333333

const sparse_case cases[] = {
    {"worked from 0", &worked, 0, 1e-6, 100, 3, 0x1p-104, {0, 0.5, 0.5}, 0x1.8000000000002p+0},
    {"worked from 1", &worked, 1, 1e-6, 100, 1, 0, {0, 0.5, 0.5}, 1.5},
    {"worked from 2", &worked, 2, 1e-6, 100, 1, 0, {0, 0.5, 0.5}, 1.5},
    {"cap after one step: error and energy from before it", &worked, 0, 1e-6, 1, 1, 5, {0.5, 0, 0.5}, 0},
    {"cap after two steps", &worked, 0, 1e-6, 2, 2, 1, {third_up, third_down, third_up}, 1},
    {"cap after the lower step", &worked, 0, 1e-6, 3, 3, 0x1.c71c71c71c71cp-3, {0, 0.5, 0.5},
     0x1.5555555555556p+0},
    {"large toll stops the first pass", &worked, 0, 10, 100, 0, 5, {1, 0, 0}, 0},
    {"negative toll acts like its absolute value", &worked, 0, -1e-6, 100, 3, 0x1p-104, {0, 0.5, 0.5},
     0x1.8000000000002p+0},
    {"zero toll runs to the cap", &worked, 0, 0, 100, 100, 0x1p-104,
     {0, 0x1.0000000000002p-1, 0x1.ffffffffffffbp-2}, 0x1.8000000000002p+0},
    {"NaN toll runs to the cap", &worked, 0, nan, 100, 100, 0x1p-104,
     {0, 0x1.0000000000002p-1, 0x1.ffffffffffffbp-2}, 0x1.8000000000002p+0},
    {"runs in another order, rows descending", &worked_shuffled, 0, 1e-6, 100, 3, 0x1p-104, {0, 0.5, 0.5},
     0x1.8000000000002p+0},
    {"stored diagonal stays out of the curvature", &diagonal, 0, 1e-6, 100, 31, 0x1.1da26c5caf588p-41,
     {0x1.000010e695d64p-1, 0x1.ffffde32d4538p-2}, 0x1.7fffffffff714p+0},
    {"diagonal after one step", &diagonal, 0, 1e-6, 1, 1, 0x1p+0, {0x1.5555555555556p-1, third_down}, 1},
    {"tie between payoffs goes to the lowest index", &ties, 0, 1e-6, 100, 1, 0, {0.5, 0.5, 0}, 0.5},
    {"empty start column", &empty_column, 0, 1e-6, 100, 0, 0, {1, 0, 0}, 0},
    {"empty column stepped on", &empty_column, 0, 0, 2, 2, 0, {1, 0, 0}, 0},
    {"n = 1 with a tolerance", &single, 0, 1e-6, 10, 0, 0, {1}, 0},
    {"n = 1 with zero toll", &single, 0, 0, 3, 3, 0, {1}, 0},
};

void PrintTo(const sparse_case& c, std::ostream* os) { *os << c.name; }

// Runs the solver from vertex b with energy preset to `energy_before`.
struct run_result {
    double iters = -1;
    double err = -1;
    double energy;
    std::vector<double> x;
};

run_result run(const layout& A, std::int32_t b, double toll, std::int32_t max_iters,
               double energy_before = -7.0)
{
    run_result r;
    r.energy = energy_before;
    const std::int32_t n = static_cast<std::int32_t>(A.lookup.size());
    r.x.assign(A.lookup.size(), 0.0);
    r.x[static_cast<std::size_t>(b)] = 1.0;
    run_sparse_dynamics(A.rows.data(), A.cols.data(), A.vals.data(), A.lookup.data(), b, r.x.data(), n,
                        static_cast<std::int32_t>(A.rows.size()), toll, max_iters, &r.iters, &r.err,
                        &r.energy);
    return r;
}

class SparseCases : public ::testing::TestWithParam<sparse_case> {};

TEST_P(SparseCases, ResultsBitForBit)
{
    const sparse_case& c = GetParam();
    const run_result r = run(*c.A, c.b, c.toll, c.max_iters);
    EXPECT_EQ(bits(r.iters), bits(c.iters));
    EXPECT_EQ(bits(r.err), bits(c.err)) << std::hexfloat << r.err;
    EXPECT_EQ(bits(r.energy), bits(c.energy)) << std::hexfloat << r.energy;
    expect_bits(r.x, c.x);
}

INSTANTIATE_TEST_SUITE_P(Worked, SparseCases, ::testing::ValuesIn(cases),
                         case_name());

TEST(SparseDynamics, NoPassLeavesEnergyAndVertexUntouched)
{
    for (const std::int32_t max_iters : {0, -5, INT32_MIN}) {
        const run_result r = run(worked, 0, 1e-6, max_iters, -7.0);
        EXPECT_EQ(bits(r.iters), bits(0.0)) << max_iters;
        EXPECT_EQ(bits(r.err), bits(DBL_MAX)) << max_iters;
        EXPECT_EQ(bits(r.energy), bits(-7.0)) << max_iters;
        expect_bits(r.x, {1, 0, 0});
    }
}

TEST(SparseDynamics, DuplicatePairStartKeepsLaterValueStepAddsBoth)
{
    // Column 0 stores (1, 0) twice, with values 1 then 3; column 1 stores (0, 1) = 2.
    const layout twice = {{1, 1, 0}, {0, 0, 1}, {1, 3, 2}, {0, 2}};
    // From 0: y starts as (0, 3), the later value. One raise step on 1 with
    // delta 0.5 gives y = (1, 1.5), so the second pass has mean 1.25 (it
    // would be 1.5 had the start added both values, 0.75 with the first).
    const run_result from0 = run(twice, 0, 0, 2);
    EXPECT_EQ(bits(from0.energy), bits(1.25));
    EXPECT_EQ(bits(from0.err), bits(0x1p-3));
    // From 1: y starts as (2, 0); the raise step on 0 with delta 0.5 adds
    // both stored values of column 0: y = (1, 0.5*1 + 0.5*3) = (1, 2), mean 1.5.
    const run_result from1 = run(twice, 1, 0, 2);
    EXPECT_EQ(bits(from1.energy), bits(1.5));
    EXPECT_EQ(bits(from1.err), bits(0.5));
}

TEST(SparseDynamics, NoStrategyEndsTheLoopBeforeAStep)
{
    // n = 1 with a NaN self-payoff: no payoff is ever taken as the highest,
    // so the first pass has no strategy to step on.
    const layout all_nan = {{0}, {0}, {nan}, {0}};
    const run_result r = run(all_nan, 0, 1e-6, 10);
    EXPECT_EQ(bits(r.iters), bits(0.0));
    EXPECT_TRUE(std::isnan(r.err));
    EXPECT_TRUE(std::isnan(r.energy));
    expect_bits(r.x, {1});
}

TEST(SparseDynamics, NoStrategyAfterAStepEndsTheLoopThere)
{
    // y starts as (0, NaN): the first pass steps on strategy 0 with a NaN
    // gain (an emptying step of infinite size), which turns x and y into
    // NaN; the second pass then finds no strategy and ends the loop.
    const layout nan_column = {{1, 0}, {0, 1}, {nan, nan}, {0, 1}};
    const run_result r = run(nan_column, 0, 1e-6, 10);
    EXPECT_EQ(bits(r.iters), bits(1.0));
    EXPECT_TRUE(std::isnan(r.err));
    EXPECT_TRUE(std::isnan(r.energy));
    ASSERT_EQ(r.x.size(), 2u);
    EXPECT_TRUE(std::isnan(r.x[0]) && std::isnan(r.x[1]));
}

TEST(SparseDynamics, PositionsAtOrBeyondNnzAreNeverRead)
{
    // The arrays hold a fourth entry, (1, 2, NaN), past nnz = 3. Column 2's
    // lookup value 3 equals nnz, so column 2 is empty: started from 2, the
    // payoffs stay 0 and the first pass is at equilibrium.
    const std::vector<std::int32_t> rows = {1, 0, 2, 1};
    const std::vector<std::int32_t> cols = {0, 1, 1, 2};
    const std::vector<double> vals = {1, 1, 5, nan};
    const std::vector<std::int32_t> lookup = {0, 1, 3};
    std::vector<double> x = {0, 0, 1};
    double iters = -1, err = -1, energy = -7;
    run_sparse_dynamics(rows.data(), cols.data(), vals.data(), lookup.data(), 2, x.data(), 3, 3, 1e-6, 10,
                        &iters, &err, &energy);
    EXPECT_EQ(bits(iters), bits(0.0));
    EXPECT_EQ(bits(err), bits(0.0));
    EXPECT_EQ(bits(energy), bits(0.0));
    expect_bits(x, {0, 0, 1});
}

}  // namespace
