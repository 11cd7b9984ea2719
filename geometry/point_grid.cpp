// A uniform grid for neighbour queries (see geometry/point_grid.h).
#include "geometry/point_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/huge_pages.h"
#include "common/point_distance.h"
#include "common/stop_poll.h"
#include "geometry/spacing.h"

double grid_cell(const double* X, std::int64_t n, int d, double radius)
{
    if (!(radius > 0.0)) return grid_cell_side(X, n, d);
    // The bulk's extent, so that a stray row far away does not enlarge
    // the cells (the grid keeps a window of cells about its rows).
    const int axes = d < 3 ? d : 3;
    double span[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < axes && n > 0; ++k) span[k] = bulk_span(X, n, k);
    const double most = 8.0 * static_cast<double>(n) + 64.0;
    double cell = radius * (1.0 + 0x1p-16);
    if (!std::isfinite(cell)) return 0x1.fffffffffffffp+1023;
    for (int step = 0; step < 4096; ++step) {
        double cells = 1.0;
        for (int k = 0; k < axes; ++k) cells *= std::floor(span[k] / cell) + 1.0;
        if (cells <= most || !std::isfinite(cell * 1.25)) break;
        cell *= 1.25;
    }
    return cell;
}

point_grid::point_grid(const double* X, std::int64_t n, int d, double cell, stop_poll* poll)
    : X_(X), n_(n), d_(d), axes_(d < 3 ? d : 3), cell_(cell), origin_{0, 0, 0}, extent_{1, 1, 1}
{
    if (!(cell_ > 0.0) || !std::isfinite(cell_)) cell_ = 1.0;
    // Every 2^16 rows or cells of a pass, the poll; a stopped build leaves
    // a grid of no rows.
    poll_meter meter(poll);
    const auto stopped = [&](std::int64_t i) {
        if ((i & 65535) != 65535 || !meter.stop_after(16 * 65536)) return false;
        n_ = 0;
        extent_[0] = extent_[1] = extent_[2] = 1;
        keys_.clear();
        rows_.clear();
        packed_.clear();
        start_.assign(2, 0);
        occupied_.clear();
        return true;
    };
    constexpr double most_cells = 1048576.0;  // 2^20 along a coordinate, so that keys fit in 64 bits
    std::vector<double> along;
    for (int k = 0; k < axes_; ++k) {
        double low = n > 0 ? X[k * n] : 0.0, high = low;
        for (std::int64_t i = 0; i < n; ++i) {
            low = std::min(low, X[i + k * n]);
            high = std::max(high, X[i + k * n]);
            if (stopped(i)) return;
        }
        origin_[k] = low;
        // Comparisons that fail (a span beyond the largest double) take
        // the window too.
        if ((high - low) / cell_ < most_cells - 1.0) {
            extent_[k] = static_cast<std::int64_t>(std::floor((high - low) / cell_)) + 1;
            continue;
        }
        // Too wide: 2^20 cells centred on the median row, clamped to the
        // rows' own range; rows beyond them fall in the border cells.
        along.assign(X + k * n, X + k * n + n);
        std::nth_element(along.begin(), along.begin() + n / 2, along.end());
        const double half = 0.5 * most_cells * cell_;
        const double median = along[static_cast<std::size_t>(n / 2)];
        origin_[k] = median - half > low ? median - half : low;
        extent_[k] = static_cast<std::int64_t>(most_cells);
    }
    for (int k = 0; k < axes_; ++k)
        margin_[k] = 1e-6 * cell_ + 1e-12 * (std::fabs(origin_[k]) + static_cast<double>(extent_[k] + 1) * cell_);
    keys_.resize(static_cast<std::size_t>(n));
    rows_.resize(static_cast<std::size_t>(n));
    std::vector<std::int64_t> key(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        std::int64_t c[3];
        cell_of(X + i, n, c);
        key[static_cast<std::size_t>(i)] = key_of(c);
        if (stopped(i)) return;
    }
    // Up to 8 cells per row, a table of where each cell's rows begin spares
    // the searches; its counts sort the rows by cell (rows ascending within
    // one, as a stable sort leaves them).
    const double cells = static_cast<double>(extent_[0]) * static_cast<double>(extent_[1]) *
                         static_cast<double>(extent_[2]);
    const bool table = cells <= 8.0 * static_cast<double>(n) + 64.0;
    // The rows' coordinates are kept in the cells' order too, each row's
    // together, so that a cell's rows are read from one place.
    packed_.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
    const auto place = [&](std::int64_t i, std::size_t at) {
        rows_[at] = i;
        keys_[at] = key[static_cast<std::size_t>(i)];
        for (int k = 0; k < d; ++k)
            packed_[at * static_cast<std::size_t>(d) + static_cast<std::size_t>(k)] = X[i + static_cast<std::int64_t>(k) * n];
    };
    if (table) {
        // start_[c] counts up through cell c's places as its rows are put
        // there, ending at cell c + 1's start: shifted back by one place.
        start_.reserve(static_cast<std::size_t>(cells) + 1);
        prefer_huge_pages(start_.data(), start_.capacity() * sizeof(std::int64_t));
        start_.assign(static_cast<std::size_t>(cells) + 1, 0);
        for (std::int64_t i = 0; i < n; ++i) {
            ++start_[static_cast<std::size_t>(key[static_cast<std::size_t>(i)]) + 1];
            if (stopped(i)) return;
        }
        for (std::size_t c = 1; c < start_.size(); ++c) {
            start_[c] += start_[c - 1];
            if (stopped(static_cast<std::int64_t>(c))) return;
        }
        for (std::int64_t i = 0; i < n; ++i) {
            place(i, static_cast<std::size_t>(start_[static_cast<std::size_t>(key[static_cast<std::size_t>(i)])]++));
            if (stopped(i)) return;
        }
        std::copy_backward(start_.begin(), start_.end() - 1, start_.end());
        start_[0] = 0;
        return;
    }
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), std::int64_t{0});
    std::stable_sort(order.begin(), order.end(), [&key](std::int64_t a, std::int64_t b) { return key[a] < key[b]; });
    for (std::size_t at = 0; at < order.size(); ++at) place(order[at], at);
    // Otherwise a hash of the occupied cells.
    occupied_.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size();) {
        std::size_t j = i + 1;
        while (j < keys_.size() && keys_[j] == keys_[i]) ++j;
        occupied_.emplace(keys_[i], std::make_pair(i, j));
        i = j;
    }
}

