// tavrin_sparse: infection-immunization dynamics on a sparse payoff layout.
//
//   [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, A_cols_lookup,
//                                           size, init_idx, toll, max_iters)
//
// Checks the call and the layout, creates the four outputs, writes the start
// vertex into x and runs the sparse solver, which writes every result
// straight into the output arrays. Warns about calls whose result is almost
// never what the caller meant (results unchanged); Ctrl-C stops the run,
// and a call whose buffers do not fit ends with tavrin_sparse:outOfMemory,
// both leaving nothing behind.
#include <cstdint>
#include <cstdio>
#include <new>

#include "common/convert.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "host/memory.h"
#include "sparse/payoff_layout.h"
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

// The number of stored entries: the larger dimension of A_rows, low 32 bits;
// 0 for any empty A_rows, which holds no entry to read.
std::int32_t entry_count(const mxArray* A_rows)
{
    const std::uint64_t rows = host_rows(A_rows);
    const std::uint64_t cols = host_cols(A_rows);
    if (rows == 0 || cols == 0) return 0;
    return narrow_to_int32(cols > rows ? cols : rows);
}

// True when none of the first count values is nonzero.
bool all_zero(const double* values, std::int32_t count)
{
    for (std::int32_t k = 0; k < count; ++k) {
        if (values[k] != 0.0) return false;
    }
    return true;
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
    host_check_int32(A_rows, "tavrin_sparse:invalidRows", "A_rows must be a real int32 array.");
    host_check_int32(A_cols, "tavrin_sparse:invalidCols", "A_cols must be a real int32 array.");
    host_check_real_double(A_vals, "tavrin_sparse:invalidVals", "A_vals must be a real, full double array.");
    host_check_int32(A_cols_lookup, "tavrin_sparse:invalidLookup", "A_cols_lookup must be a real int32 array.");
    host_check_scalar(prhs[IN_SIZE], "tavrin_sparse:invalidSize", "size must be a non-empty real double.");
    host_check_scalar(prhs[IN_INIT_IDX], "tavrin_sparse:invalidInitIdx", "init_idx must be a non-empty real double.");
    host_check_scalar(prhs[IN_TOLL], "tavrin_sparse:invalidToll", "toll must be a non-empty real double.");
    host_check_scalar(prhs[IN_MAX_ITERS], "tavrin_sparse:invalidMaxIters",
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
    host_check_length(A_rows, nnz, "tavrin_sparse:shortRows",
                 "A_rows must hold at least nnz elements, where nnz is its larger dimension.");
    host_check_length(A_cols, nnz, "tavrin_sparse:shortCols",
                 "A_cols must hold at least nnz elements, where nnz is the larger dimension of A_rows.");
    host_check_length(A_vals, nnz, "tavrin_sparse:shortVals",
                 "A_vals must hold at least nnz elements, where nnz is the larger dimension of A_rows.");
    host_check_length(A_cols_lookup, n, "tavrin_sparse:shortLookup",
                 "A_cols_lookup must hold at least size elements.");

    // Every index the solver follows must stay inside its array, and every
    // stored entry lie in its column's run, which is all the solver reads.
    const std::int32_t* rows = host_int32s(A_rows);
    const std::int32_t* cols = host_int32s(A_cols);
    const std::int32_t* lookup = host_int32s(A_cols_lookup);
    switch (check_layout(rows, cols, lookup, n, nnz)) {
    case layout_fault::none:
        break;
    case layout_fault::row_out_of_range:
        host_fail("tavrin_sparse:rowOutOfRange", "A_rows must hold row indices between 0 and size-1.");
    case layout_fault::col_out_of_range:
        host_fail("tavrin_sparse:colOutOfRange", "A_cols must hold column indices between 0 and size-1.");
    case layout_fault::negative_lookup:
        host_fail("tavrin_sparse:negativeLookup", "A_cols_lookup must hold non-negative positions.");
    case layout_fault::ungrouped_entries:
        host_fail("tavrin_sparse:ungroupedEntries",
                  "The entries of each column must form one run of positions that starts at its A_cols_lookup value.");
    }

    const double toll = host_first_double(prhs[IN_TOLL]);
    const double max_iters_value = host_first_double(prhs[IN_MAX_ITERS]);
    const std::int32_t max_iters = truncate_to_int32(max_iters_value);
    if (max_iters_value != max_iters_value || max_iters_value >= 2147483648.0) {
        char value[32];
        host_format_double(value, sizeof value, max_iters_value);
        char message[160];
        std::snprintf(message, sizeof message, "max_iters is %s: NaN, Inf and values beyond 2^31-1 run no step.",
                      value);
        host_warn("tavrin_sparse:maxItersOutOfRange", message);
    }

    // The blocks held at once: x and the solver's payoff vector.
    const std::uint64_t n64 = static_cast<std::uint64_t>(n);
    host_memory_check memory("tavrin_sparse:outOfMemory");
    memory.need("x", 1, n64);
    memory.need("the payoff vector", 1, n64);
    memory.release();

    // All four outputs exist before the solver runs: it writes into each of
    // them. energy keeps its 0 when no pass runs.
    mxArray* outputs[OUT_COUNT] = {nullptr, nullptr, nullptr, nullptr};
    outputs[OUT_ITERS] = mxCreateDoubleScalar(0.0);
    outputs[OUT_ERR] = mxCreateDoubleScalar(0.0);
    outputs[OUT_ENERGY] = mxCreateDoubleScalar(0.0);
    outputs[OUT_X] = mxCreateDoubleMatrix(1, n, mxREAL);
    double* x = mxGetPr(outputs[OUT_X]);
    for (std::int32_t i = 0; i < n; ++i) x[i] = i == b ? 1.0 : 0.0;

    host_interrupt interrupt;
    bool out_of_memory = false;
    try {
        run_sparse_dynamics(rows, cols, mxGetPr(A_vals), lookup, b, x, n, nnz, toll, max_iters,
                            mxGetPr(outputs[OUT_ITERS]), mxGetPr(outputs[OUT_ERR]),
                            mxGetPr(outputs[OUT_ENERGY]), interrupt.poll());
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (interrupt.stopped()) {
        host_release(outputs, OUT_COUNT);
        interrupt.end("tavrin_sparse:interrupted");
    }
    if (out_of_memory) {
        host_release(outputs, OUT_COUNT);
        char bytes[32];
        format_double_bytes(bytes, sizeof bytes, n64);
        char message[160];
        std::snprintf(message, sizeof message, "out of memory: the payoff vector needs %s bytes (1-by-%d doubles).",
                      bytes, n);
        host_fail("tavrin_sparse:outOfMemory", message);
    }

    const double iters = mxGetPr(outputs[OUT_ITERS])[0];
    const double err = mxGetPr(outputs[OUT_ERR])[0];
    host_hand_over(nlhs, plhs, outputs, OUT_COUNT);

    // Warnings about the run, once the outputs are the host's.
    if (max_iters >= 1 && err != err) {
        host_warn("tavrin_sparse:nonFinitePayoff",
                  "The run ended with a NaN error: A_vals holds NaN or Inf values (or values whose sums "
                  "overflow), so the result is not meaningful.");
    } else if (max_iters >= 1 && iters == 0.0 && err == 0.0 && n >= 2 && all_zero(mxGetPr(A_vals), nnz)) {
        host_warn("tavrin_sparse:zeroPayoff",
                  "A_vals holds no nonzero payoff: every population is an equilibrium, so the run took no step "
                  "and x is the start strategy init_idx.");
    }
}
