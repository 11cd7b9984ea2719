// The pairloom_sparse entry point through the stand-alone harness: what
// only the harness sees (outputs as the core writes them, every element
// written, slots, leaks, arguments unchanged, nothing printed), the
// defaults of the optional arguments, thread counts from the environment,
// Ctrl-C, and layouts that do not fit. Rejected calls are listed in
// tests/octave/sweep_bad_calls.m.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "harness.h"
#include "payoff/sparse_match_payoff.h"

// The tests compare what mexFunction returns with the layout that build_sparse_match_payoff writes
// into plain vectors for the same problem. curve_problem makes the input, call_of turns it into
// arguments, core_layout runs the core through the make_vectors callback, and expect_layout
// compares the two element by element. The error tests look instead at identifier, message and
// leaks after a bad thread count, an interrupt or a refused allocation. Thread count and harness
// limits are state of the process, so the fixture clears them around each test.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using test_bits::bits;
const double inf = std::numeric_limits<double>::infinity();

enum { IN_MATCHES, IN_DS, IN_DM, IN_SIGMA, IN_MIN_DIST, IN_THRESHOLD, IN_MAX_DIST };

// The core's result in the tests' own memory: rows, cols and vals have one element per stored
// entry, lookup has one per match.
struct layout {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

// Called by the core once it knows the number of stored entries; it makes room and hands back the
// addresses to fill. The lookup is not resized here, since its length is the number of matches,
// not nnz: core_layout has sized it before the call. Returning true tells the core that the room
// is there.
bool make_vectors(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
                  std::int32_t** lookup)
{
    layout& out = *static_cast<layout*>(context);
    out.rows.resize(static_cast<std::size_t>(nnz));
    out.cols.resize(static_cast<std::size_t>(nnz));
    out.vals.resize(static_cast<std::size_t>(nnz));
    *rows = out.rows.data();
    *cols = out.cols.data();
    *vals = out.vals.data();
    *lookup = out.lookup.data();
    return true;
}

std::vector<std::int32_t> int32s_of(const mxArray* a)
{
    const std::int32_t* data = static_cast<const std::int32_t*>(mxGetData(a));
    return std::vector<std::int32_t>(data, data + mxGetNumberOfElements(a));
}

// A problem of N matches over 30 scene and 25 model samples on a curve
// (distances not symmetric), with a few sample numbers repeated.
struct problem {
    std::int32_t N;
    std::vector<double> matches, DS, DM;
};

// The factors 13 and 7 share no divisor with 30 and 25, so the numbers run through all the samples
// before repeating, and k / 30 shifts the model number at each new round of scene samples. Pairs
// are therefore distinct up to N = 750, all 30 * 25 combinations; with N = 1500 each occurs twice.
problem curve_problem(std::int32_t N)
{
    problem pr{N, {}, std::vector<double>(900), std::vector<double>(625)};
    for (int r = 0; r < 30; ++r) {
        // Row and column have different factors, so swapping them changes the value: (0, 1) gives
        // 0.3 and (1, 0) gives 0.7. An entry that mixed up the two orders would be noticed.
        for (int c = 0; c < 30; ++c) pr.DS[static_cast<std::size_t>(r + 30 * c)] = 0.1 * ((r * 7 + c * 3) % 23);
    }
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 25; ++c) pr.DM[static_cast<std::size_t>(r + 25 * c)] = 0.1 * ((r * 5 + c * 11) % 19);
    }
    for (std::int32_t k = 0; k < N; ++k) {
        pr.matches.push_back(1 + (k * 13) % 30);
        pr.matches.push_back(1 + (k * 7 + k / 30) % 25);
    }
    return pr;
}

// Gives just the five required arguments; tests of the optional ones append theirs. The sizes 30
// and 25 are those of curve_problem and occur again in core_layout.
std::vector<const mxArray*> call_of(const problem& pr, double sigma, double min_dist)
{
    return {make_doubles(2, static_cast<std::size_t>(pr.N), pr.matches), make_doubles(30, 30, pr.DS),
            make_doubles(25, 25, pr.DM), make_scalar(sigma), make_scalar(min_dist)};
}

layout core_layout(const problem& pr, double sigma, double min_dist, double threshold, double max_dist)
{
    layout out;
    // Must come before the build, because make_vectors passes on the address of this vector
    // without sizing it.
    out.lookup.resize(static_cast<std::size_t>(pr.N));
    build_sparse_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), sigma, min_dist, threshold, max_dist,
                              pr.N, 30, 25, {make_vectors, &out});
    return out;
}

class PairloomSparseEntry : public ::testing::Test {
protected:
    // A thread count set in the shell that starts the tests would otherwise change their runs,
    // above all the number of interrupt questions.
    void SetUp() override { unsetenv("TAVRIN_THREADS"); }
    void TearDown() override
    {
        harness_reset();
        unsetenv("TAVRIN_THREADS");
    }

