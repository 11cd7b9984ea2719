// The result struct of tavrin_match, from the registration's result (and,
// from points alone, what the call worked on).
#pragma once

#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/structs.h"
#include "match/point_registration.h"
#include "match/registration.h"

namespace tavrin_match_struct {

// 0-based indices as 1-based numbers.
inline std::vector<double> numbers_of(const std::vector<std::int64_t>& v)
{
    std::vector<double> out(v.size());
    // The conversion to double comes before the offset; doubles hold whole numbers exactly up to
    // 2^53, so indices below that survive unchanged. For example {0, 4} becomes {1, 5}, and an
    // empty list gives an empty vector.
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = static_cast<double>(v[i]) + 1.0;
    return out;
}

// Copies rows * cols doubles into a new real matrix in the order they stand, so values must
// already be column by column, as the host stores matrices. With a zero dimension the loop never
// runs, which is why callers may pass nullptr for an empty result.
inline mxArray* matrix_of(std::size_t rows, std::size_t cols, const double* values)
{
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL);
    for (std::size_t k = 0; k < rows * cols; ++k) mxGetPr(a)[k] = values[k];
    return a;
}

// R (d-by-d), t (1-by-d) and the homogeneous transform of a pose; [] without one.
inline mxArray* rotation_of(bool has, const rigid_pose& pose)
{
    // pose.R is stored column by column (transform_of reads it at r + c * d), so a straight copy
    // keeps rows and columns in place. The flag alone decides between a matrix and []; the pose is
    // not looked at when it is false.
    return has ? matrix_of(pose.d, pose.d, pose.R) : matrix_of(0, 0, nullptr);
}
inline mxArray* translation_of(bool has, const rigid_pose& pose)
{
    return has ? matrix_of(1, pose.d, pose.t) : matrix_of(0, 0, nullptr);
}
// Builds the (d+1)-by-(d+1) matrix [R t; 0 1], which maps a column vector extended by a 1. It
// starts from zeros, so the bottom row needs only its last entry written.
inline mxArray* transform_of(bool has, const rigid_pose& pose)
{
    if (!has) return matrix_of(0, 0, nullptr);
    const int n = pose.d + 1;
    std::vector<double> T(static_cast<std::size_t>(n * n), 0.0);
    for (int r = 0; r < pose.d; ++r) {
        // The two strides differ: n in T, d in R. For d = 3, n is 4, so R's entry (0, 1) moves
        // from index 3 to index 4.
        for (int c = 0; c < pose.d; ++c) T[r + c * n] = pose.R[r + c * pose.d];
        // The translation fills the last column: for d = 3, indices 12 to 14, with the corner 1 at
        // 15.
        T[r + pose.d * n] = pose.t[r];
    }
    T[pose.d + pose.d * n] = 1.0;
    return matrix_of(n, n, T.data());
}

// Writes one struct element per group, in the order of r.groups, so position k here matches
// position k of the gathered row in result_of.
inline void set_groups(host_struct& s, const match_result& r)
{
    static const char* const names[] = {"matches", "pop", "payoff", "iters", "err", "start", "R", "t"};
    // The count must equal the length of names, and each field set below must be one of them; a
    // new field changes all three places.
    host_struct g(r.groups.size(), 1, names, 8);
    for (std::size_t k = 0; k < r.groups.size(); ++k) {
        const match_group_result& e = r.groups[k];
        g.set_row(k, "matches", numbers_of(e.matches));
        g.set_row(k, "pop", e.pop);
        g.set_double(k, "payoff", e.payoff);
        g.set_double(k, "iters", e.iters);
        g.set_double(k, "err", e.err);
        // A negative start means there is none and is reported as NaN, so it cannot be mistaken
        // for a number; start 0 becomes 1.
        g.set_double(k, "start", e.start >= 0 ? e.start + 1.0 : NAN);
        g.set(k, "R", rotation_of(e.has_pose, e.pose));
        g.set(k, "t", translation_of(e.has_pose, e.pose));
    }
    s.set_struct(0, "groups", g);
}

