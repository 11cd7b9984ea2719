#include "mesh/spectrum.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include <Eigen/SparseCholesky>
#include <Spectra/SymGEigsShiftSolver.h>

#include "mesh/laplacian.h"

namespace {

using sparse = Eigen::SparseMatrix<double>;

// Thrown out of the iteration when the poll says stop.
struct stop_signal {};

// y = (L - sigma M)^-1 x, for the shift-invert mode.
class shift_invert {
public:
    using Scalar = double;
    shift_invert(const sparse& L, const Eigen::VectorXd& mass, stop_poll* poll) : L_(L), mass_(mass), poll_(poll) {}
    Eigen::Index rows() const { return L_.rows(); }
    Eigen::Index cols() const { return L_.cols(); }
    void set_shift(double sigma)
    {
        sparse shifted = L_;
        for (Eigen::Index v = 0; v < L_.rows(); ++v) shifted.coeffRef(v, v) -= sigma * mass_[v];
        solver_.compute(shifted);
        if (solver_.info() != Eigen::Success) throw std::runtime_error("factorization");
    }
    void perform_op(const double* x, double* y) const
    {
        if (stop_requested(poll_)) throw stop_signal();
        Eigen::Map<Eigen::VectorXd>(y, rows()) = solver_.solve(Eigen::Map<const Eigen::VectorXd>(x, rows()));
    }

private:
    const sparse& L_;
    const Eigen::VectorXd& mass_;
    stop_poll* poll_;
    Eigen::SimplicialLDLT<sparse> solver_;
};

// y = M x for the diagonal M.
class mass_product {
public:
    using Scalar = double;
    explicit mass_product(const Eigen::VectorXd& mass) : mass_(mass) {}
    Eigen::Index rows() const { return mass_.size(); }
    Eigen::Index cols() const { return mass_.size(); }
    void perform_op(const double* x, double* y) const
    {
        for (Eigen::Index v = 0; v < mass_.size(); ++v) y[v] = mass_[v] * x[v];
    }

private:
    const Eigen::VectorXd& mass_;
};

// Scales each column to phi' M phi = 1 and signs it.
void normalize(const Eigen::VectorXd& mass, Eigen::MatrixXd* vectors)
{
    for (Eigen::Index c = 0; c < vectors->cols(); ++c) {
        double norm2 = 0;
        for (Eigen::Index v = 0; v < vectors->rows(); ++v) norm2 += mass[v] * (*vectors)(v, c) * (*vectors)(v, c);
        vectors->col(c) /= std::sqrt(norm2);
        Eigen::Index top = 0;
        for (Eigen::Index v = 1; v < vectors->rows(); ++v)
            if (std::abs((*vectors)(v, c)) > std::abs((*vectors)(top, c))) top = v;
        if ((*vectors)(top, c) < 0) vectors->col(c) *= -1.0;
    }
}

}  // namespace

spectrum_fault mesh_spectrum(const triangle_mesh& mesh, std::int64_t count, Eigen::VectorXd* values,
                             Eigen::MatrixXd* vectors, Eigen::VectorXd* mass, stop_poll* poll)
{
    const sparse L = cotangent_stiffness(mesh);
    *mass = lumped_mass(mesh);
    const double area = mass->sum();
    const Eigen::Index n = mesh.nV;
    // Below the zero eigenvalue, far under the first nonzero one (about
    // 8 pi / area on a sphere, larger on most shapes), so L - sigma M is
    // definite and the lowest eigenvalues are the best separated.
    const double sigma = -1.0 / area;
    // A Krylov space of 40 vectors beyond the pairs asked for finds every
    // copy of an eigenvalue that a symmetric mesh repeats exactly.
    const Eigen::Index ncv = std::min<Eigen::Index>(n, std::max<Eigen::Index>(2 * count + 1, count + 40));
    try {
        shift_invert op(L, *mass, poll);
        mass_product Bop(*mass);
        Spectra::SymGEigsShiftSolver<shift_invert, mass_product, Spectra::GEigsMode::ShiftInvert> eigs(
            op, Bop, count, ncv, sigma);
        eigs.init();
        eigs.compute(Spectra::SortRule::LargestMagn, 1000, 1e-10, Spectra::SortRule::SmallestAlge);
        if (eigs.info() != Spectra::CompInfo::Successful) return spectrum_fault::no_convergence;
        *values = eigs.eigenvalues();
        *vectors = eigs.eigenvectors();
    } catch (const stop_signal&) {
        return spectrum_fault::stopped;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return spectrum_fault::factorization;
    }
    normalize(*mass, vectors);
    return spectrum_fault::none;
}

const char* spectrum_fault_message(spectrum_fault fault)
{
    switch (fault) {
    case spectrum_fault::none: return "";
    case spectrum_fault::stopped: return "stopped.";
    case spectrum_fault::no_convergence:
        return "the eigenpairs did not converge; ask for fewer Eigenpairs or check the mesh for near-degenerate "
               "triangles.";
    case spectrum_fault::factorization:
        return "the Laplacian of the mesh could not be factored; check the mesh for near-degenerate triangles.";
    }
    return "";
}
