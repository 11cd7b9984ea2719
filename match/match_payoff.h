// The registration's payoff of its candidates, from the 0-based
// correspondences themselves: the N-by-N matrix, or its sparse layout
// (sparse/payoff_layout.h). The pair rule, exp(-sigma (dS - dM)^2) with its
// conflict, min_dist, max_dist and threshold tests, is payoff/pair_rule.h's
// and the distances payoff/pair_distances.h's, so both give bit for bit what
// build_match_payoff, build_coordinate_payoff, build_sparse_match_payoff
// and build_sparse_coordinate_payoff give for the same candidates (1-based
// there); only the schedule differs: each unordered pair is visited once,
// its two distances computed once, each output written once.
#pragma once

#include <cstdint>

#include "common/layout_sink.h"
#include "common/stop_poll.h"
#include "match/values.h"

// Where the payoff comes from: DS and DM (nS-by-nS and nM-by-nM, column by
// column) when given, else the points. candidates: naming samples of the
// clouds, fewer than 2^31, nS and nM below 2^31. threshold and max_dist are
// read by the sparse layout alone.
struct payoff_source {
    point_clouds points;
    const double* DS;
    const double* DM;
    correspondences candidates;
    double sigma;
    double min_dist;
    double threshold;
    double max_dist;
    int threads;
};

// Fills S (room for N*N doubles, N = candidates.N; nothing need be written
// before) with the payoff matrix, column by column: what
// build_match_payoff (or build_coordinate_payoff) writes, bit for bit.
// Every entry is written once; S is the same for every thread count. poll
// (optional) is asked every few milliseconds; when it stops the build, S is
// partly written and poll->stopped set.
void dense_match_payoff(const payoff_source& source, double* S, stop_poll* poll);

// Writes the sparse layout, bit for bit the one build_sparse_match_payoff
// (or build_sparse_coordinate_payoff) writes, and its status: the entries
// NaN or above the threshold, column by column, rows ascending, the lookup
// of each column (sized N by the sink's owner). With coordinates and a
// max_dist below +Inf the pairs are found through point grids over the
// scene and the model samples (geometry/point_grid.h): a pair is visited
// only where both its scene samples and its model samples lie in adjacent
// cells, so that the visits grow as the entries stored; otherwise every
// pair is visited. Each stored pair's value is written to its two entries
// once, from the pairs found, in order. With too_many_entries the count is
// the one reached when the build gave up. Throws std::bad_alloc when its
// scratch space cannot be had.
sparse_build_result sparse_match_payoff(const payoff_source& source, sparse_layout_sink sink, stop_poll* poll);
