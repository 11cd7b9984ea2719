// Voxel downsampling: one keypoint per occupied cell of a grid. A pure
// routine on plain arrays: it checks nothing and reports nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"

// A voxel grid over the n rows of X (column-major n-by-d, d = 1..3, finite): cells of side `voxel` (> 0, finite)
// anchored at the smallest coordinates. Each occupied cell gives one keypoint, the mean of its points (summed in
// row order); keypoints are ordered by the first row that falls in their cell. Writes keypoints (m-by-d,
// column-major), owner[i] = the keypoint of row i (0-based, n entries), and nearest[j] = the row of keypoint j's
// cell nearest to the keypoint (ties: lower row). Returns m, or -1 when poll (optional, asked every few
// milliseconds) stopped the run (poll->stopped is then set and the outputs are partly written). Throws
// std::bad_alloc.
//
// Row i falls in the cell floor((X(i, k) - min_k X(:, k)) / voxel) along each coordinate k, computed in
// doubles (cells beyond 2^53 along a coordinate are no longer told apart). Where a cell's sum overflows,
// its mean is the sum of each coordinate divided by the count first. Distances are point_distance's.
std::int64_t voxel_downsample(const double* X, std::int64_t n, int d, double voxel,
                              std::vector<double>* keypoints, std::vector<std::int64_t>* owner,
                              std::vector<std::int64_t>* nearest, stop_poll* poll = nullptr);
