// The sparse layout of the payoff from coordinates. With a max_dist that
// cuts pairs, the pairs are found through a grid over the scene samples
// (sample_grid.h) and the layout is built column by column:
//   1. the matches sorted by scene sample (each sample's matches
//      ascending), and the grid over the samples;
//   2. count: for every sample u, the samples t != u not farther than
//      max_dist (row_distance(t, u) > max_dist is false: NaN kept), then
//      for every match j of u the stored pairs with the matches of those
//      samples: column j's count;
//   3. the caller makes the outputs, sized from the counts;
//   4. fill: the same visit again, each column's rows gathered and sorted
//      ascending, then written with their payoffs.
// Each column's entries follow from its own pairs alone, so the layout
// does not depend on how the samples are spread over threads. Every pair's
// exponent and stored test are pair_rule's, from the same distances the
// all-pairs visit computes.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "common/parallel.h"
#include "common/point_distance.h"
#include "payoff/all_pairs_layout.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/pair_distances.h"
#include "payoff/pair_rule.h"
#include "payoff/sample_grid.h"

using pair_rule::distance_exponent;
using pair_rule::kernel;
using pair_rule::sample_index;
using pair_rule::stored_payoff;

namespace {

constexpr std::int64_t max_entries = 2147483647;
constexpr std::int64_t samples_per_task = 256;

// A sample t near the visited sample u, with the scene distance in the
// order the all-pairs visit computes it, row_distance(later, earlier) of
// the pair's matches: from_t = row_distance(t, u), for pairs whose match
// on t comes later, and from_u = row_distance(u, t). The two are the same
// bits but where NaN meets NaN (the payload then follows the operand
// order), so from_u is computed only then.
struct near_sample {
    std::int32_t position;  // of t in the sorted samples
    double from_t, from_u;
};

struct pair_entry {
    std::int32_t row;
    double e;
};

struct local_problem {
    const double* P;
    const double* Q;
    std::int64_t nS, nM;
    int d;
    double min_dist, max_dist, neg_sigma;
    stored_payoff rule;
    std::vector<std::int32_t> s, m;        // 0-based samples of each match
    std::vector<std::int32_t> by_sample;   // the matches, by scene sample, ascending within one
    std::vector<std::int64_t> first;       // sample t's matches: by_sample[first[t] .. first[t+1]-1]
    std::vector<std::int32_t> sample;      // sample t's scene sample number (0-based)
};

// The samples near sample u (every other sample for a wild u), into near.
void near_samples(const local_problem& pr, const sample_grid& grid, std::int32_t u, std::vector<near_sample>& near)
{
    near.clear();
    const std::int32_t su = pr.sample[static_cast<std::size_t>(u)];
    const auto consider = [&](std::int32_t t) {
        if (t == u) return;  // a shared scene sample conflicts
        const std::int32_t st = pr.sample[static_cast<std::size_t>(t)];
        const double from_t = pair_rule::sample_distance(pr.P, pr.nS, pr.d, st, su);
        if (from_t > pr.max_dist) return;
        const double from_u = from_t == from_t ? from_t : pair_rule::sample_distance(pr.P, pr.nS, pr.d, su, st);
        near.push_back({t, from_t, from_u});
    };
    const std::int64_t cell = grid.cell_of[static_cast<std::size_t>(u)];
    if (cell < 0) {
        const std::int32_t count = static_cast<std::int32_t>(pr.sample.size());
        for (std::int32_t t = 0; t < count; ++t) consider(t);
        return;
    }
    grid.neighbours(cell, consider);
    for (std::int32_t t : grid.wild) consider(t);
}

// The stored pairs of match j with the matches of the near samples:
// found(i, e) for each.
template <class Found>
void column_pairs(const local_problem& pr, std::int32_t j, const std::vector<near_sample>& near, Found found)
{
    const std::int32_t m_j = pr.m[static_cast<std::size_t>(j)];
    for (const near_sample& t : near) {
        const std::int64_t end = pr.first[static_cast<std::size_t>(t.position) + 1];
        for (std::int64_t k = pr.first[static_cast<std::size_t>(t.position)]; k < end; ++k) {
            const std::int32_t i = pr.by_sample[static_cast<std::size_t>(k)];
            const std::int32_t m_i = pr.m[static_cast<std::size_t>(i)];
            if (m_i == m_j) continue;  // a shared model sample conflicts
            // The later match's samples first, as the all-pairs visit reads them.
            const bool i_later = i > j;
            const double dS = i_later ? t.from_t : t.from_u;
            const double dM = i_later ? pair_rule::sample_distance(pr.Q, pr.nM, pr.d, m_i, m_j)
                                      : pair_rule::sample_distance(pr.Q, pr.nM, pr.d, m_j, m_i);
            double e;
            if (distance_exponent(dS, dM, pr.min_dist, pr.max_dist, pr.neg_sigma, &e) && pr.rule.keeps(e)) {
                found(i, e);
            }
        }
    }
}

// Calls column(j, near) for every match j of the samples of task `task`.
template <class Column>
void visit_task(const local_problem& pr, const sample_grid& grid, std::int64_t task, std::vector<near_sample>& near,
                const task_stop& stop, Column column)
{
    const std::int64_t samples = static_cast<std::int64_t>(pr.sample.size());
    const std::int64_t end = std::min(samples, (task + 1) * samples_per_task);
    for (std::int64_t u = task * samples_per_task; u < end; ++u) {
        if (stop()) return;
        near_samples(pr, grid, static_cast<std::int32_t>(u), near);
        for (std::int64_t k = pr.first[static_cast<std::size_t>(u)]; k < pr.first[static_cast<std::size_t>(u) + 1]; ++k) {
            column(pr.by_sample[static_cast<std::size_t>(k)], near);
        }
    }
}

sparse_build_result local_layout(const double* candidate_matches, const double* P, const double* Q, std::int32_t d,
                                 double sigma, double min_dist, double threshold, double max_dist, std::int32_t N,
                                 std::int32_t nS, std::int32_t nM, sparse_layout_sink sink, int threads,
                                 stop_poll* poll)
{
    const std::size_t n = static_cast<std::size_t>(N);
    local_problem pr{P, Q, nS, nM, d, min_dist, max_dist, -sigma, stored_payoff(threshold), {}, {}, {}, {}, {}};
    pr.s.resize(n);
    pr.m.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        pr.s[k] = sample_index(candidate_matches[2 * k]);
        pr.m[k] = sample_index(candidate_matches[2 * k + 1]);
    }
    pr.by_sample.resize(n);
    std::iota(pr.by_sample.begin(), pr.by_sample.end(), 0);
    std::sort(pr.by_sample.begin(), pr.by_sample.end(), [&](std::int32_t a, std::int32_t b) {
        return pr.s[static_cast<std::size_t>(a)] < pr.s[static_cast<std::size_t>(b)] ||
               (pr.s[static_cast<std::size_t>(a)] == pr.s[static_cast<std::size_t>(b)] && a < b);
    });
    for (std::size_t k = 0; k < n; ++k) {
        const std::int32_t su = pr.s[static_cast<std::size_t>(pr.by_sample[k])];
        if (k == 0 || su != pr.sample.back()) {
            pr.sample.push_back(su);
            pr.first.push_back(static_cast<std::int64_t>(k));
        }
    }
    pr.first.push_back(static_cast<std::int64_t>(n));
    const sample_grid grid(P, nS, d, pr.sample.data(), static_cast<std::int64_t>(pr.sample.size()), max_dist);

