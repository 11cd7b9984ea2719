// build_sparse_match_payoff against the dense path it replaces: the layout
// that converting build_match_payoff's S would give, bit for bit, for any
// thread count; and build_match_payoff split over threads against itself
// on one.
#include <gtest/gtest.h>

#include "bits.h"
#include "layout_vectors.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"

namespace {

using test_bits::bits;
using test_bits::inf;
using test_bits::nan;
using test_layout::layout;
using test_layout::make_vectors;
using test_layout::expect_same;

// Checks the direct sparse builder against an independent route: random_problem draws matches and
// distances, composite builds the dense payoff and filters it into the expected layout, and sparse
// runs the builder through a sink that stores its output in vectors. matches holds scene and model
// sample numbers in turn, counted from 1, and DS and DM are square matrices over those samples.
// Later checks cover stopping by a poll, a sink that declines, and too many entries. The last two
// exercise the thread-count parser and the task runner themselves.
struct problem {
    std::int32_t N, nS, nM;
    std::vector<double> matches, DS, DM;
    double sigma, min_dist;
};

// The composite the sparse builder replaces: build_match_payoff's S, the
// pairs beyond max_dist set to +0.0, then converted as
// sparse_payoff_layout does: the entries find(S) lists (nonzero, NaN
// included) that are NaN or above threshold in magnitude, column by column
// with rows ascending; each column's lookup the count of entries before it.
layout composite(const problem& pr, double threshold, double max_dist)
{
    const std::size_t n = static_cast<std::size_t>(pr.N);
    std::vector<double> S(n * n);
    build_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, pr.N, pr.nS, pr.nM,
                       S.data());
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = p + 1; q < n; ++q) {
            // Sample numbers are truncated before the shift to 0-based: 3.75 means sample 3, index
            // 2.
            const auto sp = static_cast<std::size_t>(std::trunc(pr.matches[2 * p]) - 1);
            const auto mp = static_cast<std::size_t>(std::trunc(pr.matches[2 * p + 1]) - 1);
            const auto sq = static_cast<std::size_t>(std::trunc(pr.matches[2 * q]) - 1);
            const auto mq = static_cast<std::size_t>(std::trunc(pr.matches[2 * q + 1]) - 1);
            // The later match gives the row and the earlier one the column. The random distances
            // are not symmetric, so swapping the two would test another value.
            const double dS = pr.DS[sq + sp * static_cast<std::size_t>(pr.nS)];
            const double dM = pr.DM[mq + mp * static_cast<std::size_t>(pr.nM)];
            // One distance beyond the limit is enough to clear both mirrored entries. A comparison
            // with NaN is false, so a NaN distance does not cut its pair by itself, and a NaN
            // max_dist cuts nothing.
            if (dS > max_dist || dM > max_dist) S[p + q * n] = S[q + p * n] = 0.0;
        }
    }
    layout out;
    for (std::size_t j = 0; j < n; ++j) {
        // Recorded before the column's own entries, so an empty column gets the start of the next
        // one, or the total count if nothing follows.
        out.lookup.push_back(static_cast<std::int32_t>(out.vals.size()));
        for (std::size_t i = 0; i < n; ++i) {
            const double v = S[i + j * n];
            // NaN passes v != 0.0 but fails any comparison with the threshold, hence the separate
            // test. The comparison is strict: a payoff equal to the threshold is dropped.
            if (v != 0.0 && (std::isnan(v) || std::fabs(v) > threshold)) {
                out.rows.push_back(static_cast<std::int32_t>(i));
                out.cols.push_back(static_cast<std::int32_t>(j));
                out.vals.push_back(v);
            }
        }
    }
    return out;
}

layout sparse(const problem& pr, double threshold, double max_dist, int threads,
              sparse_build_status expect = sparse_build_status::done)
{
    layout out;
    // The filler -7 is no valid position, so a lookup value left unwritten shows up in the
    // comparison. The guard keeps a negative N from turning into a huge size.
    out.lookup.assign(static_cast<std::size_t>(pr.N > 0 ? pr.N : 0), -7);
    const sparse_build_result r =
        build_sparse_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, threshold,
                                  max_dist, pr.N, pr.nS, pr.nM, {make_vectors, &out}, threads);
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(expect));
    EXPECT_EQ(r.entries, static_cast<std::int64_t>(out.vals.size()));
    // The sink is asked exactly once, even when there are no matches and nothing to store.
    EXPECT_EQ(out.made, 1);
    return out;
}

