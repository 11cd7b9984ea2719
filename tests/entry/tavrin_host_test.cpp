// The tavrin entry as a citizen of its host, through the harness: Ctrl-C
// stops a run and leaves nothing behind, calls whose result is almost never
// meant get a warning with an identifier (the result bit for bit that of
// the solver alone), and buffers that do not fit end with
// tavrin:outOfMemory.
#include <gtest/gtest.h>

#include "bits.h"

#include <cfloat>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dense/dense_dynamics.h"
#include "harness.h"

// Runs mexFunction through harness_call and judges it by the call_result that comes back: failure
// flag, identifier, message, warnings, outputs, leak count and interrupt polls. For runs that
// succeed, expect_solver_result repeats the same input through run_dense_dynamics and compares the
// two by bit pattern, so the entry may add checks and warnings but may not alter a number.
// Interrupts, failing probes and the allocation limit are harness settings made before the call
// they act on. Both fixtures call harness_reset after each test so that such a setting does not
// reach the next one.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Keeps the order and any repeats of the warnings, so comparing the list with a case's ids checks
// how many came and in which order, not just which ones.
std::vector<std::string> ids_of(const call_result& r)
{
    std::vector<std::string> ids;
    for (const call_warning& w : r.warnings) ids.push_back(w.id);
    return ids;
}

// The entry's outputs are those of run_dense_dynamics on the same input:
// A read as it is, x's first n elements, the cap truncated.
void expect_solver_result(const call_result& r, const std::vector<double>& A, const std::vector<double>& x,
                          std::int32_t n, double toll, std::int32_t max_iters)
{
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on after it.
    // The solver overwrites its population argument, hence the copy below: the start goes in and
    // the final population comes out to be compared with the third output. x must hold at least n
    // elements.
    ASSERT_FALSE(r.failed) << r.message;
    std::vector<double> population(x.begin(), x.begin() + n);
    // Starting both at -1 keeps a value the solver failed to write from passing as an ordinary
    // count or error.
    double iters = -1;
    double err = -1;
    run_dense_dynamics(A.data(), population.data(), n, toll, max_iters, &iters, &err);
    ASSERT_EQ(r.outputs.size(), 3u);
    // Bit patterns are compared because a NaN result must match itself and -0.0 must differ from
    // 0.0; comparing the doubles would do neither.
    EXPECT_EQ(bits(values_of(r.outputs[0]).at(0)), bits(iters));
    EXPECT_EQ(bits(values_of(r.outputs[1]).at(0)), bits(err));
    expect_bits(values_of(r.outputs[2]), population);
}

// TearDown also runs after a test that ended in a fatal assertion, so its harness settings are
// cleared in that case too.
class TavrinHost : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }
};

// --- Ctrl-C ---------------------------------------------------------------------

TEST_F(TavrinHost, InterruptEndsTheCallAndReleasesEverything)
{
    // A 2-strategy run with toll 0 steps to its cap (2^31 - 1 steps), asking
    // every 2^21 steps; n = 3000 asks during the payoff product already.
    std::vector<double> big(3000 * 3000, 1.0);
    const struct {
        const char* name;
        std::vector<const mxArray*> args;
        // The number of polls answered with "go on" before one is answered with an interrupt: 0
        // stops the run at its first ask, 1 at its second.
        long after;
    } cases[] = {
        {"in the step loop, first ask", {make_doubles(2, 2, {0, 1, 1, 0}), make_row({0.75, 0.25}), make_scalar(0),
                                        make_scalar(2147483647.0)}, 0},
        {"in the step loop, second ask", {make_doubles(2, 2, {0, 1, 1, 0}), make_row({0.75, 0.25}), make_scalar(0),
                                         make_scalar(2147483647.0)}, 1},
        {"in the payoff product", {make_doubles(3000, 3000, big), make_row(std::vector<double>(3000, 1.0)),
                                   make_scalar(0), make_scalar(5)}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tried with no outputs and with the full three, since an interrupted call must leave
        // nothing behind whatever number of results was asked for.
        for (int nlhs : {0, 3}) {
            harness_set_interrupt_after(c.after);
            const call_result r = harness_call(mexFunction, nlhs, c.args);
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.id, "tavrin:interrupted");
            EXPECT_EQ(r.message, "Interrupted by the user: the call returns no results.");
            // The granted polls plus the one that interrupts: with after = 1 that is 2. A larger
            // count would mean that the entry kept running after it was told to stop.
            EXPECT_EQ(r.interrupt_polls, c.after + 1);
            EXPECT_EQ(r.leaked, 0);
            for (const mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
            EXPECT_FALSE(r.arguments_changed);
            EXPECT_FALSE(r.slots_overrun);
        }
    }
}

TEST_F(TavrinHost, RunsThatAskAndGoOnKeepTheirResult)
{
    // No interrupt: a run long enough to ask several times ends as the solver's.
    harness_set_interrupt_after(-1);
    const std::vector<double> A = {0, 1, 1, 0};
    const std::vector<double> x = {0.75, 0.25};
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(2, 2, A), make_row(x), make_scalar(0), make_scalar(5000000)});
    // 5000000 steps at one ask per 2^21 = 2097152 steps give two full intervals, at 2097152 and
    // 4194304. A smaller cap could leave the polling untested.
    EXPECT_GE(r.interrupt_polls, 2);
    EXPECT_TRUE(r.warnings.empty());
    expect_solver_result(r, A, x, 2, 0, 5000000);
    EXPECT_EQ(values_of(r.outputs[0]).at(0), 5000000.0);
}

