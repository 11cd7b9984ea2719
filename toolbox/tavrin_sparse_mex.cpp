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
// both leaving nothing behind. The threads each step's passes split over
// on a large problem: TAVRIN_THREADS, else every core (the same doubles).
#include <cstdint>
#include <cstdio>

#include "common/convert.h"
#include "dynamics/run_outcome.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/fault_words.h"
#include "host/host.h"
#include "host/layout_messages.h"
#include "host/memory.h"
#include "host/run_warnings.h"
#include "host/threads.h"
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

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_sparse", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT,
                          "Usage: [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, "
                          "A_cols_lookup, size, init_idx, toll, max_iters).");
    entry.limit_outputs(OUT_COUNT, "tooManyOutputs", "Too many output arguments.");

    const mxArray* A_rows = entry.argument(IN_A_ROWS);
    const mxArray* A_cols = entry.argument(IN_A_COLS);
    const mxArray* A_vals = entry.argument(IN_A_VALS);
    const mxArray* A_cols_lookup = entry.argument(IN_A_COLS_LOOKUP);
    entry.require_int32(A_rows, "invalidRows", "A_rows must be a real int32 array.");
    entry.require_int32(A_cols, "invalidCols", "A_cols must be a real int32 array.");
    entry.require_real_double(A_vals, "invalidVals", "A_vals must be a real, full double array.");
    entry.require_int32(A_cols_lookup, "invalidLookup", "A_cols_lookup must be a real int32 array.");
    entry.require_scalar(entry.argument(IN_SIZE), "invalidSize", "size");
    entry.require_scalar(entry.argument(IN_INIT_IDX), "invalidInitIdx", "init_idx");
    entry.require_scalar(entry.argument(IN_TOLL), "invalidToll", "toll");
    entry.require_scalar(entry.argument(IN_MAX_ITERS), "invalidMaxIters", "max_iters");

    const std::int32_t n = truncate_to_int32(host_first_double(entry.argument(IN_SIZE)));
    if (n < 1) entry.fail("invalidSize", "size must be at least 1.");
    // Compared before the 1 is taken off, so that no value can overflow.
    const std::int32_t init_idx = truncate_to_int32(host_first_double(entry.argument(IN_INIT_IDX)));
    if (init_idx < 1 || init_idx > n) entry.fail("invalidInitIdx", "init_idx must lie between 1 and size.");
    const std::int32_t b = init_idx - 1;

    const std::int32_t nnz = entry_count(A_rows);
    if (nnz < 0) entry.fail("invalidRows", "A_rows must have fewer than 2^31 elements.");
    entry.require_length(A_rows, nnz, "shortRows",
                 "A_rows must hold at least nnz elements, where nnz is its larger dimension.");
    entry.require_length(A_cols, nnz, "shortCols",
                 "A_cols must hold at least nnz elements, where nnz is the larger dimension of A_rows.");
    entry.require_length(A_vals, nnz, "shortVals",
                 "A_vals must hold at least nnz elements, where nnz is the larger dimension of A_rows.");
    entry.require_length(A_cols_lookup, n, "shortLookup", "A_cols_lookup must hold at least size elements.");

    // Every index the solver follows must stay inside its array, and every
    // stored entry lie in its column's run, which is all the solver reads.
    const std::int32_t* rows = host_int32s(A_rows);
    const std::int32_t* cols = host_int32s(A_cols);
    const std::int32_t* lookup = host_int32s(A_cols_lookup);
    static const host_fault_words words[] = {
        {int(layout_fault::row_out_of_range), "rowOutOfRange", "A_rows must hold row indices between 0 and size-1."},
        {int(layout_fault::col_out_of_range), "colOutOfRange",
         "A_cols must hold column indices between 0 and size-1."},
        {int(layout_fault::negative_lookup), "negativeLookup", "A_cols_lookup must hold non-negative positions."},
        {int(layout_fault::ungrouped_entries), "ungroupedEntries", layout_ungrouped_message}};
    host_fail_on(entry, int(check_layout(rows, cols, lookup, n, nnz)), words);

    const double toll = host_first_double(entry.argument(IN_TOLL));
    const double max_iters_value = host_first_double(entry.argument(IN_MAX_ITERS));
    const std::int32_t max_iters = truncate_to_int32(max_iters_value);
    warn_about_step_cap(entry, max_iters_value);
    const int threads = host_thread_count(entry);

    // The blocks held at once: x, the solver's payoff vector and, when its
    // steps are split over threads, its scratch space.
    const std::uint64_t n64 = static_cast<std::uint64_t>(n);
    host_memory_check memory(entry);
    memory.need("x", 1, n64);
    memory.need("the payoff vector", 1, n64);
    const std::int64_t scratch = sparse_dynamics_scratch(n, threads);
    if (scratch > 0) memory.need("the solver's scratch space", static_cast<std::uint64_t>(scratch / n), n64);
    memory.release();

    char out_of_memory[160];
    char bytes[32];
    format_double_bytes(bytes, sizeof bytes, n64);
    std::snprintf(out_of_memory, sizeof out_of_memory,
                  "out of memory: the payoff vector needs %s bytes (1-by-%d doubles).", bytes, n);
    mxArray* outputs[OUT_COUNT] = {nullptr, nullptr, nullptr, nullptr};
    double iters = 0.0;
    double err = 0.0;
    host_end_call(entry, outputs, OUT_COUNT, out_of_memory, [&](stop_poll* poll) {
        // All four outputs exist before the solver runs: it writes into
        // each of them. energy keeps its 0 when no pass runs.
        outputs[OUT_ITERS] = mxCreateDoubleScalar(0.0);
        outputs[OUT_ERR] = mxCreateDoubleScalar(0.0);
        outputs[OUT_ENERGY] = mxCreateDoubleScalar(0.0);
        outputs[OUT_X] = mxCreateDoubleMatrix(1, n, mxREAL);
        double* x = mxGetPr(outputs[OUT_X]);
        for (std::int32_t i = 0; i < n; ++i) x[i] = i == b ? 1.0 : 0.0;
        run_sparse_dynamics(rows, cols, mxGetPr(A_vals), lookup, b, x, n, nnz, toll, max_iters,
                            mxGetPr(outputs[OUT_ITERS]), mxGetPr(outputs[OUT_ERR]), mxGetPr(outputs[OUT_ENERGY]),
                            threads, poll);
        iters = mxGetPr(outputs[OUT_ITERS])[0];
        err = mxGetPr(outputs[OUT_ERR])[0];
        return host_done();
    });

    // Warnings about the run, once the outputs are the host's.
    warn_about_run(entry, classify_run(max_iters, iters, err, n, false, mxGetPr(A_vals), nnz),
                   "The run ended with a NaN error: A_vals holds NaN or Inf values (or values whose sums "
                   "overflow), so the result is not meaningful.",
                   "A_vals holds no nonzero payoff: every population is an equilibrium, so the run took no step "
                   "and x is the start strategy init_idx.");
}
