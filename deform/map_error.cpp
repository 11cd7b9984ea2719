// The normalized geodesic error of a map (see deform/map_error.h).
#include "deform/map_error.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "deform/surface.h"

// Measures how far each mapped point lands from its true vertex, as a geodesic distance over the
// scene divided by the square root of its area, which makes it independent of the mesh's scale.
// The mesh is read and checked before the solver is prepared. Points are grouped by true vertex,
// so one distance field serves all that share it, and the fields are solved in blocks.
map_error_fault map_errors(const mesh_input& S, int base, const std::int64_t* map, const std::int64_t* truth,
                           std::int64_t n, double* out, mesh_report* mesh, int threads, stop_poll* poll)
try {
    deform_surface scene;
    *mesh = scene.read(S, base);
    if (mesh->fault != mesh_fault::none) return map_error_fault::scene_mesh;
    if (n == 0) return map_error_fault::none;
    if (!scene.prepare_geodesics()) return map_error_fault::factorization;
    const double scale = std::sqrt(scene.area());
    // The points by their true vertex, so that each vertex is solved once.
    std::vector<std::int64_t> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [truth](std::int64_t a, std::int64_t b) { return truth[a] < truth[b]; });
    // The distinct true vertices, ascending, solved a block at a time.
    std::vector<std::int64_t> sources;
    // For truth {5, 2, 5} order is {1, 0, 2} and sources is {2, 5}.
    for (std::int64_t i : order)
        if (sources.empty() || sources.back() != truth[i]) sources.push_back(truth[i]);
    constexpr std::size_t block = 64;
    const std::size_t nV = static_cast<std::size_t>(S.nV);
    // One buffer is reused for every block, which bounds memory by 64 fields however many sources
    // there are.
    std::vector<double> fields(nV * std::min(block, sources.size()));
    std::size_t next = 0;   // into order
    for (std::size_t first = 0; first < sources.size(); first += block) {
        const std::vector<std::int64_t> part(sources.begin() + static_cast<std::ptrdiff_t>(first),
                                             sources.begin() + static_cast<std::ptrdiff_t>(std::min(sources.size(), first + block)));
        if (!scene.columns(part, threads, poll, fields.data())) return map_error_fault::stopped;
        // Both order and sources ascend by true vertex, so next only moves forward, across blocks
        // too.
        for (std::size_t c = 0; c < part.size(); ++c)
            for (; next < order.size() && truth[order[next]] == part[c]; ++next)
                out[order[next]] = fields[static_cast<std::size_t>(map[order[next]]) + c * nV] / scale;
    }
    return map_error_fault::none;
} catch (const std::bad_alloc&) {
    return map_error_fault::out_of_memory;
}
