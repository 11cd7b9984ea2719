// The cores give bit-identical outputs to plain reference implementations
// written here straight from the formulas (one row at a time, one pass per
// formula, one store per entry in visiting order), on random inputs of
// several sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "bits.h"
#include "reference_dynamics.h"

#include "dense/dense_dynamics.h"
#include "dense/payoff_product.h"
#include "payoff/match_payoff.h"
#include "sparse/sparse_dynamics.h"

namespace {

using test_bits::inf;
using test_bits::nan;

// Feeds the same random inputs to the cores and to plain reference versions and demands equal bits
// in each output. ref_index and ref_build are the reference for the payoff matrix; those for the
// product and the two dynamics come from the reference namespace. All inputs come from one
// generator with a fixed seed, shared by the tests, so the inputs of a test depend on the draws
// made before it: running it alone or adding a draw changes them.
std::int32_t ref_index(double number)
{
    // 2.7 truncates to 2 and gives index 1. A NaN fails both comparisons and falls through to
    // INT32_MIN.
    if (number > -2147483649.0 && number < 2147483648.0) return static_cast<std::int32_t>(number) - 1;
    return INT32_MIN;
}

void ref_build(const double* cm, const double* DS, const double* DM, double sigma, double min_dist,
               std::int32_t N, std::int32_t nS, std::int32_t nM, double* S)
{
    // Each unordered pair is visited once, with p <= q, and written to both of its places.
    for (std::int32_t p = 0; p < N; ++p)
        for (std::int32_t q = p; q < N; ++q) {
            const std::int32_t sp = ref_index(cm[2 * p]), mp = ref_index(cm[2 * p + 1]);
            const std::int32_t sq = ref_index(cm[2 * q]), mq = ref_index(cm[2 * q + 1]);
            double v = 0.0;
            // Conflicts are settled before a distance is read, so they give +0.0 even where the
            // distance is NaN.
            if (!(sp == sq || p == q || mp == mq)) {
                // The later match q picks the row and p the column. The test's distances are not
                // symmetric, so swapping them would give other values.
                const double dS = DS[sq + sp * nS];
                const double dM = DM[mq + mp * nM];
                // Written as a negated greater-than so that NaN passes: a NaN distance goes on
                // into the kernel, and a NaN min_dist filters nothing.
                if (!(min_dist > dS) && !(min_dist > dM)) {
                    const double d = dS - dM;
                    const double sqd = d * d;
                    // With an infinite sigma and equal distances this is 0 times -infinity, a NaN
                    // that exp passes on.
                    const double e = sqd * (-sigma);
                    v = std::exp(e);
                }
            }
            S[p + q * N] = v;
            S[q + p * N] = v;
        }
}

using reference::layout;

// --- random inputs ---

std::mt19937_64 rng(20240611);

double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
// Both ends are included, so pick(0, 9) == 0 holds about once in ten draws.
std::int32_t pick(std::int32_t lo, std::int32_t hi) { return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng); }

// A symmetric payoff: Gaussian-kernel-like values, some exact zeros, some
// blocks of equal values (ties), a zero or random diagonal.
std::vector<double> random_payoff(std::int32_t n, bool zero_diagonal)
{
    std::vector<double> A(static_cast<std::size_t>(n) * n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t k = i; k < n; ++k) {
            double v = uniform(0, 1);
            if (pick(0, 9) == 0) v = 0.0;
            // This comes after the zeroing and overrides it, and the diagonal rule below overrides
            // both.
            if (pick(0, 19) == 0) v = 0.5;
            if (i == k) v = zero_diagonal ? 0.0 : uniform(0, 1);
            A[static_cast<std::size_t>(i) * n + k] = A[static_cast<std::size_t>(k) * n + i] = v;
        }
    return A;
}

std::vector<double> random_population(std::int32_t n)
{
    std::vector<double> x(n);
    for (double& v : x) v = uniform(0, 1);
    // The special values land on random positions that may coincide, in which case the later one
    // stands. Populations of up to three stay plain.
    if (n > 3) x[pick(0, n - 1)] = 0.0;
    if (n > 3) x[pick(0, n - 1)] = -0.25;
    if (n > 3) x[pick(0, n - 1)] = -0.0;
    if (n > 5) x[pick(0, n - 1)] = nan;
    return x;
}

