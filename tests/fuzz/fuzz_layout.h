// A well-formed sparse payoff layout drawn from fuzzer bytes: n columns,
// any pattern of distinct (row, column) pairs (optionally symmetric, with or
// without a stored diagonal), values of any kind including NaN and
// infinities, the runs in a drawn column order with the rows of each run in
// a drawn order, and for each empty column a lookup value of one of the
// allowed kinds (nnz, beyond it, or the start of another column's run).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "sparse/payoff_layout.h"

struct fuzz_layout {
    std::vector<std::int32_t> rows;
    std::vector<std::int32_t> cols;
    std::vector<double> vals;
    std::vector<std::int32_t> lookup;  // n values
};

// A drawn permutation of 0..count-1 (all zero bytes: the identity).
inline std::vector<std::int32_t> fuzz_order(fuzz_input& in, std::int32_t count)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) order[static_cast<std::size_t>(k)] = k;
    for (std::int32_t k = 0; k + 1 < count; ++k) {
        const std::int32_t pick = k + static_cast<std::int32_t>(in.below(static_cast<std::uint32_t>(count - k)));
        std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(pick)]);
    }
    return order;
}

inline fuzz_layout fuzz_make_layout(fuzz_input& in, std::int32_t n)
{
    const std::uint8_t kind = in.byte();
    const bool symmetric = (kind & 1) == 0;
    const bool diagonal = (kind & 2) != 0;
    const std::uint32_t sparsity = 1 + (kind >> 2) % 4;  // a pair is stored with chance 1/sparsity
    const std::size_t size = static_cast<std::size_t>(n);

    std::vector<std::vector<std::int32_t>> column_rows(size);
    std::vector<std::vector<double>> column_vals(size);
    for (std::int32_t j = 0; j < n; ++j) {
        for (std::int32_t i = symmetric ? j : 0; i < n; ++i) {
            if (i == j && !diagonal) continue;
            if (in.below(sparsity) != 0) continue;
            const double v = in.value();
            column_rows[static_cast<std::size_t>(j)].push_back(i);
            column_vals[static_cast<std::size_t>(j)].push_back(v);
            if (symmetric && i != j) {
                column_rows[static_cast<std::size_t>(i)].push_back(j);
                column_vals[static_cast<std::size_t>(i)].push_back(v);
            }
        }
    }

    fuzz_layout A;
    A.lookup.assign(size, 0);
    std::vector<bool> stored(size, false);
    std::vector<std::int32_t> starts;  // where the non-empty runs begin
    for (const std::int32_t j : fuzz_order(in, n)) {
        const std::vector<std::int32_t>& r = column_rows[static_cast<std::size_t>(j)];
        if (r.empty()) continue;
        stored[static_cast<std::size_t>(j)] = true;
        A.lookup[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(A.rows.size());
        starts.push_back(static_cast<std::int32_t>(A.rows.size()));
        for (const std::int32_t k : fuzz_order(in, static_cast<std::int32_t>(r.size()))) {
            A.rows.push_back(r[static_cast<std::size_t>(k)]);
            A.cols.push_back(j);
            A.vals.push_back(column_vals[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)]);
        }
    }
    const std::int32_t nnz = static_cast<std::int32_t>(A.rows.size());
    for (std::int32_t j = 0; j < n; ++j) {
        if (stored[static_cast<std::size_t>(j)]) continue;
        std::int32_t& p = A.lookup[static_cast<std::size_t>(j)];
        switch (in.byte() % 4) {
        case 0: p = nnz; break;
        case 1: p = INT32_MAX; break;
        case 2: p = nnz + static_cast<std::int32_t>(in.below(1000)); break;
        default: p = starts.empty() ? nnz : starts[in.below(static_cast<std::uint32_t>(starts.size()))]; break;
        }
    }
    // Well-formed by the library's own rule.
    if (check_layout(A.rows.data(), A.cols.data(), A.lookup.data(), n, nnz) != layout_fault::none) {
        __builtin_trap();
    }
    return A;
}
