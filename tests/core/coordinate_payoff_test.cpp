// The builders from coordinates against the DS builders they stand for:
// with DS(i, j) = row_distance(P, nS, d, i, j) and DM likewise, the dense
// payoff and the sparse layout are the same bit for bit, for every thread
// count, max_dist cutting pairs through the grid or not, NaN and infinite
// coordinates, repeated points and duplicate matches.
#include <gtest/gtest.h>

#include "bits.h"
#include "layout_vectors.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "common/point_distance.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/distance_matrix.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"

namespace {

using test_bits::bits;
using test_bits::inf;
using test_bits::nan;
using test_layout::layout;
using test_layout::make_vectors;

struct problem {
    std::int32_t N, nS, nM, d;
    std::vector<double> matches, P, Q;
};

// DS(i, j) = row_distance(X, n, d, i, j), by the payoff library's distance
// core: where NaNs of two payloads meet, the one passed on follows the
// compiled operand order, so the matrix comes from the same compiled rule.
std::vector<double> distances(const std::vector<double>& X, std::int32_t n, std::int32_t d)
{
    std::vector<double> D(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    build_distance_matrix(X.data(), n, nullptr, 0, d, D.data());
    return D;
}

// Points on a wavy sheet (spacing about 1/side) in d coordinates, with
// `odd` a share of repeated points, NaN (two payloads) and infinite
// coordinates and far points; each model sample with a few scene candidates, some repeated
// and some with fractional sample numbers.
problem random_problem(std::uint64_t seed, std::int32_t nS, std::int32_t nM, std::int32_t d, std::int32_t per_model,
                       bool odd)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    problem pr{0, nS, nM, d, {}, {}, {}};
    const auto points = [&](std::int32_t n) {
        std::vector<double> X(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
        for (std::int32_t i = 0; i < n; ++i) {
            for (std::int32_t k = 0; k < d; ++k) {
                X[i + static_cast<std::size_t>(k) * n] = k < 2 ? unit(rng) : 0.1 * std::sin(7 * unit(rng));
            }
            if (odd && i > 0) {
                const double r = unit(rng);
                if (r < 0.05) {
                    for (std::int32_t k = 0; k < d; ++k) X[i + static_cast<std::size_t>(k) * n] = X[i - 1 + static_cast<std::size_t>(k) * n];
                } else if (r < 0.07 && d > 0) {  // NaNs of two signs and payloads
                    X[i + static_cast<std::size_t>(d - 1) * n] = r < 0.06 ? nan : -std::nan("7");
                } else if (r < 0.09 && d > 0) {
                    X[i] = unit(rng) < 0.5 ? inf : -inf;
                } else if (r < 0.10 && d > 0) {
                    X[i] = 1e300;
                }
            }
        }
        return X;
    };
    pr.P = points(nS);
    pr.Q = points(nM);
    for (std::int32_t m = 0; m < nM; ++m) {
        for (std::int32_t c = 0; c < per_model; ++c) {
            const double fraction = unit(rng) < 0.2 ? 0.5 : 0.0;
            pr.matches.push_back(1 + std::floor(nS * unit(rng)) + fraction);
            pr.matches.push_back(1 + m);
            if (odd && unit(rng) < 0.05) {  // a duplicate match
                pr.matches.push_back(pr.matches[pr.matches.size() - 2]);
                pr.matches.push_back(1 + m);
            }
        }
    }
    pr.N = static_cast<std::int32_t>(pr.matches.size() / 2);
    return pr;
}

struct split_small_problems {
    std::int64_t saved = units_per_thread;
    split_small_problems() { units_per_thread = 1; }
    ~split_small_problems() { units_per_thread = saved; }
};

struct builder_case {
    const char* name;
    std::uint64_t seed;
    std::int32_t nS, nM, d, per_model;
    bool odd;
    double sigma, min_dist;
};

class CoordinatePayoff : public ::testing::TestWithParam<builder_case> {};

TEST_P(CoordinatePayoff, DenseEqualsTheDSBuilder)
{
    const builder_case& c = GetParam();
    const problem pr = random_problem(c.seed, c.nS, c.nM, c.d, c.per_model, c.odd);
    const std::vector<double> DS = distances(pr.P, pr.nS, pr.d), DM = distances(pr.Q, pr.nM, pr.d);
    const std::size_t n = static_cast<std::size_t>(pr.N);
    std::vector<double> want(n * n, -1.0);
    build_match_payoff(pr.matches.data(), DS.data(), DM.data(), c.sigma, c.min_dist, pr.N, pr.nS, pr.nM, want.data());
    const split_small_problems split;
    for (int threads : {1, 3, 8}) {
        std::vector<double> got(n * n, -1.0);
        build_coordinate_payoff(pr.matches.data(), pr.P.data(), pr.Q.data(), pr.d, c.sigma, c.min_dist, pr.N, pr.nS,
                                pr.nM, got.data(), threads);
        SCOPED_TRACE(threads);
        test_bits::expect_bits(got, want);
    }
}

TEST_P(CoordinatePayoff, SparseEqualsTheDSBuilder)
{
    const builder_case& c = GetParam();
    const problem pr = random_problem(c.seed, c.nS, c.nM, c.d, c.per_model, c.odd);
    const std::vector<double> DS = distances(pr.P, pr.nS, pr.d), DM = distances(pr.Q, pr.nM, pr.d);
    // max_dist: none, NaN, a few spacings, exactly one pair's distance, 0,
    // below every distance.
    const double exact = DS[1 + 2 * static_cast<std::size_t>(pr.nS)];
    const split_small_problems split;
    for (double max_dist : {inf, nan, 0.15, 0.4, exact, 0.0, -1.0, -inf}) {
        for (double threshold : {0.0, 1e-3, 0.5}) {
            layout want;
            want.lookup.assign(static_cast<std::size_t>(pr.N), -7);
            const sparse_build_result w =
                build_sparse_match_payoff(pr.matches.data(), DS.data(), DM.data(), c.sigma, c.min_dist, threshold,
                                          max_dist, pr.N, pr.nS, pr.nM, {make_vectors, &want});
            ASSERT_EQ(static_cast<int>(w.status), static_cast<int>(sparse_build_status::done));
            for (int threads : {1, 3, 8}) {
                layout got;
                got.lookup.assign(static_cast<std::size_t>(pr.N), -7);
                const sparse_build_result g = build_sparse_coordinate_payoff(
                    pr.matches.data(), pr.P.data(), pr.Q.data(), pr.d, c.sigma, c.min_dist, threshold, max_dist,
                    pr.N, pr.nS, pr.nM, {make_vectors, &got}, threads);
                SCOPED_TRACE(::testing::Message() << "max_dist " << max_dist << " threshold " << threshold
                                                  << " threads " << threads);
                EXPECT_EQ(static_cast<int>(g.status), static_cast<int>(sparse_build_status::done));
                EXPECT_EQ(g.entries, w.entries);
                EXPECT_EQ(got.made, 1);
                test_layout::expect_same(got, want);
            }
        }
    }
}

const builder_case cases[] = {
    {"sheet in 3D", 1, 120, 90, 3, 2, false, 30.0, 0.02},
    {"odd points in 3D", 2, 150, 70, 3, 3, true, 30.0, 0.02},
    {"odd points in 2D", 3, 100, 60, 2, 2, true, 50.0, 0.0},
    {"five coordinates", 4, 80, 50, 5, 3, true, 10.0, 0.01},
    {"one coordinate", 5, 60, 60, 1, 2, true, 100.0, 0.0},
    {"no coordinates", 6, 20, 15, 0, 2, false, 1.0, 0.0},
    {"NaN min_dist", 7, 90, 40, 3, 3, true, 30.0, nan},
    {"few samples many conflicts", 8, 6, 5, 3, 6, true, 3.0, 0.0},
};
INSTANTIATE_TEST_SUITE_P(Cases, CoordinatePayoff, ::testing::ValuesIn(cases), test_bits::case_name{});

TEST(CoordinatePayoff, NoMatchesGiveAnEmptyLayout)
{
    const double P[] = {0.0};
    layout got;
    const sparse_build_result r = build_sparse_coordinate_payoff(nullptr, P, P, 1, 1.0, 0.0, 0.0, 1.0, 0, 1, 1,
                                                                 {make_vectors, &got});
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::done));
    EXPECT_EQ(r.entries, 0);
    EXPECT_EQ(got.made, 1);
}

TEST(CoordinatePayoff, StopWhenThePollSaysSo)
{
    const problem pr = random_problem(9, 200, 200, 3, 5, false);
    stop_poll poll{[](void*) { return true; }, nullptr, false};
    layout got;
    got.lookup.assign(static_cast<std::size_t>(pr.N), -7);
    for (double max_dist : {0.2, inf}) {
        const sparse_build_result r =
            build_sparse_coordinate_payoff(pr.matches.data(), pr.P.data(), pr.Q.data(), pr.d, 1.0, 0.0, 0.0, max_dist,
                                           pr.N, pr.nS, pr.nM, {make_vectors, &got}, 1, &poll);
        EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::stopped));
        EXPECT_TRUE(poll.stopped);
        poll.stopped = false;
    }
}

}  // namespace
