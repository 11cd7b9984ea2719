// The tavrin_sparse entry as a citizen of its host, through the harness:
// Ctrl-C stops a run and leaves nothing behind, calls whose result is
// almost never meant get a warning with an identifier (the result bit for
// bit that of the solver alone), and buffers that do not fit end with
// tavrin_sparse:outOfMemory.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "harness.h"
#include "sparse/sparse_dynamics.h"

// Drives the entry point through a test harness and compares its outputs with a direct call to
// run_sparse_dynamics on the same data. A layout_call holds one problem, its args() turns that
// into the argument list, and harness_call returns outputs, warnings, error text and leak count in
// one call_result. Interrupts, failing memory probes and allocation limits are set on the harness
// before the call they should affect, and both fixtures call harness_reset after each test.
// Successful runs go through expect_solver_result, while failed ones are judged by identifier,
// message and null outputs.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A layout and a call on it.
struct layout_call {
    std::vector<std::int32_t> rows, cols;
    std::vector<double> vals;
    // Offset of each column's first entry in rows and vals, one per column with no closing
    // element: the last column runs to rows.size(). In worked(), {0, 2, 4} gives column 1 the
    // entries 2 and 3.
    std::vector<std::int32_t> lookup;
    std::int32_t n;
    std::int32_t init_idx;  // 1-based
    double toll;
    // Kept as a double so that NaN, Inf and values from 2^31 up can reach the entry; cap_of
    // narrows it for the direct solver call.
    double max_iters;

    std::vector<const mxArray*> args() const
    {
        // The order here is the entry's positional argument order, so it must change together with
        // the entry's signature.
        return {make_int32_row(rows), make_int32_row(cols), make_row(vals), make_int32_row(lookup),
                make_scalar(n), make_scalar(init_idx), make_scalar(toll), make_scalar(max_iters)};
    }
};

// S = (0 1 2; 1 0 3; 2 3 0), column by column.
layout_call worked(double toll, double max_iters)
{
    // Row and column indices are 0-based while init_idx is 1-based, so the 1 after n = 3 starts
    // the run at column 0.
    return {{1, 2, 0, 2, 0, 1}, {0, 0, 1, 1, 2, 2}, {1, 2, 1, 3, 2, 3}, {0, 2, 4}, 3, 1, toll, max_iters};
}

std::vector<std::string> ids_of(const call_result& r)
{
    std::vector<std::string> ids;
    for (const call_warning& w : r.warnings) ids.push_back(w.id);
    return ids;
}

// Gives the int32 step cap to pass to the solver for a double max_iters. The range is tested
// before the cast because converting NaN or an out-of-range double to int32 is undefined in C++.
// So 2147483647.0 and -3 convert as they are, while 2^31, Inf, -Inf and NaN all become INT32_MIN.
std::int32_t cap_of(double max_iters)
{
    return max_iters != max_iters || max_iters >= 2147483648.0 || max_iters < -2147483648.0
               ? INT32_MIN
               : static_cast<std::int32_t>(max_iters);
}

// The entry's outputs are those of run_sparse_dynamics on the same layout.
void expect_solver_result(const call_result& r, const layout_call& c)
{
    // A fatal assertion in a helper returns from the helper alone, so the calling test carries on
    // after a failure here.
    ASSERT_FALSE(r.failed) << r.message;
    std::vector<double> x(static_cast<std::size_t>(c.n), 0.0);
    // The start vector puts all weight on one strategy: init_idx 2 with n = 3 gives (0, 1, 0). The
    // solver then overwrites x in place with its result.
    x[static_cast<std::size_t>(c.init_idx - 1)] = 1.0;
    double iters = -1;
    double err = -1;
    double energy = 0;
    run_sparse_dynamics(c.rows.data(), c.cols.data(), c.vals.data(), c.lookup.data(), c.init_idx - 1, x.data(),
                        c.n, static_cast<std::int32_t>(c.rows.size()), c.toll, cap_of(c.max_iters), &iters, &err,
                        &energy);
    ASSERT_EQ(r.outputs.size(), 4u);
    // Compared as bit patterns, since a NaN output would not equal itself under == and 0.0 would
    // equal -0.0.
    EXPECT_EQ(bits(values_of(r.outputs[0]).at(0)), bits(iters));
    EXPECT_EQ(bits(values_of(r.outputs[1]).at(0)), bits(err));
    expect_bits(values_of(r.outputs[2]), x);
    EXPECT_EQ(bits(values_of(r.outputs[3]).at(0)), bits(energy));
}

class TavrinSparseHost : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }
};

// --- Ctrl-C ---------------------------------------------------------------------

