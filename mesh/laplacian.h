// The discrete Laplace-Beltrami operator of a checked triangle mesh: the
// cotangent stiffness matrix and the lumped mass, and the mesh's scales.
// Entries are summed in face order, so the same mesh gives the same doubles.
#pragma once

#include <Eigen/SparseCore>

#include "mesh/mesh_check.h"

// The cotangent stiffness L (nV-by-nV, symmetric positive semidefinite,
// rows summing to zero): L(i,j) = -(cot a + cot b) / 2 over the angles
// opposite edge ij, L(i,i) = -sum of the row's others. u' L u is the
// Dirichlet energy of the piecewise linear u. Throws std::bad_alloc.
Eigen::SparseMatrix<double> cotangent_stiffness(const triangle_mesh& mesh);

// The lumped (barycentric) mass: a third of the area of every triangle on
// the vertex. Its sum is the surface area. Throws std::bad_alloc.
Eigen::VectorXd lumped_mass(const triangle_mesh& mesh);

// The mean length of the face edges (each interior edge counted twice).
double mean_edge_length(const triangle_mesh& mesh);

// The surface area, summed in face order.
double surface_area(const triangle_mesh& mesh);

// The area of face f and its three corner cotangents (cot of the angle at
// corner c, c = 0..2).
double face_area(const triangle_mesh& mesh, std::int64_t f);
void corner_cotangents(const triangle_mesh& mesh, std::int64_t f, double cot[3]);
