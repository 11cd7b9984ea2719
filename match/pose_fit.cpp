// The fitness and inlier rmse of a pose (see match/pose_fit.h): each
// model point's nearest scene distance is found in blocks, on any thread,
// into its own slot; the sums then run on the calling thread in model
// order.
#include "match/pose_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel.h"
#include "match/point_grid.h"

bool evaluate_pose(const double* Q, std::int64_t nM, const rigid_pose& pose,
                   double distance, const point_grid& scene_grid, pose_fit* out, int threads, stop_poll* poll)
{
    *out = pose_fit{};
    if (nM <= 0) return !stop_requested(poll);
    constexpr std::int64_t block_rows = 1024;
    std::vector<double> nearest(static_cast<std::size_t>(nM));  // NaN: no scene point within the distance
    const std::int64_t blocks = (nM + block_rows - 1) / block_rows;
    threads = threads_for_work(nM * 16, threads);
    const bool done = run_tasks(blocks, threads, poll, [&](std::int64_t block, int, const task_stop&) {
        const std::int64_t last = std::min(nM, (block + 1) * block_rows);
        for (std::int64_t m = block * block_rows; m < last; ++m) {
            double moved[3], d = 0.0;
            move_point(pose, Q + m, nM, moved);
            const bool found = scene_grid.nearest(moved, 1, -1, false, &d, distance) >= 0 && d <= distance;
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
