// The dense_payoff_layout entry point through the stand-alone harness:
// outputs as the core writes them for every output count, for a full and
// a sparse S, nothing left behind on a failure (a layout that does not
// fit, Ctrl-C), malformed compressed columns refused before they are
// followed, arguments unchanged. Rejected calls are listed in tests/octave/sweep_bad_calls.m.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

std::vector<std::int32_t> int32s_of(const mxArray* a)
{
    const std::int32_t* data = static_cast<const std::int32_t*>(mxGetData(a));
    return std::vector<std::int32_t>(data, data + mxGetNumberOfElements(a));
}

class DensePayoffLayoutEntry : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("TAVRIN_THREADS"); }
    void TearDown() override { harness_reset(); }
};

TEST_F(DensePayoffLayoutEntry, OutputsForEveryOutputCount)
{
    // [0 1 2; 1 0 3; 2 3 0] with threshold 1: the entries 2, 3, 2, 3.
    for (int nlhs = 0; nlhs <= 4; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r = harness_call(mexFunction, nlhs,
                                           {make_doubles(3, 3, {0, 1, 2, 1, 0, 3, 2, 3, 0}), make_scalar(1)});
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_FALSE(r.arguments_changed);
        const std::vector<std::int32_t> want[] = {{2, 2, 0, 1}, {0, 1, 2, 2}, {}, {0, 1, 2}};
        for (int k = 0; k < (nlhs < 1 ? 1 : nlhs); ++k) {
            const mxArray* out = r.outputs.at(static_cast<std::size_t>(k));
            EXPECT_EQ(rows_of(out), 1u);
            if (k == 2) {
                test_bits::expect_bits(values_of(out), {2, 3, 2, 3});
            } else {
                EXPECT_EQ(int32s_of(out), want[k]) << k;
            }
        }
    }
}

// [0 1 2; 1 0 3; 2 3 0] with a stored NaN, -0 and Inf, as full and sparse
// S: the sparse S's entries in their stored order, rows not sorted in
// column 2.
TEST_F(DensePayoffLayoutEntry, ASparseSGivesTheLayoutOfItsEntries)
{
    const double nan = __builtin_nan("");
    const double inf = __builtin_inf();
    const mxArray* sparse = make_sparse(3, 3, {0, 3, 5, 8}, {0, 1, 2, 0, 2, 2, 1, 0},
                                        {-0.0, 1, nan, 1, 3, inf, 3, 0x1p-1074});
    const call_result r = harness_call(mexFunction, 4, {sparse, make_scalar(0)});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.leaked, 0);
    EXPECT_FALSE(r.arguments_changed);
    EXPECT_EQ(int32s_of(r.outputs[0]), (std::vector<std::int32_t>{1, 2, 0, 2, 2, 1, 0}));
    EXPECT_EQ(int32s_of(r.outputs[1]), (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2, 2}));
    test_bits::expect_bits(values_of(r.outputs[2]), {1, nan, 1, 3, inf, 3, 0x1p-1074});
    EXPECT_EQ(int32s_of(r.outputs[3]), (std::vector<std::int32_t>{0, 2, 4}));

    // Above the threshold 1 only.
    const call_result t = harness_call(mexFunction, 4, {sparse, make_scalar(1)});
    ASSERT_FALSE(t.failed) << t.message;
    EXPECT_EQ(int32s_of(t.outputs[0]), (std::vector<std::int32_t>{2, 2, 2, 1}));
    test_bits::expect_bits(values_of(t.outputs[2]), {nan, 3, inf, 3});
    EXPECT_EQ(int32s_of(t.outputs[3]), (std::vector<std::int32_t>{0, 1, 2}));

    // No stored entry at all, and a 0-by-0 S.
    for (std::size_t n : {0u, 4u}) {
        const call_result e = harness_call(mexFunction, 4, {make_array(mxDOUBLE_CLASS, n, n, false, true)});
        ASSERT_FALSE(e.failed) << e.message;
        EXPECT_EQ(mxGetNumberOfElements(e.outputs[0]), 0u);
        EXPECT_EQ(int32s_of(e.outputs[3]), std::vector<std::int32_t>(n, 0));
    }
}

TEST_F(DensePayoffLayoutEntry, MalformedCompressedColumnsAreRefused)
{
    const std::string lead = "S is a malformed sparse matrix: ";
    struct {
        const char* what;
        std::vector<std::size_t> jc, ir;
        std::string message;
    } cases[] = {
        {"first start 1", {1, 2, 2}, {0, 1}, lead + "its first column does not start at position 0."},
        {"starts decrease", {0, 2, 1}, {0, 1}, lead + "its column starts decrease."},
        {"more entries than stored", {0, 1, 3}, {0, 1}, lead + "its columns hold more entries than it stores."},
        {"row 2 of 2", {0, 1, 2}, {0, 2}, lead + "a stored entry lies outside its rows."},
        {"row 2^64 - 1", {0, 1, 2}, {~std::size_t(0), 1}, lead + "a stored entry lies outside its rows."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const call_result r =
            harness_call(mexFunction, 4, {make_sparse(2, 2, c.jc, c.ir, std::vector<double>(c.ir.size(), 1.0))});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "dense_payoff_layout:malformedS");
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(DensePayoffLayoutEntry, ALayoutThatDoesNotFitEndsWithItsSize)
{
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        if (how == 0) {
            harness_limit_allocations(31);  // the 48-byte values block fails, the 24-byte index blocks fit
        } else {
            harness_fail_probes_after(how);
        }
        for (bool sparse : {false, true}) {
            SCOPED_TRACE(sparse);
            const mxArray* S = sparse ? make_sparse(3, 3, {0, 2, 4, 6}, {1, 2, 0, 2, 0, 1}, {1, 2, 1, 3, 2, 3})
                                      : make_doubles(3, 3, {0, 1, 2, 1, 0, 3, 2, 3, 0});
            if (how > 0) harness_fail_probes_after(how);
            const call_result r = harness_call(mexFunction, 4, {S});
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.id, "dense_payoff_layout:outOfMemory");
            EXPECT_EQ(r.message, "out of memory: the layout of 6 stored entries needs 108 bytes (16 per entry and 4 "
                                 "per column).");
            EXPECT_EQ(r.leaked, 0);
        }
        harness_reset();
    }
}

TEST_F(DensePayoffLayoutEntry, InterruptEndsTheCallAndReleasesTheOutputs)
{
    // One thread asks before and after each of its two passes: the third
    // question stops the fill, after the outputs are made.
    setenv("TAVRIN_THREADS", "1", 1);
    for (long after : {0L, 2L}) {
        SCOPED_TRACE(after);
        harness_set_interrupt_after(after);
        const call_result r = harness_call(mexFunction, 4, {make_doubles(2, 2, {0, 1, 1, 0})});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "dense_payoff_layout:interrupted");
        EXPECT_EQ(r.interrupt_polls, after + 1);
        EXPECT_EQ(r.leaked, 0);
        harness_reset();
        setenv("TAVRIN_THREADS", "1", 1);
    }
    unsetenv("TAVRIN_THREADS");
}

}  // namespace
