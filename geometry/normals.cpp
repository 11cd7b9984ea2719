// Normals by local principal components, oriented along a minimum
// spanning tree (see geometry/features.h).
#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "common/parallel.h"
#include "common/point_distance.h"
#include "geometry/features.h"
#include "geometry/neighbours.h"
#include "geometry/point_grid.h"
#include "geometry/spacing.h"

namespace {

constexpr std::int64_t block_rows = 256;
// The orientation's graph joins each row to its neighbours within the
// radius and to this many nearest rows (itself among them), so that it
// holds together where the radius leaves rows few neighbours.
constexpr std::int64_t graph_nearest = 9;

// The eigenvector of the smallest eigenvalue of the symmetric 3-by-3 a
// (row-major), by cyclic Jacobi rotations: v receives it, unit length.
void smallest_eigenvector(double a[3][3], double v_out[3])
{
    double v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 64; ++sweep) {
        if (a[0][1] == 0.0 && a[0][2] == 0.0 && a[1][2] == 0.0) break;
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const double apq = a[p][q];
            if (apq == 0.0) continue;
            // An off-diagonal entry below the diagonal's rounding is dropped.
            const double g = 100.0 * std::fabs(apq);
            if (sweep > 3 && std::fabs(a[p][p]) + g == std::fabs(a[p][p]) &&
                std::fabs(a[q][q]) + g == std::fabs(a[q][q])) {
                a[p][q] = a[q][p] = 0.0;
                continue;
            }
            const double theta = (a[q][q] - a[p][p]) / (2.0 * apq);
            double t;
            if (std::fabs(theta) > 1e150) {
                t = 0.5 / theta;
            } else {
                t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                if (theta < 0.0) t = -t;
            }
            const double c = 1.0 / std::sqrt(t * t + 1.0);
            const double s = t * c;
            a[p][p] -= t * apq;
            a[q][q] += t * apq;
            a[p][q] = a[q][p] = 0.0;
            const int r = 3 - p - q;
            const double arp = a[r][p], arq = a[r][q];
            a[r][p] = a[p][r] = c * arp - s * arq;
            a[r][q] = a[q][r] = s * arp + c * arq;
            for (int k = 0; k < 3; ++k) {
                const double vkp = v[k][p], vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
    int smallest = 0;
    for (int k = 1; k < 3; ++k)
        if (a[k][k] < a[smallest][smallest]) smallest = k;
    double norm = 0.0;
    for (int k = 0; k < 3; ++k) norm += v[k][smallest] * v[k][smallest];
    norm = std::sqrt(norm);
    for (int k = 0; k < 3; ++k) v_out[k] = v[k][smallest] / norm;
}

// The mean of the rows `rows` of X along coordinate k, summed in row order
// (divided first where the sum overflows).
double mean_along(const double* X, std::int64_t n, int k, const std::int64_t* rows, std::int64_t count)
{
    double sum = 0.0;
    for (std::int64_t j = 0; j < count; ++j) sum += X[rows[j] + k * n];
    const double c = static_cast<double>(count);
    if (std::isfinite(sum)) return sum / c;
    sum = 0.0;
    for (std::int64_t j = 0; j < count; ++j) sum += X[rows[j] + k * n] / c;
    return sum;
}

// The unoriented normal of one neighbourhood (the row itself among rows).
void local_normal(const double* X, std::int64_t n, const std::int64_t* rows, std::int64_t count, double out[3])
{
    out[0] = 0.0;
    out[1] = 0.0;
    out[2] = 1.0;
    if (count < 3) return;
    double mean[3];
    for (int k = 0; k < 3; ++k) mean[k] = mean_along(X, n, k, rows, count);
    // Scaled by a power of two near the largest deviation, so that no
    // product overflows and the eigenvectors keep every digit.
    double largest = 0.0;
    for (std::int64_t j = 0; j < count; ++j)
        for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(X[rows[j] + k * n] - mean[k]));
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    int exponent = 0;
    std::frexp(largest, &exponent);
    double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (std::int64_t j = 0; j < count; ++j) {
        double e[3];
        for (int k = 0; k < 3; ++k) e[k] = std::ldexp(X[rows[j] + k * n] - mean[k], -exponent);
        for (int p = 0; p < 3; ++p)
            for (int q = p; q < 3; ++q) a[p][q] += e[p] * e[q];
    }
    const double c = static_cast<double>(count);
    for (int p = 0; p < 3; ++p)
        for (int q = p; q < 3; ++q) {
            a[p][q] /= c;
            a[q][p] = a[p][q];
        }
    if (a[0][0] == 0.0 && a[1][1] == 0.0 && a[2][2] == 0.0) return;
    double v[3];
    smallest_eigenvector(a, v);
    if (!(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))) return;
    for (int k = 0; k < 3; ++k) out[k] = v[k];
}

