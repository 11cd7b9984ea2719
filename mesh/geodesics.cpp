#include "mesh/geodesics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>

#include "common/parallel.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

}  // namespace

void geodesic_solver::build(const triangle_mesh& mesh)
{
    mesh_ = &mesh;
    longest_ = 0;
    const std::int64_t nV = mesh.nV, nF = mesh.nF();
    // The vertices in breadth-first order over the edges from vertex 0 (a
    // Cuthill-McKee order), so that a wavefront's vertices and faces lie
    // close in memory; the faces by their first vertex in that order.
    std::vector<std::int64_t> start(static_cast<std::size_t>(nV + 1), 0), next(static_cast<std::size_t>(6 * nF));
    for (std::int64_t v : mesh.faces) start[static_cast<std::size_t>(v + 1)] += 2;
    for (std::int64_t v = 0; v < nV; ++v) start[v + 1] += start[v];
    {
        std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
        for (std::int64_t f = 0; f < nF; ++f)
            for (int r = 0; r < 3; ++r) {
                const std::int64_t v = mesh.faces[3 * f + r];
                next[fill[v]++] = mesh.faces[3 * f + (r + 1) % 3];
                next[fill[v]++] = mesh.faces[3 * f + (r + 2) % 3];
            }
    }
    new_of_.assign(static_cast<std::size_t>(nV), -1);
    ext_of_.clear();
    ext_of_.reserve(static_cast<std::size_t>(nV));
    for (std::int64_t seed = 0; seed < nV; ++seed) {
        if (new_of_[seed] >= 0) continue;
        std::size_t head = ext_of_.size();
        new_of_[seed] = static_cast<std::int64_t>(ext_of_.size());
        ext_of_.push_back(seed);
        for (; head < ext_of_.size(); ++head) {
            const std::int64_t v = ext_of_[head];
            for (std::int64_t q = start[v]; q < start[v + 1]; ++q)
                if (new_of_[next[q]] < 0) {
                    new_of_[next[q]] = static_cast<std::int64_t>(ext_of_.size());
                    ext_of_.push_back(next[q]);
                }
        }
    }
    std::vector<std::int64_t> by_first(static_cast<std::size_t>(nF)), face_new(static_cast<std::size_t>(nF));
    for (std::int64_t f = 0; f < nF; ++f) by_first[f] = f;
    auto first = [&](std::int64_t f) {
        return std::min({new_of_[mesh.faces[3 * f]], new_of_[mesh.faces[3 * f + 1]], new_of_[mesh.faces[3 * f + 2]]});
    };
    std::stable_sort(by_first.begin(), by_first.end(), [&](std::int64_t a, std::int64_t b) { return first(a) < first(b); });
    for (std::int64_t g = 0; g < nF; ++g) face_new[by_first[g]] = g;

    // Each face's corners (in the new order), edge lengths and corners in
    // the plane, placed at its new position.
    faces_.assign(static_cast<std::size_t>(3 * nF), 0);
    length_.assign(static_cast<std::size_t>(3 * nF), 0.0);
    plane_.assign(static_cast<std::size_t>(6 * nF), 0.0);
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t* c = &mesh.faces[3 * f];
        const std::int64_t g = face_new[f];
        for (int r = 0; r < 3; ++r) {
            faces_[3 * g + r] = new_of_[c[r]];
            const std::int64_t a = c[(r + 1) % 3], b = c[(r + 2) % 3];
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += (mesh.x(a, k) - mesh.x(b, k)) * (mesh.x(a, k) - mesh.x(b, k));
            length_[3 * g + r] = std::sqrt(sum);
            longest_ = std::max(longest_, length_[3 * g + r]);
        }
        for (int r = 0; r < 3; ++r) {
            // Corner r with j = r + 1 at the origin and k = r + 2 on the x axis:
            // |rj| lies opposite k, |rk| opposite j, |jk| opposite r.
            const double c_jk = length_[3 * g + r], a = length_[3 * g + (r + 2) % 3], b = length_[3 * g + (r + 1) % 3];
            const double x = (a * a - b * b + c_jk * c_jk) / (2 * c_jk);
            plane_[6 * g + 2 * r] = x;
            plane_[6 * g + 2 * r + 1] = std::sqrt(std::max(0.0, a * a - x * x));
        }
    }
    // The face across each corner's opposite edge and that face's corner
    // opposite the edge (-1 on a boundary or an edge of more faces), from
    // the edges sorted by their two vertices.
    std::vector<std::array<std::int64_t, 3>> edges(static_cast<std::size_t>(3 * nF));
    for (std::int64_t g = 0; g < nF; ++g)
        for (int r = 0; r < 3; ++r) {
            const std::int64_t a = faces_[3 * g + (r + 1) % 3], b = faces_[3 * g + (r + 2) % 3];
            edges[static_cast<std::size_t>(3 * g + r)] = {std::min(a, b), std::max(a, b), 3 * g + r};
        }
    std::sort(edges.begin(), edges.end());
    across_.assign(static_cast<std::size_t>(3 * nF), -1);
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const bool pair = edges[e][0] == edges[e + 1][0] && edges[e][1] == edges[e + 1][1];
        const bool alone = (e == 0 || edges[e - 1][0] != edges[e][0] || edges[e - 1][1] != edges[e][1]) &&
                           (e + 2 >= edges.size() || edges[e + 2][0] != edges[e][0] || edges[e + 2][1] != edges[e][1]);
        if (!pair || !alone) continue;
        across_[static_cast<std::size_t>(edges[e][2])] = edges[e + 1][2];
        across_[static_cast<std::size_t>(edges[e + 1][2])] = edges[e][2];
    }
    // Each corner's w unfolded below its opposite edge, in the corner's
    // plane (j at the origin, k on the positive x axis).
    strip_.assign(static_cast<std::size_t>(6 * nF), 0.0);
    for (std::int64_t f = 0; f < nF; ++f)
        for (int r = 0; r < 3; ++r) {
            const std::int64_t e = across_[static_cast<std::size_t>(3 * f + r)];
            if (e < 0) continue;
            const std::int64_t g = e / 3, j = faces_[3 * f + (r + 1) % 3];
            const int rw = static_cast<int>(e % 3);
            const bool next_is_j = faces_[3 * g + (rw + 1) % 3] == j;
            const double wj = length_[3 * g + (next_is_j ? (rw + 2) % 3 : (rw + 1) % 3)];
            const double wk = length_[3 * g + (next_is_j ? (rw + 1) % 3 : (rw + 2) % 3)];
            const double len = length_[3 * f + r];
            const double xw = (wj * wj - wk * wk + len * len) / (2 * len);
            strip_[6 * f + 2 * r] = xw;
            strip_[6 * f + 2 * r + 1] = -std::sqrt(std::max(0.0, wj * wj - xw * xw));
        }
    // The faces around each vertex, in the mesh's own face order (which
    // decides between equal paths).
    ring_start_.assign(static_cast<std::size_t>(nV + 1), 0);
    for (std::int64_t v : faces_) ++ring_start_[v + 1];
    for (std::int64_t v = 0; v < nV; ++v) ring_start_[v + 1] += ring_start_[v];
    ring_.assign(faces_.size(), 0);
    std::vector<std::int64_t> fill(ring_start_.begin(), ring_start_.end() - 1);
    for (std::int64_t f = 0; f < nF; ++f)
        for (int r = 0; r < 3; ++r) ring_[fill[new_of_[mesh.faces[3 * f + r]]]++] = face_new[f];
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

