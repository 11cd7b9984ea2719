// dense_payoff_layout: the sparse payoff layout of a full double payoff
// matrix, the compiled conversion of sparse_payoff_layout.
//
//   [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, threshold)
//
// Checks the call, then has the core count each column's stored entries,
// create the four outputs once their size is known and fill them. A layout
// that would pass the int32 limit or does not fit in memory ends the call
// with an identified error, and Ctrl-C stops it, both leaving nothing
// behind. The threads: TAVRIN_THREADS, else every core.
#include <cstdint>
#include <cstdio>
#include <new>

#include "host/host.h"
#include "host/interrupt.h"
#include "host/layout_outputs.h"
#include "host/memory.h"
#include "host/threads.h"
#include "sparse/dense_layout.h"

namespace {

enum { IN_S, IN_THRESHOLD, IN_COUNT };
enum { OUT_COUNT = host_layout_outputs::COUNT };

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs < 1 || nrhs > IN_COUNT || nlhs > OUT_COUNT) {
        host_fail("dense_payoff_layout:usage",
                  "Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = dense_payoff_layout(S, threshold).");
    }
    const mxArray* S = prhs[IN_S];
    host_check_real_double(S, "dense_payoff_layout:invalidS", "S must be a real, full double matrix.");
    const std::uint64_t n64 = host_rows(S);
    if (host_cols(S) != n64) host_fail("dense_payoff_layout:notSquare", "S must be a square matrix.");
    if (n64 > 2147483647u) host_fail("dense_payoff_layout:tooLarge", "S must have fewer than 2^31 rows.");
    const std::int32_t n = static_cast<std::int32_t>(n64);
    const char* threshold_message = "threshold must be a real, non-negative, non-NaN double scalar.";
    double threshold = 0.0;
    if (nrhs > IN_THRESHOLD) {
        const mxArray* t = prhs[IN_THRESHOLD];
        if (!host_is_real_double(t) || host_numel(t) != 1) host_fail("dense_payoff_layout:invalidThreshold", threshold_message);
        threshold = host_first_double(t);
        if (threshold != threshold || threshold < 0) host_fail("dense_payoff_layout:invalidThreshold", threshold_message);
    }
    const int threads = host_thread_count("dense_payoff_layout:invalidThreads");

    host_layout_outputs maker;
    maker.columns = n;
    host_interrupt interrupt;
    sparse_build_result built{sparse_build_status::done, 0};
    bool out_of_memory = false;
    try {
        built = dense_payoff_layout(mxGetPr(S), n, threshold, maker.sink(), threads, interrupt.poll());
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (interrupt.stopped()) {
        host_release(maker.outputs, OUT_COUNT);
        interrupt.end("dense_payoff_layout:interrupted");
    }
    if (out_of_memory) {
        host_fail("dense_payoff_layout:outOfMemory", "out of memory: the conversion's work space does not fit.");
    }
    if (built.status == sparse_build_status::too_many_entries) {
        host_fail("dense_payoff_layout:tooLarge", "S must have fewer than 2^31 stored entries.");
    }
    if (built.status == sparse_build_status::declined) maker.fail_declined("dense_payoff_layout:outOfMemory");
    host_hand_over(nlhs, plhs, maker.outputs, OUT_COUNT);
}
