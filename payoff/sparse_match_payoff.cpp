// The payoff of candidate matches, built straight into the sparse layout.
//
// Column j of the layout holds its rows p < j (the "upper" part: pairs
// (p, j) visited by the strip of p) and then its rows q > j (the "lower"
// part: pairs (j, q) visited by the strip of j), each ascending. The pairs
// are visited strip by strip (pair_rule::strip matches p at a time, every
// later q against the whole strip), in groups of consecutive strips:
//   1. count_group: per match p the stored pairs (p, q > p), and per
//      group g and column q the stored pairs (p, q) with p in group g;
//   2. place_columns: from the counts, the start of every column's
//      entries, and for each group and column the position where the
//      group's rows of that column go (the column's start plus the earlier
//      groups' counts);
//   3. make_outputs: the caller makes the outputs;
//   4. fill_column_numbers, then fill_group: every group visits its pairs
//      again and writes each stored value twice, at its two positions.
// Every position follows from the counts alone, so the layout does not
// depend on how the groups are spread over threads.
#include "payoff/sparse_match_payoff.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "common/parallel.h"
#include "payoff/all_pairs_layout.h"
#include "payoff/pair_distances.h"
#include "payoff/pair_rule.h"

using pair_rule::kernel;
using pair_rule::sample_index;
using pair_rule::stored_payoff;

namespace {

constexpr std::ptrdiff_t strip = pair_rule::strip;
constexpr std::ptrdiff_t ahead = pair_rule::ahead;
constexpr std::int64_t max_entries = 2147483647;
// The fill takes strips_together strips against column_block columns at a
// time (a multiple of the strip width).
constexpr std::int64_t strips_together = 8;
constexpr std::ptrdiff_t column_block = 512;
constexpr std::ptrdiff_t stage_width = strips_together * strip;

// What both passes read; the distances come from a Source of
// pair_distances.h.
template <class Source>
struct problem {
    const std::int32_t* s;  // 0-based scene sample of each match
    const std::int32_t* m;  // 0-based model sample of each match
    Source source;
    std::ptrdiff_t n;
    double min_dist, max_dist, neg_sigma;
    stored_payoff rule;  // which payoffs the layout stores
};

// Visits the pairs (p, q), p < q, whose p lies in the strip starting at p0
// and whose q lies in [q_begin, q_end): the strip's own pairs (when the
// strip lies in the range), then every later q against the whole strip.
// For each q with a stored pair it calls row(q, kept, e): bit j of kept is
// set when pair (p0 + j, q) is stored, e[j] its exponent. q ascends, so
// the stored pairs of each p come in ascending q, and those of each q in
// ascending p when kept's bits are taken from the lowest. Ranges start at
// multiples of the strip width.
template <class Source, class Row>
void visit_strip(const problem<Source>& pr, std::ptrdiff_t p0, std::ptrdiff_t q_begin, std::ptrdiff_t q_end, Row row)
{
    const std::ptrdiff_t width = p0 + strip < pr.n ? strip : pr.n - p0;
    const std::int32_t* s = pr.s;
    const std::int32_t* m = pr.m;
    typename Source::view view;
    pr.source.open(view, s, m, p0, width);
    double e[strip];
    if (q_begin <= p0 && p0 < q_end) {
        for (std::ptrdiff_t l = 1; l < width; ++l) {
            unsigned kept = 0;
            for (std::ptrdiff_t j = 0; j < l; ++j) {
                if (pr.source.exponent(view, j, s[p0 + j], m[p0 + j], s[p0 + l], m[p0 + l], pr.min_dist,
                                       pr.max_dist, pr.neg_sigma, &e[j]) &&
                    pr.rule.keeps(e[j])) {
                    kept |= 1u << j;
                }
            }
            if (kept != 0) row(p0 + l, kept, e);
        }
    }
    const std::ptrdiff_t end = q_end < pr.n ? q_end : pr.n;
    for (std::ptrdiff_t q = q_begin > p0 + width ? q_begin : p0 + width; q < end; ++q) {
        const std::int32_t s_q = s[q];
        const std::int32_t m_q = m[q];
        if (q + ahead < pr.n) {
            const std::int32_t s_a = s[q + ahead];
            const std::int32_t m_a = m[q + ahead];
            Source::prefetch(view, s_a, m_a, width);
        }
        unsigned kept = 0;
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            if (pr.source.exponent(view, j, s[p0 + j], m[p0 + j], s_q, m_q, pr.min_dist, pr.max_dist,
                                   pr.neg_sigma, &e[j]) &&
                pr.rule.keeps(e[j])) {
                kept |= 1u << j;
            }
        }
        if (kept != 0) row(q, kept, e);
    }
}

