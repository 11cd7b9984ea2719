// The low eigenpairs of a mesh's Laplace-Beltrami operator: the generalized
// problem L phi = lambda M phi of the cotangent stiffness L and the lumped
// mass M (mesh/laplacian.h), by Spectra's shift-invert Lanczos iteration
// over one sparse Cholesky factorization of L - sigma M.
#pragma once

#include <cstdint>

#include <Eigen/Core>

#include "common/stop_poll.h"
#include "mesh/mesh_check.h"

enum class spectrum_fault {
    none,
    no_convergence,  // the iteration did not converge
    factorization,   // L - sigma M could not be factored
    stopped,         // the poll stopped it
};

// The fault's message, for both hosts.
const char* spectrum_fault_message(spectrum_fault fault);

// The `count` smallest eigenvalues (1 <= count < nV), ascending, the zero
// of the constants first, into values; their eigenvectors, M-orthonormal
// (phi' M phi = 1), as the columns of vectors (nV-by-count), each signed so
// that its entry of largest magnitude is positive (ties: the lowest
// vertex); and the lumped mass into mass. The iteration starts from a fixed
// vector, so a mesh gives the same doubles every run. The poll is asked
// before every solve of the iteration. Throws std::bad_alloc.
spectrum_fault mesh_spectrum(const triangle_mesh& mesh, std::int64_t count, Eigen::VectorXd* values,
                             Eigen::MatrixXd* vectors, Eigen::VectorXd* mass, stop_poll* poll = nullptr);