// 7 to 9 and 15 to 17 lie on both sides of multiples of 8, where a core that works in blocks would
// change between full blocks and a remainder.
const std::int32_t sizes[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 64, 130, 301};
const double tolls[] = {1e-2, 1e-6, 1e-12, 0.0};
// A cap of 0 checks what is reported when no step is allowed.
const std::int32_t caps[] = {0, 1, 2, 5, 40, 5000};

TEST(OptimizedEquivalence, PayoffProductMatchesRowByRowSums)
{
    for (std::int32_t n : {1, 5, 8, 9, 16, 23, 100, 257}) {
        const std::vector<double> A = random_payoff(n, false);
        std::vector<double> x(n);
        for (double& v : x) v = uniform(-1, 1);
        // The NaN prefill makes an entry that the product leaves unwritten show up in the
        // comparison.
        std::vector<double> y(n, nan);
        payoff_product(A.data(), x.data(), n, y.data());
        expect_bits(y, reference::product(A, x));
    }
}

TEST(OptimizedEquivalence, DenseRunsMatchThePlainSteps)
{
    for (std::int32_t n : sizes)
        for (double toll : tolls)
            for (std::int32_t cap : caps) {
                SCOPED_TRACE(::testing::Message() << "n " << n << " toll " << toll << " cap " << cap);
                std::vector<double> A = random_payoff(n, pick(0, 1) == 0);
                if (n > 2 && pick(0, 3) == 0) A[1] = A[1] + 0.25;  // not symmetric
                std::vector<double> x = random_population(n), x_ref = x;
                // The starting values differ between the two sides, so an output that neither run
                // writes fails instead of passing as equal.
                double iters = -1, err = -1, iters_ref = -2, err_ref = -2;
                run_dense_dynamics(A.data(), x.data(), n, toll, cap, &iters, &err);
                reference::dense(A, x_ref, toll, cap, &iters_ref, &err_ref);
                ASSERT_EQ(bits(iters), bits(iters_ref));
                ASSERT_EQ(bits(err), bits(err_ref));
                expect_bits(x, x_ref);
            }
}

// A symmetric layout: random pairs stored both ways, runs in a random
// order with rows shuffled, a few diagonal entries, some empty columns.
layout random_layout(std::int32_t n, std::int32_t per_column)
{
    std::vector<std::vector<std::pair<std::int32_t, double>>> col(n);
    std::vector<char> seen(static_cast<std::size_t>(n) * n, 0);
    // An accepted pair off the diagonal fills two columns, so half of n * per_column draws gives
    // about per_column entries each, fewer after repeats. For n = 1 and per_column = 1 this is 0,
    // and the layout is empty.
    const std::int32_t draws = n * per_column / 2;
    for (std::int32_t e = 0; e < draws; ++e) {
        const std::int32_t r = pick(0, n - 1), c = pick(0, n - 1);
        if (r == c && pick(0, 3) != 0) continue;
        if (seen[static_cast<std::size_t>(r) * n + c]) continue;
        // Both orders are marked, so a later draw of (c, r) counts as a repeat and no entry is
        // stored twice.
        seen[static_cast<std::size_t>(r) * n + c] = seen[static_cast<std::size_t>(c) * n + r] = 1;
        const double v = pick(0, 9) == 0 ? 1.0 : uniform(0, 1);
        col[c].push_back({r, v});
        if (r != c) col[r].push_back({c, v});
    }
    std::vector<std::int32_t> order(n);
    for (std::int32_t j = 0; j < n; ++j) order[j] = j;
    std::shuffle(order.begin(), order.end(), rng);
    // The -1 is only a filler: order is a permutation, so the loop below sets the start of each
    // column.
    layout A{n, {}, {}, std::vector<std::int32_t>(n, -1), {}};
    for (std::int32_t j : order) {
        std::shuffle(col[j].begin(), col[j].end(), rng);
        A.lookup[j] = static_cast<std::int32_t>(A.rows.size());
        for (const auto& entry : col[j]) {
            A.rows.push_back(entry.first);
            A.cols.push_back(j);
            A.vals.push_back(entry.second);
        }
    }
    // An empty column points at another run's start or past the end.
    for (std::int32_t j = 0; j < n; ++j)
        if (col[j].empty()) A.lookup[j] = pick(0, 1) ? static_cast<std::int32_t>(A.rows.size()) : 0;
    return A;
}

