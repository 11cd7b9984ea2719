// The payoff of candidate matches, built straight into the sparse layout.
//
// Column j of the layout holds its rows p < j (the "upper" part: pairs
// (p, j) visited by the strip of p) and then its rows q > j (the "lower"
// part: pairs (j, q) visited by the strip of j), each ascending. The pairs
// are visited strip by strip (pair_rule::strip matches p at a time, every
// later q against the whole strip), in groups of consecutive strips:
//   1. count: per match p the stored pairs (p, q > p), and per group g and
//      column q the stored pairs (p, q) with p in group g;
//   2. from the counts, the start of every column's entries, and for each
//      group and column the position where the group's rows of that column
//      go (the column's start plus the earlier groups' counts);
//   3. the caller makes the outputs;
//   4. fill: every group visits its pairs again and writes each stored
//      value twice, at its two positions.
// Every position follows from the counts alone, so the layout does not
// depend on how the groups are spread over threads.
#include "payoff/sparse_match_payoff.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/parallel.h"
#include "payoff/pair_rule.h"

using pair_rule::pair_exponent;
using pair_rule::sample_index;

namespace {

constexpr std::ptrdiff_t strip = pair_rule::strip;
constexpr std::ptrdiff_t ahead = pair_rule::ahead;
constexpr std::int64_t max_entries = 2147483647;
// The fill takes strips_together strips against column_block columns at a
// time (a multiple of the strip width).
constexpr std::int64_t strips_together = 8;
constexpr std::ptrdiff_t column_block = 512;
constexpr std::ptrdiff_t stage_width = strips_together * strip;

// Whether a pair with kernel exponent e is stored: exp(e) is NaN, or
// nonzero with |exp(e)| > threshold. exp(e) is never negative, so that is
// exp(e) > threshold for threshold >= 0 (and for a negative threshold,
// exp(e) > 0; a NaN threshold keeps only NaN payoffs). Exponents more
// than 1 away from log(threshold) (exp differs from threshold by a factor
// e or more) are decided without calling exp: the counting pass and the
// filling pass decide every pair by this same function, so they always
// agree on what is stored.
class keep_rule {
public:
    explicit keep_rule(double threshold) : threshold_(threshold)
    {
        if (threshold != threshold) {
            low_ = high_ = __builtin_inf();  // exp(e) > NaN never holds: only NaN is kept
        } else if (threshold > 0) {
            const double bound = std::log(threshold);  // +Inf for threshold +Inf
            low_ = bound - 1;
            high_ = bound + 1;
        } else {
            // exp(e) > 0 unless exp underflows: below about -745.13 it gives +0.0.
            low_ = -750;
            high_ = -740;
        }
    }

