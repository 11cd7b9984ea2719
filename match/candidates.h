// Candidate matches by descriptors: the k nearest scene descriptors of
// each model descriptor, with a ratio test and a mutual test.
//
// Distances follow common/point_distance.h (from coordinate differences,
// rescaled where the squares overflow or underflow), so they hold far from
// the origin and at any magnitude; neighbours are ranked by that distance,
// ties by the lower index. A pure routine on plain arrays: it checks
// nothing and reports nothing.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

// The k nearest base descriptors of each query descriptor. queries is
// D-by-nQ and base D-by-nB, column-major (descriptor q at queries + q*D).
// For query q and rank j = 0..k-1: index[q*k + j] the 0-based base column,
// dist[q*k + j] its point_distance, ascending, ties by index; next[q] the
// distance of neighbour k + 1 (+Inf when nB <= k). k must lie in 1..nB.
// Queries are taken in blocks of rows (1 to 64) at a time; the results do
// not depend on it, nor on threads. Memory besides the outputs: a
// copy of base and k + 1 neighbours per query of a block, per thread.
// Returns false when poll stopped the run (the outputs are then partly
// written). Throws std::bad_alloc when its scratch space cannot be had.
bool nearest_descriptors(const double* queries, std::int64_t nQ, const double* base, std::int64_t nB, int D,
                         std::int64_t k, std::int64_t rows, std::int64_t* index, double* dist, double* next,
                         int threads = 1, stop_poll* poll = nullptr);

// Whether the scan may use the processor's AVX units where it has them
// (default true). Both versions give the same doubles; tests turn it off
// to compare them.
extern bool candidate_scan_avx;

// The same scan giving also, for each base column b, its kb nearest
// queries (kb in 1..nQ): back_index[b*kb + j], ranked as above. Takes
// 24 kb bytes per base column per thread more.
bool nearest_descriptors_both_ways(const double* queries, std::int64_t nQ, const double* base, std::int64_t nB,
                                   int D, std::int64_t k, std::int64_t rows, std::int64_t* index, double* dist,
                                   double* next, std::int64_t kb, std::int64_t* back_index, int threads = 1,
                                   stop_poll* poll = nullptr);

struct candidate_options {
    std::int64_t k = 1;          // neighbours per model sample, >= 1 (above nS: all nS)
    bool mutual = false;         // keep (s, m) only when m is among the k nearest model samples of s
    double ratio = 1.0;          // in (0, 1]: keep neighbour j when dist < ratio * dist of neighbour k + 1
    std::int64_t block = 4194304;  // the most neighbour distances held at once (>= 1)
};

// The candidate list of Sdescr (D-by-nS) and Mdescr (D-by-nM): for each
// model sample m in turn, its min(k, nS) nearest scene samples by
// distance (ties by scene sample), less those the ratio test (ratio < 1
// and k < nS) or the mutual test drops (one scan serves both directions). Writes pair p as scene[p],
// model[p] (0-based) and dist[p]; the arrays must hold min(k, nS) * nM
// entries. Returns the number of pairs, or -1 when poll stopped the run.
// With nS or nM 0 the list is empty. Throws std::bad_alloc when its scratch
// space cannot be had (16 k + 8 bytes per model sample, with the mutual
// test 8 k per scene sample and 24 k per scene sample and thread, and a copy
// of the descriptors searched), or
// when those sizes pass 2^63 bytes.
std::int64_t find_candidates(const double* Sdescr, std::int64_t nS, const double* Mdescr, std::int64_t nM, int D,
                             const candidate_options& options, std::int64_t* scene, std::int64_t* model,
                             double* dist, int threads = 1, stop_poll* poll = nullptr);
