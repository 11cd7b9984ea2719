// Robust point-to-plane refinement (see match/refine.h).
#include "match/refine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/parallel.h"
#include "geometry/downsample.h"
#include "geometry/features.h"
#include "geometry/neighbours.h"
#include "geometry/point_grid.h"

namespace {

// The scene's normals come from its neighbours within this many fine
// voxels (at most default_normal_max_nn of them): wide enough to average
// the noise of a scan.
constexpr double normal_voxels = 3.0;
// The correspondence distance shrinks by this factor a round, down to this
// many fine voxels: about the farthest a moved point lies from its nearest
// scene point on the surface.
constexpr double shrink = 0.7;
constexpr double floor_voxels = 1.5;
// Tukey's biweight at c = 4.685 robust standard deviations of the
// residuals (1.4826 median |r|): 95 % efficiency on Gaussian noise.
constexpr double tukey_c = 4.685 * 1.4826;
// A step shorter than this share of the fine voxel (a rotation of about
// 0.003 degrees on a cloud of 20 voxels radius) ends the rounds once
// the distance has reached its floor.
constexpr double converged_share = 1e-3;
// Steps shorter than this share that shrink by less than a fifth from one
// round to the next have stalled: the pairing flips between neighbouring
// points, and the pose between two about as good.
constexpr double stall_share = 1e-2;
// The fits are compared within this many fine voxels: near the noise,
// where a better pose puts more points closer, while the rim of the
// overlap, which an offset pose may cover more of, counts little.
constexpr double judge_voxels = 0.5;
constexpr std::int64_t block_rows = 1024;

// The normal equations of one block: the 21 entries of the upper triangle
// of H, then the 6 of g, then the pairs counted.
constexpr int sum_size = 21 + 6 + 1;

struct thin_cloud {
    std::vector<double> points;
    std::int64_t count = 0;
};

// X thinned by the voxel grid; a count of -1 when poll stopped it.
thin_cloud thinned(const double* X, std::int64_t n, double voxel, stop_poll* poll)
{
    thin_cloud c;
    std::vector<std::int64_t> owner, nearest;
    c.count = voxel_downsample(X, n, 3, voxel, &c.points, &owner, &nearest, poll);
    return c;
}

double at(const thin_cloud& c, std::int64_t i, int k)
{
    return c.points[static_cast<std::size_t>(i + k * c.count)];
}

// Solves (H + damping) x = b for the symmetric positive semidefinite 6-by-6
// H (row-major, full) by Cholesky; a tiny damping keeps the directions a
// flat patch leaves free at a zero step. False where it breaks down.
bool solve6(double H[36], const double b[6], double x[6])
{
    double trace = 0.0;
    for (int i = 0; i < 6; ++i) trace += H[i * 7];
    if (!(trace > 0.0) || !std::isfinite(trace)) return false;
    for (int i = 0; i < 6; ++i) H[i * 7] += 1e-9 * trace / 6.0;
    double L[36] = {};
    for (int j = 0; j < 6; ++j) {
        double d = H[j * 7];
        for (int k = 0; k < j; ++k) d -= L[j * 6 + k] * L[j * 6 + k];
        if (!(d > 0.0)) return false;
        L[j * 7] = std::sqrt(d);
        for (int i = j + 1; i < 6; ++i) {
            double s = H[i * 6 + j];
            for (int k = 0; k < j; ++k) s -= L[i * 6 + k] * L[j * 6 + k];
            L[i * 6 + j] = s / L[j * 7];
        }
    }
    double y[6];
    for (int i = 0; i < 6; ++i) {
        double s = b[i];
        for (int k = 0; k < i; ++k) s -= L[i * 6 + k] * y[k];
        y[i] = s / L[i * 7];
    }
    for (int i = 5; i >= 0; --i) {
        double s = y[i];
        for (int k = i + 1; k < 6; ++k) s -= L[k * 6 + i] * x[k];
        x[i] = s / L[i * 7];
    }
    return true;
}

// x -> c + S (R x + t - c) + v, S the rotation by the vector w (Rodrigues).
void apply_step(rigid_pose* pose, const double w[3], const double v[3], const double c[3])
{
    const double angle = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    double S[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column-major
    if (angle > 0.0) {
        const double a[3] = {w[0] / angle, w[1] / angle, w[2] / angle};
        const double s = std::sin(angle), k = 1.0 - std::cos(angle);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) S[r + 3 * col] = (r == col ? 1.0 - k : 0.0) + k * a[r] * a[col];
        S[1 + 3 * 0] += s * a[2];
        S[0 + 3 * 1] -= s * a[2];
        S[0 + 3 * 2] += s * a[1];
        S[2 + 3 * 0] -= s * a[1];
        S[2 + 3 * 1] += s * a[0];
        S[1 + 3 * 2] -= s * a[0];
    }
    double R[9], t[3];
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += S[r + 3 * k] * pose->R[k + 3 * col];
            R[r + 3 * col] = sum;
        }
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += S[r + 3 * k] * (pose->t[k] - c[k]);
        t[r] = c[r] + sum + v[r];
    }
    std::copy(R, R + 9, pose->R);
    std::copy(t, t + 3, pose->t);
}