TEST(OptimizedEquivalence, SparseRunsMatchThePlainSteps)
{
    for (std::int32_t n : sizes)
        for (std::int32_t per_column : {1, 4, 20})
            for (double toll : tolls)
                for (std::int32_t cap : caps) {
                    SCOPED_TRACE(::testing::Message() << "n " << n << " per column " << per_column
                                                      << " toll " << toll << " cap " << cap);
                    const layout A = random_layout(n, per_column);
                    const std::int32_t b = pick(0, n - 1);
                    std::vector<double> x(n, 0.0);
                    // The run starts with the whole population on the single match b.
                    x[b] = 1.0;
                    std::vector<double> x_ref = x;
                    double iters = -1, err = -1, energy = -1;
                    // Unlike iters and err, energy starts equal on both sides, so a run may leave
                    // it unwritten, provided the reference does too.
                    double iters_ref = -2, err_ref = -2, energy_ref = -1;
                    run_sparse_dynamics(A.rows.data(), A.cols.data(), A.vals.data(), A.lookup.data(), b,
                                        x.data(), n, static_cast<std::int32_t>(A.rows.size()), toll, cap,
                                        &iters, &err, &energy);
                    reference::sparse(A, b, x_ref, toll, cap, &iters_ref, &err_ref, &energy_ref);
                    ASSERT_EQ(bits(iters), bits(iters_ref));
                    ASSERT_EQ(bits(err), bits(err_ref));
                    ASSERT_EQ(bits(energy), bits(energy_ref));
                    expect_bits(x, x_ref);
                }
}

TEST(OptimizedEquivalence, PayoffMatrixMatchesThePairByPairFill)
{
    for (std::int32_t N : {0, 1, 2, 7, 8, 9, 16, 17, 33, 100, 203})
        for (std::int32_t samples : {3, 12, 60}) {
            SCOPED_TRACE(::testing::Message() << "N " << N << " samples " << samples);
            const std::int32_t nS = samples, nM = samples + 2;
            std::vector<double> DS(static_cast<std::size_t>(nS) * nS), DM(static_cast<std::size_t>(nM) * nM);
            for (double& v : DS) v = uniform(0, 2);  // not symmetric
            for (double& v : DM) v = uniform(0, 2);
            // One NaN in each distance matrix puts the order of conflict, filter and kernel to the
            // test.
            DS[pick(0, nS * nS - 1)] = nan;
            DM[pick(0, nM * nM - 1)] = nan;
            std::vector<double> cm(2 * static_cast<std::size_t>(N));
            for (std::int32_t k = 0; k < N; ++k) {
                // The fraction does not change the sample named: with three samples, 3.7 still
                // means sample 3.
                cm[2 * k] = pick(1, nS) + (pick(0, 3) == 0 ? 0.7 : 0.0);  // fractional numbers too
                cm[2 * k + 1] = pick(1, nM);
            }
            // A negative sigma gives values above 1, and an infinite one gives 0 for different
            // distances and NaN for equal ones.
            for (double sigma : {0.0, 3.0, -2.0, inf})
                for (double min_dist : {0.0, 0.3, nan}) {
                    // ref_build writes each entry of S_ref, so an entry left unwritten in S stands
                    // out unless a NaN is expected there.
                    std::vector<double> S(static_cast<std::size_t>(N) * N, nan);
                    std::vector<double> S_ref(S.size(), nan);
                    build_match_payoff(cm.data(), DS.data(), DM.data(), sigma, min_dist, N, nS, nM, S.data());
                    ref_build(cm.data(), DS.data(), DM.data(), sigma, min_dist, N, nS, nM, S_ref.data());
                    expect_bits(S, S_ref);
                }
        }
}

}  // namespace
