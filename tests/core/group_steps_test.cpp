// The registration's own step loop beside the sparse solver: from every
// start of random symmetric payoffs the same support, shares within ten
// tolerances of the solver's and about as many steps (the payoffs are
// rounded along another path, so a run may stop a step or two apart), and
// a run that stops below the tolerance; every strategy stepped on
// recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "match/group_steps.h"
#include "sparse/sparse_dynamics.h"

namespace {

struct layout {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

// n strategies, about `per` symmetric entries a column in (0, 1), each
// pair stored once, rows ascending, a zero diagonal.
layout random_layout(std::int32_t n, int per, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::int32_t> pick(0, n - 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::vector<std::pair<std::int32_t, double>>> columns(static_cast<std::size_t>(n));
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    for (std::int32_t k = 0; k < per * n / 2; ++k) {
        const std::int32_t i = pick(rng), j = pick(rng);
        const double v = u(rng);
        if (i == j || !pairs.insert({std::min(i, j), std::max(i, j)}).second) continue;
        columns[static_cast<std::size_t>(j)].emplace_back(i, v);
        columns[static_cast<std::size_t>(i)].emplace_back(j, v);
    }
    layout L;
    for (std::int32_t j = 0; j < n; ++j) {
        auto& c = columns[static_cast<std::size_t>(j)];
        std::sort(c.begin(), c.end());
        L.lookup.push_back(static_cast<std::int32_t>(L.rows.size()));
        for (const auto& [i, v] : c) {
            L.rows.push_back(i);
            L.cols.push_back(j);
            L.vals.push_back(v);
        }
    }
    return L;
}

}  // namespace

TEST(GroupSteps, FollowTheSparseSolver)
{
    const double toll = 1e-7;
    for (unsigned seed : {1u, 2u, 3u}) {
        for (int per : {3, 12, 40}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << per << " a column");
            const std::int32_t n = 300;
            const layout L = random_layout(n, per, seed);
            const std::int32_t nnz = static_cast<std::int32_t>(L.vals.size());
            group_step_scratch scratch;
            for (std::int32_t b = 0; b < n; b += 7) {
                std::vector<double> x(n, 0.0), ours(n, 0.0);
                x[static_cast<std::size_t>(b)] = 1;
                double iters = 0, err = 0, energy = 0, our_iters = 0, our_err = 0;
                run_sparse_dynamics(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), b, x.data(), n, nnz,
                                    toll, 10000, &iters, &err, &energy);
                std::vector<std::int32_t> chosen;
                run_group_steps(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), b, ours.data(), n, nnz,
                                toll, 10000, &our_iters, &our_err, &chosen, &scratch, nullptr);
                EXPECT_LE(std::fabs(our_iters - iters), 4 + 0.05 * iters) << "start " << b;
                EXPECT_LT(our_err, toll * toll);
                for (std::int32_t k = 0; k < n; ++k) {
                    EXPECT_EQ(ours[static_cast<std::size_t>(k)] > 0, x[static_cast<std::size_t>(k)] > 0) << k;
                    EXPECT_NEAR(ours[static_cast<std::size_t>(k)], x[static_cast<std::size_t>(k)], 10 * toll) << k;
                    // Every share of the final population came from a step
                    // (or the start).
                    if (ours[static_cast<std::size_t>(k)] > 0) {
                        EXPECT_NE(std::find(chosen.begin(), chosen.end(), k), chosen.end()) << k;
                    }
                }
                EXPECT_EQ(chosen.front(), b);
                EXPECT_EQ(static_cast<double>(chosen.size()), our_iters + 1);
            }
        }
    }
}

TEST(GroupSteps, StepCapAndLastError)
{
    const layout L = random_layout(200, 12, 9);
    const std::int32_t nnz = static_cast<std::int32_t>(L.vals.size());
    group_step_scratch scratch;
    for (std::int32_t cap : {0, 1, 5}) {
        std::vector<double> x(200, 0.0), ours(200, 0.0);
        x[3] = 1;
        double iters = 0, err = 0, energy = 0, our_iters = 0, our_err = 0;
        run_sparse_dynamics(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), 3, x.data(), 200, nnz, 1e-7,
                            cap, &iters, &err, &energy);
        std::vector<std::int32_t> chosen;
        run_group_steps(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), 3, ours.data(), 200, nnz, 1e-7,
                        cap, &our_iters, &our_err, &chosen, &scratch, nullptr);
        EXPECT_EQ(our_iters, iters);
        if (cap == 0) {
            EXPECT_EQ(our_err, err);  // DBL_MAX: no pass
        } else {
            EXPECT_NEAR(our_err, err, 1e-12 * std::max(1.0, err));
        }
    }
}
