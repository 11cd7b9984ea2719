// Radius neighbourhoods (see geometry/neighbours.h): the queries are taken in
// blocks, each block's lists gathered on its own and joined in block
// order, so the lists do not depend on the thread count.
#include "geometry/neighbours.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/parallel.h"
#include "common/point_distance.h"
#include "geometry/point_grid.h"
#include "geometry/spacing.h"

namespace {

// Queries per task. The boundaries follow from the number of queries alone: 600 queries make
// blocks of 256, 256 and 88.
constexpr std::int64_t block_rows = 256;

// One block's result. The rows of its queries lie end to end in query order, and count is what
// later tells where one query's rows stop and the next begin.
struct block_lists {
    std::vector<std::int64_t> count;  // neighbours of each query of the block
    std::vector<std::int64_t> rows;
};

}  // namespace

// Fills out so that the neighbours of query q are rows[start[q]] up to, but not including,
// rows[start[q + 1]]. A stop during the search leaves out untouched; a stop during the join leaves
// it partly written.
bool find_neighbour_lists(const double* X, std::int64_t n, int d, const point_grid& grid,
                          const std::int64_t* queries, std::int64_t nq, double radius, std::int64_t max_nn,
                          bool drop_self, neighbour_lists* out, int threads, stop_poll* poll)
{
    // Without a query list each row is its own query, and the nq passed in is ignored.
    if (queries == nullptr) nq = n;
    // The selection below places its pivot at max_nn - 1, which a limit of 0 would put before the
    // first element.
    if (max_nn < 1) max_nn = 1;
    const std::int64_t blocks = (nq + block_rows - 1) / block_rows;
    std::vector<block_lists> lists(static_cast<std::size_t>(blocks));
    // Scratch for each worker, reused from query to query. It is sized by the requested thread
    // count before threads_for_work replaces it, so worker numbers must stay below that count.
    std::vector<std::vector<std::int64_t>> found(static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::vector<std::pair<double, std::int64_t>>> ranked(found.size());
    // Where the grid's cells to look at would outnumber the rows (a radius
    // far beyond the cells, or a grid whose cells a span beyond the
    // largest double clamped), every row is looked at instead: the same rows.
    const bool scan_all = !(grid.cells_within(radius) <= 4.0 * static_cast<double>(n) + 64.0);
    const std::int64_t work = nq * std::min<std::int64_t>(max_nn, n) * 8;
    threads = threads_for_work(work, threads);
    const bool done = run_tasks(blocks, threads, poll, [&](std::int64_t block, int worker, const task_stop&) {
        std::vector<std::int64_t>& near = found[static_cast<std::size_t>(worker)];
        std::vector<std::pair<double, std::int64_t>>& by_distance = ranked[static_cast<std::size_t>(worker)];
        block_lists& mine = lists[static_cast<std::size_t>(block)];
        const std::int64_t first = block * block_rows;
        const std::int64_t last = std::min(nq, first + block_rows);
        mine.count.reserve(static_cast<std::size_t>(last - first));
        for (std::int64_t q = first; q < last; ++q) {
            const std::int64_t row = queries == nullptr ? q : queries[q];
            near.clear();
            if (scan_all) {
                for (std::int64_t r = 0; r < n; ++r)
                    if (row_distance(X, n, d, row, r) <= radius) near.push_back(r);
            } else {
                grid.within(X + row, n, radius, &near);
            }
            // The limit is applied while the query's own row is still in the list. With max_nn =
            // 30 and drop_self, a cut list therefore keeps 29 others, or 30 when enough coincident
            // lower rows push the query's own row out.
            if (static_cast<std::int64_t>(near.size()) > max_nn) {
                by_distance.clear();
                for (std::int64_t r : near) by_distance.push_back({row_distance(X, n, d, row, r), r});
                // Pairs compare by distance, then row, so a tie at the limit goes to the lower
                // row. The max_nn nearest end up in front, in no particular order.
                std::nth_element(by_distance.begin(), by_distance.begin() + (max_nn - 1), by_distance.end());
                near.clear();
                for (std::int64_t k = 0; k < max_nn; ++k) near.push_back(by_distance[static_cast<std::size_t>(k)].second);
                // Back to ascending rows, the order the full scan yields, so that sums taken along
                // a list do not depend on how the selection shuffled it.
                std::sort(near.begin(), near.end());
            }
            std::int64_t kept = 0;
            for (std::int64_t r : near) {
                if (drop_self && r == row) continue;
                mine.rows.push_back(r);
                ++kept;
            }
            // Pushed even when nothing was kept: the join advances one query per count, and a
            // missing zero would shift the later lists.
            mine.count.push_back(kept);
        }
    });
    if (!done) return false;
    std::int64_t total = 0;
    for (const block_lists& b : lists) total += static_cast<std::int64_t>(b.rows.size());
    // One entry more than there are queries, with start[0] = 0. Counts 2, 0, 3 become starts 0, 2,
    // 2, 5.
    out->start.assign(static_cast<std::size_t>(nq) + 1, 0);
    out->rows.clear();
    out->rows.reserve(static_cast<std::size_t>(total));
    // The join asks the poll too: at a million rows it copies gigabytes.
    poll_meter meter(poll);
    std::int64_t q = 0;
    for (const block_lists& b : lists) {
        for (std::int64_t c : b.count) {
            out->start[static_cast<std::size_t>(q) + 1] = out->start[static_cast<std::size_t>(q)] + c;
            ++q;
        }
        out->rows.insert(out->rows.end(), b.rows.begin(), b.rows.end());
        if (meter.stop_after(static_cast<std::int64_t>(b.rows.size() + b.count.size()))) return false;
    }
    return true;
}

// Gives each row its k nearest rows, itself a candidate, nearest first, by widening the search
// until enough are found. Unlike the radius lists, these all have the same length and are ordered
// by distance.
bool find_nearest_lists(const double* X, std::int64_t n, int d, const point_grid& grid, double radius,
                        std::int64_t k, neighbour_lists* out, int threads, stop_poll* poll)
{
    // No row can have more than n candidates, itself included.
    k = std::min(k, n);
    const std::int64_t blocks = (n + block_rows - 1) / block_rows;
    std::vector<std::vector<std::int64_t>> lists(static_cast<std::size_t>(blocks));
    std::vector<std::vector<std::int64_t>> found(static_cast<std::size_t>(std::max(threads, 1)));
    std::vector<std::vector<std::pair<double, std::int64_t>>> ranked(found.size());
    threads = threads_for_work(n * k * 16, threads);
    const bool done = run_tasks(blocks, threads, poll, [&](std::int64_t block, int worker, const task_stop&) {
        std::vector<std::int64_t>& near = found[static_cast<std::size_t>(worker)];
        std::vector<std::pair<double, std::int64_t>>& by_distance = ranked[static_cast<std::size_t>(worker)];
        std::vector<std::int64_t>& mine = lists[static_cast<std::size_t>(block)];
        mine.reserve(static_cast<std::size_t>(block_rows * k));
        const std::int64_t end = std::min(n, (block + 1) * block_rows);
        for (std::int64_t row = block * block_rows; row < end; ++row) {
            // The starting radius must be above zero, since doubling zero would never widen the
            // search.
            double reach = radius;
            for (;;) {
                near.clear();
                // Far from the other rows, rings of empty cells would cost
                // more than looking at every row.
                if (!(grid.cells_within(reach) <= 4.0 * static_cast<double>(n) + 64.0)) {
                    for (std::int64_t r = 0; r < n; ++r) near.push_back(r);
                    break;
                }
                grid.within(X + row, n, reach, &near);
                // Once k rows lie within reach, the k nearest are among them, because a row not
                // found is farther away than reach. With k = 9 and radius 1, finding 3 rows leads
                // to a search at 2, then 4.
                if (static_cast<std::int64_t>(near.size()) >= k || !std::isfinite(reach)) break;
                reach *= 2.0;
            }
            by_distance.clear();
            for (std::int64_t r : near) by_distance.push_back({row_distance(X, n, d, row, r), r});
            const std::int64_t keep = std::min<std::int64_t>(k, static_cast<std::int64_t>(by_distance.size()));
            // Only the first keep places need ordering. Ties go to the lower row, so a coincident
            // lower row comes before the row itself.
            std::partial_sort(by_distance.begin(), by_distance.begin() + keep, by_distance.end());
            for (std::int64_t j = 0; j < keep; ++j) mine.push_back(by_distance[static_cast<std::size_t>(j)].second);
            // Every row has k within reach once reach is infinite; a
            // shorter list could only come from rows beyond it.
            for (std::int64_t j = keep; j < k; ++j) mine.push_back(row);
        }
    });
    if (!done) return false;
    out->start.resize(static_cast<std::size_t>(n) + 1);
    // Starts need no counting, as each row contributes exactly k entries: for k = 9 they are 0, 9,
    // 18 and so on.
    for (std::int64_t i = 0; i <= n; ++i) out->start[static_cast<std::size_t>(i)] = i * k;
    out->rows.clear();
    out->rows.reserve(static_cast<std::size_t>(n * k));
    poll_meter meter(poll);
    for (const auto& b : lists) {
        out->rows.insert(out->rows.end(), b.begin(), b.end());
        if (meter.stop_after(static_cast<std::int64_t>(b.size()))) return false;
    }
    return true;
}
