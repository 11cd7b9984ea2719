#include "mesh/geodesics.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <limits>
#include <numeric>

#include "common/parallel.h"
#include "mesh/laplacian.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The relaxation sweeps after the first: each lets a vertex take a path
// through a neighbour swept after it.
constexpr int relaxation_sweeps = 2;

double distance3(const triangle_mesh& m, std::int64_t a, std::int64_t b)
{
    const double dx = m.x(a, 0) - m.x(b, 0), dy = m.x(a, 1) - m.x(b, 1), dz = m.x(a, 2) - m.x(b, 2);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distance at corner i of triangle (i, j, k) from the corners' distances
// dj and dk: the triangle is unfolded into the plane with j at the origin
// and k on the positive x axis, the wavefront's source placed on the far
// side of edge jk at distances dj and dk from them; when the straight path
// from that source to i crosses edge jk, its length, and otherwise the
// shorter path through j or k.
double triangle_update(const triangle_mesh& m, std::int64_t i, std::int64_t j, std::int64_t k, double dj, double dk)
{
    const double c = distance3(m, j, k), a = distance3(m, i, j), b = distance3(m, i, k);
    const double through_corner = std::min(dj + a, dk + b);
    // i in the plane: xi from the law of cosines, yi > 0.
    const double xi = (a * a - b * b + c * c) / (2 * c);
    const double yi2 = a * a - xi * xi;
    const double xs = (dj * dj - dk * dk + c * c) / (2 * c);
    const double ys2 = dj * dj - xs * xs;
    if (!(yi2 > 0) || ys2 < 0) return through_corner;
    const double yi = std::sqrt(yi2), ys = -std::sqrt(ys2);
    const double cross = xs + (xi - xs) * (-ys) / (yi - ys);
    if (cross < 0 || cross > c) return through_corner;
    const double dx = xi - xs, dy = yi - ys;
    return std::min(through_corner, std::sqrt(dx * dx + dy * dy));
}

}  // namespace

bool geodesic_solver::build(const triangle_mesh& mesh)
{
    mesh_ = &mesh;
    const std::int64_t nV = mesh.nV, nF = mesh.nF();
    const double h = mean_edge_length(mesh);
    t_ = h * h;
    const Eigen::SparseMatrix<double> L = cotangent_stiffness(mesh);
    const Eigen::VectorXd mass = lumped_mass(mesh);
    Eigen::SparseMatrix<double> diagonal(nV, nV);
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(static_cast<std::size_t>(nV));
    for (std::int64_t v = 0; v < nV; ++v) entries.emplace_back(v, v, mass[v]);
    diagonal.setFromTriplets(entries.begin(), entries.end());
    heat_.compute(diagonal + t_ * L);
    if (heat_.info() != Eigen::Success) return false;
    // L is singular (the constants); a small multiple of M makes it definite
    // while changing the low modes by about 1e-8 of their size.
    poisson_.compute(L + (1e-8 / t_) * diagonal);
    if (poisson_.info() != Eigen::Success) return false;

    gradient_.assign(static_cast<std::size_t>(9 * nF), 0.0);
    cotangent_.assign(static_cast<std::size_t>(3 * nF), 0.0);
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t* c = &mesh.faces[3 * f];
        double p[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) p[r][k] = mesh.x(c[r], k);
        double e1[3], e2[3], n[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = p[1][k] - p[0][k];
            e2[k] = p[2][k] - p[0][k];
        }
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const double twice_area = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; ++k) n[k] /= twice_area;
        for (int r = 0; r < 3; ++r) {
            // The edge opposite corner r, counterclockwise about n.
            double e[3];
            for (int k = 0; k < 3; ++k) e[k] = p[(r + 2) % 3][k] - p[(r + 1) % 3][k];
            double* g = &gradient_[9 * f + 3 * r];
            g[0] = (n[1] * e[2] - n[2] * e[1]) / twice_area;
            g[1] = (n[2] * e[0] - n[0] * e[2]) / twice_area;
            g[2] = (n[0] * e[1] - n[1] * e[0]) / twice_area;
        }
        corner_cotangents(mesh, f, &cotangent_[3 * f]);
    }
    ring_start_.assign(static_cast<std::size_t>(nV + 1), 0);
    for (std::int64_t v : mesh.faces) ++ring_start_[v + 1];
    for (std::int64_t v = 0; v < nV; ++v) ring_start_[v + 1] += ring_start_[v];
    ring_.assign(mesh.faces.size(), 0);
    std::vector<std::int64_t> fill(ring_start_.begin(), ring_start_.end() - 1);
    for (std::int64_t f = 0; f < nF; ++f)
        for (int r = 0; r < 3; ++r) ring_[fill[mesh.faces[3 * f + r]]++] = f;
    return true;
}

void geodesic_solver::distances(const std::int64_t* sources, std::int64_t count, double* out) const
{
    field(sources[0], out);
    if (count == 1) return;
    std::vector<double> other(static_cast<std::size_t>(mesh_->nV));
    for (std::int64_t s = 1; s < count; ++s) {
        field(sources[s], other.data());
        for (std::int64_t v = 0; v < mesh_->nV; ++v) out[v] = std::min(out[v], other[v]);
    }
}

