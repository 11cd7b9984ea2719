// The rigid stage of the registration (match/registration.h, steps 4 to
// 6): a pose proposed by each group, completed with the candidates that
// agree with it; proposals pooled into pose hypotheses; the decision.
#pragma once

#include <cstdint>
#include <vector>

#include "match/values.h"
#include "geometry/point_grid.h"
#include "match/pose.h"
#include "match/pose_fit.h"

// The points and candidates the stage works on: the candidates without
// duplicates; scene_grid indexes P.
struct rigid_problem {
    point_clouds points;
    correspondences candidates;
    const point_grid* scene_grid;
    double spacing;    // h: the floor of the tolerance
    double tolerance;  // given, or NaN: from each group's own fit
    int threads = 1;   // the most threads the residuals of all candidates split over
    // Optional unit normals of P and Q (nS-by-d, nM-by-d, column-major):
    // with both, each hypothesis's refinement on the samples pairs only
    // samples whose normals agree; without them, every nearest pair.
    const double* scene_normals = nullptr;
    const double* model_normals = nullptr;
};

// Poses whose rotations differ by more than this (10 degrees, in radians)
// are distinct whatever matches they share: a shape's symmetries give such
// poses, each explaining candidates the other explains too. Nearer ones
// may pool.
constexpr double distinct_angle = 10.0 * 3.14159265358979323846 / 180.0;

// What one group's pose gathers.
struct pose_proposal {
    bool has_pose = false;
    rigid_pose pose;
    double tolerance = 0;
    std::vector<match_index> gathered;  // candidate indices, ascending
};

// The pose group `members` proposes (candidate indices): fitted to the
// members, refitted without those farther than 3 tolerances from it, then
// completed and refitted until the gathered set no longer changes.
pose_proposal propose_pose(const rigid_problem& problem, const std::vector<match_index>& members);

enum class rigid_verdict { ok, weak, degenerate };

struct rigid_decision {
    rigid_verdict verdict = rigid_verdict::degenerate;
    bool has_pose = false;
    rigid_pose pose;                      // the best hypothesis's pose
    double tolerance = 0;
    std::vector<match_index> selected;   // its matches when ok, ascending
    std::int64_t best = 0;                // matches the best hypothesis gathers
    std::int64_t rival = 0;               // ... the best distinct one
    double chance = 0;                    // ... a pose by chance (expected)
    std::int64_t hypotheses = 0;          // distinct poses
    bool by_fit = false;                  // ok because its pose fits clearly best
    bool ambiguous = false;               // weak only because a pose apart fits about as well
    double fitness = 0, rival_fitness = 0;  // the best's fit over the samples, and the best distinct one's
    // The distinct poses weighed, the answer's first, then those that fit
    // best (at most 8), each with its fit within the floor (the spacing
    // or the tolerance given) and its matches.
    std::vector<pose_rival> rivals;
};

// Pools the proposals into hypotheses and decides.
rigid_decision decide_pose(const rigid_problem& problem, const std::vector<pose_proposal>& proposals);

// The selection from a final pose: one candidate per model sample whose
// residual under `pose` lies within a tolerance from the residuals of
// `support` (matches known to agree: twice their median under this pose,
// at most `cap`), and whose scene sample is (nearly) the nearest one to the
// moved model sample; ascending. *tolerance gets the tolerance used.
std::vector<match_index> select_by_pose(const rigid_problem& problem, const rigid_pose& pose,
                                        const std::vector<match_index>& support, double cap, double* tolerance);
