// The registration's payoff (see match/match_payoff.h).
//
// Dense: strips of pair_rule::strip matches p against every later match q,
// each pair's value written to (p, q) and (q, p) from one visit.
// Sparse: the pairs are found first, each unordered pair once, as the runs
// of each match p's stored pairs (q > p, ascending), by strips (every pair)
// or through the point grids (match/local_pairs.h); then the layout is
// written from the runs in one pass over p ascending: run p is column p's
// rows below the diagonal, and each of its entries (q, v) goes as row p
// into column q's rows above it, which thus ascend too.
#include "match/match_payoff.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/huge_pages.h"
#include "common/parallel.h"
#include "match/local_pairs.h"
#include "payoff/pair_distances.h"
#include "payoff/pair_rule.h"

namespace {

constexpr std::ptrdiff_t strip = pair_rule::strip;
constexpr std::ptrdiff_t ahead = pair_rule::ahead;

// What the strips read: the 0-based samples of each match, 32 bits wide
// (candidates name fewer than 2^31 samples) so that they stay in the cache.
template <class Source>
struct strip_problem {
    const std::int32_t* s;
    const std::int32_t* m;
    Source source;
    std::ptrdiff_t n;
    double min_dist, max_dist, neg_sigma;
};

// Calls visit(j, q, paid, e) for every pair (p0 + j, q), q > p0 + j, with p0 + j
// in the strip of `width` matches from p0: paid when pair_exponent gives
// the exponent e. q ascends.
template <class Source, class Visit>
void strip_pairs(const strip_problem<Source>& pr, std::ptrdiff_t p0, std::ptrdiff_t width, Visit visit)
{
    typename Source::view view;  // for DS, column s_p: the later match picks the row
    pr.source.open(view, pr.s, pr.m, p0, width);
    for (std::ptrdiff_t q = p0 + 1; q < pr.n; ++q) {
        if (q + ahead < pr.n) Source::prefetch(view, pr.s[q + ahead], pr.m[q + ahead], width);
        const std::ptrdiff_t before = q - p0 < width ? q - p0 : width;
        for (std::ptrdiff_t j = 0; j < before; ++j) {
            double e = 0;
            const bool paid = pr.source.exponent(view, j, pr.s[p0 + j], pr.m[p0 + j], pr.s[q], pr.m[q], pr.min_dist,
                                                 pr.max_dist, pr.neg_sigma, &e);
            visit(j, q, paid, e);
        }
    }
}

template <class Source>
void dense_payoff(const strip_problem<Source>& pr, double* S, int threads, stop_poll* poll)
{
    const std::ptrdiff_t n = pr.n;
    const std::int64_t strips = (n + strip - 1) / strip;
    const int workers = threads_for_work(static_cast<std::int64_t>(n) * n / 2, threads);
    run_tasks(strips, workers, poll, [&](std::int64_t task, int, const task_stop&) {
        const std::ptrdiff_t p0 = task * strip;
        const std::ptrdiff_t width = p0 + strip < n ? strip : n - p0;
        for (std::ptrdiff_t j = 0; j < width; ++j) S[(p0 + j) * (n + 1)] = 0.0;  // a match conflicts with itself
        strip_pairs(pr, p0, width, [&](std::ptrdiff_t j, std::ptrdiff_t q, bool paid, double e) {
            const double v = paid ? stored_value(e) : 0.0;
            S[p0 + j + q * n] = v;
            S[q + (p0 + j) * n] = v;
        });
    });
}

// An exponent below this one is never stored under the threshold
// (pair_rule::stored_payoff decides every exponent above it): a bound with
// a margin beyond its own, so that the row pass below can set most pairs
// aside without a branch.
double least_stored_exponent(double threshold)
{
    if (threshold != threshold) return __builtin_inf();  // only NaN payoffs, which pass any bound
    if (threshold > 0) return std::log(threshold) - 2.0;
    return -751.0;
}

// Scratch of one worker's rows: the later matches that may be stored and
// their exponents.
struct row_scratch {
    std::vector<std::int32_t> rows;
    std::vector<double> exponents;
};

// The stored run of match p from the distance matrices: p's two columns
// stay in the cache for the whole row. A first pass lists, without a
// branch on each pair, the paid pairs whose exponent is not below `least`
// (NaN included); the rule then decides each of those, as it would every
// pair. The run is the one the strips find, entry for entry.
void matrix_row(const strip_problem<pair_rule::matrix_distances>& pr, std::ptrdiff_t p, double least,
                const pair_rule::stored_payoff& rule, row_scratch* scratch, std::vector<pair_entry>* run)
{
    const std::int32_t s_p = pr.s[p], m_p = pr.m[p];
    const double* ds_column = pr.source.DS + static_cast<std::ptrdiff_t>(s_p) * pr.source.scene_rows;
    const double* dm_column = pr.source.DM + static_cast<std::ptrdiff_t>(m_p) * pr.source.model_rows;
    std::int32_t* rows = scratch->rows.data();
    double* exponents = scratch->exponents.data();
    std::ptrdiff_t count = 0;
    for (std::ptrdiff_t q = p + 1; q < pr.n; ++q) {
        double e = -__builtin_inf();
        const bool paid = pair_rule::pair_exponent(ds_column, dm_column, s_p, m_p, pr.s[q], pr.m[q], pr.min_dist,
                                                   pr.max_dist, pr.neg_sigma, &e);
        rows[count] = static_cast<std::int32_t>(q);
        exponents[count] = e;
        count += paid & !(e < least);
    }
    run->clear();
    for (std::ptrdiff_t k = 0; k < count; ++k)
        if (rule.keeps(exponents[k])) run->push_back({rows[k], pair_rule::kernel(exponents[k])});
}

// Every pair's stored runs, strip by strip (one task a strip); from the
// distance matrices row by row within a strip.
template <class Source>
bool all_pairs(const strip_problem<Source>& pr, double threshold, int threads, stop_poll* poll, pair_runs* out)
{
    const std::ptrdiff_t n = pr.n;
    const std::int64_t strips = (n + strip - 1) / strip;
    const int workers = threads_for_work(static_cast<std::int64_t>(n) * n / 2, threads);
    const pair_rule::stored_payoff rule(threshold);
    constexpr bool by_rows = std::is_same_v<Source, pair_rule::matrix_distances>;
    const double least = least_stored_exponent(threshold);
    out->start(n, strips);
    std::vector<std::vector<pair_entry>> lists(static_cast<std::size_t>(workers) * strip);
    std::vector<row_scratch> scratch(by_rows ? static_cast<std::size_t>(workers) : 0);
    for (row_scratch& r : scratch) {
        r.rows.resize(static_cast<std::size_t>(n));
        r.exponents.resize(static_cast<std::size_t>(n));
    }
    return run_tasks(strips, workers, poll, [&](std::int64_t task, int worker, const task_stop&) {
        if (out->too_many()) return;
        const std::ptrdiff_t p0 = task * strip;
        const std::ptrdiff_t width = p0 + strip < n ? strip : n - p0;
        std::vector<pair_entry>* list = lists.data() + static_cast<std::size_t>(worker) * strip;
        if constexpr (by_rows) {
            for (std::ptrdiff_t j = 0; j < width; ++j)
                matrix_row(pr, p0 + j, least, rule, &scratch[static_cast<std::size_t>(worker)], &list[j]);
        } else {
            for (std::ptrdiff_t j = 0; j < width; ++j) list[j].clear();
            strip_pairs(pr, p0, width, [&](std::ptrdiff_t j, std::ptrdiff_t q, bool paid, double e) {
                if (paid && rule.keeps(e)) list[j].push_back({static_cast<std::int32_t>(q), pair_rule::kernel(e)});
            });
        }
        for (std::ptrdiff_t j = 0; j < width; ++j) out->add_run(task, p0 + j, list[j]);
        out->end_task(task);
    });
}

std::vector<std::int32_t> narrowed(const sample_index* k, std::int64_t N)
{
    return std::vector<std::int32_t>(k, k + N);
}

// The distances between the samples the candidates name, where their
// matrices are small beside the pairs: named[a] the a-th sample named (in
// the order the candidates first name them), ids[k] the number of match
// k's sample among them, and D (U-by-U, column by column) with element
// (a, b) = sample_distance(X, named[a], named[b]), the very call the
// coordinate source makes for a pair on those samples: computed once for
// both orders (the rule is symmetric bit for bit but for the payload of a
// NaN, which is then computed in its own order).
struct named_distances {
    std::vector<std::int32_t> named, ids;
    std::unique_ptr<double[]> D;
    std::int64_t U = 0;
};

// Matrices of at most this many elements in all (256 MB).
constexpr double most_named_elements = 0x1p25;

void name_samples(const std::vector<std::int32_t>& samples, std::int64_t n, named_distances* out)
{
    std::vector<std::int32_t> id_of(static_cast<std::size_t>(n), -1);
    out->ids.resize(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        std::int32_t& id = id_of[static_cast<std::size_t>(samples[k])];
        if (id < 0) {
            id = static_cast<std::int32_t>(out->named.size());
            out->named.push_back(samples[k]);
        }
        out->ids[k] = id;
    }
    out->U = static_cast<std::int64_t>(out->named.size());
}

bool fill_distances(const double* X, std::int64_t n, int d, named_distances* out, int threads, stop_poll* poll)
{
    const std::int64_t U = out->U;
    out->D.reset(new double[static_cast<std::size_t>(U) * static_cast<std::size_t>(U)]);
    double* D = out->D.get();
    prefer_huge_pages(D, static_cast<std::size_t>(U) * static_cast<std::size_t>(U) * sizeof(double));
    const std::int32_t* named = out->named.data();
    // A task a block of columns b and the rows b of every later column:
    // the blocks write apart, so that threads share no cache line but at
    // the blocks' edges.
    constexpr std::int64_t block = 64;
    return run_tasks((U + block - 1) / block, threads_for_work(U * U / 2, threads), poll,
                     [&](std::int64_t task, int, const task_stop&) {
                         const std::int64_t b0 = task * block, b1 = std::min(U, b0 + block);
                         for (std::int64_t a = b0; a < U; ++a) {
                             for (std::int64_t b = b0; b < b1 && b <= a; ++b) {
                                 const double v = pair_rule::sample_distance(X, n, d, named[a], named[b]);
                                 D[a + b * U] = v;
                                 D[b + a * U] = v == v ? v : pair_rule::sample_distance(X, n, d, named[b], named[a]);
                             }
                         }
                     });
}

// Calls run(problem) with the strip problem of the source's distances:
// DS and DM; or from the points, the named samples' distance matrices
// where they are small beside the pairs' distances, else the coordinates.
template <class Run>
auto with_distances(const payoff_source& src, const std::vector<std::int32_t>& s, const std::vector<std::int32_t>& m,
                    double max_dist, stop_poll* poll, Run run)
{
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(src.candidates.N);
    const point_clouds& pts = src.points;
    using matrices = strip_problem<pair_rule::matrix_distances>;
    if (src.DS != nullptr) {
        const pair_rule::matrix_distances from{src.DS, src.DM, static_cast<std::ptrdiff_t>(pts.nS),
                                               static_cast<std::ptrdiff_t>(pts.nM)};
        return run(matrices{s.data(), m.data(), from, n, src.min_dist, max_dist, -src.sigma});
    }
    named_distances scene, model;
    name_samples(s, pts.nS, &scene);
    name_samples(m, pts.nM, &model);
    const double elements = static_cast<double>(scene.U) * static_cast<double>(scene.U) +
                            static_cast<double>(model.U) * static_cast<double>(model.U);
    if (elements <= most_named_elements && elements < static_cast<double>(n) * static_cast<double>(n)) {
        if (!fill_distances(pts.P, pts.nS, pts.d, &scene, src.threads, poll) ||
            !fill_distances(pts.Q, pts.nM, pts.d, &model, src.threads, poll))
            return decltype(run(std::declval<matrices>())){};
        const pair_rule::matrix_distances from{scene.D.get(), model.D.get(), scene.U, model.U};
        return run(matrices{scene.ids.data(), model.ids.data(), from, n, src.min_dist, max_dist, -src.sigma});
    }
    const pair_rule::coordinate_distances from{pts.P, pts.Q, pts.nS, pts.nM, pts.d};
    return run(strip_problem<pair_rule::coordinate_distances>{s.data(), m.data(), from, n, src.min_dist, max_dist,
                                                              -src.sigma});
}

}  // namespace

