// A uniform grid over the rows of a point matrix (any number of
// coordinates; the cells span the first three), for nearest-neighbour and
// radius queries without an all-pairs distance matrix. Distances are
// those of common/point_distance.h, over every coordinate.
#pragma once

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

struct stop_poll;

// The one cell-size rule of the grids over a cloud, X (n-by-d): for
// queries within `radius` (> 0), the side radius (1 + 2^-16), so that two
// rows within the radius lie in adjacent cells (point_grid::cell_key),
// enlarged by steps of 1.25 where the extent of the rows' bulk
// (geometry/spacing.h's bulk_span) would need more than 8 cells per row, so
// that the grid keeps a table of its cells rather than a hash of the
// occupied ones (a sheet in space leaves most cells of its box empty; a
// stray row far away leaves the side alone); at most the largest double.
// With no radius (NaN or not positive): the side of a cell holding about
// one row, grid_cell_side (geometry/spacing.h). Which side a grid has
// changes no query's answer, only its speed. Throws std::bad_alloc.
double grid_cell(const double* X, std::int64_t n, int d, double radius);

class point_grid {
public:
    // Indexes the n rows of X (column-major, d >= 1 columns, finite) in
    // cells of side `cell` (> 0) over its first min(d, 3) coordinates.
    // Along a coordinate whose extent would need 2^20 cells or more (a
    // stray row far away), the grid keeps 2^20 cells about the median row
    // and rows beyond them fall in its border cells, so that one far row
    // neither enlarges the cells nor the grid. poll (optional) is asked
    // every few milliseconds of a large build; when it stops the build,
    // the grid holds no rows (poll->stopped set). Throws std::bad_alloc.
    point_grid(const double* X, std::int64_t n, int d, double cell, stop_poll* poll = nullptr);

    // The row nearest to the point x (d coordinates, stride apart) other
    // than `skip` (-1: none), at a distance above `beyond` (0 when
    // positive_only, -1 for any); -1 when there is none. *distance gets its distance.
    // Ties go to the lower row. Only rows within `reach` are looked for
    // (-1 when none lies within it), so that a query far from every row
    // costs no more than one near them.
    std::int64_t nearest(const double* x, std::int64_t stride, std::int64_t skip, bool positive_only,
                         double* distance, double reach = HUGE_VAL, double beyond = -1.0) const;

    // Appends to out the rows within `radius` of x (distance <= radius),
    // ascending. Visits the cells the radius reaches, or every row where
    // those cells would outnumber the rows (a huge radius, an infinite
    // cell), so that no query costs more than a scan.
    void within(const double* x, std::int64_t stride, double radius, std::vector<std::int64_t>* out) const;

    // How many cells within(x, ., radius) looks at, at most (a double: it
    // may pass 2^63), so that a caller can look at every row instead where
    // that costs less.
    double cells_within(double radius) const;

    // The coordinates of each row (d).
    int dimensions() const { return d_; }

    // The key of the cell that holds the point x (d coordinates, stride
    // apart), clamped to the grid as its rows are. Two points whose
    // distance is at most the cell side / (1 + 2^-16) lie in adjacent
    // cells (cell numbers differing by at most 1 along each coordinate):
    // the margin covers the rounding of the cell numbers.
    std::int64_t cell_key(const double* x, std::int64_t stride) const
    {
        std::int64_t c[3];
        cell_of(x, stride, c);
        return key_of(c);
    }

    // Calls visit(key) for every cell adjacent to the cell of `key` (its
    // own included, at most 27), keys ascending.
    template <class Visit>
    void adjacent_cells(std::int64_t key, Visit visit) const
    {
        const std::int64_t at[3] = {key % extent_[0], key / extent_[0] % extent_[1], key / extent_[0] / extent_[1]};
        std::int64_t lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = at[k] > 0 ? at[k] - 1 : 0;
            hi[k] = at[k] + 1 < extent_[k] ? at[k] + 1 : at[k];
        }
        for (std::int64_t c2 = lo[2]; c2 <= hi[2]; ++c2)
            for (std::int64_t c1 = lo[1]; c1 <= hi[1]; ++c1)
                for (std::int64_t c0 = lo[0]; c0 <= hi[0]; ++c0) {
                    const std::int64_t c[3] = {c0, c1, c2};
                    visit(key_of(c));
                }
    }

private:
    std::int64_t key_of(const std::int64_t* c) const;
    // A lower bound on the squared distance along coordinate k from the
    // value v to any row held by a cell numbered c along it: the cell's
    // slab widened, against the rounding of the cell numbers, of its
    // bounds and of the coordinates' differences, by a millionth of a side
    // and 10^-12 of the magnitudes involved (v's, and the grid's own at its
    // far end: margin_), and open where rows beyond the grid's window are
    // clamped into its border cells.
    double axis_gap(double v, int k, std::int64_t c) const
    {
        const double margin = margin_[k] + 1e-12 * std::fabs(v);
        const double low = origin_[k] + static_cast<double>(c) * cell_ - margin;
        const double high = origin_[k] + static_cast<double>(c + 1) * cell_ + margin;
        double g = 0.0;
        if (v < low && c > 0) g = low - v;
        else if (v > high && c < extent_[k] - 1) g = v - high;
        return g * g;
    }
    void cell_of(const double* x, std::int64_t stride, std::int64_t* c) const;

    const double* X_;
    std::int64_t n_;
    int d_;
    int axes_;  // min(d, 3): the coordinates the cells span
    double cell_;
    double origin_[3];
    std::int64_t extent_[3];
    double margin_[3] = {0, 0, 0};
    // The rows of the cell with this key: [first, last) in rows_.
    void cell_rows(std::int64_t key, std::size_t* first, std::size_t* last) const
    {
        if (start_.empty()) return occupied_rows(key, first, last);
        *first = static_cast<std::size_t>(start_[static_cast<std::size_t>(key)]);
        *last = static_cast<std::size_t>(start_[static_cast<std::size_t>(key) + 1]);
    }
    void occupied_rows(std::int64_t key, std::size_t* first, std::size_t* last) const;

    std::vector<std::int64_t> keys_;   // cell key of each sorted entry
    std::vector<std::int64_t> rows_;   // rows sorted by cell key, then row
    std::vector<double> packed_;       // their coordinates in that order, d a row
    std::vector<std::int64_t> start_;  // where each cell's rows begin (when the cells are few enough)
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> occupied_;  // else: each occupied cell's rows
};
