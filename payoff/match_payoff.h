// Payoff matrix of candidate matches between the samples of a scene and a
// model. A pure routine on plain arrays: it checks nothing, allocates
// nothing and reports nothing.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

// Fills the N-by-N payoff matrix S (column by column, entry (p, q) at
// p + q*N) of the N matches in candidate_matches.
//
// candidate_matches: 2*N doubles; match k has its 1-based scene sample
//   number at [2k] and its model sample number at [2k + 1]. A number names
//   the sample of its integer part (truncated toward zero).
// DS: nS*nS scene distances, DM: nM*nM model distances, column by column.
//   For matches p < q the distances used are the elements at row s_q,
//   column s_p (and m_q, m_p): the later match picks the row.
// sigma: coefficient of the squared distance difference in the exponent.
// min_dist: a pair whose scene or model distance is below it earns +0.0
//   (ordered comparison: NaN on either side filters nothing).
//
// Precondition: every sample number truncates into 1..nS (scene) or 1..nM
// (model), and S has room for N*N doubles. Positions are formed in 64 bits,
// so N, nS and nM may exceed 46340.
//
// Guarantees: every entry of S is written; S is symmetric bit for bit; the
// diagonal, conflicting pairs (sharing a scene or a model sample) and
// filtered pairs hold +0.0; every other pair holds
// exp((dS - dM)^2 * -sigma), one exp per unordered pair, NaN distances
// propagating. With N <= 0 nothing is written.
//
// threads (optional): the most threads to split the work over (values
// below 2: the calling thread alone; small problems stay there anyway).
// S is the same bit for bit for every count. Link Threads::Threads.
// poll (optional): asked on the calling thread every few milliseconds
// whether to stop; when it says so the build ends early with S partly
// written and poll->stopped set (see common/stop_poll.h).
void build_match_payoff(const double* candidate_matches, const double* DS, const double* DM,
                        double sigma, double min_dist, std::int32_t N, std::int32_t nS,
                        std::int32_t nM, double* S, int threads = 1, stop_poll* poll = nullptr);
