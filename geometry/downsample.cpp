// Voxel downsampling (see geometry/downsample.h): the cells are keyed by
// their coordinates in a hash table; keypoint numbers follow the rows, so
// the table's order never shows. The table's nodes come from one arena,
// given back in a few blocks: node by node, ten million cells took most of
// a second to free after the last poll.
#include "geometry/downsample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory_resource>
#include <unordered_map>

#include "common/point_distance.h"

namespace {

using cell_key = std::array<double, 3>;

struct cell_hash {
    std::size_t operator()(const cell_key& c) const
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull;
        for (double v : c) {
            std::uint64_t b;
            std::memcpy(&b, &v, sizeof b);
            h ^= b + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        }
        return static_cast<std::size_t>(h);
    }
};

}  // namespace

std::int64_t voxel_downsample(const double* X, std::int64_t n, int d, double voxel,
                              std::vector<double>* keypoints, std::vector<std::int64_t>* owner,
                              std::vector<std::int64_t>* nearest, stop_poll* poll)
{
    // Each pass over the rows asks the poll as it goes (a hash look-up
    // weighs about as much as a few hundred element visits).
    poll_meter meter(poll);
    const std::int64_t per_row = 256;
    double low[3] = {0, 0, 0};
    for (int k = 0; k < d; ++k) {
        low[k] = n > 0 ? X[k * n] : 0.0;
        for (std::int64_t i = 0; i < n; ++i) low[k] = std::min(low[k], X[i + k * n]);
        if (meter.stop_after(n)) return -1;
    }
    owner->assign(static_cast<std::size_t>(n), 0);
    std::vector<std::int64_t> count;
    {
        // The table lives in the arena and is never destroyed: its nodes
        // and buckets (trivially destructible) go back with the arena's few
        // blocks, where destroying it would walk every node. try_emplace
        // makes a node only for a new cell: the arena takes none back.
        std::pmr::monotonic_buffer_resource arena;
        union cell_table {
            std::pmr::unordered_map<cell_key, std::int64_t, cell_hash> map;
            explicit cell_table(std::pmr::memory_resource* r) : map(r) {}
            ~cell_table() {}
        } table(&arena);
        auto& cells = table.map;
        cells.reserve(static_cast<std::size_t>(n));
        for (std::int64_t i = 0; i < n; ++i) {
            cell_key c = {0.0, 0.0, 0.0};
            // +0.0 for every empty coordinate, so that keys compare by value.
            for (int k = 0; k < d; ++k) c[k] = std::floor((X[i + k * n] - low[k]) / voxel) + 0.0;
            const auto placed = cells.try_emplace(c, static_cast<std::int64_t>(count.size()));
            if (placed.second) count.push_back(0);
            const std::int64_t j = placed.first->second;
            ++count[static_cast<std::size_t>(j)];
            (*owner)[static_cast<std::size_t>(i)] = j;
            if (meter.stop_after(per_row)) return -1;
        }
    }
    const std::int64_t m = static_cast<std::int64_t>(count.size());
    keypoints->assign(static_cast<std::size_t>(m * d), 0.0);
    double* K = keypoints->data();
    for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t j = (*owner)[static_cast<std::size_t>(i)];
        for (int k = 0; k < d; ++k) K[j + k * m] += X[i + k * n];
        if (meter.stop_after(per_row / 8)) return -1;
    }
    for (std::int64_t j = 0; j < m; ++j) {
        const double c = static_cast<double>(count[static_cast<std::size_t>(j)]);
        for (int k = 0; k < d; ++k) K[j + k * m] /= c;
        if (meter.stop_after(per_row / 8)) return -1;
    }
    // Cells whose sums overflowed: the mean of the coordinates divided first.
    std::vector<bool> redo(static_cast<std::size_t>(m), false);
    bool any = false;
    for (std::int64_t j = 0; j < m; ++j) {
        for (int k = 0; k < d; ++k) {
            if (!std::isfinite(K[j + k * m])) {
                redo[static_cast<std::size_t>(j)] = true;
                any = true;
            }
        }
        if (meter.stop_after(per_row / 8)) return -1;
    }
    if (any) {
        for (std::int64_t j = 0; j < m; ++j) {
            if (!redo[static_cast<std::size_t>(j)])  continue;
            for (int k = 0; k < d; ++k) K[j + k * m] = 0.0;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            if (meter.stop_after(per_row / 8)) return -1;
            const std::int64_t j = (*owner)[static_cast<std::size_t>(i)];
            if (!redo[static_cast<std::size_t>(j)]) continue;
            const double c = static_cast<double>(count[static_cast<std::size_t>(j)]);
            for (int k = 0; k < d; ++k) K[j + k * m] += X[i + k * n] / c;
        }
    }
    nearest->assign(static_cast<std::size_t>(m), -1);
    std::vector<double> best(static_cast<std::size_t>(m), 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t j = static_cast<std::size_t>((*owner)[static_cast<std::size_t>(i)]);
        const double e = point_distance(X + i, n, K + j, m, d);
        // Rows come in ascending order: only a strictly nearer one replaces.
        if ((*nearest)[j] < 0 || e < best[j]) {
            (*nearest)[j] = i;
            best[j] = e;
        }
        if (meter.stop_after(per_row / 8)) return -1;
    }
    return m;
}
