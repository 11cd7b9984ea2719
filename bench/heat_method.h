// The heat method alone (Crane, Weischedel and Wardetzky 2013), t = h^2
// with h the mean edge length, over Eigen's sparse Cholesky: the estimate
// the geodesic benchmark sets beside the mesh cores' distances and CGAL's
// exact ones, to show why the toolbox unfolds its distances instead.
#pragma once

#include <cmath>
#include <vector>

#include <Eigen/SparseCholesky>

#include "mesh/laplacian.h"
#include "mesh/mesh_check.h"

class heat_method {
public:
    explicit heat_method(const triangle_mesh& mesh) : m_(mesh)
    {
        const double h = mean_edge_length(mesh);
        const Eigen::SparseMatrix<double> L = cotangent_stiffness(mesh);
        const Eigen::VectorXd mass = lumped_mass(mesh);
        Eigen::SparseMatrix<double> M(mesh.nV, mesh.nV);
        std::vector<Eigen::Triplet<double>> diagonal;
        for (std::int64_t v = 0; v < mesh.nV; ++v) diagonal.emplace_back(v, v, mass[v]);
        M.setFromTriplets(diagonal.begin(), diagonal.end());
        heat_.compute(M + h * h * L);
        // L is singular (the constants): a small multiple of M makes it definite.
        poisson_.compute(L + (1e-8 / (h * h)) * M);
    }

    // The distances from one source (0 there).
    std::vector<double> from(std::int64_t source) const
    {
        const std::int64_t nV = m_.nV, nF = m_.nF();
        Eigen::VectorXd delta = Eigen::VectorXd::Zero(nV);
        delta[source] = 1;
        const Eigen::VectorXd u = heat_.solve(delta);
        Eigen::VectorXd divergence = Eigen::VectorXd::Zero(nV);
        for (std::int64_t f = 0; f < nF; ++f) {
            const std::int64_t* c = &m_.faces[3 * f];
            double p[3][3], cot[3];
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) p[r][k] = m_.x(c[r], k);
            corner_cotangents(m_, f, cot);
            const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
            const double twice_area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (double& x : n) x /= twice_area;
            // grad u = sum over corners of u_r (n x e_r) / 2A, e_r the edge opposite r.
            double X[3] = {0, 0, 0};
            for (int r = 0; r < 3; ++r) {
                double e[3];
                for (int k = 0; k < 3; ++k) e[k] = p[(r + 2) % 3][k] - p[(r + 1) % 3][k];
                X[0] += u[c[r]] * (n[1] * e[2] - n[2] * e[1]) / twice_area;
                X[1] += u[c[r]] * (n[2] * e[0] - n[0] * e[2]) / twice_area;
                X[2] += u[c[r]] * (n[0] * e[1] - n[1] * e[0]) / twice_area;
            }
            const double norm = std::sqrt(X[0] * X[0] + X[1] * X[1] + X[2] * X[2]);
            if (!(norm > 0)) continue;
            for (double& x : X) x = -x / norm;
            for (int r = 0; r < 3; ++r) {
                const int j = (r + 1) % 3, k = (r + 2) % 3;
                double along_j = 0, along_k = 0;
                for (int q = 0; q < 3; ++q) {
                    along_j += (p[j][q] - p[r][q]) * X[q];
                    along_k += (p[k][q] - p[r][q]) * X[q];
                }
                divergence[c[r]] += 0.5 * (cot[k] * along_j + cot[j] * along_k);
            }
        }
        divergence.array() -= divergence.mean();
        const Eigen::VectorXd phi = poisson_.solve(-divergence);
        std::vector<double> d(static_cast<std::size_t>(nV));
        for (std::int64_t v = 0; v < nV; ++v) d[v] = phi[v] - phi[source];
        return d;
    }

private:
    const triangle_mesh& m_;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> heat_, poisson_;
};