void dense_match_payoff(const payoff_source& src, double* S, stop_poll* poll)
{
    if (src.candidates.N <= 0) return;
    const std::vector<std::int32_t> s = narrowed(src.candidates.scene, src.candidates.N);
    const std::vector<std::int32_t> m = narrowed(src.candidates.model, src.candidates.N);
    // The dense payoff cuts no pair by distance.
    with_distances(src, s, m, __builtin_inf(), poll, [&](const auto& pr) {
        dense_payoff(pr, S, src.threads, poll);
        return 0;
    });
}

sparse_build_result sparse_match_payoff(const payoff_source& src, sparse_layout_sink sink, stop_poll* poll)
{
    const std::int64_t N = src.candidates.N > 0 ? src.candidates.N : 0;
    const std::vector<std::int32_t> s = narrowed(src.candidates.scene, N);
    const std::vector<std::int32_t> m = narrowed(src.candidates.model, N);
    pair_runs runs;
    bool found = false;
    if (N > 0 && src.DS == nullptr && src.max_dist < __builtin_inf() &&
        local_pairs_apply(src.points)) {
        const local_pair_rule rule{src.min_dist, src.max_dist, -src.sigma, pair_rule::stored_payoff(src.threshold)};
        found = find_local_pairs(src.points, s.data(), m.data(), N, rule, src.threads, poll, &runs);
    } else {
        found = with_distances(src, s, m, src.max_dist, poll,
                               [&](const auto& pr) { return all_pairs(pr, src.threshold, src.threads, poll, &runs); });
    }
    if (runs.too_many()) return {sparse_build_status::too_many_entries, 2 * runs.pairs()};
    if (!found) return {sparse_build_status::stopped, 0};
    return write_layout(runs, sink, src.threads, poll);
}
