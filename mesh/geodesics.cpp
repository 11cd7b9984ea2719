#include "mesh/geodesics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <utility>

#include "common/parallel.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

void geodesic_solver::build(const triangle_mesh& mesh)
{
    mesh_ = &mesh;
    const std::int64_t nV = mesh.nV, nF = mesh.nF();
    length_.assign(static_cast<std::size_t>(3 * nF), 0.0);
    plane_.assign(static_cast<std::size_t>(6 * nF), 0.0);
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t* c = &mesh.faces[3 * f];
        for (int r = 0; r < 3; ++r) {
            const std::int64_t a = c[(r + 1) % 3], b = c[(r + 2) % 3];
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += (mesh.x(a, k) - mesh.x(b, k)) * (mesh.x(a, k) - mesh.x(b, k));
            length_[3 * f + r] = std::sqrt(sum);
        }
        for (int r = 0; r < 3; ++r) {
            // Corner r with j = r + 1 at the origin and k = r + 2 on the x axis:
            // |rj| lies opposite k, |rk| opposite j, |jk| opposite r.
            const double c_jk = length_[3 * f + r], a = length_[3 * f + (r + 2) % 3], b = length_[3 * f + (r + 1) % 3];
            const double x = (a * a - b * b + c_jk * c_jk) / (2 * c_jk);
            plane_[6 * f + 2 * r] = x;
            plane_[6 * f + 2 * r + 1] = std::sqrt(std::max(0.0, a * a - x * x));
        }
    }
    ring_start_.assign(static_cast<std::size_t>(nV + 1), 0);
    for (std::int64_t v : mesh.faces) ++ring_start_[v + 1];
    for (std::int64_t v = 0; v < nV; ++v) ring_start_[v + 1] += ring_start_[v];
    ring_.assign(mesh.faces.size(), 0);
    std::vector<std::int64_t> fill(ring_start_.begin(), ring_start_.end() - 1);
    for (std::int64_t f = 0; f < nF; ++f)
        for (int r = 0; r < 3; ++r) ring_[fill[mesh.faces[3 * f + r]]++] = f;
}

double geodesic_solver::unfold(std::int64_t f, int r, double dj, double dk) const
{
    // The wavefront's source s lies on the far side of edge jk at distances
    // dj and dk from j and k; the straight path from s counts only where it
    // crosses edge jk, and otherwise the path through j or k.
    const double c = length_[3 * f + r], a = length_[3 * f + (r + 2) % 3], b = length_[3 * f + (r + 1) % 3];
    const double through_corner = std::min(dj + a, dk + b);
    const double xi = plane_[6 * f + 2 * r], yi = plane_[6 * f + 2 * r + 1];
    const double xs = (dj * dj - dk * dk + c * c) / (2 * c);
    const double ys2 = dj * dj - xs * xs;
    if (!(yi > 0) || ys2 < 0) return through_corner;
    const double ys = -std::sqrt(ys2);
    const double cross = xs + (xi - xs) * (-ys) / (yi - ys);
    if (cross < 0 || cross > c) return through_corner;
    const double dx = xi - xs, dy = yi - ys;
    return std::min(through_corner, std::sqrt(dx * dx + dy * dy));
}

void geodesic_solver::relax(double* out, const char* reached, std::int64_t i) const
{
    const triangle_mesh& m = *mesh_;
    double best = out[i];
    for (std::int64_t q = ring_start_[i]; q < ring_start_[i + 1]; ++q) {
        const std::int64_t f = ring_[q];
        const std::int64_t* c = &m.faces[3 * f];
        const int r = c[0] == i ? 0 : (c[1] == i ? 1 : 2);
        const std::int64_t j = c[(r + 1) % 3], k = c[(r + 2) % 3];
        if (reached[j] && reached[k]) best = std::min(best, unfold(f, r, out[j], out[k]));
        else if (reached[j]) best = std::min(best, out[j] + length_[3 * f + (r + 2) % 3]);
        else if (reached[k]) best = std::min(best, out[k] + length_[3 * f + (r + 1) % 3]);
    }
    out[i] = best;
}

void geodesic_solver::bounded_distances(std::int64_t source, const double* bound, double* out) const
{
    field(source, bound, out);
}

void geodesic_solver::field(std::int64_t source, const double* bound, double* out) const
{
    const triangle_mesh& m = *mesh_;
    const std::int64_t nV = m.nV;
    std::vector<char> reached(static_cast<std::size_t>(nV), 0);
    std::vector<std::int64_t> order;
    order.reserve(static_cast<std::size_t>(nV));
    std::fill(out, out + nV, infinity);
    // Dijkstra's order over tentative distances; ties by vertex.
    using entry = std::pair<double, std::int64_t>;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> heap;
    out[source] = 0;
    heap.push({0.0, source});
    while (!heap.empty()) {
        const entry top = heap.top();
        heap.pop();
        const std::int64_t i = top.second;
        if (reached[i] || top.first > out[i]) continue;
        if (bound != nullptr && i != source && !(out[i] < bound[i])) {
            out[i] = infinity;
            continue;
        }
        reached[i] = 1;
        order.push_back(i);
        for (std::int64_t q = ring_start_[i]; q < ring_start_[i + 1]; ++q) {
            const std::int64_t f = ring_[q];
            const std::int64_t* c = &m.faces[3 * f];
            const int r = c[0] == i ? 0 : (c[1] == i ? 1 : 2);
            // Each other corner n of the face, its third corner `other`.
            for (int step = 1; step <= 2; ++step) {
                const int rn = (r + step) % 3;
                const std::int64_t n = c[rn], other = c[(r + 3 - step) % 3];
                if (reached[n]) continue;
                double d;
                if (reached[other]) {
                    // unfold takes the corners after rn in the face's order.
                    d = step == 1 ? unfold(f, rn, out[other], out[i]) : unfold(f, rn, out[i], out[other]);
                } else {
                    d = out[i] + length_[3 * f + (r + 3 - step) % 3];
                }
                if (d < out[n] && (bound == nullptr || d < bound[n])) {
                    out[n] = d;
                    heap.push({d, n});
                }
            }
        }
    }
    // Relaxation: every vertex once more, in the order they were made
    // final, from all its neighbours.
    for (std::size_t q = 1; q < order.size(); ++q) relax(out, reached.data(), order[q]);
}

void geodesic_solver::distances(const std::int64_t* sources, std::int64_t count, double* out) const
{
    field(sources[0], nullptr, out);
    if (count == 1) return;
    std::vector<double> other(static_cast<std::size_t>(mesh_->nV));
    for (std::int64_t s = 1; s < count; ++s) {
        field(sources[s], nullptr, other.data());
        for (std::int64_t v = 0; v < mesh_->nV; ++v) out[v] = std::min(out[v], other[v]);
    }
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