// Consecutive strips in `count` groups of about equal numbers of pairs
// (strip k holds about (n - k*strip) * strip of them): group g holds the
// strips first[g] .. first[g+1]-1.
std::vector<std::int64_t> group_strips(std::int64_t strips, std::ptrdiff_t n, std::int64_t count)
{
    std::vector<std::int64_t> first(static_cast<std::size_t>(count) + 1, strips);
    first[0] = 0;
    const double total = static_cast<double>(n) * static_cast<double>(n) / 2;
    double pairs = 0;
    std::int64_t g = 1;
    for (std::int64_t k = 0; k < strips && g < count; ++k) {
        pairs += static_cast<double>(n - k * strip) * strip;
        while (g < count && pairs >= total * static_cast<double>(g) / static_cast<double>(count)) {
            first[static_cast<std::size_t>(g++)] = k + 1;
        }
    }
    return first;
}

// The scratch of one build, all taken before the outputs: the sample
// indices, the counts of each match's later (below) and earlier (above)
// stored pairs, per group a count (then a position) for every column, the
// column starts, and per worker a stage for the rows of one block of
// columns.
struct scratch {
    scratch(std::ptrdiff_t n, int worker_count, std::int64_t group_count)
        : columns(static_cast<std::size_t>(n)),
          workers(worker_count),
          groups(group_count),
          s(columns),
          m(columns),
          later(columns, 0),
          earlier(columns, 0),
          group_rows(static_cast<std::size_t>(groups) * columns, 0),
          start(columns + 1, 0),
          stage_size(static_cast<std::size_t>(std::min(column_block, n) * stage_width)),
          staged_rows(static_cast<std::size_t>(workers) * stage_size),
          staged_vals(static_cast<std::size_t>(workers) * stage_size),
          first(group_strips((n + strip - 1) / strip, n, groups))
    {
    }
    std::size_t columns;
    int workers;
    std::int64_t groups;
    std::vector<std::int32_t> s, m, later, earlier;
    std::vector<std::int32_t> group_rows;
    std::vector<std::int64_t> start;
    std::size_t stage_size;
    std::vector<std::int32_t> staged_rows;
    std::vector<double> staged_vals;
    std::vector<std::int64_t> first;  // group g holds the strips first[g] .. first[g+1]-1

    std::int32_t* rows_of_group(std::int64_t g) { return group_rows.data() + static_cast<std::size_t>(g) * columns; }
};

// The outputs the sink made.
struct outputs {
    std::int32_t* rows;
    std::int32_t* cols;
    double* vals;
    std::int32_t* lookup;
};

// 1. Count: the stored pairs (p, q > p) of every match p of group g in
// later[p], and those of each column q in the group's rows_of_group[q];
// counted adds the group's pairs up strip by strip. The group gives up
// once too_many is set, or sets it when the pairs counted by all groups
// pass the layout's limit (each pair is stored twice).
template <class Source>
void count_group(const problem<Source>& pr, scratch& sc, std::int64_t g, const task_stop& stop,
                 std::atomic<std::int64_t>& counted, std::atomic<bool>& too_many)
{
    std::int32_t* rows_of_group = sc.rows_of_group(g);
    for (std::int64_t k = sc.first[static_cast<std::size_t>(g)]; k < sc.first[static_cast<std::size_t>(g) + 1]; ++k) {
        if (stop() || too_many.load(std::memory_order_relaxed)) return;
        const std::ptrdiff_t p0 = k * strip;
        std::int32_t* later_p = sc.later.data() + p0;
        std::int64_t pairs = 0;
        visit_strip(pr, p0, p0, pr.n, [&](std::ptrdiff_t q, unsigned kept, const double*) {
            const int count = __builtin_popcount(kept);
            for (; kept != 0; kept &= kept - 1) ++later_p[__builtin_ctz(kept)];
            rows_of_group[q] += count;
            pairs += count;
        });
        if (2 * (counted.fetch_add(pairs, std::memory_order_relaxed) + pairs) > max_entries) {
            too_many.store(true, std::memory_order_relaxed);
        }
    }
}

