#include "mesh/samples.h"

#include <algorithm>
#include <limits>

#include "common/parallel.h"

namespace {

// The first vertex of largest value (ties: the lowest index).
std::int64_t farthest(const std::vector<double>& value)
{
    return static_cast<std::int64_t>(std::max_element(value.begin(), value.end()) - value.begin());
}

}  // namespace

bool farthest_point_samples(const geodesic_solver& solver, std::int64_t k, int threads, stop_poll* poll,
                            std::vector<std::int64_t>* samples, std::vector<double>* D, double* radius)
{
    const std::int64_t nV = solver.vertices();
    std::vector<double> field(static_cast<std::size_t>(nV)), nearest(static_cast<std::size_t>(nV));
    const std::int64_t origin = 0;
    solver.distances(&origin, 1, field.data());
    samples->assign(1, farthest(field));
    std::fill(nearest.begin(), nearest.end(), std::numeric_limits<double>::infinity());
    // The choice: each sample lowers the distances to the nearest sample
    // where it is nearer.
    for (std::int64_t s = 0; s < k; ++s) {
        if (stop_requested(poll)) return false;
        solver.bounded_distances((*samples)[s], nearest.data(), field.data());
        for (std::int64_t v = 0; v < nV; ++v) nearest[v] = std::min(nearest[v], field[v]);
        if (s + 1 < k) samples->push_back(farthest(nearest));
    }
    if (radius != nullptr) *radius = *std::max_element(nearest.begin(), nearest.end());
    // The matrix: row a from sample a's whole field.
    std::vector<double> rows(static_cast<std::size_t>(k * k));
    const bool done = run_tasks(k, threads, poll, [&](std::int64_t a, int, const auto&) {
        std::vector<double> whole(static_cast<std::size_t>(nV));
        solver.distances(&(*samples)[a], 1, whole.data());
        for (std::int64_t b = 0; b < k; ++b) rows[a * k + b] = whole[(*samples)[b]];
    });
    if (!done) return false;
    D->assign(static_cast<std::size_t>(k * k), 0.0);
    for (std::int64_t a = 0; a < k; ++a)
        for (std::int64_t b = 0; b < k; ++b)
            if (a != b) (*D)[a + b * k] = 0.5 * (rows[a * k + b] + rows[b * k + a]);
    return true;
}
