// The matching layer's registration: from candidate matches between the
// samples of a scene P and of a model Q, the mutually consistent matches
// and the rigid pose that moves the model onto the scene.
//
//   1. duplicate candidates are dropped (the first of each kept);
//   2. the payoff's parameters follow from the scene's spacing h unless
//      given: sigma = 1/h^2, min_dist = h;
//   3. the payoff is built dense or in the sparse layout, and groups of
//      mutually consistent matches are extracted one after another
//      (match/groups.h), each group's removal taking the matches that
//      conflict with it;
//   4. rigid problems: each group proposes a pose (least squares without
//      reflection, trimmed), completed with every candidate that agrees
//      with it within the pose tolerance (one match per scene and model
//      sample, the closest first), refitted until the set no longer
//      changes;
//   5. hypotheses are poses, not match sets: a proposal whose rotation
//      lies within 10 degrees of a stronger hypothesis's and whose matches
//      that hypothesis's pose mostly explains (within twice its tolerance)
//      joins it; the pooled hypothesis is refitted and completed;
//   6. the decision: each hypothesis is judged by how it fits, the model
//      samples its pose lays within the spacing (or the tolerance given)
//      of a scene sample (match/pose_fit.h), and by the matches it
//      gathers, which must stand out from those a pose gathers by chance
//      (the count expected were each candidate's scene sample drawn at
//      random, from the scene's density around each moved model sample:
//      at least chance + 4 sqrt(chance) + 3). Each pose is first refitted
//      on the points (iterative closest points within its tolerance). The
//      contenders stand out and fit within 1.25 times as well as the best
//      of those that do; the answer is the contender with the most
//      matches. It is kept when it lays a tenth of the model at least onto
//      the scene and either no hypothesis apart from it (turned further
//      than 10 degrees, or moving the model's centroid more than 10
//      spacings away), standing out or not, fits within 1.25 times as well
//      (its matches 1.4 times the count that stands out), or it gathers
//      twice the matches of any hypothesis apart that fits within 1.5
//      times as well (its matches twice the count that stands out). Else,
//      as without the fit, the hypothesis that gathers the most matches is
//      kept when it lays a tenth of the smaller cloud's samples onto the
//      other and gathers
//      at least twice as many as any distinct one (a pose turned further
//      counts all its matches, a nearby one those the best leaves
//      unexplained). Whichever way, the answer's matches must
//      number 1.7 times the count that stands out (the count itself where
//      no other pose gathers a single match), and 6 times where it
//      gathers fewer than twice the matches of some pose apart (by the fit
//      or by the matches): on few matches a wrong pose that lays faces
//      onto faces fits as well as the correct one. Otherwise the answer
//      is weak (a rival that fits about as well is named only where the
//      matches reach the floor);
//      the result lists the distinct poses with their fits (rivals);
//   7. the kept pose is refined on the points themselves (iterative
//      closest points within its tolerance), and the selection is one
//      candidate per model sample within the spacing of it, whose scene
//      sample lies no farther than the nearest one by more than a quarter
//      of the median residual (at most h/2);
//   8. with refine (from candidates on request): the pose refined by
//      robust point-to-plane ICP on the points (match/refine.h), kept where
//      it fits them better, and the selection made again from it: one
//      candidate per model sample within twice the median residual of the
//      matches selected before (at most the spacing, or the tolerance given).

// The pose tolerance, unless given, comes from the residuals of each
// group's own fit (twice their median), with the spacing h as its floor:
// it holds for models whose samples are noisy copies of the scene's and
// for independently sampled ones alike. Every default scales with the
// data, and every distance follows common/point_distance.h, so inputs
// scaled by any factor or shifted far from the origin give the same
// selection.
//
// Everything is computed in double; the host converts its inputs. No
// exceptions leave run_match; faults come back as codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/stop_poll.h"
#include "match/values.h"
#include "match/groups.h"
#include "match/match_options.h"
#include "match/pose.h"
#include "match/pose_fit.h"
#include "match/report.h"

enum class match_status { ok, none, weak, degenerate };

// The host's name for a status: "ok", "none", "weak", "degenerate".
const char* match_status_name(match_status status);

enum class match_fault {
    none,
    no_spread_few,     // fewer than two scene samples: no spacing follows
    no_spread_same,    // the scene samples all lie at one place
    no_points,         // a rigid match without points
    pose_dimension,    // a rigid match on points of other than 2 or 3 coordinates
    non_finite,        // a group's payoff is NaN or Inf
    out_of_range,      // the spacing derived breaks common/magnitude.h's rule
    out_of_memory,
    stopped,           // the poll stopped the run
};

