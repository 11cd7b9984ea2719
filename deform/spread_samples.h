// Samples spread over a mesh for the correspondence: farthest-point
// sampling by distances along the mesh's edges (Dijkstra), which spreads
// samples as well as geodesic distances would at a small part of their
// cost, so that the geodesic solves can then run for all samples at once,
// split over threads. Internal to the deform library; mesh/samples.h is the
// sampler by the geodesics themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "deform/dense_map.h"
#include "mesh/mesh_check.h"

// k vertices (1 <= k <= nV): the first the vertex farthest along the edges
// from vertex 0, each next the vertex farthest from the samples so far
// (ties: the lowest index; distances summed along each path in the order
// Dijkstra extends it, so the same mesh gives the same samples). Each
// sample's search stops where it no longer comes nearer than an earlier
// sample. Empty when poll stopped. Throws std::bad_alloc.
std::vector<std::int64_t> spread_samples(const triangle_mesh& mesh, const vertex_neighbours& edges, std::int64_t k,
                                         stop_poll* poll);
