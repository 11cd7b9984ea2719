/*
 * Derives the areas, cotangents, matrix and scales of a triangle mesh from its corner coordinates.
 * Each face is handled on its own from its edge vectors, and the matrix, the mass and the totals
 * are sums of such per-face values, so neighbouring faces never need to be looked up. The
 * divisions count on a mesh that read_mesh accepted, with at least one face and no flat one.
 */
#include "mesh/laplacian.h"

#include <cmath>
#include <vector>

namespace {

struct vec3 {
    double x, y, z;
};

vec3 corner(const triangle_mesh& m, std::int64_t v) { return {m.x(v, 0), m.x(v, 1), m.x(v, 2)}; }
vec3 minus(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double cross_norm(vec3 a, vec3 b)
{
    const double x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

double face_area(const triangle_mesh& m, std::int64_t f)
{
    const std::int64_t* c = &m.faces[3 * f];
    const vec3 p0 = corner(m, c[0]);
    return 0.5 * cross_norm(minus(corner(m, c[1]), p0), minus(corner(m, c[2]), p0));
}

void corner_cotangents(const triangle_mesh& m, std::int64_t f, double cot[3])
{
    const std::int64_t* c = &m.faces[3 * f];
    for (int k = 0; k < 3; ++k) {
        const vec3 p = corner(m, c[k]);
        const vec3 a = minus(corner(m, c[(k + 1) % 3]), p), b = minus(corner(m, c[(k + 2) % 3]), p);
        // The lengths of a and b cancel in cos / sin, so neither is normalised; the result is
        // negative at an obtuse angle. With a = (1,0,0) and b = (1,1,0) it is 1 / 1 = 1, the
        // cotangent of 45 degrees.
        cot[k] = dot(a, b) / cross_norm(a, b);
    }
}

Eigen::SparseMatrix<double> cotangent_stiffness(const triangle_mesh& m)
{
    const std::int64_t nF = m.nF();
    std::vector<Eigen::Triplet<double>> entries;
    // Three corners with four entries each.
    entries.reserve(static_cast<std::size_t>(12 * nF));
    for (std::int64_t f = 0; f < nF; ++f) {
        double cot[3];
        corner_cotangents(m, f, cot);
        for (int k = 0; k < 3; ++k) {
            // The angle at corner k lies opposite the edge of the other two.
            const auto i = static_cast<Eigen::Index>(m.faces[3 * f + (k + 1) % 3]);
            const auto j = static_cast<Eigen::Index>(m.faces[3 * f + (k + 2) % 3]);
            const double w = 0.5 * cot[k];
            // Each edge adds w to both diagonals and takes it from both off-diagonals, which keeps
            // every row's sum at zero.
            entries.emplace_back(i, j, -w);
            entries.emplace_back(j, i, -w);
            entries.emplace_back(i, i, w);
            entries.emplace_back(j, j, w);
        }
    }
    Eigen::SparseMatrix<double> L(m.nV, m.nV);
    // Triplets at the same position are added up, which joins the two faces' shares of an interior
    // edge.
    L.setFromTriplets(entries.begin(), entries.end());
    return L;
}

Eigen::VectorXd lumped_mass(const triangle_mesh& m)
{
    Eigen::VectorXd mass = Eigen::VectorXd::Zero(m.nV);
    for (std::int64_t f = 0; f < m.nF(); ++f) {
        const double third = face_area(m, f) / 3;
        for (int k = 0; k < 3; ++k) mass[m.faces[3 * f + k]] += third;
    }
    return mass;
}

double mean_edge_length(const triangle_mesh& m)
{
    double sum = 0;
    for (std::int64_t f = 0; f < m.nF(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const vec3 e = minus(corner(m, m.faces[3 * f + k]), corner(m, m.faces[3 * f + (k + 1) % 3]));
            sum += std::sqrt(dot(e, e));
        }
    }
    return sum / static_cast<double>(3 * m.nF());
}

double surface_area(const triangle_mesh& m)
{
    double sum = 0;
    for (std::int64_t f = 0; f < m.nF(); ++f) sum += face_area(m, f);
    return sum;
}
