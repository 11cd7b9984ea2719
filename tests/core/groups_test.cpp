// The group extraction core: the dense path on a given and an own payoff
// and the sparse path agree, removal in place equals filtering, the
// groups do not depend on the payoff's scale or the thread count, and
// each stop and fault; the registration's own step loop beside the sparse
// solver (from every start of random symmetric payoffs the same support,
// shares within ten tolerances and about as many steps: the payoffs are
// rounded along another path, so a run may stop a step or two apart).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "match/group_steps.h"
#include "match/groups.h"
#include "sparse/sparse_dynamics.h"

namespace {

// Entry q is vals[q] at row rows[q] and column cols[q], the columns one after another. lookup[j]
// is where column j starts; there is no closing entry, so the last column ends at the number of
// entries. An empty column has the start of the column after it.
struct layout {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

// The column layout of the n-by-n S, its nonzero entries column by
// column, rows ascending or, reversed, descending; entry (zero_row, 0) is
// stored even when it is 0 (the layout then need not be symmetric).
layout layout_of(const std::vector<double>& S, std::int32_t n, bool reversed = false, std::int32_t zero_row = -1)
{
    layout L;
    for (std::int32_t j = 0; j < n; ++j) {
        // Recorded before the column's entries are added, so a column without entries still gets
        // its place in lookup.
        L.lookup.push_back(static_cast<std::int32_t>(L.rows.size()));
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t i = reversed ? n - 1 - k : k;
            const double v = S[static_cast<std::size_t>(j) * n + i];
            // With zero_row = -1 no row matches and each 0 is dropped. With zero_row = 4 a 0 at
            // row 4 of column 0 is kept, while its mirror, row 0 of column 4, is still dropped.
            if (v == 0 && !(j == 0 && i == zero_row)) continue;
            L.rows.push_back(i);
            L.cols.push_back(j);
            L.vals.push_back(v);
        }
    }
    return L;
}

// n strategies, about `per` symmetric entries a column in (0, 1), each
// pair stored once, rows ascending, a zero diagonal.
layout random_layout(std::int32_t n, int per, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::int32_t> pick(0, n - 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::vector<std::pair<std::int32_t, double>>> columns(static_cast<std::size_t>(n));
    std::set<std::pair<std::int32_t, std::int32_t>> pairs;
    // A pair that is kept adds two entries, so per * n / 2 draws give at most `per` a column on
    // average: n = 300 and per = 12 make 1800 draws and at most 3600 entries. Self-pairs and
    // repeats are skipped without a new draw.
    for (std::int32_t k = 0; k < per * n / 2; ++k) {
        const std::int32_t i = pick(rng), j = pick(rng);
        const double v = u(rng);
        // Ordering the two indices makes (i, j) and (j, i) one key, so a pair drawn both ways is
        // stored once, with the value of its first draw.
        if (i == j || !pairs.insert({std::min(i, j), std::max(i, j)}).second) continue;
        // The same v goes into both columns, which makes the layout symmetric to the last bit.
        columns[static_cast<std::size_t>(j)].emplace_back(i, v);
        columns[static_cast<std::size_t>(i)].emplace_back(j, v);
    }
    layout L;
    for (std::int32_t j = 0; j < n; ++j) {
        auto& c = columns[static_cast<std::size_t>(j)];
        // The draws arrive in random row order. A row occurs once in a column, so the sort is
        // decided by rows and never by values.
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

// A symmetric random payoff with a zero diagonal, about half its entries 0.
std::vector<double> random_payoff(std::int32_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> S(static_cast<std::size_t>(n) * n, 0.0);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t j = i + 1; j < n; ++j) {
            const double v = u(rng);
            // The entries that remain lie in [0.5, 1), well away from 0, so a stored entry is
            // never mistaken for an absent one.
            if (v < 0.5) continue;
            S[static_cast<std::size_t>(i) * n + j] = S[static_cast<std::size_t>(j) * n + i] = v;
        }
    }
    return S;
}

// Two groups of three and a match that conflicts with the first.
std::vector<double> two_groups()
{
    // Matches 0 to 2 support each other with 1, matches 3 to 5 with 0.5. With equal shares of 1/3
    // the payoffs are 1 * 2/3 and 0.5 * 2/3, so the first group is the stronger.
    std::vector<double> S(49, 0.0);
    auto set = [&](int i, int j, double v) { S[i * 7 + j] = S[j * 7 + i] = v; };
    // The comma puts both calls in the inner loop: each pair (i, j) of the first group also sets
    // (i + 3, j + 3) of the second.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) set(i, j, 1), set(i + 3, j + 3, 0.5);
    // Match 6 supports 3, 4 and 5 as they support each other. Unless it is removed as a conflict
    // it joins them, and the second group has four matches.
    for (int i = 3; i < 6; ++i) set(6, i, 0.5);
    return S;
}

// Matches 0 and 6 share scene sample 1 and no two share a model sample. Taking the group with
// match 0 therefore has to remove match 6 as well.
const std::int64_t scene[] = {1, 2, 3, 4, 5, 6, 1};
const std::int64_t model[] = {1, 2, 3, 4, 5, 6, 7};
// Without candidate numbers no two matches conflict, and a round removes just the group it found.
const group_candidates none{nullptr, nullptr};
const group_report quiet{nullptr, nullptr, nullptr};

// The matches alone, in the order found, for comparisons where the shares or payoffs may differ by
// rounding or by scale.
std::vector<std::vector<std::int64_t>> matches_of(const group_extraction& e)
{
    std::vector<std::vector<std::int64_t>> m;
    for (const auto& g : e.groups) m.push_back(g.matches);
    return m;
}

// The same groups; with same_payoff also the same payoffs (the payoff's
// sums follow the runs' order, the shares do not).
void expect_same(const group_extraction& a, const group_extraction& b, bool same_payoff = true)
{
    // Fatal, because the loop indexes both lists by the same k. The start of a group is not
    // compared here; tests that need it check it themselves.
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t k = 0; k < a.groups.size(); ++k) {
        EXPECT_EQ(a.groups[k].matches, b.groups[k].matches);
        // Shares are compared as exact doubles, not within a tolerance: the callers claim the same
        // arithmetic, not merely a close result.
        EXPECT_EQ(a.groups[k].pop, b.groups[k].pop);
        if (same_payoff) {
            EXPECT_EQ(a.groups[k].payoff, b.groups[k].payoff);
        }
        EXPECT_EQ(a.groups[k].iters, b.groups[k].iters);
    }
    EXPECT_EQ(a.remaining, b.remaining);
    EXPECT_EQ(a.stop, b.stop);
}

// Runs the extraction on a layout it may not change, on the default thread count, and expects no
// fault. Tests that pass a thread count or hand over their values as scratch call the core
// directly.
group_extraction sparse_groups(const layout& L, std::int32_t n, group_candidates c, const group_options& o)
{
    group_extraction e;
    EXPECT_EQ(extract_sparse_groups(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), n,
                                    static_cast<std::int32_t>(L.vals.size()), c, o, quiet, nullptr, &e),
              group_fault::none);
    return e;
}

