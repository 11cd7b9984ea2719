// One mesh as the correspondence uses it: checked, with its geodesic
// solver, samples and signatures from the mesh core (mesh/). Internal to
// the deform library.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/stop_poll.h"
#include "deform/correspond.h"
#include "deform/dense_map.h"
#include "mesh/coarse.h"
#include "mesh/mesh_check.h"
#include "mesh/samples.h"

class geodesic_solver;

enum class surface_fault { none, too_few, factorization, eigen, stopped };

class deform_surface {
public:
    deform_surface();
    ~deform_surface();

    // Checks the mesh (one component, base as the host counts faces).
    // Throws std::bad_alloc.
    mesh_report read(const mesh_input& in, int base);

    const triangle_mesh& mesh() const { return mesh_; }
    double area() const { return area_; }

    // The geodesic solver's factorization (false when it fails); then the
    // distances from one vertex to every vertex (out: nV), and from each of
    // several (out: nV-by-count, column-major; threads as
    // geodesic_columns: the same doubles for every count; false when poll
    // stopped). Throw std::bad_alloc.
    bool prepare_geodesics();
    void distances(std::int64_t source, double* out) const;
    bool columns(const std::vector<std::int64_t>& sources, int threads, stop_poll* poll, double* out) const;

    // The vertices next to each vertex (deform/dense_map.h).
    const vertex_neighbours& edges() const { return edges_; }

    // k farthest-point samples and their k-by-k geodesic matrix
    // (mesh/samples.h), in steps another core's tasks can interleave: the
    // choice of the k samples (one thread; false when poll stopped), then each of
    // its k - 1 matrix rows (mesh/samples.h's sample_matrix_row, into D:
    // k-by-k, zeroed). On a mesh much finer than the samples need
    // (mesh/coarse.h's coarse_rings), the choice also builds a coarser mesh
    // over the samples and every few vertices, and the rows are marched on
    // it: a fraction of the work, within a few tenths of a percent of the
    // fine mesh's distances (doc/geodesics.md).
    bool choose_samples(std::int64_t k, sample_choice* choice, stop_poll* poll);
    void sample_row(const sample_choice& choice, std::int64_t p, double* D) const;

    // The signature of every vertex: scales values per vertex, vertex v's
    // at out + v * scales.
    // poll is asked before every solve of the eigensolver.
    surface_fault signatures(signature_kind kind, std::int64_t eigenpairs, std::int64_t scales,
                             std::vector<double>* out, stop_poll* poll) const;

private:
    triangle_mesh mesh_;
    double area_ = 0;
    vertex_neighbours edges_;
    std::unique_ptr<geodesic_solver> solver_;
    // The coarser mesh of the samples' rows and its solver (none when
    // coarse_solver_ is null), and the samples' choice as its vertices.
    coarse_mesh coarse_;
    std::unique_ptr<geodesic_solver> coarse_solver_;
    sample_choice coarse_choice_;
};