void geodesic_solver::field(std::int64_t source, double* out) const
{
    const std::int64_t* sources = &source;
    const std::int64_t count = 1;
    const triangle_mesh& m = *mesh_;
    const std::int64_t nV = m.nV, nF = m.nF();
    // Heat flow from the sources.
    Eigen::VectorXd delta = Eigen::VectorXd::Zero(nV);
    for (std::int64_t s = 0; s < count; ++s) delta[sources[s]] = 1;
    const Eigen::VectorXd u = heat_.solve(delta);
    // The divergence of the normalized field -grad u / |grad u|.
    Eigen::VectorXd divergence = Eigen::VectorXd::Zero(nV);
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t* c = &m.faces[3 * f];
        double X[3] = {0, 0, 0};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) X[k] += u[c[r]] * gradient_[9 * f + 3 * r + k];
        const double norm = std::sqrt(X[0] * X[0] + X[1] * X[1] + X[2] * X[2]);
        if (!(norm > 0)) continue;
        for (int k = 0; k < 3; ++k) X[k] = -X[k] / norm;
        for (int r = 0; r < 3; ++r) {
            const std::int64_t i = c[r], j = c[(r + 1) % 3], k = c[(r + 2) % 3];
            double along_j = 0, along_k = 0;
            for (int q = 0; q < 3; ++q) {
                along_j += (m.x(j, q) - m.x(i, q)) * X[q];
                along_k += (m.x(k, q) - m.x(i, q)) * X[q];
            }
            // Edge ij lies opposite corner k, edge ik opposite corner j.
            divergence[i] += 0.5 * (cotangent_[3 * f + (r + 2) % 3] * along_j + cotangent_[3 * f + (r + 1) % 3] * along_k);
        }
    }
    // Only differences of phi matter: the constants are taken out of the
    // right side so that the regularized solve does not add a large one.
    divergence.array() -= divergence.mean();
    const Eigen::VectorXd phi = poisson_.solve(-divergence);

    // The sweep in increasing phi, sources first. origin: the source each
    // distance comes from; a wavefront is unfolded across a triangle only
    // when both its corners come from the same source.
    std::vector<std::int64_t> order(static_cast<std::size_t>(nV)), origin(static_cast<std::size_t>(nV), -1);
    std::iota(order.begin(), order.end(), std::int64_t{0});
    std::fill(out, out + nV, infinity);
    for (std::int64_t s = 0; s < count; ++s) {
        out[sources[s]] = 0;
        origin[sources[s]] = s;
    }
    std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
        const bool source_a = out[a] == 0, source_b = out[b] == 0;
        if (source_a != source_b) return source_a;
        return phi[a] < phi[b] || (phi[a] == phi[b] && a < b);
    });
    // The upwind sweep, then relaxation: every vertex once more, and again
    // each neighbour of a vertex whose distance fell, until none falls.
    for (std::int64_t i : order) relax(out, origin.data(), i);
    std::deque<std::int64_t> queue(order.begin(), order.end());
    std::vector<char> queued(static_cast<std::size_t>(nV), 1);
    while (!queue.empty()) {
        const std::int64_t i = queue.front();
        queue.pop_front();
        queued[i] = 0;
        if (!relax(out, origin.data(), i)) continue;
        for (std::int64_t q = ring_start_[i]; q < ring_start_[i + 1]; ++q) {
            for (int r = 0; r < 3; ++r) {
                const std::int64_t v = m.faces[3 * ring_[q] + r];
                if (!queued[v] && out[v] > 0) {
                    queued[v] = 1;
                    queue.push_back(v);
                }
            }
        }
    }
}

bool geodesic_solver::relax(double* out, std::int64_t* origin, std::int64_t i) const
{
    const triangle_mesh& m = *mesh_;
    if (out[i] == 0) return false;
    double best = out[i];
    std::int64_t from = origin[i];
    auto offer = [&](double d, std::int64_t o) {
        if (d < best) {
            best = d;
            from = o;
        }
    };
    for (std::int64_t q = ring_start_[i]; q < ring_start_[i + 1]; ++q) {
        const std::int64_t* c = &m.faces[3 * ring_[q]];
        const int r = c[0] == i ? 0 : (c[1] == i ? 1 : 2);
        const std::int64_t j = c[(r + 1) % 3], k = c[(r + 2) % 3];
        const bool has_j = origin[j] >= 0, has_k = origin[k] >= 0;
        if (has_j && has_k && origin[j] == origin[k]) offer(triangle_update(m, i, j, k, out[j], out[k]), origin[j]);
        if (has_j) offer(out[j] + distance3(m, i, j), origin[j]);
        if (has_k) offer(out[k] + distance3(m, i, k), origin[k]);
    }
    // A fall within rounding is no fall: relaxation ends.
    const bool fell = best < out[i] - 1e-14 * out[i];
    if (best < out[i]) {
        out[i] = best;
        origin[i] = from;
    }
    return fell;
}

bool geodesic_columns(const geodesic_solver& solver, const std::int64_t* sources, std::int64_t count, int threads,
                      stop_poll* poll, double* out)
{
    const std::int64_t nV = solver.vertices();
    run_tasks(count, threads, poll, [&](std::int64_t c, int, const auto&) {
        solver.distances(sources + c, 1, out + c * nV);
    });
    return !stop_requested(poll);
}
