// tavrin_sparse: infection-immunization dynamics on a sparse payoff layout.
//
//   [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, A_cols_lookup,
//                                           size, init_idx, toll, max_iters)
//
// Checks the call and the layout, creates the four outputs, writes the start
// vertex into x and runs the sparse solver, which writes every result
// straight into the output arrays.
#include <cstdint>

#include "host/host.h"
#include "sparse/sparse_dynamics.h"

namespace {

enum {
    IN_A_ROWS,
    IN_A_COLS,
    IN_A_VALS,
    IN_A_COLS_LOOKUP,
    IN_SIZE,
    IN_INIT_IDX,
    IN_TOLL,
    IN_MAX_ITERS,
    IN_COUNT
};
enum { OUT_ITERS, OUT_ERR, OUT_X, OUT_ENERGY, OUT_COUNT };

void check_int32(const mxArray* a, const char* id, const char* message)
{
    if (!host_is_int32(a)) host_fail(id, message);
}

void check_scalar(const mxArray* a, const char* id, const char* message)
{
    if (!host_is_real_double(a) || host_numel(a) == 0) host_fail(id, message);
}

void check_length(const mxArray* a, std::int32_t count, const char* id, const char* message)
{
    if (host_numel(a) < static_cast<std::uint64_t>(count)) host_fail(id, message);
}

// The number of stored entries: the larger dimension of A_rows, low 32 bits;
// 0 for any empty A_rows, which holds no entry to read.
std::int32_t entry_count(const mxArray* A_rows)
{
    const std::uint64_t rows = host_rows(A_rows);
    const std::uint64_t cols = host_cols(A_rows);
    if (rows == 0 || cols == 0) return 0;
    return narrow_to_int32(cols > rows ? cols : rows);
}

// The solver reads column j only through the run that starts at lookup[j]
// (positions p, p+1, ... while A_cols equals j), so an entry outside its
// column's run would be silently ignored. The runs of different columns are
// disjoint, so together they reach every stored entry exactly when their
// lengths add up to nnz. Indices are in range here. A (row, column) pair
// stored twice lies within one run and is accepted: the start keeps the
// later value and a step adds both.
bool runs_reach_every_entry(const std::int32_t* cols, const std::int32_t* lookup, std::int32_t n,
                            std::int32_t nnz)
{
    std::int64_t reached = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t p = lookup[j];
        if (!(p < nnz && cols[p] == j)) continue;
        std::int32_t end = p;
        while (end < nnz && cols[end] == j) ++end;
        reached += end - p;
    }
    return reached == nnz;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != IN_COUNT) {
        host_fail("tavrin_sparse:usage",
                  "Usage: [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, "
                  "A_cols_lookup, size, init_idx, toll, max_iters).");
    }
    if (nlhs > OUT_COUNT) host_fail("tavrin_sparse:tooManyOutputs", "Too many output arguments.");

    const mxArray* A_rows = prhs[IN_A_ROWS];
    const mxArray* A_cols = prhs[IN_A_COLS];
    const mxArray* A_vals = prhs[IN_A_VALS];
    const mxArray* A_cols_lookup = prhs[IN_A_COLS_LOOKUP];
    check_int32(A_rows, "tavrin_sparse:invalidRows", "A_rows must be a real int32 array.");
    check_int32(A_cols, "tavrin_sparse:invalidCols", "A_cols must be a real int32 array.");
    if (!host_is_real_double(A_vals)) {
        host_fail("tavrin_sparse:invalidVals", "A_vals must be a real, full double array.");
    }
    check_int32(A_cols_lookup, "tavrin_sparse:invalidLookup", "A_cols_lookup must be a real int32 array.");
    check_scalar(prhs[IN_SIZE], "tavrin_sparse:invalidSize", "size must be a non-empty real double.");
    check_scalar(prhs[IN_INIT_IDX], "tavrin_sparse:invalidInitIdx", "init_idx must be a non-empty real double.");
    check_scalar(prhs[IN_TOLL], "tavrin_sparse:invalidToll", "toll must be a non-empty real double.");
    check_scalar(prhs[IN_MAX_ITERS], "tavrin_sparse:invalidMaxIters",
                 "max_iters must be a non-empty real double.");

    const std::int32_t n = truncate_to_int32(host_first_double(prhs[IN_SIZE]));
    if (n < 1) host_fail("tavrin_sparse:invalidSize", "size must be at least 1.");
    // Compared before the 1 is taken off, so that no value can overflow.
    const std::int32_t init_idx = truncate_to_int32(host_first_double(prhs[IN_INIT_IDX]));
    if (init_idx < 1 || init_idx > n) {
        host_fail("tavrin_sparse:invalidInitIdx", "init_idx must lie between 1 and size.");
    }
    const std::int32_t b = init_idx - 1;

    const std::int32_t nnz = entry_count(A_rows);
    if (nnz < 0) host_fail("tavrin_sparse:invalidRows", "A_rows must have fewer than 2^31 elements.");
    check_length(A_rows, nnz, "tavrin_sparse:shortRows",
                 "A_rows must hold at least nnz elements, where nnz is its larger dimension.");
    check_length(A_cols, nnz, "tavrin_sparse:shortCols",
                 "A_cols must hold at least nnz elements, where nnz is the larger dimension of A_rows.");
    check_length(A_vals, nnz, "tavrin_sparse:shortVals",
                 "A_vals must hold at least nnz elements, where nnz is the larger dimension of A_rows.");
    check_length(A_cols_lookup, n, "tavrin_sparse:shortLookup",
                 "A_cols_lookup must hold at least size elements.");

    // Every index the solver follows stays inside its array: stored rows
    // address the payoff vector, lookup values address the entry arrays
    // (a value at or beyond nnz marks an empty column and is never followed).
    const std::int32_t* rows = host_int32s(A_rows);
    const std::int32_t* cols = host_int32s(A_cols);
    const std::int32_t* lookup = host_int32s(A_cols_lookup);
    for (std::int32_t q = 0; q < nnz; ++q) {
        if (rows[q] < 0 || rows[q] >= n) {
            host_fail("tavrin_sparse:rowOutOfRange", "A_rows must hold row indices between 0 and size-1.");
        }
        if (cols[q] < 0 || cols[q] >= n) {
            host_fail("tavrin_sparse:colOutOfRange", "A_cols must hold column indices between 0 and size-1.");
        }
    }
    for (std::int32_t j = 0; j < n; ++j) {
        if (lookup[j] < 0) {
            host_fail("tavrin_sparse:negativeLookup", "A_cols_lookup must hold non-negative positions.");
        }
    }
    if (!runs_reach_every_entry(cols, lookup, n, nnz)) {
        host_fail("tavrin_sparse:ungroupedEntries",
                  "The entries of each column must form one run of positions that starts at its A_cols_lookup value.");
    }

    const double toll = host_first_double(prhs[IN_TOLL]);
    const std::int32_t max_iters = truncate_to_int32(host_first_double(prhs[IN_MAX_ITERS]));

    // All four outputs exist before the solver runs: it writes into each of
    // them. energy keeps its 0 when no pass runs.
    mxArray* outputs[OUT_COUNT];
    outputs[OUT_ITERS] = host_create_scalar(0.0);
    outputs[OUT_ERR] = host_create_scalar(0.0);
    outputs[OUT_ENERGY] = host_create_scalar(0.0);
    outputs[OUT_X] = host_create_matrix(1, n);
    double* x = host_out_doubles(outputs[OUT_X]);
    for (std::int32_t i = 0; i < n; ++i) x[i] = i == b ? 1.0 : 0.0;

    run_sparse_dynamics(rows, cols, host_doubles(A_vals), lookup, b, x, n, nnz, toll, max_iters,
                        host_out_doubles(outputs[OUT_ITERS]), host_out_doubles(outputs[OUT_ERR]),
                        host_out_doubles(outputs[OUT_ENERGY]));
    host_hand_over(nlhs, plhs, outputs, OUT_COUNT);
}
