// The cotangent Laplacian and lumped mass of a right triangle, exactly;
// the eigenpairs: the unit sphere's eigenvalues l (l + 1) in their
// multiplicities, eigenvectors M-orthonormal and signed by their largest
// entry, the same doubles every run; HKS and WKS unchanged by an exact
// isometry (a flat sheet rolled into a cylinder) and by a uniform scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mesh_fixtures.h"
#include "mesh/laplacian.h"
#include "mesh/mesh_check.h"
#include "mesh/signatures.h"
#include "mesh/spectrum.h"

namespace {

struct spectrum_result {
    Eigen::VectorXd values, mass;
    Eigen::MatrixXd vectors;
    double area = 0;
};

spectrum_result spectrum_of(const mesh_arrays& a, std::int64_t count)
{
    triangle_mesh mesh;
    spectrum_result r;
    EXPECT_EQ(read_mesh(a.V.data(), a.nV, a.F.data(), a.nF, 0, true, &mesh).fault, mesh_fault::none);
    EXPECT_EQ(mesh_spectrum(mesh, count, &r.values, &r.vectors, &r.mass), spectrum_fault::none);
    r.area = surface_area(mesh);
    return r;
}

TEST(MeshLaplacian, ARightTriangleExactly)
{
    // Corners (0,0), (1,0), (0,1): cotangents 0 at the right angle, 1 at
    // the others; a third of the area 1/2 on each vertex.
    const std::vector<double> V = {0, 1, 0, 0, 0, 1, 0, 0, 0}, F = {0, 1, 2};
    triangle_mesh mesh;
    ASSERT_EQ(read_mesh(V.data(), 3, F.data(), 1, 0, true, &mesh).fault, mesh_fault::none);
    const Eigen::MatrixXd L = Eigen::MatrixXd(cotangent_stiffness(mesh));
    Eigen::MatrixXd expected(3, 3);
    expected << 0x1p0, -0x1p-1, -0x1p-1, -0x1p-1, 0x1p-1, 0, -0x1p-1, 0, 0x1p-1;
    EXPECT_EQ(L, expected);
    const Eigen::VectorXd mass = lumped_mass(mesh);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(mass[v], 0x1.5555555555555p-3);
    EXPECT_EQ(surface_area(mesh), 0x1p-1);
    EXPECT_EQ(mean_edge_length(mesh), (2 + std::sqrt(2.0)) / 3);
}

TEST(MeshSpectrum, UnitSphereEigenvaluesAndNormalizedSignedVectors)
{
    const spectrum_result r = spectrum_of(icosphere(3), 16);
    // l = 0, 1, 2, 3 with multiplicities 1, 3, 5, 7.
    int i = 0;
    for (int l = 0; l <= 3; ++l)
        for (int m = 0; m < 2 * l + 1; ++m, ++i) EXPECT_NEAR(r.values[i], l * (l + 1.0), 0.02 * l * (l + 1.0) + 1e-9) << i;
    const Eigen::MatrixXd gram = r.vectors.transpose() * r.mass.asDiagonal() * r.vectors;
    EXPECT_LE((gram - Eigen::MatrixXd::Identity(16, 16)).cwiseAbs().maxCoeff(), 1e-8);
    for (Eigen::Index c = 0; c < 16; ++c) {
        Eigen::Index top = 0;
        r.vectors.col(c).cwiseAbs().maxCoeff(&top);
        EXPECT_GT(r.vectors(top, c), 0) << c;
    }
    EXPECT_NEAR(r.area, 4 * M_PI, 0.01 * 4 * M_PI);
}

TEST(MeshSpectrum, TheSameMeshGivesTheSameDoubles)
{
    const spectrum_result a = spectrum_of(icosphere(2), 10), b = spectrum_of(icosphere(2), 10);
    EXPECT_EQ(a.values, b.values);
    EXPECT_EQ(a.vectors, b.vectors);
}

// The signatures of a mesh (scales-by-nV).
std::vector<double> signatures_of(const mesh_arrays& a, signature_kind kind, std::int64_t count, std::int64_t scales)
{
    const spectrum_result r = spectrum_of(a, count);
    std::vector<double> S(static_cast<std::size_t>(scales * a.nV));
    kernel_signatures(r.values, r.vectors, r.area, kind, scales, S.data());
    return S;
}

double largest_relative_difference(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]) / std::abs(a[i]));
    return worst;
}

mesh_arrays scaled(mesh_arrays a, double factor, double shift)
{
    for (double& x : a.V) x = x * factor + shift;
    return a;
}

TEST(MeshSignatures, UnchangedByAnIsometryAndByScaling)
{
    const mesh_arrays flat = sheet(20, 12, 0.1, 0, 3), rolled = sheet(20, 12, 0.1, 0.5, 3);
    struct signature_case {
        const char* name;
        mesh_arrays other;
        double tolerance;
    };
    const std::vector<signature_case> cases = {
        {"rolled into a cylinder", rolled, 1e-6},
        {"scaled by 3.7 and moved", scaled(flat, 3.7, -2.5), 1e-6},
    };
    for (signature_kind kind : {signature_kind::heat, signature_kind::wave}) {
        const std::vector<double> reference = signatures_of(flat, kind, 30, 17);
        for (const signature_case& c : cases) {
            const double d = largest_relative_difference(reference, signatures_of(c.other, kind, 30, 17));
            EXPECT_LE(d, c.tolerance) << c.name << (kind == signature_kind::heat ? " (HKS)" : " (WKS)");
        }
    }
}

TEST(MeshSignatures, TellVerticesApart)
{
    // A corner of the sheet and its middle differ at every scale of HKS.
    const mesh_arrays flat = sheet(20, 12, 0.1, 0, 3);
    const std::vector<double> S = signatures_of(flat, signature_kind::heat, 30, 5);
    const std::int64_t middle = 6 * 21 + 10;
    for (int s = 0; s < 5; ++s) EXPECT_GT(S[s + 0 * 5], S[s + middle * 5]) << s;
}

}  // namespace
