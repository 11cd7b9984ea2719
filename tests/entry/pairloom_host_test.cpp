// The pairloom entry as a citizen of its host, through the harness:
// duplicate matches get a warning with an identifier (S bit for bit that
// of the builder alone), an S that does not fit ends with
// pairloom:outOfMemory after the full report, and Ctrl-C stops the build,
// leaving nothing behind.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "host/memory.h"
#include "payoff/match_payoff.h"

// Each test builds a small problem of four scene and four model samples, runs mexFunction through
// harness_call and checks what the host would see: console text, warnings, error identifier,
// outputs and leaks. The expected S comes from builder_S, which hands the same distances and
// settings straight to build_match_payoff, so call_with and builder_S must stay in step. Limits on
// allocations, probes and interrupts are state of the harness that outlasts a call; they are set
// before the call they are meant for and cleared by harness_reset. The last test needs no host and
// checks the byte counts used in memory messages.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

// The fixed numbers follow from call_with: four samples on each side, descriptors of one row, and
// a variance of 0.5 * 0.5 = 0.25 from its sigma. Changing an argument there means changing this
// text too.
const char* const report =
    "%d candidate matches in total.\n4 scene samples.\n4 model samples.\nDescriptors have 1 dimensions.\n"
    "Variance: 2.50e-01\nMinimum distance among matches: 0.000\n";

std::string report_of(int N)
{
    char text[256];
    std::snprintf(text, sizeof text, report, N);
    return text;
}

// Four scene and four model samples on a line, at 0, 1, 3 and 7 (model:
// scaled by 1.1); 1-D descriptors.
std::vector<double> line_distances(double scale)
{
    const double at[] = {0, 1, 3, 7};
    std::vector<double> D(16);
    for (int r = 0; r < 4; ++r) {
        // Element (r, c) goes to r + 4 * c, the column-by-column order of the host's matrices.
        // With scale 1.1, samples 1 and 3 (at 1 and 7) are 6.6 apart.
        for (int c = 0; c < 4; ++c) D[static_cast<std::size_t>(r + 4 * c)] = scale * (at[r] > at[c] ? at[r] - at[c] : at[c] - at[r]);
    }
    return D;
}

// Matches come as (scene, model) pairs laid end to end, so the 2-by-N matrix has N = size / 2
// columns. Sigma 0.5 and minimum distance 0 are repeated in builder_S.
std::vector<const mxArray*> call_with(const std::vector<double>& matches)
{
    return {make_doubles(2, matches.size() / 2, matches), make_doubles(4, 4, line_distances(1.0)),
            make_doubles(4, 4, line_distances(1.1)), make_scalar(0.5), make_doubles(1, 4, {}),
            make_doubles(1, 4, {}), make_scalar(0)};
}

// S of the builder alone on the same matches.
std::vector<double> builder_S(const std::vector<double>& matches)
{
    const std::int32_t N = static_cast<std::int32_t>(matches.size() / 2);
    // Filled with -1 beforehand, so an element the builder left alone would keep a known value
    // instead of passing for a computed zero.
    std::vector<double> S(static_cast<std::size_t>(N) * static_cast<std::size_t>(N), -1.0);
    const std::vector<double> DS = line_distances(1.0);
    const std::vector<double> DM = line_distances(1.1);
    build_match_payoff(matches.data(), DS.data(), DM.data(), 0.5, 0, N, 4, 4, S.data());
    return S;
}

class PairloomHost : public ::testing::Test {
protected:
    // Runs also after a failed ASSERT, so a limit or interrupt set by one test does not reach the
    // next.
    void TearDown() override { harness_reset(); }
};

// --- duplicate matches ----------------------------------------------------------

