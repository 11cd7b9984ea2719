// The dense map by geodesic consistency (see deform/dense_map.h).
#include "deform/dense_map.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

// Extends K anchor matches to a map of the whole model by comparing distance fields, then refines
// each image to a point on a scene triangle. The adjacency lists feed both the walk over the model
// and the descent over the scene. Vertices are handled in walk order, because one start of a
// vertex's search is the finished image of the vertex it was reached from. Placement needs the
// finished map and solves a small quadratic on each triangle around an image. Comparisons are
// strict, so ties keep the earlier choice.
double mismatch(const dense_map_input& in, std::int64_t u, std::int64_t v)
{
    const double* a = in.scene_field + u * in.K;
    const double* b = in.model_field + v * in.K;
    double sum = 0.0;
    for (int k = 0; k < in.K; ++k) {
        const double d = a[k] - b[k];
        sum += d * d;
    }
    return sum;
}

// Descent from u over the scene's edges; the end and its cost.
std::int64_t descend(const dense_map_input& in, std::int64_t u, std::int64_t v, double* cost, poll_meter& meter)
{
    double c = mismatch(in, u, v);
    // Each move strictly lowers the cost, so no vertex is visited twice and nS moves are enough.
    // The loop normally ends at the break, at a vertex no neighbour improves on. That may be only
    // a local minimum, which is why extend_map tries a second start.
    for (std::int64_t step = 0; step < in.nS; ++step) {
        std::int64_t best = -1;
        double best_cost = c;
        const std::int64_t begin = in.scene->offset[static_cast<std::size_t>(u)];
        const std::int64_t end = in.scene->offset[static_cast<std::size_t>(u) + 1];
        for (std::int64_t e = begin; e < end; ++e) {
            const std::int64_t w = in.scene->index[static_cast<std::size_t>(e)];
            const double cw = mismatch(in, w, v);
            // Neighbours come in ascending order, so the strict test leaves the lowest vertex
            // among equals. Comparing with the running best, not with c, makes this the steepest
            // step and not just the first improvement.
            if (cw < best_cost) {
                best_cost = cw;
                best = w;
            }
        }
        // The work reported is the number of distances just compared, so high-degree vertices and
        // large K count for more.
        meter.stop_after((end - begin) * in.K);
        if (best < 0) break;
        u = best;
        c = best_cost;
    }
    *cost = c;
    return u;
}

}  // namespace

