// The tavrin_downsample entry point through the stand-alone harness: the
// worked example 1-based for every output count, points of other classes
// by value, empty clouds, every bad call under its identifier with nothing
// left behind, memory refused, and Ctrl-C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"

// Runs the downsampling entry point on small matrices built by hand and compares its outputs bit
// for bit with values worked out on paper. Each test builds arguments, passes them with an output
// count through harness_call, and reads the call_result: outputs on success, identifier and
// message on failure, and the leak count in most cases. Matrices are column-major and row numbers
// 1-based. Allocation limits and interrupts are harness state, so they are set just before the
// call they are meant for and cleared by the fixture afterwards.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using test_bits::expect_bits;

// The tests leave an allocation limit or an interrupt setting behind when they end; the reset in
// TearDown keeps it from reaching the next test, also when an ASSERT returns early.
class TavrinDownsampleEntry : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }
};

// Rows 1, 2 and 4 share the cell from (0, 0) to (1, 1) and average to (0.75 / 3, 0.75 / 3) =
// (0.25, 0.25); row 3 is alone in the next cell along x and stays (1.5, 0). The coordinates are
// binary fractions whose sums are exact, which is what lets the test compare bits.
TEST_F(TavrinDownsampleEntry, WorkedExampleForEveryOutputCount)
{
    // Rows (0, 0), (0.5, 0.25), (1.5, 0), (0.25, 0.5); cells of side 1.
    const mxArray* P = make_doubles(4, 2, {0, 0.5, 1.5, 0.25, 0, 0.25, 0, 0.5});
    // With nlhs 0 the first output is still made and checked, as for a call whose result is not
    // assigned; the second and third are read only when asked for.
    for (int nlhs = 0; nlhs <= 3; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r = harness_call(mexFunction, nlhs, {P, make_scalar(1)});
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_FALSE(r.arguments_changed);
        EXPECT_EQ(rows_of(r.outputs[0]), 2u);
        EXPECT_EQ(cols_of(r.outputs[0]), 2u);
        // Column-major: the x of both keypoints, then their y.
        expect_bits(values_of(r.outputs[0]), {0.25, 1.5, 0.25, 0.0});
        if (nlhs >= 2) {
            EXPECT_EQ(cols_of(r.outputs[1]), 1u);
            expect_bits(values_of(r.outputs[1]), {1, 1, 2, 1});
        }
        // Rows 2 and 4 lie 0.25 from the first keypoint: the lower row.
        if (nlhs == 3) expect_bits(values_of(r.outputs[2]), {2, 3});
    }
    // int32 points and a single voxel count by value.
    mxArray* Pi = make_int32s(4, 2, {0, 5, 15, 2, 0, 2, 0, 5});
    mxArray* v = make_array(mxSINGLE_CLASS, 1, 1);
    *static_cast<float*>(mxGetData(v)) = 10.0f;
    // This is the example times ten with 2.5 cut to 2, in cells of side 10. The cut moves the
    // first mean to 7 / 3, so just the owners are compared: the rows still fall into the same
    // cells.
    const call_result r = harness_call(mexFunction, 2, {Pi, v});
    ASSERT_FALSE(r.failed) << r.message;
    expect_bits(values_of(r.outputs[1]), {1, 1, 2, 1});
    // No points: 0-by-d keypoints, 0-by-1 owners and nearest rows.
    const call_result none = harness_call(mexFunction, 3, {make_doubles(0, 3, {}), make_scalar(1)});
    ASSERT_FALSE(none.failed) << none.message;
    EXPECT_EQ(cols_of(none.outputs[0]), 3u);
    // Two 0-by-1 outputs add up to 0 rows here and 2 columns on the next line.
    EXPECT_EQ(rows_of(none.outputs[1]) + rows_of(none.outputs[2]), 0u);
    EXPECT_EQ(cols_of(none.outputs[1]) + cols_of(none.outputs[2]), 2u);
}

