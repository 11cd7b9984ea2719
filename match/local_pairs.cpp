// The stored pairs through point grids (see match/local_pairs.h).
//
// Each cloud's samples named by a match get the id of their grid cell
// (ids in key order), each cell its adjacent occupied cells. The matches
// are taken scene cell by scene cell: the matches of the adjacent scene
// cells are bucketed by model cell, and each match p of the cell walks the
// buckets of its adjacent model cells, keeping the later matches q > p.
// The tasks are runs of consecutive scene cells; a match's run is found
// by the one task of its scene cell, so the runs do not depend on the
// threads.
#include "match/local_pairs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/parallel.h"
#include "geometry/point_grid.h"
#include "payoff/pair_distances.h"

namespace {

// Matches a task takes at least (whole cells).
constexpr std::int64_t matches_per_task = 1024;

// The occupied cells of one cloud's named samples.
struct sample_cells {
    std::vector<std::int32_t> of_sample;  // each sample's cell id (-1 where no match names it)
    std::vector<std::int64_t> first;      // cell c's adjacent cells: adjacent[first[c] .. first[c+1]-1]
    std::vector<std::int32_t> adjacent;   // ascending
    std::int64_t count = 0;
};

sample_cells cells_of(const double* X, std::int64_t n, int d, const std::int32_t* samples, std::int64_t N,
                      double reach)
{
    const point_grid grid(X, n, d, grid_cell(X, n, d, reach));
    sample_cells out;
    out.of_sample.assign(static_cast<std::size_t>(n), -1);
    std::vector<std::pair<std::int64_t, std::int32_t>> keyed;
    for (std::int64_t k = 0; k < N; ++k) {
        std::int32_t& id = out.of_sample[static_cast<std::size_t>(samples[k])];
        if (id == -1) {
            id = 0;
            keyed.emplace_back(grid.cell_key(X + samples[k], n), samples[k]);
        }
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::int64_t> keys;
    for (const auto& [key, sample] : keyed) {
        if (keys.empty() || keys.back() != key) keys.push_back(key);
        out.of_sample[static_cast<std::size_t>(sample)] = static_cast<std::int32_t>(keys.size() - 1);
    }
    out.count = static_cast<std::int64_t>(keys.size());
    out.first.assign(keys.size() + 1, 0);
    for (std::size_t c = 0; c < keys.size(); ++c) {
        grid.adjacent_cells(keys[c], [&](std::int64_t key) {
            const auto at = std::lower_bound(keys.begin(), keys.end(), key);
            if (at != keys.end() && *at == key) out.adjacent.push_back(static_cast<std::int32_t>(at - keys.begin()));
        });
        out.first[c + 1] = static_cast<std::int64_t>(out.adjacent.size());
    }
    return out;
}

// The matches of each scene cell, ascending: by_cell[first[c] .. first[c+1]-1].
struct matches_by_cell {
    std::vector<std::int32_t> by_cell;
    std::vector<std::int64_t> first;
};

matches_by_cell group_by_cell(const sample_cells& scene, const std::int32_t* s, std::int64_t N)
{
    matches_by_cell out;
    out.first.assign(static_cast<std::size_t>(scene.count) + 1, 0);
    for (std::int64_t k = 0; k < N; ++k) ++out.first[static_cast<std::size_t>(scene.of_sample[s[k]]) + 1];
    for (std::int64_t c = 0; c < scene.count; ++c) out.first[c + 1] += out.first[c];
    std::vector<std::int64_t> next(out.first.begin(), out.first.end() - 1);
    out.by_cell.resize(static_cast<std::size_t>(N));
    for (std::int64_t k = 0; k < N; ++k) {
        out.by_cell[static_cast<std::size_t>(next[static_cast<std::size_t>(scene.of_sample[s[k]])]++)] =
            static_cast<std::int32_t>(k);
    }
    return out;
}

// Consecutive scene cells of at least matches_per_task matches: task t
// holds cells cut[t] .. cut[t+1]-1.
std::vector<std::int64_t> task_cuts(const matches_by_cell& cells, std::int64_t count)
{
    std::vector<std::int64_t> cut{0};
    for (std::int64_t c = 0; c < count; ++c) {
        if (cells.first[c + 1] - cells.first[cut.back()] >= matches_per_task || c + 1 == count) cut.push_back(c + 1);
    }
    return cut;
}

struct search {
    const std::int32_t* s;
    const std::int32_t* m;
    pair_rule::coordinate_distances distances;
    local_pair_rule rule;
    sample_cells scene, model;
    matches_by_cell cells;
};

// A match near the cell being taken, with its samples at hand.
struct near_match {
    std::int32_t q, s, m;
};

// One worker's scratch: the matches near a cell, bucketed by model cell
// (model cell c's at bucket[first[c] .. last[c]-1]; first = last = 0 for
// the cells no near match lies in).
struct buckets {
    std::vector<std::int32_t> near, touched, first, last;
    std::vector<near_match> bucket;
    std::vector<pair_entry> run;
};

// The matches of the scene cells adjacent to cell c, by model cell (a
// counting sort over the model cells they lie in).
void bucket_near(const search& sr, std::int64_t c, buckets& b)
{
    b.near.clear();
    for (std::int64_t a = sr.scene.first[c]; a < sr.scene.first[c + 1]; ++a) {
        const std::int32_t cell = sr.scene.adjacent[static_cast<std::size_t>(a)];
        b.near.insert(b.near.end(), sr.cells.by_cell.begin() + sr.cells.first[cell],
                      sr.cells.by_cell.begin() + sr.cells.first[cell + 1]);
    }
    const auto model_cell = [&](std::int32_t k) {
        return static_cast<std::size_t>(sr.model.of_sample[static_cast<std::size_t>(sr.m[k])]);
    };
    for (std::int32_t q : b.near) {
        const std::size_t mc = model_cell(q);
        if (b.last[mc]++ == 0) b.touched.push_back(static_cast<std::int32_t>(mc));
    }
    std::int32_t at = 0;
    for (std::int32_t mc : b.touched) {
        const std::int32_t count = b.last[static_cast<std::size_t>(mc)];
        b.first[static_cast<std::size_t>(mc)] = b.last[static_cast<std::size_t>(mc)] = at;
        at += count;
    }
    b.bucket.resize(b.near.size());
    for (std::int32_t q : b.near) b.bucket[static_cast<std::size_t>(b.last[model_cell(q)]++)] = {q, sr.s[q], sr.m[q]};
}

// The runs of the matches of scene cell c.
void cell_runs(const search& sr, std::int64_t c, std::int64_t task, buckets& b, const task_stop& stop,
               pair_runs* out)
{
    bucket_near(sr, c, b);
    for (std::int64_t k = sr.cells.first[c]; k < sr.cells.first[c + 1]; ++k) {
        if ((k & 63) == 0 && stop()) break;
        const std::int32_t p = sr.cells.by_cell[static_cast<std::size_t>(k)];
        const std::int32_t s_p = sr.s[p], m_p = sr.m[p];
        const std::int32_t mc = sr.model.of_sample[static_cast<std::size_t>(m_p)];
        b.run.clear();
        for (std::int64_t a = sr.model.first[mc]; a < sr.model.first[mc + 1]; ++a) {
            const std::size_t cell = static_cast<std::size_t>(sr.model.adjacent[static_cast<std::size_t>(a)]);
            for (std::int32_t g = b.first[cell]; g < b.last[cell]; ++g) {
                const near_match& t = b.bucket[static_cast<std::size_t>(g)];
                if (t.q <= p) continue;                     // the pair's run is its earlier match's
                if (t.s == s_p || t.m == m_p) continue;     // a shared sample conflicts
                // The later match's samples first, as the all-pairs visit reads them.
                const double dS = sr.distances.scene(t.s, s_p);
                const double dM = sr.distances.model(t.m, m_p);
                double e;
                if (pair_rule::distance_exponent(dS, dM, sr.rule.min_dist, sr.rule.max_dist, sr.rule.neg_sigma, &e) &&
                    sr.rule.stored.keeps(e)) {
                    b.run.push_back({t.q, pair_rule::kernel(e)});
                }
            }
        }
        std::sort(b.run.begin(), b.run.end(), [](const pair_entry& x, const pair_entry& y) { return x.row < y.row; });
        out->add_run(task, p, b.run);
    }
    for (std::int32_t mc : b.touched) b.first[static_cast<std::size_t>(mc)] = b.last[static_cast<std::size_t>(mc)] = 0;
    b.touched.clear();
}

bool all_finite(const double* X, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        if (!std::isfinite(X[i])) return false;
    return true;
}

}  // namespace

bool local_pairs_apply(const point_clouds& points)
{
    return points.d >= 1 && points.P != nullptr && points.Q != nullptr && all_finite(points.P, points.nS * points.d) &&
           all_finite(points.Q, points.nM * points.d);
}

bool find_local_pairs(const point_clouds& pts, const std::int32_t* s, const std::int32_t* m, std::int64_t N,
                      const local_pair_rule& rule, int threads, stop_poll* poll, pair_runs* out)
{
    search sr{s, m, {pts.P, pts.Q, pts.nS, pts.nM, pts.d}, rule, {}, {}, {}};
    sr.scene = cells_of(pts.P, pts.nS, pts.d, s, N, rule.max_dist);
    sr.model = cells_of(pts.Q, pts.nM, pts.d, m, N, rule.max_dist);
    if (stop_requested(poll)) return false;
    sr.cells = group_by_cell(sr.scene, s, N);
    const std::vector<std::int64_t> cut = task_cuts(sr.cells, sr.scene.count);
    const std::int64_t tasks = static_cast<std::int64_t>(cut.size()) - 1;
    out->start(N, tasks);
    const int workers = threads_for_work(N * 64, threads);
    std::vector<buckets> scratch(static_cast<std::size_t>(workers));
    for (buckets& b : scratch) {
        b.first.assign(static_cast<std::size_t>(sr.model.count), 0);
        b.last.assign(static_cast<std::size_t>(sr.model.count), 0);
    }
    const bool done = run_tasks(tasks, workers, poll, [&](std::int64_t task, int worker, const task_stop& stop) {
        for (std::int64_t c = cut[static_cast<std::size_t>(task)]; c < cut[static_cast<std::size_t>(task) + 1]; ++c) {
            if (stop() || out->too_many()) return;
            cell_runs(sr, c, task, scratch[static_cast<std::size_t>(worker)], stop, out);
        }
        out->end_task(task);
    });
    return done && !out->too_many();
}