// S is taken by value: with own true the extraction may write into the payoff, and the copy keeps
// the caller's matrix for later comparisons.
group_extraction dense_groups(std::vector<double> S, bool own, std::int32_t n, group_candidates c,
                              const group_options& o)
{
    group_extraction e;
    EXPECT_EQ(extract_dense_groups(S.data(), own, n, c, o, quiet, nullptr, &e), group_fault::none);
    return e;
}

TEST(Groups, TheStrongestFirstAndConflictsRemovedOnEveryPath)
{
    const std::vector<double> S = two_groups();
    const group_options o;
    // The groups expected with the scene and model numbers and without them; they differ in match
    // 6 alone.
    const std::vector<std::vector<std::int64_t>> with = {{0, 1, 2}, {3, 4, 5}}, without = {{0, 1, 2}, {3, 4, 5, 6}};
    const group_extraction given = dense_groups(S, false, 7, {scene, model}, o);
    EXPECT_EQ(matches_of(given), with);
    EXPECT_EQ(given.stop, group_stop::empty);
    // The payoff: over j ascending, pop_j times (over i ascending, pop_i S(i, j)).
    const group_found& first = given.groups[0];
    // Summed in the order stated above, so that the comparison can ask for the same double.
    // Another order could round differently and fail on a correct group.
    double payoff = 0;
    for (std::size_t b = 0; b < 3; ++b) {
        double inner = 0;
        for (std::size_t a = 0; a < 3; ++a) inner += first.pop[a] * S[first.matches[b] * 7 + first.matches[a]];
        payoff += first.pop[b] * inner;
    }
    EXPECT_EQ(first.payoff, payoff);
    // The dense path reports no start and gives -1. The sparse path names a match, here 0, a
    // member of the group.
    EXPECT_EQ(given.groups[0].start, -1);
    expect_same(dense_groups(S, true, 7, {scene, model}, o), given);
    EXPECT_EQ(matches_of(dense_groups(S, false, 7, none, o)), without);
    const group_extraction sparse = sparse_groups(layout_of(S, 7), 7, {scene, model}, o);
    EXPECT_EQ(matches_of(sparse), with);
    EXPECT_EQ(sparse.groups[0].start, 0);
}

