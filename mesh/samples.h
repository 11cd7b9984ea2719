// Farthest-point sampling of a mesh's vertices by geodesic distance.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "mesh/geodesics.h"

// k samples (1 <= k <= nV) spread over the mesh: the first is the vertex
// geodesically farthest from vertex 0 (ties: the lowest index), each next
// one the vertex farthest from all samples so far (ties: the lowest index).
// Each new sample's distances are marched only where they fall below the
// distance to the samples so far (geodesic_solver::bounded_distances), so
// choosing all k costs about as much as a few whole distance fields.
// samples gets the k vertices (0-based); D the k-by-k matrix (column-major)
// of their geodesic distances, each sample's whole field solved on its
// own, split over up to `threads` threads (the same doubles for every
// count), and symmetrized as (D + D') / 2 with a zero diagonal; radius
// (when not null) the covering radius: the largest distance of a vertex to
// its nearest sample, as the choice measured it. The poll is asked between
// samples. False when it stopped. Throws std::bad_alloc.
bool farthest_point_samples(const geodesic_solver& solver, std::int64_t k, int threads, stop_poll* poll,
                            std::vector<std::int64_t>* samples, std::vector<double>* D, double* radius);
