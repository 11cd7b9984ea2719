// The scale of a point cloud (see geometry/spacing.h).
#include "geometry/spacing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/stop_poll.h"
#include "geometry/point_grid.h"

namespace {

double whole_span(const double* X, std::int64_t n, int k)
{
    double lo = X[k * n], hi = X[k * n];
    for (std::int64_t i = 0; i < n; ++i) {
        lo = std::min(lo, X[i + k * n]);
        hi = std::max(hi, X[i + k * n]);
    }
    return hi - lo;
}

// The values ranked r_lo and r_hi (0-based, ascending) of x (n values,
// none NaN) into *lo and *hi, found from the few values between two of an
// even sample's, the sample's brackets holding each rank: false where a
// bracket misses its rank (the caller then ranks them all) or a value is
// NaN. The values are those a full ranking gives.
bool ranked_by_sample(const double* x, std::int64_t n, std::int64_t r_lo, std::int64_t r_hi, double* lo, double* hi)
{
    constexpr std::int64_t samples = 4096, slack = 64;
    std::vector<double> sample(static_cast<std::size_t>(samples));
    for (std::int64_t i = 0; i < samples; ++i) sample[static_cast<std::size_t>(i)] = x[i * (n / samples)];
    for (double v : sample)
        if (v != v) return false;
    std::sort(sample.begin(), sample.end());
    const auto bracket = [&](std::int64_t r, double* a, double* b) {
        const std::int64_t e = r * samples / n;
        *a = e - slack >= 0 ? sample[static_cast<std::size_t>(e - slack)] : -HUGE_VAL;
        *b = e + slack < samples ? sample[static_cast<std::size_t>(e + slack)] : HUGE_VAL;
    };
    double a[2], b[2];
    bracket(r_lo, &a[0], &b[0]);
    bracket(r_hi, &a[1], &b[1]);
    std::int64_t below[2] = {0, 0};
    std::vector<double> within[2];
    for (std::int64_t i = 0; i < n; ++i) {
        const double v = x[i];
        if (v != v) return false;
        for (int t = 0; t < 2; ++t) {
            if (v < a[t]) ++below[t];
            else if (v <= b[t]) within[t].push_back(v);
        }
    }
    const std::int64_t r[2] = {r_lo, r_hi};
    double* out[2] = {lo, hi};
    for (int t = 0; t < 2; ++t) {
        const std::int64_t at = r[t] - below[t];
        if (at < 0 || at >= static_cast<std::int64_t>(within[t].size())) return false;
        std::nth_element(within[t].begin(), within[t].begin() + at, within[t].end());
        *out[t] = within[t][static_cast<std::size_t>(at)];
    }
    return true;
}

}  // namespace

double bulk_span(const double* X, std::int64_t n, int k)
{
    const std::int64_t cut = n / 64;
    double lo = 0.0, hi = 0.0;
    if (n >= 65536 && ranked_by_sample(X + k * n, n, cut, n - 1 - cut, &lo, &hi)) return hi - lo;
    std::vector<double> column(X + k * n, X + k * n + n);
    std::nth_element(column.begin(), column.begin() + cut, column.end());
    lo = column[static_cast<std::size_t>(cut)];
    std::nth_element(column.begin() + cut, column.begin() + (n - 1 - cut), column.end());
    return column[static_cast<std::size_t>(n - 1 - cut)] - lo;
}

double grid_cell_side(const double* X, std::int64_t n, int d)
{
    if (n < 1) return 1.0;
    const int axes = d < 3 ? d : 3;
    double span[3] = {0, 0, 0};
    double largest = 0.0;
    for (int k = 0; k < axes; ++k) {
        span[k] = bulk_span(X, n, k);
        largest = std::max(largest, span[k]);
    }
    if (!(largest > 0.0)) {
        for (int k = 0; k < axes; ++k) {
            span[k] = whole_span(X, n, k);
            largest = std::max(largest, span[k]);
        }
    }
    if (!(largest > 0.0) || !std::isfinite(largest)) return 1.0;
    double scaled = 1.0;
    int dims = 0;
    for (int k = 0; k < axes; ++k) {
        if (span[k] > 0.0) {
            scaled *= span[k] / largest;
            ++dims;
        }
    }
    const double side = largest * std::pow(scaled / static_cast<double>(n), 1.0 / dims);
    return side > 0.0 ? side : largest;
}

