// The sparse payoff layout: nnz stored entries (A_rows[q], A_cols[q],
// A_vals[q]) with 0-based indices, every other entry 0, and per column j a
// lookup value A_cols_lookup[j].
//
// The column-run rule: the run of column j starts at p = A_cols_lookup[j]
// when p < nnz and A_cols[p] == j, and lasts while the position is below
// nnz and A_cols equals j; otherwise column j has no stored entries. Runs
// may come in any order, rows in any order within a run.
#pragma once

#include <cstdint>

// Positions [begin, end) of one column's run; begin == end when the column
// has no stored entries.
struct column_run {
    std::int32_t begin;
    std::int32_t end;
};

// The run of column j. Takes A_cols with nnz elements and A_cols_lookup[j]
// >= 0. Constant time to find, linear in the run.
inline column_run find_column_run(const std::int32_t* A_cols, const std::int32_t* A_cols_lookup,
                                  std::int32_t nnz, std::int32_t j)
{
    const std::int32_t p = A_cols_lookup[j];
    if (!(p < nnz && A_cols[p] == j)) return {p, p};
    std::int32_t end = p + 1;
    while (end < nnz && A_cols[end] == j) ++end;
    return {p, end};
}

// What check_layout finds, in the order it looks.
enum class layout_fault {
    none,
    row_out_of_range,     // a stored row outside 0..n-1 (checked entry by entry,
    col_out_of_range,     //   row before column)
    negative_lookup,      // a lookup value below 0
    ungrouped_entries,    // a stored entry that no column's run reaches
};

// Checks a layout of n columns and nnz entries (A_rows, A_cols with nnz
// elements, A_cols_lookup with n) before a solver follows it: every index
// it follows then stays inside its array, and every stored entry lies in
// its column's run, so none is silently ignored. A (row, column) pair
// stored twice within one run is accepted. Takes n >= 0, nnz >= 0.
layout_fault check_layout(const std::int32_t* A_rows, const std::int32_t* A_cols,
                          const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz);
