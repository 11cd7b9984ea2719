// Farthest-point sampling of a mesh's vertices by geodesic distance.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "mesh/geodesics.h"

// k samples (1 <= k <= nV) spread over the mesh: the first is the vertex
// geodesically farthest from vertex 0 (ties: the lowest index), each next
// one the vertex farthest from all samples so far (ties: the lowest index).
// samples gets the k vertices (0-based), D the k-by-k matrix (column-major)
// of their geodesic distances (symmetric, zero diagonal: D(a, b) is read
// off the field of whichever of a and b was chosen later, so that each
// sample's field is solved once), and radius (when not null) the covering radius: the largest
// distance of a vertex to its nearest sample. Sources are solved one after
// another; the poll is asked between them. False when it stopped.
// Throws std::bad_alloc.
bool farthest_point_samples(const geodesic_solver& solver, std::int64_t k, stop_poll* poll,
                            std::vector<std::int64_t>* samples, std::vector<double>* D, double* radius);
