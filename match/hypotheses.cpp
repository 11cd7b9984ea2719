// Pose proposals, hypotheses and the decision (see match/hypotheses.h).
#include "match/hypotheses.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

#include "common/parallel.h"
#include "common/point_distance.h"
#include "match/pose_fit.h"

namespace {

// A candidate whose scene sample lies farther from the moved model sample
// than the nearest scene sample by more than this share of the spacing is
// a neighbour of the right match, not the match.
constexpr double nearest_slack = 0.5;
// Trimming keeps the members within this many tolerances of the fit.
constexpr double trim_factor = 3.0;
// The tolerance from a fit: this many times its members' median residual.
constexpr double residual_factor = 2.0;
constexpr int completion_rounds = 10;
// The best hypothesis must gather this many times as many matches as any
// distinct one.
constexpr double rival_ratio = 2.0;
// Or, judged by the fit (see match/registration.h, step 6): poses whose
// fits lie within fit_ratio of each other fit about as well; the answer
// that fits best must lay at least min_fitness of the model onto the
// scene, and gather fit_margin times the matches that stand out from
// chance where it fits clearly best, strong_factor times where it gathers
// rival_ratio times the matches of any pose apart whose fit lies within
// count_window of its own. Tuned on match_bench and the points
// benchmark's tuning seeds.
constexpr double fit_ratio = 1.25;
constexpr double min_fitness = 0.1;
constexpr double fit_margin = 1.4;
constexpr double strong_factor = 2.0;
constexpr double count_window = 1.5;
// However it is reached, an answer needs answer_floor times the matches
// that stand out from chance, and where it gathers fewer than rival_ratio
// times the matches of some pose apart (by the fit or by the matches),
// ample_factor times: on few matches a wrong pose that lays faces onto
// faces (a turned block, a half-turned sheet) fits as well as or better
// than the correct one, which the hypotheses may lack. Tuned on the
// tuning seeds: on the points benchmark its wrong answers stood 1.6 to
// 4.8 times above that count, the correct ones the matches alone did not
// decide 9 to 10 times; on the scan benchmark a floor of 1 gave 11 wrong
// answers of 102, 1.7 gave 2 of 86, 2 gave 1 of 69.
constexpr double answer_floor = 1.7;
constexpr double ample_factor = 6.0;
// Fitted poses that move the model's centroid within this many floors of
// each other (and turn it alike) are one pose.
constexpr double apart_factor = 10.0;
// The rival poses the result keeps, those that fit best.
constexpr std::size_t max_rivals = 8;
constexpr int trim_rounds = 5;
// The least |cos| between a model sample's normal, turned by the pose, and
// its nearest scene sample's for the two to pair in the refinement on the
// points (about 26 degrees).
constexpr double normal_agreement = 0.9;

bool fit(const rigid_problem& pb, const std::vector<match_index>& members, rigid_pose* pose)
{
    std::vector<sample_index> s(members.size()), m(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        s[i] = pb.candidates.scene[members[i]];
        m[i] = pb.candidates.model[members[i]];
    }
    return fit_rigid_pose(pb.points.P, pb.points.nS, pb.points.Q, pb.points.nM, pb.points.d, s.data(), m.data(),
                          static_cast<std::int64_t>(members.size()), pose);
}

double residual(const rigid_problem& pb, const rigid_pose& pose, match_index k)
{
    return pose_residual(pose, pb.points.P, pb.points.nS, pb.points.Q, pb.points.nM, pb.candidates.scene[k], pb.candidates.model[k]);
}

// Every candidate's residual under pose into all, in blocks over the
// threads (each computed alone, so the same for every thread count).
void all_residuals(const rigid_problem& pb, const rigid_pose& pose, std::vector<double>* all)
{
    all->resize(static_cast<std::size_t>(pb.candidates.N));
    constexpr std::int64_t block = 16384;
    const std::int64_t tasks = (pb.candidates.N + block - 1) / block;
    run_tasks(tasks, threads_for_work(pb.candidates.N * 64, pb.threads), nullptr,
              [&](std::int64_t task, int, const task_stop&) {
                  const std::int64_t end = std::min(pb.candidates.N, (task + 1) * block);
                  for (std::int64_t k = task * block; k < end; ++k)
                      (*all)[static_cast<std::size_t>(k)] = residual(pb, pose, k);
              });
}

// The candidates that can lie within a tolerance of poses near a reference
// pose: those within a reach of it. A pose moves every model sample by at
// most |R - R0|_F rho + |(R - R0) c + t - t0| from where the reference
// moves it (c the model samples' centre, rho their largest distance from
// it), so a candidate whose reference residual exceeds tol + that bound
// lies beyond tol: only the listed ones need their residuals, which are
// the same doubles as a pass over every candidate gives.
class near_candidates {
public:
    explicit near_candidates(const rigid_problem& pb) : pb_(pb)
    {
        const int d = pb.points.d;
        const std::int64_t nM = pb.points.nM;
        double magnitude = 0.0;
        for (int c = 0; c < d; ++c) {
            double lo = 0.0, hi = 0.0;
            for (std::int64_t m = 0; m < nM; ++m) {
                const double v = pb.points.Q[m + c * nM];
                if (m == 0 || v < lo) lo = v;
                if (m == 0 || v > hi) hi = v;
            }
            centre_[c] = lo + (hi - lo) / 2.0;
            radius_ += (hi - lo) * (hi - lo);
            magnitude = std::max({magnitude, std::fabs(lo), std::fabs(hi)});
        }
        radius_ = std::sqrt(radius_);
        for (std::int64_t k = 0; k < pb.points.nS * d; ++k) magnitude = std::max(magnitude, std::fabs(pb.points.P[k]));
        magnitude_ = magnitude;
    }

