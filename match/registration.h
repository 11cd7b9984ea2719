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
//   6. the decision: the hypothesis that gathers the most matches is kept
//      when it gathers at least twice as many as any distinct hypothesis
//      (a pose turned further counts all its matches, a nearby one those
//      the best leaves unexplained) and clearly more than a pose gathers
//      by chance (the count expected were each candidate's scene sample
//      drawn at random, from the scene's density around each moved model
//      sample: at least chance + 4 sqrt(chance) + 3);
//   7. the kept pose is refined on the points themselves (iterative
//      closest points within its tolerance), and the selection is one
//      candidate per model sample within the spacing of it, whose scene
//      sample lies no farther than the nearest one by more than a quarter
//      of the median residual (at most h/2).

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
#include <limits>
#include <string>
#include <vector>

#include "common/stop_poll.h"
#include "match/pose.h"

enum class match_layout { automatic, dense, sparse };

// The options and their defaults: the one home of both. NaN asks for the
// value derived from the data.
struct match_options {
    double spacing = std::numeric_limits<double>::quiet_NaN();
    double sigma = std::numeric_limits<double>::quiet_NaN();
    double min_dist = std::numeric_limits<double>::quiet_NaN();
    double tolerance = std::numeric_limits<double>::quiet_NaN();
    int rigid = -1;  // -1: when points are given
    double max_groups = 10;
    double min_size = 3;
    double starts = 5;
    double toll = 1e-7;
    double max_iters = std::numeric_limits<double>::quiet_NaN();  // max(10000, 20 N)
    match_layout layout = match_layout::automatic;
    double dense_limit = 1000;
    double threshold = 1e-6;
    // NaN: +Inf up to local_above candidates, local_reach spacings above
    // (groups are then local patches, which the hypotheses pool).
    double max_dist = std::numeric_limits<double>::quiet_NaN();
    bool verbose = false;
};

// The default locality bound: above this many candidates, pairs of
// matches farther apart than local_reach spacings earn nothing, so that the
// payoff's work grows with the candidates rather than with their square.
constexpr double local_above = 20000;
constexpr double local_reach = 10;

// The options a host reads by name, in the order they are checked.
enum class match_option {
    spacing, sigma, min_dist, tolerance, max_groups, min_size, starts, toll, max_iters,
    dense_limit, threshold, max_dist, none
};

// The first option whose value is out of range (none when all hold), and
// the rule it breaks, e.g. "must be a positive, finite number"; the host
// puts the option's name in its own spelling before it.
match_option check_match_options(const match_options& options);
const char* match_option_rule(match_option option);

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

// What run_match reads. P (nS-by-d) and Q (nM-by-d) column-major, finite;
// null (with nS, nM from DS and DM) when only distances are given. DS
// (nS-by-nS) and DM (nM-by-nM), column-major, optional: the distances
// between the samples (default: those of the points). scene[k], model[k]:
// the 0-based samples of candidate k, in range.
struct match_input {
    const double* P = nullptr;
    const double* Q = nullptr;
    std::int64_t nS = 0;
    std::int64_t nM = 0;
    int d = 0;
    const double* DS = nullptr;
    const double* DM = nullptr;
    const std::int32_t* scene = nullptr;
    const std::int32_t* model = nullptr;
    std::int64_t N = 0;
};

struct match_group_result {
    std::vector<std::int32_t> matches;  // into the caller's candidates, 0-based, ascending
    std::vector<double> pop;
    double payoff = 0;
    double iters = 0;
    double err = 0;
    std::int32_t start = -1;            // the sparse path's start match (caller's numbering), or -1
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
    double total = 0;  // their sum
};

struct match_result {
    std::vector<std::int32_t> selected;   // into the caller's candidates, 0-based, ascending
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
    match_parameters params;
    match_timings timings;
};

// Progress lines under options.verbose, on the calling thread.
struct match_report {
    void (*line)(void* context, const char* text) = nullptr;
    void* context = nullptr;
};

// Sends one printf-style line (at most 511 characters) to report when
// verbose and report has a line function.
void report_line(const match_report& report, bool verbose, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Runs the registration. Takes options that pass check_match_options.
// threads: the most threads its payoff and queries split over (the result
// is the same bit for bit for every count); poll: asked on the calling
// thread every few milliseconds (common/stop_poll.h).
match_fault run_match(const match_input& input, const match_options& options, match_result* result,
                      int threads = 1, stop_poll* poll = nullptr, match_report report = {});
