// The dense map by geodesic consistency (see deform/dense_map.h).
#include "deform/dense_map.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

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
    for (std::int64_t step = 0; step < in.nS; ++step) {
        std::int64_t best = -1;
        double best_cost = c;
        const std::int64_t begin = in.scene->offset[static_cast<std::size_t>(u)];
        const std::int64_t end = in.scene->offset[static_cast<std::size_t>(u) + 1];
        for (std::int64_t e = begin; e < end; ++e) {
            const std::int64_t w = in.scene->index[static_cast<std::size_t>(e)];
            const double cw = mismatch(in, w, v);
            if (cw < best_cost) {
                best_cost = cw;
                best = w;
            }
        }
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
    for (std::size_t v = 0; v < nM; ++v)
        if (from[v] == -2) order.push_back(static_cast<std::int64_t>(v));

    poll_meter meter(poll);
    for (std::int64_t v : order) {
        // The nearest anchor's scene vertex (the first of equals).
        const double* own = in.model_field + v * in.K;
        int nearest = 0;
        for (int a = 1; a < in.K; ++a)
            if (own[a] < own[nearest]) nearest = a;
        double c = 0.0;
        std::int64_t u = descend(in, in.anchor_scene[nearest], v, &c, meter);
        const std::int64_t parent = from[static_cast<std::size_t>(v)];
        if (parent >= 0) {
            double c2 = 0.0;
            const std::int64_t u2 = descend(in, (*map)[static_cast<std::size_t>(parent)], v, &c2, meter);
            if (c2 < c) {
                u = u2;
                c = c2;
            }
        }
        (*map)[static_cast<std::size_t>(v)] = u;
        (*cost)[static_cast<std::size_t>(v)] = std::sqrt(c / static_cast<double>(in.K));
        if (poll != nullptr && poll->stopped) return false;
    }
    return true;
}