TEST_F(TavrinSparseHost, InterruptEndsTheCallAndReleasesEverything)
{
    // toll 0 steps to the cap; n = 3 asks every 2^22 / 3 steps.
    for (long after : {0L, 1L}) {
        for (int nlhs : {0, 2, 4}) {
            SCOPED_TRACE(after * 10 + nlhs);
            harness_set_interrupt_after(after);
            // The cap lies far beyond the second poll, which comes after about 2.8 million steps,
            // so the run cannot finish before the interrupt arrives.
            const call_result r = harness_call(mexFunction, nlhs, worked(0, 2147483647.0).args());
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.id, "tavrin_sparse:interrupted");
            EXPECT_EQ(r.message, "Interrupted by the user: the call returns no results.");
            // The poll that reports the interrupt is counted too: with after = 1 the first poll
            // lets the run go on and the second ends it, making 2.
            EXPECT_EQ(r.interrupt_polls, after + 1);
            EXPECT_EQ(r.leaked, 0);
            for (const mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
            EXPECT_FALSE(r.arguments_changed);
            EXPECT_FALSE(r.slots_overrun);
        }
    }
}

TEST_F(TavrinSparseHost, RunsThatAskAndGoOnKeepTheirResult)
{
    // With a poll about every 1.4 million steps, 4000000 steps span two full intervals, hence at
    // least two polls below.
    const layout_call c = worked(0, 4000000);
    const call_result r = harness_call(mexFunction, 4, c.args());
    EXPECT_GE(r.interrupt_polls, 2);
    EXPECT_TRUE(r.warnings.empty());
    expect_solver_result(r, c);
}

// --- warnings ---------------------------------------------------------------------

struct warning_case {
    const char* name;
    layout_call call;
    // Expected identifiers in order of issue; an empty list demands a run without warnings.
    std::vector<std::string> ids;
};

class TavrinSparseWarnings : public ::testing::TestWithParam<warning_case> {
protected:
    void TearDown() override { harness_reset(); }
};

TEST_P(TavrinSparseWarnings, IdentifiedAndResultUnchanged)
{
    const warning_case& c = GetParam();
    const call_result r = harness_call(mexFunction, 4, c.call.args());
    // Comparing whole lists also catches an extra, repeated or reordered warning.
    EXPECT_EQ(ids_of(r), c.ids);
    for (const call_warning& w : r.warnings) EXPECT_FALSE(w.message.empty());
    expect_solver_result(r, c.call);
    EXPECT_EQ(r.leaked, 0);
}

// Holds toll at 1e-6 so that the cap is the one thing that differs between these cases.
layout_call with_cap(double max_iters) { return worked(1e-6, max_iters); }

// Cases come in pairs around each condition. An all-zero payoff, stored -0.0 included, warns with
// several strategies, a positive toll and a positive cap; changing one of these to a single
// strategy, toll 0 or cap 0 silences it. A non-finite payoff is likewise silent with cap 0.
// Negative caps, -Inf included, run without a warning, unlike NaN and +Inf. The last case meets
// two conditions and expects the cap warning alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TavrinSparseWarnings,
    ::testing::Values(
        warning_case{"plain call", worked(1e-6, 100), {}},
        warning_case{"max_iters NaN", with_cap(nan), {"tavrin_sparse:maxItersOutOfRange"}},
        warning_case{"max_iters Inf", with_cap(inf), {"tavrin_sparse:maxItersOutOfRange"}},
        warning_case{"max_iters 2^31", with_cap(2147483648.0), {"tavrin_sparse:maxItersOutOfRange"}},
        warning_case{"max_iters 1e300", with_cap(1e300), {"tavrin_sparse:maxItersOutOfRange"}},
        warning_case{"max_iters 2^31 - 1", with_cap(2147483647.0), {}},
        warning_case{"max_iters -Inf", with_cap(-inf), {}},
        warning_case{"max_iters -3", with_cap(-3), {}},
        warning_case{"no stored entries", {{}, {}, {}, {0, 0, 0}, 3, 2, 1e-6, 10}, {"tavrin_sparse:zeroPayoff"}},
        warning_case{"stored zeros", {{1, 0}, {0, 1}, {0, -0.0}, {0, 1}, 2, 1, 1e-6, 10},
                     {"tavrin_sparse:zeroPayoff"}},
        warning_case{"no stored entries, toll 0", {{}, {}, {}, {0, 0, 0}, 3, 2, 0, 10}, {}},
        warning_case{"no stored entries, max_iters 0", {{}, {}, {}, {0, 0, 0}, 3, 2, 1e-6, 0}, {}},
        warning_case{"one strategy", {{}, {}, {}, {0}, 1, 1, 1e-6, 10}, {}},
        // An empty start column ends at once, but the payoff is not zero.
        warning_case{"empty start column", {{2, 1}, {1, 2}, {1, 1}, {0, 0, 1}, 3, 1, 1e-6, 10}, {}},
        warning_case{"NaN payoff", {{0}, {0}, {nan}, {0}, 1, 1, 1e-6, 10}, {"tavrin_sparse:nonFinitePayoff"}},
        warning_case{"NaN start column", {{1, 0}, {0, 1}, {nan, 1}, {0, 1}, 2, 1, 1e-6, 10},
                     {"tavrin_sparse:nonFinitePayoff"}},
        warning_case{"Inf payoff", {{1, 0}, {0, 1}, {inf, inf}, {0, 1}, 2, 1, 1e-6, 10},
                     {"tavrin_sparse:nonFinitePayoff"}},
        warning_case{"NaN payoff, max_iters 0", {{0}, {0}, {nan}, {0}, 1, 1, 1e-6, 0}, {}},
        warning_case{"zero payoff and a cap out of range", {{}, {}, {}, {0, 0}, 2, 1, 1e-6, nan},
                     {"tavrin_sparse:maxItersOutOfRange"}}),
    case_name());

