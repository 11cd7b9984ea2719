// The registration pipeline (see match/registration.h).
#include "match/registration.h"

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <numeric>

#include "common/magnitude.h"
#include "common/point_distance.h"
#include "match/hypotheses.h"
#include "match/match_groups.h"
#include "match/point_grid.h"
#include "match/pose_fit.h"
#include "match/spacing.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool whole_at_least_one(double v, bool allow_inf)
{
    if (allow_inf && v == std::numeric_limits<double>::infinity()) return true;
    return v >= 1.0 && v == std::floor(v) && v <= 2147483647.0;
}

// The first of each set of equal (scene, model) pairs, in the given order.
std::vector<std::int32_t> first_of_duplicates(const match_input& in)
{
    std::vector<std::int32_t> order(static_cast<std::size_t>(in.N));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&in](std::int32_t a, std::int32_t b) {
        if (in.scene[a] != in.scene[b]) return in.scene[a] < in.scene[b];
        return in.model[a] < in.model[b];
    });
    std::vector<std::int32_t> keep;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int32_t k = order[i];
        if (i > 0 && in.scene[k] == in.scene[order[i - 1]] && in.model[k] == in.model[order[i - 1]]) continue;
        keep.push_back(k);
    }
    std::sort(keep.begin(), keep.end());
    return keep;
}

}  // namespace

match_option check_match_options(const match_options& o)
{
    auto positive_finite = [](double v) { return std::isnan(v) || (v > 0.0 && std::isfinite(v)); };
    if (!positive_finite(o.spacing)) return match_option::spacing;
    if (!positive_finite(o.sigma)) return match_option::sigma;
    if (!(std::isnan(o.min_dist) || (o.min_dist >= 0.0 && std::isfinite(o.min_dist)))) return match_option::min_dist;
    if (!positive_finite(o.tolerance)) return match_option::tolerance;
    if (!whole_at_least_one(o.max_groups, true)) return match_option::max_groups;
    if (!whole_at_least_one(o.min_size, false)) return match_option::min_size;
    if (!whole_at_least_one(o.starts, false)) return match_option::starts;
    if (!(o.toll >= 0.0)) return match_option::toll;
    if (!(std::isnan(o.max_iters) || whole_at_least_one(o.max_iters, false))) return match_option::max_iters;
    if (!(o.dense_limit >= 0.0)) return match_option::dense_limit;
    if (!(o.threshold >= 0.0 && std::isfinite(o.threshold))) return match_option::threshold;
    if (!(std::isnan(o.max_dist) || o.max_dist > 0.0)) return match_option::max_dist;
    return match_option::none;
}

const char* match_option_rule(match_option option)
{
    switch (option) {
    case match_option::spacing:
    case match_option::sigma:
    case match_option::tolerance: return "must be a positive, finite number";
    case match_option::min_dist: return "must be a non-negative, finite number";
    case match_option::max_groups: return "must be a positive whole number or Inf";
    case match_option::min_size:
    case match_option::starts: return "must be a positive whole number";
    case match_option::max_iters: return "must be a positive whole number below 2^31";
    case match_option::toll: return "must be a real, non-negative number";
    case match_option::dense_limit: return "must be a non-negative number";
    case match_option::threshold: return "must be a non-negative, finite number";
    case match_option::max_dist: return "must be a positive number or Inf";
    case match_option::none: break;
    }
    return "";
}

const char* match_status_name(match_status status)
{
    switch (status) {
    case match_status::ok: return "ok";
    case match_status::none: return "none";
    case match_status::weak: return "weak";
    case match_status::degenerate: return "degenerate";
    }
    return "";
}

