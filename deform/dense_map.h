// The dense map of a correspondence: every model vertex to a scene vertex,
// extended from anchor matches by geodesic consistency.
//
// Each anchor a joins scene vertex s_a to model vertex m_a; its distance
// fields on both meshes give every vertex K distances. Model vertex v goes
// to the scene vertex u of least mismatch
//   cost(u, v) = sum over anchors a of (dS_a(u) - dM_a(v))^2   (a ascending),
// searched by descent over the scene's edges (to the neighbour of least
// cost, the lower vertex among equals, while the cost falls) from two
// starts: the scene vertex of v's nearest anchor, and the image of the
// vertex v was reached from in a breadth-first walk of the model from the
// anchors; the lower end wins (the first on a tie). The walk, and so the
// result, is the same for every run; memory O(K (nS + nM)).
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"

// The vertices next to each vertex over the triangles' edges, ascending:
// those of v at index[offset[v]] .. index[offset[v + 1] - 1]. faces: 3 per
// triangle, 0-based, in range. Throws std::bad_alloc.
struct vertex_neighbours {
    std::vector<std::int64_t> offset, index;
};
vertex_neighbours neighbours_of(const std::vector<std::int64_t>& faces, std::int64_t nV);

// What the extension reads: fields vertex by vertex (vertex v's K values
// at field + v*K), the anchors' model vertices (the walk's sources) and
// scene vertices.
struct dense_map_input {
    const vertex_neighbours* scene;
    const vertex_neighbours* model;
    std::int64_t nS, nM;
    int K;
    const double* scene_field;
    const double* model_field;
    const std::int64_t* anchor_scene;
    const std::int64_t* anchor_model;
};

// Fills map (nM scene vertices) and cost (nM: sqrt(cost / K) of each).
// Returns false when poll stopped the run (outputs partly written).
// Throws std::bad_alloc.
bool extend_map(const dense_map_input& in, std::vector<std::int64_t>* map, std::vector<double>* cost,
                stop_poll* poll = nullptr);

// The point of each model vertex on a scene triangle around its scene
// vertex map[v]: over the triangles at map[v], the point (barycentric
// weights w >= 0 summing to 1) of least mismatch
//   sum over anchors a of (sum_c w_c dS_a(corner c) - dM_a(v))^2,
// the scene's fields taken as linear over each triangle (a small
// least-squares problem per triangle, on its edges where the interior
// minimum lies outside); the first triangle of equals. faces: the scene's
// (3 per triangle, 0-based); face (nM) and weights (3 nM, the corners in
// the face's order) are filled. Never worse than the vertex itself (a
// corner of each of its triangles). Throws std::bad_alloc.
void place_on_faces(const dense_map_input& in, const std::vector<std::int64_t>& faces,
                    const std::vector<std::int64_t>& map, std::vector<std::int64_t>* face,
                    std::vector<double>* weights);
