// pairloom_sparse: the payoff of candidate matches, straight into the
// sparse payoff layout.
//
//   [A_rows, A_cols, A_vals, A_cols_lookup] =
//       pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, threshold, max_dist)
//
// Checks the call as pairloom checks the arguments they share, then has
// build_sparse_match_payoff count the stored entries, create the four
// outputs once their size is known and fill them. Prints nothing.
// Duplicate matches get a warning (results unchanged); a layout that
// would pass the int32 limit or does not fit in memory ends the call with
// an identified error naming the size, and Ctrl-C stops the build, all
// leaving nothing behind. The threads: TAVRIN_THREADS, else every core.
#include <cstdint>
#include <cstdio>
#include <new>

#include "common/convert.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "host/layout_outputs.h"
#include "host/memory.h"
#include "host/threads.h"
#include "host/match_arguments.h"
#include "payoff/sparse_match_payoff.h"

namespace {

enum { IN_MATCHES, IN_DS, IN_DM, IN_SIGMA, IN_MIN_DIST, IN_THRESHOLD, IN_MAX_DIST, IN_COUNT };
enum { OUT_COUNT = host_layout_outputs::COUNT };
const int required_inputs = IN_THRESHOLD;

// Largest count a 32-bit signed size can hold.
const std::uint64_t max_count = 2147483647u;

// True for an argument left out, or given as an empty double array ([]).
bool is_default(int nrhs, const mxArray* prhs[], int position)
{
    return position >= nrhs || (host_is_real_double(prhs[position]) && host_numel(prhs[position]) == 0);
}

// Fails with id and message unless a is a real, full double scalar.
void check_double_scalar(const mxArray* a, const char* id, const char* message)
{
    if (!host_is_real_double(a) || host_numel(a) != 1) host_fail(id, message);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call ---
    if (nrhs < required_inputs || nrhs > IN_COUNT || nlhs > OUT_COUNT) {
        host_fail("pairloom_sparse:usage",
                  "Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = pairloom_sparse(candidate_matches, DS, DM, "
                  "sigma, min_dist, threshold, max_dist).");
    }
    const mxArray* matches = prhs[IN_MATCHES];
    const mxArray* DS = prhs[IN_DS];
    const mxArray* DM = prhs[IN_DM];

    // --- shapes, classes and sizes, as pairloom checks them ---
    if (narrow_to_int32(host_rows(matches)) != 2) {
        host_fail("pairloom_sparse:matchRows",
                  "It seems like you only have two candidate matches. Please try to transpose the input matrix");
    }
    const std::int32_t N = narrow_to_int32(host_cols(matches));
    const std::int32_t nS = narrow_to_int32(host_rows(DS));
    const std::int32_t nM = narrow_to_int32(host_rows(DM));
    if (nS != narrow_to_int32(host_cols(DS)) || nM != narrow_to_int32(host_cols(DM))) {
        host_fail("pairloom_sparse:notSquare", "The input distance matrices must be square.");
    }
    host_check_real_double(matches, "pairloom_sparse:invalidMatches",
                           "candidate_matches must be a real, full double matrix.");
    host_check_real_double(DS, "pairloom_sparse:invalidDS", "DS must be a real, full double matrix.");
    host_check_real_double(DM, "pairloom_sparse:invalidDM", "DM must be a real, full double matrix.");
    host_check_scalar(prhs[IN_SIGMA], "pairloom_sparse:invalidSigma", "sigma must be a non-empty real double.");
    host_check_scalar(prhs[IN_MIN_DIST], "pairloom_sparse:invalidMinDist",
                      "min_dist must be a non-empty real double.");
    const char* threshold_message = "threshold must be a real, non-negative, non-NaN double scalar.";
    const bool default_threshold = is_default(nrhs, prhs, IN_THRESHOLD);
    if (!default_threshold) {
        check_double_scalar(prhs[IN_THRESHOLD], "pairloom_sparse:invalidThreshold", threshold_message);
    }
    const bool default_max_dist = is_default(nrhs, prhs, IN_MAX_DIST);
    if (!default_max_dist) {
        check_double_scalar(prhs[IN_MAX_DIST], "pairloom_sparse:invalidMaxDist",
                            "max_dist must be a real double scalar.");
    }
    // Sizes must fit the 32-bit counts; below that, the full and the
    // narrowed sizes agree, so the checks above held at full width.
    if (host_cols(matches) > max_count || host_rows(DS) > max_count || host_cols(DS) > max_count ||
        host_rows(DM) > max_count || host_cols(DM) > max_count) {
        host_fail("pairloom_sparse:tooLarge",
                  "candidate_matches, DS and DM must each have fewer than 2^31 columns and rows.");
    }

    // --- values ---
    const double* match_data = mxGetPr(matches);
    check_samples(match_data, N, nS, nM, "pairloom_sparse:sceneSample", "pairloom_sparse:modelSample");
    const double sigma = host_first_double(prhs[IN_SIGMA]);
    const double min_dist = host_first_double(prhs[IN_MIN_DIST]);
    const double threshold = default_threshold ? 0.0 : host_first_double(prhs[IN_THRESHOLD]);
    if (threshold != threshold || threshold < 0) {
        host_fail("pairloom_sparse:invalidThreshold", threshold_message);
    }
    const double max_dist = default_max_dist ? __builtin_inf() : host_first_double(prhs[IN_MAX_DIST]);
    const int threads = host_thread_count("pairloom_sparse:invalidThreads");
    warn_about_duplicates(match_data, N, "pairloom_sparse:duplicateMatches");

    // --- the layout ---
    host_layout_outputs maker;
    maker.columns = N;
    host_interrupt interrupt;
    sparse_build_result built{sparse_build_status::done, 0};
    bool out_of_memory = false;
    try {
        built = build_sparse_match_payoff(match_data, mxGetPr(DS), mxGetPr(DM), sigma, min_dist, threshold, max_dist,
                                          N, nS, nM, maker.sink(), threads, interrupt.poll());
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (interrupt.stopped()) {
        host_release(maker.outputs, OUT_COUNT);
        interrupt.end("pairloom_sparse:interrupted");
    }
    if (out_of_memory) {
        host_release(maker.outputs, OUT_COUNT);
        host_fail("pairloom_sparse:outOfMemory",
                  "out of memory: the sparse payoff builder's work space does not fit.");
    }
    if (built.status == sparse_build_status::too_many_entries) {
        host_fail("pairloom_sparse:tooManyEntries",
                  "The layout would hold more than 2147483647 stored entries, the most its int32 positions can "
                  "index: raise threshold or lower max_dist.");
    }
    if (built.status == sparse_build_status::declined) maker.fail_declined("pairloom_sparse:outOfMemory");
    host_hand_over(nlhs, plhs, maker.outputs, OUT_COUNT);
}
