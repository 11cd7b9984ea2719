// The registration's payoff builders (match/match_payoff.h) against the
// payoff library's builders they stand for, on a table of small problems:
// the dense matrix and the sparse layout, from the points and from DS and
// DM, under thresholds and max_dist (cut through the grids or not), with
// repeated points and matches that share a sample, in 2, 3 and 4
// coordinates, on 1 and 3 threads: the same bits, the same layout.
#include <gtest/gtest.h>

#include "bits.h"
#include "layout_vectors.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/parallel.h"
#include "match/match_payoff.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/distance_matrix.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"

namespace {

using test_bits::inf;
using test_layout::layout;
using test_layout::make_vectors;

struct problem {
    std::int64_t nS, nM;
    int d;
    std::vector<double> P, Q, DS, DM;
    std::vector<sample_index> scene, model;
    std::vector<double> numbers;  // 1-based (scene, model) pairs, as the payoff library takes them
    double h;                     // about the spacing
};

// A wavy sheet sampled twice on its own (the model moved), with a share of
// repeated points; each model sample with its nearest scene sample and a
// few drawn at random, some matches repeated.
problem make_problem(std::uint64_t seed, std::int64_t n, int d, int per_model)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    problem pr{n, n, d, {}, {}, {}, {}, {}, {}, {}, 1.0 / std::sqrt(static_cast<double>(n))};
    const auto sheet = [&](std::vector<double>& X, double shift) {
        X.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
        for (std::int64_t i = 0; i < n; ++i) {
            const bool repeat = i > 0 && unit(rng) < 0.05;
            for (int k = 0; k < d; ++k) {
                double& x = X[static_cast<std::size_t>(i + k * n)];
                x = repeat ? X[static_cast<std::size_t>(i - 1 + k * n)]
                           : (k < 2 ? unit(rng) : 0.1 * std::sin(7 * unit(rng))) + shift;
            }
        }
    };
    sheet(pr.P, 0.0);
    sheet(pr.Q, 0.01);
    for (std::int64_t j = 0; j < n; ++j) {
        for (int c = 0; c < per_model; ++c) {
            const std::int64_t i = c == 0 ? j : static_cast<std::int64_t>(unit(rng) * static_cast<double>(n));
            pr.scene.push_back(i);
            pr.model.push_back(j);
            if (unit(rng) < 0.03) {  // a repeated match
                pr.scene.push_back(i);
                pr.model.push_back(j);
            }
        }
    }
    for (std::size_t k = 0; k < pr.scene.size(); ++k) {
        pr.numbers.push_back(static_cast<double>(pr.scene[k]) + 1.0);
        pr.numbers.push_back(static_cast<double>(pr.model[k]) + 1.0);
    }
    const auto distances = [&](const std::vector<double>& X) {
        std::vector<double> D(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
        build_distance_matrix(X.data(), static_cast<std::int32_t>(n), nullptr, 0, d, D.data());
        return D;
    };
    pr.DS = distances(pr.P);
    pr.DM = distances(pr.Q);
    return pr;
}

struct payoff_case {
    const char* name;
    std::uint64_t seed;
    std::int64_t n;
    int d, per_model;
    bool from_distances;
    double min_dist, threshold, max_dist;  // min_dist and max_dist in spacings
    double steepness = 1.0;                // sigma in 1/h^2
};

payoff_source source_of(const problem& pr, const payoff_case& c, int threads)
{
    const point_clouds points{pr.P.data(), pr.Q.data(), pr.nS, pr.nM, pr.d};
    return {points,
            c.from_distances ? pr.DS.data() : nullptr,
            c.from_distances ? pr.DM.data() : nullptr,
            {pr.scene.data(), pr.model.data(), static_cast<std::int64_t>(pr.scene.size())},
            c.steepness / (pr.h * pr.h),
            c.min_dist * pr.h,
            c.threshold,
            c.max_dist * pr.h,
            threads};
}

struct split_small_problems {
    std::int64_t saved = units_per_thread;
    split_small_problems() { units_per_thread = 1; }
    ~split_small_problems() { units_per_thread = saved; }
};

class MatchPayoff : public ::testing::TestWithParam<payoff_case> {};

TEST_P(MatchPayoff, DenseIsThePayoffLibrarys)
{
    const payoff_case& c = GetParam();
    const problem pr = make_problem(c.seed, c.n, c.d, c.per_model);
    const payoff_source src = source_of(pr, c, 1);
    const std::int32_t N = static_cast<std::int32_t>(src.candidates.N);
    const std::size_t cells = static_cast<std::size_t>(N) * static_cast<std::size_t>(N);
    std::vector<double> want(cells, -1.0);
    if (c.from_distances) {
        build_match_payoff(pr.numbers.data(), pr.DS.data(), pr.DM.data(), src.sigma, src.min_dist, N,
                           static_cast<std::int32_t>(pr.nS), static_cast<std::int32_t>(pr.nM), want.data());
    } else {
        build_coordinate_payoff(pr.numbers.data(), pr.P.data(), pr.Q.data(), pr.d, src.sigma, src.min_dist, N,
                                static_cast<std::int32_t>(pr.nS), static_cast<std::int32_t>(pr.nM), want.data());
    }
    const split_small_problems split;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::vector<double> got(cells, -1.0);
        dense_match_payoff(source_of(pr, c, threads), got.data(), nullptr);
        test_bits::expect_bits(got, want);
    }
}