    // The four outputs: 1-by-nnz rows, columns and values, 1-by-N lookup,
    // each element as the core writes it (so none is left unwritten).
    static void expect_layout(const call_result& r, int outputs, const layout& want)
    {
        // A failing ASSERT leaves this helper but not the test that called it, so the loops over
        // cases go on with the next one.
        ASSERT_FALSE(r.failed) << r.id << ": " << r.message;
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_FALSE(r.arguments_changed);
        const std::size_t nnz = want.vals.size();
        // Indexed by output number; the null in place 2 stands for the values, which are doubles
        // and take the other branch below.
        const std::vector<std::int32_t>* int_parts[] = {&want.rows, &want.cols, nullptr, &want.lookup};
        for (int k = 0; k < 4; ++k) {
            // An output without a slot is released by the entry, which the
            // leak count shows.
            if (k >= (outputs < 1 ? 1 : outputs)) continue;
            // Asking for no outputs still gives the first one, as the host keeps a slot for it.
            const mxArray* out = r.outputs.at(static_cast<std::size_t>(k));
            ASSERT_NE(out, nullptr) << k;
            EXPECT_EQ(rows_of(out), 1u) << k;
            EXPECT_EQ(cols_of(out), k == 3 ? want.lookup.size() : nnz) << k;
            if (k == 2) {
                ASSERT_TRUE(mxIsDouble(out));
                const std::vector<double> got = values_of(out);
                ASSERT_EQ(got.size(), nnz);
                // Compared as bit patterns, so that 0 and -0 count as different, which == would
                // not see. The size check above keeps the index within bounds.
                for (std::size_t e = 0; e < nnz; ++e) EXPECT_EQ(bits(got[e]), bits(want.vals[e])) << e;
            } else {
                ASSERT_TRUE(mxIsInt32(out)) << k;
                EXPECT_EQ(int32s_of(out), *int_parts[k]) << k;
            }
        }
    }
};

TEST_F(PairloomSparseEntry, OutputsAreTheCoreLayoutForEveryOutputCount)
{
    const problem pr = curve_problem(40);
    const layout want = core_layout(pr, 2, 0.15, 0, inf);
    // Guards against an empty comparison: with few or no stored entries the checks below would
    // pass without showing much.
    ASSERT_GT(want.vals.size(), 100u);
    for (int nlhs = 0; nlhs <= 4; ++nlhs) {
        SCOPED_TRACE(nlhs);
        expect_layout(harness_call(mexFunction, nlhs, call_of(pr, 2, 0.15)), nlhs, want);
    }
}

