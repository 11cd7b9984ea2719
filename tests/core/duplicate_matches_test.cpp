// Duplicate candidate matches: the count, the earliest repeat, truncation
// of the sample numbers, and lists of 10^5 matches.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "payoff/duplicate_matches.h"

namespace {

duplicate_matches find(const std::vector<double>& matches)
{
    return find_duplicate_matches(matches.data(), static_cast<std::int32_t>(matches.size() / 2));
}

TEST(DuplicateMatches, CountAndEarliestRepeat)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> matches;
        std::int64_t count;
        std::int32_t first, repeat, scene, model;
    } cases[] = {
        {{}, 0, -1, -1, -1, -1},
        {{1, 1}, 0, -1, -1, -1, -1},
        {{1, 1, 1, 2, 2, 1}, 0, -1, -1, -1, -1},
        {{1, 1, 1, 1}, 1, 0, 1, 1, 1},
        {{5, 7, 2, 2, 5, 7}, 1, 0, 2, 5, 7},
        // 2.3 and 2.9 name sample 2, 4.5 names 4; -0.5 names 0.
        {{2.3, 4, 2.9, 4.5, -0.5, 1, 0.5, 1.9}, 2, 0, 1, 2, 4},
        // The repeat with the lowest position is named, not the lowest pair.
        {{9, 9, 1, 1, 1, 1, 9, 9}, 2, 1, 2, 1, 1},
        {{3, 3, 3, 3, 3, 3, 3, 3}, 3, 0, 1, 3, 3},
        // Numbers outside the 32-bit range truncate to one value: INT32_MIN.
        {{nan, 1, 1e300, 1}, 1, 0, 1, INT32_MIN, 1},
    };
    for (const auto& c : cases) {
        const duplicate_matches d = find(c.matches);
        EXPECT_TRUE(d.checked);
        EXPECT_EQ(d.count, c.count);
        EXPECT_EQ(d.first, c.first);
        EXPECT_EQ(d.repeat, c.repeat);
        EXPECT_EQ(d.scene, c.scene);
        EXPECT_EQ(d.model, c.model);
    }
}

TEST(DuplicateMatches, HundredThousandMatches)
{
    // 10^5 distinct pairs over 400 by 400 samples, in a scrambled order.
    const std::int32_t N = 100000;
    std::vector<double> matches(2 * static_cast<std::size_t>(N));
    for (std::int32_t k = 0; k < N; ++k) {
        const std::int32_t p = static_cast<std::int32_t>((static_cast<std::int64_t>(k) * 7919) % N);
        matches[2 * static_cast<std::size_t>(k)] = 1 + p / 400;
        matches[2 * static_cast<std::size_t>(k) + 1] = 1 + p % 400;
    }
    EXPECT_EQ(find(matches).count, 0);
    // The last match repeats the first; then the middle one repeats too.
    matches[2 * (N - 1)] = matches[0];
    matches[2 * (N - 1) + 1] = matches[1];
    duplicate_matches d = find(matches);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.first, 0);
    EXPECT_EQ(d.repeat, N - 1);
    matches[2 * (N / 2)] = matches[2 * 7];
    matches[2 * (N / 2) + 1] = matches[2 * 7 + 1];
    d = find(matches);
    EXPECT_EQ(d.count, 2);
    EXPECT_EQ(d.first, 7);
    EXPECT_EQ(d.repeat, N / 2);
}

}  // namespace
