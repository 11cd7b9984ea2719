// Registration from points alone (see match/point_registration.h).
#include "match/point_registration.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "common/magnitude.h"
#include "match/candidates.h"
#include "geometry/downsample.h"
#include "geometry/features.h"
#include "match/hypotheses.h"
#include "match/match_faults.h"
#include "geometry/neighbours.h"
#include "geometry/point_grid.h"
#include "match/pose.h"
#include "match/pose_fit.h"
#include "match/refine.h"
#include "geometry/spacing.h"

namespace {

// The most scene points whose nearest neighbours size the first voxel.
constexpr std::int64_t spacing_queries = 20000;
// The final refinement thins the clouds at this share of the keypoints' voxel.
constexpr double fine_voxel_share = 0.5;
// Normals that face away from their cloud's centroid by at least this
// share (facing_share) are oriented by the shape itself, the same way in
// two views of it.
constexpr double clear_facing_share = 0.3;

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct keypoint_set {
    std::vector<double> points;
    std::vector<std::int64_t> owner, nearest;
    std::int64_t count = 0;
};

// The keypoints of X; a count of -1 when poll stopped the run.
keypoint_set keypoints_of(const double* X, std::int64_t n, double voxel, stop_poll* poll)
{
    keypoint_set k;
    k.count = voxel_downsample(X, n, 3, voxel, &k.points, &k.owner, &k.nearest, poll);
    return k;
}

// The scene keypoints that count towards the target: all of them but
// those of a cell holding only one row, a stray (geometry/spacing.h), so that
// stray points and outliers, each a keypoint of its own, do not shrink
// the share of the surface. On a cloud without strays, every keypoint.
std::int64_t counted_keypoints(const keypoint_set& k, const double* P, std::int64_t nS, const point_grid& grid,
                               const spacing_estimate& estimate)
{
    if (!(estimate.stray_limit < HUGE_VAL)) return k.count;
    std::vector<std::int64_t> rows(static_cast<std::size_t>(k.count), 0);
    for (std::int64_t j : k.owner) ++rows[static_cast<std::size_t>(j)];
    std::int64_t counted = k.count;
    for (std::int64_t j = 0; j < k.count; ++j) {
        if (rows[static_cast<std::size_t>(j)] == 1 &&
            is_stray_row(P, nS, grid, k.nearest[static_cast<std::size_t>(j)], estimate))
            --counted;
    }
    return counted;
}

// The voxel side giving about `target` scene keypoints: on a surface the
// keypoints number about n (h / voxel)^2, so the first guess is
// h sqrt(n / target), corrected from the count it gives (a few rounds),
// and never below the spacing h, where the grid would only copy the
// points. Ends early when poll stops the run.
double choose_voxel(const double* P, std::int64_t nS, const point_grid& grid, const spacing_estimate& estimate,
                    double target, keypoint_set* scene, stop_poll* poll)
{
    const double h = estimate.spacing;
    double voxel = h * std::sqrt(std::max(1.0, static_cast<double>(nS) / target));
    *scene = keypoints_of(P, nS, voxel, poll);
    for (int round = 0; round < 4; ++round) {
        if (scene->count < 0) break;
        const double m = static_cast<double>(counted_keypoints(*scene, P, nS, grid, estimate));
        if (m <= 1.25 * target && (m >= 0.8 * target || voxel <= h)) break;
        const double next = std::max(h, voxel * std::sqrt(m / target));
        if (next == voxel) break;
        voxel = next;
        *scene = keypoints_of(P, nS, voxel, poll);
    }
    return voxel;
}

// The most neighbours of a normal or descriptor, `usual` scaled by the
// area the radius covers in keypoints (`widen`: the descriptors' scale
// over the voxel, >= 1), so that a finer grid keeps the reach; at most
// 16 times `usual`.
int neighbours_for(int usual, double widen)
{
    return static_cast<int>(std::min(16.0, widen * widen) * usual);
}

// Normals of a keypoint cloud (n-by-3).
bool normals_of(const keypoint_set& k, double radius, double widen, std::vector<double>* normals, int threads,
                stop_poll* poll)
{
    normals->assign(static_cast<std::size_t>(3 * k.count), 0.0);
    return estimate_normals(k.points.data(), k.count, radius, neighbours_for(default_normal_max_nn, widen),
                            normals->data(), threads, poll);
}

// FPFH descriptors (33-by-m) of a keypoint cloud with these normals and,
// unless `turned` is null, with them all negated (one neighbour search).
bool features_of(const keypoint_set& k, const std::vector<double>& normals, double radius, double widen,
                 std::vector<double>* features, std::vector<double>* turned, int threads, stop_poll* poll)
{
    const std::size_t size = static_cast<std::size_t>(fpfh_bins * k.count);
    features->assign(size, 0.0);
    if (turned != nullptr) turned->assign(size, 0.0);
    return compute_fpfh_both_ways(k.points.data(), k.count, normals.data(), nullptr, k.count, radius,
                                  neighbours_for(default_feature_max_nn, widen), features->data(),
                                  turned != nullptr ? turned->data() : nullptr, threads, poll);
}

// How clearly the normals (k.count-by-3) face away from the keypoints'
// centroid c: the sum of n_i . (p_i - c) over the sum of |p_i - c|, in
// row order; 1 on a sphere, near 0 on a sheet, whose side "away" a view
// may turn either way (estimate_normals orients by this sum's sign).
double facing_share(const keypoint_set& k, const std::vector<double>& normals)
{
    const std::int64_t n = k.count;
    double c[3] = {0.0, 0.0, 0.0};
    for (int d = 0; d < 3; ++d) {
        for (std::int64_t i = 0; i < n; ++i) c[d] += k.points[static_cast<std::size_t>(i + d * n)];
        c[d] /= static_cast<double>(n);
    }
    double facing = 0.0, reach = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        double along = 0.0, length = 0.0;
        for (int d = 0; d < 3; ++d) {
            const double e = k.points[static_cast<std::size_t>(i + d * n)] - c[d];
            along += normals[static_cast<std::size_t>(i + d * n)] * e;
            length += e * e;
        }
        facing += along;
        reach += std::sqrt(length);
    }
    return reach > 0.0 ? facing / reach : 0.0;
}

