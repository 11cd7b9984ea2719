// The tavrin_candidates entry point through the stand-alone harness: the
// list 1-based with its distances for both output counts, options by
// name-value pairs or one struct, descriptors of other classes by value,
// every bad call under its identifier with nothing left behind, and
// Ctrl-C.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"

// Small descriptor sets with answers that can be worked out by hand go through mexFunction, and
// the tests compare the returned pairs and distances bit for bit. The list is a 2-by-count matrix
// with scene number above model number, grouped by model descriptor and nearest first. Bad calls
// are kept in one table of arguments, identifier and start of message. The fixture unsets the
// thread variable before each test and resets the harness after it.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

class TavrinCandidatesEntry : public ::testing::Test {
protected:
    // Also undoes the value that the test of bad calls sets at its end.
    void SetUp() override { unsetenv("TAVRIN_THREADS"); }
    void TearDown() override { harness_reset(); }
};

TEST_F(TavrinCandidatesEntry, ListAndDistancesForEveryOutputCount)
{
    // With k = 2 each model descriptor gets its two nearest scene samples. For 8.8 these are
    // sample 4 (9, at 0.2) and sample 3 (5, at 3.8); for 0.2 they are sample 1 (at 0.2) and sample
    // 2 (at 0.8). Read in pairs, that is the expected list.
    for (int nlhs = 0; nlhs <= 2; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r =
            harness_call(mexFunction, nlhs, {make_row({0, 1, 5, 9}), make_row({8.8, 0.2}), make_scalar(2)});
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_FALSE(r.arguments_changed);
        EXPECT_EQ(rows_of(r.outputs[0]), 2u);
        test_bits::expect_bits(values_of(r.outputs[0]), {4, 1, 3, 1, 1, 2, 2, 2});
        if (nlhs == 2) {
            // Written in hexadecimal because the results carry rounding: 9 - 8.8 in doubles is
            // slightly less than the double nearest to 0.2, and the comparison is exact.
            test_bits::expect_bits(values_of(r.outputs[1]),
                                   {0x1.999999999998p-3, 0x1.e666666666668p+1, 0x1.999999999999ap-3,
                                    0x1.999999999999ap-1});
        }
    }
    // Far from the origin: the differences, not expanded squares.
    const call_result far =
        harness_call(mexFunction, 2, {make_row({1e9, 1e9 + 1, 1e9 + 2, 1e9 + 3}), make_row({1e9 + 2.1, 1e9 + 0.9})});
    ASSERT_FALSE(far.failed) << far.message;
    test_bits::expect_bits(values_of(far.outputs[0]), {3, 1, 2, 2});
    test_bits::expect_bits(values_of(far.outputs[1]), {0x1.9999ap-4, 0x1.9999ap-4});
}

TEST_F(TavrinCandidatesEntry, OptionsAsPairsOrOneStructAndOtherClasses)
{
    // The third model descriptor, 20, is nearest to 10.5, but 10.5 is nearer to 10.2, so Mutual
    // drops that pair and two remain. Ratio would have kept it: 9.5 against 10 for the second
    // nearest is 0.95, below 0.97.
    const mxArray* S = make_row({0, 10, 10.5});
    const mxArray* M = make_row({0.1, 10.2, 20});
    // Three spellings of one call: pairs with names in any case, an empty k with Mutual given
    // twice, and a struct whose field names are the options.
    const std::vector<std::vector<const mxArray*>> calls = {
        {S, M, make_scalar(1), make_string("ratio"), make_scalar(0.97), make_string("MUTUAL"), make_scalar(1)},
        {S, M, make_doubles(0, 0, {}), make_string("Mutual"), make_array(mxLOGICAL_CLASS, 1, 1),
         make_string("Mutual"), make_scalar(1), make_string("Ratio"), make_scalar(0.97)},
        {S, M, make_scalar(1), make_options({{"Ratio", make_scalar(0.97)}, {"Mutual", make_scalar(1)}})},
    };
    for (std::size_t c = 0; c < calls.size(); ++c) {
        const call_result r = harness_call(mexFunction, 1, calls[c]);
        ASSERT_FALSE(r.failed) << c << ": " << r.message;
        test_bits::expect_bits(values_of(r.outputs[0]), {1, 1, 2, 2});
    }
    // single and int32 descriptors, k as int32: their values as doubles.
    mxArray* Ss = make_array(mxSINGLE_CLASS, 1, 3);
    float* s = static_cast<float*>(mxGetData(Ss));
    s[0] = 0;
    s[1] = 10;
    s[2] = 10.5f;
    const call_result r = harness_call(mexFunction, 1, {Ss, make_int32_row({0, 10, 20}), make_int32_row({1})});
    ASSERT_FALSE(r.failed) << r.message;
    // Without Mutual the third pair stays, unlike in the calls above.
    test_bits::expect_bits(values_of(r.outputs[0]), {1, 1, 2, 2, 3, 3});
}

