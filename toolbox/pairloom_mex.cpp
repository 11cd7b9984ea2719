// pairloom: payoff matrix of candidate matches.
//
//   S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist)
//
// Checks the call, prints a six-line report of sizes and parameters,
// creates S and has build_match_payoff fill it. Every check runs before S
// is created, so a failed call leaves nothing behind. The descriptors enter
// only the shape checks and the report; their data are never read.
// Duplicate matches get a warning (S unchanged); an S that does not fit
// ends the call with pairloom:outOfMemory, and Ctrl-C stops the build.
// The build is split over TAVRIN_THREADS threads, else every core.
#include <cstdint>

#include "common/convert.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/match_arguments.h"
#include "host/memory.h"
#include "host/threads.h"
#include "payoff/match_payoff.h"

namespace {

enum { IN_MATCHES, IN_DS, IN_DM, IN_SIGMA, IN_SDESCR, IN_MDESCR, IN_MIN_DIST, IN_COUNT };
enum { OUT_S, OUT_COUNT };

const char* const usage = "Usage: S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist).";

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("pairloom", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);
    const mxArray* matches = entry.argument(IN_MATCHES);
    const mxArray* DS = entry.argument(IN_DS);
    const mxArray* DM = entry.argument(IN_DM);
    const mxArray* Sdescr = entry.argument(IN_SDESCR);
    const mxArray* Mdescr = entry.argument(IN_MDESCR);

    const match_sizes sizes = read_match_sizes(entry, matches, DS, DM);
    host_print("%d candidate matches in total.\n", sizes.N);
    host_print("%d scene samples.\n", sizes.nS);
    host_print("%d model samples.\n", sizes.nM);
    host_print("Descriptors have %d dimensions.\n", narrow_to_int32(host_rows(Sdescr)));

    // The descriptors enter only these checks and the report.
    if (host_rows(Sdescr) != host_rows(Mdescr)) {
        entry.fail("descriptorDims", "The input descriptors must have the same dimensionality.");
    }
    // nS and nM are compared sign-extended, as the host sizes are 64-bit.
    if (host_cols(Sdescr) != static_cast<std::uint64_t>(static_cast<std::int64_t>(sizes.nS))) {
        entry.fail("sceneDescriptors", "Please provide a descriptor for each scene point.");
    }
    if (host_cols(Mdescr) != static_cast<std::uint64_t>(static_cast<std::int64_t>(sizes.nM))) {
        entry.fail("modelDescriptors", "Please provide a descriptor for each model point.");
    }
    check_match_arrays(entry, sizes, matches, DS, DM, entry.argument(IN_SIGMA), entry.argument(IN_MIN_DIST));
    check_match_extent(entry, sizes, matches, DS, DM);
    const int threads = host_thread_count(entry);

    const double sigma = host_first_double(entry.argument(IN_SIGMA));
    const double min_dist = host_first_double(entry.argument(IN_MIN_DIST));
    host_print("Variance: %.2e\n", ((sigma + sigma) * sigma) * 0.5);
    host_print("Minimum distance among matches: %.3f\n", min_dist);

    // S is tried before it is made, so that a call it does not fit ends
    // with the full report and an identified error.
    const std::int32_t N = sizes.N;
    const std::uint64_t n64 = static_cast<std::uint64_t>(N);
    host_memory_check memory(entry);
    memory.need("S", n64, n64);
    memory.release();
    const double* match_data = mxGetPr(matches);
    warn_about_duplicates(entry, match_data, N);

    mxArray* outputs[OUT_COUNT] = {nullptr};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the payoff builder's work space does not fit.",
                  [&](stop_poll* poll) {
                      // The builder writes every entry: an uninitialized S
                      // spares the zeroing (and, in the Octave-native
                      // plug-in, the host's copy of the result). Split over
                      // the threads, S the same bit for bit.
                      outputs[OUT_S] = mxCreateUninitNumericMatrix(N, N, mxDOUBLE_CLASS, mxREAL);
                      build_match_payoff(match_data, mxGetPr(DS), mxGetPr(DM), sigma, min_dist, N, sizes.nS,
                                         sizes.nM, mxGetPr(outputs[OUT_S]), threads, poll);
                      return host_done();
                  });
}
