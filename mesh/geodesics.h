// Geodesic distances on a checked triangle mesh, from source vertices to
// every vertex, in O(nV + nF) memory.
//
// Fast marching with unfolding: vertices are made final in increasing
// distance (Dijkstra's order over a heap); a final vertex offers each
// neighbour the straight path, unfolded into the plane of the triangle they
// share, from the source of the wavefront that reaches the triangle's two
// final corners (placed from their two distances), or the path along the
// edge when the straight one leaves the triangle. One relaxation pass in
// the same order then lets each vertex take a shorter path through a
// neighbour made final after it, also from a source placed across a strip
// of two triangles (by the far corner of the triangle beyond the opposite
// edge), which catches the paths a single triangle's placement misses.
// The distances are exact (to rounding) on flat meshes and on developable
// ones (a rolled sheet); on curved ones their mean error against exact
// geodesics stays under 1 % (doc/geodesics.md: 0.1-0.8 % on scanned
// meshes, where the heat method's is 1-4 %).
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "mesh/mesh_check.h"

class geodesic_solver {
public:
    // Precomputes each triangle's edge lengths and corners unfolded into
    // its plane, and the triangles around each vertex, for `mesh` (which
    // must outlive the solver). Throws std::bad_alloc.
    void build(const triangle_mesh& mesh);

    // The distance from each vertex to the nearest of the `count` sources
    // (0-based, in range, count >= 1) into out[0..nV-1]: the least of the
    // sources' fields, each solved on its own. Const and using no shared
    // scratch: several threads may call it at once, and each call computes
    // its doubles the same way. Throws std::bad_alloc.
    void distances(const std::int64_t* sources, std::int64_t count, double* out) const;

    // The distances from one source, marched only where they fall below
    // bound (nV values): a vertex whose distance would reach its bound is
    // neither made final nor marched through, and keeps infinity, so that
    // the work is that of the region the source is nearest to. Exact
    // wherever the unbounded march reaches a vertex only through vertices
    // within their bounds (else a little longer). Throws std::bad_alloc.
    void bounded_distances(std::int64_t source, const double* bound, double* out) const;

    // The distances from one source to `count` target vertices (out: count
    // values, in the targets' order), marched only until every target is
    // final and three longest edges beyond the last: far enough that every
    // vertex the targets' relaxation reads has its whole-field value, so
    // the doubles are those of distances() at the targets. The work is
    // that of the ball the targets need. Throws std::bad_alloc.
    void distances_to(std::int64_t source, const std::int64_t* targets, std::int64_t count, double* out) const;

    std::int64_t vertices() const { return mesh_ ? mesh_->nV : 0; }

private:
    // The distances from one source (the mesh's index) into out in the
    // solver's order (bound, in the mesh's order, null: everywhere), the march
    // ending once every flagged vertex (wanted non-null, `wanted_count`
    // flags set) is final and the heap has passed the last one's distance
    // by three longest edges.
    void field(std::int64_t source, const double* bound, double* out, const char* wanted = nullptr,
               std::int64_t wanted_count = 0) const;
    // The shortest path to vertex i across the triangles around it, from
    // the distances of its reached neighbours, if shorter than out[i].
    void relax(double* out, const char* reached, std::int64_t i) const;
    // The path to corner r of face f from its other two corners' distances.
    double unfold(std::int64_t f, int r, double dj, double dk) const;

    // The path to corner r of face f from a source placed by the corner of
    // the face across its opposite edge and one of that edge's ends.
    double unfold_strip(std::int64_t f, int r, const double* out, const char* reached) const;

    const triangle_mesh* mesh_ = nullptr;
    // The solver's own order of the vertices (breadth-first from vertex 0,
    // for locality) and of the faces (by their first vertex in it): a
    // vertex's index in it and back; each face's corners in it, in the
    // face's own order. Paths are compared, and equal ones decided, as in
    // the mesh's order, so the doubles are the same as without it.
    std::vector<std::int64_t> new_of_, ext_of_, faces_;
    // Per face: the length of the edge opposite each corner (3 doubles), and
    // each corner in the plane with the next corner at the origin and the
    // one after on the positive x axis (x, y: 6 doubles).
    std::vector<double> length_, plane_;
    double longest_ = 0;  // the longest edge
    // Per face corner: the corner w of the face across its opposite edge as
    // 3 g + corner (-1 on a boundary or an edge of more faces), and w
    // unfolded into the corner's plane (x, y: 6 doubles per face).
    std::vector<std::int64_t> across_;
    std::vector<double> strip_;
    std::vector<std::int64_t> ring_start_, ring_;  // the faces around each vertex (CSR, in the mesh's face order)
};

// Column c of out (nV-by-count, column-major) gets the distances from
// sources[c] alone. Sources are split over up to `threads` threads, each
// solved the same way, so every thread count gives the same doubles; the
// poll is asked between sources. False when the poll stopped it (out is
// then partly written). Throws std::bad_alloc.
bool geodesic_columns(const geodesic_solver& solver, const std::int64_t* sources, std::int64_t count, int threads,
                      stop_poll* poll, double* out);
