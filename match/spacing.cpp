// The scale of a point cloud (see match/spacing.h).
#include "match/spacing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "match/point_grid.h"

// Measures a cloud's scale as the mean distance from a point to its nearest neighbour, read from
// coordinates through a grid or directly from a distance matrix. On the coordinate path the cell
// side computed first sizes the grid, whose nearest queries then feed one averaging loop, over all
// rows or an even sample. Both averaging loops return NaN when nothing could be averaged and also
// when the poll stops them, so callers must check the poll to tell these apart.
double grid_cell_side(const double* X, std::int64_t n, int d)
{
    double span[3] = {0, 0, 0};
    double largest = 0.0;
    for (int k = 0; k < d; ++k) {
        double lo = X[k * n], hi = X[k * n];
        for (std::int64_t i = 0; i < n; ++i) {
            lo = std::min(lo, X[i + k * n]);
            hi = std::max(hi, X[i + k * n]);
        }
        span[k] = hi - lo;
        largest = std::max(largest, span[k]);
    }
    // Past this test at least one span is positive, so dims is at least 1 and the root below is
    // defined.
    if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
    double scaled = 1.0;
    int dims = 0;
    for (int k = 0; k < d; ++k) {
        if (span[k] > 0.0) {
            scaled *= span[k] / largest;
            ++dims;
        }
    }
    // Spans 4, 2 and 0 with n = 8 give scaled = 0.5 and dims = 2, so the side is 4 * sqrt(0.5 / 8)
    // = 1.
    const double side = largest * std::pow(scaled / static_cast<double>(n), 1.0 / dims);
    // The product of span ratios can underflow to zero; the largest span then keeps the side
    // positive.
    return side > 0.0 ? side : largest;
}

double mean_spacing_of_points(const double* X, std::int64_t n, const point_grid& grid, stop_poll* poll)
{
    return mean_spacing_of_rows(X, n, grid, n, poll);
}

double mean_spacing_of_rows(const double* X, std::int64_t n, const point_grid& grid, std::int64_t rows,
                            stop_poll* poll)
{
    // A nearest query looks at tens to thousands of rows: the poll is
    // asked every 256 queries.
    poll_meter meter(poll);
    double sum = 0.0;
    std::int64_t count = 0;
    rows = std::max<std::int64_t>(1, std::min(rows, n));
    // With n = 10 and rows = 4 the stride is 2.5, which picks rows 0, 2, 5 and 7.
    const bool every = rows == n;
    for (std::int64_t k = 0; k < rows; ++k) {
        // Rows spread evenly over X: all of them when rows = n.
        const std::int64_t i = every ? k : std::min(n - 1, static_cast<std::int64_t>(static_cast<double>(k) *
                                                                         (static_cast<double>(n) / rows)));
        if (meter.stop_after(poll_meter::poll_interval / 256)) return std::numeric_limits<double>::quiet_NaN();
        double e = 0.0;
        if (grid.nearest(X + i, n, i, false, &e) < 0) continue;
        if (e > 0.0) {
            sum += e;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
}

double mean_spacing_of_points(const double* X, std::int64_t n, int d, stop_poll* poll)
{
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    const point_grid grid(X, n, d, grid_cell_side(X, n, d));
    return mean_spacing_of_points(X, n, grid, poll);
}

double mean_spacing_of_distances(const double* DS, std::int64_t nS, stop_poll* poll)
{
    poll_meter meter(poll);
    double sum = 0.0;
    std::int64_t count = 0;
    for (std::int64_t j = 0; j < nS; ++j) {
        if (meter.stop_after(nS)) return std::numeric_limits<double>::quiet_NaN();
        double nearest = std::numeric_limits<double>::infinity();
        for (std::int64_t i = 0; i < nS; ++i)
            if (i != j && DS[i + j * nS] < nearest) nearest = DS[i + j * nS];
        // A sample with others at 0 and 5 adds nothing, rather than 5; a lone sample keeps
        // infinity and is skipped too.
        if (nearest > 0.0 && nearest < std::numeric_limits<double>::infinity()) {
            sum += nearest;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
}
