// The geodesic distances of the mesh core against closed forms: straight
// lines on a jittered flat sheet and on the same sheet rolled into a
// cylinder (exact there), great circles on a subdivided icosahedron (the
// polyhedron's own geodesics lie within its discretization of them); the
// same doubles for every thread count; the march to a few targets; the
// farthest-point samples' spread and distance matrix; and the coarser mesh
// of the samples' distances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/mesh_fixtures.h"
#include "mesh/coarse.h"
#include "mesh/geodesics.h"
#include "mesh/mesh_check.h"
#include "mesh/samples.h"

namespace {

// A checked mesh (over its own copy of the arrays) and its solver.
struct solved_mesh {
    mesh_arrays arrays;
    triangle_mesh mesh;
    geodesic_solver solver;
    explicit solved_mesh(const mesh_arrays& a) : arrays(a)
    {
        const mesh_arrays& c = arrays;
        EXPECT_EQ(read_mesh(c.V.data(), c.nV, c.F.data(), c.nF, 0, true, &mesh).fault, mesh_fault::none);
        solver.build(mesh);
    }
    solved_mesh(const solved_mesh&) = delete;
};

struct error_summary {
    double mean_relative = 0, max_absolute = 0;
};

error_summary compare(const std::vector<double>& got, const std::vector<double>& exact, std::int64_t source)
{
    error_summary e;
    std::int64_t counted = 0;
    for (std::size_t v = 0; v < got.size(); ++v) {
        e.max_absolute = std::max(e.max_absolute, std::abs(got[v] - exact[v]));
        if (static_cast<std::int64_t>(v) == source) continue;
        e.mean_relative += std::abs(got[v] - exact[v]) / exact[v];
        ++counted;
    }
    e.mean_relative /= static_cast<double>(counted);
    return e;
}

struct geodesic_case {
    const char* name;
    mesh_arrays mesh;
    std::vector<double> exact;
    std::int64_t source;
    double mean_relative;  // the largest mean relative error allowed
    double max_absolute;   // and the largest absolute error
};

std::vector<geodesic_case> geodesic_cases()
{
    std::vector<geodesic_case> cases;
    const mesh_arrays flat = sheet(24, 16, 0.1, 0, 7);
    const mesh_arrays rolled = sheet(24, 16, 0.1, 0.6, 7);
    const mesh_arrays sphere = icosphere(4);
    // Flat and rolled sheets: exact up to rounding, from a corner and from inside.
    cases.push_back({"flat sheet, corner", flat, sheet_distances(flat, 0), 0, 1e-12, 1e-12});
    cases.push_back({"flat sheet, inside", flat, sheet_distances(flat, 8 * 25 + 11), 8 * 25 + 11, 1e-12, 1e-12});
    cases.push_back({"rolled sheet, corner", rolled, sheet_distances(flat, 0), 0, 1e-12, 1e-12});
    cases.push_back({"rolled sheet, inside", rolled, sheet_distances(flat, 8 * 25 + 11), 8 * 25 + 11, 1e-12, 1e-12});
    // The sphere: within the polyhedron's distance from the sphere.
    cases.push_back({"sphere, vertex 0", sphere, sphere_distances(sphere, 0), 0, 5e-3, 5e-2});
    cases.push_back({"sphere, vertex 100", sphere, sphere_distances(sphere, 100), 100, 5e-3, 5e-2});
    return cases;
}

TEST(MeshGeodesics, AgreeWithClosedForms)
{
    for (const geodesic_case& c : geodesic_cases()) {
        const solved_mesh m(c.mesh);
        std::vector<double> got(c.mesh.nV);
        m.solver.distances(&c.source, 1, got.data());
        const error_summary e = compare(got, c.exact, c.source);
        std::printf("%-22s mean relative %.3g, max absolute %.3g\n", c.name, e.mean_relative, e.max_absolute);
        EXPECT_LE(e.mean_relative, c.mean_relative) << c.name;
        EXPECT_LE(e.max_absolute, c.max_absolute) << c.name;
        EXPECT_EQ(got[c.source], 0.0) << c.name;
    }
}

TEST(MeshGeodesics, EveryThreadCountGivesTheSameColumns)
{
    const mesh_arrays a = icosphere(3);
    const solved_mesh m(a);
    const geodesic_solver& solver = m.solver;
    const std::vector<std::int64_t> sources = {0, 5, 77, 300, 641, 12, 9};
    std::vector<double> one(a.nV * sources.size()), many(one.size());
    ASSERT_TRUE(geodesic_columns(solver, sources.data(), 7, 1, nullptr, one.data()));
    ASSERT_TRUE(geodesic_columns(solver, sources.data(), 7, 4, nullptr, many.data()));
    EXPECT_EQ(one, many);
    // Several sources at once: the nearest of them.
    std::vector<double> nearest(a.nV);
    solver.distances(sources.data(), 7, nearest.data());
    for (std::int64_t v = 0; v < a.nV; ++v) {
        double best = one[v];
        for (std::size_t c = 1; c < sources.size(); ++c) best = std::min(best, one[v + c * a.nV]);
        EXPECT_EQ(nearest[v], best) << v;
    }
}

TEST(MeshSamples, SpreadOverTheSheetWithTheirExactDistances)
{
    // On the flat sheet the distances are exact, so D is the samples'
    // straight-line distances; the first sample is the corner farthest
    // from vertex 0; the covering radius shrinks as samples are added.
    const mesh_arrays flat = sheet(24, 16, 0.1, 0, 7);
    const solved_mesh m(flat);
    const geodesic_solver& solver = m.solver;
    double previous = HUGE_VAL;
    for (std::int64_t k : {1, 4, 16, 64}) {
        std::vector<std::int64_t> samples;
        std::vector<double> D;
        double radius = 0;
        ASSERT_TRUE(farthest_point_samples(solver, k, 1, nullptr, &samples, &D, &radius));
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(k));
        EXPECT_EQ(samples[0], flat.nV - 1);
        for (std::int64_t a = 0; a < k; ++a) {
            const std::vector<double> exact = sheet_distances(flat, samples[a]);
            for (std::int64_t b = 0; b < k; ++b) EXPECT_NEAR(D[a + b * k], exact[samples[b]], 1e-12);
        }
        // The covering radius of k samples on a 2.4-by-1.6 sheet: near
        // the packing bound sqrt(area / k), never above twice it.
        EXPECT_LE(radius, 2 * std::sqrt(2.4 * 1.6 / k) + 1e-12) << k;
        EXPECT_LT(radius, previous);
        previous = radius;
    }
}

