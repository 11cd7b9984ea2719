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
#include "common/parallel.h"
#include "common/point_distance.h"
#include "match/hypotheses.h"
#include "match/match_groups.h"
#include "geometry/point_grid.h"
#include "match/pose_fit.h"
#include "match/refine.h"
#include "geometry/spacing.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The steady clock never runs backwards, so a stage's time can't come out negative when the system
// time is set during a run.
double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The first of each set of equal (scene, model) pairs, in the given order.
std::vector<match_index> first_of_duplicates(const correspondences& in)
{
    // Indices are sorted rather than the pairs themselves, so that the survivors can still be
    // named by their place in the input.
    std::vector<match_index> order(static_cast<std::size_t>(in.N));
    std::iota(order.begin(), order.end(), 0);
    // Stability matters: equal pairs keep their input order, so the head of each run is its
    // earliest occurrence. For the pairs (5,2), (1,7), (5,2) the order becomes 1, 0, 2; index 2 is
    // dropped as equal to its predecessor 0.
    std::stable_sort(order.begin(), order.end(), [&in](match_index a, match_index b) {
        if (in.scene[a] != in.scene[b]) return in.scene[a] < in.scene[b];
        return in.model[a] < in.model[b];
    });
    std::vector<match_index> keep;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const match_index k = order[i];
        // Looking at the predecessor alone is enough, since the sort has put equal pairs next to
        // each other; in a run of three, the third is compared with the dropped second and goes
        // too.
        if (i > 0 && in.scene[k] == in.scene[order[i - 1]] && in.model[k] == in.model[order[i - 1]]) continue;
        keep.push_back(k);
    }
    // Back from pair order to input order: the 1, 0 of the example above becomes 0, 1. The result
    // is strictly increasing.
    std::sort(keep.begin(), keep.end());
    return keep;
}


// The candidates without duplicates; keep[i]: the caller's index of
// candidate i.
struct distinct_candidates {
    // Runs parallel to scene and model: the three have one length, and entry i of each belongs to
    // the same candidate.
    std::vector<match_index> keep;
    std::vector<sample_index> scene, model;
    // The view borrows the vectors' storage, so this object must outlive it and the vectors must
    // not be resized while it is in use.
    correspondences view() const { return {scene.data(), model.data(), static_cast<std::int64_t>(keep.size())}; }
};

// Copies the surviving pairs into compact arrays, so that the later stages can index candidates 0
// to N - 1 without going through keep.
distinct_candidates drop_duplicates(const correspondences& in)
{
    distinct_candidates out;
    out.keep = first_of_duplicates(in);
    out.scene.resize(out.keep.size());
    out.model.resize(out.keep.size());
    for (std::size_t i = 0; i < out.keep.size(); ++i) {
        out.scene[i] = in.scene[out.keep[i]];
        out.model[i] = in.model[out.keep[i]];
    }
    return out;
}

