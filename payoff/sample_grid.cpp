/*
 * Builds the grid in passes over the samples, each resting on the one before. Samples with a
 * non-finite coordinate are set aside first, so that they cannot spoil the spreads; the spreads
 * then fix the cell side, the side fixes the cell numbers, and a counting sort on those numbers
 * fills first and members. A sample set aside keeps the -1 that cell_of starts with, and the sort
 * skips it.
 */
#include "payoff/sample_grid.h"

#include <algorithm>
#include <cmath>

sample_grid::sample_grid(const double* X, std::int64_t n, int d, const std::int32_t* rows, std::int64_t count,
                         double reach)
    : cell_of(static_cast<std::size_t>(count), -1)
{
    const auto at = [&](std::int64_t position, int k) { return X[rows[position] + k * n]; };
    std::vector<bool> finite(static_cast<std::size_t>(count), true);
    for (std::int64_t t = 0; t < count; ++t) {
        for (int k = 0; k < d; ++k) {
            if (!std::isfinite(at(t, k))) {
                finite[static_cast<std::size_t>(t)] = false;
                wild.push_back(static_cast<std::int32_t>(t));
                break;
            }
        }
    }
    // The spread of each candidate grid coordinate over the finite samples.
    double lo[3] = {0, 0, 0};
    double extent[3] = {0, 0, 0};
    int axis[3] = {0, 0, 0};
    const int wanted = d < 3 ? d : 3;
    for (int k = 0; k < wanted; ++k) {
        double low = __builtin_inf(), high = -__builtin_inf();
        for (std::int64_t t = 0; t < count; ++t) {
            if (!finite[static_cast<std::size_t>(t)]) continue;
            low = std::min(low, at(t, k));
            high = std::max(high, at(t, k));
        }
        // With no finite sample low stays +Inf and high -Inf, so dims ends at 0 and the grid is a
        // single empty cell.
        if (!(low <= high)) continue;  // no finite sample
        const double spread = high - low;
        if (!std::isfinite(spread)) continue;  // overflows: left out
        lo[dims] = low;
        extent[dims] = spread;
        // After a skipped coordinate k runs ahead of dims, so axis records which column of X each
        // grid coordinate reads.
        axis[dims] = k;
        ++dims;
    }
    // The cell side: at least reach (1 + 2^-16), doubled until the grid has
    // at most about 4 cells per sample and at most 2^33 along any coordinate.
    const double cap = 4.0 * static_cast<double>(count) + 64.0;
    double side = reach > 0 ? reach * (1 + 0x1p-16) : 0.0;
    double widest = 0;
    for (int k = 0; k < dims; ++k) widest = std::max(widest, extent[k]);
    // Reached when reach is zero, negative or NaN.
    if (!(side > 0)) side = widest > 0 ? widest * 0x1p-20 : 1.0;
    const auto cells_for = [&](double s, int k) { return std::floor(extent[k] / s) + 1; };
    // Counts stay doubles until they fit, so a huge one cannot overflow an integer. For 100
    // samples (cap 464) spread 100 by 100, side 1 gives 101 * 101 cells, and doubling stops at
    // side 8 with 13 * 13 = 169.
    for (;;) {
        double total = 1;
        bool fits = true;
        for (int k = 0; k < dims; ++k) {
            const double c = cells_for(side, k);
            if (c > 0x1p33) fits = false;
            total *= c;
        }
        if (fits && total <= cap) break;
        side *= 2;
    }
    for (int k = 0; k < dims; ++k) cells_along[k] = static_cast<std::int64_t>(cells_for(side, k));
    const std::int64_t cells = cells_along[0] * cells_along[1] * cells_along[2];
    for (std::int64_t t = 0; t < count; ++t) {
        if (!finite[static_cast<std::size_t>(t)]) continue;
        std::int64_t cell = 0;
        // Last coordinate first, so coordinate 0 varies fastest, as neighbours decodes it: with 4
        // cells along coordinate 0, (2, 1) becomes 1 * 4 + 2 = 6.
        for (int k = dims - 1; k >= 0; --k) {
            std::int64_t c = static_cast<std::int64_t>(std::floor((at(t, axis[k]) - lo[k]) / side));
            c = std::max<std::int64_t>(0, std::min(c, cells_along[k] - 1));
            cell = cell * cells_along[k] + c;
        }
        cell_of[static_cast<std::size_t>(t)] = cell;
    }
    // Cell by cell, positions ascending within a cell (counting sort).
    first.assign(static_cast<std::size_t>(cells) + 1, 0);
    // Counted one slot up, so the running sum leaves each cell's start: counts 2, 0, 3 give first
    // = 0, 2, 2, 5.
    for (std::int64_t t = 0; t < count; ++t) {
        if (cell_of[static_cast<std::size_t>(t)] >= 0) ++first[static_cast<std::size_t>(cell_of[static_cast<std::size_t>(t)]) + 1];
    }
    for (std::int64_t c = 0; c < cells; ++c) first[static_cast<std::size_t>(c) + 1] += first[static_cast<std::size_t>(c)];
    members.resize(static_cast<std::size_t>(first[static_cast<std::size_t>(cells)]));
    // A copy advances, since first must keep the starts.
    std::vector<std::int64_t> next(first.begin(), first.end() - 1);
    for (std::int64_t t = 0; t < count; ++t) {
        const std::int64_t c = cell_of[static_cast<std::size_t>(t)];
        if (c >= 0) members[static_cast<std::size_t>(next[static_cast<std::size_t>(c)]++)] = static_cast<std::int32_t>(t);
    }
}