// A random problem: N matches over nS and nM samples (few samples give
// many conflicts), distances in [0, 3) and not symmetric, some fractional
// sample numbers, and with `odd` a share of NaN, +Inf and 0 distances.
problem random_problem(std::uint64_t seed, std::int32_t N, std::int32_t nS, std::int32_t nM, double sigma,
                       double min_dist, bool odd)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    problem pr{N, nS, nM, {}, {}, {}, sigma, min_dist};
    const auto distances = [&](std::int32_t count) {
        std::vector<double> D(static_cast<std::size_t>(count) * static_cast<std::size_t>(count));
        for (double& d : D) {
            d = 3 * unit(rng);
            // A second draw replaces about 2 % of the distances each by NaN, infinity and 0. It is
            // made only when odd is set, so the same seed gives different distances with and
            // without it.
            if (odd) {
                const double r = unit(rng);
                if (r < 0.02) d = nan;
                else if (r < 0.04) d = inf;
                else if (r < 0.06) d = 0;
            }
        }
        return D;
    };
    // One generator feeds DS, DM and the matches in this order; reordering the draws would change
    // every problem.
    pr.DS = distances(nS);
    pr.DM = distances(nM);
    for (std::int32_t k = 0; k < N; ++k) {
        // About a fifth of the scene numbers get a fraction, which both builders must truncate
        // alike. Model numbers stay whole.
        const double fraction = unit(rng) < 0.2 ? 0.75 : 0.0;
        pr.matches.push_back(1 + std::floor(nS * unit(rng)) + fraction);
        pr.matches.push_back(1 + std::floor(nM * unit(rng)));
    }
    return pr;
}

struct sparse_case {
    const char* what;
    std::int32_t N, nS, nM;
    double sigma, min_dist;
    bool odd;
};

// The counts 7, 8 and 9 surround the strip width of 8. The payoff falls as exp(-sigma * (dS -
// dM)^2), as the worked example below shows, so sigma 400 underflows to 0 once the distances
// differ by about 1.4, and sigma -300 overflows to infinity from about 1.5.
const sparse_case cases[] = {
    {"no matches", 0, 3, 3, 1, 0, false},
    {"one match", 1, 3, 3, 1, 0, false},
    {"two matches", 2, 3, 3, 1, 0, false},
    {"one strip less one", 7, 5, 5, 1, 0.2, false},
    {"one strip", 8, 9, 9, 1, 0.2, false},
    {"one strip and one", 9, 9, 9, 1, 0.2, false},
    {"many conflicts", 40, 4, 3, 2, 0.1, false},
    {"odd distances", 60, 12, 10, 1.5, 0.3, true},
    {"wide kernel", 97, 30, 30, 0.25, 0, false},
    {"narrow kernel underflows", 97, 30, 30, 400, 0, false},
    {"negative sigma overflows", 50, 20, 20, -300, 0, false},
    {"sigma zero", 33, 10, 10, 0, 0.5, false},
    {"sigma infinite", 33, 10, 10, inf, 0, true},
    {"NaN min_dist", 33, 10, 10, 1, nan, true},
    {"several groups", 420, 60, 50, 3, 0.05, true},
};

// The strict comparison gives the edges their meaning: 5e-324 drops nothing but the smallest
// subnormal itself, 1 drops the full payoff of equal distances, and infinity leaves just the NaN
// payoffs.
const double thresholds[] = {0, 5e-324, 1e-300, 1e-6, 0.3, 0.99, 1, 2, inf};

// Small problems split over threads too, while one lives.
struct split_small_problems {
    // The initializer reads the global before the constructor body overwrites it, and the
    // destructor puts it back even when a failed assertion leaves the test early.
    std::int64_t saved = units_per_thread;
    split_small_problems() { units_per_thread = 1; }
    ~split_small_problems() { units_per_thread = saved; }
};
// Infinity and NaN cut nothing, 0 cuts pairs with a positive distance, and -1 cuts all pairs but
// those whose two distances are both NaN.
const double max_dists[] = {inf, 2.5, 1, 0, -1, nan};