TEST(MeshSamples, EveryThreadCountGivesTheSameSamplesAndMatrix)
{
    const solved_mesh m(icosphere(3));
    const geodesic_solver& solver = m.solver;
    std::vector<std::int64_t> s1, s4;
    std::vector<double> D1, D4;
    ASSERT_TRUE(farthest_point_samples(solver, 40, 1, nullptr, &s1, &D1, nullptr));
    ASSERT_TRUE(farthest_point_samples(solver, 40, 4, nullptr, &s4, &D4, nullptr));
    EXPECT_EQ(s1, s4);
    EXPECT_EQ(D1, D4);
}

TEST(MeshGeodesics, TargetsAloneGiveTheWholeFieldsDoubles)
{
    // The march ends once the targets are final and a few edges beyond:
    // their distances are the whole field's, bit for bit.
    for (const mesh_arrays& a : {icosphere(4), sheet(24, 16, 0.1, 0.6, 7)}) {
        const solved_mesh m(a);
        for (std::int64_t source : {std::int64_t{0}, a.nV / 3}) {
            std::vector<double> whole(a.nV);
            m.solver.distances(&source, 1, whole.data());
            const std::vector<std::int64_t> targets = {source + 1, 7, source + 1, a.nV / 2};
            std::vector<double> got(targets.size());
            m.solver.distances_to(source, targets.data(), 4, got.data());
            for (std::size_t t = 0; t < targets.size(); ++t) EXPECT_EQ(got[t], whole[targets[t]]) << a.nV << " " << t;
        }
    }
}

TEST(MeshSamples, EachPairFromTheWholeFieldOfOneOfItsSamples)
{
    const solved_mesh m(icosphere(3));
    std::vector<std::int64_t> samples;
    std::vector<double> D;
    ASSERT_TRUE(farthest_point_samples(m.solver, 30, 2, nullptr, &samples, &D, nullptr));
    std::vector<double> fields(samples.size() * static_cast<std::size_t>(m.mesh.nV));
    ASSERT_TRUE(geodesic_columns(m.solver, samples.data(), 30, 1, nullptr, fields.data()));
    for (std::int64_t a = 0; a < 30; ++a) {
        EXPECT_EQ(D[a + a * 30], 0.0);
        for (std::int64_t b = 0; b < 30; ++b) {
            if (a == b) continue;
            const double ab = fields[samples[b] + a * m.mesh.nV], ba = fields[samples[a] + b * m.mesh.nV];
            EXPECT_EQ(D[a + b * 30], D[b + a * 30]);
            EXPECT_TRUE(D[a + b * 30] == ab || D[a + b * 30] == ba) << a << " " << b;
        }
    }
}

TEST(MeshCoarse, KeepsTheSamplesAndTheirDistancesWithinAPercent)
{
    // A sphere and a jittered sheet rolled into a cylinder, about 10^4
    // vertices each: the coarse mesh over 60 samples and the vertices two
    // rings apart keeps the samples first, is a fraction of the mesh, and
    // its distances between the samples stay within 1 % of the exact ones.
    struct coarse_case {
        const char* name;
        mesh_arrays mesh;
        mesh_arrays flat;   // for the sheet's exact distances (empty: the sphere)
    };
    const std::vector<coarse_case> cases = {{"sphere", icosphere(5), {}},
                                            {"rolled sheet", sheet(120, 80, 0.1, 0.6, 7), sheet(120, 80, 0.1, 0, 7)}};
    for (const coarse_case& c : cases) {
        const solved_mesh m(c.mesh);
        sample_choice choice;
        ASSERT_TRUE(choose_samples(m.solver, 60, nullptr, &choice));
        coarse_mesh coarse;
        ASSERT_TRUE(coarsen_mesh(m.mesh, choice.samples.data(), 60, 2, &coarse)) << c.name;
        for (std::int64_t a = 0; a < 60; ++a) EXPECT_EQ(coarse.vertex[a], choice.samples[a]);
        EXPECT_LT(coarse.mesh.nV, m.mesh.nV / 4) << c.name;
        geodesic_solver solver;
        solver.build(coarse.mesh);
        double error = 0;
        for (std::int64_t a = 0; a < 60; ++a) {
            std::vector<double> d(coarse.mesh.nV);
            solver.distances(&a, 1, d.data());
            const std::vector<double> exact = c.flat.nV > 0 ? sheet_distances(c.flat, choice.samples[a])
                                                            : sphere_distances(c.mesh, choice.samples[a]);
            for (std::int64_t b = 0; b < 60; ++b)
                if (b != a) error += std::abs(d[b] - exact[choice.samples[b]]) / exact[choice.samples[b]];
        }
        EXPECT_LT(error / (60 * 59), 0.01) << c.name;
    }
    EXPECT_EQ(coarse_rings(79999), 0);
    EXPECT_EQ(coarse_rings(80000), 2);
    EXPECT_EQ(coarse_rings(180000), 3);
}

}  // namespace