// --- warnings ---------------------------------------------------------------------

struct warning_case {
    const char* name;
    // Shapes are given apart from the data because several warnings depend on them: the same two
    // numbers in x mean n = 2 as a 1-by-2 row and n = 1 as a 2-by-1 column.
    std::size_t A_rows, A_cols;
    std::vector<double> A;
    std::size_t x_rows, x_cols;
    std::vector<double> x;
    double toll;
    double max_iters;
    std::vector<std::string> ids;
};

class TavrinWarnings : public ::testing::TestWithParam<warning_case> {
protected:
    void TearDown() override { harness_reset(); }
};

TEST_P(TavrinWarnings, IdentifiedAndResultUnchanged)
{
    const warning_case& c = GetParam();
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(c.A_rows, c.A_cols, c.A), make_doubles(c.x_rows, c.x_cols, c.x),
                                        make_scalar(c.toll), make_scalar(c.max_iters)});
    EXPECT_EQ(ids_of(r), c.ids);
    for (const call_warning& w : r.warnings) EXPECT_FALSE(w.message.empty());
    // Rebuilds the cap the entry should hand to the solver. NaN (the one value unequal to itself)
    // and values outside int32 become INT32_MIN, a negative cap under which no step runs; the test
    // for them must come before the cast, which is undefined for such values. The rest is
    // truncated, and 2147483647 passes unchanged.
    const std::int32_t cap = c.max_iters != c.max_iters || c.max_iters >= 2147483648.0 || c.max_iters < -2147483648.0
                                 ? INT32_MIN
                                 : static_cast<std::int32_t>(c.max_iters);
    // n is the column count of x, not its length. In the case "column x" the 2-by-1 {0.3, 0.7}
    // therefore runs as one strategy that starts from 0.3, and 0.7 is never used.
    expect_solver_result(r, c.A, c.x, static_cast<std::int32_t>(c.x_cols), c.toll, cap);
    EXPECT_EQ(r.leaked, 0);
}

const std::vector<double> swap = {0, 1, 1, 0};