// How many model keypoints the pose puts within `reach` of a scene
// keypoint: the overlap the pose explains, at one tolerance for every pose.
std::int64_t overlap_of(const rigid_pose& pose, const point_grid& grid,
                        const keypoint_set& model, double reach)
{
    std::int64_t count = 0;
    for (std::int64_t m = 0; m < model.count; ++m) {
        double moved[3], distance = 0.0;
        move_point(pose, model.points.data() + m, model.count, moved);
        if (grid.nearest(moved, 1, -1, false, &distance, reach) >= 0 && distance <= reach) ++count;
    }
    return count;
}

// The registration's input between the keypoints, with these candidates
// (keypoint numbers).
match_input keypoint_input(const keypoint_set& scene, const keypoint_set& model,
                           const std::vector<sample_index>& scene_of, const std::vector<sample_index>& model_of)
{
    match_input in;
    in.points = {scene.points.data(), model.points.data(), scene.count, model.count, 3};
    in.candidates = {scene_of.data(), model_of.data(), static_cast<std::int64_t>(scene_of.size())};
    return in;
}

// What each way of the model's normals gave, for the closing line.
struct way_outcome {
    bool tried = false;
    match_status status = match_status::none;
    std::int64_t overlap = -1;
    std::int64_t selected = 0;
    bool same_pose = false;  // the second way's pose lies within distinct_angle of the first's
    double fit = -1;         // the answer's fitness over the keypoints (-1: no answer)
};