TEST_P(MatchPayoff, SparseIsThePayoffLibrarys)
{
    const payoff_case& c = GetParam();
    const problem pr = make_problem(c.seed, c.n, c.d, c.per_model);
    const payoff_source src = source_of(pr, c, 1);
    const std::int32_t N = static_cast<std::int32_t>(src.candidates.N);
    layout want;
    want.lookup.assign(static_cast<std::size_t>(N), -5);
    const sparse_layout_sink want_sink{make_vectors, &want};
    const sparse_build_result expected =
        c.from_distances
            ? build_sparse_match_payoff(pr.numbers.data(), pr.DS.data(), pr.DM.data(), src.sigma, src.min_dist,
                                        src.threshold, src.max_dist, N, static_cast<std::int32_t>(pr.nS),
                                        static_cast<std::int32_t>(pr.nM), want_sink)
            : build_sparse_coordinate_payoff(pr.numbers.data(), pr.P.data(), pr.Q.data(), pr.d, src.sigma,
                                             src.min_dist, src.threshold, src.max_dist, N,
                                             static_cast<std::int32_t>(pr.nS), static_cast<std::int32_t>(pr.nM),
                                             want_sink);
    ASSERT_EQ(expected.status, sparse_build_status::done);
    const split_small_problems split;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        layout got;
        got.lookup.assign(static_cast<std::size_t>(N), -5);
        const sparse_build_result built = sparse_match_payoff(source_of(pr, c, threads), {make_vectors, &got}, nullptr);
        EXPECT_EQ(built.status, sparse_build_status::done);
        EXPECT_EQ(built.entries, expected.entries);
        EXPECT_EQ(got.made, 1);
        test_layout::expect_same(got, want);
    }
}

// min_dist and max_dist in spacings.
const payoff_case cases[] = {
    {"points_2d", 1, 150, 2, 3, false, 1.0, 0.0, inf},
    {"points_3d", 2, 200, 3, 4, false, 1.0, 1e-6, inf},
    {"points_4d", 3, 120, 4, 3, false, 0.0, 0.0, inf},
    // One candidate a model sample: the distances from the coordinates
    // rather than from the named samples' matrices.
    {"points_3d_one_each", 15, 200, 3, 1, false, 1.0, 1e-6, inf},
    {"points_2d_one_each", 16, 150, 2, 1, false, 0.0, 0.0, inf},
    // Steep: most pairs' exponents lie below -746, where exp gives +0.0.
    {"points_3d_steep", 17, 200, 3, 3, false, 1.0, 0.0, inf, 50.0},
    {"distances_2d_steep", 18, 150, 2, 3, true, 0.0, 0.0, inf, 20.0},
    {"distances_3d", 4, 160, 3, 3, true, 1.0, 1e-6, inf},
    {"distances_2d_cut", 5, 140, 2, 4, true, 0.5, 0.0, 3.0},
    {"distances_4d_cut", 6, 100, 4, 3, true, 1.0, 0.5, 5.0},
    {"grid_2d", 7, 300, 2, 4, false, 1.0, 1e-6, 3.0},
    {"grid_3d", 8, 400, 3, 5, false, 1.0, 0.0, 10.0},
    {"grid_3d_threshold", 9, 400, 3, 5, false, 0.0, 0.5, 4.0},
    {"grid_4d", 10, 250, 4, 4, false, 1.0, 1e-6, 2.5},
    {"grid_reach_zero", 11, 200, 3, 3, false, 0.0, 0.0, 0.0},
    {"grid_reach_below_all", 12, 150, 3, 3, false, 0.0, 0.0, -1.0},
    {"grid_reach_huge", 13, 150, 3, 3, false, 1.0, 0.0, 1e300},
    {"grid_reach_wide", 14, 200, 2, 3, false, 1.0, 0.0, 40.0},
};

INSTANTIATE_TEST_SUITE_P(Table, MatchPayoff, ::testing::ValuesIn(cases), case_name());

}  // namespace

namespace {

// A poll that says stop at its `at`-th question.
struct stop_at {
    int asked = 0, at;
    static bool pending(void* c)
    {
        stop_at& s = *static_cast<stop_at*>(c);
        return ++s.asked >= s.at;
    }
};

// Each phase of both builders asks the poll and ends when it says stop,
// on one thread and on three: at every question in turn (on three, as far
// as the run asks).
TEST(MatchPayoffStops, EveryQuestionStopsTheBuild)
{
    const split_small_problems split;
    for (const payoff_case& c : {cases[0], cases[8]}) {
        const problem pr = make_problem(c.seed, c.n, c.d, c.per_model);
        for (int threads : {1, 3}) {
            const payoff_source src = source_of(pr, c, threads);
            const std::size_t N = static_cast<std::size_t>(src.candidates.N);
            stop_at counter{0, 1 << 30};
            stop_poll count{stop_at::pending, &counter, false};
            layout whole;
            whole.lookup.assign(N, 0);
            sparse_match_payoff(src, {make_vectors, &whole}, &count);
            ASSERT_GT(counter.asked, 1);
            for (int at = 1; at <= counter.asked; ++at) {
                stop_at s{0, at};
                stop_poll poll{stop_at::pending, &s, false};
                layout got;
                got.lookup.assign(N, 0);
                const sparse_build_result r = sparse_match_payoff(src, {make_vectors, &got}, &poll);
                // On several threads the calling thread asks while it waits
                // for the workers, so a run may ask fewer questions than the
                // counted one: a build that was asked `at` times stops,
                // one asked fewer completes.
                const bool reached = s.asked >= at;
                EXPECT_EQ(r.status, reached ? sparse_build_status::stopped : sparse_build_status::done)
                    << c.name << " at " << at << " of " << s.asked;
                EXPECT_EQ(poll.stopped, reached);
            }
            stop_at s{0, 1};
            stop_poll poll{stop_at::pending, &s, false};
            std::vector<double> S(N * N);
            dense_match_payoff(src, S.data(), &poll);
            EXPECT_TRUE(poll.stopped);
        }
    }
}

}  // namespace
