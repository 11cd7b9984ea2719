// How well a pose lays the model onto the scene, read as Open3D's
// RegistrationResult reads it: every model point is moved by the pose, and
// those with a scene point within the inlier distance are its inliers.
// fitness is their share of the model's points, inlier_rmse the root mean
// square of their distances to their nearest scene points (0 when there is
// none, as Open3D has it). The distances follow common/point_distance.h;
// the sum runs in model order, so the doubles are the same for every
// thread count.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"
#include "match/pose.h"

class point_grid;

struct pose_fit {
    double fitness = 0;
    double inlier_rmse = 0;
    std::int64_t inliers = 0;
};

// A pose hypothesis as the decision weighed it: its pose, its fit over the
// samples (as above) and the matches it gathers.
struct pose_rival {
    rigid_pose pose;
    double fitness = 0;
    double inlier_rmse = 0;
    std::int64_t matches = 0;
};

// Moves the nM rows of Q (column-major, pose.d columns) by pose and looks
// for the nearest row of P (nS rows, column-major, finite, indexed by
// scene_grid) within `distance` (>= 0, inclusive) of each. Returns false when poll stopped it.
// Throws std::bad_alloc.
bool evaluate_pose(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, const rigid_pose& pose,
                   double distance, const point_grid& scene_grid, pose_fit* out, int threads = 1,
                   stop_poll* poll = nullptr);