// Cases that warn stand next to close neighbours that must stay silent: for n = 2 an A of 5
// elements warns and one of 4 = n*n does not; a cap of 2^31 warns and 2^31 - 1 does not; a share
// of 1e-300 is enough to count as positive. An empty list means that no warning may come. The last
// case gives x = {0, 1} as a column, so n = 1 and only the 0 is read: there is no positive share
// although x holds a 1. Its ids also fix the order of the warnings.
INSTANTIATE_TEST_SUITE_P(
    Cases, TavrinWarnings,
    ::testing::Values(
        warning_case{"plain call", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, 10, {}},
        warning_case{"column x", 1, 1, {4}, 2, 1, {0.3, 0.7}, 1e-6, 10, {"tavrin:columnPopulation"}},
        warning_case{"1x1 x", 1, 1, {4}, 1, 1, {0.3}, 1e-6, 10, {}},
        warning_case{"3x3 A for n = 2", 3, 3, {8, 3, 4, 1, 5, 9, 6, 7, 2}, 1, 2, {0.75, 0.25}, 1e-6, 10,
                     {"tavrin:longA"}},
        warning_case{"1x5 A for n = 2", 1, 5, {0, 1, 1, 0, 7}, 1, 2, {0.75, 0.25}, 1e-6, 10, {"tavrin:longA"}},
        warning_case{"1x4 A for n = 2", 1, 4, swap, 1, 2, {0.75, 0.25}, 1e-6, 10, {}},
        warning_case{"max_iters NaN", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, nan, {"tavrin:maxItersOutOfRange"}},
        warning_case{"max_iters Inf", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, inf, {"tavrin:maxItersOutOfRange"}},
        warning_case{"max_iters 2^31", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, 2147483648.0,
                     {"tavrin:maxItersOutOfRange"}},
        warning_case{"max_iters 1e10", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, 1e10, {"tavrin:maxItersOutOfRange"}},
        warning_case{"max_iters 2^31 - 1", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, 2147483647.0, {}},
        warning_case{"max_iters -Inf", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, -inf, {}},
        warning_case{"max_iters 0", 2, 2, swap, 1, 2, {0.75, 0.25}, 1e-6, 0, {}},
        warning_case{"x all zero", 2, 2, swap, 1, 2, {0, 0}, 1e-6, 10, {"tavrin:noPositiveShare"}},
        warning_case{"x negative and NaN", 2, 2, swap, 1, 2, {-1, nan}, 1e-6, 10, {"tavrin:noPositiveShare"}},
        warning_case{"x all zero, no step allowed", 2, 2, swap, 1, 2, {0, 0}, 1e-6, 0, {"tavrin:noPositiveShare"}},
        warning_case{"x with one positive share", 2, 2, swap, 1, 2, {-1, 1e-300}, 1e-6, 10, {}},
        warning_case{"A zero", 3, 3, std::vector<double>(9, 0.0), 1, 3, {1, 1, 1}, 1e-6, 10, {"tavrin:zeroPayoff"}},
        warning_case{"A of -0.0", 2, 2, {-0.0, -0.0, -0.0, -0.0}, 1, 2, {1, 3}, 1e-6, 10, {"tavrin:zeroPayoff"}},
        // With toll 0 the run steps on; with no step allowed it cannot end at once.
        warning_case{"A zero, toll 0", 3, 3, std::vector<double>(9, 0.0), 1, 3, {1, 1, 1}, 0, 10, {}},
        warning_case{"A zero, max_iters 0", 3, 3, std::vector<double>(9, 0.0), 1, 3, {1, 1, 1}, 1e-6, 0, {}},
        // An equilibrium start with payoffs that are not all zero ends at once too.
        warning_case{"equilibrium start", 2, 2, {1, 0, 0, 1}, 1, 2, {0.5, 0.5}, 1e-6, 10, {}},
        warning_case{"A NaN", 2, 2, {nan, nan, nan, nan}, 1, 2, {0.5, 0.5}, 1e-6, 10, {"tavrin:nonFinitePayoff"}},
        warning_case{"A with a NaN diagonal", 3, 3, {nan, 1, 1, 1, 0, 1, 1, 1, 0}, 1, 3, {1, 1, 1}, 1e-6, 10,
                     {"tavrin:nonFinitePayoff"}},
        warning_case{"A with Inf", 2, 2, {inf, 1, 1, 0}, 1, 2, {0.5, 0.5}, 1e-6, 10, {"tavrin:nonFinitePayoff"}},
        warning_case{"A NaN, max_iters 0", 2, 2, {nan, nan, nan, nan}, 1, 2, {0.5, 0.5}, 1e-6, 0, {}},
        warning_case{"column x and a cap out of range", 1, 1, {4}, 3, 1, {1, 2, 3}, 1e-6, nan,
                     {"tavrin:columnPopulation", "tavrin:maxItersOutOfRange"}},
        warning_case{"every argument warning", 3, 3, std::vector<double>(9, 1.0), 2, 1, {0, 1}, 1e-6, inf,
                     {"tavrin:columnPopulation", "tavrin:longA", "tavrin:maxItersOutOfRange",
                      "tavrin:noPositiveShare"}}),
    case_name());

