// The pairloom entry point through the stand-alone harness.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "harness.h"

// Calls the complete entry as MATLAB would, with arrays made by the harness, and compares the
// result matrix, the console text and any error word for word. One helper supplies a valid set of
// arguments and another swaps a single one, so a test states only what differs. The console text
// also fixes the order of the steps: nothing is printed before a failure of the counts or match
// rows, four lines come before the later failures, and the two parameter lines appear only in
// calls that succeed. The tests share nothing but the harness, which is reset after each.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A zero-filled double array.
const mxArray* zeros(std::size_t rows, std::size_t cols) { return make_array(mxDOUBLE_CLASS, rows, cols); }

const char* const usage = "Usage: S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist).";

// The four report lines printed before the descriptor and square checks.
std::string head(int N, int nS, int nM, int D)
{
    // N is the number of columns in the match list, nS and nM are the row counts of DS and DM, and
    // D is the row count of the scene descriptors: with 16 rows against 8 in the model the report
    // still says 16.
    return std::to_string(N) + " candidate matches in total.\n" + std::to_string(nS) + " scene samples.\n" +
           std::to_string(nM) + " model samples.\nDescriptors have " + std::to_string(D) + " dimensions.\n";
}

// Written as hexadecimal literals because results are compared bit for bit; the expected value
// then does not hang on the rounding of a decimal literal or of an exp() call in the test.
const double exp_m0125 = 0x1.c3d6a24ed8222p-1;  // exp(-0.125)
const double exp_m05 = 0x1.368b2fc6f960ap-1;    // exp(-0.5)

// The order must follow the list worked() returns, since with() uses these values as indexes into
// it.
enum { IN_MATCHES, IN_DS, IN_DM, IN_SIGMA, IN_SDESCR, IN_MDESCR, IN_MIN_DIST };

class PairloomEntry : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }

    // Three scene and three model samples (distances 1, 2, 4 and 1.5, 2, 3),
    // matches (1,1), (2,2), (3,3), 2-D descriptors.
    std::vector<const mxArray*> worked(double sigma = 0.5, double min_dist = 0)
    {
        // Values are listed column by column, so each two numbers form one match, the scene sample
        // above the model sample. In the same way the first column of DS gives DS(2,1) = 1 and
        // DS(3,1) = 2, and the second gives DS(3,2) = 4.
        return {make_doubles(2, 3, {1, 1, 2, 2, 3, 3}),
                make_doubles(3, 3, {0, 1, 2, 1, 0, 4, 2, 4, 0}),
                make_doubles(3, 3, {0, 1.5, 2, 1.5, 0, 3, 2, 3, 0}),
                make_scalar(sigma),
                make_doubles(2, 3, {9, 8, 7, 6, 5, 4}),
                zeros(2, 3),
                make_scalar(min_dist)};
    }

    // worked() with argument position replaced by a.
    std::vector<const mxArray*> with(int position, const mxArray* a)
    {
        // Builds a fresh set of arrays on each call, so changing one list never touches another;
        // position must lie between 0 and 6.
        std::vector<const mxArray*> args = worked();
        args[static_cast<std::size_t>(position)] = a;
        return args;
    }

    void expect_S(const call_result& r, std::size_t n, const std::vector<double>& expected)
    {
        // A failed ASSERT leaves this helper only, not the test that called it, so a caller must
        // not count on the outputs being there afterwards.
        ASSERT_FALSE(r.failed) << r.message;
        ASSERT_NE(r.outputs.at(0), nullptr);
        EXPECT_EQ(rows_of(r.outputs[0]), n);
        EXPECT_EQ(cols_of(r.outputs[0]), n);
        const std::vector<double> got = values_of(r.outputs[0]);
        ASSERT_EQ(got.size(), expected.size());
        // Compared through bits() because a NaN is not equal to itself under ==, and some expected
        // matrices hold NaN. The index k counts down the columns.
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(bits(got[k]), bits(expected[k])) << k;
    }

    // A failed call: its identifier, message and console, and nothing left behind.
    void expect_failure(const call_result& r, const std::string& id, const std::string& message,
                        const std::string& console)
    {
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, id);
        EXPECT_EQ(r.message, message);
        // The text must match in full, which shows how far the entry had come when it failed.
        EXPECT_EQ(r.console, console);
        EXPECT_EQ(r.leaked, 0);
        // The harness provides the first slot even when nlhs is 0, so at(0) exists; it must still
        // be null because a failed call hands nothing over.
        EXPECT_EQ(r.outputs.at(0), nullptr);
        EXPECT_FALSE(r.arguments_changed);
    }
};

