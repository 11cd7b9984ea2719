// dense_payoff_layout: the sparse payoff layout of a double payoff matrix,
// full or sparse, the compiled conversion of sparse_payoff_layout.
//
//   [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, threshold)
//
// Checks the call, then has the core count each column's stored entries,
// create the four outputs once their size is known and fill them: for a
// full S dense_payoff_layout (split over TAVRIN_THREADS threads, else every
// core), for a sparse S csc_payoff_layout, which reads the host's
// compressed columns in place once their structure is checked. A layout
// that would pass the int32 limit or does not fit in memory ends the call
// with an identified error, and Ctrl-C stops it, both leaving nothing
// behind.
#include <cstdint>

#include "host/ending.h"
#include "host/entry.h"
#include "host/fault_words.h"
#include "host/host.h"
#include "host/layout_outputs.h"
#include "host/threads.h"
#include "host/threshold.h"
#include "sparse/csc_layout.h"
#include "sparse/dense_layout.h"

namespace {

enum { IN_S, IN_THRESHOLD, IN_COUNT };
enum { OUT_COUNT = host_layout_outputs::COUNT };

const char* const usage = "Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, threshold).";

// Fails unless the compressed columns of the n-by-n sparse S hold
// positions and rows inside its arrays (the host's always do).
void check_compressed_columns(const host_entry& entry, const mxArray* S, std::int64_t n)
{
    const mwIndex* colptr = mxGetJc(S);
    const mwIndex* rowidx = mxGetIr(S);
    static const host_fault_words words[] = {
        {int(csc_fault::first_not_zero), "malformedS",
         "S is a malformed sparse matrix: its first column does not start at position 0."},
        {int(csc_fault::decreasing), "malformedS", "S is a malformed sparse matrix: its column starts decrease."},
        {int(csc_fault::short_arrays), "malformedS",
         "S is a malformed sparse matrix: its columns hold more entries than it stores."},
        {int(csc_fault::row_out_of_range), "malformedS",
         "S is a malformed sparse matrix: a stored entry lies outside its rows."}};
    host_fail_on(entry, int(check_csc(colptr, rowidx, n, static_cast<std::int64_t>(mxGetNzmax(S)))), words);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("dense_payoff_layout", nlhs, plhs, nrhs, prhs);
    entry.take_positional(1, IN_COUNT, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);
    const mxArray* S = entry.argument(IN_S);
    if (!mxIsDouble(S) || mxIsComplex(S)) entry.fail("invalidS", "S must be a real double matrix, full or sparse.");
    const std::uint64_t n64 = host_rows(S);
    if (host_cols(S) != n64) entry.fail("notSquare", "S must be a square matrix.");
    if (n64 > 2147483647u) entry.fail("tooLarge", "S must have fewer than 2^31 rows.");
    const std::int32_t n = static_cast<std::int32_t>(n64);
    const bool sparse = mxIsSparse(S);
    if (sparse) check_compressed_columns(entry, S, n);
    // Given as [], threshold is an empty array, not the default.
    check_threshold_class(entry, entry.argument(IN_THRESHOLD));
    const double threshold = threshold_value(entry, entry.argument(IN_THRESHOLD));
    const int threads = host_thread_count(entry);

    host_layout_outputs maker;
    maker.columns = n;
    host_end_call(entry, maker.outputs, OUT_COUNT, "out of memory: the conversion's work space does not fit.",
                  [&](stop_poll* poll) {
                      const sparse_build_result built =
                          sparse ? csc_payoff_layout(mxGetJc(S), mxGetIr(S), mxGetPr(S), n, threshold,
                                                     maker.sink(), poll)
                                 : dense_payoff_layout(mxGetPr(S), n, threshold, maker.sink(), threads, poll);
                      return maker.outcome(built, "tooLarge", "S must have fewer than 2^31 stored entries.");
                  });
}
