/*
 * Turns eigenpairs into one descriptor per vertex in three steps: a table of filter weights by
 * eigenpair and scale, a division that makes each scale's weights sum to one, and a weighted sum
 * of squared eigenvector entries. The heat and wave kinds differ only in the table. The mesh entry
 * point computes the spectrum first and takes the area from the lumped mass.
 */
#include "mesh/signatures.h"

#include <cmath>
#include <vector>

namespace {

// Evenly spaced values from first to last (their midpoint when only one).
std::vector<double> spaced(double first, double last, std::int64_t count)
{
    // A single value takes the midpoint, since count - 1 would divide by zero; 0 to 4 with count 5
    // gives 0, 1, 2, 3, 4.
    std::vector<double> out(static_cast<std::size_t>(count));
    for (std::int64_t s = 0; s < count; ++s)
        out[s] = count == 1 ? 0.5 * (first + last) : first + (last - first) * static_cast<double>(s) / (count - 1);
    return out;
}

}  // namespace

void kernel_signatures(const Eigen::VectorXd& values, const Eigen::MatrixXd& vectors, double area,
                       signature_kind kind, std::int64_t scales, double* S)
{
    const Eigen::Index n = values.size(), nV = vectors.rows();
    const Eigen::VectorXd lambda = values * area;
    // Scaled values 0, 10, 30 give the threshold 3e-7 and first = 1; the search stops at n - 1, so
    // the index stays in range.
    Eigen::Index first = 0;
    while (first < n - 1 && !(lambda[first] > 1e-8 * lambda[n - 1])) ++first;
    // weight(i, s): the filter of eigenpair i at scale s, normalized over i.
    Eigen::MatrixXd weight = Eigen::MatrixXd::Zero(n, scales);
    if (kind == signature_kind::heat) {
        // At t = c / lambda the heat filter is exp(-c) = 1e-4, so the times run from where the
        // largest eigenvalue has faded that far to where lambda[first] has.
        const double c = 4 * std::log(10.0);
        const std::vector<double> logt = spaced(std::log(c / lambda[n - 1]), std::log(c / lambda[first]), scales);
        for (std::int64_t s = 0; s < scales; ++s) {
            const double t = std::exp(logt[s]);
            // Rounding can leave the zero eigenvalue slightly negative; the clamp keeps its weight
            // at 1 instead of letting it grow with t.
            for (Eigen::Index i = 0; i < n; ++i) weight(i, s) = std::exp(-std::max(lambda[i], 0.0) * t);
        }
    } else {
        const double e_min = std::log(lambda[first]), e_max = std::log(lambda[n - 1]);
        const double sigma = 7 * (e_max - e_min) / static_cast<double>(scales);
        const std::vector<double> energy = spaced(e_min, e_max, scales);
        for (std::int64_t s = 0; s < scales; ++s) {
            // Rows before first keep their initial zero, which also avoids the logarithm of a zero
            // eigenvalue.
            for (Eigen::Index i = first; i < n; ++i) {
                const double d = energy[s] - std::log(lambda[i]);
                // sigma is 0 when a single eigenvalue remains, as with n = 2 and first = 1; the
                // weight 1 then avoids 0 / 0.
                weight(i, s) = sigma > 0 ? std::exp(-d * d / (2 * sigma * sigma)) : 1.0;
            }
        }
    }
    for (std::int64_t s = 0; s < scales; ++s) {
        double total = 0;
        for (Eigen::Index i = 0; i < n; ++i) total += weight(i, s);
        for (Eigen::Index i = 0; i < n; ++i) weight(i, s) /= total;
    }
    // S(s, x) = sum_i weight(i, s) A phi_i(x)^2, summed in i order (over s
    // at once, so that the inner loop runs along a column of S).
    const Eigen::MatrixXd by_scale = weight.transpose();
    for (Eigen::Index x = 0; x < nV; ++x) {
        double* column = S + x * scales;
        for (std::int64_t s = 0; s < scales; ++s) column[s] = 0;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double p = area * vectors(x, i) * vectors(x, i);
            const double* w = by_scale.data() + i * scales;
            for (std::int64_t s = 0; s < scales; ++s) column[s] += w[s] * p;
        }
    }
}

spectrum_fault mesh_signatures(const triangle_mesh& mesh, signature_kind kind, std::int64_t eigenpairs,
                               std::int64_t scales, std::vector<double>* S, Eigen::VectorXd* values,
                               Eigen::MatrixXd* vectors, Eigen::VectorXd* mass, stop_poll* poll)
{
    const spectrum_fault fault = mesh_spectrum(mesh, eigenpairs, values, vectors, mass, poll);
    // A fault leaves S as it was.
    if (fault != spectrum_fault::none) return fault;
    S->assign(static_cast<std::size_t>(scales * mesh.nV), 0.0);
    kernel_signatures(*values, *vectors, mass->sum(), kind, scales, S->data());
    return spectrum_fault::none;
}