    const std::int64_t tasks = (static_cast<std::int64_t>(pr.sample.size()) + samples_per_task - 1) / samples_per_task;
    const int workers = threads_for_work(static_cast<std::int64_t>(N) * 64, threads);
    std::vector<std::vector<near_sample>> near(static_cast<std::size_t>(workers));
    std::vector<std::vector<pair_entry>> gathered(static_cast<std::size_t>(workers));

    // 2. Count.
    std::vector<std::int64_t> start(n + 1, 0);
    std::vector<std::size_t> widest_near(static_cast<std::size_t>(workers), 0);
    std::vector<std::int64_t> widest_column(static_cast<std::size_t>(workers), 0);
    std::atomic<std::int64_t> counted{0};
    std::atomic<bool> too_many{false};
    const bool counted_all = run_tasks(tasks, workers, poll, [&](std::int64_t task, int worker, const task_stop& stop) {
        if (too_many.load(std::memory_order_relaxed)) return;
        std::int64_t entries = 0;
        visit_task(pr, grid, task, near[static_cast<std::size_t>(worker)], stop,
                   [&](std::int32_t j, const std::vector<near_sample>& close) {
                       std::int64_t count = 0;
                       column_pairs(pr, j, close, [&](std::int32_t, double) { ++count; });
                       start[static_cast<std::size_t>(j) + 1] = count;
                       entries += count;
                       std::size_t& near_size = widest_near[static_cast<std::size_t>(worker)];
                       std::int64_t& column_size = widest_column[static_cast<std::size_t>(worker)];
                       near_size = std::max(near_size, close.size());
                       column_size = std::max(column_size, count);
                   });
        if (counted.fetch_add(entries, std::memory_order_relaxed) + entries > max_entries) {
            too_many.store(true, std::memory_order_relaxed);
        }
    });
    if (too_many.load()) return {sparse_build_status::too_many_entries, counted.load()};
    if (!counted_all) return {sparse_build_status::stopped, 0};
    for (std::size_t j = 0; j < n; ++j) start[j + 1] += start[j];
    const std::int64_t nnz = start[n];
    // The fill's lists reach at most the sizes the count saw: taken now, so
    // that nothing is allocated once the outputs are made.
    const std::size_t near_most = *std::max_element(widest_near.begin(), widest_near.end());
    const std::int64_t column_most = *std::max_element(widest_column.begin(), widest_column.end());
    for (int w = 0; w < workers; ++w) {
        near[static_cast<std::size_t>(w)].reserve(near_most);
        gathered[static_cast<std::size_t>(w)].reserve(static_cast<std::size_t>(column_most));
    }

