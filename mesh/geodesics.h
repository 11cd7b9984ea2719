// Geodesic distances on a checked triangle mesh, from source vertices to
// every vertex, in O(nV + nF) memory per source set.
//
// The heat method (Crane, Weischedel and Wardetzky 2013) with time step
// t = h^2 (h: the mean edge length), over two sparse Cholesky factorizations
// made once per mesh: heat flow (M + t L) u = delta, the unit field
// X = -grad u / |grad u|, and the Poisson problem L phi = -div X. Its
// distances are smooth but carry a few per cent of error on irregular
// triangulations (smoothing near the source, the cotangent weights of
// obtuse triangles). So phi serves as the order of one upwind sweep: each
// vertex, taken in increasing phi, gets the shortest of the unfolded
// straight paths across its triangles whose other corners were swept
// before it (the source of the wavefront placed in the triangle's plane
// from the two corners' distances), or of a path along an edge; then
// relaxation lets a vertex take a shorter path through a neighbour swept
// after it, revisiting the neighbours of each vertex whose distance fell
// until none falls. The sweep is exact on a flat mesh
// and on developable ones (a rolled sheet); see doc/geodesics.md for the
// error against exact geodesics.
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/SparseCholesky>

#include "common/stop_poll.h"
#include "mesh/mesh_check.h"

class geodesic_solver {
public:
    // Factors the two systems of `mesh` (which must outlive the solver).
    // False when a factorization fails (a mesh too degenerate for it).
    // Throws std::bad_alloc.
    bool build(const triangle_mesh& mesh);

    // The distance from each vertex to the nearest of the `count` sources
    // (0-based, in range, count >= 1) into out[0..nV-1]: the least of the
    // sources' fields, each solved on its own. Const and using no
    // shared scratch: several threads may call it at once, and each call
    // computes its doubles the same way. Throws std::bad_alloc.
    void distances(const std::int64_t* sources, std::int64_t count, double* out) const;

    std::int64_t vertices() const { return mesh_ ? mesh_->nV : 0; }
    double time_step() const { return t_; }

private:
    // Vertex i's shortest path through its neighbours' distances; true
    // when it fell by more than rounding.
    bool relax(double* out, std::int64_t* origin, std::int64_t i) const;
    // The distances from one source.
    void field(std::int64_t source, double* out) const;

    const triangle_mesh* mesh_ = nullptr;
    double t_ = 0;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> heat_, poisson_;
    std::vector<double> gradient_;  // per face, per corner: (N x e_c) / (2A), 9 doubles a face
    std::vector<double> cotangent_; // per face: the three corner cotangents
    std::vector<std::int64_t> ring_start_, ring_; // the faces around each vertex (CSR)
};

// Column c of out (nV-by-count, column-major) gets the distances from
// sources[c] alone. Sources are split over up to `threads` threads, each
// solved the same way, so every thread count gives the same doubles; the
// poll is asked between sources. False when the poll stopped it (out is
// then partly written). Throws std::bad_alloc.
bool geodesic_columns(const geodesic_solver& solver, const std::int64_t* sources, std::int64_t count, int threads,
                      stop_poll* poll, double* out);
