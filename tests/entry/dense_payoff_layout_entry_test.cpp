// The dense_payoff_layout entry point through the stand-alone harness:
// outputs as the core writes them for every output count, nothing left
// behind on a failure (a layout that does not fit, Ctrl-C), arguments
// unchanged. Rejected calls are listed in tests/octave/sweep_bad_calls.m.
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

TEST_F(DensePayoffLayoutEntry, ALayoutThatDoesNotFitEndsWithItsSize)
{
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        if (how == 0) {
            harness_limit_allocations(31);  // the 48-byte values block fails, the 24-byte index blocks fit
        } else {
            harness_fail_probes_after(how);
        }
        const call_result r = harness_call(mexFunction, 4, {make_doubles(3, 3, {0, 1, 2, 1, 0, 3, 2, 3, 0})});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "dense_payoff_layout:outOfMemory");
        EXPECT_EQ(r.message, "out of memory: the layout of 6 stored entries needs 108 bytes (16 per entry and 4 per "
                             "column).");
        EXPECT_EQ(r.leaked, 0);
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
