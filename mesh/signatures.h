// Heat and wave kernel signatures of a mesh's vertices from the low
// eigenpairs of its Laplace-Beltrami operator (mesh/spectrum.h): intrinsic
// descriptors, unchanged by bending without stretching, and made
// independent of the mesh's size by taking the eigenpairs of the mesh
// scaled to unit area (lambda A and phi sqrt(A)).
#pragma once

#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "mesh/mesh_check.h"
#include "mesh/spectrum.h"

enum class signature_kind { heat, wave };

// S (scales-by-nV, column-major: one descriptor a column) from the
// eigenvalues (ascending, the zero first, at least 2) and M-orthonormal
// eigenvectors (nV-by-count) of a mesh of surface `area`:
// - heat (Sun, Ovsjanikov and Guibas 2009): at times t log-spaced from
//   4 ln 10 / lambda_max to 4 ln 10 / lambda_1, sum_i exp(-lambda_i t)
//   phi_i(x)^2 over the heat trace sum_i exp(-lambda_i t);
// - wave (Aubry, Schlickewei and Cremers 2011): at log-energies e spaced
//   evenly from log lambda_1 to log lambda_max, with sigma = 7 (their
//   span) / scales, sum_{i>=1} phi_i(x)^2 g_i(e) over sum_{i>=1} g_i(e),
//   g_i(e) = exp(-(e - log lambda_i)^2 / (2 sigma^2)).
// lambda_1 is the first eigenvalue above 1e-8 of the largest. scales >= 1.
void kernel_signatures(const Eigen::VectorXd& values, const Eigen::MatrixXd& vectors, double area,
                       signature_kind kind, std::int64_t scales, double* S);

// The signatures of a checked mesh in one call: its `eigenpairs` lowest
// eigenpairs (mesh_spectrum, with the lumped mass) and their kernel
// signatures at `scales` scales into S (resized to scales-by-nV). The
// poll is asked before every solve.
// Throws std::bad_alloc.
spectrum_fault mesh_signatures(const triangle_mesh& mesh, signature_kind kind, std::int64_t eigenpairs,
                               std::int64_t scales, std::vector<double>* S, Eigen::VectorXd* values,
                               Eigen::MatrixXd* vectors, Eigen::VectorXd* mass, stop_poll* poll = nullptr);
