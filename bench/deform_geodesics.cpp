// Geodesic accuracy of the mesh core on the deformable benchmark's meshes:
// for each OFF mesh given, the distances from a few source vertices to
// every vertex by geodesic_solver (mesh/geodesics.h) and by CGAL's exact
// Surface_mesh_shortest_path (bench/cgal_geodesics.h), and their mean
// relative error over the vertices other than the source (vertices the
// solver leaves without a finite distance are counted apart).
//
//   deform_geodesics [--sources S] MESH.off ...
//
// Prints per mesh one line ending in "mean relative error X". CGAL is used
// in the benchmarks and tests only, never by the toolbox.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/cgal_geodesics.h"
#include "bench/mesh_files.h"
#include "mesh/geodesics.h"
#include "mesh/mesh_check.h"

namespace {

// A triangle OFF file (header "OFF", counts, vertices, "3 a b c" faces);
// false when it is not one.
bool read_off(const char* path, loose_mesh* m)
{
    std::ifstream in(path);
    std::string head;
    std::int64_t nV = 0, nF = 0, edges = 0;
    if (!(in >> head >> nV >> nF >> edges) || head != "OFF") return false;
    m->points.resize(nV);
    m->faces.resize(nF);
    for (auto& p : m->points)
        if (!(in >> p[0] >> p[1] >> p[2])) return false;
    for (auto& f : m->faces) {
        int n = 0;
        if (!(in >> n >> f[0] >> f[1] >> f[2]) || n != 3) return false;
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
    loose_mesh m;
    if (!read_off(path, &m)) {
        std::printf("%s: not a triangle OFF file\n", path);
        return false;
    }
    const std::int64_t nV = static_cast<std::int64_t>(m.points.size());
    const std::int64_t nF = static_cast<std::int64_t>(m.faces.size());
    std::vector<double> V(3 * nV), F(3 * nF);
    for (std::int64_t i = 0; i < nV; ++i)
        for (int c = 0; c < 3; ++c) V[i + c * nV] = m.points[i][c];
    for (std::int64_t f = 0; f < nF; ++f)
        for (int c = 0; c < 3; ++c) F[f + c * nF] = static_cast<double>(m.faces[f][c]);
    triangle_mesh mesh;
    const mesh_report report = read_mesh(V.data(), nV, F.data(), nF, 0, true, &mesh);
    if (report.fault != mesh_fault::none) {
        std::printf("%s: %s\n", path, mesh_fault_message(report, 0).c_str());
        return false;
    }
    exact_geodesics exact(m.points, m.faces);
    if (exact.refused() > 0) {
        std::printf("%s: CGAL refuses %lld faces (inconsistent orientation)\n", path,
                    static_cast<long long>(exact.refused()));
        return false;
    }
    auto t0 = std::chrono::steady_clock::now();
    geodesic_solver solver;
    solver.build(mesh);
    double t_ours = seconds_since(t0), t_exact = 0, sum = 0, worst = 0;
    std::vector<double> ours(nV);
    std::int64_t count = 0, unreached = 0;
    for (int k = 0; k < sources; ++k) {
        const std::int64_t src = (k * nV) / sources;
        t0 = std::chrono::steady_clock::now();
        solver.distances(&src, 1, ours.data());
        t_ours += seconds_since(t0);
        t0 = std::chrono::steady_clock::now();
        const std::vector<double> truth = exact.from(src);
        t_exact += seconds_since(t0);
        for (std::int64_t i = 0; i < nV; ++i) {
            if (i == src || !(truth[i] > 0)) continue;
            if (!std::isfinite(ours[i])) {
                ++unreached;
                continue;
            }
            const double r = std::abs(ours[i] - truth[i]) / truth[i];
            sum += r;
            worst = std::max(worst, r);
            ++count;
        }
    }
    std::printf("%s: %lld vertices, %d sources, tavrin %.2f s, CGAL %.2f s, non-finite %lld, max relative "
                "error %.4f, mean relative error %.6f\n", path, static_cast<long long>(nV), sources, t_ours,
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
