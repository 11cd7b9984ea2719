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
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/convert.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "host/memory.h"
#include "host/threads.h"
#include "host/match_arguments.h"
#include "payoff/match_payoff.h"

namespace {

enum { IN_MATCHES, IN_DS, IN_DM, IN_SIGMA, IN_SDESCR, IN_MDESCR, IN_MIN_DIST, IN_COUNT };
enum { OUT_S, OUT_COUNT };

// Largest count a 32-bit signed size can hold.
const std::uint64_t max_count = 2147483647u;

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != IN_COUNT || nlhs > OUT_COUNT) {
        host_fail("pairloom:usage",
                  "Usage: S = pairloom(candidate_matches, DS, DM, sigma, Sdescr, Mdescr, min_dist).");
    }
    const mxArray* matches = prhs[IN_MATCHES];
    const mxArray* DS = prhs[IN_DS];
    const mxArray* DM = prhs[IN_DM];
    const mxArray* Sdescr = prhs[IN_SDESCR];
    const mxArray* Mdescr = prhs[IN_MDESCR];

    if (narrow_to_int32(host_rows(matches)) != 2) {
        host_fail("pairloom:matchRows",
                  "It seems like you only have two candidate matches. Please try to transpose the input matrix");
    }
    const std::int32_t N = narrow_to_int32(host_cols(matches));
    host_print("%d candidate matches in total.\n", N);
    const std::int32_t nS = narrow_to_int32(host_rows(DS));
    const std::int32_t nM = narrow_to_int32(host_rows(DM));
    host_print("%d scene samples.\n", nS);
    host_print("%d model samples.\n", nM);
    host_print("Descriptors have %d dimensions.\n", narrow_to_int32(host_rows(Sdescr)));

    if (host_rows(Sdescr) != host_rows(Mdescr)) {
        host_fail("pairloom:descriptorDims", "The input descriptors must have the same dimensionality.");
    }
    // nS and nM are compared sign-extended, as the host sizes are 64-bit.
    if (host_cols(Sdescr) != static_cast<std::uint64_t>(static_cast<std::int64_t>(nS))) {
        host_fail("pairloom:sceneDescriptors", "Please provide a descriptor for each scene point.");
    }
    if (host_cols(Mdescr) != static_cast<std::uint64_t>(static_cast<std::int64_t>(nM))) {
        host_fail("pairloom:modelDescriptors", "Please provide a descriptor for each model point.");
    }
    if (nS != narrow_to_int32(host_cols(DS)) || nM != narrow_to_int32(host_cols(DM))) {
        host_fail("pairloom:notSquare", "The input distance matrices must be square.");
    }

    // Classes, before any argument's data is read.
    host_check_real_double(matches, "pairloom:invalidMatches", "candidate_matches must be a real, full double matrix.");
    host_check_real_double(DS, "pairloom:invalidDS", "DS must be a real, full double matrix.");
    host_check_real_double(DM, "pairloom:invalidDM", "DM must be a real, full double matrix.");
    host_check_scalar(prhs[IN_SIGMA], "pairloom:invalidSigma", "sigma must be a non-empty real double.");
    host_check_scalar(prhs[IN_MIN_DIST], "pairloom:invalidMinDist", "min_dist must be a non-empty real double.");

    // Sizes must fit the 32-bit counts; below that, the full and the
    // narrowed sizes agree, so the checks above held at full width.
    if (host_cols(matches) > max_count || host_rows(DS) > max_count || host_cols(DS) > max_count ||
        host_rows(DM) > max_count || host_cols(DM) > max_count) {
        host_fail("pairloom:tooLarge",
                  "candidate_matches, DS and DM must each have fewer than 2^31 columns and rows.");
    }

    // Every sample number must name a sample: the core reads DS and DM there.
    const double* match_data = mxGetPr(matches);
    check_samples(match_data, N, nS, nM, "pairloom:sceneSample", "pairloom:modelSample");
    const int threads = host_thread_count("pairloom:invalidThreads");

    const double sigma = host_first_double(prhs[IN_SIGMA]);
    const double min_dist = host_first_double(prhs[IN_MIN_DIST]);
    host_print("Variance: %.2e\n", ((sigma + sigma) * sigma) * 0.5);
    host_print("Minimum distance among matches: %.3f\n", min_dist);

    // S is tried before it is made, so that a call it does not fit ends
    // with the full report and an identified error.
    const std::uint64_t n64 = static_cast<std::uint64_t>(N);
    host_memory_check memory("pairloom:outOfMemory");
    memory.need("S", n64, n64);
    memory.release();
    warn_about_duplicates(match_data, N, "pairloom:duplicateMatches");

    mxArray* outputs[OUT_COUNT] = {nullptr};
    // The builder writes every entry: an uninitialized S spares the zeroing
    // (and, in the Octave-native plug-in, the host's copy of the result).
    outputs[OUT_S] = mxCreateUninitNumericMatrix(N, N, mxDOUBLE_CLASS, mxREAL);
    double* S = mxGetPr(outputs[OUT_S]);

    host_interrupt interrupt;
    bool out_of_memory = false;
    try {
        // Split over the threads, S the same bit for bit; the poll lets
        // Ctrl-C end the build.
        build_match_payoff(match_data, mxGetPr(DS), mxGetPr(DM), sigma, min_dist, N, nS, nM, S, threads,
                           interrupt.poll());
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (interrupt.stopped()) {
        host_release(outputs, OUT_COUNT);
        interrupt.end("pairloom:interrupted");
    }
    if (out_of_memory) {
        host_release(outputs, OUT_COUNT);
        host_fail("pairloom:outOfMemory", "out of memory: the payoff builder's work space does not fit.");
    }
    host_hand_over(nlhs, plhs, outputs, OUT_COUNT);
}