// The scale and the payoff's parameters (steps 2 and the layout), and the
// grid over the scene samples that the pose stage searches (null without
// points).
match_fault derive_parameters(const match_input& in, const match_options& o, bool rigid, std::int64_t N,
                              stop_poll* poll, match_parameters* params, std::unique_ptr<point_grid>* scene_grid)
{
    const point_clouds& pts = in.points;
    const bool have_points = pts.P != nullptr && pts.Q != nullptr;
    // This first grid is built before any spacing is known, because measuring the spacing from the
    // points already searches it.
    if (have_points && pts.nS > 0)
        *scene_grid = std::make_unique<point_grid>(pts.P, pts.nS, pts.d, grid_cell(pts.P, pts.nS, pts.d, NAN));
    double h = o.spacing;
    // A distance limit given in the options always wins; only an open one (NaN) becomes local, and
    // only for more than local_above candidates.
    const bool local = std::isnan(o.max_dist) && static_cast<double>(N) > local_above;
    // The spacing is measured only if some default rests on it. With sigma, min_dist and a limit
    // all given and no pose wanted, samples without any spread are accepted, and h may stay NaN.
    const bool need_h = std::isnan(o.sigma) || std::isnan(o.min_dist) || rigid || local;
    if (std::isnan(h) && need_h) {
        if (pts.nS < 2) return match_fault::no_spread_few;
        // Distances given in DS take precedence over the points. Without DS the grid is
        // dereferenced, so the points must be there; the test above has made sure of at least two
        // scene samples.
        h = in.DS != nullptr ? mean_spacing_of_distances(in.DS, pts.nS, poll)
                             : mean_spacing_of_points(pts.P, pts.nS, **scene_grid, coincident_rows::merged, poll);
        // The stop is looked at before the value, so that an interrupted measurement is reported
        // as stopped and not as a fault of the samples.
        if (stop_requested(poll)) return match_fault::stopped;
        if (std::isnan(h)) return match_fault::no_spread_same;
        if (!spacing_in_range(h)) return match_fault::out_of_range;
    }
    // The grid again with cells of about the spacing, which the pose
    // stage's neighbour queries search fastest.
    if (*scene_grid && h > 0.0 && std::isfinite(h))
        *scene_grid = std::make_unique<point_grid>(pts.P, pts.nS, pts.d, grid_cell(pts.P, pts.nS, pts.d, 1.5 * h));
    // NaN where neither the caller gave a spacing nor a default needed one.
    params->spacing = h;
    // The default falls with the square of the spacing: h = 0.5 gives sigma 4, h = 2 gives 0.25.
    params->sigma = std::isnan(o.sigma) ? 1.0 / (h * h) : o.sigma;
    params->min_dist = std::isnan(o.min_dist) ? h : o.min_dist;
    // Provisional when a pose is sought: select_with_pose replaces it by the tolerance the
    // decision used. NaN marks a run without a pose.
    params->tolerance =
        rigid ? (std::isnan(o.tolerance) ? h : o.tolerance) : std::numeric_limits<double>::quiet_NaN();
    params->threshold = o.threshold;
    // Infinity means no limit, the default for up to local_above candidates; above that the limit
    // is local_reach spacings.
    params->max_dist = !std::isnan(o.max_dist) ? o.max_dist
                       : local ? local_reach * h
                               : std::numeric_limits<double>::infinity();
    params->rigid = rigid;
    // The automatic choice turns sparse only strictly above dense_limit; a layout asked for by
    // name is taken whatever N is.
    params->layout = o.layout == match_layout::sparse ||
                             (o.layout == match_layout::automatic && static_cast<double>(N) > o.dense_limit)
                         ? match_layout::sparse
                         : match_layout::dense;
    return match_fault::none;
}

// The payoff of the candidates and the groups extracted from it (step 3).
match_fault find_groups(const match_input& in, const match_options& o, const match_parameters& params,
                        const correspondences& candidates, int threads, stop_poll* poll, const match_report& report,
                        group_run* groups)
{
    // Leaves groups empty without a fault; run_match then reaches select_without_pose, which words
    // this case separately.
    if (candidates.N == 0) return match_fault::none;
    // A copy, since two fields are overridden here and the caller's options are const.
    group_options settings = o.groups;
    settings.verbose = o.verbose;
    settings.registration_schedule = true;
    // The scale values come from params and not from the options, where they may still be NaN for
    // "not given".
    const payoff_source source{in.points,    in.DS,           in.DM,           candidates,
                               params.sigma, params.min_dist, params.threshold, params.max_dist, threads};
    // Both layouts take the same source and fill the same group_run, so nothing after this point
    // depends on which one ran. Their faults are translated one to one.
    switch (params.layout == match_layout::sparse ? sparse_match_groups(source, settings, groups, poll, report)
                                                  : dense_match_groups(source, settings, groups, poll, report)) {
    case pipeline_fault::none: break;
    case pipeline_fault::out_of_memory: return match_fault::out_of_memory;
    case pipeline_fault::stopped: return match_fault::stopped;
    case pipeline_fault::non_finite: return match_fault::non_finite;
    }
    return match_fault::none;
}

// What the groups select (steps 4 to 6): the status and its message, the
// chosen matches (into the distinct candidates), the pose, and each
// group's proposal.
struct selection {
    match_status status = match_status::none;
    std::string message;
    // These stay in the distinct numbering until run_match has computed the residuals; only then
    // are they mapped through keep.
    std::vector<match_index> chosen;
    bool has_pose = false;
    rigid_pose pose;
    std::vector<pose_rival> rivals;
    // Entry g belongs to group g. Empty when no pose was sought, which take_groups relies on.
    std::vector<pose_proposal> proposals;
};