// The closing progress line: the answer kept, its status and why it was
// kept over the other way's.
void report_kept_answer(const match_report& report, bool verbose, const point_match_result& out,
                        const way_outcome* ways)
{
    if (!verbose) return;
    const int kept = out.turned_over ? 1 : 0;
    const way_outcome& mine = ways[kept];
    const way_outcome& other = ways[1 - kept];
    char why[200];
    if (!other.tried)
        std::snprintf(why, sizeof why, "both clouds' normals face away from their centroids by %.2g or more of their "
                      "reach: the model's turned over are not tried", clear_facing_share);
    else if (mine.overlap < 0 && other.overlap < 0)
        std::snprintf(why, sizeof why, "neither way's pose stands out, the first is kept");
    else if (ways[1].same_pose)
        std::snprintf(why, sizeof why, "both ways find about the same pose; this one selects %lld matches, the other %lld",
                      static_cast<long long>(mine.selected), static_cast<long long>(other.selected));
    else if (other.overlap < 0)
        std::snprintf(why, sizeof why, "the other way's answer is %s", match_status_name(other.status));
    else
        std::snprintf(why, sizeof why, "its pose lays %.3g of the model keypoints onto the scene's, the other's %.3g (%lld "
                      "and %lld within a voxel)", mine.fit, other.fit, static_cast<long long>(mine.overlap),
                      static_cast<long long>(other.overlap));
    const match_result& m = out.match;
    report_line(report, verbose, "tavrin_match: kept: the answer with the model's normals %s: %s, %zu matches, "
                "fitness %.3g, inlier rmse %.3g within %.3g: %s", kept == 0 ? "as oriented" : "turned over",
                match_status_name(m.status), m.selected.size(), m.fitness, m.inlier_rmse, m.inlier_distance, why);
}

}  // namespace

std::vector<named_value> timing_values(const match_timings& t, const point_match_timings* p)
{
    std::vector<named_value> v;
    if (p != nullptr) {
        v = {{"keypoints", p->keypoints}, {"normals", p->normals}, {"features", p->features},
             {"candidates", p->candidates}};
    }
    const named_value own[] = {{"prepare", t.prepare}, {"distances", t.distances}, {"payoff", t.payoff},
                               {"solver", t.solver},   {"groups", t.groups},       {"pose", t.pose},
                               {"refine", t.refine}};
    v.insert(v.end(), std::begin(own), std::end(own));
    v.push_back({"total", p != nullptr ? p->total : t.total});
    return v;
}

point_match_fault register_points(const double* P, std::int64_t nS, const double* Q, std::int64_t nM,
                                  const point_match_options& o, point_match_result* result, match_fault* fault,
                                  int threads, stop_poll* poll, match_report report)
