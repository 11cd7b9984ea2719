// The fitness and inlier rmse of a pose (see match/pose_fit.h): each
// model point's nearest scene distance is found in blocks, on any thread,
// into its own slot; the sums then run on the calling thread in model
// order. A table of the cells (a little wider than the distance) that hold
// scene points tells at once that a moved point far from the scene has no
// inlier, so that the grid's ring search runs only near the scene.
#include "match/pose_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel.h"
#include "geometry/point_grid.h"

namespace {

// Which cells of side `side` over the scene's bounding box hold a scene
// point; usable is false where the cells would be too many to table.
class occupied_cells {
public:
    occupied_cells(const double* P, std::int64_t nS, int d, double distance)
    {
        d_ = d;
        // Wider than the distance by a margin larger than any rounding of
        // the cell numbers below 2^40: a scene point within the distance of
        // x lies in x's cell or one next to it.
        side_ = 1.01 * distance;
        if (nS <= 0 || !(side_ > 0.0) || !std::isfinite(side_)) return;
        double cells = 1.0;
        for (int k = 0; k < d; ++k) {
            const double* x = P + k * nS;
            origin_[k] = *std::min_element(x, x + nS);
            const double span = (*std::max_element(x, x + nS) - origin_[k]) / side_;
            if (!(span < 0x1p40)) return;
            extent_[k] = static_cast<std::int64_t>(std::floor(span)) + 1;
            cells *= static_cast<double>(extent_[k]);
        }
        if (!(cells <= 4.0 * static_cast<double>(nS) + 4096.0)) return;
        held_.assign(static_cast<std::size_t>(cells), 0);
        for (std::int64_t i = 0; i < nS; ++i) {
            std::int64_t c[3] = {0, 0, 0};
            for (int k = 0; k < d; ++k)
                c[k] = std::min(extent_[k] - 1, static_cast<std::int64_t>(std::floor((P[i + k * nS] - origin_[k]) / side_)));
            held_[static_cast<std::size_t>(key(c))] = 1;
        }
        usable_ = true;
    }

    // Whether a scene point may lie within the distance of x: false only
    // where none of x's cell and those next to it holds one.
    bool may_hold_near(const double* x) const
    {
        if (!usable_) return true;
        std::int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (int k = 0; k < d_; ++k) {
            const double t = std::floor((x[k] - origin_[k]) / side_);
            if (!(t >= -1.0 && t <= static_cast<double>(extent_[k]))) return false;
            const std::int64_t c = static_cast<std::int64_t>(t);
            lo[k] = std::max<std::int64_t>(c - 1, 0);
            hi[k] = std::min<std::int64_t>(c + 1, extent_[k] - 1);
        }
        std::int64_t c[3];
        for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
            for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
                for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
                    if (held_[static_cast<std::size_t>(key(c))]) return true;
        return false;
    }

private:
    std::int64_t key(const std::int64_t* c) const { return c[0] + extent_[0] * (c[1] + extent_[1] * c[2]); }

    int d_ = 0;
    double side_ = 0.0;
    double origin_[3] = {0, 0, 0};
    std::int64_t extent_[3] = {1, 1, 1};
    std::vector<char> held_;
    bool usable_ = false;
};

// The rows of Q (nM-by-d) grouped by the cells of a coarse grid over their
// bounding box (about 16 rows a cell, in cell order, rows ascending within
// a cell), so that queries made in this order follow one another through
// space and find the scene grid's cells in the cache; every row once.
std::vector<std::int64_t> coherent_order(const double* Q, std::int64_t nM, int d)
{
    std::vector<std::int64_t> order(static_cast<std::size_t>(nM));
    const int axes = d < 3 ? d : 3;
    const double per_axis = std::max(1.0, std::floor(std::cbrt(static_cast<double>(nM) / 16.0)));
    double low[3] = {0, 0, 0}, scale[3] = {0, 0, 0};
    for (int k = 0; k < axes; ++k) {
        const double* x = Q + k * nM;
        low[k] = *std::min_element(x, x + nM);
        const double span = *std::max_element(x, x + nM) - low[k];
        scale[k] = span > 0.0 && std::isfinite(span) ? per_axis / span : 0.0;
    }
    const std::int64_t side = static_cast<std::int64_t>(per_axis);
    std::vector<std::int64_t> key(static_cast<std::size_t>(nM));
    for (std::int64_t m = 0; m < nM; ++m) {
        std::int64_t cell = 0;
        for (int k = axes - 1; k >= 0; --k) {
            const double v = std::floor((Q[m + k * nM] - low[k]) * scale[k]);
            const std::int64_t c = v >= 0.0 ? (v < static_cast<double>(side) ? static_cast<std::int64_t>(v) : side - 1) : 0;
            cell = cell * side + c;
        }
        key[static_cast<std::size_t>(m)] = cell;
    }
    std::int64_t cells = 1;
    for (int k = 0; k < axes; ++k) cells *= side;
    std::vector<std::int64_t> next(static_cast<std::size_t>(cells) + 1, 0);
    for (std::int64_t c : key) ++next[static_cast<std::size_t>(c) + 1];
    for (std::size_t c = 1; c < next.size(); ++c) next[c] += next[c - 1];
    for (std::int64_t m = 0; m < nM; ++m) order[static_cast<std::size_t>(next[static_cast<std::size_t>(key[static_cast<std::size_t>(m)])]++)] = m;
    return order;
}

}  // namespace

bool evaluate_pose(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, const rigid_pose& pose,
                   double distance, const point_grid& scene_grid, pose_fit* out, int threads, stop_poll* poll)
{
    *out = pose_fit{};
    if (nM <= 0 || nS <= 0) return !stop_requested(poll);
    const occupied_cells near(P, nS, pose.d, distance);
    constexpr std::int64_t block_rows = 1024;
    std::vector<double> nearest(static_cast<std::size_t>(nM));  // NaN: no scene point within the distance
    // Each row's distance is found alone, so the order of the queries
    // changes none of them.
    const std::vector<std::int64_t> order = coherent_order(Q, nM, pose.d);
    const std::int64_t blocks = (nM + block_rows - 1) / block_rows;
    threads = threads_for_work(nM * 16, threads);
    const bool done = run_tasks(blocks, threads, poll, [&](std::int64_t block, int, const task_stop&) {
        const std::int64_t last = std::min(nM, (block + 1) * block_rows);
        for (std::int64_t at = block * block_rows; at < last; ++at) {
            const std::int64_t m = order[static_cast<std::size_t>(at)];
            double moved[3], d = 0.0;
            move_point(pose, Q + m, nM, moved);
            const bool found = near.may_hold_near(moved) &&
                               scene_grid.nearest(moved, 1, -1, false, &d, distance) >= 0 && d <= distance;
            nearest[static_cast<std::size_t>(m)] = found ? d : std::nan("");
        }
    });
    if (!done) return false;
    double sum = 0.0;
    for (double d : nearest) {
        if (std::isnan(d)) continue;
        sum += d * d;
        ++out->inliers;
    }
    out->fitness = static_cast<double>(out->inliers) / static_cast<double>(nM);
    out->inlier_rmse = out->inliers > 0 ? std::sqrt(sum / static_cast<double>(out->inliers)) : 0.0;
    return true;
}