TEST(Groups, AGivenPayoffStaysAsItIs)
{
    std::vector<double> S = random_payoff(30, 3);
    const std::vector<double> before = S;
    group_options o;
    // Groups of a single match are accepted too, so small groups do not end the run early and
    // several rounds of removal take place.
    o.min_size = 1;
    group_extraction e;
    ASSERT_EQ(extract_dense_groups(S.data(), false, 30, none, o, quiet, nullptr, &e), group_fault::none);
    EXPECT_GT(e.groups.size(), 1u);
    // Each double of the caller's matrix must be unchanged after more than one round, so removals
    // may not be written into a payoff that is only given.
    EXPECT_EQ(S, before);
    expect_same(dense_groups(before, true, 30, none, o), e);
}

TEST(Groups, RemovalInPlaceEqualsFiltering)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::vector<double> S = random_payoff(40, seed);
        group_options o;
        o.max_groups = 4;
        o.min_size = 1;
        // The reference for the rest of this pass: a symmetric layout with ascending rows, from
        // which four groups are taken one after another.
        const group_extraction in_place = sparse_groups(layout_of(S, 40), 40, none, o);
        EXPECT_EQ(in_place.groups.size(), 4u);
        // Runs in any row order: the same mirrors, the same groups.
        expect_same(sparse_groups(layout_of(S, 40, true), 40, none, o), in_place, false);
        // On the caller's values as scratch: the same groups.
        layout scratch = layout_of(S, 40);
        // The same layout again, now in arrays the extraction may overwrite. They are not read
        // again afterwards.
        group_extraction own;
        ASSERT_EQ(extract_sparse_groups_in_place(scratch.rows.data(), scratch.cols.data(), scratch.vals.data(),
                                                 scratch.lookup.data(), 40, static_cast<std::int32_t>(scratch.vals.size()),
                                                 none, o, quiet, nullptr, &own),
                  group_fault::none);
        expect_same(own, in_place);
        // Every entry stored twice (two halves), rows ascending or
        // descending: the k-th copy's mirror is the k-th copy of its mirror
        // on both, the same groups.
        std::vector<group_extraction> doubled;
        for (bool reversed : {false, true}) {
            const layout once = layout_of(S, 40, reversed);
            layout twice;
            for (std::size_t q = 0; q < once.rows.size(); ++q) {
                // A new column begins where cols changes. This relies on each column having at
                // least one entry: an empty one would get no start and shift those after it, which
                // the size check below rules out.
                if (q == 0 || once.cols[q] != once.cols[q - 1]) twice.lookup.push_back(static_cast<std::int32_t>(twice.rows.size()));
                for (int copy = 0; copy < 2; ++copy) {
                    twice.rows.push_back(once.rows[q]);
                    twice.cols.push_back(once.cols[q]);
                    // Halving is exact in binary, and the two halves add up to the original value
                    // again.
                    twice.vals.push_back(0.5 * once.vals[q]);
                }
            }
            ASSERT_EQ(twice.lookup.size(), 40u);
            doubled.push_back(sparse_groups(twice, 40, none, o));
        }
        EXPECT_EQ(doubled[0].groups.size(), 4u);
        // The doubled layouts are compared with each other, not with in_place. The payoffs are
        // left out because the row order changes the order of their sums.
        expect_same(doubled[1], doubled[0], false);
        // A stored 0 without its mirror: the removal filters instead.
        std::int32_t zero_row = 1;
        while (S[zero_row] != 0) ++zero_row;
        // The search for zero_row begins at row 1 because (0, 0) is its own mirror and would leave
        // the layout symmetric. The entry stored here has no partner at (0, zero_row).
        const group_extraction filtered = sparse_groups(layout_of(S, 40, false, zero_row), 40, none, o);
        EXPECT_EQ(matches_of(filtered), matches_of(in_place));
        ASSERT_EQ(filtered.groups.size(), in_place.groups.size());
        for (std::size_t k = 0; k < in_place.groups.size(); ++k) {
            // A stored 0 adds nothing to a payoff, so even the shares must be the same doubles.
            EXPECT_EQ(filtered.groups[k].pop, in_place.groups[k].pop);
        }
    }
}