TEST_F(TavrinSparseHost, WarningMessages)
{
    const call_result cap = harness_call(mexFunction, 4, with_cap(inf).args());
    // Fatal, because the next line indexes the first warning.
    ASSERT_EQ(cap.warnings.size(), 1u);
    EXPECT_EQ(cap.warnings[0].message, "max_iters is Inf: NaN, Inf and values beyond 2^31-1 run no step.");
    const call_result zero = harness_call(mexFunction, 4, layout_call{{}, {}, {}, {0, 0, 0}, 3, 2, 1e-6, 10}.args());
    ASSERT_EQ(zero.warnings.size(), 1u);
    EXPECT_EQ(zero.warnings[0].message,
              "A_vals holds no nonzero payoff: every population is an equilibrium, so the run took no step and x "
              "is the start strategy init_idx.");
}

// --- out of memory -------------------------------------------------------------------

TEST_F(TavrinSparseHost, EachBufferThatDoesNotFitIsNamed)
{
    // Listed in the order the entry probes for its buffers, as k below is both the number of
    // probes that succeed and the index of the message. Each size is 3 doubles of 8 bytes.
    const char* const needs[] = {
        "out of memory: x needs 24 bytes (1-by-3 doubles).",
        "out of memory: the payoff vector needs 24 bytes (1-by-3 doubles).",
    };
    for (long k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        harness_fail_probes_after(k);
        const call_result r = harness_call(mexFunction, 4, worked(1e-6, 100).args());
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "tavrin_sparse:outOfMemory");
        EXPECT_EQ(r.message, needs[k]);
        EXPECT_EQ(r.leaked, 0);
        for (const mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
    }
    // Two successful probes are enough for a run that is not split, so the call must succeed
    // although a third would fail.
    harness_fail_probes_after(2);
    expect_solver_result(harness_call(mexFunction, 4, worked(1e-6, 100).args()), worked(1e-6, 100));
}

TEST_F(TavrinSparseHost, TheStepTermsOfASplitRunAreNamed)
{
    // A run split over threads holds scratch space of 4n doubles.
    const std::int64_t saved = units_per_thread;
    // One unit of work per thread lets even n = 3 be split. This is a global, so it is put back at
    // the end; a fatal assertion in this test body would skip that and leave later tests running
    // split.
    units_per_thread = 1;
    setenv("TAVRIN_THREADS", "2", 1);
    // The probes for x and the payoff vector pass and the third, for the scratch space, fails: 4 *
    // 3 doubles of 8 bytes make 96.
    harness_fail_probes_after(2);
    const call_result r = harness_call(mexFunction, 4, worked(1e-6, 100).args());
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_sparse:outOfMemory");
    EXPECT_EQ(r.message, "out of memory: the solver's scratch space needs 96 bytes (4-by-3 doubles).");
    EXPECT_EQ(r.leaked, 0);
    harness_reset();
    // One more successful probe than before covers the scratch space, so the split run completes
    // and must still match the solver.
    harness_fail_probes_after(3);
    expect_solver_result(harness_call(mexFunction, 4, worked(1e-6, 100).args()), worked(1e-6, 100));
    unsetenv("TAVRIN_THREADS");
    units_per_thread = saved;
}

TEST_F(TavrinSparseHost, AHostOutOfMemoryGivesTheIdentifiedError)
{
    // Nothing of 8000 bytes or more can be had: x is named before any
    // array is created.
    harness_limit_allocations(7999);
    // Parentheses are needed for 1000 zeros; braces would make a two-element vector. The lookup
    // takes 4000 bytes as int32 and stays under the limit, while x at 1000 * 8 = 8000 bytes
    // exceeds it by one.
    const layout_call c{{}, {}, {}, std::vector<std::int32_t>(1000, 0), 1000, 1, 1e-6, 10};
    const call_result r = harness_call(mexFunction, 4, c.args());
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_sparse:outOfMemory");
    EXPECT_EQ(r.message, "out of memory: x needs 8000 bytes (1-by-1000 doubles).");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
