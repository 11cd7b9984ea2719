// Farthest-point sampling of a mesh's vertices by geodesic distance.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "mesh/geodesics.h"

// The samples chosen and the order their matrix is filled in.
struct sample_choice {
    std::vector<std::int64_t> samples;   // the k vertices (0-based), in the order chosen
    std::vector<std::int64_t> rank;      // the samples (indices into samples) by distance from the first
    double radius = 0;                   // the covering radius
};

// k samples (1 <= k <= nV) spread over the mesh: the first is the vertex
// geodesically farthest from vertex 0 (ties: the lowest index), each next
// one the vertex farthest from all samples so far (ties: the lowest index).
// Each new sample's distances are marched only where they fall below the
// distance to the samples so far (geodesic_solver::bounded_distances), so
// choosing all k costs about as much as a few whole distance fields.
// rank: the samples by their distance from the first (ties: the lower
// index); radius: the largest distance of a vertex to its nearest sample,
// as the choice measured it. One thread; the poll is asked between
// samples. False when it stopped. Throws std::bad_alloc.
bool choose_samples(const geodesic_solver& solver, std::int64_t k, stop_poll* poll, sample_choice* choice);

// The matrix's pairs of the sample ranked p (0 <= p < k - 1) with those
// ranked after it, from the field of the one ranked p marched only as far
// as they need (geodesic_solver::distances_to: the whole field's doubles),
// written at both (a, b) and (b, a) of D (k-by-k, column-major, zeroed by
// the caller). Tasks of different p write disjoint entries, and k - 1 of
// them fill D: symmetric with a zero diagonal, about three quarters of
// the work of every sample's whole field. Throws std::bad_alloc.
void sample_matrix_row(const geodesic_solver& solver, const sample_choice& choice, std::int64_t p, double* D);

// choose_samples, then the k-by-k matrix D of the samples' geodesic
// distances from its k - 1 rows split over up to `threads` threads (the
// same doubles for every count); samples gets the k vertices, radius (when
// not null) the covering radius. False when the poll stopped it. Throws
// std::bad_alloc.
bool farthest_point_samples(const geodesic_solver& solver, std::int64_t k, int threads, stop_poll* poll,
                            std::vector<std::int64_t>* samples, std::vector<double>* D, double* radius);