TEST(Groups, EveryThreadCountGivesTheSameGroups)
{
    // n large enough that a round's starts run side by side: about 12
    // random symmetric entries a column, groups of a few matches.
    const std::int32_t n = 4100;
    // 12 * 4100 / 2 = 24600 draws, so at most 49200 entries.
    const layout L = random_layout(n, 12, 5);
    group_options o;
    o.min_size = 2;
    o.max_groups = 6;
    std::vector<group_extraction> found;
    for (int threads : {1, 2, 5}) {
        group_extraction e;
        ASSERT_EQ(extract_sparse_groups(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), n,
                                        static_cast<std::int32_t>(L.vals.size()), none, o, quiet, nullptr, &e, threads),
                  group_fault::none);
        found.push_back(std::move(e));
    }
    EXPECT_EQ(found[0].groups.size(), 6u);
    for (std::size_t k = 1; k < found.size(); ++k) {
        // Compared with the run on one thread as exact doubles: splitting the work may not change
        // the order of any sum that reaches a result.
        expect_same(found[k], found[0]);
        // Several starts can lead to the same group. The one reported must not depend on which
        // thread finished first.
        for (std::size_t g = 0; g < found[0].groups.size(); ++g)
            EXPECT_EQ(found[k].groups[g].start, found[0].groups[g].start);
    }
}

TEST(Groups, TheRegistrationsScheduleFindsTheSameGroups)
{
    // Its own step loop, kept runs and removed matches masked: the groups
    // of run_sparse_dynamics with cleared entries, shares within rounding
    // of the tolerance, on every thread count alike.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const std::int32_t n = 2500;
        const layout L = random_layout(n, 8, seed);
        group_options o;
        o.min_size = 2;
        o.max_groups = 8;
        group_extraction plain;
        // The plain schedule is the reference. It must run before registration_schedule is set, as
        // both runs use the same options object.
        ASSERT_EQ(extract_sparse_groups(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), n,
                                        static_cast<std::int32_t>(L.vals.size()), none, o, quiet, nullptr, &plain),
                  group_fault::none);
        o.registration_schedule = true;
        std::vector<group_extraction> found;
        for (int threads : {1, 4}) {
            // A fresh copy for each thread count, since the call may overwrite its values and the
            // second run would otherwise begin from the remains of the first.
            layout scratch = L;
            group_extraction e;
            ASSERT_EQ(extract_sparse_groups_in_place(scratch.rows.data(), scratch.cols.data(), scratch.vals.data(),
                                                     scratch.lookup.data(), n,
                                                     static_cast<std::int32_t>(scratch.vals.size()), none, o, quiet,
                                                     nullptr, &e, threads),
                      group_fault::none);
            found.push_back(std::move(e));
        }
        // Between thread counts the results must be identical; the tolerance below is only for the
        // two schedules, whose payoffs are rounded along different paths.
        expect_same(found[1], found[0]);
        EXPECT_EQ(matches_of(found[0]), matches_of(plain));
        EXPECT_EQ(found[0].remaining, plain.remaining);
        ASSERT_EQ(found[0].groups.size(), plain.groups.size());
        // Makes sure the comparison reaches groups found after earlier ones were removed, where
        // masking and clearing could part ways.
        EXPECT_GT(plain.groups.size(), 2u);
        for (std::size_t g = 0; g < plain.groups.size(); ++g) {
            EXPECT_EQ(found[0].groups[g].start, plain.groups[g].start);
            for (std::size_t k = 0; k < plain.groups[g].pop.size(); ++k)
                EXPECT_NEAR(found[0].groups[g].pop[k], plain.groups[g].pop[k], 1e-6);
        }
    }
}

