// The stored pairs of the registration's sparse payoff where max_dist cuts
// pairs, found through point grids (geometry/point_grid.h) over the scene
// and over the model samples, with cells of at least max_dist: a pair of
// matches within max_dist on both sides has its scene samples in adjacent
// scene cells and its model samples in adjacent model cells, so only
// such pairs are visited, cell by cell of the scene. Every pair is kept or
// dropped by payoff/pair_rule.h's tests on payoff/pair_distances.h's
// distances, as the all-pairs visit does, so the runs are the same.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"
#include "match/pair_runs.h"
#include "match/values.h"
#include "payoff/pair_rule.h"

struct local_pair_rule {
    double min_dist, max_dist, neg_sigma;
    pair_rule::stored_payoff stored;
};

// Whether the grids serve these clouds: coordinates (d >= 1), all finite.
bool local_pairs_apply(const point_clouds& points);

// The runs of the N matches (0-based samples s[k], m[k]) into *out; false
// when poll stopped the search, or too many entries ended it (out->too_many()).
// The runs are the same for every thread count. Throws std::bad_alloc.
bool find_local_pairs(const point_clouds& points, const std::int32_t* s, const std::int32_t* m, std::int64_t N,
                      const local_pair_rule& rule, int threads, stop_poll* poll, pair_runs* out);