TEST(SparseMatchPayoff, EqualsTheConvertedDensePayoff)
{
    const split_small_problems split;
    std::uint64_t seed = 1;
    for (const sparse_case& c : cases) {
        const problem pr = random_problem(seed++, c.N, c.nS, c.nM, c.sigma, c.min_dist, c.odd);
        for (const double threshold : thresholds) {
            // The expected layout does not depend on the thread count, so it is built once per
            // threshold.
            const layout want = composite(pr, threshold, inf);
            for (const int threads : {1, 2, 7}) {
                SCOPED_TRACE(std::string(c.what) + ", threshold " + std::to_string(threshold) + ", threads " +
                             std::to_string(threads));
                expect_same(sparse(pr, threshold, inf, threads), want);
            }
        }
    }
}

TEST(SparseMatchPayoff, FiniteMaxDistEqualsTheCompositeWithThosePairsZeroed)
{
    const split_small_problems split;
    // Starts far from the seeds 1 to 15 used above, so these are different problems.
    std::uint64_t seed = 100;
    for (const sparse_case& c : cases) {
        const problem pr = random_problem(seed++, c.N, c.nS, c.nM, c.sigma, c.min_dist, c.odd);
        for (const double max_dist : max_dists) {
            for (const double threshold : {0.0, 0.5}) {
                SCOPED_TRACE(std::string(c.what) + ", max_dist " + std::to_string(max_dist) + ", threshold " +
                             std::to_string(threshold));
                expect_same(sparse(pr, threshold, max_dist, 3), composite(pr, threshold, max_dist));
            }
        }
    }
}

TEST(SparseMatchPayoff, NegativeAndNaNThresholdsFollowTheConverterRule)
{
    // Zeros are never stored (find lists nonzeros only); a NaN threshold
    // keeps only NaN payoffs.
    const problem pr = random_problem(7, 50, 12, 12, 1, 0.2, true);
    // Every magnitude is above -1, so with that threshold the zero test alone decides.
    for (const double threshold : {-1.0, nan}) {
        SCOPED_TRACE(threshold);
        expect_same(sparse(pr, threshold, inf, 2), composite(pr, threshold, inf));
    }
}

// Problems large enough for the work to be split over threads.
TEST(SparseMatchPayoff, SameLayoutForEveryThreadCount)
{
    // 3001 rows make 375 full strips and one of a single row.
    const problem pr = random_problem(11, 3001, 400, 350, 2, 0.05, true);
    const layout one = sparse(pr, 1e-3, 2.8, 1);
    EXPECT_GT(one.vals.size(), 1000000u);
    for (const int threads : {2, 3, 5, 8, 16, machine_threads()}) {
        SCOPED_TRACE(threads);
        expect_same(sparse(pr, 1e-3, 2.8, threads), one);
    }
    // Agreement between thread counts would not reveal an error they share, so the layout is also
    // compared with the dense route.
    expect_same(one, composite(pr, 1e-3, 2.8));
}

TEST(MatchPayoffThreads, SamePayoffForEveryThreadCount)
{
    const split_small_problems split;
    // None of these counts is a multiple of 8, so the last strip is always partial: 1201 = 150 * 8
    // + 1 and 3003 = 375 * 8 + 3.
    for (const std::int32_t N : {9, 17, 1201, 3003}) {
        const problem pr = random_problem(20 + N, N, 300, 280, 1.5, 0.1, true);
        const std::size_t n = static_cast<std::size_t>(N);
        std::vector<double> one(n * n), many(n * n);
        build_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, N, pr.nS, pr.nM,
                           one.data(), 1);
        for (const int threads : {2, 3, 8, machine_threads()}) {
            SCOPED_TRACE(std::to_string(N) + " matches, " + std::to_string(threads) + " threads");
            // Refilled before each run, so a cell that one thread count leaves unwritten cannot
            // pass with the value of the run before.
            std::fill(many.begin(), many.end(), -0x1.badp+999);
            build_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, N, pr.nS,
                               pr.nM, many.data(), threads);
            // Comparing bytes also tells -0.0 from 0.0 and lets equal NaN patterns match, which ==
            // would not.
            EXPECT_EQ(std::memcmp(one.data(), many.data(), n * n * sizeof(double)), 0);
        }
    }
}

// A poll that says stop from its `after`-th question on, counting them.
struct counting_poll {
    int asked = 0;
    int after;
    static bool pending(void* context)
    {
        counting_poll& self = *static_cast<counting_poll*>(context);
        // With after = 3 the first three questions get false and the fourth gets true.
        return ++self.asked > self.after;
    }
};