    bool keeps(double e) const
    {
        if (e != e) return true;  // a NaN payoff is always stored
        if (e > high_) return true;
        if (!(e >= low_)) return false;
        const double v = std::exp(e);
        return v != 0.0 && v > threshold_;
    }

private:
    double threshold_;
    double low_;
    double high_;
};

// What both passes read.
struct problem {
    const std::int32_t* s;  // 0-based scene sample of each match
    const std::int32_t* m;  // 0-based model sample of each match
    const double* DS;
    const double* DM;
    std::ptrdiff_t n, scene_rows, model_rows;
    double min_dist, max_dist, neg_sigma;
    keep_rule rule;
};

// Visits the pairs (p, q), p < q, whose p lies in the strip starting at p0
// and whose q lies in [q_begin, q_end): the strip's own pairs (when the
// strip lies in the range), then every later q against the whole strip.
// For each q with a stored pair it calls row(q, kept, e): bit j of kept is
// set when pair (p0 + j, q) is stored, e[j] its exponent. q ascends, so
// the stored pairs of each p come in ascending q, and those of each q in
// ascending p when kept's bits are taken from the lowest. Ranges start at
// multiples of the strip width.
template <class Row>
void visit_strip(const problem& pr, std::ptrdiff_t p0, std::ptrdiff_t q_begin, std::ptrdiff_t q_end, Row row)
{
    const std::ptrdiff_t width = p0 + strip < pr.n ? strip : pr.n - p0;
    const std::int32_t* s = pr.s;
    const std::int32_t* m = pr.m;
    const double* ds_column[strip];
    const double* dm_column[strip];
    for (std::ptrdiff_t j = 0; j < width; ++j) {
        ds_column[j] = pr.DS + s[p0 + j] * pr.scene_rows;
        dm_column[j] = pr.DM + m[p0 + j] * pr.model_rows;
    }
    double e[strip];
    if (q_begin <= p0 && p0 < q_end) {
        for (std::ptrdiff_t l = 1; l < width; ++l) {
            unsigned kept = 0;
            for (std::ptrdiff_t j = 0; j < l; ++j) {
                if (pair_exponent(ds_column[j], dm_column[j], s[p0 + j], m[p0 + j], s[p0 + l], m[p0 + l],
                                  pr.min_dist, pr.max_dist, pr.neg_sigma, &e[j]) &&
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
            for (std::ptrdiff_t j = 0; j < width; ++j) {
                __builtin_prefetch(ds_column[j] + s_a);
                __builtin_prefetch(dm_column[j] + m_a);
            }
        }
        unsigned kept = 0;
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            if (pair_exponent(ds_column[j], dm_column[j], s[p0 + j], m[p0 + j], s_q, m_q, pr.min_dist,
                              pr.max_dist, pr.neg_sigma, &e[j]) &&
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

}  // namespace

sparse_build_result build_sparse_match_payoff(const double* candidate_matches, const double* DS,
                                              const double* DM, double sigma, double min_dist,
                                              double threshold, double max_dist, std::int32_t N,
                                              std::int32_t nS, std::int32_t nM,
                                              sparse_layout_sink sink, int threads, stop_poll* poll)
{
    const std::ptrdiff_t n = N > 0 ? N : 0;
    const std::size_t columns = static_cast<std::size_t>(n);
    const std::int64_t strips = (n + strip - 1) / strip;
    const int workers = threads_for_work(static_cast<std::int64_t>(n) * n / 2, threads);
    const std::int64_t groups = workers == 1 ? (strips > 0 ? 1 : 0) : std::min<std::int64_t>(strips, 4 * workers);

    // Scratch, all taken before the outputs: the sample indices, the
    // counts of each match's later stored pairs, per group a count (then a
    // position) for every column, and per worker a stage for the rows of
    // one block of columns.
    std::vector<std::int32_t> s(columns), m(columns), later(columns, 0), earlier(columns, 0);
    std::vector<std::int32_t> group_rows(static_cast<std::size_t>(groups) * columns, 0);
    std::vector<std::int64_t> start(columns + 1, 0);
    const std::size_t stage_size = static_cast<std::size_t>(std::min(column_block, n) * stage_width);
    std::vector<std::int32_t> staged_rows(static_cast<std::size_t>(workers) * stage_size);
    std::vector<double> staged_vals(static_cast<std::size_t>(workers) * stage_size);
    const std::vector<std::int64_t> first = group_strips(strips, n, groups);
    for (std::ptrdiff_t k = 0; k < n; ++k) {
        s[static_cast<std::size_t>(k)] = sample_index(candidate_matches[2 * k]);
        m[static_cast<std::size_t>(k)] = sample_index(candidate_matches[2 * k + 1]);
    }
    const problem pr{s.data(), m.data(), DS, DM, n, nS, nM, min_dist, max_dist, -sigma, keep_rule(threshold)};

    // 1. Count. A group gives up once the stored pairs counted by all
    // groups pass the layout's limit (each pair is stored twice).
    std::atomic<std::int64_t> counted{0};
    std::atomic<bool> too_many{false};
    const bool counted_all = run_tasks(groups, workers, poll, [&](std::int64_t g, int, const task_stop& stop) {
        std::int32_t* rows_of_group = group_rows.data() + static_cast<std::size_t>(g) * columns;
        for (std::int64_t k = first[static_cast<std::size_t>(g)]; k < first[static_cast<std::size_t>(g) + 1]; ++k) {
            if (stop() || too_many.load(std::memory_order_relaxed)) return;
            const std::ptrdiff_t p0 = k * strip;
            std::int32_t* later_p = later.data() + p0;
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
    });
    if (too_many.load()) return {sparse_build_status::too_many_entries, 2 * counted.load()};
    if (!counted_all) return {sparse_build_status::stopped, 0};

    // 2. Column starts: column j holds earlier[j] rows above it and
    // later[j] below. Then group g's rows of column q go from
    // start[q] plus the earlier groups' rows of column q.
    for (std::int64_t g = 0; g < groups; ++g) {
        const std::int32_t* rows_of_group = group_rows.data() + static_cast<std::size_t>(g) * columns;
        for (std::size_t q = 0; q < columns; ++q) earlier[q] += rows_of_group[q];
    }
    for (std::size_t j = 0; j < columns; ++j) start[j + 1] = start[j] + earlier[j] + later[j];
    const std::int64_t nnz = start[columns];
    for (std::size_t q = 0; q < columns; ++q) {
        std::int64_t at = start[q];
        for (std::int64_t g = 0; g < groups; ++g) {
            std::int32_t& slot = group_rows[static_cast<std::size_t>(g) * columns + q];
            const std::int32_t rows_here = slot;
            slot = static_cast<std::int32_t>(at);
            at += rows_here;
        }
    }

    // 3. The outputs.
    std::int32_t* rows = nullptr;
    std::int32_t* cols = nullptr;
    double* vals = nullptr;
    std::int32_t* lookup = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &vals, &lookup)) return {sparse_build_status::declined, nnz};
    for (std::size_t j = 0; j < columns; ++j) lookup[j] = static_cast<std::int32_t>(start[j]);

    // 4. Fill. Each column's A_cols run, in column chunks, then each group's
    // pairs: the value goes below its p (at p's next lower position) and
    // above its q (at the group's next position in column q).
    const std::int64_t chunk = 4096;
    const std::int64_t chunks = (n + chunk - 1) / chunk;
    bool filled = run_tasks(chunks, threads_for_work(nnz, workers), poll,
                            [&](std::int64_t c, int, const task_stop&) {
                                const std::ptrdiff_t end = std::min<std::ptrdiff_t>(n, (c + 1) * chunk);
                                for (std::ptrdiff_t j = c * chunk; j < end; ++j) {
                                    std::fill(cols + start[static_cast<std::size_t>(j)],
                                              cols + start[static_cast<std::size_t>(j) + 1],
                                              static_cast<std::int32_t>(j));
                                }
                            });
    if (filled) {
        // A group's strips are taken a few at a time against one block of
        // columns q after another. Their values go below each p at once (a
        // few sequential runs) and, for the rows above each q, to the
        // worker's stage first: then each column of the block gets its
        // rows from these strips in one run, instead of a few rows per
        // strip scattered over all the columns.
        filled = run_tasks(groups, workers, poll, [&](std::int64_t g, int worker, const task_stop& stop) {
            std::int32_t* next_in_column = group_rows.data() + static_cast<std::size_t>(g) * columns;
            std::int32_t* stage_rows = staged_rows.data() + static_cast<std::size_t>(worker) * stage_size;
            double* stage_vals = staged_vals.data() + static_cast<std::size_t>(worker) * stage_size;
            const std::int64_t last = first[static_cast<std::size_t>(g) + 1];
            for (std::int64_t k0 = first[static_cast<std::size_t>(g)]; k0 < last; k0 += strips_together) {
                const std::int64_t k1 = std::min(last, k0 + strips_together);
                std::int64_t next_below[strips_together * strip];
                for (std::ptrdiff_t p = k0 * strip; p < std::min<std::ptrdiff_t>(n, k1 * strip); ++p) {
                    next_below[p - k0 * strip] = start[static_cast<std::size_t>(p)] + earlier[static_cast<std::size_t>(p)];
                }
                for (std::ptrdiff_t q0 = k0 * strip / column_block * column_block; q0 < n; q0 += column_block) {
                    if (stop()) return;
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
                                const double v = std::exp(e[j]);
                                const std::int64_t below = below_of_strip[j]++;
                                rows[below] = static_cast<std::int32_t>(q);
                                vals[below] = v;
                                *stage_rows_q++ = static_cast<std::int32_t>(p0 + j);
                                *stage_vals_q++ = v;
                            }
                        });
                    }
                    const std::ptrdiff_t qe = std::min<std::ptrdiff_t>(n, q0 + column_block);
                    for (std::ptrdiff_t q = q0; q < qe; ++q) {
                        const std::ptrdiff_t c = q - q0;
                        const std::int32_t count = stage_count[c];
                        if (count == 0) continue;
                        const std::int32_t above = next_in_column[q];
                        next_in_column[q] = above + count;
                        const std::int32_t* from_rows = stage_rows + c * stage_width;
                        const double* from_vals = stage_vals + c * stage_width;
                        for (std::int32_t t = 0; t < count; ++t) {
                            rows[above + t] = from_rows[t];
                            vals[above + t] = from_vals[t];
                        }
                    }
                }
            }
        });
    }
    if (!filled) return {sparse_build_status::stopped, nnz};
    return {sparse_build_status::done, nnz};
}