double median_of(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
    return v[mid];
}

// The clouds and what every round reads.
struct icp_problem {
    const thin_cloud& scene;
    const std::vector<double>& normals;
    const point_grid& grid;
    const thin_cloud& model;
    double center[3];
    double length;  // the scale that makes the rotation's columns of the Jacobian about unit size
    int threads;
};

// One Gauss-Newton step at correspondence distance `reach`: false when
// too few pairs (or a singular system) leave no step, or poll stopped it
// (*stopped then).
bool step(const icp_problem& pb, double reach, rigid_pose* pose, double* size, bool* stopped, stop_poll* poll)
{
    const std::int64_t nm = pb.model.count, ns = pb.scene.count;
    std::vector<double> residual(static_cast<std::size_t>(nm), std::nan(""));
    std::vector<double> lever(static_cast<std::size_t>(3 * nm));  // (x - c) / L x n of each pair
    std::vector<std::int64_t> pair(static_cast<std::size_t>(nm), -1);
    const std::int64_t blocks = (nm + block_rows - 1) / block_rows;
    const int team = threads_for_work(nm * 16, pb.threads);
    const bool done = run_tasks(blocks, team, poll, [&](std::int64_t block, int, const task_stop&) {
        const std::int64_t last = std::min(nm, (block + 1) * block_rows);
        for (std::int64_t m = block * block_rows; m < last; ++m) {
            double x[3], e = 0.0;
            move_point(*pose, pb.model.points.data() + m, nm, x);
            const std::int64_t s = pb.grid.nearest(x, 1, -1, false, &e, reach);
            if (s < 0 || !(e <= reach)) continue;
            double n[3], u[3], r = 0.0;
            for (int k = 0; k < 3; ++k) {
                n[k] = pb.normals[static_cast<std::size_t>(s + k * ns)];
                u[k] = (x[k] - pb.center[k]) / pb.length;
                r += n[k] * (x[k] - at(pb.scene, s, k));
            }
            const std::size_t i = static_cast<std::size_t>(m);
            residual[i] = r;
            pair[i] = s;
            lever[3 * i + 0] = u[1] * n[2] - u[2] * n[1];
            lever[3 * i + 1] = u[2] * n[0] - u[0] * n[2];
            lever[3 * i + 2] = u[0] * n[1] - u[1] * n[0];
        }
    });
    if (!done) {
        *stopped = true;
        return false;
    }
    std::vector<double> magnitudes;
    for (std::size_t i = 0; i < residual.size(); ++i)
        if (pair[i] >= 0) magnitudes.push_back(std::fabs(residual[i]));
    if (magnitudes.size() < 6) return false;
    const double scale = std::max(tukey_c * median_of(magnitudes), 1e-9 * reach);

    // The weighted normal equations, a partial sum per block, added in
    // block order.
    std::vector<double> partial(static_cast<std::size_t>(blocks * sum_size), 0.0);
    run_tasks(blocks, team, nullptr, [&](std::int64_t block, int, const task_stop&) {
        double* sum = partial.data() + block * sum_size;
        const std::int64_t last = std::min(nm, (block + 1) * block_rows);
        for (std::int64_t m = block * block_rows; m < last; ++m) {
            const std::size_t i = static_cast<std::size_t>(m);
            if (pair[i] < 0) continue;
            const double z = residual[i] / scale;
            if (!(std::fabs(z) < 1.0)) continue;
            const double w = (1.0 - z * z) * (1.0 - z * z);
            const std::int64_t s = pair[i];
            const double J[6] = {lever[3 * i], lever[3 * i + 1], lever[3 * i + 2],
                                 pb.normals[static_cast<std::size_t>(s)],
                                 pb.normals[static_cast<std::size_t>(s + ns)],
                                 pb.normals[static_cast<std::size_t>(s + 2 * ns)]};
            int e = 0;
            for (int a = 0; a < 6; ++a)
                for (int b = a; b < 6; ++b) sum[e++] += w * J[a] * J[b];
            for (int a = 0; a < 6; ++a) sum[21 + a] += w * J[a] * residual[i];
            sum[27] += 1.0;
        }
    });
    double total[sum_size] = {};
    for (std::int64_t block = 0; block < blocks; ++block)
        for (int e = 0; e < sum_size; ++e) total[e] += partial[static_cast<std::size_t>(block * sum_size + e)];
    if (total[27] < 6.0) return false;
    double H[36], g[6], x[6];
    int e = 0;
    for (int a = 0; a < 6; ++a)
        for (int b = a; b < 6; ++b) H[a * 6 + b] = H[b * 6 + a] = total[e++];
    for (int a = 0; a < 6; ++a) g[a] = -total[21 + a];
    if (!solve6(H, g, x)) return false;
    const double w[3] = {x[0] / pb.length, x[1] / pb.length, x[2] / pb.length};
    apply_step(pose, w, x + 3, pb.center);
    *size = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3] + x[4] * x[4] + x[5] * x[5]);
    return true;
}

