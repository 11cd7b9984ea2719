// The normalized geodesic error of a map (see deform/map_error.h).
#include "deform/map_error.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "deform/surface.h"

map_error_fault map_errors(const mesh_input& S, int base, const std::int64_t* map, const std::int64_t* truth,
                           std::int64_t n, double* out, mesh_report* mesh, stop_poll* poll)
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
    std::vector<double> field(static_cast<std::size_t>(S.nV));
    for (std::size_t i = 0; i < order.size();) {
        const std::int64_t source = truth[order[i]];
        scene.distances(source, field.data());
        if (stop_requested(poll)) return map_error_fault::stopped;
        for (; i < order.size() && truth[order[i]] == source; ++i)
            out[order[i]] = field[static_cast<std::size_t>(map[order[i]])] / scale;
    }
    return map_error_fault::none;
} catch (const std::bad_alloc&) {
    return map_error_fault::out_of_memory;
}