TEST_F(TavrinCandidatesEntry, BadCallsEndUnderTheirIdentifiers)
{
    // Two rows by three columns, valid as either descriptor set, so each case below fails for the
    // one thing it changes. Where it is shared, it is passed again without being rebuilt.
    const mxArray* S = make_doubles(2, 3, {1, 1, 2, 2, 3, 3});
    const double nan = __builtin_nan("");
    // Messages are matched from their start, so a case may give just the first words. A logical
    // array is refused as descriptors and as k, though Mutual accepts one. The third place belongs
    // to k, so an option name there is a bad k. The hint to transpose appears when Mdescr has as
    // many columns as Sdescr has rows: a 4-by-2 matrix against two rows gets it, a 3-by-1 does
    // not.
    const struct {
        std::vector<const mxArray*> args;
        int nlhs;
        const char* id;
        const char* message;
    } cases[] = {
        {{S}, 1, "usage", "Usage: candidate_matches = tavrin_candidates("},
        {{S, S}, 3, "usage", "Usage:"},
        {{S, S, make_scalar(1), make_string("Ratio")}, 1, "usage", "Options must come in name-value pairs."},
        {{S, S, make_scalar(1), make_scalar(2), make_scalar(3)}, 1, "unknownOption", "Option names must be strings."},
        {{S, S, make_scalar(1), make_string("Foo"), make_scalar(1)}, 1, "unknownOption", "Unknown option 'Foo'."},
        {{S, S, make_scalar(1), make_options({{"Foo", make_scalar(1)}})}, 1, "unknownOption", "Unknown option 'Foo'."},
        {{make_array(mxLOGICAL_CLASS, 2, 3), S}, 1, "invalidDescriptors",
         "Sdescr must be a real, full numeric matrix with one descriptor per column."},
        {{S, make_array(mxDOUBLE_CLASS, 2, 3, true)}, 1, "invalidDescriptors", "Mdescr must be a real, full"},
        {{S, make_array(mxCHAR_CLASS, 2, 3)}, 1, "invalidDescriptors", "Mdescr must be a real, full"},
        {{S, make_doubles(2, 1, {1, nan})}, 1, "invalidDescriptors", "Mdescr must not hold NaN or Inf."},
        {{make_doubles(1, 2, {1, __builtin_inf()}), make_row({1})}, 1, "invalidDescriptors", "Sdescr must not hold"},
        {{S, make_doubles(3, 1, {1, 2, 3})}, 1, "dimensionMismatch",
         "Sdescr and Mdescr must have the same number of rows (descriptor dimensions)."},
        {{S, make_doubles(4, 2, {1, 2, 3, 4, 5, 6, 7, 8})}, 1, "dimensionMismatch",
         "Sdescr and Mdescr must have the same number of rows (descriptor dimensions) (one descriptor per column: "
         "transpose Mdescr?)."},
        {{S, S, make_scalar(1.5)}, 1, "invalidK", "k must be a positive whole number."},
        {{S, S, make_scalar(0)}, 1, "invalidK", "k must be a positive whole number."},
        {{S, S, make_scalar(nan)}, 1, "invalidK", "k must be"},
        {{S, S, make_row({1, 2})}, 1, "invalidK", "k must be"},
        {{S, S, make_array(mxLOGICAL_CLASS, 1, 1)}, 1, "invalidK", "k must be"},
        {{S, S, make_string("Ratio"), make_scalar(0.5)}, 1, "invalidK", "k must be"},
        {{S, S, make_scalar(1), make_string("Mutual"), make_scalar(2)}, 1, "invalidOption",
         "Mutual must be true or false."},
        {{S, S, make_scalar(1), make_string("Mutual"), make_string("y")}, 1, "invalidOption", "Mutual must be"},
        {{S, S, make_scalar(1), make_string("Ratio"), make_scalar(0)}, 1, "invalidOption",
         "Ratio must be a real number in (0, 1]."},
        {{S, S, make_scalar(1), make_string("Ratio"), make_scalar(1.5)}, 1, "invalidOption", "Ratio must be"},
        {{S, S, make_scalar(1), make_string("BlockSize"), make_scalar(0.5)}, 1, "invalidOption",
         "BlockSize must be a positive whole number."},
        {{S, S, make_scalar(1), make_string("BlockSize"), make_scalar(__builtin_inf())}, 1, "invalidOption",
         "BlockSize must be"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, c.nlhs, c.args);
        EXPECT_TRUE(r.failed) << c.message;
        EXPECT_EQ(r.id, std::string("tavrin_candidates:") + c.id) << c.message;
        // rfind from position 0 can match at the start and nowhere else, which makes it a test for
        // a prefix.
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        EXPECT_EQ(r.leaked, 0);
    }
    // Comes last, since with this value set a call ends with the thread error.
    setenv("TAVRIN_THREADS", "many", 1);
    EXPECT_EQ(harness_call(mexFunction, 1, {S, S}).id, "tavrin_candidates:invalidThreads");
}

TEST_F(TavrinCandidatesEntry, EmptyShapesAndCtrlC)
{
    // Without scene descriptors there is nothing to pair, which is a result and no error: the list
    // keeps its two rows and the distances their one, both with zero columns.
    const call_result none = harness_call(mexFunction, 2, {make_doubles(3, 0, {}), make_doubles(3, 4, {})});
    ASSERT_FALSE(none.failed) << none.message;
    EXPECT_EQ(rows_of(none.outputs[0]), 2u);
    EXPECT_EQ(cols_of(none.outputs[0]), 0u);
    EXPECT_EQ(rows_of(none.outputs[1]), 1u);
    EXPECT_EQ(cols_of(none.outputs[1]), 0u);

    // The first question is answered with yes, so the call must end at its first check.
    harness_set_interrupt_after(0);
    const std::vector<double> ones(33 * 100, 1.0);
    const call_result r = harness_call(mexFunction, 2, {make_doubles(33, 100, ones), make_doubles(33, 100, ones)});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_candidates:interrupted");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