    // (residual, candidate) of every candidate within tol of pose, in
    // ascending candidate order.
    void within(const rigid_pose& pose, double tol, std::vector<std::pair<double, match_index>>* out)
    {
        out->clear();
        if (!(tol >= 0.0) || !std::isfinite(tol)) return full(pose, tol, out);
        const double move = have_ ? bound(pose) : INFINITY;
        if (!(tol + move <= limit_)) return full(pose, tol, out);
        for (match_index k : listed_) {
            const double r = residual(pb_, pose, k);
            if (r <= tol) out->emplace_back(r, k);
        }
    }

private:
    // A pass over every candidate, which becomes the reference.
    void full(const rigid_pose& pose, double tol, std::vector<std::pair<double, match_index>>* out)
    {
        all_residuals(pb_, pose, &all_);
        const bool keep = tol >= 0.0 && std::isfinite(tol);
        have_ = keep;
        reference_ = pose;
        limit_ = 3.0 * tol;
        listed_.clear();
        for (std::int64_t k = 0; k < pb_.candidates.N; ++k) {
            const double r = all_[static_cast<std::size_t>(k)];
            if (r <= tol) out->emplace_back(r, k);
            if (keep && r <= limit_) listed_.push_back(k);
        }
    }

    // How far pose moves a model sample from the reference's place at
    // most, widened well beyond the rounding of the residuals; +Inf when
    // not finite.
    double bound(const rigid_pose& pose) const
    {
        const int d = pb_.points.d;
        double rotation = 0.0, shift = 0.0, scale = magnitude_;
        for (int r = 0; r < d; ++r) {
            double moved = pose.t[r] - reference_.t[r];
            for (int c = 0; c < d; ++c) {
                const double e = pose.R[r + c * d] - reference_.R[r + c * d];
                rotation += e * e;
                moved += e * centre_[c];
            }
            shift += moved * moved;
            scale = std::max({scale, std::fabs(pose.t[r]), std::fabs(reference_.t[r])});
        }
        const double b = std::sqrt(rotation) * radius_ + std::sqrt(shift);
        const double widened = b * (1.0 + 1e-6) + 1e-9 * (scale + radius_);
        return std::isfinite(widened) ? widened : INFINITY;
    }

