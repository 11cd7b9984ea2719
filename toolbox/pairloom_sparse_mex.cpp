// pairloom_sparse: the payoff of candidate matches, straight into the
// sparse payoff layout.
//
//   [A_rows, A_cols, A_vals, A_cols_lookup] =
//       pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, threshold, max_dist)
//   [...] = pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, 'Threshold', t, 'MaxDist', d)
//
// Checks the call as pairloom checks the arguments they share, then has
// build_sparse_match_payoff count the stored entries, create the four
// outputs once their size is known and fill them. Prints nothing.
// Duplicate matches get a warning (results unchanged); a layout that
// would pass the int32 limit or does not fit in memory ends the call with
// an identified error naming the size, and Ctrl-C stops the build, all
// leaving nothing behind. The threads: TAVRIN_THREADS, else every core.
#include <cstdint>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/layout_outputs.h"
#include "host/match_arguments.h"
#include "host/threads.h"
#include "host/threshold.h"
#include "payoff/sparse_match_payoff.h"

namespace {

enum { IN_MATCHES, IN_DS, IN_DM, IN_SIGMA, IN_MIN_DIST, IN_THRESHOLD, IN_MAX_DIST, IN_COUNT };
enum { OUT_COUNT = host_layout_outputs::COUNT };
const int required_inputs = IN_THRESHOLD;
const host_option options[] = {{"Threshold", IN_THRESHOLD}, {"MaxDist", IN_MAX_DIST}};

const char* const usage =
    "Usage: [A_rows, A_cols, A_vals, A_cols_lookup] = pairloom_sparse(candidate_matches, DS, DM, sigma, min_dist, "
    "threshold, max_dist).";

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call ---
    host_entry entry("pairloom_sparse", nlhs, plhs, nrhs, prhs);
    entry.take_positional(required_inputs, IN_COUNT, options, 2, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);
    const mxArray* matches = entry.argument(IN_MATCHES);
    const mxArray* DS = entry.argument(IN_DS);
    const mxArray* DM = entry.argument(IN_DM);
    // Left out or [] for the defaults.
    const mxArray* threshold_given = entry.optional(IN_THRESHOLD);
    const mxArray* max_dist_given = entry.optional(IN_MAX_DIST);

    // --- shapes, classes and sizes, as pairloom checks them ---
    const match_sizes sizes = read_match_sizes(entry, matches, DS, DM);
    check_match_arrays(entry, sizes, matches, DS, DM, entry.argument(IN_SIGMA), entry.argument(IN_MIN_DIST));
    check_threshold_class(entry, threshold_given);
    if (max_dist_given != nullptr) {
        entry.require_double_scalar(max_dist_given, "invalidMaxDist", "max_dist must be a real double scalar.");
    }
    check_match_extent(entry, sizes, matches, DS, DM);

    // --- values ---
    const double* match_data = mxGetPr(matches);
    const double sigma = host_first_double(entry.argument(IN_SIGMA));
    const double min_dist = host_first_double(entry.argument(IN_MIN_DIST));
    const double threshold = threshold_value(entry, threshold_given);
    const double max_dist = max_dist_given == nullptr ? __builtin_inf() : host_first_double(max_dist_given);
    const int threads = host_thread_count(entry);
    warn_about_duplicates(entry, match_data, sizes.N);

    // --- the layout ---
    host_layout_outputs maker;
    maker.columns = sizes.N;
    const char* out_of_memory = "out of memory: the sparse payoff builder's work space does not fit.";
    host_end_call(entry, maker.outputs, OUT_COUNT, out_of_memory, [&](stop_poll* poll) {
        const sparse_build_result built =
            build_sparse_match_payoff(match_data, mxGetPr(DS), mxGetPr(DM), sigma, min_dist, threshold, max_dist,
                                      sizes.N, sizes.nS, sizes.nM, maker.sink(), threads, poll);
        return maker.outcome(built, "tooManyEntries",
                             "The layout would hold more than 2147483647 stored entries, the most its int32 "
                             "positions can index: raise threshold or lower max_dist.");
    });
}