TEST_F(PairloomHost, DuplicateMatchesAreNamedAndSIsUnchanged)
{
    // A duplicate is a match whose pair of sample numbers occurred earlier; sharing just one of
    // the two does not count. Numbers are cut to whole ones first: (2.3, 4) and (2.9, 4.5) both
    // name (2, 4). In the fifth case matches 4, 5 and 6 are repeats, which makes three, and the
    // message names match 4 with match 2, where its pair first stood.
    const struct {
        const char* name;
        std::vector<double> matches;  // (scene, model) pairs
        std::string message;          // empty: no warning
    } cases[] = {
        {"distinct pairs", {1, 1, 2, 2, 3, 3, 4, 4, 1, 2, 2, 1}, ""},
        {"a shared scene sample only", {1, 1, 1, 2, 1, 3}, ""},
        {"one repeat", {1, 1, 2, 2, 1, 1},
         "candidate_matches holds 1 duplicate match: match 3 names the same scene sample 1 and model sample 1 as "
         "match 1. Duplicates get the same payoffs, so a group can select both."},
        {"fractional numbers naming the same samples", {2.3, 4, 3, 3, 2.9, 4.5},
         "candidate_matches holds 1 duplicate match: match 3 names the same scene sample 2 and model sample 4 as "
         "match 1. Duplicates get the same payoffs, so a group can select both."},
        {"the earliest repeat is named", {4, 4, 1, 1, 3, 3, 1, 1, 4, 4, 4, 4},
         "candidate_matches holds 3 duplicate matches: match 4 names the same scene sample 1 and model sample 1 as "
         "match 2. Duplicates get the same payoffs, so a group can select both."},
        {"all the same", {2, 3, 2, 3, 2, 3, 2, 3},
         "candidate_matches holds 3 duplicate matches: match 2 names the same scene sample 2 and model sample 3 as "
         "match 1. Duplicates get the same payoffs, so a group can select both."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const call_result r = harness_call(mexFunction, 1, call_with(c.matches));
        ASSERT_FALSE(r.failed) << r.message;
        if (c.message.empty()) {
            EXPECT_TRUE(r.warnings.empty());
        } else {
            // One warning per call, however many repeats there are: the count is inside the text.
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_EQ(r.warnings[0].id, "pairloom:duplicateMatches");
            EXPECT_EQ(r.warnings[0].message, c.message);
        }
        EXPECT_EQ(r.console, report_of(static_cast<int>(c.matches.size() / 2)));
        expect_bits(values_of(r.outputs.at(0)), builder_S(c.matches));
        EXPECT_EQ(r.leaked, 0);
    }
}

// --- Ctrl-C ---------------------------------------------------------------------

TEST_F(PairloomHost, InterruptEndsTheCallAndReleasesS)
{
    // 400 matches: the builder asks between its strips of matches.
    std::vector<double> matches;
    // The pairs run through the 16 combinations of four scene and four model samples and start
    // over, so each occurs 25 times in 400 matches.
    for (int k = 0; k < 400; ++k) {
        matches.push_back(1 + k % 4);
        matches.push_back(1 + (k / 4) % 4);
    }
    for (long after : {0L, 3L}) {
        for (int nlhs : {0, 1}) {
            // The trace number holds both loop variables: 31 means after 3 and nlhs 1.
            SCOPED_TRACE(after * 10 + nlhs);
            harness_set_interrupt_after(after);
            const call_result r = harness_call(mexFunction, nlhs, call_with(matches));
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.id, "pairloom:interrupted");
            EXPECT_EQ(r.message, "Interrupted by the user: the call returns no results.");
            // The first `after` questions are answered with no and the next one with yes, so one
            // more than `after` shows that the build stopped at once and did not ask again.
            EXPECT_EQ(r.interrupt_polls, after + 1);
            EXPECT_EQ(r.console, report_of(400));
            EXPECT_EQ(r.leaked, 0);
            EXPECT_EQ(r.outputs.at(0), nullptr);
            EXPECT_FALSE(r.arguments_changed);
        }
    }
    // Asked and never told to stop: S as the builder's alone.
    harness_set_interrupt_after(-1);
    const call_result r = harness_call(mexFunction, 1, call_with(matches));
    ASSERT_FALSE(r.failed) << r.message;
    // The run with after = 3 needs a fourth question to be stopped, so a full build has to ask at
    // least four times.
    EXPECT_GE(r.interrupt_polls, 4);
    expect_bits(values_of(r.outputs.at(0)), builder_S(matches));
}

// --- out of memory -------------------------------------------------------------------

TEST_F(PairloomHost, AnSThatDoesNotFitEndsAfterTheFullReport)
{
    const std::vector<double> matches = {1, 1, 2, 2, 3, 3};
    const std::string message = "out of memory: S needs 72 bytes (3-by-3 doubles).";
    // Refused by a host short of memory, or by the probe alone.
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how);
        // S takes 3 * 3 * 8 = 72 bytes, so a limit of 71 is the largest that still refuses it. The
        // second pass leaves memory unlimited and lets the first probe fail instead; both must
        // give the same error.
        if (how == 0) {
            harness_limit_allocations(71);
        } else {
            harness_fail_probes_after(0);
        }
        const call_result r = harness_call(mexFunction, 1, call_with(matches));
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, "pairloom:outOfMemory");
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.console, report_of(3));
        EXPECT_EQ(r.leaked, 0);
        EXPECT_EQ(r.outputs.at(0), nullptr);
        // Clears the limit of this pass; otherwise the second pass would not test the probe by
        // itself, and the call after the loop would still meet a failing probe.
        harness_reset();
    }
    // 72 bytes are enough.
    harness_limit_allocations(72);
    const call_result r = harness_call(mexFunction, 1, call_with(matches));
    ASSERT_FALSE(r.failed) << r.message;
    expect_bits(values_of(r.outputs.at(0)), builder_S(matches));
}

// The product count * 8 can pass 64 bits, so the digits have to be right where plain 64-bit
// arithmetic would wrap. UINT64_MAX gives 21 digits, which with the closing zero fit the 32
// characters of the buffer.
TEST(HostMemory, ByteCountsAreExactForEveryCount)
{
    const struct {
        std::uint64_t count;
        const char* bytes;
    } cases[] = {
        {0, "0"},
        {1, "8"},
        {1600000000, "12800000000"},
        {4611686014132420609u, "36893488113059364872"},  // (2^31 - 1)^2 doubles
        {UINT64_MAX, "147573952589676412920"},
    };
    for (const auto& c : cases) {
        char text[32];
        format_double_bytes(text, sizeof text, c.count);
        EXPECT_STREQ(text, c.bytes);
    }
}

}  // namespace
