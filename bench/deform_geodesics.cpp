// Geodesic accuracy of the mesh core against exact geodesics: for each OFF
// mesh given, the distances from a few source vertices to every vertex by
// CGAL's Surface_mesh_shortest_path (exact polyhedral geodesics, Xin and
// Wang's algorithm) and by geodesic_solver (mesh/geodesics.h), and their
// mean relative error over the vertices other than the source (vertices
// where the solver gives no finite distance are counted apart).
//
//   deform_geodesics [--sources S] MESH.off ...
//
// Prints per mesh one line ending in "mean relative error X". CGAL is used
// here only, never by the toolbox.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_shortest_path.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/geodesics.h"
#include "mesh/mesh_check.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
using Shortest = CGAL::Surface_mesh_shortest_path<CGAL::Surface_mesh_shortest_path_traits<Kernel, Surface>>;

struct off_mesh {
    std::vector<double> V;  // nV-by-3, column-major
    std::vector<double> F;  // nF-by-3, column-major, 0-based
    std::int64_t nV = 0, nF = 0;
};

// A triangle OFF file (header "OFF", counts, vertices, "3 a b c" faces).
bool read_off(const char* path, off_mesh* m)
{
    std::ifstream in(path);
    std::string head;
    std::int64_t edges = 0;
    if (!(in >> head >> m->nV >> m->nF >> edges) || head != "OFF")
        return false;
    m->V.assign(3 * m->nV, 0.0);
    m->F.assign(3 * m->nF, 0.0);
    for (std::int64_t i = 0; i < m->nV; ++i)
        for (int c = 0; c < 3; ++c)
            if (!(in >> m->V[i + c * m->nV]))
                return false;
    for (std::int64_t f = 0; f < m->nF; ++f) {
        int n = 0;
        if (!(in >> n) || n != 3)
            return false;
        for (int c = 0; c < 3; ++c)
            if (!(in >> m->F[f + c * m->nF]))
                return false;
    }
    return true;
}

// The same mesh as a CGAL surface, vertices in the file's order; false
// where CGAL refuses a face (an orientation it cannot join).
bool to_surface(const off_mesh& m, Surface* s)
{
    for (std::int64_t i = 0; i < m.nV; ++i)
        s->add_vertex(Kernel::Point_3(m.V[i], m.V[i + m.nV], m.V[i + 2 * m.nV]));
    for (std::int64_t f = 0; f < m.nF; ++f) {
        auto v = [&](int c) { return Surface::Vertex_index(static_cast<std::uint32_t>(m.F[f + c * m.nF])); };
        if (s->add_face(v(0), v(1), v(2)) == Surface::null_face())
            return false;
    }
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One mesh: the line of its figures; false when it cannot be measured.
bool measure(const char* path, int sources)
{
    off_mesh m;
    if (!read_off(path, &m)) {
        std::printf("%s: not a triangle OFF file\n", path);
        return false;
    }
    triangle_mesh mesh;
    const mesh_report report = read_mesh(m.V.data(), m.nV, m.F.data(), m.nF, 0, true, &mesh);
    if (report.fault != mesh_fault::none) {
        std::printf("%s: %s\n", path, mesh_fault_message(report, 0).c_str());
        return false;
    }
    Surface surface;
    if (!to_surface(m, &surface)) {
        std::printf("%s: CGAL refuses a face (inconsistent orientation)\n", path);
        return false;
    }
    geodesic_solver solver;
    auto t0 = std::chrono::steady_clock::now();
    solver.build(mesh);
    double t_ours = seconds_since(t0), t_exact = 0;
    Shortest exact(surface);
    std::vector<double> ours(m.nV);
    double sum = 0, worst = 0;
    std::int64_t count = 0, unreached = 0;
    for (int k = 0; k < sources; ++k) {
        const std::int64_t src = (k * m.nV) / sources;
        t0 = std::chrono::steady_clock::now();
        solver.distances(&src, 1, ours.data());
        t_ours += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        exact.remove_all_source_points();
        exact.add_source_point(Surface::Vertex_index(static_cast<std::uint32_t>(src)));
        exact.build_sequence_tree();
        for (std::int64_t i = 0; i < m.nV; ++i) {
            const double e = exact.shortest_distance_to_source_points(Surface::Vertex_index(
                static_cast<std::uint32_t>(i))).first;
            if (i == src || !(e > 0))
                continue;
            if (!std::isfinite(ours[i])) {
                ++unreached;
                continue;
            }
            const double r = std::abs(ours[i] - e) / e;
            sum += r;
            worst = std::max(worst, r);
            ++count;
        }
        t_exact += seconds_since(t0);
    }
    std::printf("%s: %lld vertices, %d sources, tavrin %.2f s, CGAL %.2f s, non-finite %lld, max relative "
                "error %.4f, mean relative error %.6f\n", path, static_cast<long long>(m.nV), sources, t_ours,
                t_exact, static_cast<long long>(unreached), worst, count ? sum / count : 0.0);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    int sources = 4, status = 0;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--sources") == 0 && a + 1 < argc)
            sources = std::max(1, std::atoi(argv[++a]));
        else if (!measure(argv[a], sources))
            status = 1;
    }
    return status;
}