TEST_F(PairloomEntry, ArgumentAndOutputCounts)
{
    const std::vector<const mxArray*> seven = worked();
    // Leaves out min_dist, the last argument, to show that it is not optional.
    const std::vector<const mxArray*> six(seven.begin(), seven.end() - 1);
    std::vector<const mxArray*> eight = seven;
    eight.push_back(make_scalar(0));
    const struct {
        std::vector<const mxArray*> args;
        int nlhs;
    } cases[] = {{six, 1}, {eight, 1}, {{}, 0}, {seven, 2}, {six, 2}};
    for (const auto& c : cases) {
        // The empty console shows that the counts are checked before the first report line is
        // printed.
        expect_failure(harness_call(mexFunction, c.nlhs, c.args), "pairloom:usage", usage, "");
    }
}

TEST_F(PairloomEntry, ReportAndResultOfTheWorkedExample)
{
    // Matches 1 and 2 lie 1 apart in the scene and 1.5 in the model; the difference 0.5 gives
    // exp(-0.5 * 0.25) = exp(-0.125). Matches 1 and 3 have distance 2 in both and give 1. Matches
    // 2 and 3 have 4 and 3, a difference of 1, and give exp(-0.5). The diagonal is 0.
    const std::vector<double> S = {0, exp_m0125, 1, exp_m0125, 0, exp_m05, 1, exp_m05, 0};
    // With nlhs 0 the result is still delivered, as MATLAB then stores it in ans.
    for (int nlhs : {0, 1}) {
        const call_result r = harness_call(mexFunction, nlhs, worked());
        expect_S(r, 3, S);
        // The variance line shows sigma squared: 0.5 * 0.5 is 0.25, printed as 2.50e-01.
        EXPECT_EQ(r.console, head(3, 3, 3, 2) + "Variance: 2.50e-01\nMinimum distance among matches: 0.000\n");
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.arguments_changed);
    }
    // With min_dist 1.5 the entry for matches 1 and 2, whose distances are 1 and 1.5, drops to 0.
    // The other two pairs have distances of 2 and more and keep their values.
    expect_S(harness_call(mexFunction, 1, worked(0.5, 1.5)), 3, {0, 0, 1, 0, 0, exp_m05, 1, exp_m05, 0});
}

TEST_F(PairloomEntry, ReportLinesOfTheParameters)
{
    // Sigma is squared, so -2 reports 4, while min_dist keeps its sign. A sigma of zero or
    // infinity and a NaN min_dist are reported and not refused. Three decimals turn 12345.6789
    // into 12345.679.
    const struct {
        double sigma, min_dist;
        const char* tail;
    } cases[] = {
        {0.1, 1.5, "Variance: 1.00e-02\nMinimum distance among matches: 1.500\n"},
        {-2, -0.25, "Variance: 4.00e+00\nMinimum distance among matches: -0.250\n"},
        {0, nan, "Variance: 0.00e+00\nMinimum distance among matches: nan\n"},
        {inf, 12345.6789, "Variance: inf\nMinimum distance among matches: 12345.679\n"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, 1, worked(c.sigma, c.min_dist));
        // Only success and the report matter here; the values of S for these parameters are left
        // unchecked.
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(r.console, head(3, 3, 3, 2) + c.tail);
    }
}

