// A coarser mesh over a subset of a fine mesh's vertices, on which the
// geodesic distances between a few samples cost a fraction of the fine
// mesh's marches: the samples' distance matrix of a mesh much finer than
// the samples' spacing needs.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh/mesh_check.h"

struct coarse_mesh {
    std::vector<double> V;              // nC-by-3, column-major: the seeds' coordinates
    triangle_mesh mesh;                 // over V (mesh.V points into it: do not copy, move only)
    std::vector<std::int64_t> vertex;   // the fine vertex of each coarse vertex
};

// The coarse vertices (seeds): the `count` vertices of keep first (coarse
// 0..count-1, distinct, in range), then every fine vertex, ascending, that
// lies more than `rings` edges from every seed so far. Each fine vertex
// joins the seed nearest over the edges (Dijkstra by edge length; ties:
// the lower seed), and every fine triangle whose three corners join three
// different seeds gives the coarse triangle of those seeds (once per
// three, in the first such triangle's orientation); triangles on an edge of
// more than two, or with an edge of zero length, are left out. False (out
// unspecified) when a kept vertex is kept twice or lies apart from the
// first kept one on the coarse mesh: the caller then uses the fine mesh.
// Throws std::bad_alloc.
bool coarsen_mesh(const triangle_mesh& fine, const std::int64_t* keep, std::int64_t count, int rings,
                  coarse_mesh* out);

// The rings of coarsen_mesh for a mesh of nV vertices: floor(sqrt(nV /
// 20000)) from 2 on (80000 vertices), else 0: the mesh is used as it is.
int coarse_rings(std::int64_t nV);