// 2. Column starts: column j holds earlier[j] rows above it and later[j]
// below. Then group g's rows of column q go from start[q] plus the earlier
// groups' rows of column q: each group's count becomes that position.
// Returns the number of stored entries.
std::int64_t place_columns(scratch& sc)
{
    const std::size_t columns = sc.columns;
    for (std::int64_t g = 0; g < sc.groups; ++g) {
        const std::int32_t* rows_of_group = sc.rows_of_group(g);
        for (std::size_t q = 0; q < columns; ++q) sc.earlier[q] += rows_of_group[q];
    }
    for (std::size_t j = 0; j < columns; ++j) sc.start[j + 1] = sc.start[j] + sc.earlier[j] + sc.later[j];
    for (std::size_t q = 0; q < columns; ++q) {
        std::int64_t at = sc.start[q];
        for (std::int64_t g = 0; g < sc.groups; ++g) {
            std::int32_t& slot = sc.group_rows[static_cast<std::size_t>(g) * columns + q];
            const std::int32_t rows_here = slot;
            slot = static_cast<std::int32_t>(at);
            at += rows_here;
        }
    }
    return sc.start[columns];
}

// 3. The outputs, from the sink, and the column lookup. False when the
// sink declines.
bool make_outputs(const sparse_layout_sink& sink, const scratch& sc, std::int64_t nnz, outputs* out)
{
    *out = {nullptr, nullptr, nullptr, nullptr};
    if (!sink.make(sink.context, nnz, &out->rows, &out->cols, &out->vals, &out->lookup)) return false;
    for (std::size_t j = 0; j < sc.columns; ++j) out->lookup[j] = static_cast<std::int32_t>(sc.start[j]);
    return true;
}

// 4a. Fill each column's A_cols run, in chunks of columns.
bool fill_column_numbers(const scratch& sc, const outputs& out, std::ptrdiff_t n, int threads, stop_poll* poll)
{
    const std::int64_t chunk = 4096;
    const std::int64_t chunks = (n + chunk - 1) / chunk;
    return run_tasks(chunks, threads, poll, [&](std::int64_t c, int, const task_stop&) {
        const std::ptrdiff_t end = std::min<std::ptrdiff_t>(n, (c + 1) * chunk);
        for (std::ptrdiff_t j = c * chunk; j < end; ++j) {
            std::fill(out.cols + sc.start[static_cast<std::size_t>(j)],
                      out.cols + sc.start[static_cast<std::size_t>(j) + 1], static_cast<std::int32_t>(j));
        }
    });
}

// 4b. The pairs of the strips k0..k1-1 against the block of columns from
// q0: each value goes below its p at once (next_below, the strips' next
// lower positions) and, for the rows above each q, to the worker's stage;
// then each column of the block gets its staged rows in one run, at the
// group's next position in that column (next_in_column).
template <class Source>
void fill_block(const problem<Source>& pr, const outputs& out, std::int64_t k0, std::int64_t k1,
                std::ptrdiff_t q0, std::int64_t* next_below, std::int32_t* next_in_column,
                std::int32_t* stage_rows, double* stage_vals)
{
    std::int32_t stage_count[column_block] = {};
    for (std::int64_t k = k0; k < k1; ++k) {
        const std::ptrdiff_t p0 = k * strip;
        std::int64_t* below_of_strip = next_below + (k - k0) * strip;
        visit_strip(pr, p0, q0, q0 + column_block, [&](std::ptrdiff_t q, unsigned kept, const double* e) {
            const std::ptrdiff_t c = q - q0;
            std::int32_t* stage_rows_q = stage_rows + c * stage_width + stage_count[c];
            double* stage_vals_q = stage_vals + c * stage_width + stage_count[c];
            stage_count[c] += __builtin_popcount(kept);
            for (; kept != 0; kept &= kept - 1) {
                const int j = __builtin_ctz(kept);
                const double v = kernel(e[j]);
                const std::int64_t below = below_of_strip[j]++;
                out.rows[below] = static_cast<std::int32_t>(q);
                out.vals[below] = v;
                *stage_rows_q++ = static_cast<std::int32_t>(p0 + j);
                *stage_vals_q++ = v;
            }
        });
    }
    const std::ptrdiff_t qe = std::min<std::ptrdiff_t>(pr.n, q0 + column_block);
    for (std::ptrdiff_t q = q0; q < qe; ++q) {
        const std::ptrdiff_t c = q - q0;
        const std::int32_t count = stage_count[c];
        if (count == 0) continue;
        const std::int32_t above = next_in_column[q];
        next_in_column[q] = above + count;
        const std::int32_t* from_rows = stage_rows + c * stage_width;
        const double* from_vals = stage_vals + c * stage_width;
        for (std::int32_t t = 0; t < count; ++t) {
            out.rows[above + t] = from_rows[t];
            out.vals[above + t] = from_vals[t];
        }
    }
}