// Without a pose: the first group.
void select_without_pose(const group_run& groups, std::int64_t N, double min_size, selection* out)
{
    const std::size_t K = groups.groups.size();
    if (K == 0) {
        // Two causes end here and get their own messages: no candidates at all, or candidates of
        // which no group reached min_size.
        out->status = match_status::none;
        out->message = N == 0 ? "No candidate matches."
                              : "No group of at least " + std::to_string(static_cast<long long>(min_size)) +
                                    " matches agrees: no selection.";
        return;
    }
    out->status = match_status::ok;
    // A copy, because take_groups later moves the matches out of the groups.
    out->chosen = groups.groups[0].matches;
    out->message = std::to_string(out->chosen.size()) + " matches in the first of " + std::to_string(K) + " groups.";
}

// With one: each group's proposal, the hypotheses and the decision.
match_fault select_with_pose(const rigid_problem& pb, const group_run& groups, stop_poll* poll,
                           match_parameters* params, selection* out)
{
    // The caller comes here only with at least one group; the degenerate case below reads
    // groups[0] unchecked.
    const std::size_t K = groups.groups.size();
    // Sized before the tasks start, so that each task writes only its own slot and the vector
    // never reallocates under them.
    out->proposals.resize(K);
    // Each group's proposal on a thread of its own where the candidates
    // are many (each computed alone: the same for every thread count).
    const int workers = threads_for_work(static_cast<std::int64_t>(K) * pb.candidates.N * 16,
                                         std::min<int>(pb.threads, static_cast<int>(K)));
    // Parallelism is spent either across the groups or inside one proposal, not both. With 3
    // groups and 8 threads at most 3 workers are asked for, each computing with one thread; when a
    // single worker is chosen, its proposals keep all 8.
    rigid_problem alone = pb;
    if (workers > 1) alone.threads = 1;
    const bool done = run_tasks(static_cast<std::int64_t>(K), workers, poll, [&](std::int64_t g, int, const task_stop&) {
        out->proposals[static_cast<std::size_t>(g)] = propose_pose(alone, groups.groups[static_cast<std::size_t>(g)].matches);
    });
    // Asked once more because decide_pose takes no poll: a stop that arrives during the proposals
    // is honoured before that work begins.
    if (!done || stop_requested(poll)) return match_fault::stopped;
    // Runs on pb, not on alone, and so has the full thread count again.
    const rigid_decision decision = decide_pose(pb, out->proposals);
    // The later fit and the refinement read params->tolerance, so they measure with the same
    // tolerance the decision used. Without a pose the derived value stays.
    params->tolerance = decision.has_pose ? decision.tolerance : params->tolerance;
    out->has_pose = decision.has_pose;
    out->pose = decision.pose;
    out->rivals = decision.rivals;
    // Starts uninitialised and becomes the message after the switch, so each verdict, including
    // one added later, must write it.
    char text[400];
    switch (decision.verdict) {
    case rigid_verdict::ok:
        out->status = match_status::ok;
        out->chosen = decision.selected;
        if (decision.by_fit)
            std::snprintf(text, sizeof text,
                          "%zu matches agree with the pose that fits best: it lays %.3g of the model samples onto "
                          "the scene, the best other pose %.3g; another pose gathers at most %lld matches, and chance "
                          "%.3g.",
                          out->chosen.size(), decision.fitness, decision.rival_fitness,
                          static_cast<long long>(decision.rival), decision.chance);
        else
            std::snprintf(text, sizeof text,
                          "%zu matches agree with one pose, %lld with the best other pose and %.3g by chance.",
                          out->chosen.size(), static_cast<long long>(decision.rival), decision.chance);
        break;
    case rigid_verdict::weak:
        // The chosen matches stay empty, yet has_pose and pose above are passed on as decided. A
        // weak result can thus carry a pose, which refine_answer measures but does not refine.
        out->status = match_status::weak;
        if (decision.ambiguous)
            std::snprintf(text, sizeof text,
                          "Two distinct poses fit about as well: the best lays %.3g of the model samples onto the "
                          "scene (%lld matches), another %.3g (%lld matches), as a symmetric shape or too little "
                          "overlap leaves it: no selection; the rivals hold both poses.",
                          decision.fitness, static_cast<long long>(decision.best), decision.rival_fitness,
                          static_cast<long long>(decision.rival));
        else
        std::snprintf(text, sizeof text,
                      "No pose stands out: the best gathers %lld matches, the best other pose %lld and chance "
                      "%.3g, so the candidates hold too few correct matches: no selection.",
                      static_cast<long long>(decision.best), static_cast<long long>(decision.rival),
                      decision.chance);
        break;
    case rigid_verdict::degenerate:
        out->status = match_status::degenerate;
        // Falls back on what select_without_pose would choose, but under its own status, so a
        // caller can tell that a pose was wanted.
        out->chosen = groups.groups[0].matches;
        std::snprintf(text, sizeof text,
                      "The model samples of every group lie %s: no pose follows from them; the first group "
                      "(%zu matches) is selected without one.",
                      pb.points.d == 3 ? "on a line" : "at one place", out->chosen.size());
        break;
    }
    out->message = text;
    return match_fault::none;
}

