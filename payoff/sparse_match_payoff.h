// The payoff of candidate matches built straight into the sparse payoff
// layout (sparse/payoff_layout.h), without the N-by-N matrix. A pure
// routine on plain arrays: it checks nothing and reports nothing; the
// caller makes the output arrays once their size is known.
#pragma once

#include <cstdint>

#include "common/layout_sink.h"
#include "common/stop_poll.h"

// Writes the layout of the N-by-N payoff that build_match_payoff
// (payoff/match_payoff.h) would fill for the same candidate_matches, DS,
// DM, sigma, min_dist, N, nS, nM, with one more filter: a pair whose scene
// or model distance exceeds max_dist earns +0.0 too (tested after the
// min_dist test, ordered: NaN distances and a NaN max_dist filter nothing;
// max_dist = +Inf keeps the payoff as it is).
//
// The layout is bit for bit the one sparse_payoff_layout(S, threshold)
// makes of that payoff S: the entries S(i, j) that are NaN, or nonzero
// with |S(i, j)| > threshold, column by column (j = 0..N-1), rows
// ascending within each column, 0-based; rows[k], cols[k], vals[k] the
// k-th stored entry; lookup[j] the position of column j's first stored
// entry, and for an empty column the position where the next non-empty
// column's entries start, or nnz. The diagonal is never stored.
//
// Each unordered pair is visited twice: once to count the entries of each
// column, once to write them; exp is called for the pairs that are stored
// (and, while counting, for the few whose exponent lies within a factor e
// of threshold). The memory taken besides the outputs is O(N) per thread.
//
// threads: the most threads to split the work over (values below 2: the
// calling thread alone). The layout is the same bit for bit for every count.
// poll (optional): asked on the calling thread every few milliseconds.
//
// Precondition: the sample numbers name samples, as for build_match_payoff.
// Throws std::bad_alloc when its O(N) scratch space cannot be had (before
// make is asked). With N <= 0 the layout has no entries and no columns.
sparse_build_result build_sparse_match_payoff(const double* candidate_matches, const double* DS,
                                              const double* DM, double sigma, double min_dist,
                                              double threshold, double max_dist, std::int32_t N,
                                              std::int32_t nS, std::int32_t nM,
                                              sparse_layout_sink sink, int threads = 1,
                                              stop_poll* poll = nullptr);
