// Radius neighbourhoods of many rows at once, for the descriptors: for each
// query row, the rows of X within a radius, at most a given number of the
// nearest, listed in ascending row order so that sums over them run in
// index order. Host-free; split over threads with the same lists for any
// count.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"

class point_grid;

// Compressed lists: the neighbours of query q are rows[start[q]] ..
// rows[start[q + 1] - 1], ascending.
struct neighbour_lists {
    std::vector<std::int64_t> start;
    std::vector<std::int64_t> rows;
};

// The neighbourhood of each of the nq rows `queries` (nullptr: every row,
// nq = n) of X (n-by-d column-major, finite, indexed by grid): the rows
// within `radius` by point_distance (the row itself among them); where
// more than max_nn (>= 1) lie within it, the max_nn nearest (ties by the
// lower row). With drop_self the query row itself is then left out. Where
// the grid would look at more cells than there are rows, every row is
// looked at instead (the same lists).
// Returns false when poll stopped it. Throws std::bad_alloc.
bool find_neighbour_lists(const double* X, std::int64_t n, int d, const point_grid& grid,
                          const std::int64_t* queries, std::int64_t nq, double radius, std::int64_t max_nn,
                          bool drop_self, neighbour_lists* out, int threads = 1, stop_poll* poll = nullptr);

// The k nearest rows of each row of X (the row itself among them; k <= n),
// ties by the lower row, listed nearest first: looked for within radius,
// then twice, four times, ... that until k are found, or among every row
// once the grid's cells to look at would outnumber the rows (a row far
// from the others). Returns false when
// poll stopped it. Throws std::bad_alloc.
bool find_nearest_lists(const double* X, std::int64_t n, int d, const point_grid& grid, double radius,
                        std::int64_t k, neighbour_lists* out, int threads = 1, stop_poll* poll = nullptr);