// The groups, moved on into the result in the caller's numbering, each
// with its proposal.
void take_groups(group_run& groups, const selection& chosen, const std::vector<match_index>& keep, match_result* out)
{
    for (std::size_t g = 0; g < groups.groups.size(); ++g) {
        match_group_result r;
        // Moves only the group_found part and leaves the source group hollow, so nothing may read
        // the groups' matches after this.
        static_cast<group_found&>(r) = std::move(groups.groups[g]);
        // With keep = {0, 2, 5}, match 1 of the distinct candidates becomes the caller's 2.
        for (match_index& k : r.matches) k = keep[static_cast<std::size_t>(k)];
        // A negative start is no index and passes through unchanged.
        if (r.start >= 0) r.start = keep[static_cast<std::size_t>(r.start)];
        if (g < chosen.proposals.size()) {
            const pose_proposal& p = chosen.proposals[g];
            r.has_pose = p.has_pose;
            r.pose = p.pose;
            // -1 tells a group without a pose from one whose pose gathers no match, which gives 0.
            r.gathered = p.has_pose ? static_cast<std::int64_t>(p.gathered.size()) : -1;
        }
        out->groups.push_back(std::move(r));
    }
}

}  // namespace

const char* match_status_name(match_status status)
{
    switch (status) {
    case match_status::ok: return "ok";
    case match_status::none: return "none";
    case match_status::weak: return "weak";
    case match_status::degenerate: return "degenerate";
    }
    // Reached only by a value outside the enumeration; the empty string keeps the result usable
    // for %s.
    return "";
}

void report_line(const match_report& report, bool verbose, const char* format, ...)
{
    // Tested before formatting, so a silent run pays only for evaluating the arguments.
    if (!verbose || report.line == nullptr) return;
    // Longer lines are cut, still terminated. The longest message from select_with_pose (399
    // characters) after "tavrin_match: degenerate: " (26) comes to 425 and fits.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text lives on this stack frame: a receiver that wants to keep it must copy it.
    report.line(report.context, text);
}

// All work goes into a local result that is moved to *result at the very end, so on any fault the
// caller's object is left as it was. The function-level try also covers the refinement.
match_fault run_match(const match_input& in, const match_options& o, match_result* result, int threads,
                      stop_poll* poll, match_report report)
