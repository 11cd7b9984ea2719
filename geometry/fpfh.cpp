// Fast point feature histograms (see geometry/features.h): the simplified
// histogram (SPFH) of every row a key needs, then each key's weighted
// blend of its neighbours' with its own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel.h"
#include "common/point_distance.h"
#include "geometry/features.h"
#include "geometry/neighbours.h"
#include "geometry/point_grid.h"

namespace {

constexpr std::int64_t block_rows = 256;
constexpr int bins = 11;
constexpr double pi = 3.14159265358979323846;

struct pair_feature {
    double alpha;   // v . n_t
    double phi;     // u . (p_t - p_s) / d
    double theta;   // atan2(w . n_t, u . n_t)
    double turned;  // theta with every normal negated: atan2(-(w . n_t), u . n_t)
};

void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The features of the pair (rows i, j) in the Darboux frame of the source,
// the one whose normal makes the smaller angle with the line between them;
// all three 0 for coincident points or a normal along the line; the
// normals taken times `sign` (1, or -1: every normal negated). With the
// normals negated, each value below is negated or kept exactly but for
// the sign of an exact zero (the same source, u and v negated, w kept):
// alpha stays, phi is negated (a zero's sign changes no bin) and theta
// becomes atan2(-(w . n_t), u . n_t) wherever w . n_t is not zero;
// `turned` asks for that, and is NaN where w . n_t is zero (atan2 of a
// zero of either sign gives 0 or +-pi: the pair is then framed again).
pair_feature features_of_pair(const double* X, std::int64_t n, const double* N, std::int64_t i, std::int64_t j,
                              double sign, bool turned)
{
    double p[3], ni[3], nj[3];
    for (int k = 0; k < 3; ++k) {
        p[k] = X[j + k * n] - X[i + k * n];
        ni[k] = sign * N[i + k * n];
        nj[k] = sign * N[j + k * n];
    }
    double d = point_distance(X + j, n, X + i, n, 3);
    if (!std::isfinite(d)) {
        // The difference overflows: halved coordinates give the same direction.
        for (int k = 0; k < 3; ++k) p[k] = X[j + k * n] * 0.5 - X[i + k * n] * 0.5;
        const double origin[3] = {0.0, 0.0, 0.0};
        d = point_distance(p, 1, origin, 1, 3);
    }
    if (d == 0.0) return {0.0, 0.0, 0.0, 0.0};
    const double angle_i = dot(ni, p) / d;
    const double angle_j = dot(nj, p) / d;
    const double* u = ni;
    const double* t = nj;
    double phi = angle_i;
    if (std::acos(std::fabs(angle_i)) > std::acos(std::fabs(angle_j))) {
        u = nj;
        t = ni;
        for (double& e : p) e = -e;
        phi = -angle_j;
    }
    double v[3];
    cross(p, u, v);
    const double length = std::sqrt(dot(v, v));
    if (length == 0.0) return {0.0, 0.0, 0.0, 0.0};
    for (double& e : v) e /= length;
    double w[3];
    cross(u, v, w);
    const double wt = dot(w, t), ut = dot(u, t);
    pair_feature f{dot(v, t), phi, std::atan2(wt, ut), 0.0};
    // Normals far from unit length may overflow the products: such a pair
    // counts as one without a frame.
    if (!(std::isfinite(f.alpha) && std::isfinite(f.phi) && std::isfinite(f.theta))) return {0.0, 0.0, 0.0, 0.0};
    if (turned) f.turned = wt != 0.0 ? std::atan2(-wt, ut) : NAN;
    return f;
}

// A bin from its floor, clamped to 0..10 before it becomes an int.
int clamped_bin(double b)
{
    if (!(b >= 0.0)) return 0;
    return b >= bins - 1 ? bins - 1 : static_cast<int>(b);
}

int bin_of_unit(double f) { return clamped_bin(std::floor(bins * (f + 1.0) * 0.5)); }

int bin_of_angle(double f) { return clamped_bin(std::floor(bins * (f + pi) / (2.0 * pi))); }

// The SPFH of row i from its neighbours: each of the three histograms
// counts 100 / k per pair, so that it sums to 100. Unless `turned` is
// null, it also gets the SPFH of row i with every normal negated, the
// same doubles as a run on the negated normals gives.
void simplified_histogram(const double* X, std::int64_t n, const double* N, std::int64_t i,
                          const std::int64_t* rows, std::int64_t count, double* h, double* turned)
{
    for (int b = 0; b < fpfh_bins; ++b) h[b] = 0.0;
    if (turned != nullptr)
        for (int b = 0; b < fpfh_bins; ++b) turned[b] = 0.0;
    if (count == 0) return;
    const double share = 100.0 / static_cast<double>(count);
    for (std::int64_t at = 0; at < count; ++at) {
        const pair_feature f = features_of_pair(X, n, N, i, rows[at], 1.0, turned != nullptr);
        h[bin_of_angle(f.theta)] += share;
        h[bins + bin_of_unit(f.alpha)] += share;
        h[2 * bins + bin_of_unit(f.phi)] += share;
        if (turned == nullptr) continue;
        const double theta = std::isnan(f.turned) ? features_of_pair(X, n, N, i, rows[at], -1.0, false).theta : f.turned;
        turned[bin_of_angle(theta)] += share;
        turned[bins + bin_of_unit(f.alpha)] += share;
        turned[2 * bins + bin_of_unit(-f.phi)] += share;
    }
}

// One key's FPFH from the SPFH of its neighbours (spfh, rows by their
// position) and its own, with the divisors of neighbour_divisors.
void blend(const double* spfh, const std::vector<std::int64_t>& position, const std::int64_t* rows,
           std::int64_t count, const std::vector<double>& divisors, const double* own, double* f)
{
    double total[3] = {0.0, 0.0, 0.0};
    for (int b = 0; b < fpfh_bins; ++b) f[b] = 0.0;
    for (std::int64_t at = 0; at < count; ++at) {
        const double divisor = divisors[static_cast<std::size_t>(at)];
        if (divisor == 0.0) continue;
        const double* other = spfh + position[rows[at]] * fpfh_bins;
        for (int b = 0; b < fpfh_bins; ++b) {
            const double value = other[b] / divisor;
            f[b] += value;
            total[b / bins] += value;
        }
    }
    // Each blended histogram scaled to sum to 100, then the key's own SPFH added.
    for (int b = 0; b < fpfh_bins; ++b) {
        if (total[b / bins] != 0.0) f[b] *= 100.0 / total[b / bins];
        f[b] += own[b];
    }
}

// What a key's neighbours' SPFH are divided by in the blend: the squared
// distance; where a squared distance lies beyond 2^900 or below 2^-968
// (the quotients or their sum would overflow, or the squares lost digits),
// the squared distance relative to the nearest neighbour apart from the key
// (at least 1, so that the blend's sum stays in range; the blend is
// normalised, so only ratios count); 0 (left out) for a coincident
// neighbour.
void neighbour_divisors(const double* X, std::int64_t n, std::int64_t i, const std::int64_t* rows,
                        std::int64_t count, std::vector<double>* divisors)
{
    divisors->assign(static_cast<std::size_t>(count), 0.0);
    bool plain = true;
    for (std::int64_t at = 0; at < count; ++at) {
        const double s = squared_difference_sum(X + i, n, X + rows[at], n, 3);
        if (s == 0.0) continue;
        if (!(s >= distance_underflow_floor && s <= 0x1p900)) plain = false;
        (*divisors)[static_cast<std::size_t>(at)] = s;
    }
    if (plain) return;
    double near = HUGE_VAL;
    for (std::int64_t at = 0; at < count; ++at) {
        const double d = point_distance(X + i, n, X + rows[at], n, 3);
        if (d > 0.0) near = std::min(near, d);
    }
    for (std::int64_t at = 0; at < count; ++at) {
        const double d = point_distance(X + i, n, X + rows[at], n, 3);
        const double r = d / near;
        (*divisors)[static_cast<std::size_t>(at)] = d > 0.0 ? r * r : 0.0;
    }
}

// compute_fpfh, and unless `turned` is null compute_fpfh_both_ways's
// second output from the same neighbour lists, pair frames and divisors.
bool fpfh_ways(const double* X, std::int64_t n, const double* normals, const std::int64_t* keys, std::int64_t nk,
               double radius, std::int64_t max_nn, double* features, double* turned, int threads, stop_poll* poll)
{
    if (keys == nullptr) nk = n;
    // Asked before the grid too: at a million rows it takes a tenth of a second.
    if (nk <= 0 || n <= 0 || stop_requested(poll)) return !stop_requested(poll);
    const point_grid grid(X, n, 3, grid_cell(X, n, 3, radius));
    // The rows whose SPFH a key needs: the keys and their neighbours.
    std::vector<std::int64_t> needed;
    std::vector<std::int64_t> position(static_cast<std::size_t>(n), -1);
    neighbour_lists lists;
    if (keys != nullptr) {
        neighbour_lists near_keys;
        if (!find_neighbour_lists(X, n, 3, grid, keys, nk, radius, max_nn, true, &near_keys, threads, poll))
            return false;
        std::vector<bool> wanted(static_cast<std::size_t>(n), false);
        for (std::int64_t q = 0; q < nk; ++q) wanted[keys[q]] = true;
        for (std::int64_t r : near_keys.rows) wanted[r] = true;
        for (std::int64_t r = 0; r < n; ++r)
            if (wanted[r]) needed.push_back(r);
        for (std::size_t at = 0; at < needed.size(); ++at) position[needed[at]] = static_cast<std::int64_t>(at);
        if (!find_neighbour_lists(X, n, 3, grid, needed.data(), static_cast<std::int64_t>(needed.size()), radius,
                                  max_nn, true, &lists, threads, poll))
            return false;
    } else {
        for (std::int64_t r = 0; r < n; ++r) position[r] = r;
        if (!find_neighbour_lists(X, n, 3, grid, nullptr, n, radius, max_nn, true, &lists, threads, poll))
            return false;
    }
    const std::int64_t nn = keys != nullptr ? static_cast<std::int64_t>(needed.size()) : n;
    std::vector<double> spfh(static_cast<std::size_t>(nn * fpfh_bins));
    std::vector<double> turned_spfh(turned != nullptr ? static_cast<std::size_t>(nn * fpfh_bins) : 0);
    const int team = threads_for_work(static_cast<std::int64_t>(lists.rows.size()) * 40, threads);
    const std::int64_t blocks = (nn + block_rows - 1) / block_rows;
    bool done = run_tasks(blocks, team, poll, [&](std::int64_t block, int, const task_stop&) {
        const std::int64_t end = std::min(nn, (block + 1) * block_rows);
        for (std::int64_t q = block * block_rows; q < end; ++q) {
            const std::int64_t row = keys != nullptr ? needed[q] : q;
            simplified_histogram(X, n, normals, row, lists.rows.data() + lists.start[q],
                                 lists.start[q + 1] - lists.start[q], spfh.data() + q * fpfh_bins,
                                 turned != nullptr ? turned_spfh.data() + q * fpfh_bins : nullptr);
        }
    });
    if (!done) return false;
    const std::int64_t key_blocks = (nk + block_rows - 1) / block_rows;
    std::vector<std::vector<double>> scratch(static_cast<std::size_t>(std::max(team, 1)));
    done = run_tasks(key_blocks, team, poll, [&](std::int64_t block, int worker, const task_stop&) {
        std::vector<double>& divisors = scratch[static_cast<std::size_t>(worker)];
        const std::int64_t end = std::min(nk, (block + 1) * block_rows);
        for (std::int64_t j = block * block_rows; j < end; ++j) {
            const std::int64_t row = keys != nullptr ? keys[j] : j;
            const std::int64_t q = position[row];
            const std::int64_t* rows = lists.rows.data() + lists.start[q];
            const std::int64_t count = lists.start[q + 1] - lists.start[q];
            neighbour_divisors(X, n, row, rows, count, &divisors);
            blend(spfh.data(), position, rows, count, divisors, spfh.data() + q * fpfh_bins, features + j * fpfh_bins);
            if (turned != nullptr)
                blend(turned_spfh.data(), position, rows, count, divisors, turned_spfh.data() + q * fpfh_bins,
                      turned + j * fpfh_bins);
        }
    });
    return done;
}

}  // namespace

bool compute_fpfh(const double* X, std::int64_t n, const double* normals, const std::int64_t* keys, std::int64_t nk,
                  double radius, std::int64_t max_nn, double* features, int threads, stop_poll* poll)
{
    return fpfh_ways(X, n, normals, keys, nk, radius, max_nn, features, nullptr, threads, poll);
}

bool compute_fpfh_both_ways(const double* X, std::int64_t n, const double* normals, const std::int64_t* keys,
                            std::int64_t nk, double radius, std::int64_t max_nn, double* features, double* turned,
                            int threads, stop_poll* poll)
{
    return fpfh_ways(X, n, normals, keys, nk, radius, max_nn, features, turned, threads, poll);
}