TEST(Groups, SplitMirrorsGiveTheSameGroups)
{
    // Every pass split however small: the mirror's ranges of columns and
    // the runs side by side, on a symmetric layout and on one with a
    // stored 0 without its mirror (filtered instead).
    const std::int64_t saved = units_per_thread;
    units_per_thread = 1;
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        const std::vector<double> S = random_payoff(40, seed);
        std::int32_t zero_row = 1;
        while (S[zero_row] != 0) ++zero_row;
        group_options o;
        o.max_groups = 4;
        o.min_size = 1;
        // The list keeps both layouts alive until the loop ends, so the reference is valid
        // throughout.
        for (const layout& L : {layout_of(S, 40), layout_of(S, 40, false, zero_row)}) {
            std::vector<group_extraction> found;
            // The run on one thread comes first and is the reference for the other two.
            for (int threads : {1, 3, 8}) {
                group_extraction e;
                ASSERT_EQ(extract_sparse_groups(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), 40,
                                                static_cast<std::int32_t>(L.vals.size()), none, o, quiet, nullptr, &e,
                                                threads),
                          group_fault::none);
                found.push_back(std::move(e));
            }
            EXPECT_EQ(found[0].groups.size(), 4u);
            expect_same(found[1], found[0]);
            expect_same(found[2], found[0]);
        }
    }
    units_per_thread = saved;
}

TEST(Groups, AnyPositiveMultipleGivesTheSameGroups)
{
    const std::vector<double> S = random_payoff(30, 7);
    group_options o;
    o.min_size = 1;
    const group_extraction dense = dense_groups(S, false, 30, none, o);
    const group_extraction sparse = sparse_groups(layout_of(S, 30), 30, none, o);
    // The factors 1e-6 and 1e6 round the scaled entries, so shares may differ in their last bits
    // and only the matches are compared.
    for (double c : {0x1p-30, 1e-6, 1e6}) {
        SCOPED_TRACE(c);
        std::vector<double> cS = S;
        for (double& v : cS) v *= c;
        EXPECT_EQ(matches_of(dense_groups(cS, false, 30, none, o)), matches_of(dense));
        EXPECT_EQ(matches_of(sparse_groups(layout_of(cS, 30), 30, none, o)), matches_of(sparse));
    }
    // A power of two scales exactly: every share is the same double.
    std::vector<double> cS = S;
    // Entries in [0.5, 1) times 2^-40 change their exponent alone and stay far from underflow.
    // Sums and products scale without new rounding, so shares are equal and the payoff is exactly
    // 2^-40 times the old one.
    for (double& v : cS) v *= 0x1p-40;
    const group_extraction scaled = dense_groups(cS, false, 30, none, o);
    ASSERT_EQ(scaled.groups.size(), dense.groups.size());
    for (std::size_t k = 0; k < dense.groups.size(); ++k) {
        EXPECT_EQ(scaled.groups[k].pop, dense.groups[k].pop);
        EXPECT_EQ(scaled.groups[k].payoff, dense.groups[k].payoff * 0x1p-40);
    }
}

TEST(Groups, Stops)
{
    const std::vector<double> S = two_groups();
    group_options o;
    o.max_groups = 1;
    // No candidate numbers are given, so the first group removes 0, 1 and 2 alone and match 6
    // stays among the remaining ones.
    group_extraction e = dense_groups(S, false, 7, none, o);
    EXPECT_EQ(e.groups.size(), 1u);
    EXPECT_EQ(e.stop, group_stop::max_groups);
    EXPECT_EQ(e.remaining, (std::vector<std::int64_t>{3, 4, 5, 6}));
    // Infinity lifts the cap on the number of groups, so that min_size alone can end the next run.
    o.max_groups = INFINITY;
    o.min_size = 4;
    // The strongest group has three matches, one too few, and that ends the run. Matches 3 to 6
    // would make a group of four, but with payoff 0.5 * 3/4 = 0.375 they are weaker than 2/3 and
    // are not tried.
    e = dense_groups(S, false, 7, none, o);
    EXPECT_EQ(e.groups.size(), 0u);
    EXPECT_EQ(e.stop, group_stop::min_size);
    e = dense_groups({}, false, 0, none, group_options{});
    EXPECT_EQ(e.stop, group_stop::empty);
    // Every match conflicting: a group of one, with no payoff.
    const std::int64_t one[] = {1, 1, 1, 1}, four[] = {1, 2, 3, 4};
    // The four matches share scene sample 1, so no two may stand together, and one match is fewer
    // than the default min_size.
    e = dense_groups(std::vector<double>(16, 0.0), false, 4, {one, four}, group_options{});
    EXPECT_EQ(e.stop, group_stop::min_size);
    // Removal emptying the layout ends with empty.
    o = group_options{};
    // The first group takes 0, 1 and 2 and match 6 goes with it as a conflict; the second takes 3,
    // 4 and 5. Nothing is left, so the stop is empty and not min_size.
    e = sparse_groups(layout_of(S, 7), 7, {scene, model}, o);
    EXPECT_EQ(e.stop, group_stop::empty);
}