try {
    const auto start = clock_type::now();
    auto mark = start;
    match_result out;
    const point_clouds& pts = in.points;
    const bool have_points = pts.P != nullptr && pts.Q != nullptr;
    // Negative means automatic: a pose is sought whenever both clouds are given. 1 demands one;
    // other values do without.
    const bool rigid = o.rigid < 0 ? have_points : o.rigid == 1;
    if (rigid && !have_points) return match_fault::no_points;
    // This also holds for the automatic choice: points of another dimension need rigid switched
    // off explicitly.
    if (rigid && pts.d != 2 && pts.d != 3) return match_fault::pose_dimension;

    // 1. Duplicates.
    const distinct_candidates distinct = drop_duplicates(in.candidates);
    // Borrows from distinct, which therefore lives to the end of the function.
    const correspondences kept = distinct.view();
    const std::int64_t N = kept.N;
    out.duplicates = in.candidates.N - N;
    report_line(report, o.verbose, "tavrin_match: %lld scene and %lld model samples, %lld candidates (%lld duplicates dropped)",
        static_cast<long long>(pts.nS), static_cast<long long>(pts.nM), static_cast<long long>(N),
        static_cast<long long>(out.duplicates));

    // 2. Scale and parameters.
    std::unique_ptr<point_grid> scene_grid;
    // A reference into out, so the tolerance that select_with_pose writes back reaches the result
    // too.
    match_parameters& params = out.params;
    if (const match_fault f = derive_parameters(in, o, rigid, N, poll, &params, &scene_grid); f != match_fault::none)
        return f;
    report_line(report, o.verbose, "tavrin_match: spacing %.4g: sigma %.4g, min_dist %.4g", params.spacing,
        params.sigma, params.min_dist);
    out.timings.prepare = seconds_since(mark);
    mark = clock_type::now();

    // 3. Payoff and groups.
    group_run groups;
    if (const match_fault f = find_groups(in, o, params, kept, threads, poll, report, &groups); f != match_fault::none)
        return f;
    out.timings.distances = groups.time_distances;
    out.timings.payoff = groups.time_payoff;
    out.timings.solver = groups.time_solver;
    // What the three timed parts leave of the stage: 1.0 s with 0.2, 0.3 and 0.4 s inside gives
    // 0.1 s. The clamp keeps small differences between the clocks from showing as a negative time.
    out.timings.groups =
        std::max(0.0, seconds_since(mark) - groups.time_distances - groups.time_payoff - groups.time_solver);
    mark = clock_type::now();

    // 4 to 7. Poses, the decision and the selection.
    selection chosen;
    if (!rigid || groups.groups.empty()) {
        select_without_pose(groups, N, o.groups.min_size, &chosen);
    } else {
        // Passes the tolerance option itself, NaN if not given, rather than the default in params,
        // so the decision can tell a demanded tolerance from an open one.
        const rigid_problem pb{in.points, kept, scene_grid.get(), params.spacing, o.tolerance, threads, in.NS, in.NM};
        if (const match_fault f = select_with_pose(pb, groups, poll, &params, &chosen); f != match_fault::none)
            return f;
    }
    out.has_pose = chosen.has_pose;
    out.pose = chosen.pose;
    out.rivals = std::move(chosen.rivals);
    out.status = chosen.status;
    out.message = chosen.message;
    std::vector<double> residuals;
    // Computed before the renumbering, while the indices still fit kept. Without a pose each match
    // gets a NaN, so residuals and selected stay equally long.
    for (match_index k : chosen.chosen) {
        residuals.push_back(out.has_pose ? pose_residual(out.pose, pts.P, pts.nS, pts.Q, pts.nM, kept.scene[k],
                                                         kept.model[k])
                                         : std::numeric_limits<double>::quiet_NaN());
    }
    out.timings.pose = seconds_since(mark);
    report_line(report, o.verbose, "tavrin_match: %s: %s", match_status_name(out.status), out.message.c_str());

    // Back to the caller's numbering.
    take_groups(groups, chosen, distinct.keep, &out);
    for (std::size_t i = 0; i < chosen.chosen.size(); ++i) {
        out.selected.push_back(distinct.keep[static_cast<std::size_t>(chosen.chosen[i])]);
        out.residuals.push_back(residuals[i]);
    }
    out.selected_share =
        pts.nM > 0 ? static_cast<double>(chosen.chosen.size()) / static_cast<double>(pts.nM) : 0.0;
    // NaN says that no fit was measured; a 0 would read as a perfect one.
    out.inlier_rmse = out.inlier_distance = std::numeric_limits<double>::quiet_NaN();
    if (o.refine == 1 && out.has_pose && pts.d == 3) {
        // Thinned at half the spacing: about every sample stays.
        mark = clock_type::now();
        // Always set here: a pose makes derive_parameters need the spacing. For h = 0.02 the voxel
        // is 0.01, so the correspondence distance shrinks no further than 0.015 and the poses are
        // compared within 0.005.
        const double h = params.spacing;
        const double cap = std::isnan(o.tolerance) ? h : o.tolerance;
        // Works on out in place and must follow the renumbering above, because it selects from
        // in.candidates in the caller's numbering. It returns false only for a stop.
        if (!refine_answer(pts.P, pts.nS, pts.Q, pts.nM, in, 0.5 * h, cap, &out, o.verbose, threads, poll, report))
            return match_fault::stopped;
        out.timings.refine = seconds_since(mark);
    } else if (out.has_pose && scene_grid) {
        pose_fit fit;
        if (!evaluate_pose(pts.P, pts.nS, pts.Q, pts.nM, out.pose, params.tolerance, *scene_grid, &fit, threads,
                           poll))
            return match_fault::stopped;
        out.fitness = fit.fitness;
        out.inlier_rmse = fit.inlier_rmse;
        out.inlier_distance = params.tolerance;
    }
    match_timings& t = out.timings;
    // The sum of the stages, not the time elapsed: the renumbering and the fit measured without
    // refinement are not in it.
    t.total = t.prepare + t.distances + t.payoff + t.solver + t.groups + t.pose + t.refine;
    *result = std::move(out);
    return match_fault::none;
} catch (const std::bad_alloc&) {
    return match_fault::out_of_memory;
} catch (const std::length_error&) {
    // Containers throw this when asked for more elements than they can ever hold; to the caller it
    // is the same lack of memory.
    return match_fault::out_of_memory;
}