// The distinct poses the decision weighed, the answer's first: an
// R-by-1 struct array (0-by-1 without a pose).
inline void set_rivals(host_struct& s, const match_result& r)
{
    static const char* const names[] = {"R", "t", "fitness", "inlier_rmse", "matches"};
    host_struct v(r.rivals.size(), 1, names, 5);
    for (std::size_t k = 0; k < r.rivals.size(); ++k) {
        const pose_rival& e = r.rivals[k];
        // Rivals are written with a pose unconditionally, unlike groups, which carry a has_pose
        // flag.
        v.set(k, "R", rotation_of(true, e.pose));
        v.set(k, "t", translation_of(true, e.pose));
        v.set_double(k, "fitness", e.fitness);
        v.set_double(k, "inlier_rmse", e.inlier_rmse);
        v.set_double(k, "matches", static_cast<double>(e.matches));
    }
    s.set_struct(0, "rivals", v);
}

inline void set_params(host_struct& s, const match_parameters& p)
{
    static const char* const names[] = {"spacing", "sigma", "min_dist", "tolerance", "layout", "threshold",
                                        "max_dist", "rigid"};
    host_struct q(1, 1, names, 8);
    q.set_double(0, "spacing", p.spacing);
    q.set_double(0, "sigma", p.sigma);
    q.set_double(0, "min_dist", p.min_dist);
    // Without rigid the tolerance field still exists but holds [], so readers can rely on the same
    // set of fields either way.
    if (p.rigid) q.set_double(0, "tolerance", p.tolerance);
    else q.set(0, "tolerance", matrix_of(0, 0, nullptr));
    q.set_string(0, "layout", p.layout == match_layout::sparse ? "sparse" : "dense");
    q.set_double(0, "threshold", p.threshold);
    q.set_double(0, "max_dist", p.max_dist);
    q.set_logical(0, "rigid", p.rigid);
    s.set_struct(0, "params", q);
}

// The registration's timings; from points alone the stages before it come
// first, and total is the whole call's.
inline void set_timings(host_struct& s, const match_timings& m, const point_match_result* points)
{
    // One list supplies both the field names and the values, so the two cannot drift apart. It
    // must outlive the struct's filling, because names keeps only the pointers to its strings.
    const std::vector<named_value> values = timing_values(m, points != nullptr ? &points->timings : nullptr);
    std::vector<const char*> names;
    for (const named_value& v : values) names.push_back(v.name);
    host_struct t(1, 1, names.data(), static_cast<int>(names.size()));
    for (const named_value& v : values) t.set_double(0, v.name, v.value);
    s.set_struct(0, "timings", t);
}

// An n-by-1 column of 0-based rows as 1-based numbers.
inline mxArray* rows_of(const std::vector<std::int64_t>& rows)
{
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(rows.size()), 1, mxREAL);
    for (std::size_t k = 0; k < rows.size(); ++k) mxGetPr(a)[k] = static_cast<double>(rows[k]) + 1.0;
    return a;
}

// What the registration from points alone worked on.
inline void set_keypoints(host_struct& s, const point_match_result& p)
{
    static const char* const names[] = {"scene", "model", "scene_rows", "model_rows", "voxel", "normal_radius",
                                        "feature_radius", "neighbours", "turned_over", "overlap"};
    host_struct k(1, 1, names, 10);
    // The row count comes from scene_rows, so scene_keypoints must hold three doubles for each of
    // its entries, column by column: with 2 keypoints, indices 0 and 1 are the first coordinates.
    // The model below follows the same rule.
    k.set(0, "scene", matrix_of(p.scene_rows.size(), 3, p.scene_keypoints.data()));
    k.set(0, "model", matrix_of(p.model_rows.size(), 3, p.model_keypoints.data()));
    k.set(0, "scene_rows", rows_of(p.scene_rows));
    k.set(0, "model_rows", rows_of(p.model_rows));
    k.set_double(0, "voxel", p.voxel);
    k.set_double(0, "normal_radius", p.normal_radius);
    k.set_double(0, "feature_radius", p.feature_radius);
    k.set_double(0, "neighbours", static_cast<double>(p.neighbours));
    k.set_logical(0, "turned_over", p.turned_over);
    k.set_double(0, "overlap", static_cast<double>(p.overlap));
    s.set_struct(0, "keypoints", k);
}