TEST(Groups, Faults)
{
    group_extraction e;
    std::vector<double> nan_payoff = {0, NAN, NAN, 0};
    EXPECT_EQ(extract_dense_groups(nan_payoff.data(), false, 2, none, group_options{}, quiet, nullptr, &e),
              group_fault::non_finite);
    // One column with two entries whose start is given as 1. Entry 0 lies before that start and
    // belongs to no column's run.
    const std::int32_t rows[] = {0, 0}, cols[] = {0, 0}, lookup[] = {1};
    const double vals[] = {1, 1};
    EXPECT_EQ(extract_sparse_groups(rows, cols, vals, lookup, 1, 2, none, group_options{}, quiet, nullptr, &e),
              group_fault::ungrouped_entries);
    const std::int32_t far[] = {5, 0};
    // Row 5 does not exist for n = 1. The lookup still has the wrong start, so this also settles
    // which of the two faults is reported.
    EXPECT_EQ(extract_sparse_groups(far, cols, vals, lookup, 1, 2, none, group_options{}, quiet, nullptr, &e),
              group_fault::row_out_of_range);
    // A pointer to member picks the option to change, so one table covers all fields. The limits
    // it sets: max_groups is whole and at least 1 or infinite, min_size is finite, toll is neither
    // negative nor NaN, and max_iters is whole and at most 2147483647, the largest 32-bit integer.
    struct {
        double group_options::*field;
        double value;
        group_fault fault;
    } cases[] = {
        {&group_options::max_groups, 0, group_fault::max_groups},
        {&group_options::max_groups, 1.5, group_fault::max_groups},
        {&group_options::min_size, INFINITY, group_fault::min_size},
        {&group_options::starts, NAN, group_fault::starts},
        {&group_options::toll, -1, group_fault::toll},
        {&group_options::toll, NAN, group_fault::toll},
        {&group_options::max_iters, 2147483648.0, group_fault::max_iters},
        {&group_options::max_iters, INFINITY, group_fault::max_iters},
        {&group_options::max_iters, 0.5, group_fault::max_iters},
        {&group_options::max_iters, 2147483647.0, group_fault::none},
        {&group_options::max_groups, INFINITY, group_fault::none},
    };
    for (const auto& c : cases) {
        // Each case starts from the defaults, so the one changed field accounts for the fault.
        group_options o;
        o.*c.field = c.value;
        EXPECT_EQ(check_group_options(o), c.fault) << c.value;
    }
    group_options o;
    // With max_iters at its default the cap depends on the second argument: 10000 for 100 and
    // 20000 for 1000.
    EXPECT_EQ(group_max_iters(o, 100), 10000);
    EXPECT_EQ(group_max_iters(o, 1000), 20000);
}

