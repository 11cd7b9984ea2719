/*
 * Spreads k samples over a mesh and fills the matrix of distances between them. The choice runs
 * first and in sequence, since each sample depends on those before it; its samples and ranking are
 * then read-only input for the matrix rows, which run as separate tasks. Each pair is computed
 * once, by the row of its lower-ranked sample, and mirrored.
 */
#include "mesh/samples.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/parallel.h"

namespace {

// The first vertex of largest value (ties: the lowest index).
std::int64_t farthest(const std::vector<double>& value)
{
    // max_element returns the first of equal maxima, which gives the tie rule; value must not be
    // empty.
    return static_cast<std::int64_t>(std::max_element(value.begin(), value.end()) - value.begin());
}

}  // namespace

bool choose_samples(const geodesic_solver& solver, std::int64_t k, stop_poll* poll, sample_choice* choice)
{
    const std::int64_t nV = solver.vertices();
    std::vector<double> field(static_cast<std::size_t>(nV)), nearest(static_cast<std::size_t>(nV));
    const std::int64_t origin = 0;
    solver.distances(&origin, 1, field.data());
    std::vector<std::int64_t>& samples = choice->samples;
    samples.assign(1, farthest(field));
    std::fill(nearest.begin(), nearest.end(), std::numeric_limits<double>::infinity());
    // Each sample lowers the distances to the nearest sample where it is
    // nearer. The first sample's march is unbounded: its whole field ranks
    // the samples.
    std::vector<double> first;
    for (std::int64_t s = 0; s < k; ++s) {
        if (stop_requested(poll)) return false;
        solver.bounded_distances(samples[static_cast<std::size_t>(s)], nearest.data(), field.data());
        // Copied because the next round overwrites field, while the ranking below needs these
        // distances.
        if (s == 0) first = field;
        for (std::int64_t v = 0; v < nV; ++v) nearest[v] = std::min(nearest[v], field[v]);
        // The last round only lowers nearest for the radius; picking again would leave k + 1
        // samples.
        if (s + 1 < k) samples.push_back(farthest(nearest));
    }
    choice->radius = *std::max_element(nearest.begin(), nearest.end());
    choice->rank.resize(static_cast<std::size_t>(k));
    for (std::int64_t a = 0; a < k; ++a) choice->rank[static_cast<std::size_t>(a)] = a;
    // Breaking ties by index leaves no two entries equal, so the order does not depend on how
    // std::sort treats ties.
    std::sort(choice->rank.begin(), choice->rank.end(), [&](std::int64_t a, std::int64_t b) {
        const double da = first[static_cast<std::size_t>(samples[static_cast<std::size_t>(a)])];
        const double db = first[static_cast<std::size_t>(samples[static_cast<std::size_t>(b)])];
        return da < db || (da == db && a < b);
    });
    return true;
}

void sample_matrix_row(const geodesic_solver& solver, const sample_choice& choice, std::int64_t p, double* D)
{
    const std::vector<std::int64_t>& samples = choice.samples;
    const std::int64_t k = static_cast<std::int64_t>(samples.size());
    const std::int64_t a = choice.rank[static_cast<std::size_t>(p)];
    std::vector<std::int64_t> later;
    for (std::int64_t q = p + 1; q < k; ++q)
        later.push_back(samples[static_cast<std::size_t>(choice.rank[static_cast<std::size_t>(q)])]);
    std::vector<double> d(later.size());
    solver.distances_to(samples[static_cast<std::size_t>(a)], later.data(), static_cast<std::int64_t>(later.size()),
                        d.data());
    for (std::int64_t q = p + 1; q < k; ++q) {
        const std::int64_t b = choice.rank[static_cast<std::size_t>(q)];
        // With k = 4 and p = 1, q = 2 and 3 read d[0] and d[1].
        D[a + b * k] = d[static_cast<std::size_t>(q - p - 1)];
        D[b + a * k] = d[static_cast<std::size_t>(q - p - 1)];
    }
}

bool farthest_point_samples(const geodesic_solver& solver, std::int64_t k, int threads, stop_poll* poll,
                            std::vector<std::int64_t>* samples, std::vector<double>* D, double* radius)
{
    sample_choice choice;
    if (!choose_samples(solver, k, poll, &choice)) return false;
    D->assign(static_cast<std::size_t>(k * k), 0.0);
    // The last-ranked sample has none after it, so k - 1 tasks cover every pair; k = 1 runs none
    // and leaves the single zero.
    const bool done = run_tasks(k - 1, threads, poll, [&](std::int64_t p, int, const auto&) {
        sample_matrix_row(solver, choice, p, D->data());
    });
    // On a stop here D is already resized and perhaps partly filled, while samples and radius are
    // unchanged.
    if (!done) return false;
    *samples = std::move(choice.samples);
    if (radius != nullptr) *radius = choice.radius;
    return true;
}