double dot_rows(const double* A, std::int64_t n, std::int64_t i, std::int64_t j)
{
    double s = 0.0;
    for (int k = 0; k < 3; ++k) s += A[i + k * n] * A[j + k * n];
    return s;
}

void flip_row(double* A, std::int64_t n, std::int64_t i)
{
    for (int k = 0; k < 3; ++k) A[i + k * n] = -A[i + k * n];
}

// Orients the normals along a minimum spanning tree of the neighbour graph
// (symmetric: an edge wherever either row lists the other, in either list).
bool orient_normals(const double* X, std::int64_t n, const neighbour_lists& lists, const neighbour_lists& nearest,
                    double* N, stop_poll* poll)
{
    poll_meter meter(poll);
    // The symmetric adjacency, each row's list ascending and without repeats.
    std::vector<std::int64_t> degree(static_cast<std::size_t>(n) + 1, 0);
    for (const neighbour_lists* l : {&lists, &nearest}) {
        for (std::int64_t i = 0; i < n; ++i) {
            for (std::int64_t at = l->start[i]; at < l->start[i + 1]; ++at) {
                const std::int64_t j = l->rows[at];
                if (j == i) continue;
                ++degree[i + 1];
                ++degree[j + 1];
            }
            if (meter.stop_after(l->start[i + 1] - l->start[i] + 1)) return false;
        }
    }
    for (std::int64_t i = 0; i < n; ++i) degree[i + 1] += degree[i];
    std::vector<std::int64_t> adjacent(static_cast<std::size_t>(degree[n]));
    {
        std::vector<std::int64_t> fill(degree.begin(), degree.end() - 1);
        for (const neighbour_lists* l : {&lists, &nearest}) {
            for (std::int64_t i = 0; i < n; ++i) {
                for (std::int64_t at = l->start[i]; at < l->start[i + 1]; ++at) {
                    const std::int64_t j = l->rows[at];
                    if (j == i) continue;
                    adjacent[fill[i]++] = j;
                    adjacent[fill[j]++] = i;
                }
                if (meter.stop_after(l->start[i + 1] - l->start[i] + 1)) return false;
            }
        }
    }
    std::vector<std::int64_t> first(static_cast<std::size_t>(n) + 1, 0), last(static_cast<std::size_t>(n), 0);
    for (std::int64_t i = 0; i < n; ++i) {
        auto b = adjacent.begin() + degree[i], e = adjacent.begin() + degree[i + 1];
        std::sort(b, e);
        last[i] = std::unique(b, e) - adjacent.begin();
        // The sort weighs about four visits an entry.
        if (meter.stop_after(4 * (degree[i + 1] - degree[i]) + 1)) return false;
    }

    // Components, each with its seed and centroid.
    std::vector<std::int64_t> component(static_cast<std::size_t>(n), -1);
    std::vector<std::int64_t> members;
    std::vector<bool> reached(static_cast<std::size_t>(n), false);
    using edge = std::tuple<double, std::int64_t, std::int64_t>;  // weight, row reached, row left
    std::priority_queue<edge, std::vector<edge>, std::greater<edge>> frontier;
    for (std::int64_t root = 0; root < n; ++root) {
        if (component[root] >= 0) continue;
        members.clear();
        members.push_back(root);
        component[root] = root;
        for (std::size_t at = 0; at < members.size(); ++at) {
            const std::int64_t i = members[at];
            for (std::int64_t e = degree[i]; e < last[i]; ++e) {
                const std::int64_t j = adjacent[e];
                if (component[j] < 0) {
                    component[j] = root;
                    members.push_back(j);
                }
            }
            // A visit of a row far away in memory: about sixteen element visits an edge.
            if (meter.stop_after(16 * (last[i] - degree[i] + 1))) return false;
        }
        std::sort(members.begin(), members.end());
        std::int64_t seed = members[0];
        for (std::int64_t i : members)
            if (X[i] > X[seed]) seed = i;
        double centroid[3];
        for (int k = 0; k < 3; ++k) centroid[k] = mean_along(X, n, k, members.data(), static_cast<std::int64_t>(members.size()));
        double away = 0.0;
        for (int k = 0; k < 3; ++k) away += N[seed + k * n] * (X[seed + k * n] - centroid[k]);
        if (away < 0.0) flip_row(N, n, seed);

        // Prim's tree from the seed; each row is oriented by the one it is reached from.
        reached[seed] = true;
        std::int64_t from = seed;
        for (;;) {
            for (std::int64_t e = degree[from]; e < last[from]; ++e) {
                const std::int64_t j = adjacent[e];
                if (!reached[j]) frontier.emplace(1.0 - std::fabs(dot_rows(N, n, from, j)), j, from);
            }
            // An edge through the tree's queue weighs a few hundred element visits.
            if (meter.stop_after(256 * (last[from] - degree[from] + 1))) return false;
            std::int64_t next = -1;
            while (!frontier.empty()) {
                const edge top = frontier.top();
                frontier.pop();
                const std::int64_t j = std::get<1>(top);
                if (reached[j]) continue;
                if (dot_rows(N, n, std::get<2>(top), j) < 0.0) flip_row(N, n, j);
                reached[j] = true;
                next = j;
                break;
            }
            if (next < 0) break;
            from = next;
        }
        // The whole part then faces away from its centroid on the whole
        // (the sum of n_i . (p_i - centroid), in row order), which a rigid
        // motion does not change: on an open surface the seed's own test
        // is a near tie and would flip with the pose.
        double facing = 0.0;
        for (std::int64_t i : members)
            for (int k = 0; k < 3; ++k) facing += N[i + k * n] * (X[i + k * n] - centroid[k]);
        if (facing < 0.0)
            for (std::int64_t i : members) flip_row(N, n, i);
    }
    return !stop_requested(poll);
}

}  // namespace

