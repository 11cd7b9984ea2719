#include "mesh/samples.h"

#include <algorithm>

namespace {

// The first vertex of largest value (ties: the lowest index).
std::int64_t farthest(const std::vector<double>& value)
{
    return static_cast<std::int64_t>(std::max_element(value.begin(), value.end()) - value.begin());
}

}  // namespace

bool farthest_point_samples(const geodesic_solver& solver, std::int64_t k, stop_poll* poll,
                            std::vector<std::int64_t>* samples, std::vector<double>* D, double* radius)
{
    const std::int64_t nV = solver.vertices();
    std::vector<double> field(static_cast<std::size_t>(nV)), nearest(static_cast<std::size_t>(nV));
    const std::int64_t origin = 0;
    solver.distances(&origin, 1, field.data());
    samples->assign(1, farthest(field));
    D->assign(static_cast<std::size_t>(k * k), 0.0);
    for (std::int64_t s = 0; s < k; ++s) {
        if (stop_requested(poll)) return false;
        solver.distances(&(*samples)[s], 1, field.data());
        for (std::int64_t t = 0; t < s; ++t) {
            const double d = field[(*samples)[t]];
            (*D)[s + t * k] = d;
            (*D)[t + s * k] = d;
        }
        for (std::int64_t v = 0; v < nV; ++v) nearest[v] = s == 0 ? field[v] : std::min(nearest[v], field[v]);
        if (s + 1 < k) samples->push_back(farthest(nearest));
    }
    if (radius != nullptr) *radius = *std::max_element(nearest.begin(), nearest.end());
    return true;
}
