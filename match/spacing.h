// The scale of a point cloud: a grid cell side for neighbour queries and
// the mean distance of each point to its nearest neighbour, which the
// registration and the descriptors take their default parameters from.
// Plain functions on column-major point matrices (n-by-d, d = 1..3).
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

class point_grid;

// A grid cell side for n points: the side of a cell holding about one
// point were they spread evenly over their bounding box's non-flat
// directions (spans scaled by the largest, so that no product overflows);
// 1 when every point coincides.
double grid_cell_side(const double* X, std::int64_t n, int d);

// The mean distance from each row of X (n-by-d, indexed by grid) to its
// nearest other row, coincident rows left out; NaN when no two rows lie at
// a positive distance. poll (optional) is asked every few hundred queries;
// when it stops the run the result is NaN with poll->stopped set.
double mean_spacing_of_points(const double* X, std::int64_t n, const point_grid& grid, stop_poll* poll = nullptr);

// The same over `rows` rows of X spread evenly (row floor(k (n / rows)) for
// k = 0..rows-1, in doubles; all of them when rows >= n): an estimate of the spacing
// of a large cloud at the cost of `rows` queries.
double mean_spacing_of_rows(const double* X, std::int64_t n, const point_grid& grid, std::int64_t rows,
                            stop_poll* poll = nullptr);

// The same over a grid of its own (cells of grid_cell_side). Throws
// std::bad_alloc.
double mean_spacing_of_points(const double* X, std::int64_t n, int d, stop_poll* poll = nullptr);

// The mean distance from each sample to its nearest other, from the
// nS-by-nS distances D (column-major; the diagonal skipped, a sample
// whose nearest other lies at 0 or +Inf left out, summed in sample
// order); NaN when no sample is left, and NaN as well when poll stops the
// run (poll->stopped is then set).
double mean_spacing_of_distances(const double* D, std::int64_t nS, stop_poll* poll = nullptr);
