// find_sample_fault: the first match, in order and scene sample before
// model sample, whose 1-based number does not truncate into 1..count,
// reported with the number as given.
#include <gtest/gtest.h>

#include "bits.h"

#include <cstdint>
#include <vector>

#include "payoff/match_checks.h"

namespace {

using test_bits::bits;
using test_bits::inf;
using test_bits::nan;

// Runs find_sample_fault over a table of match lists and compares each field of its answer. A case
// holds the matches as flat scene and model pairs, the two sample counts and the expected fault,
// whose fields are found, the match from 0, the side (0 scene, 1 model), the number as given and
// that side's count. A second test varies the number of matches to check how far the list is read.
struct fault_case {
    const char* name;
    std::vector<double> matches;  // scene, model for each match
    std::int32_t nS, nM;
    sample_fault expected;
};

// The fields after found are fillers, as the test does not compare them when nothing is found.
const sample_fault none = {false, 0, 0, 0.0, 0};

// Truncation goes towards zero, so a number passes from 1 up to just below count + 1: 3.5 passes
// for a count of 3, while 0.9 and -0.5 both become 0 and fail.
const std::vector<fault_case> fault_cases = {
    {"every number names a sample", {1, 1, 2, 3, 3, 2}, 3, 3, none},
    {"no matches, no samples", {}, 0, 0, none},
    {"fractions truncate into range", {3.999, 1.5, 1.0000001, 2.75}, 3, 3, none},
    {"the largest count", {2147483647.5, 1}, 2147483647, 1, none},
    {"no scene samples", {1, 1}, 0, 5, {true, 0, 0, 1.0, 0}},
    {"no model samples", {1, 1}, 5, 0, {true, 0, 1, 1.0, 0}},
    {"scene before model in one match", {0, 0}, 3, 3, {true, 0, 0, 0.0, 3}},
    {"the first bad match in order", {1, 1, 1, 9, 9, 1}, 3, 3, {true, 1, 1, 9.0, 3}},
    {"a model sample beyond the scene count", {1, 4}, 3, 5, none},
    {"a scene sample beyond the model count", {4, 1}, 3, 5, {true, 0, 0, 4.0, 3}},
    {"0.9 truncates to 0", {0.9, 1}, 3, 3, {true, 0, 0, 0.9, 3}},
    {"-0.5 truncates to 0", {1, -0.5}, 3, 3, {true, 0, 1, -0.5, 3}},
    {"-0.0 as given", {-0.0, 1}, 3, 3, {true, 0, 0, -0.0, 3}},
    {"one past the count", {1, 2, 1, 3}, 3, 2, {true, 1, 1, 3.0, 2}},
    {"count + 0.5", {3.5, 1}, 3, 3, none},
    {"NaN", {1, 1, nan, 1}, 3, 3, {true, 1, 0, nan, 3}},
    {"+Inf", {1, inf}, 3, 3, {true, 0, 1, inf, 3}},
    {"-Inf", {-inf, 1}, 3, 3, {true, 0, 0, -inf, 3}},
    {"beyond 32 bits", {2147483648.0, 1}, 2147483647, 1, {true, 0, 0, 2147483648.0, 2147483647}},
    {"far below zero", {-4294967295.0, 1}, 3, 3, {true, 0, 0, -4294967295.0, 3}},
};

TEST(FindSampleFault, FirstBadNumberInOrder)
{
    for (const fault_case& c : fault_cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t N = static_cast<std::int32_t>(c.matches.size() / 2);
        const sample_fault f = find_sample_fault(c.matches.data(), N, c.nS, c.nM);
        EXPECT_EQ(f.found, c.expected.found);
        // When found itself differs, that failure is already recorded and the other fields have
        // nothing to be compared with.
        if (!f.found || !c.expected.found) continue;
        EXPECT_EQ(f.match, c.expected.match);
        EXPECT_EQ(f.side, c.expected.side);
        // Comparing bits lets a NaN equal itself and tells -0.0 from 0.0, which == on doubles
        // would not.
        EXPECT_EQ(bits(f.number), bits(c.expected.number)) << std::hexfloat << f.number;
        EXPECT_EQ(f.count, c.expected.count);
    }
}

// Only the first N matches are read: the numbers after them may be anything.
TEST(FindSampleFault, ReadsTheFirstNMatchesOnly)
{
    const std::vector<double> matches = {1, 2, 2, 1, nan, nan};
    EXPECT_FALSE(find_sample_fault(matches.data(), 2, 2, 2).found);
    // No match is read, so there is no fault even though counts of 0 leave no valid number.
    EXPECT_FALSE(find_sample_fault(matches.data(), 0, 0, 0).found);
    EXPECT_TRUE(find_sample_fault(matches.data(), 3, 2, 2).found);
}

}  // namespace