TEST_F(PairloomEntry, ShapeChecksInOrderWithTheLinesBeforeThem)
{
    const char* const square = "The input distance matrices must be square.";
    // Five rows make it count as five scene samples, so a case needs five scene descriptors to get
    // as far as the square test.
    const mxArray* DS5x6 = zeros(5, 6);
    // Several cases have more than one wrong shape, and the expected identifier tells which check
    // comes first: descriptor rows, then the scene count, then the model count, then squareness. A
    // 2-by-0 match list is valid and puts 0 in the first report line. The two match-row cases fail
    // before any line is printed.
    const struct {
        std::vector<const mxArray*> args;
        const char* id;
        const char* message;
        std::string console;
    } cases[] = {
        {with(IN_MATCHES, make_doubles(3, 2, {1, 2, 3, 1, 2, 3})), "pairloom:matchRows",
         "It seems like you only have two candidate matches. Please try to transpose the input matrix", ""},
        {with(IN_MATCHES, zeros(0, 0)), "pairloom:matchRows",
         "It seems like you only have two candidate matches. Please try to transpose the input matrix", ""},
        // A descriptor dimension mismatch comes before the (also wrong) square test.
        {{zeros(2, 0), DS5x6, zeros(3, 3), make_scalar(1), zeros(16, 5),
          zeros(8, 3), make_scalar(0)},
         "pairloom:descriptorDims", "The input descriptors must have the same dimensionality.", head(0, 5, 3, 16)},
        // nS is the row count of DS.
        {with(IN_DS, DS5x6), "pairloom:sceneDescriptors", "Please provide a descriptor for each scene point.",
         head(3, 5, 3, 2)},
        {{zeros(2, 0), DS5x6, zeros(3, 3), make_scalar(1), zeros(2, 5),
          zeros(2, 4), make_scalar(0)},
         "pairloom:modelDescriptors", "Please provide a descriptor for each model point.", head(0, 5, 3, 2)},
        {{zeros(2, 0), DS5x6, zeros(3, 3), make_scalar(1), zeros(2, 5),
          zeros(2, 3), make_scalar(0)},
         "pairloom:notSquare", square, head(0, 5, 3, 2)},
        {{zeros(2, 0), zeros(3, 3), zeros(3, 2), make_scalar(1),
          zeros(2, 3), zeros(2, 3), make_scalar(0)},
         "pairloom:notSquare", square, head(0, 3, 3, 2)},
        // The square test comes before any class test.
        {{zeros(2, 0), make_array(mxINT32_CLASS, 3, 4), zeros(3, 3), make_scalar(1),
          zeros(2, 3), zeros(2, 3), make_scalar(0)},
         "pairloom:notSquare", square, head(0, 3, 3, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        expect_failure(harness_call(mexFunction, 1, c.args), c.id, c.message, c.console);
    }
}

TEST_F(PairloomEntry, ClassesOfTheReadArguments)
{
    const char* const matches = "candidate_matches must be a real, full double matrix.";
    const char* const ds = "DS must be a real, full double matrix.";
    const char* const dm = "DM must be a real, full double matrix.";
    const char* const sigma = "sigma must be a non-empty real double.";
    const char* const min_dist = "min_dist must be a non-empty real double.";
    // The shapes of the matrices stay valid, 2-by-3 and 3-by-3, so the calls pass the shape checks
    // and reach the class checks. Sigma and min_dist must also hold at least one element, because
    // the first one is read.
    const struct {
        int position;
        const mxArray* a;
        const char* id;
        const char* message;
    } cases[] = {
        {IN_MATCHES, make_array(mxINT32_CLASS, 2, 3), "pairloom:invalidMatches", matches},
        {IN_MATCHES, make_array(mxSINGLE_CLASS, 2, 3), "pairloom:invalidMatches", matches},
        {IN_MATCHES, make_array(mxDOUBLE_CLASS, 2, 3, true), "pairloom:invalidMatches", matches},
        {IN_MATCHES, make_array(mxDOUBLE_CLASS, 2, 3, false, true), "pairloom:invalidMatches", matches},
        {IN_DS, make_array(mxCHAR_CLASS, 3, 3), "pairloom:invalidDS", ds},
        {IN_DS, make_array(mxDOUBLE_CLASS, 3, 3, false, true), "pairloom:invalidDS", ds},
        {IN_DM, make_array(mxLOGICAL_CLASS, 3, 3), "pairloom:invalidDM", dm},
        {IN_DM, make_array(mxDOUBLE_CLASS, 3, 3, true), "pairloom:invalidDM", dm},
        {IN_SIGMA, make_array(mxSINGLE_CLASS, 1, 1), "pairloom:invalidSigma", sigma},
        {IN_SIGMA, zeros(0, 0), "pairloom:invalidSigma", sigma},
        {IN_SIGMA, zeros(1, 0), "pairloom:invalidSigma", sigma},
        {IN_MIN_DIST, make_array(mxINT32_CLASS, 1, 1), "pairloom:invalidMinDist", min_dist},
        {IN_MIN_DIST, zeros(0, 3), "pairloom:invalidMinDist", min_dist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // The expected console stops at the four head lines: the classes are checked after them
        // and before the variance is printed.
        expect_failure(harness_call(mexFunction, 1, with(c.position, c.a)), c.id, c.message, head(3, 3, 3, 2));
    }
    // The first failing argument is named.
    std::vector<const mxArray*> args = with(IN_DM, make_array(mxINT32_CLASS, 3, 3));
    // Now DM and sigma are both wrong, and the message must name DM, which stands earlier in the
    // argument list.
    args[IN_SIGMA] = zeros(0, 0);
    expect_failure(harness_call(mexFunction, 1, args), "pairloom:invalidDM", dm, head(3, 3, 3, 2));
}

TEST_F(PairloomEntry, DescriptorsOfAnyClass)
{
    const std::vector<double> S = {0, exp_m0125, 1, exp_m0125, 0, exp_m05, 1, exp_m05, 0};
    // Only the shape of the descriptors counts, so integers, text, flagged arrays and even NaN or
    // Inf must leave S as in the worked example.
    const mxArray* descriptors[] = {make_array(mxINT32_CLASS, 2, 3), make_array(mxCHAR_CLASS, 2, 3),
                                    make_array(mxDOUBLE_CLASS, 2, 3, true, true),
                                    make_doubles(2, 3, {nan, inf, -1, 0, 1e300, 2})};
    for (const mxArray* d : descriptors) {
        std::vector<const mxArray*> args = with(IN_SDESCR, d);
        // One array can serve as both arguments, as its three columns fit three scene and three
        // model samples.
        args[IN_MDESCR] = d;
        expect_S(harness_call(mexFunction, 1, args), 3, S);
    }
}

TEST_F(PairloomEntry, SampleNumbersOutsideTheShapes)
{
    // Five scene samples, three model samples.
    const mxArray* DS = zeros(5, 5);
    // The model is smaller than the scene, so a number such as 4 is valid for one and not for the
    // other, and a mix-up of the two limits would show.
    const mxArray* DM = zeros(3, 3);
    const mxArray* Sdescr = zeros(1, 5);
    const mxArray* Mdescr = zeros(1, 3);
    // The numbers are pairs of scene and model sample. A fraction is judged by its whole part: 5.9
    // passes for five samples, so that case fails on its model number 4, while 6.2, 0.5 and 0.999
    // are refused. 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so the range has
    // to be checked before any narrowing. NaN and the infinities are refused as well, and the
    // message quotes the number as it was given.
    const struct {
        std::vector<double> matches;
        const char* id;
        const char* message;
    } cases[] = {
        {{1, 1, 2, 2, 7, 3}, "pairloom:sceneSample",
         "Match 3 names scene sample 7, but the scene has 5 samples (valid: 1 to 5)."},
        {{0, 1}, "pairloom:sceneSample", "Match 1 names scene sample 0, but the scene has 5 samples (valid: 1 to 5)."},
        {{0.5, 1}, "pairloom:sceneSample",
         "Match 1 names scene sample 0.5, but the scene has 5 samples (valid: 1 to 5)."},
        {{-1, 1}, "pairloom:sceneSample", "Match 1 names scene sample -1, but the scene has 5 samples (valid: 1 to 5)."},
        {{1, 1, nan, 1}, "pairloom:sceneSample",
         "Match 2 names scene sample NaN, but the scene has 5 samples (valid: 1 to 5)."},
        {{-inf, 1}, "pairloom:sceneSample",
         "Match 1 names scene sample -Inf, but the scene has 5 samples (valid: 1 to 5)."},
        {{6.2, 1}, "pairloom:sceneSample",
         "Match 1 names scene sample 6.2, but the scene has 5 samples (valid: 1 to 5)."},
        {{4294967297.0, 1}, "pairloom:sceneSample",
         "Match 1 names scene sample 4294967297, but the scene has 5 samples (valid: 1 to 5)."},
        {{5.9, 4}, "pairloom:modelSample", "Match 1 names model sample 4, but the model has 3 samples (valid: 1 to 3)."},
        {{5, 3, 1, inf}, "pairloom:modelSample",
         "Match 2 names model sample Inf, but the model has 3 samples (valid: 1 to 3)."},
        {{1, 0.999}, "pairloom:modelSample",
         "Match 1 names model sample 0.999, but the model has 3 samples (valid: 1 to 3)."},
        // Matches are checked in order, the scene number of each first.
        {{1, 9, 9, 1}, "pairloom:modelSample",
         "Match 1 names model sample 9, but the model has 3 samples (valid: 1 to 3)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Two numbers make one match, so six of them give N = 3 and the case with 7 fails at match
        // 3.
        const std::size_t N = c.matches.size() / 2;
        const call_result r = harness_call(
            mexFunction, 1, {make_doubles(2, N, c.matches), DS, DM, make_scalar(1), Sdescr, Mdescr, make_scalar(0)});
        // The descriptors have one row, hence the 1 for D. The variance line is missing, so sample
        // numbers are checked before the parameters are reported.
        expect_failure(r, c.id, c.message, head(static_cast<int>(N), 5, 3, 1));
    }
}

TEST_F(PairloomEntry, SampleNumbersOfTinyShapes)
{
    // With no scene samples there is no valid range to quote, so the message has a wording of its
    // own. Descriptors with no rows are accepted and reported as 0 dimensions.
    const call_result empty = harness_call(mexFunction, 1,
                                           {make_doubles(2, 1, {1, 1}), zeros(0, 0), zeros(1, 1),
                                            make_scalar(1), zeros(0, 0), zeros(0, 1),
                                            make_scalar(0)});
    expect_failure(empty, "pairloom:sceneSample", "Match 1 names scene sample 1, but the scene has no samples.",
                   head(1, 0, 1, 0));
    // A single sample takes the singular "1 sample". Scene number 1 is valid here, so the check
    // moves on to the model number 2.
    const call_result one = harness_call(mexFunction, 1,
                                         {make_doubles(2, 1, {1, 2}), zeros(1, 1), zeros(1, 1),
                                          make_scalar(1), zeros(0, 1), zeros(0, 1),
                                          make_scalar(0)});
    expect_failure(one, "pairloom:modelSample",
                   "Match 1 names model sample 2, but the model has 1 sample (valid: 1 to 1).", head(1, 1, 1, 0));
}

TEST_F(PairloomEntry, EmptyMatchListGivesEmptyS)
{
    // Two rows and no columns is a valid list without matches, unlike the 0-by-0 array that fails
    // the row check. S is then 0-by-0, and the report is still printed to its end.
    const call_result r = harness_call(mexFunction, 0, with(IN_MATCHES, zeros(2, 0)));
    expect_S(r, 0, {});
    EXPECT_EQ(r.console, head(0, 3, 3, 2) + "Variance: 2.50e-01\nMinimum distance among matches: 0.000\n");
    EXPECT_EQ(r.leaked, 0);
}

TEST_F(PairloomEntry, TwoByTwoMatchListIsTwoMatches)
{
    // Columns (1,3) and (2,2): scene distance 1, model distance 3.
    const double v = 0x1.152aaa3bf81ccp-3;  // exp(-0.5 * 4)
    // Having two rows, the list passes the check that turns away a 3-by-2 one, so its two columns
    // are two matches and S is 2-by-2. The distances 1 and 3 differ by 2, which gives the exponent
    // -0.5 * 4.
    expect_S(harness_call(mexFunction, 1, with(IN_MATCHES, make_doubles(2, 2, {1, 3, 2, 2}))), 2, {0, v, v, 0});
}

TEST_F(PairloomEntry, LongerParametersUseTheirFirstElement)
{
    std::vector<const mxArray*> args = with(IN_SIGMA, make_row({0.5, 100, nan}));
    // The later elements, 100 and NaN for sigma and -100 here, would change S or the report if
    // they were read. The expected values are those of the worked example with sigma 0.5 and
    // min_dist 1.5.
    args[IN_MIN_DIST] = make_doubles(2, 1, {1.5, -100});
    const call_result r = harness_call(mexFunction, 1, args);
    expect_S(r, 3, {0, 0, 1, 0, 0, exp_m05, 1, exp_m05, 0});
    EXPECT_EQ(r.console, head(3, 3, 3, 2) + "Variance: 2.50e-01\nMinimum distance among matches: 1.500\n");
}

TEST_F(PairloomEntry, NaNDistancesPropagateAndNaNMinDistFiltersNothing)
{
    std::vector<const mxArray*> args = with(IN_DS, make_doubles(3, 3, {0, nan, 2, 1, 0, 4, 2, 4, 0}));
    // Comparisons with NaN are false, so no distance counts as too small and the remaining entries
    // keep their worked values.
    args[IN_MIN_DIST] = make_scalar(nan);
    // DS(2,1) is NaN: matches 1 and 2 get NaN; DS(1,2) is never read.
    expect_S(harness_call(mexFunction, 1, args), 3, {0, nan, 1, nan, 0, exp_m05, 1, exp_m05, 0});
}

}  // namespace
