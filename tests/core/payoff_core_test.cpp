// build_match_payoff on plain arrays.
#include <gtest/gtest.h>

#include "bits.h"

#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "payoff/match_payoff.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A value no computed entry has, so unwritten entries show up.
const double unwritten = -0x1.badp+999;

// S of the matches (2 doubles each), prefilled so that every entry must be written.
std::vector<double> payoff(const std::vector<double>& matches, const std::vector<double>& DS,
                           const std::vector<double>& DM, double sigma, double min_dist)
{
    const auto N = static_cast<std::int32_t>(matches.size() / 2);
    const auto nS = static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(DS.size()))));
    const auto nM = static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(DM.size()))));
    std::vector<double> S(static_cast<std::size_t>(N) * static_cast<std::size_t>(N), unwritten);
    build_match_payoff(matches.data(), DS.data(), DM.data(), sigma, min_dist, N, nS, nM, S.data());
    return S;
}

// Compares S with expected bit for bit (so +0.0 and -0.0 are told apart).
// A NaN made by the arithmetic itself (inf - inf, 0 * inf) carries the
// platform's default sign and payload, so an expected NaN matches any NaN.
void expect_bits(const std::vector<double>& S, const std::vector<double>& expected)
{
    ASSERT_EQ(S.size(), expected.size());
    for (std::size_t k = 0; k < S.size(); ++k) {
        if (std::isnan(expected[k])) {
            EXPECT_TRUE(std::isnan(S[k])) << "position " << k << ": " << S[k];
        } else {
            EXPECT_EQ(bits(S[k]), bits(expected[k])) << "position " << k << ": " << S[k] << " vs " << expected[k];
        }
    }
}

// The worked example: scene distances 1 (samples 1-2), 2 (1-3), 4 (2-3);
// model distances 1.5, 2, 3.
const std::vector<double> scene3 = {0, 1, 2, 1, 0, 4, 2, 4, 0};
const std::vector<double> model3 = {0, 1.5, 2, 1.5, 0, 3, 2, 3, 0};
const double exp_m0125 = 0x1.c3d6a24ed8222p-1;  // exp(-0.125)
const double exp_m05 = 0x1.368b2fc6f960ap-1;    // exp(-0.5)
const double exp_m2 = 0x1.152aaa3bf81ccp-3;     // exp(-2)

TEST(MatchPayoff, WorkedExample)
{
    expect_bits(payoff({1, 1, 2, 2, 3, 3}, scene3, model3, 0.5, 0),
                {0, exp_m0125, 1, exp_m0125, 0, exp_m05, 1, exp_m05, 0});
}

TEST(MatchPayoff, MinDistFiltersCloseScenePair)
{
    expect_bits(payoff({1, 1, 2, 2, 3, 3}, scene3, model3, 0.5, 1.5),
                {0, 0, 1, 0, 0, exp_m05, 1, exp_m05, 0});
}

TEST(MatchPayoff, FractionalSampleNumbersNameTheirIntegerPart)
{
    // 2.3 and 2.9 both name scene sample 2: matches 1 and 2 conflict.
    expect_bits(payoff({2.3, 1, 2.9, 3, 1, 2}, scene3, model3, 0.5, 0),
                {0, 0, exp_m0125, 0, 0, exp_m2, exp_m0125, exp_m2, 0});
}

TEST(MatchPayoff, LaterMatchPicksTheRowOfNonSymmetricDistances)
{
    // DS(2,1) = 3 and DS(1,2) = 7 in host terms; DM(2,1) = 1, DM(1,2) = 9.
    const std::vector<double> DS = {0, 3, 7, 0};
    const std::vector<double> DM = {0, 1, 9, 0};
    const double v = 0x1.2c155b8213cf4p-6;  // exp(-(3 - 1)^2)
    expect_bits(payoff({1, 1, 2, 2}, DS, DM, 1, 0), {0, v, v, 0});
    // Listed the other way round, the later match (1,1) picks row 1.
    const double w = 0x1.d369111221752p-7;  // exp(-(7 - 9)^2 * 1.0625)
    expect_bits(payoff({2, 2, 1, 1}, DS, DM, 1.0625, 0), {0, w, w, 0});
}

TEST(MatchPayoff, ConflictsGivePositiveZero)
{
    // Matches (1,2), (1,2), (1,1), (2,2) over all-NaN distances: the same
    // match twice, a shared scene sample or a shared model sample gives
    // +0.0 without reading a distance; only matches 3 and 4 read theirs.
    const std::vector<double> DS = {nan, nan, nan, nan};
    const std::vector<double> DM = {nan, nan, nan, nan};
    expect_bits(payoff({1, 2, 1, 2, 1, 1, 2, 2}, DS, DM, 0.5, 0),
                {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nan, 0, 0, nan, 0});
}

// One non-conflicting pair, matches (1,1) and (2,2), with scene distance dS
// and model distance dM: entry (1,2) for the given sigma and min_dist.
struct pair_case {
    const char* what;
    double dS, dM, sigma, min_dist, expected;
};

