// The mesh cores' geodesic distances against CGAL's exact ones
// (Surface_mesh_shortest_path) on an irregular triangulation of the
// sphere, obtuse triangles among them: under 1 % mean relative error from
// every one of a few sources. Built where CGAL is installed (libcgal-dev).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bench/cgal_geodesics.h"
#include "bench/mesh_files.h"
#include "mesh/geodesics.h"
#include "mesh/mesh_check.h"

namespace {

TEST(MeshExactGeodesics, UnderOnePercentOnAnIrregularSphere)
{
    const clean_mesh c = make_clean(irregular_sphere(4, 0.35, 5));
    triangle_mesh mesh;
    ASSERT_EQ(read_mesh(c.V.data(), c.nV, c.F.data(), c.nF, 0, true, &mesh).fault, mesh_fault::none);
    geodesic_solver solver;
    solver.build(mesh);
    exact_geodesics exact(c.points, c.faces);
    ASSERT_EQ(exact.refused(), 0);
    for (std::int64_t source : {std::int64_t{0}, c.nV / 3, c.nV - 1}) {
        std::vector<double> got(c.nV);
        solver.distances(&source, 1, got.data());
        const std::vector<double> truth = exact.from(source);
        double mean = 0;
        for (std::int64_t v = 0; v < c.nV; ++v)
            if (v != source) mean += std::abs(got[v] - truth[v]) / truth[v] / static_cast<double>(c.nV - 1);
        EXPECT_LT(mean, 0.01) << source;
        EXPECT_EQ(got[source], 0.0);
    }
}

}  // namespace