// What run_match reads. points (match/values.h): P and Q null (with nS,
// nM from DS and DM) when only distances are given. DS
// (nS-by-nS) and DM (nM-by-nM), column-major, optional: the distances
// between the samples (default: those of the points). candidates: the
// samples of each candidate (match/values.h), in range, fewer
// than 2^31.
struct match_input {
    point_clouds points;
    const double* DS = nullptr;
    const double* DM = nullptr;
    correspondences candidates;
    // Optional unit normals of the samples (nS-by-d and nM-by-d, column-major
    // like P and Q; either sign): the rigid stage's refinement of each pose
    // on the samples then pairs only samples whose normals agree.
    const double* NS = nullptr;
    const double* NM = nullptr;
};

// A group of the registration: the extraction's group (match/groups.h),
// moved on, its matches and start renumbered into the caller's candidates,
// and the pose it proposes.
struct match_group_result : group_found {
    bool has_pose = false;
    rigid_pose pose;
    std::int64_t gathered = -1;         // the matches its pose gathers (-1: no pose)
};

struct match_parameters {
    double spacing = 0, sigma = 0, min_dist = 0, tolerance = 0;
    match_layout layout = match_layout::dense;
    double threshold = 0, max_dist = 0;
    bool rigid = false;
};

struct match_timings {
    // Seconds: checks, duplicates and spacing; distance matrices made
    // from the points; the payoff; inside the solvers; the rest of the
    // group extraction; poses and decision.
    double prepare = 0, distances = 0, payoff = 0, solver = 0, groups = 0, pose = 0;
    double refine = 0;  // the final refinement and the selection from its pose
    double total = 0;   // their sum
};

struct match_result {
    std::vector<match_index> selected;    // into the caller's candidates, 0-based, ascending
    std::vector<double> residuals;        // of the selected matches (NaN without a pose)
    std::vector<match_group_result> groups;
    bool has_pose = false;                // the best pose found (also when weak)
    rigid_pose pose;
    match_status status = match_status::none;
    std::string message;
    std::int64_t duplicates = 0;
    double selected_share = 0;            // selected matches per model sample
    // Open3D's meaning (match/pose_fit.h), of the pose over the samples:
    // the share of model samples with a scene sample within
    // inlier_distance (the pose tolerance) and the root mean square of
    // those distances; 0, NaN and NaN without a pose.
    double fitness = 0;
    double inlier_rmse = 0;
    double inlier_distance = 0;
    // The final refinement, where it ran (an answer with a pose): whether
    // its pose fitted better and was kept, and the pose before it with its
    // fit (as fitness and inlier_rmse); the rounds it took.
    bool refined = false;
    bool has_pose_before = false;
    rigid_pose pose_before;
    double fitness_before = std::numeric_limits<double>::quiet_NaN();
    double inlier_rmse_before = std::numeric_limits<double>::quiet_NaN();
    int refine_rounds = 0;
    // The distinct poses the decision weighed (with a pose): the answer's
    // (before any refinement) first, then the others that fit best, each
    // with its fitness and inlier rmse over the samples within the floor
    // (the spacing, or the tolerance given) and the matches it gathers.
    std::vector<pose_rival> rivals;
    match_parameters params;
    match_timings timings;
};

// Runs the registration. Takes options that pass check_match_options
// (match/match_options.h).
// threads: the most threads its payoff and queries split over (the result
// is the same bit for bit for every count); poll: asked on the calling
// thread every few milliseconds (common/stop_poll.h).
match_fault run_match(const match_input& input, const match_options& options, match_result* result,
                      int threads = 1, stop_poll* poll = nullptr, match_report report = {});

// The final refinement of an answer's pose on the clouds P (nS-by-3) and
// Q (nM-by-3), thinned by a grid of side `voxel` (match/refine.h), from
// the pose tolerance and judged by the fit within it; where it fits better
// its pose is kept and the selection comes from it (select_by_pose over
// the candidates of `input`, between its samples, its tolerance at most
// `cap`: as the decision's selection, the spacing, or the tolerance given). Sets the result's pose, selection, residuals, fitness,
// inlier rmse and refinement fields; a result without an ok answer keeps
// its pose and gets only its fit. One progress line under verbose. Returns
// false when poll stopped it. Throws std::bad_alloc.
bool refine_answer(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, const match_input& input,
                   double voxel, double cap, match_result* result, bool verbose, int threads = 1,
                   stop_poll* poll = nullptr, match_report report = {});
