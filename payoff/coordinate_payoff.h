// The payoff of candidate matches from the coordinates of the samples
// instead of their distance matrices: the same payoffs as
// build_match_payoff and build_sparse_match_payoff, each distance computed
// when a pair needs it, so that memory grows with the samples rather than
// with their squares. Pure routines on plain arrays: they check nothing and
// report nothing.
//
// Common arguments:
//   candidate_matches: 2*N doubles, as for build_match_payoff (1-based
//     sample numbers, truncated toward zero; they must name samples).
//   P: nS-by-d scene coordinates, Q: nM-by-d model coordinates, column by
//     column (coordinate k of sample i at P[i + k*nS]); d >= 0 (with d = 0
//     every distance is 0 and P, Q may be null).
//   The distance of two samples is row_distance (common/point_distance.h):
//   for matches p < q, DS(s_q, s_p) = row_distance(P, nS, d, s_q, s_p) and
//   DM(m_q, m_p) = row_distance(Q, nM, d, m_q, m_p). NaN coordinates give
//   NaN distances (which filter nothing), a repeated point distance 0.
//   threads, poll: as for the DS builders; the result is the same bit for
//   bit for every thread count.
//   "Bit for bit" holds for every value but the payload and sign of a NaN
//   that comes from two NaNs meeting (NaN coordinates of two kinds, or a
//   NaN distance and a NaN sigma): which one an operation passes on
//   follows the operand order of commutative operations, which the
//   compiler chooses in each inlined copy. Such an entry is NaN in both.
#pragma once

#include <cstdint>

#include "common/layout_sink.h"
#include "common/stop_poll.h"

// Fills the N-by-N payoff S (room for N*N doubles): bit for bit what
// build_match_payoff writes for the same candidate_matches, sigma,
// min_dist with the distance matrices of P and Q by the rule above.
// Its memory is S alone.
void build_coordinate_payoff(const double* candidate_matches, const double* P, const double* Q, std::int32_t d,
                             double sigma, double min_dist, std::int32_t N, std::int32_t nS, std::int32_t nM,
                             double* S, int threads = 1, stop_poll* poll = nullptr);

// Writes the layout that build_sparse_match_payoff writes for the same
// candidate_matches, sigma, min_dist, threshold, max_dist with the
// distance matrices of P and Q by the rule above, bit for bit (the same
// entries, rows ascending within each column, the same lookup and status).
//
// With max_dist < +Inf (finite or -Inf) it visits only the pairs of
// matches whose scene samples may lie within max_dist: a uniform grid over
// the matches' scene samples (cells of side at least max_dist, over the
// first three coordinates) gives each sample the samples of its own and
// the neighbouring cells, and a pair is kept or dropped by the very
// comparison row_distance(...) > max_dist the all-pairs visit makes.
// Samples with a NaN or infinite coordinate lie in no cell: their matches
// are paired with every match (a NaN distance filters nothing). Its work
// grows as N times the matches near each one, its memory besides the
// outputs is O(N) (the grid holds at most about 4 cells per sample), plus
// per thread the rows of one column.
// With max_dist = +Inf or NaN (no pair is cut) it visits every pair, as
// build_sparse_match_payoff does, with O(N) memory per thread.
//
// The result's status is the DS builder's; its entries the number stored,
// except with too_many_entries, where it is the count reached when the
// build gave up (above 2^31 - 1, not necessarily the DS builder's number).
// Throws std::bad_alloc when its scratch space cannot be had (before make
// is asked). With N <= 0 the layout has no entries and no columns.
//
// Example (P, Q column by column; M holds 1-based (scene, model) numbers):
//   struct out { std::vector<std::int32_t> rows, cols, lookup; std::vector<double> vals; } o;
//   o.lookup.resize(N);
//   sparse_layout_sink sink{[](void* c, std::int64_t nnz, std::int32_t** r, std::int32_t** k,
//                              double** v, std::int32_t** l) {
//       out& o = *static_cast<out*>(c);
//       o.rows.resize(nnz); o.cols.resize(nnz); o.vals.resize(nnz);
//       *r = o.rows.data(); *k = o.cols.data(); *v = o.vals.data(); *l = o.lookup.data();
//       return true;
//   }, &o};
//   sparse_build_result r = build_sparse_coordinate_payoff(M, P, Q, 3, sigma, min_dist, 1e-6,
//                                                          3 * spacing, N, nS, nM, sink, threads);
sparse_build_result build_sparse_coordinate_payoff(const double* candidate_matches, const double* P,
                                                   const double* Q, std::int32_t d, double sigma, double min_dist,
                                                   double threshold, double max_dist, std::int32_t N,
                                                   std::int32_t nS, std::int32_t nM, sparse_layout_sink sink,
                                                   int threads = 1, stop_poll* poll = nullptr);