TEST(MatchPayoffThreads, StopWhenThePollSaysSo)
{
    const problem pr = random_problem(5, 3000, 300, 300, 1, 0.1, false);
    std::vector<double> S(9000000);
    // On several threads the calling thread asks every 2 ms: only the
    // first answer is certain to come before the work is done.
    for (const int threads : {1, 4}) {
        for (const int after : threads == 1 ? std::vector<int>{0, 3} : std::vector<int>{0}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop after " + std::to_string(after));
            counting_poll counter{0, after};
            stop_poll poll{counting_poll::pending, &counter, false};
            build_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, pr.N, pr.nS,
                               pr.nM, S.data(), threads, &poll);
            EXPECT_TRUE(poll.stopped);
            // One question past the limit and no more: once told to stop, the builder must not ask
            // again.
            EXPECT_EQ(counter.asked, after + 1);
        }
    }
    // The limit of 2^30 questions is far out of reach, so this run must finish with the flag still
    // false.
    counting_poll never{0, 1 << 30};
    stop_poll poll{counting_poll::pending, &never, false};
    build_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, pr.N, pr.nS, pr.nM,
                       S.data(), 4, &poll);
    EXPECT_FALSE(poll.stopped);
}

TEST(SparseMatchPayoff, StopWhenThePollSaysSo)
{
    const problem pr = random_problem(6, 3000, 300, 300, 1, 0.1, false);
    // One thread asks before each pass and once per strip (375 strips): the
    // 500th question comes while the outputs are filled.
    for (const int threads : {1, 4}) {
        // At 376 questions a pass, the stops after 2 and 40 fall within the first pass.
        for (const int after : threads == 1 ? std::vector<int>{0, 2, 40, 500} : std::vector<int>{0}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop after " + std::to_string(after));
            counting_poll counter{0, after};
            stop_poll poll{counting_poll::pending, &counter, false};
            layout out;
            out.lookup.resize(3000);
            const sparse_build_result r =
                build_sparse_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma, pr.min_dist, 0.1,
                                          inf, pr.N, pr.nS, pr.nM, {make_vectors, &out}, threads, &poll);
            // The layout may be missing or half filled after a stop, so only the status and the
            // flag are checked.
            EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::stopped));
            EXPECT_TRUE(poll.stopped);
        }
    }
}

TEST(SparseMatchPayoff, ASinkThatDeclinesGetsNothingWritten)
{
    const problem pr = random_problem(8, 30, 10, 10, 1, 0.1, false);
    const layout want = composite(pr, 0, inf);
    std::int64_t asked_for = -1;
    // A lambda without captures converts to the plain function pointer the sink takes, so the
    // count travels out through the context pointer.
    const sparse_layout_sink decline{[](void* context, std::int64_t nnz, std::int32_t**, std::int32_t**, double**,
                                        std::int32_t**) {
                                         *static_cast<std::int64_t*>(context) = nnz;
                                         // Returns without setting any of the four output
                                         // pointers, so the builder has nowhere to write.
                                         return false;
                                     },
                                     &asked_for};
    const sparse_build_result r = build_sparse_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), pr.sigma,
                                                            pr.min_dist, 0, inf, pr.N, pr.nS, pr.nM, decline, 2);
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::declined));
    // The entry count is complete although nothing was stored, because it is known before the sink
    // is asked.
    EXPECT_EQ(r.entries, static_cast<std::int64_t>(want.vals.size()));
    EXPECT_EQ(asked_for, r.entries);
}