void report_line(const match_report& report, bool verbose, const char* format, ...)
{
    if (!verbose || report.line == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    report.line(report.context, text);
}

match_fault run_match(const match_input& in, const match_options& o, match_result* result, int threads,
                      stop_poll* poll, match_report report)
try {
    const auto start = clock_type::now();
    auto mark = start;
    match_result out;
    const bool have_points = in.P != nullptr && in.Q != nullptr;
    const bool rigid = o.rigid < 0 ? have_points : o.rigid == 1;
    if (rigid && !have_points) return match_fault::no_points;
    if (rigid && in.d != 2 && in.d != 3) return match_fault::pose_dimension;

    // Duplicates.
    const std::vector<std::int32_t> keep = first_of_duplicates(in);
    const std::int64_t N = static_cast<std::int64_t>(keep.size());
    std::vector<std::int32_t> scene(keep.size()), model(keep.size());
    for (std::size_t i = 0; i < keep.size(); ++i) {
        scene[i] = in.scene[keep[i]];
        model[i] = in.model[keep[i]];
    }
    out.duplicates = in.N - N;
    report_line(report, o.verbose, "tavrin_match: %lld scene and %lld model samples, %lld candidates (%lld duplicates dropped)",
        static_cast<long long>(in.nS), static_cast<long long>(in.nM), static_cast<long long>(N),
        static_cast<long long>(out.duplicates));

    // Scale.
    std::unique_ptr<point_grid> scene_grid;
    if (have_points && in.nS > 0) scene_grid = std::make_unique<point_grid>(in.P, in.nS, in.d, grid_cell_side(in.P, in.nS, in.d));
    double h = o.spacing;
    const bool local = std::isnan(o.max_dist) && static_cast<double>(N) > local_above;
    const bool need_h = std::isnan(o.sigma) || std::isnan(o.min_dist) || rigid || local;
    if (std::isnan(h) && need_h) {
        if (in.nS < 2) return match_fault::no_spread_few;
        h = in.DS != nullptr ? mean_spacing_of_distances(in.DS, in.nS, poll)
                             : mean_spacing_of_points(in.P, in.nS, *scene_grid, coincident_rows::merged, poll);
        if (stop_requested(poll)) return match_fault::stopped;
        if (std::isnan(h)) return match_fault::no_spread_same;
        if (!spacing_in_range(h)) return match_fault::out_of_range;
    }
    // The grid again with cells of about the spacing, which the pose
    // stage's neighbour queries search fastest.
    if (scene_grid && h > 0.0 && std::isfinite(h)) scene_grid = std::make_unique<point_grid>(in.P, in.nS, in.d, 1.5 * h);
    match_parameters& params = out.params;
    params.spacing = h;
    params.sigma = std::isnan(o.sigma) ? 1.0 / (h * h) : o.sigma;
    params.min_dist = std::isnan(o.min_dist) ? h : o.min_dist;
    params.tolerance = rigid ? (std::isnan(o.tolerance) ? h : o.tolerance) : std::numeric_limits<double>::quiet_NaN();
    params.threshold = o.threshold;
    params.max_dist = !std::isnan(o.max_dist) ? o.max_dist
                      : local ? local_reach * h
                              : std::numeric_limits<double>::infinity();
    params.rigid = rigid;
    params.layout = o.layout == match_layout::sparse || (o.layout == match_layout::automatic &&
                                                          static_cast<double>(N) > o.dense_limit)
                        ? match_layout::sparse
                        : match_layout::dense;
    report_line(report, o.verbose, "tavrin_match: spacing %.4g: sigma %.4g, min_dist %.4g", h, params.sigma,
        params.min_dist);
    out.timings.prepare = seconds_since(mark);
    mark = clock_type::now();

    // Payoff and groups.
    group_run groups;
    if (N > 0) {
        group_settings settings;
        settings.max_groups = o.max_groups;
        settings.min_size = o.min_size;
        settings.starts = o.starts;
        settings.toll = o.toll;
        settings.max_iters = std::isnan(o.max_iters) ? std::max(10000.0, 20.0 * static_cast<double>(N)) : o.max_iters;
        settings.verbose = o.verbose;
        const payoff_source source{in.P, in.Q, in.nS, in.nM, in.d, in.DS, in.DM,
                                   scene.data(), model.data(), N,
                                   params.sigma, params.min_dist, params.threshold, params.max_dist, threads};
        const pipeline_fault fault = params.layout == match_layout::sparse
                                      ? sparse_match_groups(source, settings, &groups, poll, report)
                                      : dense_match_groups(source, settings, &groups, poll, report);
        if (fault == pipeline_fault::out_of_memory) return match_fault::out_of_memory;
        if (fault == pipeline_fault::stopped) return match_fault::stopped;
        if (fault == pipeline_fault::non_finite) return match_fault::non_finite;
    }
    out.timings.distances = groups.time_distances;
    out.timings.payoff = groups.time_payoff;
    out.timings.solver = groups.time_solver;
    out.timings.groups =
        std::max(0.0, seconds_since(mark) - groups.time_distances - groups.time_payoff - groups.time_solver);
    mark = clock_type::now();

    // Poses and the decision.
    std::vector<std::int32_t> chosen;   // into the deduplicated candidates
    std::vector<double> residuals;
    const std::size_t K = groups.groups.size();
    std::vector<pose_proposal> proposals(K);
    if (K == 0) {
        out.status = match_status::none;
        out.message = N == 0 ? "No candidate matches."
                             : "No group of at least " + std::to_string(static_cast<long long>(o.min_size)) +
                                   " matches agrees: no selection.";
    } else if (!rigid) {
        out.status = match_status::ok;
        chosen = groups.groups[0].matches;
        out.message = std::to_string(chosen.size()) + " matches in the first of " + std::to_string(K) + " groups.";
    } else {
        const rigid_problem pb{in.P, in.Q, in.nS, in.nM, in.d, scene.data(), model.data(), N,
                               scene_grid.get(), h, o.tolerance, threads};
        for (std::size_t g = 0; g < K; ++g) {
            if (stop_requested(poll)) return match_fault::stopped;
            proposals[g] = propose_pose(pb, groups.groups[g].matches);
        }
        const rigid_decision decision = decide_pose(pb, proposals);
        params.tolerance = decision.has_pose ? decision.tolerance : params.tolerance;
        out.has_pose = decision.has_pose;
        out.pose = decision.pose;
        char text[400];
        switch (decision.verdict) {
        case rigid_verdict::ok:
            out.status = match_status::ok;
            chosen = decision.selected;
            std::snprintf(text, sizeof text,
                          "%zu matches agree with one pose, %lld with the best other pose and %.3g by chance.",
                          chosen.size(), static_cast<long long>(decision.rival), decision.chance);
            break;
        case rigid_verdict::weak:
            out.status = match_status::weak;
            std::snprintf(text, sizeof text,
                          "No pose stands out: the best gathers %lld matches, the best other pose %lld and chance "
                          "%.3g, so the candidates hold too few correct matches: no selection.",
                          static_cast<long long>(decision.best), static_cast<long long>(decision.rival),
                          decision.chance);
            break;
        case rigid_verdict::degenerate:
            out.status = match_status::degenerate;
            chosen = groups.groups[0].matches;
            std::snprintf(text, sizeof text,
                          "The model samples of every group lie %s: no pose follows from them; the first group "
                          "(%zu matches) is selected without one.",
                          in.d == 3 ? "on a line" : "at one place", chosen.size());
            break;
        }
        out.message = text;
    }
    for (std::int32_t k : chosen) {
        residuals.push_back(out.has_pose ? pose_residual(out.pose, in.P, in.nS, in.Q, in.nM, scene[k], model[k])
                                         : std::numeric_limits<double>::quiet_NaN());
    }
    out.timings.pose = seconds_since(mark);
    report_line(report, o.verbose, "tavrin_match: %s: %s", match_status_name(out.status), out.message.c_str());

    // Back to the caller's numbering.
    for (std::size_t g = 0; g < K; ++g) {
        match_group_result r;
        const extracted_group& e = groups.groups[g];
        for (std::int32_t k : e.matches) r.matches.push_back(keep[k]);
        r.pop = e.pop;
        r.payoff = e.payoff;
        r.iters = e.iters;
        r.err = e.err;
        r.start = e.start >= 0 ? keep[e.start] : -1;
        r.has_pose = proposals[g].has_pose;
        r.pose = proposals[g].pose;
        r.gathered = r.has_pose ? static_cast<std::int64_t>(proposals[g].gathered.size()) : -1;
        out.groups.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        out.selected.push_back(keep[chosen[i]]);
        out.residuals.push_back(residuals[i]);
    }
    out.selected_share = in.nM > 0 ? static_cast<double>(chosen.size()) / static_cast<double>(in.nM) : 0.0;
    out.inlier_rmse = out.inlier_distance = std::numeric_limits<double>::quiet_NaN();
    if (out.has_pose && scene_grid) {
        pose_fit fit;
        if (!evaluate_pose(in.P, in.nS, in.Q, in.nM, out.pose, params.tolerance, *scene_grid, &fit, threads, poll))
            return match_fault::stopped;
        out.fitness = fit.fitness;
        out.inlier_rmse = fit.inlier_rmse;
        out.inlier_distance = params.tolerance;
    }
    match_timings& t = out.timings;
    t.total = t.prepare + t.distances + t.payoff + t.solver + t.groups + t.pose;
    *result = std::move(out);
    return match_fault::none;
} catch (const std::bad_alloc&) {
    return match_fault::out_of_memory;
} catch (const std::length_error&) {
    return match_fault::out_of_memory;
}