try {
    const auto start = clock_type::now();
    auto mark = start;
    *fault = match_fault::none;
    point_match_result out;
    const bool verbose = o.match.verbose;
    if (nS < 2 || nM < 1) return point_match_fault::too_few;

    // Keypoints.
    keypoint_set scene, model;
    double voxel = o.voxel;
    // The descriptors' scale: with more keypoints than the default, at
    // least that of the default count's voxel (its first guess), so that a
    // finer grid gives more keypoints, not descriptors too local to tell
    // places apart; their neighbours grow with it.
    double descriptor_voxel = 0.0;
    if (std::isnan(voxel)) {
        // The scene's spacing, from at most spacing_queries of its points:
        // it only sizes the first voxel tried.
        const point_grid grid(P, nS, 3, grid_cell(P, nS, 3, NAN), poll);
        if (stop_requested(poll)) return point_match_fault::stopped;
        const spacing_estimate estimate = estimate_spacing(P, nS, grid, spacing_queries, coincident_rows::merged, poll);
        if (stop_requested(poll)) return point_match_fault::stopped;
        const double h = estimate.spacing;
        if (std::isnan(h)) return point_match_fault::no_spread;
        if (!spacing_in_range(h)) return point_match_fault::out_of_range;
        report_line(report, verbose, "tavrin_match: %lld scene and %lld model points, spacing %.4g", static_cast<long long>(nS),
            static_cast<long long>(nM), h);
        voxel = choose_voxel(P, nS, grid, estimate, o.keypoints, &scene, poll);
        const double usual = point_match_options{}.keypoints;
        if (o.keypoints > usual) descriptor_voxel = h * std::sqrt(std::max(1.0, static_cast<double>(nS) / usual));
    } else {
        scene = keypoints_of(P, nS, voxel, poll);
    }
    if (stop_requested(poll)) return point_match_fault::stopped;
    model = keypoints_of(Q, nM, voxel, poll);
    if (model.count < 0) return point_match_fault::stopped;
    out.timings.keypoints = seconds_since(mark);
    report_line(report, verbose, "tavrin_match: keypoints: voxel %.4g: %lld scene and %lld model keypoints (%.2f s)", voxel,
        static_cast<long long>(scene.count), static_cast<long long>(model.count), out.timings.keypoints);
    if (scene.count > 2147483647 || model.count > 2147483647) return point_match_fault::too_many;

    // Descriptors. An open surface has no inside: its normals may come
    // out turned one way in the scene and the other in the model, and the
    // descriptors then match the surface turned over. The model's are
    // computed both ways, and each way gives its candidates and its
    // registration.
    out.voxel = voxel;
    const double scale = std::max(voxel, descriptor_voxel);
    out.normal_radius = std::isnan(o.normal_radius) ? normal_radius_per_spacing * scale : o.normal_radius;
    out.feature_radius = std::isnan(o.feature_radius) ? feature_radius_per_spacing * scale : o.feature_radius;
    mark = clock_type::now();
    std::vector<double> scene_normals, model_normals, scene_features, model_features[2];
    const double widen = scale / voxel;
    if (!normals_of(scene, out.normal_radius, widen, &scene_normals, threads, poll) ||
        !normals_of(model, out.normal_radius, widen, &model_normals, threads, poll))
        return point_match_fault::stopped;
    out.timings.normals = seconds_since(mark);
    // Both clouds' normals oriented by their shapes: the model's turned
    // over are tried only where those as oriented give no answer.
    const double facing[2] = {facing_share(scene, scene_normals), facing_share(model, model_normals)};
    const bool oriented = facing[0] >= clear_facing_share && facing[1] >= clear_facing_share;
    mark = clock_type::now();
    if (!features_of(scene, scene_normals, out.feature_radius, widen, &scene_features, nullptr, threads, poll) ||
        !features_of(model, model_normals, out.feature_radius, widen, &model_features[0], &model_features[1], threads,
                     poll))
        return point_match_fault::stopped;
    out.timings.features = seconds_since(mark);
    report_line(report, verbose, "tavrin_match: descriptors: normals within %.4g, FPFH within %.4g, the model's both ways "
        "(%.2f s)", out.normal_radius, out.feature_radius, out.timings.normals + out.timings.features);

    out.neighbours = std::min(static_cast<std::int64_t>(o.neighbours), scene.count);
    const std::int64_t room = out.neighbours * model.count;
    if (room > 2147483647) return point_match_fault::too_many;
    candidate_options co;
    co.k = out.neighbours;
    co.mutual = o.mutual;
    co.ratio = o.ratio;
    const point_grid scene_grid(scene.points.data(), scene.count, 3, voxel);
    // The keypoints' registration takes no refinement: the whole clouds' comes after it.
    match_options keypoint_options = o.match;
    keypoint_options.refine = 0;
    double best_fit = -1.0;
    way_outcome ways[2];
    for (int way = 0; way < 2; ++way) {
        // Candidates.
        mark = clock_type::now();
        std::vector<std::int64_t> cs(static_cast<std::size_t>(room)), cm(static_cast<std::size_t>(room));
        std::vector<double> cd(static_cast<std::size_t>(room));
        const std::int64_t N = find_candidates(scene_features.data(), scene.count, model_features[way].data(),
                                               model.count, fpfh_bins, co, cs.data(), cm.data(), cd.data(), threads,
                                               poll);
        if (N < 0) return point_match_fault::stopped;
        cs.resize(static_cast<std::size_t>(N));
        cm.resize(static_cast<std::size_t>(N));
        out.timings.candidates += seconds_since(mark);
        report_line(report, verbose, "tavrin_match: the model's normals %s: candidates: the %lld nearest scene descriptors "
            "of each model keypoint's: %lld", way == 0 ? "as oriented" : "turned over",
            static_cast<long long>(out.neighbours), static_cast<long long>(N));

        // The registration between the keypoints.
        match_input in = keypoint_input(scene, model, cs, cm);
        // The keypoints' normals keep each pose's refinement on the
        // keypoints to pairs whose surfaces agree.
        in.NS = scene_normals.data();
        in.NM = model_normals.data();
        match_result found;
        *fault = run_match(in, keypoint_options, &found, threads, poll, report);
        if (*fault == match_fault::out_of_memory) return point_match_fault::out_of_memory;
        if (*fault == match_fault::stopped) return point_match_fault::stopped;
        if (*fault != match_fault::none) return point_match_fault::match;

        // The way whose answer fits better: an answer before none, a larger
        // fitness over the keypoints before a smaller one, ties to the first. Where both ways find about the same pose
        // (rotations within distinct_angle), the one that selects more
        // matches.
        const bool answered = found.status == match_status::ok && found.has_pose;
        const std::int64_t overlap = answered ? overlap_of(found.pose, scene_grid, model, voxel) : -1;
        // The fit the decision judged the answer by (over the keypoints,
        // within their spacing: the same for both ways).
        const double fit = answered && !found.rivals.empty() ? found.rivals[0].fitness : -1.0;
        const bool same_pose = way == 1 && answered && out.overlap >= 0 &&
                               rotation_angle_between(found.pose, out.match.pose) <= distinct_angle;
        const bool better = same_pose ? found.selected.size() > out.match.selected.size() : fit > best_fit;
        ways[way] = {true, found.status, overlap, static_cast<std::int64_t>(found.selected.size()), same_pose, fit};
        if (way == 0 || better) {
            best_fit = fit;
            out.match = std::move(found);
            out.scene = std::move(cs);
            out.model = std::move(cm);
            out.turned_over = way == 1;
            out.overlap = overlap;
        }
        if (way == 0 && answered && oriented) break;
    }
    if (out.turned_over) report_line(report, verbose, "tavrin_match: the answer with the model's normals turned over explains more of the overlap");

    // Open3D's fitness and inlier rmse of the kept pose, over the input
    // points themselves, within the kept registration's pose tolerance
    // (refine_answer gives them where the refinement runs).
    match_result& kept = out.match;
    if (kept.has_pose && o.match.refine != 0) {
        // The final refinement on the clouds thinned at half the keypoints'
        // voxel (about four times as many points), and the selection among
        // the kept way's candidates from its pose.
        mark = clock_type::now();
        const match_input in = keypoint_input(scene, model, out.scene, out.model);
        const double cap = std::isnan(o.match.tolerance) ? kept.params.spacing : o.match.tolerance;
        if (!refine_answer(P, nS, Q, nM, in, fine_voxel_share * voxel, cap, &kept, verbose, threads, poll, report))
            return point_match_fault::stopped;
        kept.timings.refine = seconds_since(mark);
        kept.timings.total += kept.timings.refine;
    } else if (kept.has_pose) {
        const double reach = kept.params.tolerance;
        // Cells a tenth of the reach: a query looks at few points where it
        // finds one, and the cell table of evaluate_pose spares the rings of
        // those far from the scene (on scans of 10^6 points the fastest of
        // the sides tried, 0.6 s of 2 s, where cells of the reach took 13 s).
        const point_grid grid(P, nS, 3, grid_cell(P, nS, 3, reach / 10), poll);
        if (stop_requested(poll)) return point_match_fault::stopped;
        pose_fit fit;
        if (!evaluate_pose(P, nS, Q, nM, kept.pose, reach, grid, &fit, threads, poll)) return point_match_fault::stopped;
        kept.fitness = fit.fitness;
        kept.inlier_rmse = fit.inlier_rmse;
        kept.inlier_distance = reach;
    }
    report_kept_answer(report, verbose, out, ways);
    // A refusal names the setting to change (the hosts spell its marks).
    if (kept.status == match_status::weak || kept.status == match_status::none)
        kept.message += point_refusal_advice(scene.count);

    out.scene_keypoints = std::move(scene.points);
    out.model_keypoints = std::move(model.points);
    out.scene_rows = std::move(scene.nearest);
    out.model_rows = std::move(model.nearest);
    out.timings.total = seconds_since(start);
    *result = std::move(out);
    return point_match_fault::none;
} catch (const std::bad_alloc&) {
    return point_match_fault::out_of_memory;
} catch (const std::length_error&) {
    return point_match_fault::out_of_memory;
}