// 4c. Group g's pairs, its strips a few at a time against one block of
// columns after another (fill_block): a few sequential runs below each p,
// and one run per column above each q instead of a few rows per strip
// scattered over all the columns.
template <class Source>
void fill_group(const problem<Source>& pr, scratch& sc, const outputs& out, std::int64_t g, int worker,
                const task_stop& stop)
{
    std::int32_t* next_in_column = sc.rows_of_group(g);
    std::int32_t* stage_rows = sc.staged_rows.data() + static_cast<std::size_t>(worker) * sc.stage_size;
    double* stage_vals = sc.staged_vals.data() + static_cast<std::size_t>(worker) * sc.stage_size;
    const std::int64_t last = sc.first[static_cast<std::size_t>(g) + 1];
    for (std::int64_t k0 = sc.first[static_cast<std::size_t>(g)]; k0 < last; k0 += strips_together) {
        const std::int64_t k1 = std::min(last, k0 + strips_together);
        std::int64_t next_below[strips_together * strip];
        for (std::ptrdiff_t p = k0 * strip; p < std::min<std::ptrdiff_t>(pr.n, k1 * strip); ++p) {
            next_below[p - k0 * strip] = sc.start[static_cast<std::size_t>(p)] + sc.earlier[static_cast<std::size_t>(p)];
        }
        for (std::ptrdiff_t q0 = k0 * strip / column_block * column_block; q0 < pr.n; q0 += column_block) {
            if (stop()) return;
            fill_block(pr, out, k0, k1, q0, next_below, next_in_column, stage_rows, stage_vals);
        }
    }
}

// The whole build over the distances of `source`.
template <class Source>
sparse_build_result build_layout(const double* candidate_matches, const Source& source, double sigma,
                                 double min_dist, double threshold, double max_dist, std::int32_t N,
                                 sparse_layout_sink sink, int threads, stop_poll* poll)
{
    const std::ptrdiff_t n = N > 0 ? N : 0;
    const std::int64_t strips = (n + strip - 1) / strip;
    const int workers = threads_for_work(static_cast<std::int64_t>(n) * n / 2, threads);
    const std::int64_t groups = workers == 1 ? (strips > 0 ? 1 : 0) : std::min<std::int64_t>(strips, 4 * workers);
    scratch sc(n, workers, groups);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        sc.s[static_cast<std::size_t>(k)] = sample_index(candidate_matches[2 * k]);
        sc.m[static_cast<std::size_t>(k)] = sample_index(candidate_matches[2 * k + 1]);
    }
    const problem<Source> pr{sc.s.data(), sc.m.data(), source, n, min_dist, max_dist, -sigma, stored_payoff(threshold)};

    std::atomic<std::int64_t> counted{0};
    std::atomic<bool> too_many{false};
    const bool counted_all = run_tasks(groups, workers, poll, [&](std::int64_t g, int, const task_stop& stop) {
        count_group(pr, sc, g, stop, counted, too_many);
    });
    if (too_many.load()) return {sparse_build_status::too_many_entries, 2 * counted.load()};
    if (!counted_all) return {sparse_build_status::stopped, 0};

    const std::int64_t nnz = place_columns(sc);
    outputs out;
    if (!make_outputs(sink, sc, nnz, &out)) return {sparse_build_status::declined, nnz};

    bool filled = fill_column_numbers(sc, out, n, threads_for_work(nnz, workers), poll);
    if (filled) {
        filled = run_tasks(groups, workers, poll, [&](std::int64_t g, int worker, const task_stop& stop) {
            fill_group(pr, sc, out, g, worker, stop);
        });
    }
    if (!filled) return {sparse_build_status::stopped, nnz};
    return {sparse_build_status::done, nnz};
}

}  // namespace

sparse_build_result build_sparse_match_payoff(const double* candidate_matches, const double* DS,
                                              const double* DM, double sigma, double min_dist,
                                              double threshold, double max_dist, std::int32_t N,
                                              std::int32_t nS, std::int32_t nM,
                                              sparse_layout_sink sink, int threads, stop_poll* poll)
{
    return build_layout(candidate_matches, pair_rule::matrix_distances{DS, DM, nS, nM}, sigma, min_dist, threshold,
                        max_dist, N, sink, threads, poll);
}

sparse_build_result all_pairs_coordinate_layout(const double* candidate_matches, const double* P, const double* Q,
                                                std::int32_t d, double sigma, double min_dist, double threshold,
                                                double max_dist, std::int32_t N, std::int32_t nS, std::int32_t nM,
                                                sparse_layout_sink sink, int threads, stop_poll* poll)
{
    return build_layout(candidate_matches, pair_rule::coordinate_distances{P, Q, nS, nM, d}, sigma, min_dist,
                        threshold, max_dist, N, sink, threads, poll);
}