double spacing_of_nearest(const std::vector<double>& nearest, double* stray_limit)
{
    if (stray_limit != nullptr) *stray_limit = std::numeric_limits<double>::quiet_NaN();
    if (nearest.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> sorted(nearest);
    const std::size_t middle = sorted.size() / 2;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(middle), sorted.end());
    const double limit = stray_spacings * sorted[middle];
    // Both sums in row order: the plain one, and the one without strays.
    double all = 0.0, kept = 0.0;
    std::int64_t count = 0;
    for (double e : nearest) {
        all += e;
        if (!(e < limit)) continue;
        kept += e;
        ++count;
    }
    // Strays that move the mean by at most stray_weight are kept: the
    // plain mean, and no row counts as a stray.
    if (!(all - kept > stray_weight * all)) {
        if (stray_limit != nullptr) *stray_limit = HUGE_VAL;
        return all / static_cast<double>(nearest.size());
    }
    if (stray_limit != nullptr) *stray_limit = limit;
    return kept / static_cast<double>(count);
}

double mean_spacing_of_points(const double* X, std::int64_t n, const point_grid& grid, coincident_rows coincident,
                              stop_poll* poll)
{
    return mean_spacing_of_rows(X, n, grid, n, coincident, poll);
}

double mean_spacing_of_rows(const double* X, std::int64_t n, const point_grid& grid, std::int64_t rows,
                            coincident_rows coincident, stop_poll* poll)
{
    return estimate_spacing(X, n, grid, rows, coincident, poll).spacing;
}

spacing_estimate estimate_spacing(const double* X, std::int64_t n, const point_grid& grid, std::int64_t rows,
                                  coincident_rows coincident, stop_poll* poll)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    if (n < 2) return {none, none, -1.0};
    // Rows within `merged` of a row are the same place; left out, rows
    // at distance 0 give none.
    const bool merge = coincident == coincident_rows::merged;
    spacing_estimate out{none, none, merge ? duplicate_share * grid_cell_side(X, n, grid.dimensions()) : -1.0};
    std::vector<double> nearest;
    rows = std::max<std::int64_t>(1, std::min(rows, n));
    const bool every = rows == n;
    // A nearest query looks at tens to thousands of rows: the poll is
    // asked every 256 queries.
    poll_meter meter(poll);
    for (std::int64_t k = 0; k < rows; ++k) {
        if (meter.stop_after(poll_meter::poll_interval / 256)) return {none, none, out.merged};
        // Rows spread evenly over X: all of them when rows = n.
        const std::int64_t i = every ? k : std::min(n - 1, static_cast<std::int64_t>(static_cast<double>(k) *
                                                                         (static_cast<double>(n) / rows)));
        double e = 0.0;
        if (grid.nearest(X + i, n, i, merge, &e, HUGE_VAL, out.merged) < 0) continue;
        if (e > 0.0 && std::isfinite(e)) nearest.push_back(e);
    }
    out.spacing = spacing_of_nearest(nearest, &out.stray_limit);
    return out;
}

bool is_stray_row(const double* X, std::int64_t n, const point_grid& grid, std::int64_t i,
                  const spacing_estimate& estimate)
{
    if (!(estimate.stray_limit < HUGE_VAL)) return false;
    double e = 0.0;
    return grid.nearest(X + i, n, i, estimate.merged >= 0.0, &e, estimate.stray_limit, estimate.merged) < 0 ||
           !(e < estimate.stray_limit);
}

double mean_spacing_of_points(const double* X, std::int64_t n, int d, coincident_rows coincident, stop_poll* poll)
{
    if (n < 2) return std::numeric_limits<double>::quiet_NaN();
    const point_grid grid(X, n, d, grid_cell(X, n, d, NAN));
    return mean_spacing_of_points(X, n, grid, coincident, poll);
}

double mean_spacing_of_distances(const double* DS, std::int64_t nS, stop_poll* poll)
{
    poll_meter meter(poll);
    std::vector<double> nearest;
    for (std::int64_t j = 0; j < nS; ++j) {
        if (meter.stop_after(nS)) return std::numeric_limits<double>::quiet_NaN();
        double e = std::numeric_limits<double>::infinity();
        for (std::int64_t i = 0; i < nS; ++i)
            if (i != j && DS[i + j * nS] > 0.0 && DS[i + j * nS] < e) e = DS[i + j * nS];
        if (e < std::numeric_limits<double>::infinity()) nearest.push_back(e);
    }
    return spacing_of_nearest(nearest);
}
