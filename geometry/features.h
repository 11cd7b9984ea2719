// Local shape descriptors of a point cloud: normals by local principal
// components, oriented consistently over the cloud, and fast point feature
// histograms (FPFH) from them. Pure routines on plain arrays (n-by-3
// column-major points, finite): they check nothing and report nothing.
// Neighbourhoods are radius searches over geometry/point_grid.h with
// point_distance; each point's result is computed the same way whatever
// the thread count, so every count gives the same doubles.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

constexpr int fpfh_bins = 33;

// The default parameters, all from the scale h of the cloud (the mean
// distance of each point to its nearest neighbour, coincident points left
// out): normals from the 30 nearest within 2 h, features from the 100
// nearest within 5 h.
constexpr double normal_radius_per_spacing = 2.0;
constexpr double feature_radius_per_spacing = 5.0;
constexpr std::int64_t default_normal_max_nn = 30;
constexpr std::int64_t default_feature_max_nn = 100;

struct feature_parameters {
    double spacing;          // h; NaN when no two points lie apart (then the radii are NaN too)
    double normal_radius;    // 2 h
    double feature_radius;   // 5 h
    std::int64_t normal_max_nn;   // 30
    std::int64_t feature_max_nn;  // 100
};

// The defaults for the n rows of X (n-by-3). poll (optional) is asked
// while the spacing is measured; when it stops the run, every field is
// NaN with poll->stopped set. Throws std::bad_alloc.
feature_parameters feature_defaults(const double* X, std::int64_t n, stop_poll* poll = nullptr);

// Normals by local principal components: for each row i of X (n-by-3 column-major, finite), the unit eigenvector of
// the smallest eigenvalue of the covariance of its neighbours within `radius` (itself included; at most max_nn
// nearest, ties by row). Rows with fewer than 3 neighbours, or a degenerate neighbourhood, get a normal anyway by the
// rule below. Then oriented consistently over the cloud: propagation along a minimum spanning tree of
// the neighbour graph weighted by 1 - |n_i . n_j| (Hoppe et al. 1992), each connected component seeded at its row
// of largest first coordinate (ties: lower row) with the normal pointing away from the component's centroid, so that
// the orientation does not depend on the pose of the cloud. normals: n-by-3 column-major. Same doubles for every
// thread count. Returns false when poll stopped it. Throws std::bad_alloc.
//
// The rule for the degenerate cases: a row with fewer than 3 neighbours within the radius (itself included) takes
// its 3 nearest rows instead (ties by row; when max_nn >= 3 and n >= 3), a normal that moves with the cloud. A row
// whose neighbourhood still has fewer than 3 rows, or whose neighbours all coincide (a zero covariance), or whose
// covariance is not finite, gets (0, 0, 1) before the orientation; a row whose neighbours lie on a line gets the
// eigenvector the Jacobi rotations leave for the smallest eigenvalue, which is perpendicular to the line.
//
// The covariance is that of the neighbours about their mean (coordinates summed in row order), scaled by a power
// of two against overflow; its eigenvectors come from cyclic Jacobi rotations. The neighbour graph of the
// orientation joins each row to its neighbours within the radius and to its 9 nearest rows (itself among them),
// as Hoppe's graph of nearest neighbours does, so that it holds together where the radius leaves rows few
// neighbours (a radius of 2 h holds about 3 other rows of a randomly sampled sheet, and its graph falls apart).
// The tree is Prim's from each seed, edges taken by (weight, row reached, row left); a normal reached from an
// oriented one is flipped when their dot product is negative. The seed is flipped when its dot product with
// (seed - centroid) is negative; once the tree is done, the whole component is flipped when the sum over its rows
// (in row order) of n_i . (p_i - centroid) is negative, so that it faces away from its centroid on the whole.
// That sum does not change with the pose, while the seed's own test is a near tie on an open surface (a sheet's
// extreme point lies on its rim, its normal across the direction to the centroid); on closed and cap-like
// surfaces both agree. On an open sheet which side is "away" is still a property of the sheet's own shape: two
// partial scans of one sheet may come out facing opposite sides.
bool estimate_normals(const double* X, std::int64_t n, double radius, std::int64_t max_nn, double* normals,
                      int threads = 1, stop_poll* poll = nullptr);

// Fast point feature histograms (Rusu, Blodow and Beetz 2009) of the rows `keys` (nk 0-based rows; keys == nullptr:
// every row, nk = n) of X (n-by-3, finite) with unit normals (n-by-3), from their neighbours within `radius` (at most
// max_nn nearest, the point itself excluded). features: 33-by-nk column-major (column j for keys[j]): three
// 11-bin histograms. Same doubles for every thread count. Returns false when poll stopped it. Throws std::bad_alloc.
//
// The definition. For a pair of rows (s, t) with d = |p_t - p_s| > 0, the source s is the one whose normal makes
// the smaller angle with the line (acos |n . (p_t - p_s)| / d compared; ties keep the key's own row as source), and
// u = n_s, v = (p_t - p_s) x u / |.|, w = u x v; alpha = v . n_t, phi = u . (p_t - p_s) / d, theta = atan2(w . n_t,
// u . n_t). (The paper's v = u x (p_t - p_s) is the opposite sign: it mirrors the alpha and theta histograms.)
// Coincident rows, or a normal along the line, give alpha = phi = theta = 0; so do normals whose products are not
// finite (normals are taken as given: far from unit length they may overflow). Bins: floor(11 (theta + pi) / (2 pi))
// for theta (histogram 0, entries 0..10), floor(11 (f + 1) / 2) for alpha (histogram 1, 11..21) and phi (histogram
// 2, 22..32), clamped to 0..10. SPFH(p): over the k neighbours of p, each pair (p, p_i) adds 100 / k to one bin of
// each histogram. FPFH(p) = SPFH(p) + B(p), where B sums SPFH(p_i) / s_i over the neighbours in row order (s_i the
// squared distance, summed in coordinate order; coincident neighbours left out; where a square lies beyond 2^900
// or below 2^-968, the squared distance relative to the nearest neighbour's) and each of its three histograms is then
// scaled by 100 over its sum. Each histogram of FPFH so sums to 200 where p has neighbours (100 where none of them
// lies apart from it; 0 without neighbours). This is the paper's FPFH with its weights 1 / s_i (the paper's
// 1 / w_i with w_i the squared distance) and the blend normalised as Open3D's compute_fpfh_feature normalises it;
// on the same points, normals and neighbourhoods the two agree to within rounding (bench/fpfh_compare.py): the
// blend is summed in row order here, in the search's distance order there.
bool compute_fpfh(const double* X, std::int64_t n, const double* normals, const std::int64_t* keys, std::int64_t nk,
                  double radius, std::int64_t max_nn, double* features, int threads = 1, stop_poll* poll = nullptr);

// compute_fpfh's features, and in `turned` (33-by-nk) the same doubles as compute_fpfh gives with every normal
// negated (an open surface's other orientation), from one neighbour search: negating the normals keeps the source
// of every pair and alpha, negates phi and turns theta into atan2(-(w . n_t), u . n_t), all exactly but for the
// sign of an exact zero, which moves theta only where w . n_t is zero: such a pair is framed again.
bool compute_fpfh_both_ways(const double* X, std::int64_t n, const double* normals, const std::int64_t* keys,
                            std::int64_t nk, double radius, std::int64_t max_nn, double* features, double* turned,
                            int threads = 1, stop_poll* poll = nullptr);
