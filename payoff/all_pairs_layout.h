// The sparse layout of the payoff from coordinates by the all-pairs visit
// of build_sparse_match_payoff (every pair of matches, strip by strip),
// each distance computed by row_distance where the DS builder reads it.
// Internal to the payoff library: build_sparse_coordinate_payoff
// (payoff/coordinate_payoff.h) calls it when max_dist bounds nothing.
#pragma once

#include <cstdint>

#include "common/layout_sink.h"
#include "common/stop_poll.h"

sparse_build_result all_pairs_coordinate_layout(const double* candidate_matches, const double* P, const double* Q,
                                                std::int32_t d, double sigma, double min_dist, double threshold,
                                                double max_dist, std::int32_t N, std::int32_t nS, std::int32_t nM,
                                                sparse_layout_sink sink, int threads, stop_poll* poll);