    // 3. The outputs.
    std::int32_t *rows = nullptr, *cols = nullptr, *lookup = nullptr;
    double* vals = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &vals, &lookup)) return {sparse_build_status::declined, nnz};
    for (std::size_t j = 0; j < n; ++j) lookup[j] = static_cast<std::int32_t>(start[j]);

    // 4. Fill.
    const bool filled = run_tasks(tasks, workers, poll, [&](std::int64_t task, int worker, const task_stop& stop) {
        std::vector<pair_entry>& column = gathered[static_cast<std::size_t>(worker)];
        visit_task(pr, grid, task, near[static_cast<std::size_t>(worker)], stop,
                   [&](std::int32_t j, const std::vector<near_sample>& close) {
                       column.clear();
                       column_pairs(pr, j, close, [&](std::int32_t i, double e) { column.push_back({i, e}); });
                       std::sort(column.begin(), column.end(),
                                 [](const pair_entry& a, const pair_entry& b) { return a.row < b.row; });
                       std::int64_t at = start[static_cast<std::size_t>(j)];
                       for (const pair_entry& entry : column) {
                           rows[at] = entry.row;
                           cols[at] = j;
                           vals[at] = kernel(entry.e);
                           ++at;
                       }
                   });
    });
    if (!filled) return {sparse_build_status::stopped, nnz};
    return {sparse_build_status::done, nnz};
}

}  // namespace

sparse_build_result build_sparse_coordinate_payoff(const double* candidate_matches, const double* P,
                                                   const double* Q, std::int32_t d, double sigma, double min_dist,
                                                   double threshold, double max_dist, std::int32_t N,
                                                   std::int32_t nS, std::int32_t nM, sparse_layout_sink sink,
                                                   int threads, stop_poll* poll)
{
    if (N > 0 && max_dist < __builtin_inf()) {
        return local_layout(candidate_matches, P, Q, d, sigma, min_dist, threshold, max_dist, N, nS, nM, sink,
                            threads, poll);
    }
    return all_pairs_coordinate_layout(candidate_matches, P, Q, d, sigma, min_dist, threshold, max_dist, N, nS, nM,
                                       sink, threads, poll);
}
