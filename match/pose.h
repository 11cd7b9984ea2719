// Rigid poses between matched points: the least-squares rotation and
// translation without reflection, in 2 or 3 dimensions, and the residuals
// of matches under a pose.
//
// Points are rows of column-major matrices (the host's layout: coordinate
// k of row i at X[i + k*n]). A pose maps a model sample q to R q + t; R is
// d-by-d, column-major (R[r + c*d]). Sums run in index order.
#pragma once

#include <cstdint>

// A rotation and translation in d = 2 or 3 dimensions.
struct rigid_pose {
    int d = 0;
    double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double t[3] = {0, 0, 0};
};

// The pose that moves the model samples Q(model[k]) closest, in least
// squares, onto the scene samples P(scene[k]), k = 0..count-1 (0-based
// rows; P has nS rows, Q nM, both d = 2 or 3 columns). The rotation is
// proper (no reflection): Horn's unit quaternion in 3-D (the leading
// eigenvector of a symmetric 4-by-4 matrix, by cyclic Jacobi sweeps), the
// angle of the cross-covariance in 2-D. The sums are taken about the
// first matched pair, so that points far from the origin keep their digits.
//
// Returns false, with *pose untouched, when the rotation is not
// determined: fewer than 2 pairs (3 in 3-D), or model samples that lie
// at one place (2-D) or on a line (3-D): spread across the line by at
// most a millionth of their spread along it (second moments 1e-12 apart,
// far above the eigenvalue sweeps' rounding of about 1e-16).
bool fit_rigid_pose(const double* P, std::int64_t nS, const double* Q, std::int64_t nM, int d,
                    const std::int64_t* scene, const std::int64_t* model, std::int64_t count,
                    rigid_pose* pose);

// The point R q + t for model sample q (d coordinates, stride apart).
void move_point(const rigid_pose& pose, const double* q, std::int64_t stride, double* moved);

// |R Q(m) + t - P(s)| by the distance rule of common/point_distance.h.
double pose_residual(const rigid_pose& pose, const double* P, std::int64_t nS, const double* Q,
                     std::int64_t nM, std::int64_t s, std::int64_t m);

// The angle of R1' R2, in radians: how far the rotations differ.
double rotation_angle_between(const rigid_pose& a, const rigid_pose& b);