TEST_F(TavrinDownsampleEntry, BadCallsEndUnderTheirIdentifiers)
{
    const mxArray* P = make_doubles(2, 3, {0, 1, 0, 1, 0, 0});
    const double nan = __builtin_nan(""), inf = __builtin_inf();
    // Each id is the part after "tavrin_downsample:", and each message is the beginning of the
    // expected text, so repeated cases can be as short as "voxel must be". A 2-by-4 or 3-by-4 P
    // would be valid once transposed and gets transposedPoints; 5-by-4 has more than 3 points'
    // coordinates either way and gets invalidPoints.
    const struct {
        std::vector<const mxArray*> args;
        int nlhs;
        const char* id;
        const char* message;
    } cases[] = {
        {{P}, 1, "usage", "Usage: [K, owner, nearest] = tavrin_downsample(P, voxel)."},
        {{P, make_scalar(1), make_scalar(1)}, 1, "usage", "Usage:"},
        {{P, make_scalar(1)}, 4, "usage", "Usage:"},
        {{make_array(mxLOGICAL_CLASS, 2, 3), make_scalar(1)}, 1, "invalidPoints",
         "P must be a real numeric matrix with one point per row (n-by-d, d = 1 to 3)."},
        {{make_doubles(2, 4, std::vector<double>(8, 1.0)), make_scalar(1)}, 1, "transposedPoints",
         "P must have one point per row (n-by-d, d = 1 to 3); it is 2-by-4: transpose it"},
        {{make_doubles(5, 4, std::vector<double>(20, 1.0)), make_scalar(1)}, 1, "invalidPoints",
         "P must have one point per row (n-by-d, d = 1 to 3); it is 5-by-4."},
        {{make_doubles(0, 0, {}), make_scalar(1)}, 1, "invalidPoints", "P must have one point per row"},
        {{make_doubles(3, 4, std::vector<double>(12, 1.0)), make_scalar(1)}, 1, "transposedPoints",
         "P must have one point per row (n-by-d, d = 1 to 3); it is 3-by-4: transpose it (P.') to pass points one "
         "per column."},
        {{make_doubles(2, 1, {1, inf}), make_scalar(1)}, 1, "nonFinitePoints",
         "P must not hold NaN or Inf; row 2 does: tavrin_read(file, 'RemoveNonFinite', true) drops the rows that "
         "hold them."},
        {{P, make_scalar(0)}, 1, "invalidVoxel", "voxel must be a positive, finite real scalar (the side of a cell)."},
        {{P, make_scalar(-1)}, 1, "invalidVoxel", "voxel must be"},
        {{P, make_scalar(nan)}, 1, "invalidVoxel", "voxel must be"},
        {{P, make_scalar(inf)}, 1, "invalidVoxel", "voxel must be"},
        {{P, make_row({1, 2})}, 1, "invalidVoxel", "voxel must be"},
        {{P, make_doubles(0, 0, {})}, 1, "invalidVoxel", "voxel must be"},
        {{P, make_array(mxLOGICAL_CLASS, 1, 1)}, 1, "invalidVoxel", "voxel must be"},
        {{P, make_string("a")}, 1, "invalidVoxel", "voxel must be"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, c.nlhs, c.args);
        EXPECT_TRUE(r.failed) << c.message;
        EXPECT_EQ(r.id, std::string("tavrin_downsample:") + c.id) << c.message;
        // rfind from position 0 can match only at the start, so this is a prefix test; the
        // identifier above it must match in full.
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        EXPECT_EQ(r.leaked, 0);
    }
    // Set after the loop, so that the bad calls above run without a limit. The refused block is 20
    // * 5 * 8 = 800 bytes: it is sized by the 20 rows of P, although they all coincide and would
    // share one cell.
    harness_limit_allocations(64);
    const call_result refused = harness_call(mexFunction, 3, {make_doubles(20, 3, std::vector<double>(60, 1.0)),
                                                              make_scalar(1)});
    EXPECT_EQ(refused.id, "tavrin_downsample:outOfMemory");
    EXPECT_EQ(refused.message, "out of memory: the keypoints needs 800 bytes (20-by-5 doubles).");
    EXPECT_EQ(refused.leaked, 0);
}

TEST_F(TavrinDownsampleEntry, CtrlCEndsTheCallWithNothingLeft)
{
    // 50,000 rows: the grid's passes ask whether to stop as they go.
    std::vector<double> coordinates(3 * 50000);
    // A repeatable scatter without a random generator: 7919 and 10007 share no factor, so 10007
    // consecutive k give each whole number from 0 to 10006 once.
    for (std::size_t k = 0; k < coordinates.size(); ++k) coordinates[k] = static_cast<double>((k * 7919) % 10007);
    // With 0 the first question is already answered with a stop, so the call cannot finish if it
    // asks at all.
    harness_set_interrupt_after(0);
    const call_result stopped = harness_call(mexFunction, 3, {make_doubles(50000, 3, coordinates), make_scalar(1)});
    ASSERT_TRUE(stopped.failed);
    EXPECT_EQ(stopped.id, "tavrin_downsample:interrupted");
    EXPECT_EQ(stopped.leaked, 0);
    // A count above zero shows that the call did ask; how often is left open.
    EXPECT_GT(stopped.interrupt_polls, 0);
}

}  // namespace