bool refine_answer(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, const match_input& in,
                   double voxel, double cap, match_result* r, bool verbose, int threads, stop_poll* poll,
                   match_report report)
{
    if (!r->has_pose) return !stop_requested(poll);
    const double tol = r->params.tolerance;
    refine_settings settings;
    // The search starts at the tolerance that also bounds the reported fits. With 0.02 and a voxel
    // of 0.01 the first round pairs within 0.02; the next would use 0.014 but is held at the floor
    // of 0.015.
    settings.start_distance = tol;
    settings.voxel = voxel;
    settings.inlier_distance = tol;
    const bool answered = r->status == match_status::ok;
    // Zero rounds make refine_pose measure the given pose and leave it alone: without an accepted
    // answer there is nothing to improve.
    if (!answered) settings.max_rounds = 0;
    refine_outcome o;
    // Up to here *r is untouched, so a stop leaves the earlier answer whole.
    if (!refine_pose(P, nS, Q, nM, r->pose, settings, &o, threads, poll)) return false;
    r->refined = answered && o.kept;
    r->has_pose_before = answered;
    if (answered) {
        // Saved before r->pose is overwritten below. When the refinement is not kept, pose_before
        // and pose are simply equal.
        r->pose_before = r->pose;
        r->fitness_before = o.fit_before.fitness;
        r->inlier_rmse_before = o.fit_before.inlier_rmse;
    }
    r->refine_rounds = o.rounds;
    // Whether the pose is kept was judged on the thinned model within half a voxel, while these
    // fits cover the whole clouds within tol; the reported fitness can therefore fall although the
    // pose was kept.
    const pose_fit& fit = r->refined ? o.fit_after : o.fit_before;
    r->fitness = fit.fitness;
    r->inlier_rmse = fit.inlier_rmse;
    r->inlier_distance = tol;
    double selection_tolerance = std::numeric_limits<double>::quiet_NaN();
    if (r->refined) {
        r->pose = o.after;
        // The selection from the refined pose, over the candidates between
        // the samples (duplicates included: one match per model sample).
        const point_clouds& pts = in.points;
        // Built on the samples of in.points, since P and Q may be other clouds than the samples
        // the candidates refer to.
        const point_grid grid(pts.P, pts.nS, pts.d, grid_cell(pts.P, pts.nS, pts.d, 1.5 * r->params.spacing));
        const rigid_problem pb{pts, in.candidates, &grid, r->params.spacing, tol, threads};
        // The old selection goes in as an argument and is replaced by the new one, so the
        // residuals and the share have to be rebuilt after it.
        r->selected = select_by_pose(pb, r->pose, r->selected, cap, &selection_tolerance);
        r->residuals.clear();
        for (match_index k : r->selected)
            r->residuals.push_back(
                pose_residual(r->pose, pts.P, pts.nS, pts.Q, pts.nM, in.candidates.scene[k], in.candidates.model[k]));
        r->selected_share =
            pts.nM > 0 ? static_cast<double>(r->selected.size()) / static_cast<double>(pts.nM) : 0.0;
    }
    // An unaccepted pose has been measured only, so there is no refinement to report.
    if (!answered) return true;
    char fits[160];
    if (r->refined)
        std::snprintf(fits, sizeof fits, "fitness %.4g -> %.4g, inlier rmse %.4g -> %.4g within %.4g: kept",
                      o.fit_before.fitness, o.fit_after.fitness, o.fit_before.inlier_rmse, o.fit_after.inlier_rmse,
                      tol);
    else
        std::snprintf(fits, sizeof fits, "fitness %.4g, inlier rmse %.4g within %.4g: its pose (%.3g degrees away) "
                      "fits no better, not kept", o.fit_before.fitness, o.fit_before.inlier_rmse, tol,
                      rotation_angle_between(o.before, o.after) * 180.0 / 3.14159265358979323846);
    report_line(report, verbose, "tavrin_match: refinement: point-to-plane on %lld scene and %lld model points, %d "
                "rounds: %s", static_cast<long long>(o.scene_points), static_cast<long long>(o.model_points),
                o.rounds, fits);
    // selection_tolerance holds a value only on this path, where select_by_pose was given it to
    // fill.
    if (r->refined)
        report_line(report, verbose, "tavrin_match: selection from the refined pose: %zu matches within %.4g",
                    r->selected.size(), selection_tolerance);
    return true;
}