feature_parameters feature_defaults(const double* X, std::int64_t n, stop_poll* poll)
{
    const double h = mean_spacing_of_points(X, n, 3, coincident_rows::left_out, poll);
    return {h, normal_radius_per_spacing * h, feature_radius_per_spacing * h, default_normal_max_nn,
            default_feature_max_nn};
}

bool estimate_normals(const double* X, std::int64_t n, double radius, std::int64_t max_nn, double* normals,
                      int threads, stop_poll* poll)
{
    // Asked before the grid too: at a million rows it takes a tenth of a second.
    if (n <= 0 || stop_requested(poll)) return !stop_requested(poll);
    const point_grid grid(X, n, 3, grid_cell(X, n, 3, radius));
    neighbour_lists lists;
    if (!find_neighbour_lists(X, n, 3, grid, nullptr, n, radius, max_nn, false, &lists, threads, poll)) return false;
    neighbour_lists nearest;
    if (!find_nearest_lists(X, n, 3, grid, radius, graph_nearest, &nearest, threads, poll)) return false;
    // Rows with fewer than 3 rows within the radius take their 3 nearest.
    poll_meter meter(poll);
    bool short_lists = false;
    for (std::int64_t i = 0; i < n && !short_lists; ++i) short_lists = lists.start[i + 1] - lists.start[i] < 3;
    if (short_lists && max_nn >= 3 && n >= 3) {
        neighbour_lists wide;
        wide.start.assign(static_cast<std::size_t>(n) + 1, 0);
        for (std::int64_t i = 0; i < n; ++i) {
            const auto first = lists.rows.begin() + lists.start[i], last = lists.rows.begin() + lists.start[i + 1];
            if (last - first >= 3) {
                wide.rows.insert(wide.rows.end(), first, last);
            } else {
                const auto near = nearest.rows.begin() + nearest.start[i];
                const std::size_t at = wide.rows.size();
                wide.rows.insert(wide.rows.end(), near, near + 3);
                std::sort(wide.rows.begin() + static_cast<std::ptrdiff_t>(at), wide.rows.end());
            }
            wide.start[static_cast<std::size_t>(i) + 1] = static_cast<std::int64_t>(wide.rows.size());
            if (meter.stop_after(last - first + 1)) return false;
        }
        lists = std::move(wide);
    }
    const std::int64_t blocks = (n + block_rows - 1) / block_rows;
    const int team = threads_for_work(static_cast<std::int64_t>(lists.rows.size()) * 12, threads);
    const bool done = run_tasks(blocks, team, poll, [&](std::int64_t block, int, const task_stop&) {
        const std::int64_t end = std::min(n, (block + 1) * block_rows);
        for (std::int64_t i = block * block_rows; i < end; ++i) {
            double v[3];
            local_normal(X, n, lists.rows.data() + lists.start[i], lists.start[i + 1] - lists.start[i], v);
            for (int k = 0; k < 3; ++k) normals[i + k * n] = v[k];
        }
    });
    if (!done) return false;
    return orient_normals(X, n, lists, nearest, normals, poll);
}