namespace {

// The straight path to t from a source at distances dp, dq from points p
// and q (2-D), placed on the far side of line pq from t; +infinity unless
// it crosses segment pq. *s gets the source.
double placed_path(const double* p, const double* q, double dp, double dq, const double* t, double* s)
{
    const double ux = q[0] - p[0], uy = q[1] - p[1];
    const double L = std::sqrt(ux * ux + uy * uy);
    if (!(L > 0)) return infinity;
    const double ex = ux / L, ey = uy / L;
    const double tx = (t[0] - p[0]) * ex + (t[1] - p[1]) * ey, ty = -(t[0] - p[0]) * ey + (t[1] - p[1]) * ex;
    const double xs = (dp * dp - dq * dq + L * L) / (2 * L);
    const double ys2 = dp * dp - xs * xs;
    if (ys2 < 0 || ty == 0) return infinity;
    const double ys = ty > 0 ? -std::sqrt(ys2) : std::sqrt(ys2);
    const double cross = xs + (tx - xs) * (-ys) / (ty - ys);
    if (cross < 0 || cross > L) return infinity;
    s[0] = p[0] + xs * ex - ys * ey;
    s[1] = p[1] + xs * ey + ys * ex;
    const double dx = tx - xs, dy = ty - ys;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

double geodesic_solver::unfold_strip(std::int64_t f, int r, const double* out, const char* reached) const
{
    // Face f = (i, j, k) with i at corner r, j at the origin and k on the
    // positive x axis; the face across jk has its third corner w, unfolded
    // below the axis. A source placed from (j, w) or (w, k) gives i its
    // straight path where that path crosses both the placing edge and jk.
    const std::int64_t e = across_[static_cast<std::size_t>(3 * f + r)];
    if (e < 0) return infinity;
    const std::int64_t w = faces_[static_cast<std::size_t>(e)];
    const std::int64_t* c = &faces_[3 * f];
    const std::int64_t j = c[(r + 1) % 3], k = c[(r + 2) % 3];
    if (!reached[w]) return infinity;
    const double len = length_[3 * f + r];
    const double P[2] = {0, 0}, Q[2] = {len, 0}, W[2] = {strip_[6 * f + 2 * r], strip_[6 * f + 2 * r + 1]};
    const double T[2] = {plane_[6 * f + 2 * r], plane_[6 * f + 2 * r + 1]};
    double best = infinity, s[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const double* A = side == 0 ? P : W;
        const double* B = side == 0 ? W : Q;
        if (!reached[side == 0 ? j : k]) continue;
        const double da = side == 0 ? out[j] : out[w], db = side == 0 ? out[w] : out[k];
        const double d = placed_path(A, B, da, db, T, s);
        if (!(d < best)) continue;
        // The path must cross jk between j and k too.
        if (!(T[1] > 0) || s[1] >= 0) continue;
        const double x = s[0] + (T[0] - s[0]) * (-s[1]) / (T[1] - s[1]);
        if (x >= 0 && x <= len) best = d;
    }
    return best;
}

void geodesic_solver::relax(double* out, const char* reached, std::int64_t i) const
{
    // The best path over single triangles, then across the strip beyond
    // the triangle that gave it (where the path arrives from).
    double best = out[i], best_face = infinity;
    std::int64_t face = -1;
    int corner = 0;
    for (std::int64_t q = ring_start_[i]; q < ring_start_[i + 1]; ++q) {
        const std::int64_t f = ring_[q];
        const std::int64_t* c = &faces_[3 * f];
        const int r = c[0] == i ? 0 : (c[1] == i ? 1 : 2);
        const std::int64_t j = c[(r + 1) % 3], k = c[(r + 2) % 3];
        if (reached[j] && reached[k]) {
            const double d = unfold(f, r, out[j], out[k]);
            if (d < best_face) {
                best_face = d;
                face = f;
                corner = r;
            }
        } else if (reached[j]) {
            best = std::min(best, out[j] + length_[3 * f + (r + 2) % 3]);
        } else if (reached[k]) {
            best = std::min(best, out[k] + length_[3 * f + (r + 1) % 3]);
        }
    }
    if (face >= 0) best = std::min(best, std::min(best_face, unfold_strip(face, corner, out, reached)));
    out[i] = best;
}

void geodesic_solver::bounded_distances(std::int64_t source, const double* bound, double* out) const
{
    std::vector<double> d(static_cast<std::size_t>(mesh_->nV));
    field(source, bound, d.data());
    for (std::size_t v = 0; v < d.size(); ++v) out[ext_of_[v]] = d[v];
}

void geodesic_solver::distances_to(std::int64_t source, const std::int64_t* targets, std::int64_t count,
                                   double* out) const
{
    const std::size_t nV = static_cast<std::size_t>(mesh_->nV);
    std::vector<char> wanted(nV, 0);
    std::int64_t distinct = 0;
    for (std::int64_t t = 0; t < count; ++t) {
        char& flag = wanted[static_cast<std::size_t>(new_of_[targets[t]])];
        if (!flag) ++distinct;
        flag = 1;
    }
    std::vector<double> d(nV);
    field(source, nullptr, d.data(), distinct > 0 ? wanted.data() : nullptr, distinct);
    for (std::int64_t t = 0; t < count; ++t) out[t] = d[static_cast<std::size_t>(new_of_[targets[t]])];
}

void geodesic_solver::field(std::int64_t source, const double* bound, double* out, const char* wanted,
                            std::int64_t wanted_count) const
{
    const std::int64_t nV = mesh_->nV;
    std::vector<char> reached(static_cast<std::size_t>(nV), 0);
    std::vector<std::int64_t> order;
    order.reserve(static_cast<std::size_t>(nV));
    std::fill(out, out + nV, infinity);
    // Dijkstra's order over tentative distances; ties by the mesh's own
    // vertex index (the heap holds those, the arrays the solver's order).
    struct entry {
        double d;
        std::int64_t ext, at;   // the vertex in the mesh's order and in the solver's
        bool operator>(const entry& o) const { return d > o.d || (d == o.d && ext > o.ext); }
    };
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> heap;
    const std::int64_t first = new_of_[source];
    out[first] = 0;
    heap.push({0.0, source, first});
    // Past `limit` every vertex within two edges of a flagged one (whose
    // relaxation reads them: the ring and the strips' far corners) is
    // final, each edge adding at most the longest edge to a distance; the
    // third edge's worth covers the rounding of those sums.
    double limit = infinity;
    while (!heap.empty()) {
        const entry top = heap.top();
        heap.pop();
        const std::int64_t i = top.at;
        if (reached[i] || top.d > out[i]) continue;
        if (top.d > limit) break;
        if (wanted != nullptr && wanted[i] && --wanted_count == 0) limit = top.d + 3 * longest_;
        if (bound != nullptr && i != first && !(out[i] < bound[top.ext])) {
            out[i] = infinity;
            continue;
        }
        reached[i] = 1;
        order.push_back(i);
        for (std::int64_t q = ring_start_[i]; q < ring_start_[i + 1]; ++q) {
            const std::int64_t f = ring_[q];
            const std::int64_t* c = &faces_[3 * f];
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
                if (d < out[n]) {
                    const std::int64_t ext = ext_of_[n];
                    if (bound != nullptr && !(d < bound[ext])) continue;
                    out[n] = d;
                    heap.push({d, ext, n});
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
    // The least over the sources, in the solver's order, then in the mesh's.
    std::vector<double> best(static_cast<std::size_t>(mesh_->nV)), other;
    field(sources[0], nullptr, best.data());
    if (count > 1) other.resize(best.size());
    for (std::int64_t s = 1; s < count; ++s) {
        field(sources[s], nullptr, other.data());
        for (std::size_t v = 0; v < best.size(); ++v) best[v] = std::min(best[v], other[v]);
    }
    for (std::size_t v = 0; v < best.size(); ++v) out[ext_of_[v]] = best[v];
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
