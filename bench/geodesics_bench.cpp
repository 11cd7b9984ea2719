// The mesh cores' geodesic distances beside CGAL's exact ones
// (Surface_mesh_shortest_path) on glmark2-data's scanned meshes (bunny,
// horse, cat) and on an irregular sphere, with the heat method's beside
// them, and their times: the solver's set-up once per mesh, a source's
// distances, 200 farthest-point samples with their distance matrix, and
// 50 and 100 eigenpairs.
// Prints a markdown table (doc/geodesics.md). Build: make geodesics_bench
// (needs libcgal-dev and glmark2-data); run: geodesics_bench [sources [threads]].
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/cgal_geodesics.h"
#include "bench/heat_method.h"
#include "bench/mesh_files.h"
#include "mesh/geodesics.h"
#include "mesh/mesh_check.h"
#include "mesh/samples.h"
#include "mesh/spectrum.h"

namespace {

// Each mesh passes through measure, which cleans it, checks it into a triangle_mesh, times the
// work on it and prints one table row; main picks the meshes and prints the header. The order
// inside measure matters: the vertex numbering is settled before anything is built on it, because
// the solver, the heat method and the exact reference are compared vertex by vertex. One built
// solver serves both the single-source runs and the sampling. Times come from a steady clock, so
// adjusting the system clock does not disturb them.
double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct errors {
    double mean_relative = 0, max_relative = 0;
};

// Relative errors over the vertices farther than a hundredth of the
// largest distance from the source (at a vertex next to it the relative
// error says little).
errors relative_errors(const std::vector<double>& got, const std::vector<double>& exact)
{
    double far = 0;
    for (double d : exact) far = std::max(far, d);
    errors e;
    std::int64_t n = 0;
    for (std::size_t v = 0; v < got.size(); ++v) {
        // With the farthest vertex at 2.0 the cut-off is 0.02. A vertex at exact distance 0.5 with
        // 0.51 computed then adds 0.01 / 0.5 = 0.02. The source, at distance 0, falls under the
        // cut-off, which keeps it out of the division.
        if (exact[v] < 0.01 * far) continue;
        const double r = std::abs(got[v] - exact[v]) / exact[v];
        e.mean_relative += r;
        e.max_relative = std::max(e.max_relative, r);
        ++n;
    }
    // The mean is over the n vertices that passed the cut-off, not over the whole mesh.
    e.mean_relative /= static_cast<double>(n);
    return e;
}

void measure(const char* name, const loose_mesh& loose, int sources, bool exact, int threads)
{
    clean_mesh c = make_clean(loose);
    if (exact) {
        exact_geodesics check(c.points, c.faces);
        if (check.refused() > 0) {
            // Dropping the refused faces can leave unused vertices or cut off a piece, so the rest
            // is cleaned again. That may renumber the vertices, which is why the reference further
            // down is built from the new c instead of reusing check.
            loose_mesh kept{c.points, check.accepted()};
            c = make_clean(kept);
        }
    }
    triangle_mesh mesh;
    const mesh_report r = read_mesh(c.V.data(), c.nV, c.F.data(), c.nF, 0, true, &mesh);
    if (r.fault != mesh_fault::none) {
        std::printf("| %s | %s |\n", name, mesh_fault_message(r, 0).c_str());
        return;
    }
    auto start = std::chrono::steady_clock::now();
    geodesic_solver solver;
    solver.build(mesh);
    const double build = seconds_since(start);
    // Built after the set-up time has been read, so its own factorizations are not counted there.
    // It keeps a reference to mesh, which has to outlive it.
    const heat_method heat_alone(mesh);
    errors ours, heat;
    double per_source = 0, per_exact = 0;
    std::vector<double> got(c.nV), heat_only(c.nV);
    exact_geodesics reference(c.points, c.faces);
    for (int s = 0; s < sources; ++s) {
        // Spreads the sources evenly over the vertex numbers, both ends included: 1001 vertices
        // and 5 sources give 0, 250, 500, 750 and 1000. The max keeps a single source from
        // dividing by zero and picks vertex 0.
        const std::int64_t source = (c.nV - 1) * s / std::max(1, sources - 1);
        start = std::chrono::steady_clock::now();
        solver.distances(&source, 1, got.data());
        per_source += seconds_since(start) / sources;
        if (!exact) continue;
        heat_only = heat_alone.from(source);
        // The clock restarts here so that the heat method's solve is not charged to the exact
        // distances.
        start = std::chrono::steady_clock::now();
        const std::vector<double> truth = reference.from(source);
        per_exact += seconds_since(start) / sources;
        const errors e = relative_errors(got, truth), h = relative_errors(heat_only, truth);
        // The means are averaged over the sources, while the maxima keep the worst vertex of any
        // source.
        ours.mean_relative += e.mean_relative / sources;
        ours.max_relative = std::max(ours.max_relative, e.max_relative);
        heat.mean_relative += h.mean_relative / sources;
        heat.max_relative = std::max(heat.max_relative, h.max_relative);
    }
    start = std::chrono::steady_clock::now();
    std::vector<std::int64_t> chosen;
    std::vector<double> D;
    farthest_point_samples(solver, 200, threads, nullptr, &chosen, &D, nullptr);
    const double sampling = seconds_since(start);
    double eigen[2] = {0, 0};
    bool converged = true;
    for (int e = 0; e < 2; ++e) {
        start = std::chrono::steady_clock::now();
        Eigen::VectorXd values, mass;
        Eigen::MatrixXd vectors;
        // A failure at 50 pairs short-circuits the 100-pair run, and the row is then marked as
        // failed.
        converged = converged && mesh_spectrum(mesh, e == 0 ? 50 : 100, &values, &vectors, &mass) == spectrum_fault::none;
        eigen[e] = seconds_since(start);
    }
    // The default fills two cells, since the accuracy text covers both error columns.
    char accuracy[160] = "- | -";
    if (exact)
        std::snprintf(accuracy, sizeof accuracy, "%.3f %% (max %.2f %%) | %.2f %% (max %.1f %%)", 100 * ours.mean_relative,
                      100 * ours.max_relative, 100 * heat.mean_relative, 100 * heat.max_relative);
    char exact_time[32] = "-";
    if (exact) std::snprintf(exact_time, sizeof exact_time, "%.2f", per_exact);
    std::printf("| %s | %lld | %s | %.3f | %.4f | %s | %.2f | %.2f | %.2f%s |\n", name, static_cast<long long>(c.nV),
                accuracy, build, per_source, exact_time, sampling, eigen[0], eigen[1], converged ? "" : " (failed)");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const int sources = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string models = "/usr/share/glmark2/models/";
    const int threads = argc > 2 ? std::atoi(argv[2]) : 4;
    std::printf("| mesh | vertices | error | error of the heat method alone | set-up s | per source s | CGAL per source s "
                "| 200 samples s (%d threads) | 50 eigenpairs s | 100 eigenpairs s |\n", threads);
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    measure("irregular sphere", irregular_sphere(5, 0.35, 11), sources, true, threads);
    measure("horse.3ds", read_3ds(models + "horse.3ds"), sources, true, threads);
    measure("cat.3ds", read_3ds(models + "cat.3ds"), sources, true, threads);
    measure("bunny.obj", read_obj(models + "bunny.obj"), sources, true, threads);
    const loose_mesh bunny4 = subdivide(make_clean(read_obj(models + "bunny.obj")));
    // Without the exact reference neither error column is measured; this row is about how the
    // times grow with four times the faces.
    measure("bunny.obj, faces split in 4", bunny4, sources, false, threads);
    return 0;
}
