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
#include "host/memory.h"
#include "host/threads.h"
#include "sparse/dense_layout.h"

namespace {

enum { IN_S, IN_THRESHOLD, IN_COUNT };
enum { OUT_ROWS, OUT_COLS, OUT_VALS, OUT_LOOKUP, OUT_COUNT };

// The outputs, made by the core's sink once their size is known; each
// block is tried first, so that a layout that does not fit is declined.
struct output_maker {
    mxArray* outputs[OUT_COUNT] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t columns = 0;

    static bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
                     std::int32_t** lookup)
    {
        output_maker& self = *static_cast<output_maker*>(context);
        const std::uint64_t entries = static_cast<std::uint64_t>(nnz);
        const std::uint64_t sizes[] = {4 * entries, 4 * entries, 8 * entries,
                                       4 * static_cast<std::uint64_t>(self.columns)};
        void* blocks[4] = {nullptr, nullptr, nullptr, nullptr};
        bool fit = true;
        for (int k = 0; k < 4 && fit; ++k) {
            blocks[k] = host_try_block(sizes[k]);
            fit = blocks[k] != nullptr;
        }
        for (void* block : blocks) {
            if (block != nullptr) host_return_block(block);
        }
        if (!fit) return false;
        // Every element is written: uninitialized arrays spare their zeroing.
        self.outputs[OUT_ROWS] = mxCreateUninitNumericMatrix(1, nnz, mxINT32_CLASS, mxREAL);
        self.outputs[OUT_COLS] = mxCreateUninitNumericMatrix(1, nnz, mxINT32_CLASS, mxREAL);
        self.outputs[OUT_VALS] = mxCreateUninitNumericMatrix(1, nnz, mxDOUBLE_CLASS, mxREAL);
        self.outputs[OUT_LOOKUP] = mxCreateUninitNumericMatrix(1, self.columns, mxINT32_CLASS, mxREAL);
        *rows = static_cast<std::int32_t*>(mxGetData(self.outputs[OUT_ROWS]));
        *cols = static_cast<std::int32_t*>(mxGetData(self.outputs[OUT_COLS]));
        *vals = mxGetPr(self.outputs[OUT_VALS]);
        *lookup = static_cast<std::int32_t*>(mxGetData(self.outputs[OUT_LOOKUP]));
        return true;
    }
};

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

    output_maker maker;
    maker.columns = n;
    host_interrupt interrupt;
    sparse_build_result built{sparse_build_status::done, 0};
    bool out_of_memory = false;
    try {
        built = dense_payoff_layout(mxGetPr(S), n, threshold, {output_maker::make, &maker}, threads, interrupt.poll());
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
    if (built.status == sparse_build_status::declined) {
        const unsigned long long entries = static_cast<unsigned long long>(built.entries);
        char message[200];
        std::snprintf(message, sizeof message,
                      "out of memory: the layout of %llu stored entries needs %llu bytes (16 per entry and 4 per "
                      "column).",
                      entries, 16 * entries + 4 * static_cast<unsigned long long>(n));
        host_fail("dense_payoff_layout:outOfMemory", message);
    }
    host_hand_over(nlhs, plhs, maker.outputs, OUT_COUNT);
}