TEST_F(TavrinHost, WarningMessagesNameTheValues)
{
    // One call that sets off four warnings: x is 2-by-1, so n = 1; A has 9 elements where n*n = 1
    // are read; the cap 1e10 does not fit int32; and the one share read is 0.
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(3, 3, std::vector<double>(9, 1.0)), make_doubles(2, 1, {0, 1}),
                                        make_scalar(1e-6), make_scalar(1e10)});
    // Fatal, because the lines below index the warnings by position.
    ASSERT_EQ(r.warnings.size(), 4u);
    EXPECT_EQ(r.warnings[0].message,
              "x is a column of 2 elements, but n is the number of columns of x: the run has one strategy. "
              "Pass x as a row (x.').");
    EXPECT_EQ(r.warnings[1].message,
              "A holds 9 elements, more than n*n = 1 (n = 1, the number of columns of x): only its first n*n "
              "elements, in column order, are read.");
    // The value is expected written out in full, as 10000000000 and not in exponent form.
    EXPECT_EQ(r.warnings[2].message, "max_iters is 10000000000: NaN, Inf and values beyond 2^31-1 run no step.");
    EXPECT_EQ(r.warnings[3].message,
              "x has no positive share: the population cannot be normalized, and pop is NaN.");
    const call_result nan_cap = harness_call(mexFunction, 3,
                                             {make_doubles(2, 2, swap), make_row({1, 1}), make_scalar(1e-6),
                                              make_scalar(nan)});
    ASSERT_EQ(nan_cap.warnings.size(), 1u);
    EXPECT_EQ(nan_cap.warnings[0].message, "max_iters is NaN: NaN, Inf and values beyond 2^31-1 run no step.");
}

// --- out of memory -------------------------------------------------------------------

TEST_F(TavrinHost, EachBufferThatDoesNotFitIsNamed)
{
    const std::vector<double> A(1000 * 1000, 0.5);
    const std::vector<double> x(1000, 1.0);
    // Listed in the order in which the entry asks for its blocks; each needs 1000 doubles of 8
    // bytes. The loop index picks the message, so a change of that order in the entry must be
    // followed here.
    const char* const needs[] = {
        "out of memory: the population buffer needs 8000 bytes (1-by-1000 doubles).",
        "out of memory: the payoff vector needs 8000 bytes (1-by-1000 doubles).",
        "out of memory: pop needs 8000 bytes (1-by-1000 doubles).",
    };
    for (long k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // Lets k probes succeed and makes the next one fail: k = 0 hits the population buffer, k =
        // 1 the payoff vector, k = 2 the output pop. With k above 0 the blocks already obtained
        // have to be given back, which the leak count checks.
        harness_fail_probes_after(k);
        const call_result r = harness_call(mexFunction, 3,
                                           {make_doubles(1000, 1000, A), make_row(x), make_scalar(1e-6),
                                            make_scalar(10)});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "tavrin:outOfMemory");
        EXPECT_EQ(r.message, needs[k]);
        EXPECT_EQ(r.leaked, 0);
        for (const mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
    }
    // With every block available the call runs as the solver alone.
    harness_fail_probes_after(3);
    // Three probes are granted, one for each block named above, so this success also shows that
    // the entry does not ask for a fourth.
    expect_solver_result(harness_call(mexFunction, 3,
                                      {make_doubles(1000, 1000, A), make_row(x), make_scalar(1e-6), make_scalar(10)}),
                         A, x, 1000, 1e-6, 10);
}

TEST_F(TavrinHost, AHostOutOfMemoryGivesTheIdentifiedError)
{
    // Nothing of 8000 bytes or more can be had: the first block is named
    // before any array is created.
    harness_limit_allocations(7999);
    // The limit is one byte short of the 1000 * 8 bytes that the first buffer needs. A has 1000000
    // = n*n elements, so its size fits n = 1000 and the call gets as far as that buffer.
    const call_result r = harness_call(mexFunction, 3,
                                       {make_doubles(1, 1000 * 1000, {}), make_row(std::vector<double>(1000, 1.0)),
                                        make_scalar(1e-6), make_scalar(10)});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin:outOfMemory");
    EXPECT_EQ(r.message, "out of memory: the population buffer needs 8000 bytes (1-by-1000 doubles).");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
