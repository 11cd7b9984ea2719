#include "sparse/payoff_layout.h"

layout_fault check_layout(const std::int32_t* A_rows, const std::int32_t* A_cols,
                          const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz)
{
    for (std::int32_t q = 0; q < nnz; ++q) {
        if (A_rows[q] < 0 || A_rows[q] >= n) return layout_fault::row_out_of_range;
        if (A_cols[q] < 0 || A_cols[q] >= n) return layout_fault::col_out_of_range;
    }
    for (std::int32_t j = 0; j < n; ++j) {
        if (A_cols_lookup[j] < 0) return layout_fault::negative_lookup;
    }
    // The runs of different columns are disjoint, so together they reach
    // every stored entry exactly when their lengths add up to nnz.
    std::int64_t reached = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const column_run run = find_column_run(A_cols, A_cols_lookup, nnz, j);
        reached += run.end - run.begin;
    }
    return reached == nnz ? layout_fault::none : layout_fault::ungrouped_entries;
}