TEST(SparseMatchPayoff, WorkedExample)
{
    // The worked example of build_match_payoff: S has exp(-0.125) at
    // (1,2), 1 at (1,3), exp(-0.5) at (2,3) and their mirrors.
    const std::vector<double> matches = {1, 1, 2, 2, 3, 3};
    const std::vector<double> DS = {0, 1, 2, 1, 0, 4, 2, 4, 0};
    const std::vector<double> DM = {0, 1.5, 2, 1.5, 0, 3, 2, 3, 0};
    const double exp_m0125 = 0x1.c3d6a24ed8222p-1;
    layout out;
    out.lookup.resize(3);
    // exp(-0.125) is about 0.88 and passes the threshold 0.7, while exp(-0.5), about 0.61, does
    // not, so pair (2,3) disappears and four of the six entries remain.
    build_sparse_match_payoff(matches.data(), DS.data(), DM.data(), 0.5, 0, 0.7, inf, 3, 3, 3,
                              {make_vectors, &out});
    EXPECT_EQ(out.rows, (std::vector<std::int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(out.cols, (std::vector<std::int32_t>{0, 0, 1, 2}));
    // Column 0 holds two entries and column 1 holds one, so the runs start at 0, 2 and 3.
    EXPECT_EQ(out.lookup, (std::vector<std::int32_t>{0, 2, 3}));
    test_bits::expect_bits(out.vals, {exp_m0125, 1, exp_m0125, 1});
    // max_dist 1.75 cuts the pairs with scene distance 2 or 4: only (1,2) stays.
    build_sparse_match_payoff(matches.data(), DS.data(), DM.data(), 0.5, 0, 0, 1.75, 3, 3, 3, {make_vectors, &out});
    EXPECT_EQ(out.rows, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(out.cols, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(out.lookup, (std::vector<std::int32_t>{0, 1, 2}));  // column 3 is empty: nnz
    test_bits::expect_bits(out.vals, {exp_m0125, exp_m0125});
}

TEST(SparseMatchPayoff, MoreEntriesThanAnInt32LayoutHoldsAreRefused)
{
    // 46342 matches on distinct samples, every distance 0 (pages of zeros
    // that are reserved, never allocated): every pair earns 1, and
    // 46342 * 46341 entries pass 2^31 - 1. The sink is never asked.
    const std::int32_t N = 46342;
    // About 17 GB of address space. 46342 is the smallest count that passes the limit: 46341 *
    // 46340 = 2147441940 still fits, 46342 * 46341 = 2147534622 does not.
    const std::size_t bytes = static_cast<std::size_t>(N) * static_cast<std::size_t>(N) * sizeof(double);
    void* mapping = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // Where the address space is limited the reservation can fail, which says nothing about the
    // builder, so the test is skipped.
    if (mapping == MAP_FAILED) GTEST_SKIP() << "cannot reserve " << bytes << " bytes";
    const double* D = static_cast<const double*>(mapping);
    std::vector<double> matches(2 * static_cast<std::size_t>(N));
    // Match k joins scene sample k + 1 to model sample k + 1, so no two matches share a sample.
    for (std::int32_t k = 0; k < N; ++k) matches[2 * k] = matches[2 * k + 1] = k + 1;
    layout out;
    const sparse_build_result r = build_sparse_match_payoff(matches.data(), D, D, 1, 0, 0, inf, N, N, N,
                                                            {make_vectors, &out}, machine_threads());
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::too_many_entries));
    EXPECT_GT(r.entries, 2147483647);
    EXPECT_EQ(out.made, 0);
    munmap(mapping, bytes);
}

TEST(Parallel, ThreadCountsFromTheEnvironmentText)
{
    struct text_case {
        const char* text;
        int count;  // -1: the machine's
    };
    // Null and blank text mean the machine's own count, and spaces around a number are ignored.
    // Whole numbers from 1 to 1024 are taken as they are; other text gives 0, including numbers
    // too large for any integer type.
    const text_case texts[] = {
        {nullptr, -1}, {"", -1}, {"  ", -1}, {"1", 1}, {"4", 4}, {" 12 ", 12}, {"1024", 1024},
        {"0", 0}, {"-2", 0}, {"1025", 0}, {"99999999999999999999", 0}, {"3.5", 0}, {"two", 0}, {"4x", 0},
    };
    for (const text_case& t : texts) {
        SCOPED_TRACE(t.text == nullptr ? "(unset)" : t.text);
        EXPECT_EQ(parse_thread_count(t.text), t.count < 0 ? machine_threads() : t.count);
    }
}

TEST(Parallel, EveryTaskOnceAndTheFirstFailureOnTheCallingThread)
{
    for (const int threads : {1, 2, 8}) {
        std::vector<int> runs(1000, 0);
        EXPECT_TRUE(run_tasks(1000, threads, nullptr, [&](std::int64_t task, int worker, const task_stop&) {
            EXPECT_LT(worker, threads);
            // Each task increments its own element, so the workers need no lock as long as no task
            // runs twice.
            ++runs[static_cast<std::size_t>(task)];
        }));
        // Counting the ones catches a skipped task, left at 0, as well as a repeated one, at 2 or
        // more.
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), 1000);
        EXPECT_THROW(run_tasks(1000, threads, nullptr,
                               [&](std::int64_t task, int, const task_stop&) {
                                   // With several threads the exception may start on a worker,
                                   // where leaving the thread function would end the program;
                                   // run_tasks has to carry it to the caller with its type intact.
                                   if (task == 17) throw std::bad_alloc();
                               }),
                     std::bad_alloc);
    }
}

}  // namespace
