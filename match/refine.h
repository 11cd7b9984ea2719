// The final refinement of a pose on the clouds themselves: robust
// point-to-plane iterative closest points.
//
// Both clouds are thinned by a fine voxel grid (geometry/downsample.h); the
// scene's normals come from local principal components (geometry/features.h).
// Each round pairs every moved model point with its nearest scene point
// within the round's correspondence distance (geometry/point_grid.h), weighs
// the point-to-plane residual by Tukey's biweight at a scale from the
// residuals themselves, and takes one Gauss-Newton step on the six
// parameters of a small motion, solved in double. The distance starts at
// the coarse tolerance and shrinks towards the fine voxel. The sums run in
// blocks of model points whose partial sums are added in block order, so
// the doubles are the same for every thread count.
//
// The result is kept only where it fits better: by pose_fit's fitness f
// and inlier rmse r of the thinned model onto the whole scene within half
// the fine voxel D, the truncated mean square f r^2 + (1 - f) D^2 must
// fall. (Within the
// wider pose tolerance an offset pose often covers more of the overlap's
// rim, and the fit hardly tells the poses apart.)
#pragma once

#include <cstdint>

#include "common/stop_poll.h"
#include "match/pose.h"
#include "match/pose_fit.h"

// The settings; every distance is in the clouds' units.
struct refine_settings {
    double start_distance = 0;    // the first correspondence distance (the coarse tolerance), > 0
    double voxel = 0;             // the fine voxel, > 0: the clouds' thinning, and the floor of the distance
    double inlier_distance = 0;   // the distance of the fits reported, > 0
    int max_rounds = 20;          // 0: the fit of the given pose only
};

struct refine_outcome {
    bool ran = false;             // there were enough pairs to take a step
    bool kept = false;            // the refined pose fits better and replaced the given one
    rigid_pose before, after;     // the given pose and the refined one (the given one where no step was taken)
    pose_fit fit_before, fit_after;  // of the given and the kept pose over the whole clouds within the
                                     // inlier distance (the same where it is the given one)
    int rounds = 0;
    std::int64_t scene_points = 0, model_points = 0;  // after thinning
    double distance = 0;          // the last correspondence distance
};

// Refines `start` (moving the nM rows of Q onto the nS rows of P, both
// n-by-3 column-major and finite; nS >= 1) as above. Takes settings with
// every distance positive and finite. Fewer than 3 points a cloud, or too
// few pairs, take no step (ran false), and the fits are still given.
// Returns false when poll stopped it. Throws std::bad_alloc.
bool refine_pose(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, const rigid_pose& start,
                 const refine_settings& settings, refine_outcome* out, int threads = 1, stop_poll* poll = nullptr);

// The truncated mean square of a fit within D: f r^2 + (1 - f) D^2.
double truncated_mean_square(const pose_fit& fit, double D);