// The result struct; candidates: the candidate matches as doubles (2-by-N,
// 1-based), the caller's or, from points alone (points given), those the
// call made, as rows of P and Q.
inline mxArray* result_of(const match_result& r, const std::vector<double>& candidates,
                   const point_match_result* points = nullptr)
{
    static const char* const names[] = {"selected", "matches", "groups", "R", "t", "transform", "residuals",
                                        "gathered", "fitness", "inlier_rmse", "inlier_distance", "selected_share", "refined", "R_before",
                                        "t_before", "fitness_before", "inlier_rmse_before", "rivals", "status", "message",
                                        "duplicates", "params", "timings", "candidates", "keypoints"};
    // Passing 23 cuts off the last two names, candidates and keypoints, when no points are given.
    // Those two must therefore stay at the end of the list, and both counts change with any added
    // field.
    host_struct s(1, 1, names, points == nullptr ? 23 : 25);
    s.set_row(0, "selected", numbers_of(r.selected));
    std::vector<double> pairs;
    for (match_index k : r.selected) {
        // k is a 0-based match index, so k = 3 reads entries 6 and 7. The pair is copied without
        // an offset because candidates is already 1-based. With nothing selected, matches becomes
        // 2-by-0.
        pairs.push_back(candidates[2 * static_cast<std::size_t>(k)]);
        pairs.push_back(candidates[2 * static_cast<std::size_t>(k) + 1]);
    }
    s.set(0, "matches", matrix_of(2, r.selected.size(), pairs.data()));
    set_groups(s, r);
    s.set(0, "R", rotation_of(r.has_pose, r.pose));
    s.set(0, "t", translation_of(r.has_pose, r.pose));
    s.set(0, "transform", transform_of(r.has_pose, r.pose));
    s.set_row(0, "residuals", r.residuals);
    std::vector<double> gathered;
    // Only a rigid registration reports gathered counts, one per group; otherwise the row stays
    // empty even when there are groups.
    if (r.params.rigid)
        for (const match_group_result& g : r.groups) gathered.push_back(static_cast<double>(g.gathered));
    s.set_row(0, "gathered", gathered);
    s.set_double(0, "fitness", r.fitness);
    s.set_double(0, "inlier_rmse", r.inlier_rmse);
    s.set_double(0, "inlier_distance", r.inlier_distance);
    s.set_double(0, "selected_share", r.selected_share);
    s.set_logical(0, "refined", r.refined);
    // The earlier pose has a flag of its own, so these two fields can be [] independently of R and
    // t above.
    s.set(0, "R_before", rotation_of(r.has_pose_before, r.pose_before));
    s.set(0, "t_before", translation_of(r.has_pose_before, r.pose_before));
    s.set_double(0, "fitness_before", r.fitness_before);
    s.set_double(0, "inlier_rmse_before", r.inlier_rmse_before);
    set_rivals(s, r);
    s.set_string(0, "status", match_status_name(r.status));
    s.set_string(0, "message", r.message.c_str());
    s.set_double(0, "duplicates", static_cast<double>(r.duplicates));
    set_params(s, r.params);
    set_timings(s, r.timings, points);
    if (points != nullptr) {
        // Both fields exist only under this same condition, which must match the one that chose
        // the field count above.
        s.set(0, "candidates", matrix_of(2, candidates.size() / 2, candidates.data()));
        set_keypoints(s, *points);
    }
    return s.release();
}


}  // namespace tavrin_match_struct