// The rounds of the refinement of *pose, moving the thinned model onto P
// thinned (out->ran, rounds, distance and scene_points set). False when
// poll stopped them.
bool run_rounds(const double* P, std::int64_t nS, const thin_cloud& model, const refine_settings& settings,
                refine_outcome* out, rigid_pose* pose, int threads, stop_poll* poll)
{
    const double voxel = settings.voxel;
    const thin_cloud scene = thinned(P, nS, voxel, poll);
    if (scene.count < 0) return false;
    out->scene_points = scene.count;
    std::vector<double> normals(static_cast<std::size_t>(3 * scene.count));
    if (!estimate_normals(scene.points.data(), scene.count, normal_voxels * voxel, default_normal_max_nn,
                          normals.data(), threads, poll))
        return false;
    const double floor = floor_voxels * voxel;
    double reach = std::max(settings.start_distance, floor);
    const point_grid grid(scene.points.data(), scene.count, 3,
                          grid_cell(scene.points.data(), scene.count, 3, floor));
    icp_problem pb{scene, normals, grid, model, {0, 0, 0}, 0.0, threads};
    // About the scene's centroid, scaled by its root mean square radius.
    for (int k = 0; k < 3; ++k) {
        double sum = 0.0;
        for (std::int64_t i = 0; i < scene.count; ++i) sum += at(scene, i, k);
        pb.center[k] = sum / static_cast<double>(scene.count);
    }
    double spread = 0.0;
    for (std::int64_t i = 0; i < scene.count; ++i)
        for (int k = 0; k < 3; ++k) spread += (at(scene, i, k) - pb.center[k]) * (at(scene, i, k) - pb.center[k]);
    pb.length = std::sqrt(spread / static_cast<double>(scene.count));
    if (!(pb.length > 0.0) || !std::isfinite(pb.length)) return true;
    double last_size = HUGE_VAL;
    for (int round = 0; round < settings.max_rounds; ++round) {
        double size = 0.0;
        bool stopped = false;
        if (!step(pb, reach, pose, &size, &stopped, poll)) return !stopped;
        out->ran = true;
        out->rounds = round + 1;
        out->distance = reach;
        const bool at_floor = reach <= floor;
        reach = std::max(floor, shrink * reach);
        // Converged: a step too short to matter, or steps that no longer
        // shrink at the level of a pairing flipping between neighbours.
        const bool stalled = size <= stall_share * voxel && size > 0.8 * last_size;
        if (at_floor && (size <= converged_share * voxel || stalled)) break;
        last_size = size;
    }
    return true;
}

}  // namespace

double truncated_mean_square(const pose_fit& fit, double D)
{
    return fit.fitness * fit.inlier_rmse * fit.inlier_rmse + (1.0 - fit.fitness) * D * D;
}

bool refine_pose(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, const rigid_pose& start,
                 const refine_settings& settings, refine_outcome* out, int threads, stop_poll* poll)
{
    *out = refine_outcome{};
    out->before = out->after = start;
    rigid_pose pose = start;
    const bool can_step = settings.max_rounds > 0 && nS >= 3 && nM >= 3 && start.d == 3;
    thin_cloud model;
    if (can_step) {
        model = thinned(Q, nM, settings.voxel, poll);
        if (model.count < 0) return false;
        out->model_points = model.count;
        if (!run_rounds(P, nS, model, settings, out, &pose, threads, poll)) return false;
    }
    // The fits as reported: over the whole clouds within the inlier
    // distance. The fits compared: of the thinned model onto the whole
    // scene within the judge's distance (the model's thinning leaves the
    // comparison its resolution and makes it cheap on large scans).
    const double D = settings.inlier_distance, J = judge_voxels * settings.voxel;
    const point_grid whole(P, nS, 3, grid_cell(P, nS, 3, D / 10), poll);
    if (stop_requested(poll)) return false;
    if (!evaluate_pose(P, nS, Q, nM, start, D, whole, &out->fit_before, threads, poll)) return false;
    out->fit_after = out->fit_before;
    if (!out->ran) return true;
    out->after = pose;
    pose_fit judged_before, judged_after;
    if (!evaluate_pose(P, nS, model.points.data(), model.count, start, J, whole, &judged_before, threads, poll) ||
        !evaluate_pose(P, nS, model.points.data(), model.count, pose, J, whole, &judged_after, threads, poll))
        return false;
    out->kept = truncated_mean_square(judged_after, J) < truncated_mean_square(judged_before, J);
    if (out->kept && !evaluate_pose(P, nS, Q, nM, pose, D, whole, &out->fit_after, threads, poll)) return false;
    return true;
}