TEST(Groups, VerboseLinesAndCtrlC)
{
    std::vector<std::string> lines;
    group_options o;
    o.verbose = true;
    group_extraction e;
    std::vector<double> S = two_groups();
    // The callback gets the vector back through the context pointer and stores a copy of the text,
    // so the line need not outlive the call.
    const group_report report{[](void* c, const char* t) { static_cast<std::vector<std::string>*>(c)->push_back(t); },
                              &lines, nullptr};
    ASSERT_EQ(extract_dense_groups(S.data(), false, 7, {scene, model}, o, report, nullptr, &e), group_fault::none);
    // One line for each of the two groups and a closing summary.
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 tests for a prefix, so the rest of the line is free to vary. The
    // payoff is 2/3 rounded to four places.
    EXPECT_EQ(lines[0].rfind("group 1: 3 matches, payoff 0.6667, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[2].rfind("2 groups (stop: empty), ", 0), 0u) << lines[2];
    // This poll asks to stop the first time it is called. A stop is not a fault: the call still
    // returns none, and the caller learns of it from poll.stopped.
    stop_poll poll{[](void*) { return true; }, nullptr, false};
    group_extraction stopped;
    EXPECT_EQ(extract_dense_groups(S.data(), false, 7, none, group_options{}, quiet, &poll, &stopped),
              group_fault::none);
    EXPECT_TRUE(poll.stopped);
    EXPECT_LE(stopped.groups.size(), 1u);
}

}  // namespace

namespace {

// Each column's run of a layout of n columns, as the step loop takes them.
std::vector<column_run> runs_of(const layout& L, std::int32_t n)
{
    // Finds the runs once for a layout, so that many starts can share them. The number of entries
    // is passed along because lookup has no closing entry to end the last run.
    std::vector<column_run> runs;
    for (std::int32_t j = 0; j < n; ++j)
        runs.push_back(find_column_run(L.cols.data(), L.lookup.data(), static_cast<std::int32_t>(L.vals.size()), j));
    return runs;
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
            const std::vector<column_run> runs = runs_of(L, n);
            // One scratch for all the starts of a layout, as in real use: whatever a run leaves in
            // it must not affect the next.
            group_step_scratch scratch;
            // Each seventh column, 0 to 294: 43 starts for each layout.
            for (std::int32_t b = 0; b < n; b += 7) {
                std::vector<double> x(n, 0.0), ours(n, 0.0);
                // The solver reads its start from x, the whole population on strategy b. The step
                // loop is told b and gets ours filled with zeros.
                x[static_cast<std::size_t>(b)] = 1;
                double iters = 0, err = 0, energy = 0, our_iters = 0, our_err = 0;
                run_sparse_dynamics(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), b, x.data(), n, nnz,
                                    toll, 10000, &iters, &err, &energy);
                std::vector<std::int32_t> chosen;
                run_group_steps(L.rows.data(), L.vals.data(), runs.data(), nnz, nullptr, b, ours.data(), n, toll, 10000,
                                &our_iters, &our_err, &chosen, &scratch, nullptr);
                // Four steps plus 5 percent: after 100 steps of the solver the loop may differ by
                // up to 9.
                EXPECT_LE(std::fabs(our_iters - iters), 4 + 0.05 * iters) << "start " << b;
                // The reported error is on the scale of the squared tolerance: 1e-7 means an error
                // below 1e-14.
                EXPECT_LT(our_err, toll * toll);
                for (std::int32_t k = 0; k < n; ++k) {
                    // The supports must match exactly, so a strategy that dies out has to reach 0
                    // itself and not a tiny positive share.
                    EXPECT_EQ(ours[static_cast<std::size_t>(k)] > 0, x[static_cast<std::size_t>(k)] > 0) << k;
                    EXPECT_NEAR(ours[static_cast<std::size_t>(k)], x[static_cast<std::size_t>(k)], 10 * toll) << k;
                    // Every share of the final population came from a step
                    // (or the start).
                    if (ours[static_cast<std::size_t>(k)] > 0) {
                        EXPECT_NE(std::find(chosen.begin(), chosen.end(), k), chosen.end()) << k;
                    }
                }
                EXPECT_EQ(chosen.front(), b);
                // The start is recorded first, then one strategy for each step, repeats included.
                // A run of 5 steps therefore leaves 6 entries.
                EXPECT_EQ(static_cast<double>(chosen.size()), our_iters + 1);
            }
        }
    }
}

TEST(GroupSteps, StepCapAndLastError)
{
    const layout L = random_layout(200, 12, 9);
    const std::int32_t nnz = static_cast<std::int32_t>(L.vals.size());
    const std::vector<column_run> runs = runs_of(L, 200);
    group_step_scratch scratch;
    // So few steps leave the two loops no room to drift apart, so the counts must be equal here,
    // without the allowance of the test above.
    for (std::int32_t cap : {0, 1, 5}) {
        std::vector<double> x(200, 0.0), ours(200, 0.0);
        x[3] = 1;
        double iters = 0, err = 0, energy = 0, our_iters = 0, our_err = 0;
        run_sparse_dynamics(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), 3, x.data(), 200, nnz, 1e-7,
                            cap, &iters, &err, &energy);
        std::vector<std::int32_t> chosen;
        run_group_steps(L.rows.data(), L.vals.data(), runs.data(), nnz, nullptr, 3, ours.data(), 200, 1e-7, cap,
                        &our_iters, &our_err, &chosen, &scratch, nullptr);
        EXPECT_EQ(our_iters, iters);
        if (cap == 0) {
            EXPECT_EQ(our_err, err);  // DBL_MAX: no pass
        } else {
            // Relative to err when it is above 1 and absolute below: an error of 50 allows 5e-11,
            // one of 0.01 allows 1e-12.
            EXPECT_NEAR(our_err, err, 1e-12 * std::max(1.0, err));
        }
    }
}
