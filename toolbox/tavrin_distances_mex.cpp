// tavrin_distances: the distance matrix of points, by the toolbox's one
// distance rule (common/point_distance.h).
//
//   D = tavrin_distances(P)       nS-by-nS, D(i, j) between rows i and j of P
//   D = tavrin_distances(P, Q)    nS-by-nM, D(i, j) between row i of P and row j of Q
//
// Checks the call, then one core call (payoff/distance_matrix.h) into an
// uninitialized D, which it fills entirely. Ctrl-C stops it, and a D that
// does not fit ends with tavrin_distances:outOfMemory.
#include <cstdint>
#include <new>
#include <cstdio>

#include "common/convert.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/transpose_hint.h"
#include "host/threads.h"
#include "payoff/distance_matrix.h"

namespace {

enum { IN_P, IN_Q, IN_COUNT };
enum { OUT_D, OUT_COUNT };

const char usage[] = "Usage: D = tavrin_distances(P) or D = tavrin_distances(P, Q).";

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_distances", nlhs, plhs, nrhs, prhs);
    entry.take_positional(1, IN_COUNT, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);
    const mxArray* P = entry.argument(IN_P);
    const mxArray* Q = entry.argument(IN_Q);
    entry.require_real_double(P, "invalidP",
                              "P must be a real, full double matrix, one point per row (the points of "
                              "tavrin_distances).");
    if (Q != nullptr) {
        entry.require_real_double(Q, "invalidQ",
                                  "Q must be a real, full double matrix, one point per row (the points of "
                                  "tavrin_distances).");
        if (host_cols(Q) != host_cols(P)) {
            // Points given one per column: the hint names the transpose that mends the call.
            char message[128];
            transpose_hint(message, sizeof message, "Q must have as many columns (coordinates) as P", host_rows(P),
                           host_cols(P), host_rows(Q), host_cols(Q), "P", "Q", "point");
            entry.fail("invalidQ", message);
        }
    }
    if (host_cols(P) > 2147483647u) entry.fail("invalidP", "P must have fewer than 2^31 columns.");
    const std::int32_t d = static_cast<std::int32_t>(host_cols(P));
    const std::uint64_t nP = host_rows(P);
    const std::uint64_t nQ = Q != nullptr ? host_rows(Q) : nP;
    if (nP > 2147483647u) entry.fail("invalidP", "P must have fewer than 2^31 rows.");
    if (nQ > 2147483647u) entry.fail("invalidQ", "Q must have fewer than 2^31 rows.");
    const int threads = host_thread_count(entry);

    // D, and the host's copy of it where the host makes one as the call
    // returns (host/memory.h), held at once.
    host_memory_check memory(entry);
    memory.need("D", nP, nQ);
    if (host_result_copies > 1) memory.need("D with the host's copy of it", nP, nQ);
    memory.release();

    char out_of_memory[256];
    char bytes[32];
    format_double_bytes(bytes, sizeof bytes, nP * nQ);
    std::snprintf(out_of_memory, sizeof out_of_memory, "out of memory: D needs %s bytes (%llu-by-%llu doubles).",
                  bytes, static_cast<unsigned long long>(nP), static_cast<unsigned long long>(nQ));
    mxArray* outputs[OUT_COUNT] = {nullptr};
    host_end_call(entry, outputs, OUT_COUNT, out_of_memory, [&](stop_poll* poll) {
        // Points of no coordinates all lie at distance 0 (and their data,
        // empty, may be null: a null Q would read as no Q). Otherwise every
        // entry is written: an uninitialized D spares the zeroing.
        if (d == 0 || nP == 0 || nQ == 0) {
            outputs[OUT_D] = mxCreateDoubleMatrix(nP, nQ, mxREAL);
            return host_done();
        }
        outputs[OUT_D] = mxCreateUninitNumericMatrix(nP, nQ, mxDOUBLE_CLASS, mxREAL);
        double* D = mxGetPr(outputs[OUT_D]);
        if (D == nullptr) throw std::bad_alloc();
        build_distance_matrix(mxGetPr(P), static_cast<std::int64_t>(nP), Q != nullptr ? mxGetPr(Q) : nullptr,
                              static_cast<std::int64_t>(nQ), d, D, threads, poll);
        return host_done();
    });
}