void point_grid::occupied_rows(std::int64_t key, std::size_t* first, std::size_t* last) const
{
    const auto found = occupied_.find(key);
    if (found == occupied_.end()) {
        *first = *last = 0;
        return;
    }
    *first = found->second.first;
    *last = found->second.second;
}

void point_grid::cell_of(const double* x, std::int64_t stride, std::int64_t* c) const
{
    for (int k = 0; k < axes_; ++k) {
        const double v = std::floor((x[k * stride] - origin_[k]) / cell_);
        // Cells outside the indexed extent are clamped to its border (NaN
        // to the first).
        c[k] = v < 0.0 ? 0 : v >= static_cast<double>(extent_[k]) ? extent_[k] - 1 : static_cast<std::int64_t>(v);
    }
    for (int k = axes_; k < 3; ++k) c[k] = 0;
}

std::int64_t point_grid::key_of(const std::int64_t* c) const
{
    return (c[2] * extent_[1] + c[1]) * extent_[0] + c[0];
}

std::int64_t point_grid::nearest(const double* x, std::int64_t stride, std::int64_t skip, bool positive_only,
                                 double* distance, double reach, double beyond) const
{
    if (positive_only && beyond < 0.0) beyond = 0.0;
    std::int64_t center[3];
    cell_of(x, stride, center);
    // How far x lies outside the extent, in cells: rings start there.
    std::int64_t best = -1;
    double best_distance = 0.0;
    const std::int64_t largest_ring = std::max(extent_[0], std::max(extent_[1], extent_[2]));
    double visited = 0.0;
    for (std::int64_t ring = 0; ring <= largest_ring; ++ring) {
        // Every point in ring r lies at least (r - 1) cells away from x.
        if (best >= 0 && static_cast<double>(ring - 1) * cell_ > best_distance) break;
        if (static_cast<double>(ring - 1) * cell_ > reach) break;
        // Far from every row (an outlier, or rows spread over a huge
        // extent), rings of empty cells would cost more than looking at
        // every row: then every row is looked at, with the same answer.
        const double side = 2.0 * static_cast<double>(ring) + 1.0;
        visited += axes_ == 3 ? side * side * side : axes_ == 2 ? side * side : side;
        if (visited > 4.0 * static_cast<double>(n_) + 64.0) {
            best = -1;
            for (std::int64_t row = 0; row < n_; ++row) {
                if (row == skip) continue;
                const double e = point_distance(x, stride, X_ + row, n_, d_);
                if (!(e > beyond)) continue;
                if (!(e <= reach)) continue;
                if (best < 0 || e < best_distance) {
                    best = row;
                    best_distance = e;
                }
            }
            break;
        }
        std::int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (int k = 0; k < axes_; ++k) {
            lo[k] = std::max<std::int64_t>(center[k] - ring, 0);
            hi[k] = std::min<std::int64_t>(center[k] + ring, extent_[k] - 1);
        }
        // A cell farther than the best row so far (or than the reach)
        // holds no row that could take its place: the squared gaps to its
        // slabs along the first coordinates bound the squared distance over
        // all of them (shrunk by a part in 10^8 against the rounding of
        // point_distance and of the sum).
        const double bound = best >= 0 && best_distance < reach ? best_distance : reach;
        double bound2 = bound * bound;
        double far2 = bound2 * (1.0 + 1e-8);
        // The ring's shell: a plane or a line of cells whose gap alone
        // passes the bound is passed over whole; within a line that is not
        // on the shell, only its two end cells lie on it.
        const auto passes = [&](double g) { return g * (1.0 - 1e-8) > bound2 && g * (1.0 - 1e-8) < HUGE_VAL; };
        const auto on_shell = [&](int k, std::int64_t v) {
            return k < axes_ && (v == center[k] - ring || v == center[k] + ring);
        };
        for (std::int64_t c2 = lo[2]; c2 <= hi[2]; ++c2) {
            const double g2 = axes_ > 2 ? axis_gap(x[2 * stride], 2, c2) : 0.0;
            if (passes(g2)) continue;
            for (std::int64_t c1 = lo[1]; c1 <= hi[1]; ++c1) {
                const double g1 = g2 + (axes_ > 1 ? axis_gap(x[stride], 1, c1) : 0.0);
                if (passes(g1)) continue;
                const bool whole_line = ring == 0 || on_shell(2, c2) || on_shell(1, c1);
                const std::int64_t step = whole_line || hi[0] <= lo[0] ? 1 : hi[0] - lo[0];
                for (std::int64_t c0 = lo[0]; c0 <= hi[0]; c0 += step) {
                    if (!whole_line && !on_shell(0, c0)) continue;
                    if (passes(g1 + axis_gap(x[0], 0, c0))) continue;
                    const std::int64_t c[3] = {c0, c1, c2};
                    std::size_t first = 0, last = 0;
                    cell_rows(key_of(c), &first, &last);
                    for (std::size_t at = first; at < last; ++at) {
                        const double* y = packed_.data() + at * static_cast<std::size_t>(d_);
                        // A row whose squared differences pass the bound
                        // clearly lies farther (where its distance is their
                        // root): its distance is not needed.
                        const double sum = squared_difference_sum(x, stride, y, 1, d_);
                        if (sum > far2 && sum >= distance_underflow_floor && sum < HUGE_VAL) continue;
                        const std::int64_t row = rows_[at];
                        if (row == skip) continue;
                        const double e = point_distance(x, stride, y, 1, d_);
                        if (!(e > beyond)) continue;
                        if (!(e <= reach)) continue;
                        if (best < 0 || e < best_distance || (e == best_distance && row < best)) {
                            best = row;
                            best_distance = e;
                            bound2 = e * e;
                            far2 = bound2 * (1.0 + 1e-8);
                        }
                    }
                }
            }
        }
    }
    if (distance != nullptr) *distance = best_distance;
    return best;
}

