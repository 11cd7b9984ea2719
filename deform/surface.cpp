// One mesh of the correspondence over the mesh core (see deform/surface.h).
#include "deform/surface.h"

#include <Eigen/Core>

#include "mesh/geodesics.h"
#include "mesh/laplacian.h"
#include "mesh/samples.h"
#include "mesh/spectrum.h"

// Holds one mesh and what is derived from it: area, neighbour lists, geodesic solver and, when
// worthwhile, a coarser mesh with its own solver. A successful read comes first, and signatures
// needs nothing more. The distance calls and choose_samples also need prepare_geodesics, which
// builds the solver on the mesh just read. choose_samples then settles which solver sample_row
// uses.
deform_surface::deform_surface() : solver_(std::make_unique<geodesic_solver>()) {}
// Defined here because unique_ptr needs the complete geodesic_solver to delete it, and the header
// only declares that class.
deform_surface::~deform_surface() = default;

mesh_report deform_surface::read(const mesh_input& in, int base)
{
    const mesh_report report = read_mesh(in.V, in.nV, in.F, in.nF, base, true, &mesh_);
    // On a fault the area and neighbour lists are not recomputed.
    if (report.fault != mesh_fault::none) return report;
    area_ = surface_area(mesh_);
    edges_ = neighbours_of(mesh_.faces, mesh_.nV);
    return report;
}

bool deform_surface::prepare_geodesics()
{
    solver_->build(mesh_);
    return true;
}

void deform_surface::distances(std::int64_t source, double* out) const { solver_->distances(&source, 1, out); }

bool deform_surface::columns(const std::vector<std::int64_t>& sources, int threads, stop_poll* poll, double* out) const
{
    if (sources.empty()) return true;
    return geodesic_columns(*solver_, sources.data(), static_cast<std::int64_t>(sources.size()), threads, poll, out);
}

bool deform_surface::choose_samples(std::int64_t k, sample_choice* choice, stop_poll* poll)
{
    if (!::choose_samples(*solver_, k, poll, choice)) return false;
    // Dropping any earlier coarse solver first makes sample_row fall back to the fine mesh when
    // the next test returns early.
    coarse_solver_.reset();
    const int rings = coarse_rings(mesh_.nV);
    if (rings < 1 || !coarsen_mesh(mesh_, choice->samples.data(), k, rings, &coarse_)) return true;
    coarse_solver_ = std::make_unique<geodesic_solver>();
    coarse_solver_->build(coarse_.mesh);
    coarse_choice_ = *choice;
    // The samples are the coarse mesh's first k vertices, so fine samples {812, 40, 377} become
    // {0, 1, 2}.
    for (std::int64_t a = 0; a < k; ++a) coarse_choice_.samples[static_cast<std::size_t>(a)] = a;
    return true;
}

void deform_surface::sample_row(const sample_choice& choice, std::int64_t p, double* D) const
{
    if (coarse_solver_) sample_matrix_row(*coarse_solver_, coarse_choice_, p, D);
    else sample_matrix_row(*solver_, choice, p, D);
}

surface_fault deform_surface::signatures(signature_kind kind, std::int64_t eigenpairs, std::int64_t scales,
                                         std::vector<double>* out, stop_poll* poll) const
{
    if (eigenpairs >= mesh_.nV) return surface_fault::too_few;
    Eigen::VectorXd values, mass;
    Eigen::MatrixXd vectors;
    const spectrum_fault fault = mesh_spectrum(mesh_, eigenpairs, &values, &vectors, &mass, poll);
    // A stop request takes precedence over whatever fault the eigensolver returned.
    if (stop_requested(poll)) return surface_fault::stopped;
    switch (fault) {
    case spectrum_fault::none: break;
    case spectrum_fault::no_convergence: return surface_fault::eigen;
    case spectrum_fault::factorization: return surface_fault::factorization;
    case spectrum_fault::stopped: return surface_fault::stopped;
    }
    // With 16 scales, vertex 3's values start at 48.
    out->assign(static_cast<std::size_t>(scales * mesh_.nV), 0.0);
    kernel_signatures(values, vectors, area_, kind, scales, out->data());
    return surface_fault::none;
}
