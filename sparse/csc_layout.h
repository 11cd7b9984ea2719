// The sparse payoff layout (sparse/payoff_layout.h) of a payoff matrix in
// compressed-column form (MATLAB's and Octave's sparse matrices, SciPy's
// CSC), and the check of that form a host makes before anything follows
// its positions. Plain routines on plain arrays; Index is the host's
// index type (signed or unsigned, 32 or 64 bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "common/keep_rule.h"
#include "common/layout_sink.h"
#include "common/stop_poll.h"

// What check_csc finds, in the order it looks.
enum class csc_fault {
    none,
    first_not_zero,     // colptr[0] != 0
    decreasing,         // colptr[j + 1] < colptr[j] for some column j
    short_arrays,       // colptr[n] is more than the entries rowidx and vals hold
    row_out_of_range,   // a stored row outside 0..n-1
};

// Checks the n + 1 column positions colptr and the row indices of an
// n-by-n compressed-column matrix whose rowidx and vals arrays hold
// `stored` elements each. After none, every position and row the
// conversion follows lies inside its array. Rows need not be sorted.
template <class Index>
csc_fault check_csc(const Index* colptr, const Index* rowidx, std::int64_t n, std::int64_t stored)
{
    if (colptr[0] != 0) return csc_fault::first_not_zero;
    for (std::int64_t j = 0; j < n; ++j) {
        if (colptr[j + 1] < colptr[j]) return csc_fault::decreasing;
    }
    // colptr[n] >= 0 now: it is reached from 0 without decreasing.
    if (static_cast<std::uint64_t>(colptr[n]) > static_cast<std::uint64_t>(stored)) return csc_fault::short_arrays;
    const std::uint64_t end = static_cast<std::uint64_t>(colptr[n]);
    for (std::uint64_t q = 0; q < end; ++q) {
        const Index r = rowidx[q];
        if constexpr (std::is_signed<Index>::value) {
            if (r < 0) return csc_fault::row_out_of_range;
        }
        if (static_cast<std::uint64_t>(r) >= static_cast<std::uint64_t>(n)) return csc_fault::row_out_of_range;
    }
    return csc_fault::none;
}

// Writes the layout of a checked n-by-n compressed-column matrix: the
// entries layout_keeps stores under threshold, column by column, each
// column's entries in their stored order (rows ascending when the matrix's
// are); vals the entries' bits as they are; lookup[j] the position of
// column j's first stored entry, or for an empty column where the next
// column's entries start. For a host sparse matrix that is, bit for bit,
// what sparse_payoff_layout gives for it. Reads the matrix twice, counting
// then writing; the scratch memory is 8 bytes per column. poll (optional):
// asked on the calling thread every few milliseconds of work. Throws
// std::bad_alloc when its scratch space cannot be had (before make).

template <class Index>
sparse_build_result csc_payoff_layout(const Index* colptr, const Index* rowidx, const double* vals,
                                      std::int32_t n, double threshold, sparse_layout_sink sink,
                                      stop_poll* poll = nullptr)
{
    constexpr std::int64_t max_entries = 2147483647;
    const std::size_t columns = n > 0 ? static_cast<std::size_t>(n) : 0;
    poll_meter meter(poll);
    std::vector<std::int64_t> start(columns + 1, 0);

    // 1. Count each column's stored entries.
    for (std::size_t j = 0; j < columns; ++j) {
        const std::int64_t begin = static_cast<std::int64_t>(colptr[j]);
        const std::int64_t end = static_cast<std::int64_t>(colptr[j + 1]);
        std::int64_t here = 0;
        for (std::int64_t q = begin; q < end; ++q) here += layout_keeps(vals[q], threshold);
        start[j + 1] = start[j] + here;
        if (meter.stop_after(end - begin + 1)) return {sparse_build_status::stopped, 0};
    }
    const std::int64_t nnz = start[columns];
    if (nnz > max_entries) return {sparse_build_status::too_many_entries, nnz};

    // 2. The outputs, then each column's entries at its start.
    std::int32_t* rows = nullptr;
    std::int32_t* cols = nullptr;
    double* out = nullptr;
    std::int32_t* lookup = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &out, &lookup)) return {sparse_build_status::declined, nnz};
    for (std::size_t j = 0; j < columns; ++j) {
        std::int64_t at = start[j];
        lookup[j] = static_cast<std::int32_t>(at);
        const std::int64_t begin = static_cast<std::int64_t>(colptr[j]);
        const std::int64_t end = static_cast<std::int64_t>(colptr[j + 1]);
        for (std::int64_t q = begin; q < end; ++q) {
            if (!layout_keeps(vals[q], threshold)) continue;
            rows[at] = static_cast<std::int32_t>(rowidx[q]);
            cols[at] = static_cast<std::int32_t>(j);
            out[at] = vals[q];
            ++at;
        }
        if (meter.stop_after(end - begin + 1)) return {sparse_build_status::stopped, nnz};
    }
    return {sparse_build_status::done, nnz};
}