void point_grid::within(const double* x, std::int64_t stride, double radius, std::vector<std::int64_t>* out) const
{
    const std::size_t start = out->size();
    std::int64_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // A row within the radius by point_distance lies within `reach` of x
    // along every coordinate (the computed distance is within a few
    // rounding errors of the exact one), and the bounds x -+ reach, each
    // moved one step outwards past its own rounding, enclose it. A row's
    // cell, floor((v - origin) / cell) in rounded arithmetic, never
    // decreases as v grows, so the cells of the bounds enclose its cell;
    // the distance test below decides.
    const double reach = radius * (1.0 + 0x1p-40);
    for (int k = 0; k < axes_; ++k) {
        const double low = std::nextafter(x[k * stride] - reach, -HUGE_VAL);
        const double high = std::nextafter(x[k * stride] + reach, HUGE_VAL);
        const double a = std::floor((low - origin_[k]) / cell_);
        const double b = std::floor((high - origin_[k]) / cell_);
        // Bounds beyond the grid take its border cell, where the rows
        // beyond a window lie (cell_of clamps the same way); bounds that
        // are no number (an infinite cell or coordinate) every cell along
        // the coordinate.
        const double last = static_cast<double>(extent_[k] - 1);
        lo[k] = std::isnan(a) || a < 0.0 ? 0 : a > last ? extent_[k] - 1 : static_cast<std::int64_t>(a);
        hi[k] = std::isnan(b) || b > last ? extent_[k] - 1 : b < 0.0 ? 0 : static_cast<std::int64_t>(b);
    }
    // Where the cells to visit outnumber the rows, every row is tested
    // instead: a query costs no more than a scan, whatever the radius.
    double cells = 1.0;
    for (int k = 0; k < axes_; ++k) cells *= static_cast<double>(hi[k] - lo[k] + 1);
    if (cells > static_cast<double>(n_)) {
        for (std::int64_t row = 0; row < n_; ++row)
            if (point_distance(x, stride, X_ + row, n_, d_) <= radius) out->push_back(row);
        return;  // ascending already
    }
    for (std::int64_t c2 = lo[2]; c2 <= hi[2]; ++c2) {
        for (std::int64_t c1 = lo[1]; c1 <= hi[1]; ++c1) {
            for (std::int64_t c0 = lo[0]; c0 <= hi[0]; ++c0) {
                const std::int64_t c[3] = {c0, c1, c2};
                std::size_t first = 0, last = 0;
                cell_rows(key_of(c), &first, &last);
                for (std::size_t at = first; at < last; ++at) {
                    const double* y = packed_.data() + at * static_cast<std::size_t>(d_);
                    if (point_distance(x, stride, y, 1, d_) <= radius) out->push_back(rows_[at]);
                }
            }
        }
    }
    std::sort(out->begin() + static_cast<std::ptrdiff_t>(start), out->end());
}

double point_grid::cells_within(double radius) const
{
    double cells = 1.0;
    for (int k = 0; k < axes_; ++k) {
        // The span of cells within() takes.
        const double along = std::floor(2.0 * radius / cell_) + 2.0;
        cells *= std::min(along, static_cast<double>(extent_[k]));
    }
    return cells;
}