TEST(MatchPayoff, OnePairRules)
{
    const pair_case cases[] = {
        {"distance equal to min_dist passes", 2, 2, 0.5, 2, 1},
        {"scene distance below min_dist", 1.5, 2, 0.5, 2, 0},
        {"model distance below min_dist", 2, 1.5, 0.5, 2, 0},
        {"negative min_dist filters nothing", 0, 0, 0.5, -1, 1},
        {"NaN min_dist filters nothing", 0.7, 0.25, 0.1, nan, 0x1.f5bc7c41587bdp-1},
        {"NaN scene distance propagates", nan, 3, 0.5, 1, nan},
        {"NaN model distance propagates", 3, nan, 0.5, 1, nan},
        {"NaN scene distance, model below min_dist", nan, 0.5, 0.5, 1, 0},
        {"NaN model distance, scene below min_dist", 0.5, nan, 0.5, 1, 0},
        {"infinite scene distance", inf, 3, 0.5, 0, 0},
        {"both distances infinite", inf, inf, 0.5, 0, nan},
        {"sigma 0, finite distances", 1, 100, 0, 0, 1},
        {"sigma +inf, equal distances", 5, 5, inf, 0, nan},
        {"sigma +inf, different distances", 5, 4, inf, 0, 0},
        {"negative sigma exceeds 1", 3, 1, -2, 0, 0x1.749ea7d470c6ep+11},
        {"negative sigma overflows", 3, 1, -200, 0, inf},
        {"equal distances, negative sigma", 5, 5, -3, 0, 1},
        {"underflow gives +0.0", 0, 100, 1, 0, 0},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_bits(payoff({1, 1, 2, 2}, {0, c.dS, c.dS, 0}, {0, c.dM, c.dM, 0}, c.sigma, c.min_dist),
                    {0, c.expected, c.expected, 0});
    }
}

TEST(MatchPayoff, SymmetricBitForBitWithPositiveZeroDiagonal)
{
    // 12 samples per shape, non-symmetric distances, 40 matches with
    // repeats, so conflicts, filtered pairs and kernel values all occur.
    const std::int32_t n_samples = 12;
    const std::int32_t N = 40;
    std::vector<double> DS(n_samples * n_samples), DM(n_samples * n_samples), matches(2 * N);
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    for (double& d : DS) d = 3 * next();
    for (double& d : DM) d = 3 * next();
    for (std::int32_t k = 0; k < N; ++k) {
        matches[2 * k] = 1 + std::floor(n_samples * next());
        matches[2 * k + 1] = 1 + std::floor(n_samples * next());
    }
    const std::vector<double> S = payoff(matches, DS, DM, 0.75, 0.3);
    int kernel_values = 0;
    for (std::int32_t p = 0; p < N; ++p) {
        EXPECT_EQ(bits(S[p + p * N]), 0u) << p;
        for (std::int32_t q = p + 1; q < N; ++q) {
            const double v = S[p + q * N];
            EXPECT_EQ(bits(v), bits(S[q + p * N])) << p << "," << q;
            const auto sp = static_cast<int>(matches[2 * p]) - 1, sq = static_cast<int>(matches[2 * q]) - 1;
            const auto mp = static_cast<int>(matches[2 * p + 1]) - 1, mq = static_cast<int>(matches[2 * q + 1]) - 1;
            const double dS = DS[sq + sp * n_samples], dM = DM[mq + mp * n_samples];
            if (sp == sq || mp == mq || dS < 0.3 || dM < 0.3) {
                EXPECT_EQ(bits(v), 0u) << p << "," << q;
            } else {
                ++kernel_values;
                EXPECT_GT(v, 0.0);
                EXPECT_LE(v, 1.0);
            }
        }
    }
    EXPECT_GT(kernel_values, 100);
}

TEST(MatchPayoff, NoMatchesWritesNothing)
{
    double S[2] = {unwritten, unwritten};
    build_match_payoff(nullptr, nullptr, nullptr, 0.5, 0, 0, 0, 0, S);
    build_match_payoff(nullptr, nullptr, nullptr, 0.5, 0, -3, 0, 0, S);
    EXPECT_EQ(bits(S[0]), bits(unwritten));
    EXPECT_EQ(bits(S[1]), bits(unwritten));
}

TEST(MatchPayoff, OneMatchIsPositiveZero)
{
    // A lone match conflicts only with itself; no distance is read.
    const double matches[2] = {1, 1};
    double S[2] = {unwritten, unwritten};
    build_match_payoff(matches, nullptr, nullptr, 0.5, 0, 1, 1, 1, S);
    EXPECT_EQ(bits(S[0]), 0u);
    EXPECT_EQ(bits(S[1]), bits(unwritten));
}

TEST(MatchPayoff, ScenePositionsBeyond32Bits)
{
    // With 46341 scene samples, DS(46341, 46341) lies past 2^31 doubles
    // from the start. The mapping is reserved but only its touched pages
    // are ever allocated.
    const std::int32_t nS = 46341;
    const std::size_t bytes = static_cast<std::size_t>(nS) * static_cast<std::size_t>(nS) * sizeof(double);
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) GTEST_SKIP() << "cannot reserve " << bytes << " bytes";
    double* DS = static_cast<double*>(mapping);
    const std::ptrdiff_t last = nS - 1;
    DS[(last - 1) + last * nS] = 2.5;  // row 46340, column 46341 in host terms
    const std::vector<double> DM = {0, 2, 2, 0};
    const double matches[4] = {46341, 1, 46340, 2};
    double S[4];
    build_match_payoff(matches, DS, DM.data(), 4, 0, 2, nS, 2, S);
    const double v = 0x1.78b56362cef38p-2;  // exp(-(2.5 - 2)^2 * 4) = exp(-1)
    EXPECT_EQ(bits(S[1]), bits(v));
    EXPECT_EQ(bits(S[2]), bits(v));
    munmap(mapping, bytes);
}

}  // namespace
