// The scale of a point cloud: a grid cell side for neighbour queries and
// the spacing (the typical distance of a point to its nearest neighbour),
// which the registration and the descriptors take their default
// parameters from. Plain functions on column-major point matrices (n-by-d,
// any d >= 1).
//
// Both are robust: the cell side follows the extent of the bulk of the
// rows (quantiles, not the bounding box), and the spacing can merge rows
// that lie far closer together than the cell side (duplicates and
// near-duplicates count as one place) and leaves out stray rows, whose
// nearest neighbour lies stray_spacings times the median one's away or
// more, where they would move the mean by more than stray_weight. On
// clouds without such rows (or with strays too few to matter) the spacing
// is the plain mean of the nearest distances, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"

class point_grid;

// A nearest distance this many times the median one marks a stray row;
// strays are left out where their distances make up more than
// stray_weight of the sum (where they would move the mean by more).
constexpr double stray_spacings = 32;
constexpr double stray_weight = 0.01;
// Rows closer together than this share of the grid cell side are one
// place (near-duplicates).
constexpr double duplicate_share = 0x1p-20;

// The span of column k of X (n-by-., n >= 1) between its rows ranked n/64
// and n-1-n/64: the extent of its bulk, which a few stray rows leave
// alone. Throws std::bad_alloc.
double bulk_span(const double* X, std::int64_t n, int k);

// A grid cell side for n points: the side of a cell holding about one
// point were they spread evenly over the non-flat directions of their
// bulk: along each of the first min(d, 3) coordinates the span between the
// rows ranked n/64 and n-1-n/64 (the whole span where every such span is
// 0), scaled by the largest so that no product overflows; 1 when every
// point coincides.
double grid_cell_side(const double* X, std::int64_t n, int d);

// The spacing from nearest distances (one a row, in row order, each
// positive and finite): their mean, in order, over those below
// stray_spacings times their median where the others make up more than
// stray_weight of their sum, else over all (*stray_limit, when asked for,
// gets the bound rows were left out beyond: +Inf when none were). NaN
// (and a NaN bound) when there are none.
double spacing_of_nearest(const std::vector<double>& nearest, double* stray_limit = nullptr);

// How rows that lie at one place count: merged (the spacing of the
// registration: a row's distance is to its nearest row beyond
// duplicate_share * grid_cell_side(X, n, d), so that duplicated and
// near-duplicated clouds keep their spacing), or left_out (the
// descriptors': rows with a coincident row give no distance).
enum class coincident_rows { merged, left_out };

// The spacing of the rows of X (n-by-d, indexed by grid): each row's
// nearest other row gives its distance, as `coincident` says (rows with
// none are left out), and spacing_of_nearest their mean. NaN when no two
// rows lie apart.
double mean_spacing_of_points(const double* X, std::int64_t n, const point_grid& grid,
                              coincident_rows coincident = coincident_rows::merged, stop_poll* poll = nullptr);

// The same over `rows` rows of X spread evenly (row floor(k (n / rows)) for
// k = 0..rows-1, in doubles; all of them when rows >= n): an estimate of the spacing
// of a large cloud at the cost of `rows` queries.
double mean_spacing_of_rows(const double* X, std::int64_t n, const point_grid& grid, std::int64_t rows,
                            coincident_rows coincident = coincident_rows::merged, stop_poll* poll = nullptr);

// What mean_spacing_of_rows finds: the spacing, the distance from which a
// row's nearest neighbour marks it a stray (+Inf when none was left out),
// and the distance within which rows are one place (-1 when coincident
// rows are left out).
struct spacing_estimate {
    double spacing, stray_limit, merged;
};
// poll (optional) is asked every few hundred queries; when it stops the
// run the spacing is NaN with poll->stopped set.
spacing_estimate estimate_spacing(const double* X, std::int64_t n, const point_grid& grid, std::int64_t rows,
                                  coincident_rows coincident = coincident_rows::merged, stop_poll* poll = nullptr);

// Whether row i of X (indexed by grid) is a stray by that estimate: no
// other row, beyond the merged distance, lies nearer than the stray limit.
bool is_stray_row(const double* X, std::int64_t n, const point_grid& grid, std::int64_t i,
                  const spacing_estimate& estimate);

// The same over a grid of its own (cells of grid_cell_side). Throws
// std::bad_alloc.
double mean_spacing_of_points(const double* X, std::int64_t n, int d,
                              coincident_rows coincident = coincident_rows::merged, stop_poll* poll = nullptr);

// The spacing of samples from their distances D (nS-by-nS, column-major):
// each sample's nearest distance to another at a positive distance (the
// distances do not say which samples nearly coincide), as
// spacing_of_nearest takes them. NaN when no sample has one, and NaN as
// well when poll stops the run (poll->stopped is then set).
double mean_spacing_of_distances(const double* D, std::int64_t nS, stop_poll* poll = nullptr);
