// Farthest-point samples along a mesh's edges (see deform/spread_samples.h).
#include "deform/spread_samples.h"

#include <cmath>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

namespace {

// Picks vertices spread over a mesh by repeated shortest-path searches along its edges. One array
// holds each vertex's distance to its closest sample so far; a search from the newest sample
// lowers it, and the largest entry left names the next sample. The searches must therefore run one
// after another on the same array.
double edge_length(const triangle_mesh& mesh, std::int64_t a, std::int64_t b)
{
    const double dx = mesh.x(a, 0) - mesh.x(b, 0), dy = mesh.x(a, 1) - mesh.x(b, 1), dz = mesh.x(a, 2) - mesh.x(b, 2);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Lowers nearest[] by the distances from source, where they fall.
void relax_from(const triangle_mesh& mesh, const vertex_neighbours& edges, std::int64_t source,
                std::vector<double>& nearest, poll_meter& meter)
{
    using entry = std::pair<double, std::int64_t>;
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> queue;
    nearest[static_cast<std::size_t>(source)] = 0.0;
    queue.emplace(0.0, source);
    while (!queue.empty()) {
        const auto [d, v] = queue.top();
        queue.pop();
        // The queue has no decrease-key, so a vertex improved twice is queued twice; the outdated,
        // larger entry is skipped here.
        if (d > nearest[static_cast<std::size_t>(v)]) continue;
        const std::int64_t begin = edges.offset[static_cast<std::size_t>(v)], end = edges.offset[static_cast<std::size_t>(v) + 1];
        for (std::int64_t e = begin; e < end; ++e) {
            const std::int64_t w = edges.index[static_cast<std::size_t>(e)];
            const double dw = d + edge_length(mesh, v, w);
            // Entries left by earlier samples prune the search: if w is already 0.3 from one, a
            // path of 0.4 neither updates nor queues it.
            if (dw < nearest[static_cast<std::size_t>(w)]) {
                nearest[static_cast<std::size_t>(w)] = dw;
                queue.emplace(dw, w);
            }
        }
        meter.stop_after(end - begin);
    }
}

std::int64_t farthest(const std::vector<double>& value)
{
    std::size_t best = 0;
    // The strict comparison keeps the lowest index on ties.
    for (std::size_t v = 1; v < value.size(); ++v)
        if (value[v] > value[best]) best = v;
    return static_cast<std::int64_t>(best);
}

}  // namespace

std::vector<std::int64_t> spread_samples(const triangle_mesh& mesh, const vertex_neighbours& edges, std::int64_t k,
                                         stop_poll* poll)
{
    const double far = std::numeric_limits<double>::infinity();
    std::vector<double> nearest(static_cast<std::size_t>(mesh.nV), far);
    poll_meter meter(poll);
    relax_from(mesh, edges, 0, nearest, meter);
    std::vector<std::int64_t> samples{farthest(nearest)};
    // Vertex 0 only served to find the start and is no sample, so its distances are cleared.
    nearest.assign(nearest.size(), far);
    for (std::int64_t s = 0; s < k; ++s) {
        if (stop_requested(poll)) return {};
        relax_from(mesh, edges, samples.back(), nearest, meter);
        if (s + 1 < k) samples.push_back(farthest(nearest));
    }
    return samples;
}