TEST_F(PairloomSparseEntry, OptionalArgumentsAndTheirDefaults)
{
    const problem pr = curve_problem(40);
    // Each row pairs the extra arguments with the threshold and maximum distance the core must
    // then be given. An empty array of either shape stands for the default, 0 or infinity, which
    // lets a caller set the second option and skip the first. Names may follow positional values
    // and override them: 0.5 by position and 0.25 by name gives 0.25. In the last row -1 is
    // replaced by 0.5 before it can matter.
    const struct {
        const char* what;
        std::vector<const mxArray*> extra;
        double threshold, max_dist;
    } cases[] = {
        {"none", {}, 0, inf},
        {"threshold", {make_scalar(0.25)}, 0.25, inf},
        {"[] threshold", {make_doubles(0, 0, {})}, 0, inf},
        {"1x0 threshold", {make_doubles(1, 0, {})}, 0, inf},
        {"both", {make_scalar(0.25), make_scalar(1.2)}, 0.25, 1.2},
        {"[] threshold, max_dist", {make_doubles(0, 0, {}), make_scalar(0.9)}, 0, 0.9},
        {"threshold, [] max_dist", {make_scalar(0.5), make_doubles(0, 0, {})}, 0.5, inf},
        {"infinite threshold", {make_scalar(inf)}, inf, inf},
        {"NaN max_dist cuts nothing", {make_scalar(0), make_scalar(std::numeric_limits<double>::quiet_NaN())}, 0, inf},
        {"negative max_dist cuts every pair", {make_scalar(0), make_scalar(-1)}, 0, -1},
        // The same as name-value pairs, names in any case, a later value winning.
        {"Threshold", {make_string("Threshold"), make_scalar(0.25)}, 0.25, inf},
        {"maxdist, THRESHOLD", {make_string("maxdist"), make_scalar(1.2), make_string("THRESHOLD"), make_scalar(0.25)},
         0.25, 1.2},
        {"threshold, MaxDist", {make_scalar(0.25), make_string("MaxDist"), make_scalar(1.2)}, 0.25, 1.2},
        {"both, then Threshold", {make_scalar(0.5), make_scalar(1.2), make_string("Threshold"), make_scalar(0.25)},
         0.25, 1.2},
        {"Threshold []", {make_string("Threshold"), make_doubles(0, 0, {}), make_string("MaxDist"), make_scalar(0.9)},
         0, 0.9},
        {"Threshold twice", {make_string("Threshold"), make_scalar(-1), make_string("Threshold"), make_scalar(0.5)},
         0.5, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const mxArray*> args = call_of(pr, 2, 0.15);
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        expect_layout(harness_call(mexFunction, 4, args), 4, core_layout(pr, 2, 0.15, c.threshold, c.max_dist));
    }
}

TEST_F(PairloomSparseEntry, TheSameLayoutForEveryThreadCount)
{
    // Large enough for the work to be split.
    problem pr = curve_problem(1500);
    // Made once, while the variable is unset, and used for all the thread counts: the split of the
    // work must not change a bit or the order of the entries.
    const layout want = core_layout(pr, 1, 0.05, 0.1, inf);
    // Blanks around the number are accepted, and an empty text is no error.
    for (const char* threads : {"1", "2", "7", " 3 ", ""}) {
        SCOPED_TRACE(threads);
        setenv("TAVRIN_THREADS", threads, 1);
        std::vector<const mxArray*> args = call_of(pr, 1, 0.05);
        args.push_back(make_scalar(0.1));
        expect_layout(harness_call(mexFunction, 4, args), 4, want);
        harness_reset();
    }
}

TEST_F(PairloomSparseEntry, ThreadCountsOtherThanWholeNumbersAreRefused)
{
    const problem pr = curve_problem(5);
    // Zero and 1025 lie just outside the range of 1 to 1024; the others are negative, not a
    // number, not whole, or two numbers in one text. The message repeats the text as it was set.
    for (const char* threads : {"0", "-1", "1025", "two", "2.5", "4 4"}) {
        SCOPED_TRACE(threads);
        setenv("TAVRIN_THREADS", threads, 1);
        const call_result r = harness_call(mexFunction, 4, call_of(pr, 1, 0));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "pairloom_sparse:invalidThreads");
        EXPECT_EQ(r.message, std::string("TAVRIN_THREADS must be a whole number of threads from 1 to 1024, or unset "
                                         "for every core; it is \"") +
                                 threads + "\".");
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(PairloomSparseEntry, DuplicateMatchesGetTheBuildersWarning)
{
    problem pr = curve_problem(6);
    // Elements 10 and 11 are the pair of match 6, and 2 and 3 that of match 2, which is scene 1 +
    // 13 = 14 and model 1 + 7 = 8. Those are the numbers in the message.
    pr.matches[10] = pr.matches[2];
    pr.matches[11] = pr.matches[3];
    const call_result r = harness_call(mexFunction, 4, call_of(pr, 1, 0));
    expect_layout(r, 4, core_layout(pr, 1, 0, 0, inf));
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, "pairloom_sparse:duplicateMatches");
    EXPECT_EQ(r.warnings[0].message,
              "candidate_matches holds 1 duplicate match: match 6 names the same scene sample 14 and model sample 8 "
              "as match 2. Duplicates get the same payoffs, so a group can select both.");
}

TEST_F(PairloomSparseEntry, InterruptEndsTheCallAndReleasesTheOutputs)
{
    // One thread asks before and after each pass, between strips while
    // counting and between blocks of them while filling: 100 matches give
    // 13 strips, so the 19th question stops the fill, after the outputs
    // are made.
    setenv("TAVRIN_THREADS", "1", 1);
    const problem pr = curve_problem(100);
    // Stops at the first question, then while counting, then while filling. The last needs the
    // most care, since outputs exist by then and have to be released.
    for (long after : {0L, 5L, 18L}) {
        SCOPED_TRACE(after);
        harness_set_interrupt_after(after);
        const call_result r = harness_call(mexFunction, 4, call_of(pr, 1, 0));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "pairloom_sparse:interrupted");
        EXPECT_EQ(r.message, "Interrupted by the user: the call returns no results.");
        EXPECT_EQ(r.interrupt_polls, after + 1);
        EXPECT_EQ(r.leaked, 0);
        for (const mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
    }
}

TEST_F(PairloomSparseEntry, ALayoutThatDoesNotFitEndsWithItsSize)
{
    const problem pr = curve_problem(40);
    const layout want = core_layout(pr, 2, 0.15, 0, inf);
    const std::size_t nnz = want.vals.size();
    // An entry takes two int32 and one double, 4 + 4 + 8 = 16 bytes, and the lookup 4 bytes for
    // each of the 40 matches, which makes the 160.
    const std::string message = "out of memory: the layout of " + std::to_string(nnz) + " stored entries needs " +
                                std::to_string(16 * nnz + 160) + " bytes (16 per entry and 4 per column).";
    // Refused by a host short of memory (the values block is the largest),
    // or by the probe of any one of the four blocks.
    for (int how = 0; how < 5; ++how) {
        SCOPED_TRACE(how);
        if (how == 0) {
            // One byte short of the values block. Rows and columns need half of that each and the
            // lookup 160 bytes, so these would still fit.
            harness_limit_allocations(8 * nnz - 1);
        } else {
            // Passes 1 to 4 let 0 to 3 probes succeed and fail the next. The message stays the
            // same because it gives the size of the whole layout, not of the refused block.
            harness_fail_probes_after(how - 1);
        }
        const call_result r = harness_call(mexFunction, 4, call_of(pr, 2, 0.15));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "pairloom_sparse:outOfMemory");
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.leaked, 0);
        harness_reset();
    }
}

}  // namespace