    const rigid_problem& pb_;
    double centre_[3] = {0, 0, 0};
    double radius_ = 0.0;
    double magnitude_ = 0.0;
    bool have_ = false;
    rigid_pose reference_;
    double limit_ = 0.0;
    std::vector<match_index> listed_;
    std::vector<double> all_;
};

// The candidates within tol of the pose, closest first, each model sample
// used once (and with scene_once each scene sample too: the count the
// decision weighs), then (with nearest_only) only those whose scene sample
// is (nearly) the nearest one to the moved model sample; ascending. near
// (optional) spares the residuals of candidates far from the pose.
std::vector<match_index> gather(const rigid_problem& pb, const rigid_pose& pose, double tol,
                                 bool nearest_only = true, bool scene_once = true, double slack = -1.0,
                                 near_candidates* near = nullptr)
{
    if (slack < 0.0) slack = nearest_slack * pb.spacing;
    std::vector<std::pair<double, match_index>> within;
    if (near != nullptr) {
        near->within(pose, tol, &within);
    } else {
        std::vector<double> all;
        all_residuals(pb, pose, &all);
        for (std::int64_t k = 0; k < pb.candidates.N; ++k) {
            const double r = all[static_cast<std::size_t>(k)];
            if (r <= tol) within.emplace_back(r, k);
        }
    }
    std::sort(within.begin(), within.end());
    std::vector<char> used_scene(static_cast<std::size_t>(pb.points.nS), 0), used_model(static_cast<std::size_t>(pb.points.nM), 0);
    std::vector<match_index> chosen;
    for (const auto& [r, k] : within) {
        const sample_index s = pb.candidates.scene[k], m = pb.candidates.model[k];
        if (used_model[m] || (scene_once && used_scene[s])) continue;
        used_scene[s] = 1;
        used_model[m] = 1;
        if (nearest_only) {
            double moved[3];
            move_point(pose, pb.points.Q + m, pb.points.nM, moved);
            double nearest = 0.0;
            pb.scene_grid->nearest(moved, 1, -1, false, &nearest, r);
            if (!(r <= nearest + slack)) continue;
        }
        chosen.push_back(k);
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

double median(std::vector<double> v)
{
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Completes a pose: gathers, refits to what it gathered, until the set no
// longer changes.
// near (optional): shared by the completions of nearby poses.
void complete(const rigid_problem& pb, rigid_pose* pose, double tol, std::vector<match_index>* gathered,
              near_candidates* near = nullptr)
{
    near_candidates own(pb);
    if (near == nullptr) near = &own;
    std::vector<match_index> set;
    // The rounds refit on every agreeing candidate; the final set keeps
    // only the nearest ones.
    for (int round = 0; round < completion_rounds; ++round) {
        std::vector<match_index> agreeing = gather(pb, *pose, tol, false, true, -1.0, near);
        if (agreeing.size() < 3 || agreeing == set) break;
        set = agreeing;
        rigid_pose refit;
        if (!fit(pb, set, &refit)) break;
        *pose = refit;
    }
    *gathered = gather(pb, *pose, tol, true, true, -1.0, near);
}

// The number of matches a pose would gather by chance: for each model
// sample with candidates, the chance that one of its k candidates names
// one of the n scene samples within tol of where the pose moves it, were
// the candidates' scene samples drawn at random.
double chance_count(const rigid_problem& pb, const rigid_pose& pose, double tol)
{
    std::vector<std::int64_t> per_model(static_cast<std::size_t>(pb.points.nM), 0);
    for (std::int64_t k = 0; k < pb.candidates.N; ++k) ++per_model[pb.candidates.model[k]];
    double expected = 0.0;
    std::vector<std::int64_t> near;
    for (std::int64_t m = 0; m < pb.points.nM; ++m) {
        if (per_model[m] == 0) continue;
        double moved[3];
        move_point(pose, pb.points.Q + m, pb.points.nM, moved);
        near.clear();
        pb.scene_grid->within(moved, 1, tol, &near);
        const double p = static_cast<double>(per_model[m]) * static_cast<double>(near.size()) /
                         static_cast<double>(pb.points.nS);
        expected += p < 1.0 ? p : 1.0;
    }
    return expected;
}

// Whether model sample m's normal, turned by the pose, and scene sample
// s's lie within normal_agreement of each other either way (|cos|); true
// without the samples' normals.
bool normals_agree(const rigid_problem& pb, const rigid_pose& pose, std::int64_t m, std::int64_t s)
{
    if (pb.scene_normals == nullptr || pb.model_normals == nullptr) return true;
    const int d = pb.points.d;
    double c = 0.0;
    for (int r = 0; r < d; ++r) {
        double turned = 0.0;
        for (int k = 0; k < d; ++k) turned += pose.R[r + k * d] * pb.model_normals[m + k * pb.points.nM];
        c += turned * pb.scene_normals[s + r * pb.points.nS];
    }
    return std::fabs(c) >= normal_agreement;
}

// Refines a pose on the points themselves (iterative closest points): each
// model sample paired with its nearest scene sample when that lies within
// tol of where the pose moves it (and, with the samples' normals, when
// their normals agree: a sample on an edge or a face turned otherwise is
// no pair), the pose refitted to those pairs, until the pairs no longer
// change. Many more pairs than candidates carry it, so
// it follows the surfaces rather than the few candidates.
void refine_on_points(const rigid_problem& pb, rigid_pose* pose, double tol)
{
    std::vector<sample_index> scene, model, last;
    // At most about 20000 model samples, evenly spread over their order,
    // carry the fit: enough for its accuracy, and the cost stays bounded.
    const std::int64_t stride = pb.points.nM / 20000 + 1;
    for (int round = 0; round < 10; ++round) {
        scene.clear();
        model.clear();
        for (std::int64_t m = 0; m < pb.points.nM; m += stride) {
            double moved[3];
            move_point(*pose, pb.points.Q + m, pb.points.nM, moved);
            double e = 0.0;
            const std::int64_t s = pb.scene_grid->nearest(moved, 1, -1, false, &e, tol);
            if (s >= 0 && e <= tol && normals_agree(pb, *pose, m, s)) {
                scene.push_back(s);
                model.push_back(m);
            }
        }
        if (scene.size() < 3 || scene == last) return;
        rigid_pose refit;
        if (!fit_rigid_pose(pb.points.P, pb.points.nS, pb.points.Q, pb.points.nM, pb.points.d, scene.data(), model.data(),
                            static_cast<std::int64_t>(scene.size()), &refit)) {
            return;
        }
        *pose = refit;
        last = scene;
    }
}

struct hypothesis {
    rigid_pose pose;
    double tolerance;
    std::vector<match_index> pooled;
    std::vector<match_index> gathered;
    rigid_pose fitted;         // the pose refined on the samples (refine_on_points)
    pose_fit fit;              // of the fitted pose over the samples, within the floor
    double chance = 0;         // the matches a pose gathers by chance
    bool significant = false;  // its matches stand out from chance
};

// The matches of `set` that the pose does not explain: farther from it
// than twice its tolerance.
std::int64_t unexplained(const rigid_problem& pb, const rigid_pose& pose, double tol,
                         const std::vector<match_index>& set)
{
    std::int64_t count = 0;
    for (match_index k : set)
        if (!(residual(pb, pose, k) <= 2.0 * tol)) ++count;
    return count;
}

// One hypothesis when the rotations are close and the pose explains most
// of the other's matches.
bool agree(const rigid_problem& pb, const hypothesis& h, const rigid_pose& pose,
           const std::vector<match_index>& other)
{
    if (rotation_angle_between(h.pose, pose) > distinct_angle) return false;
    if (other.empty()) return true;
    return 2 * unexplained(pb, h.pose, h.tolerance, other) < static_cast<std::int64_t>(other.size());
}

// The hypotheses distinct from found[best]: turned further than
// distinct_angle, or nearby but with most of their matches unexplained by
// its pose. A turned one counts all its matches, a nearby one those left
// unexplained.
struct rivalry {
    std::vector<std::size_t> members;  // the distinct ones, those that fit best first
    std::int64_t matches = 0;          // the most matches of any
    std::int64_t gathered = 0;         // ... counting all of each one's matches
    std::int64_t inliers = 0;          // the most model samples any lays onto the scene
    double fitness = 0;                // ... as a share
    std::int64_t distinct = 1;         // the distinct poses, the best included
};

// Whether two fitted poses are apart: turned further than distinct_angle,
// or moving the model samples' centroid c to places more than `reach`
// apart.
bool poses_apart(const rigid_pose& a, const rigid_pose& b, const double* c, double reach)
{
    if (rotation_angle_between(a, b) > distinct_angle) return true;
    double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    move_point(a, c, 1, x);
    move_point(b, c, 1, y);
    double sum = 0.0;
    for (int k = 0; k < a.d; ++k) sum += (x[k] - y[k]) * (x[k] - y[k]);
    return !(std::sqrt(sum) <= reach);
}

// by_fit: the hypotheses whose fitted poses lie apart from found[best]'s
// (poses_apart, centroid c, within `reach`): those that the fit on the
// points would not bring together.
rivalry rivals_of(const rigid_problem& pb, const std::vector<hypothesis>& found, std::size_t best, bool by_fit,
                  const double* c, double reach)
{
    rivalry out;
    const hypothesis& h = found[best];
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == best) continue;
        const std::int64_t size = static_cast<std::int64_t>(found[i].gathered.size());
        const bool turned = rotation_angle_between(h.pose, found[i].pose) > distinct_angle;
        const std::int64_t own = turned ? size : unexplained(pb, h.pose, h.tolerance, found[i].gathered);
        if (by_fit ? !poses_apart(h.fitted, found[i].fitted, c, reach) : !turned && 2 * own < size) continue;
        out.members.push_back(i);
        out.matches = std::max(out.matches, own);
        out.gathered = std::max(out.gathered, size);
        if (found[i].fit.inliers > out.inliers) {
            out.inliers = found[i].fit.inliers;
            out.fitness = found[i].fit.fitness;
        }
    }
    std::stable_sort(out.members.begin(), out.members.end(),
                     [&](std::size_t a, std::size_t b) { return found[a].fit.inliers > found[b].fit.inliers; });
    out.distinct += static_cast<std::int64_t>(out.members.size());
    if (out.members.size() > max_rivals) out.members.resize(max_rivals);
    return out;
}

}  // namespace

pose_proposal propose_pose(const rigid_problem& pb, const std::vector<match_index>& group)
{
    pose_proposal out;
    rigid_pose pose;
    if (!fit(pb, group, &pose)) return out;
    const bool given = !std::isnan(pb.tolerance);
    const double floor = given ? pb.tolerance : pb.spacing;
    std::vector<match_index> members = group;
    for (int round = 0; round < trim_rounds; ++round) {
        std::vector<match_index> kept;
        for (match_index k : members)
            if (residual(pb, pose, k) <= trim_factor * floor) kept.push_back(k);
        if (kept.size() < 3 || kept.size() == members.size()) break;
        rigid_pose refit;
        if (!fit(pb, kept, &refit)) break;
        members = kept;
        pose = refit;
    }
    // Completed within the floor first; then, unless the tolerance is
    // given, within twice the median residual of what that gathered (at
    // least the floor), which follows the noise and the sampling of the
    // data without letting the group's own outliers widen it.
    double tol = floor;
    near_candidates near(pb);
    complete(pb, &pose, tol, &out.gathered, &near);
    for (int round = 0; round < 2 && !given && !out.gathered.empty(); ++round) {
        std::vector<double> r;
        for (match_index k : out.gathered) r.push_back(residual(pb, pose, k));
        const double wider = std::max(floor, residual_factor * median(r));
        if (!(wider > tol)) break;
        tol = wider;
        complete(pb, &pose, tol, &out.gathered, &near);
    }
    out.has_pose = true;
    out.tolerance = tol;
    out.pose = pose;
    return out;
}

rigid_decision decide_pose(const rigid_problem& pb, const std::vector<pose_proposal>& proposals)
{
    rigid_decision out;
    std::vector<std::size_t> order;
    for (std::size_t g = 0; g < proposals.size(); ++g)
        if (proposals[g].has_pose) order.push_back(g);
    if (order.empty()) return out;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return proposals[a].gathered.size() > proposals[b].gathered.size();
    });
    // A proposal whose matches a stronger hypothesis's pose mostly explains
    // is that hypothesis: their matches are pooled, and the pooled
    // hypothesis is refitted and completed.
    std::vector<hypothesis> found;
    for (std::size_t g : order) {
        const pose_proposal& p = proposals[g];
        bool joined = false;
        for (hypothesis& h : found) {
            if (agree(pb, h, p.pose, p.gathered)) {
                std::vector<match_index> merged;
                std::set_union(h.pooled.begin(), h.pooled.end(), p.gathered.begin(), p.gathered.end(),
                               std::back_inserter(merged));
                h.pooled = merged;
                joined = true;
                break;
            }
        }
        if (!joined) found.push_back({p.pose, p.tolerance, p.gathered, p.gathered, p.pose, pose_fit{}, 0.0, false});
    }
    for (hypothesis& h : found) {
        if (h.pooled.size() <= h.gathered.size()) continue;
        // The pooled matches that agree with the pose within twice its
        // tolerance carry the refit.
        std::vector<match_index> near;
        for (match_index k : h.pooled)
            if (residual(pb, h.pose, k) <= 2.0 * h.tolerance) near.push_back(k);
        rigid_pose refit;
        if (!fit(pb, near, &refit)) continue;
        std::vector<match_index> set;
        complete(pb, &refit, h.tolerance, &set);
        if (set.size() >= h.gathered.size()) {
            h.pose = refit;
            h.gathered = set;
        }
    }
    // Each hypothesis's fit over the samples, at one distance for all, and
    // whether its matches stand out from chance.
    // The hypotheses side by side on threads where the samples are many
    // (each computed alone: the same for every thread count).
    const double floor = std::isnan(pb.tolerance) ? pb.spacing : pb.tolerance;
    const int workers = threads_for_work(static_cast<std::int64_t>(found.size()) * pb.points.nM * 64,
                                         std::min<int>(pb.threads, static_cast<int>(found.size())));
    run_tasks(static_cast<std::int64_t>(found.size()), workers, nullptr, [&](std::int64_t i, int, const task_stop&) {
        hypothesis& h = found[static_cast<std::size_t>(i)];
        h.fitted = h.pose;
        refine_on_points(pb, &h.fitted, h.tolerance);
        evaluate_pose(pb.points.P, pb.points.nS, pb.points.Q, pb.points.nM, h.fitted, floor, *pb.scene_grid, &h.fit,
                      workers > 1 ? 1 : pb.threads);
        h.chance = chance_count(pb, h.pose, h.tolerance);
        const double count = static_cast<double>(h.gathered.size());
        h.significant = count >= h.chance + 4.0 * std::sqrt(h.chance) + 3.0 && h.gathered.size() >= 3;
    });
    double centroid[3] = {0, 0, 0};
    for (int k = 0; k < pb.points.d; ++k) {
        for (std::int64_t m = 0; m < pb.points.nM; ++m) centroid[k] += pb.points.Q[m + k * pb.points.nM];
        centroid[k] /= static_cast<double>(pb.points.nM);
    }
    const double reach = apart_factor * floor;
    // The contenders: the hypotheses whose matches stand out and that fit
    // about as well as the best of them (within fit_ratio). The answer is
    // the contender that gathers the most matches (the first on a tie);
    // it stands out when no contender lies apart from it, or when it
    // gathers at least rival_ratio times as many matches as any that does.
    std::int64_t most_inliers = -1;
    for (const hypothesis& h : found)
        if (h.significant) most_inliers = std::max(most_inliers, h.fit.inliers);
    std::vector<char> contender(found.size(), 0);
    std::size_t best = 0;
    bool any = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
        contender[i] = found[i].significant &&
                       fit_ratio * static_cast<double>(found[i].fit.inliers) >= static_cast<double>(most_inliers);
        if (contender[i] && (!any || found[i].gathered.size() > found[best].gathered.size())) best = i;
        any = any || contender[i];
    }
    // Without contenders, as without the fit: the hypothesis that gathers
    // the most matches.
    std::size_t by_matches = 0;
    for (std::size_t i = 1; i < found.size(); ++i)
        if (found[i].gathered.size() > found[by_matches].gathered.size()) by_matches = i;
    if (!any) best = by_matches;
    const hypothesis& h = found[best];
    std::int64_t contending = 0;  // the most matches of a contender apart from the answer
    bool alone = true;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i == best || !poses_apart(h.fitted, found[i].fitted, centroid, reach)) continue;
        const double inliers = static_cast<double>(found[i].fit.inliers);
        if (contender[i]) alone = false;
        if (count_window * inliers >= static_cast<double>(h.fit.inliers))
            contending = std::max(contending, static_cast<std::int64_t>(found[i].gathered.size()));
    }
    const double count = static_cast<double>(h.gathered.size());
    // Answered by the fit, the matches must stand out from chance by a
    // margin: 1.4 times the count that stands out where the pose fits
    // clearly best, twice where it outnumbers poses that fit about as well.
    const double standing = h.chance + 4.0 * std::sqrt(h.chance) + 3.0;
    const bool strong = count >= strong_factor * standing;
    // No pose apart from the answer, whether its matches stand out or not,
    // fits nearly as well.
    for (std::size_t i = 0; i < found.size() && alone; ++i)
        if (i != best && fit_ratio * static_cast<double>(found[i].fit.inliers) >= static_cast<double>(h.fit.inliers) &&
            poses_apart(h.fitted, found[i].fitted, centroid, reach))
            alone = false;
    // ... and lay a tenth of the model at least onto the scene: below that
    // no fit tells a pose from chance.
    const bool fitting = h.fit.fitness >= min_fitness;
    const bool fits_best = any && fitting && count >= fit_margin * standing && alone;
    const bool outnumbers = any && fitting && strong && count >= rival_ratio * static_cast<double>(contending);
    // As without the fit: twice the matches of any distinct hypothesis,
    // a turned one counting all its matches, a nearby one those the
    // answer's pose leaves unexplained; and min_fitness of the smaller
    // cloud's samples laid onto the other (a small scene of a large model
    // may cover little of it). On the tuning seeds every answer below it
    // was wrong: a bumpy sheet turned 66 degrees at 20000 keypoints
    // gathered its matches from the sheet's repeated bumps.
    const rivalry match_side = rivals_of(pb, found, best, false, centroid, reach);
    const double smaller = static_cast<double>(std::min(pb.points.nS, pb.points.nM));
    const bool covers = static_cast<double>(h.fit.inliers) >= min_fitness * smaller;
    const bool gathers_most = covers && best == by_matches && h.significant &&
                              count >= rival_ratio * static_cast<double>(match_side.matches);
    const rivalry fit_side = rivals_of(pb, found, best, true, centroid, reach);
    // Whichever way it is reached, the answer's matches must stand out
    // well above chance, and amply where some pose apart gathers half as
    // many.
    const bool clear =
        count >= rival_ratio * static_cast<double>(std::max(match_side.matches, fit_side.gathered));
    const bool ample = count >= ample_factor * standing;
    // Where no other pose gathers a single match, the floor is the count
    // that stands out from chance itself.
    const bool unrivalled = match_side.matches == 0 && fit_side.gathered == 0 && contending == 0;
    const double least = unrivalled ? standing : answer_floor * standing;
    const bool stands_out = (fits_best || outnumbers || gathers_most) && count >= least && (clear || ample);
    out.has_pose = true;
    out.pose = h.fitted;
    out.tolerance = h.tolerance;
    out.best = static_cast<std::int64_t>(h.gathered.size());
    out.rival = fits_best || !outnumbers ? fit_side.matches : contending;
    if (gathers_most && !fits_best && !outnumbers) out.rival = match_side.matches;
    out.hypotheses = fit_side.distinct;
    out.chance = h.chance;
    out.by_fit = fits_best && fit_side.distinct > 1;
    // A rival that fits about as well is the cause only where the answer's
    // matches reach the floor; below it they are too few whatever fits.
    out.ambiguous = !stands_out && fitting && count >= answer_floor * standing && !alone;
    out.fitness = h.fit.fitness;
    out.rival_fitness = fit_side.fitness;
    out.rivals.push_back({h.fitted, h.fit.fitness, h.fit.inlier_rmse, out.best});
    for (std::size_t i : fit_side.members) {
        const hypothesis& r = found[i];
        out.rivals.push_back({r.fitted, r.fit.fitness, r.fit.inlier_rmse, static_cast<std::int64_t>(r.gathered.size())});
    }
    out.verdict = stands_out ? rigid_verdict::ok : rigid_verdict::weak;
    // The selection: the gathered matches within the floor (the spacing,
    // or the tolerance given). A wider tolerance gathers the support that
    // carries the pose and the decision under noise; beyond the spacing a
    // match lies nearer another sample's place than its own as often as not.
    if (stands_out) {
        const rigid_pose& refined = h.fitted;
        out.pose = refined;
        // The selection: one match per model sample; a scene sample may
        // stand for several model samples, as it does where the scans are
        // sampled apart.
        // How much farther than the nearest scene sample a match may lie:
        // the median residual of what the pose gathered, at most half the
        // spacing. Where the model's samples are noisy copies of the
        // scene's, that is about the noise, and a neighbour of the right
        // sample stays out; where the scans are sampled apart, it is about
        // the offset of independent samples.
        std::vector<double> r;
        for (match_index k : h.gathered) r.push_back(residual(pb, refined, k));
        const double slack = std::min(nearest_slack * pb.spacing, 0.25 * median(r));
        for (match_index k : gather(pb, refined, h.tolerance, true, false, slack))
            if (residual(pb, refined, k) <= floor) out.selected.push_back(k);
    }
    return out;
}

std::vector<match_index> select_by_pose(const rigid_problem& pb, const rigid_pose& pose,
                                        const std::vector<match_index>& support, double cap, double* tolerance)
{
    std::vector<double> r;
    for (match_index k : support) r.push_back(residual(pb, pose, k));
    const double m = median(r);
    *tolerance = r.empty() ? cap : std::min(cap, residual_factor * m);
    // As the decision's selection: a scene sample farther than the nearest
    // one by more than a quarter of the median residual is a neighbour of
    // the right one.
    const double slack = std::min(nearest_slack * pb.spacing, 0.25 * m);
    return gather(pb, pose, *tolerance, true, false, slack);
}