vertex_neighbours neighbours_of(const std::vector<std::int64_t>& faces, std::int64_t nV)
{
    // Both directions of each triangle side are stored, and a side shared by two triangles appears
    // twice until the sort and unique. Faces {0,1,2, 0,2,3} give 12 pairs, 10 of them distinct.
    std::vector<std::pair<std::int64_t, std::int64_t>> edges;
    edges.reserve(faces.size() * 2);
    for (std::size_t f = 0; f + 2 < faces.size(); f += 3) {
        for (int c = 0; c < 3; ++c) {
            const std::int64_t a = faces[f + c], b = faces[f + (c + 1) % 3];
            edges.emplace_back(a, b);
            edges.emplace_back(b, a);
        }
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    vertex_neighbours out;
    out.offset.assign(static_cast<std::size_t>(nV) + 1, 0);
    // Counts go one slot to the right, so that the running sum turns them into starts. In the same
    // example the degrees 3, 2, 3, 2 become offsets 0, 3, 5, 8, 10. A vertex in no face gets an
    // empty range.
    for (const auto& e : edges) ++out.offset[static_cast<std::size_t>(e.first) + 1];
    for (std::size_t v = 0; v < static_cast<std::size_t>(nV); ++v) out.offset[v + 1] += out.offset[v];
    out.index.reserve(edges.size());
    for (const auto& e : edges) out.index.push_back(e.second);
    return out;
}

bool extend_map(const dense_map_input& in, std::vector<std::int64_t>* map, std::vector<double>* cost,
                stop_poll* poll)
{
    const std::size_t nM = static_cast<std::size_t>(in.nM);
    map->assign(nM, -1);
    cost->assign(nM, std::numeric_limits<double>::quiet_NaN());
    // The walk: from the anchors in order, each vertex reached from the
    // first that reaches it; vertices it never reaches come last.
    std::vector<std::int64_t> from(nM, -2), order;
    order.reserve(nM);
    std::deque<std::int64_t> queue;
    for (int a = 0; a < in.K; ++a) {
        const std::int64_t m = in.anchor_model[a];
        // In from, -2 means not reached, -1 an anchor, and any other value the vertex it was
        // reached from. A model vertex that serves two anchors is queued once.
        if (from[static_cast<std::size_t>(m)] != -2) continue;
        from[static_cast<std::size_t>(m)] = -1;
        queue.push_back(m);
    }
    while (!queue.empty()) {
        const std::int64_t v = queue.front();
        queue.pop_front();
        order.push_back(v);
        for (std::int64_t e = in.model->offset[static_cast<std::size_t>(v)];
             e < in.model->offset[static_cast<std::size_t>(v) + 1]; ++e) {
            const std::int64_t w = in.model->index[static_cast<std::size_t>(e)];
            if (from[static_cast<std::size_t>(w)] != -2) continue;
            from[static_cast<std::size_t>(w)] = v;
            queue.push_back(w);
        }
    }
    // These vertices keep -2, so the parent test below skips them and they get only the
    // nearest-anchor start.
    for (std::size_t v = 0; v < nM; ++v)
        if (from[v] == -2) order.push_back(static_cast<std::int64_t>(v));

    poll_meter meter(poll);
    for (std::int64_t v : order) {
        // The nearest anchor's scene vertex (the first of equals).
        const double* own = in.model_field + v * in.K;
        // K must be at least 1: anchor 0 is taken without a test, and the cost is later divided by
        // K.
        int nearest = 0;
        for (int a = 1; a < in.K; ++a)
            if (own[a] < own[nearest]) nearest = a;
        double c = 0.0;
        std::int64_t u = descend(in, in.anchor_scene[nearest], v, &c, meter);
        const std::int64_t parent = from[static_cast<std::size_t>(v)];
        if (parent >= 0) {
            double c2 = 0.0;
            // The parent stands earlier in order, so its map entry is already set. Neighbouring
            // model vertices tend to have nearby images, which makes this a short descent.
            const std::int64_t u2 = descend(in, (*map)[static_cast<std::size_t>(parent)], v, &c2, meter);
            if (c2 < c) {
                u = u2;
                c = c2;
            }
        }
        (*map)[static_cast<std::size_t>(v)] = u;
        (*cost)[static_cast<std::size_t>(v)] = std::sqrt(c / static_cast<double>(in.K));
        // Checked after the vertex is stored, so on a stop the vertices not yet handled still hold
        // -1 and NaN.
        if (poll != nullptr && poll->stopped) return false;
    }
    return true;
}

namespace {

// Least (x, y) of |g + x p + y q|^2 over x, y >= 0, x + y <= 1 (the
// triangle's corners 0, 1, 2 weighted 1 - x - y, x, y): the interior
// minimum where it lies inside, else the best of the three edges.
double least_on_triangle(double pp, double pq, double qq, double pg, double qg, double gg, double* x, double* y)
{
    auto value = [&](double a, double b) { return gg + 2 * (a * pg + b * qg) + a * a * pp + 2 * a * b * pq + b * b * qq; };
    const double det = pp * qq - pq * pq;
    // The determinant over pp * qq is the squared sine of the angle between p and q, so the test
    // is independent of scale. Slivers below about 1e-6 in sine, and zero-length sides, go to the
    // edges instead of a badly conditioned division.
    if (det > 1e-12 * (pp * qq) && det > 0) {
        // Cramer's rule on the normal equations pp x + pq y = -pg and pq x + qq y = -qg.
        const double a = (-pg * qq + qg * pq) / det, b = (-qg * pp + pg * pq) / det;
        if (a >= 0 && b >= 0 && a + b <= 1) {
            *x = a;
            *y = b;
            return value(a, b);
        }
    }
    // Edges: y = 0 (x free), x = 0 (y free), x + y = 1 (x free).
    auto clamp01 = [](double t) { return std::min(1.0, std::max(0.0, t)); };
    double best = std::numeric_limits<double>::infinity();
    const double e0 = pp > 0 ? clamp01(-pg / pp) : 0.0;
    const double e1 = qq > 0 ? clamp01(-qg / qq) : 0.0;
    // On x + y = 1: |g + q + x (p - q)|^2.
    const double rr = pp - 2 * pq + qq, rg = (pg + pq) - (qg + qq);
    // With pp = qq = 1, pq = 0, pg = qg = -1 and gg = 2, the free minimum (1, 1) lies outside. The
    // first two edges end at corners of value 1, while here rr = 2 and rg = -1 give x = 0.5, and
    // (0.5, 0.5) wins with value 0.5.
    const double e2 = rr > 0 ? clamp01(-rg / rr) : 0.0;
    const double cand[3][2] = {{e0, 0.0}, {0.0, e1}, {e2, 1.0 - e2}};
    for (const auto& c : cand) {
        const double v = value(c[0], c[1]);
        if (v < best) {
            best = v;
            *x = c[0];
            *y = c[1];
        }
    }
    return best;
}

}  // namespace

void place_on_faces(const dense_map_input& in, const std::vector<std::int64_t>& faces,
                    const std::vector<std::int64_t>& map, std::vector<std::int64_t>* face,
                    std::vector<double>* weights)
{
    const std::size_t nS = static_cast<std::size_t>(in.nS), nM = static_cast<std::size_t>(in.nM);
    const std::size_t nF = faces.size() / 3;
    // The triangles around each scene vertex (CSR, ascending).
    std::vector<std::int64_t> start(nS + 1, 0), ring(faces.size());
    for (std::int64_t v : faces) ++start[static_cast<std::size_t>(v) + 1];
    for (std::size_t v = 0; v < nS; ++v) start[v + 1] += start[v];
    // A moving write position per vertex, kept apart from start, which is still needed to bound
    // the rings. Filling by ascending f keeps each ring ascending.
    std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
    for (std::size_t f = 0; f < nF; ++f)
        for (int c = 0; c < 3; ++c) ring[static_cast<std::size_t>(fill[static_cast<std::size_t>(faces[3 * f + c])]++)] = static_cast<std::int64_t>(f);
    face->assign(nM, -1);
    weights->assign(3 * nM, 0.0);
    const int K = in.K;
    for (std::size_t v = 0; v < nM; ++v) {
        const std::int64_t u = map[v];
        // An unmapped vertex keeps face -1 and zero weights, as does one whose image lies in no
        // triangle.
        if (u < 0) continue;
        const double* m = in.model_field + static_cast<std::int64_t>(v) * K;
        double best = std::numeric_limits<double>::infinity();
        for (std::int64_t q = start[static_cast<std::size_t>(u)]; q < start[static_cast<std::size_t>(u) + 1]; ++q) {
            const std::int64_t f = ring[static_cast<std::size_t>(q)];
            const double* F0 = in.scene_field + faces[3 * f] * K;
            const double* F1 = in.scene_field + faces[3 * f + 1] * K;
            const double* F2 = in.scene_field + faces[3 * f + 2] * K;
            double pp = 0, pq = 0, qq = 0, pg = 0, qg = 0, gg = 0;
            for (int a = 0; a < K; ++a) {
                // Corner 0 is the origin and p and r are the sides to corners 1 and 2, in the
                // K-dimensional space of anchor distances. Six dot products then carry all the
                // solver needs, whatever K is.
                const double g = F0[a] - m[a], p = F1[a] - F0[a], r = F2[a] - F0[a];
                pp += p * p;
                pq += p * r;
                qq += r * r;
                pg += p * g;
                qg += r * g;
                gg += g * g;
            }
            double x = 0, y = 0;
            const double e = least_on_triangle(pp, pq, qq, pg, qg, gg, &x, &y);
            if (e < best) {
                best = e;
                (*face)[v] = f;
                (*weights)[3 * v] = 1.0 - x - y;
                (*weights)[3 * v + 1] = x;
                (*weights)[3 * v + 2] = y;
            }
        }
    }
}
