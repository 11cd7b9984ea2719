// A uniform grid over scene samples, the locality index of the sparse
// coordinate builder. Internal to the payoff library.
//
// Every sample whose coordinates are all finite lies in one cell (over the
// first min(d, 3) coordinates); a sample with a NaN or infinite coordinate
// is "wild" and lies in none. Guarantee: two finite samples a, b with
// row_distance(a, b) <= reach lie in the same or neighbouring cells (cell
// numbers differing by at most 1 in each grid coordinate). The cell side
// is reach (1 + 2^-16) or, when that would give more cells than about
// 4 per sample, a power-of-two multiple of it; the margin covers the
// rounding of the distance and of the cell numbers, which stay below
// 2^34. A coordinate whose spread overflows is left out of the grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct sample_grid {
    // Builds the grid of the samples rows[0..count-1] of the n-by-d matrix X.
    sample_grid(const double* X, std::int64_t n, int d, const std::int32_t* rows, std::int64_t count, double reach);

    int dims = 0;                       // grid coordinates
    std::int64_t cells_along[3] = {1, 1, 1};
    std::vector<std::int64_t> first;    // cell c holds members[first[c] .. first[c+1]-1]
    std::vector<std::int32_t> members;  // positions 0..count-1 of the finite samples, by cell then position
    std::vector<std::int32_t> wild;     // positions of the samples with a non-finite coordinate
    std::vector<std::int64_t> cell_of;  // each position's cell (-1 for wild)

    // Calls visit(position) for every finite sample in the cells neighbouring
    // cell c (c's own included), cell by cell.
    template <class Visit>
    void neighbours(std::int64_t c, Visit visit) const
    {
        std::int64_t at[3] = {0, 0, 0};
        std::int64_t rest = c;
        for (int k = 0; k < 3; ++k) {
            at[k] = rest % cells_along[k];
            rest /= cells_along[k];
        }
        const auto lo = [&](int k) { return at[k] > 0 ? at[k] - 1 : 0; };
        const auto hi = [&](int k) { return at[k] + 1 < cells_along[k] ? at[k] + 1 : at[k]; };
        for (std::int64_t z = lo(2); z <= hi(2); ++z) {
            for (std::int64_t y = lo(1); y <= hi(1); ++y) {
                for (std::int64_t x = lo(0); x <= hi(0); ++x) {
                    const std::int64_t cell = x + cells_along[0] * (y + cells_along[1] * z);
                    for (std::int64_t k = first[static_cast<std::size_t>(cell)];
                         k < first[static_cast<std::size_t>(cell) + 1]; ++k) {
                        visit(members[static_cast<std::size_t>(k)]);
                    }
                }
            }
        }
    }
};
