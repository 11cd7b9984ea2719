// The tavrin_distances entry point through the stand-alone harness: the
// distances for both calling forms, nothing left behind and the arguments
// unchanged; the errors by identifier and message, a D that does not fit,
// and Ctrl-C.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harness.h"

// Points with distances known in advance go through mexFunction, with P alone for the square
// matrix and with P and Q for one row per point of P and one column per point of Q. Errors are
// compared by their full text. The memory and interrupt tests share one process-wide harness, so a
// reset has to stand between them. The last test uses points without coordinates, where the data
// are empty and just the shapes tell the forms apart.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

class TavrinDistancesEntry : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("TAVRIN_THREADS"); }
    void TearDown() override { harness_reset(); }
};

TEST_F(TavrinDistancesEntry, BothForms)
{
    // P = [0 0; 3 4; 6 8] and Q = [0 4; 3 4], column by column.
    const mxArray* P = make_doubles(3, 2, {0, 3, 6, 0, 4, 8});
    const mxArray* Q = make_doubles(2, 2, {0, 3, 4, 4});
    const call_result one = harness_call(mexFunction, 1, {P});
    ASSERT_FALSE(one.failed) << one.message;
    EXPECT_EQ(rows_of(one.outputs.at(0)), 3u);
    EXPECT_EQ(cols_of(one.outputs.at(0)), 3u);
    test_bits::expect_bits(values_of(one.outputs.at(0)), {0, 5, 10, 5, 0, 5, 10, 5, 0});
    EXPECT_EQ(one.leaked, 0);
    EXPECT_FALSE(one.arguments_changed);
    EXPECT_EQ(one.console, "");
    // (0,4): to (0,0) 4, to (3,4) 3, to (6,8) sqrt(52); (3,4): 5, 0, 5.
    const call_result two = harness_call(mexFunction, 0, {P, Q});
    ASSERT_FALSE(two.failed) << two.message;
    EXPECT_EQ(rows_of(two.outputs.at(0)), 3u);
    EXPECT_EQ(cols_of(two.outputs.at(0)), 2u);
    // Column by column again, the three distances to the first point of Q and then those to the
    // second. The hexadecimal number is sqrt(52), about 7.21, which has no exact double.
    test_bits::expect_bits(values_of(two.outputs.at(0)), {4, 3, 0x1.cd82b446159f3p+2, 5, 0, 5});
    EXPECT_EQ(two.leaked, 0);
}

TEST_F(TavrinDistancesEntry, Errors)
{
    struct bad {
        std::vector<const mxArray*> args;
        int nlhs;
        const char* id;
        const char* message;
    };
    const char* usage = "Usage: D = tavrin_distances(P) or D = tavrin_distances(P, Q).";
    const char* invalid_p =
        "P must be a real, full double matrix, one point per row (the points of tavrin_distances).";
    const char* invalid_q =
        "Q must be a real, full double matrix, one point per row (the points of tavrin_distances).";
    // P is checked for class and storage, then Q, then the number of coordinates. The last two
    // cases differ in one respect: a 2-by-3 Q has as many rows as P has columns, so the message
    // adds the hint to transpose, while a 1-by-3 Q gets the plain text.
    const bad cases[] = {
        {{}, 1, "tavrin_distances:usage", usage},
        {{make_scalar(1), make_scalar(1), make_scalar(1)}, 1, "tavrin_distances:usage", usage},
        {{make_scalar(1)}, 2, "tavrin_distances:usage", usage},
        {{make_array(mxSINGLE_CLASS, 2, 2)}, 1, "tavrin_distances:invalidP", invalid_p},
        {{make_array(mxDOUBLE_CLASS, 2, 2, true)}, 1, "tavrin_distances:invalidP", invalid_p},
        {{make_array(mxDOUBLE_CLASS, 2, 2, false, true)}, 1, "tavrin_distances:invalidP", invalid_p},
        {{make_scalar(1), make_string("ab")}, 1, "tavrin_distances:invalidQ", invalid_q},
        {{make_doubles(2, 2, {0, 0, 0, 0}), make_doubles(1, 3, {0, 0, 0})}, 1, "tavrin_distances:invalidQ",
         "Q must have as many columns (coordinates) as P."},
        {{make_doubles(4, 2, {0, 0, 0, 0, 0, 0, 0, 0}), make_doubles(2, 3, {0, 0, 0, 0, 0, 0})}, 1,
         "tavrin_distances:invalidQ", "Q must have as many columns (coordinates) as P (one point per row: transpose Q?)."},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.id);
        const call_result r = harness_call(mexFunction, c.nlhs, c.args);
        ASSERT_TRUE(r.failed);
        EXPECT_EQ(r.id, c.id);
        // Both sides must be equal in full, so the case without the hint also shows that none is
        // added.
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(TavrinDistancesEntry, OutOfMemoryAndInterrupt)
{
    std::vector<double> coordinates(3 * 2000, 1.0);
    const mxArray* P = make_doubles(2000, 3, coordinates);
    // D would take 2000 * 2000 * 8 = 32000000 bytes, far above this limit, while the points
    // themselves take 48000.
    harness_limit_allocations(1000000);
    const call_result r = harness_call(mexFunction, 1, {P});
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_distances:outOfMemory");
    EXPECT_EQ(r.message, "out of memory: D needs 32000000 bytes (2000-by-2000 doubles).");
    EXPECT_EQ(r.leaked, 0);
    // Lifts the limit, so that the next call is ended by the interrupt and not by memory once
    // more. The points are made anew after it.
    harness_reset();
    harness_set_interrupt_after(0);
    const call_result stopped = harness_call(mexFunction, 1, {make_doubles(2000, 3, coordinates)});
    ASSERT_TRUE(stopped.failed);
    EXPECT_EQ(stopped.leaked, 0);
}

}  // namespace

// Points of no coordinates lie at distance 0 from each other, also when Q
// has fewer points than P (its empty data once read as no Q at all and
// wrote P's square into Q's room).
TEST(TavrinDistancesNoCoordinates, ZerosOfTheShapeAsked)
{
    // Without Q the result is square, so nQ repeats nP there. In the case of 8 and 1 the result
    // has room for 8 values, where the square of P would need 64. The last case has no point in P
    // and gives a 0-by-3 result.
    const struct {
        std::size_t nP, nQ;
        bool with_q;
    } cases[] = {{8, 8, false}, {8, 8, true}, {8, 1, true}, {1, 8, true}, {0, 3, true}};
    for (const auto& c : cases) {
        std::vector<const mxArray*> args = {make_doubles(c.nP, 0, {})};
        if (c.with_q) args.push_back(make_doubles(c.nQ, 0, {}));
        const call_result r = harness_call(mexFunction, 1, args);
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(rows_of(r.outputs[0]), c.nP);
        EXPECT_EQ(cols_of(r.outputs[0]), c.nQ);
        // Runs zero times for the 0-by-3 result, where the two shape checks do the work.
        for (double v : values_of(r.outputs[0])) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(r.leaked, 0);
    }
    // This test has no fixture to do it, so it resets the harness itself.
    harness_reset();
}
