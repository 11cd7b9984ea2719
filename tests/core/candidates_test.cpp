// The candidate list against a brute-force reference (every distance by
// point_distance, a stable sort, then the ratio and mutual tests), far
// from the origin, at extreme scales, with ties, and on any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>
#include <random>
#include <vector>

#include "bits.h"
#include "common/parallel.h"
#include "common/point_distance.h"
#include "match/candidates.h"

namespace {

using test_bits::bits;

// Three parallel columns: entry i of each describes one pair, as zero-based scene and model
// samples with their distance. They keep the order the list was produced in, which the tests
// compare too.
struct pairs {
    std::vector<std::int64_t> scene;
    std::vector<std::int64_t> model;
    std::vector<double> dist;
};

// The columns of base nearest to each column of queries, ranked by
// distance, ties by index: nQ rows of nB (index, distance).
std::vector<std::vector<std::pair<double, std::int64_t>>> ranked(const std::vector<double>& queries,
                                                                 const std::vector<double>& base, int D)
{
    // D = 0 would divide by zero here, so it yields no rows at all. The reference then comes out
    // empty, which is why the zero-dimension test checks literal values instead.
    const std::int64_t nQ = D == 0 ? 0 : static_cast<std::int64_t>(queries.size()) / D;
    const std::int64_t nB = D == 0 ? 0 : static_cast<std::int64_t>(base.size()) / D;
    std::vector<std::vector<std::pair<double, std::int64_t>>> all(static_cast<std::size_t>(nQ));
    for (std::int64_t q = 0; q < nQ; ++q) {
        for (std::int64_t b = 0; b < nB; ++b) {
            all[q].push_back({point_distance(queries.data() + q * D, 1, base.data() + b * D, 1, D), b});
        }
        // The comparison looks at the distance alone. Ties stay in index order because b was
        // pushed in ascending order and the sort is stable.
        std::stable_sort(all[q].begin(), all[q].end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
    }
    return all;
}

// Builds the expected list model sample by model sample, nearest scene sample first. near[m] ranks
// the scene for model m, back[s] ranks the models for scene s, and both rankings are complete, so
// any k can be read off them.
pairs reference(const std::vector<double>& S, const std::vector<double>& M, int D, const candidate_options& o)
{
    const auto near = ranked(M, S, D);
    const auto back = ranked(S, M, D);
    pairs out;
    if (near.empty() || back.empty()) return out;
    const std::int64_t nS = static_cast<std::int64_t>(back.size());
    const std::int64_t nM = static_cast<std::int64_t>(near.size());
    const std::int64_t k = std::min(o.k, nS);
    // Rows of back hold nM entries, not nS, so the reverse search needs its own limit.
    const std::int64_t kb = std::min(k, nM);
    for (std::int64_t m = 0; m < nM; ++m) {
        for (std::int64_t j = 0; j < k; ++j) {
            const auto [d, s] = near[m][j];
            // The ratio test compares with the first neighbour beyond the list, near[m][k], which
            // exists only when k < nS. For model 10.2 against scene {0, 10, 10.5} and k = 1, 0.2
            // is not below 0.6 * 0.3 = 0.18, so the pair goes; at ratio 0.97 the limit is 0.291
            // and it stays. Equality rejects.
            if (o.ratio < 1 && k < nS && !(d < o.ratio * near[m][k].first)) continue;
            bool mutual = !o.mutual;
            // When no mutual test is asked for, the flag starts true and the loop never runs.
            // Otherwise m must be among the kb models nearest to s.
            for (std::int64_t i = 0; i < kb && !mutual; ++i) mutual = back[s][i].second == m;
            if (!mutual) continue;
            out.scene.push_back(s);
            out.model.push_back(m);
            out.dist.push_back(d);
        }
    }
    return out;
}

// Runs find_candidates the way a caller would: buffers for the longest possible list, then a cut
// to the count returned. D must not be 0, since the sample counts are found by dividing by it.
pairs compute(const std::vector<double>& S, const std::vector<double>& M, int D, const candidate_options& o,
              int threads = 1)
{
    const std::int64_t nS = static_cast<std::int64_t>(S.size()) / D;
    const std::int64_t nM = static_cast<std::int64_t>(M.size()) / D;
    // Without the ratio and mutual tests each model sample gives min(k, nS) pairs, so this is the
    // upper bound. Clamping k first keeps the k = 1000 case small.
    const std::size_t room = static_cast<std::size_t>(std::min(o.k, nS) * nM);
    pairs out{std::vector<std::int64_t>(room), std::vector<std::int64_t>(room), std::vector<double>(room)};
    const std::int64_t count =
        find_candidates(S.data(), nS, M.data(), nM, D, o, out.scene.data(), out.model.data(), out.dist.data(),
                        threads);
    EXPECT_GE(count, 0);
    out.scene.resize(static_cast<std::size_t>(count));
    out.model.resize(static_cast<std::size_t>(count));
    out.dist.resize(static_cast<std::size_t>(count));
    return out;
}

// Indices are compared in order, so a right set of pairs in the wrong order fails. Distances are
// held to their bits, with no tolerance.
void expect_same(const pairs& actual, const pairs& expected)
{
    EXPECT_EQ(actual.scene, expected.scene);
    EXPECT_EQ(actual.model, expected.model);
    test_bits::expect_bits(actual.dist, expected.dist);
}

// The defaults switch both filters off: mutual is false, and a ratio of 1 fails the ratio < 1
// condition.
candidate_options with(std::int64_t k, bool mutual = false, double ratio = 1.0, std::int64_t block = 4194304)
{
    candidate_options o;
    o.k = k;
    o.mutual = mutual;
    o.ratio = ratio;
    o.block = block;
    return o;
}

TEST(Candidates, OneDimensionalListsAsDocumented)
{
    // Nearest first, ties by scene sample; k beyond nS gives every sample.
    const pairs two = compute({0, 1, 5, 9}, {8.8, 0.2}, 1, with(2));
    EXPECT_EQ(two.scene, (std::vector<std::int64_t>{3, 2, 0, 1}));
    EXPECT_EQ(two.model, (std::vector<std::int64_t>{0, 0, 1, 1}));
    // 9 - 8.8 and 0.2 - 0 are both 0.2 on paper, but 8.8 is itself rounded, so the first distance
    // ends in 998 and the third in 99a.
    EXPECT_EQ(two.dist, (std::vector<double>{0x1.999999999998p-3, 0x1.e666666666668p+1, 0x1.999999999999ap-3,
                                             0x1.999999999999ap-1}));
    // All three distances are 0, so the order comes from the scene index alone.
    EXPECT_EQ(compute({1, 1, 1}, {1}, 1, with(1000)).scene, (std::vector<std::int64_t>{0, 1, 2}));

    // Mutual and ratio tests of the help's examples.
    const std::vector<double> S{0, 10, 10.5};
    const std::vector<double> M{0.1, 10.2, 20};
    // With k = 1 and mutual, model 20 picks scene 10.5, but that scene is nearer to model 10.2
    // (0.3 against 9.5), so the pair drops. With k = 2, 10.5 accepts model 20 as its second
    // choice, while scene 10 still refuses it, having 10.2 and 0.1 nearer.
    const struct {
        candidate_options o;
        std::vector<std::int64_t> scene, model;
    } cases[] = {
        {with(1, true), {0, 1}, {0, 1}},
        {with(1, false, 0.6), {0}, {0}},
        {with(1, false, 0.97), {0, 1, 2}, {0, 1, 2}},
        {with(1, true, 0.97), {0, 1}, {0, 1}},
        {with(2), {0, 1, 1, 2, 2, 1}, {0, 0, 1, 1, 2, 2}},
        {with(2, true), {0, 1, 1, 2, 2}, {0, 0, 1, 1, 2}},
    };
    for (const auto& c : cases) {
        const pairs got = compute(S, M, 1, c.o);
        EXPECT_EQ(got.scene, c.scene) << c.o.k << " " << c.o.mutual << " " << c.o.ratio;
        EXPECT_EQ(got.model, c.model) << c.o.k << " " << c.o.mutual << " " << c.o.ratio;
    }
}

TEST(Candidates, FarFromTheOriginAndAtExtremeScales)
{
    // Expanded squares find scene 1 for both model samples here.
    const double shift = 1e9;
    const pairs far = compute({shift, shift + 1, shift + 2, shift + 3}, {shift + 2.1, shift + 0.9}, 1, with(1));
    EXPECT_EQ(far.scene, (std::vector<std::int64_t>{2, 1}));
    EXPECT_EQ(far.model, (std::vector<std::int64_t>{0, 1}));
    // Doubles near 1e9 are 2^-23 apart, so shift + 2.1 is rounded on input and the exact
    // difference is 0x1.9999ap-4, not 0.1.
    EXPECT_EQ(far.dist, (std::vector<double>{0x1.9999ap-4, 0x1.9999ap-4}));

    // A 3-4-5 triangle and its double at every scale: squares that
    // underflow (2^-700, 2^-500) or overflow (2^520, 2^1000) give the same
    // ranking and the exact distances.
    for (double f : {0x1p-700, 0x1p-500, 0x1p-20, 1.0, 0x1p+500, 0x1p+520, 0x1p+1000}) {
        // Scene samples 2 and 3 are the same point, halfway between the two model samples, so both
        // lists end in a tie at 5f that must resolve to 2 before 3.
        const std::vector<double> S{6 * f, 8 * f, 0, 0, 3 * f, 4 * f, 3 * f, 4 * f};
        const std::vector<double> M{0, 0, 6 * f, 8 * f};
        const pairs got = compute(S, M, 2, with(3));
        EXPECT_EQ(got.scene, (std::vector<std::int64_t>{1, 2, 3, 0, 2, 3})) << f;
        EXPECT_EQ(got.dist[1], 5 * f) << f;
        EXPECT_EQ(got.dist[2], 5 * f) << f;
        expect_same(got, reference(S, M, 2, with(3)));
    }

    // Random descriptors scaled by 1e-150 and 1e150 and shifted by 1e9
    // keep the list of the originals (scaling by 2^-500 and 2^500 is exact).
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int D = 5;
    std::vector<double> S0(D * 40), M0(D * 25);
    for (double& v : S0) v = unit(random);
    for (double& v : M0) v = unit(random);
    const pairs plain = compute(S0, M0, D, with(3, true, 0.9));
    for (double f : {1e-150, 0x1p-500, 1e150, 0x1p+500}) {
        std::vector<double> S = S0, M = M0;
        for (double& v : S) v *= f;
        for (double& v : M) v *= f;
        const pairs got = compute(S, M, D, with(3, true, 0.9));
        expect_same(got, reference(S, M, D, with(3, true, 0.9)));
        // Multiplying by 1e-150 or 1e150 rounds each coordinate and might reorder close distances,
        // so those lists are held only to their own reference.
        if (f == 0x1p-500 || f == 0x1p+500) {
            EXPECT_EQ(got.scene, plain.scene) << f;
            EXPECT_EQ(got.model, plain.model) << f;
        }
    }
    std::vector<double> S = S0, M = M0;
    for (double& v : S) v += shift;
    for (double& v : M) v += shift;
    // Adding the shift rounds the coordinates, so the reference is computed from the shifted data,
    // not taken from the unshifted list.
    expect_same(compute(S, M, D, with(2)), reference(S, M, D, with(2)));
}

TEST(Candidates, ManyTiesAndMixedMagnitudes)
{
    // Small integer descriptors (ties everywhere), with a few samples far
    // out and a few at subnormal spacing, against the reference.
    std::mt19937_64 random(7);
    // Three values in three dimensions make 27 possible points, fewer than the samples drawn on
    // either side, so repeated points are certain.
    std::uniform_int_distribution<int> small(0, 2);
    const int D = 3;
    std::vector<double> S(D * 45);
    std::vector<double> M(D * 31);
    for (double& v : S) v = small(random);
    for (double& v : M) v = small(random);
    for (int i = 0; i < D; ++i) {
        // Scene samples 5 and 6 and model samples 3 and 4 are overwritten. Squares of 1e200
        // overflow and those of 2^-1070 vanish, so one list mixes both extremes with ordinary
        // distances.
        S[5 * D + i] = 1e200 * small(random);
        S[6 * D + i] = 0x1p-1070 * small(random);
        M[3 * D + i] = 0x1p-1060 * small(random);
        M[4 * D + i] = -1e250 * small(random);
    }
    // The scene has 45 samples: k = 44 is the last value with a neighbour left for the ratio test,
    // 45 lists everything, and 46 must be clamped. The last three also exceed the 31 models, which
    // limits the mutual search.
    for (std::int64_t k : {1, 2, 3, 44, 45, 46}) {
        for (bool mutual : {false, true}) {
            for (double ratio : {1.0, 0.9, 0.5}) {
                const candidate_options o = with(k, mutual, ratio);
                expect_same(compute(S, M, D, o), reference(S, M, D, o));
            }
        }
    }
}

TEST(Candidates, EmptyShapesAndNoDimensions)
{
    EXPECT_TRUE(compute({}, {1, 2}, 1, with(2)).scene.empty());
    EXPECT_TRUE(compute({1, 2, 3}, {}, 1, with(2)).scene.empty());
    // D = 0: every distance is 0, so ranks follow the scene sample.
    std::int64_t scene[6], model[6];
    double dist[6];
    const double none = 0;
    // Called directly because compute divides by D. The arrays hold exactly the 3 * 2 pairs
    // expected.
    EXPECT_EQ(find_candidates(&none, 3, &none, 2, 0, with(3), scene, model, dist), 6);
    EXPECT_EQ(std::vector<std::int64_t>(scene, scene + 6), (std::vector<std::int64_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(bits(dist[5]), bits(0.0));
    // Lists of 2^80 pairs cannot be had.
    const std::int64_t many = std::int64_t{1} << 40;
    // The pair count 2^40 * 2^40 wraps to 0 in 64 bits, so an unchecked product would look like an
    // empty list; the call has to throw instead.
    EXPECT_THROW(find_candidates(&none, many, &none, many, 0, with(many), scene, model, dist), std::bad_alloc);
}

// Splits even the smallest problems over threads.
struct split_small_problems {
    // The member initializer runs before the constructor body, so this captures the global before
    // it is set to 1. The destructor puts it back however the test scope is left.
    std::int64_t saved = units_per_thread;
    split_small_problems() { units_per_thread = 1; }
    ~split_small_problems() { units_per_thread = saved; }
};

TEST(Candidates, DescriptorsOfThirtyThreeOnEveryThreadCountAndBlock)
{
    // It must be a named object: a temporary would restore the global at the end of this
    // statement.
    split_small_problems split;
    std::mt19937_64 random(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int D = 33;
    std::vector<double> S(D * 301);
    std::vector<double> M(D * 203);
    for (double& v : S) v = normal(random) + 50.0;
    // Coordinates are taken 7 entries apart, so model sample m mixes scene samples 7m to 7m + 6
    // (modulo 301) plus noise, instead of being a near copy of one.
    for (std::size_t q = 0; q < M.size(); ++q) M[q] = S[(q * 7) % S.size()] + 0.3 * normal(random);
    for (std::int64_t k : {1, 2, 3}) {
        for (bool mutual : {false, true}) {
            const candidate_options o = with(k, mutual, k == 2 ? 0.8 : 1.0);
            // Threads and block size must not affect the result, so one reference serves all
            // twelve combinations.
            const pairs expected = reference(S, M, D, o);
            for (int threads = 1; threads <= 4; ++threads) {
                for (std::int64_t block : {std::int64_t{1}, std::int64_t{170}, std::int64_t{4194304}}) {
                    candidate_options b = o;
                    b.block = block;
                    SCOPED_TRACE(testing::Message() << "k " << k << " threads " << threads << " block " << block);
                    expect_same(compute(S, M, D, b, threads), expected);
                }
            }
        }
    }
}

TEST(Candidates, PlainAndVectorScansAgree)
{
    std::mt19937_64 random(13);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int D = 33;
    std::vector<double> S(D * 97), M(D * 61);
    for (double& v : S) v = 1e3 * normal(random);
    for (double& v : M) v = 1e3 * normal(random);
    const pairs vector = compute(S, M, D, with(3, true, 0.95));
    // This switch is global and outlives the test, so it is set back right after the one run that
    // needs it off, before any comparison.
    candidate_scan_avx = false;
    const pairs plain = compute(S, M, D, with(3, true, 0.95));
    candidate_scan_avx = true;
    expect_same(plain, vector);
    // Agreement between the two scans would not show an error they share, so one is also held to
    // the reference.
    expect_same(plain, reference(S, M, D, with(3, true, 0.95)));
}

TEST(Candidates, StoppedRunReportsIt)
{
    stop_poll poll{[](void*) { return true; }, nullptr, false};
    const std::vector<double> S(33 * 50, 1.0);
    std::int64_t scene[50], model[50];
    double dist[50];
    // The callback asks to stop whenever it is called. The result must be -1, which cannot be
    // confused with the 0 of an empty list.
    EXPECT_EQ(find_candidates(S.data(), 50, S.data(), 50, 33, with(1), scene, model, dist, 1, &poll), -1);
    EXPECT_TRUE(poll.stopped);
}

}  // namespace
