// Rigid poses: recovered exactly enough from exact and noisy pairs in 2-D
// and 3-D, proper rotations only, far from the origin and at any scale;
// undetermined poses refused (lines, and near-lines narrower than a
// millionth, but never planes); the hypotheses' decision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/point_distance.h"
#include "match/hypotheses.h"
#include "geometry/point_grid.h"
#include "match/pose.h"

namespace {

// Most checks here start from a known pose: moved_cloud draws a model into Q and writes its moved
// copy to P in the same row order, so a fit over equal row numbers must give that pose back.
// Coordinate k of point i sits at [i + k * n], which is why a point is passed as a pointer to its
// first coordinate plus a stride. The grid check compares with a scan of all rows instead. The
// decision check mixes right and wrong candidates, turns chosen groups into proposals and lets
// decide_pose judge them together.
struct cloud {
    std::vector<double> P, Q;  // column-major
    std::int64_t nS = 0, nM = 0;
    int d = 3;
};

rigid_pose rotation3(double ax, double ay, double az, double tx, double ty, double tz)
{
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
                 sz = std::sin(az);
    // R = Rz Ry Rx, row-major first.
    const double r[9] = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx,
                         sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx,
                         -sy,     cy * sx,                cy * cx};
    rigid_pose p;
    p.d = 3;
    // r is written row by row but p.R is column-major, so entry (i, j) goes from r[3i + j] to R[i
    // + 3j]: -sin(ay), at r[6], lands in R[2].
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p.R[i + 3 * j] = r[i * 3 + j];
    p.t[0] = tx;
    p.t[1] = ty;
    p.t[2] = tz;
    return p;
}

// The model: n random points scaled by f and shifted by c; the scene:
// the model moved by pose (plus noise).
cloud moved_cloud(const rigid_pose& pose, int n, double f, double c, double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    cloud x;
    x.d = pose.d;
    x.nS = x.nM = n;
    x.P.resize(static_cast<std::size_t>(n * x.d));
    x.Q.resize(static_cast<std::size_t>(n * x.d));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < x.d; ++k) x.Q[i + k * n] = c + f * u(rng);
    // The noise is multiplied by f as well, so it is a share of the cloud's size and not a length.
    // With noise 0 the added term is zero and P keeps exactly what move_point returned.
    for (int i = 0; i < n; ++i) {
        double moved[3];
        move_point(pose, x.Q.data() + i, n, moved);
        for (int k = 0; k < x.d; ++k) x.P[i + k * n] = moved[k] + f * noise * g(rng);
    }
    return x;
}

std::vector<std::int64_t> identity(int n)
{
    std::vector<std::int64_t> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}

TEST(RigidPose, RecoversTheMotionIn3DAtEveryScaleAndFarFromTheOrigin)
{
    const rigid_pose truth = rotation3(0.3, -1.1, 2.5, 0.0, 0.0, 0.0);
    const double scales[] = {1e-150, 1e-3, 1.0, 1e3, 1e150};
    for (double f : scales) {
        for (double c : {0.0, 1e8}) {
            rigid_pose moved = truth;
            for (double& t : moved.t) t = (c + 2.0) * f;
            cloud x = moved_cloud(moved, 30, f, c * f, 0.0, 7);
            const std::vector<std::int64_t> ids = identity(30);
            rigid_pose fitted;
            ASSERT_TRUE(fit_rigid_pose(x.P.data(), 30, x.Q.data(), 30, 3, ids.data(), ids.data(), 30, &fitted));
            EXPECT_LT(rotation_angle_between(fitted, truth), 1e-7) << f << " " << c;
            for (int i = 0; i < 30; ++i)
                EXPECT_LT(pose_residual(fitted, x.P.data(), 30, x.Q.data(), 30, i, i), 1e-6 * f) << f << " " << c;
        }
    }
}

TEST(RigidPose, ProperRotationsOnlyAnd2D)
{
    // A mirrored model: the best proper rotation, never the reflection.
    std::vector<double> Q = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // 4 points, 3 columns
    std::vector<double> P = Q;
    for (int i = 0; i < 4; ++i) P[i] = -P[i];  // x -> -x
    const std::vector<std::int64_t> ids = identity(4);
    rigid_pose fitted;
    ASSERT_TRUE(fit_rigid_pose(P.data(), 4, Q.data(), 4, 3, ids.data(), ids.data(), 4, &fitted));
    const double* R = fitted.R;
    const double det = R[0] * (R[4] * R[8] - R[7] * R[5]) - R[3] * (R[1] * R[8] - R[7] * R[2]) +
                       R[6] * (R[1] * R[5] - R[4] * R[2]);
    EXPECT_NEAR(det, 1.0, 1e-12);

    rigid_pose truth;
    truth.d = 2;
    const double a = 2.9;
    truth.R[0] = std::cos(a);
    truth.R[1] = std::sin(a);
    truth.R[2] = -std::sin(a);
    truth.R[3] = std::cos(a);
    truth.t[0] = -4.0;
    truth.t[1] = 0.5;
    cloud x = moved_cloud(truth, 12, 1.0, 0.0, 0.01, 3);
    const std::vector<std::int64_t> twelve = identity(12);
    ASSERT_TRUE(fit_rigid_pose(x.P.data(), 12, x.Q.data(), 12, 2, twelve.data(), twelve.data(), 12, &fitted));
    EXPECT_LT(rotation_angle_between(fitted, truth), 0.02);
}

TEST(RigidPose, UndeterminedPosesAreRefused)
{
    // Collinear model samples in 3-D, coincident ones in 2-D, too few pairs.
    std::vector<double> line = {0, 1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 0};
    const std::vector<std::int64_t> ids = identity(4);
    rigid_pose fitted;
    EXPECT_FALSE(fit_rigid_pose(line.data(), 4, line.data(), 4, 3, ids.data(), ids.data(), 4, &fitted));
    std::vector<double> same = {1, 1, 1, 2, 2, 2};
    EXPECT_FALSE(fit_rigid_pose(same.data(), 3, same.data(), 3, 2, ids.data(), ids.data(), 3, &fitted));
    EXPECT_FALSE(fit_rigid_pose(line.data(), 4, line.data(), 4, 3, ids.data(), ids.data(), 2, &fitted));
    EXPECT_FALSE(fit_rigid_pose(line.data(), 4, line.data(), 4, 4, ids.data(), ids.data(), 4, &fitted));
}

TEST(RigidPose, LinesAreDegenerateAndPlanesNearPlanesAndNearLinesAreNot)
{
    // Model samples t a + s b w + r c z (a along a line, b and c across it,
    // t, s, r random), scaled by f and shifted by shift; the scene the model
    // moved. A line, and a line widened by less than a millionth, determine
    // no rotation about it; a plane (points spanning two directions) and
    // anything wider determine it exactly.
    struct shape {
        const char* name;
        double w, z, f, shift;
        bool determined;
    };
    const shape shapes[] = {
        {"line", 0, 0, 1, 0, false},
        {"line, tiny", 0, 0, 1e-100, 0, false},
        {"line, huge", 0, 0, 1e100, 0, false},
        {"line far from the origin", 0, 0, 1, 1e6, false},
        {"near-line 1e-9 wide", 1e-9, 0, 1, 0, false},
        {"near-line 1e-7 wide", 1e-7, 1e-7, 1, 0, false},
        {"near-line 1e-4 wide", 1e-4, 0, 1, 0, true},
        {"plane", 1, 0, 1, 0, true},
        {"plane, tiny, far", 1, 0, 1e-3, 1e3, true},
        {"thin strip", 0.01, 0, 1, 0, true},
        {"near-plane 1e-9 thick", 1, 1e-9, 1, 0, true},
        {"solid", 1, 1, 1, 0, true},
    };
    const rigid_pose truth = rotation3(0.3, -0.5, 1.1, 1.0, 2.0, 3.0);
    const double a[3] = {1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
    const double b[3] = {2 / std::sqrt(5.0), -1 / std::sqrt(5.0), 0};
    const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const int n = 200;
    const std::vector<std::int64_t> ids = identity(n);
    for (const shape& s : shapes) {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        cloud x;
        x.nS = x.nM = n;
        x.P.resize(3 * n);
        x.Q.resize(3 * n);
        for (int i = 0; i < n; ++i) {
            const double t = u(rng), sb = u(rng), rc = u(rng);
            for (int k = 0; k < 3; ++k) x.Q[i + k * n] = s.shift + s.f * (t * a[k] + sb * s.w * b[k] + rc * s.z * c[k]);
        }
        rigid_pose moved = truth;
        for (double& v : moved.t) v *= s.f;
        for (int i = 0; i < n; ++i) {
            double p[3];
            move_point(moved, x.Q.data() + i, n, p);
            for (int k = 0; k < 3; ++k) x.P[i + k * n] = p[k];
        }
        rigid_pose fitted;
        EXPECT_EQ(fit_rigid_pose(x.P.data(), n, x.Q.data(), n, 3, ids.data(), ids.data(), n, &fitted),
                  s.determined)
            << s.name;
        if (s.determined && s.w >= 0.01) {
            EXPECT_LT(rotation_angle_between(fitted, moved), 1e-9) << s.name;
        }
    }
    // The collinear points of a registration call: t [1 2 3], rounded.
    std::vector<double> line(3 * n);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        const double t = u(rng);
        for (int k = 0; k < 3; ++k) line[i + k * n] = t * (k + 1);
    }
    rigid_pose fitted;
    EXPECT_FALSE(fit_rigid_pose(line.data(), n, line.data(), n, 3, ids.data(), ids.data(), n, &fitted));
}

TEST(PointGrid, NearestAndWithinAgreeWithBruteForce)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    const int n = 400;
    std::vector<double> X(static_cast<std::size_t>(3 * n));
    for (double& v : X) v = u(rng);
    // Row 7 becomes a copy of row 3, so the two tie for every query. The strict e < best below
    // keeps the lower row, and nearest must break the tie the same way.
    for (int k = 0; k < 3; ++k) X[static_cast<std::size_t>(7 + k * n)] = X[static_cast<std::size_t>(3 + k * n)];
    // The radius 1.5 spans five cells, one and a half cells, and less than half a cell.
    for (double cell : {0.3, 1.0, 4.0}) {
        point_grid grid(X.data(), n, 3, cell);
        for (int i = 0; i < n; i += 13) {
            double best = INFINITY, found = 0;
            std::int64_t want = -1;
            std::vector<std::int64_t> within_want;
            for (int j = 0; j < n; ++j) {
                const double e = point_distance(X.data() + i, n, X.data() + j, n, 3);
                if (j != i && e > 0 && e < best) {
                    best = e;
                    want = j;
                }
                // The query row itself counts, at distance 0, and the rows come in ascending
                // order, which the grid's list must match.
                if (e <= 1.5) within_want.push_back(j);
            }
            EXPECT_EQ(grid.nearest(X.data() + i, n, i, true, &found), want);
            EXPECT_EQ(found, best);
            std::vector<std::int64_t> got;
            grid.within(X.data() + i, n, 1.5, &got);
            EXPECT_EQ(got, within_want);
        }
    }
}

// Candidates: every model sample's true partner plus `wrong` random ones.
struct candidate_set {
    std::vector<std::int64_t> scene, model;
};

candidate_set candidates_for(int n, int wrong, int right, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    candidate_set c;
    for (int m = 0; m < n; ++m) {
        if (m < right) {
            c.scene.push_back(m);
            c.model.push_back(m);
        }
        for (int w = 0; w < wrong; ++w) {
            int s = pick(rng);
            // A random pick that hits the true partner moves to the next row, wrapping from n - 1
            // to 0, so a wrong candidate is never accidentally right. This needs n of at least 2.
            if (s == m) s = (s + 1) % n;
            c.scene.push_back(s);
            c.model.push_back(m);
        }
    }
    return c;
}

TEST(PoseDecision, AgreeingGroupsPoolAndRandomCandidatesGetNoAnswer)
{
    const rigid_pose truth = rotation3(0.4, 0.2, -0.7, 3.0, -1.0, 2.0);
    cloud x = moved_cloud(truth, 200, 1.0, 0.0, 0.002, 11);
    point_grid grid(x.P.data(), 200, 3, 0.2);
    // Two correct groups from different halves of the model (each alone a
    // rival of the other were match sets compared), and a random one.
    candidate_set c = candidates_for(200, 2, 120, 4);
    std::vector<std::int64_t> first, second, noise;
    for (std::size_t k = 0; k < c.scene.size(); ++k) {
        if (c.scene[k] == c.model[k] && c.model[k] < 10) first.push_back(static_cast<std::int64_t>(k));
        if (c.scene[k] == c.model[k] && c.model[k] >= 100 && c.model[k] < 110) second.push_back(static_cast<std::int64_t>(k));
        if (c.scene[k] != c.model[k] && noise.size() < 4) noise.push_back(static_cast<std::int64_t>(k));
    }
    const rigid_problem pb{x.P.data(), x.Q.data(), 200, 200, 3, c.scene.data(), c.model.data(),
                           static_cast<std::int64_t>(c.scene.size()), &grid, 0.1, NAN};
    std::vector<pose_proposal> proposals = {propose_pose(pb, first), propose_pose(pb, second), propose_pose(pb, noise)};
    const rigid_decision d = decide_pose(pb, proposals);
    ASSERT_EQ(d.verdict, rigid_verdict::ok);
    EXPECT_LT(rotation_angle_between(d.pose, truth), 1e-3);
    EXPECT_GE(d.selected.size(), 115u);
    for (std::int64_t k : d.selected) EXPECT_EQ(c.scene[k], c.model[k]);

    // Without any correct candidate: no answer.
    candidate_set r = candidates_for(200, 3, 0, 9);
    const rigid_problem wrong{x.P.data(), x.Q.data(), 200, 200, 3, r.scene.data(), r.model.data(),
                              static_cast<std::int64_t>(r.scene.size()), &grid, 0.1, NAN};
    std::vector<pose_proposal> guesses;
    for (int g = 0; g < 10; ++g) {
        std::vector<std::int64_t> members;
        for (int j = 0; j < 4; ++j) members.push_back(static_cast<std::int64_t>(g * 40 + j * 7));
        guesses.push_back(propose_pose(wrong, members));
    }
    EXPECT_EQ(decide_pose(wrong, guesses).verdict, rigid_verdict::weak);
}

// With the samples' normals, each hypothesis's refinement on the samples
// pairs only samples whose normals agree (either sign): normals that agree
// everywhere give the pose without normals bit for bit, normals turned a
// quarter turn apart leave no pair, so the refinement keeps the pose the
// matches fitted.
TEST(PoseDecision, NormalsKeepTheRefinementToPairsWhoseNormalsAgree)
{
    const rigid_pose truth = rotation3(0.4, 0.2, -0.7, 3.0, -1.0, 2.0);
    cloud x = moved_cloud(truth, 200, 1.0, 0.0, 0.002, 11);
    point_grid grid(x.P.data(), 200, 3, 0.2);
    candidate_set c = candidates_for(200, 2, 120, 4);
    std::vector<std::int64_t> group;
    for (std::size_t k = 0; k < c.scene.size() && group.size() < 10; ++k)
        if (c.scene[k] == c.model[k]) group.push_back(static_cast<std::int64_t>(k));
    std::vector<double> model_normals(600, 0.0), along(600), across(600);
    for (int i = 0; i < 200; ++i) {
        model_normals[i + 400] = 1.0;  // (0, 0, 1), turned by the truth: its third column
        for (int k = 0; k < 3; ++k) {
            along[i + 200 * k] = -truth.R[k + 6];  // the other sign agrees too
            across[i + 200 * k] = truth.R[k];      // a quarter turn away
        }
    }
    const auto decide = [&](const double* scene_normals, const double* normals) {
        const rigid_problem pb{{x.P.data(), x.Q.data(), 200, 200, 3},
                               {c.scene.data(), c.model.data(), static_cast<std::int64_t>(c.scene.size())},
                               &grid, 0.1, NAN, 1, scene_normals, normals};
        return decide_pose(pb, {propose_pose(pb, group)});
    };
    const rigid_decision plain = decide(nullptr, nullptr), agreeing = decide(along.data(), model_normals.data()),
                         apart = decide(across.data(), model_normals.data());
    ASSERT_EQ(plain.verdict, rigid_verdict::ok);
    ASSERT_EQ(agreeing.verdict, rigid_verdict::ok);
    const auto values = [](const rigid_pose& p) {
        std::vector<double> v(p.R, p.R + 9);
        v.insert(v.end(), p.t, p.t + 3);
        return v;
    };
    EXPECT_EQ(values(agreeing.pose), values(plain.pose));
    EXPECT_EQ(agreeing.selected, plain.selected);
    ASSERT_TRUE(apart.has_pose);
    EXPECT_NE(values(apart.pose), values(plain.pose));
    EXPECT_LT(rotation_angle_between(apart.pose, truth), 1e-2);
}

}  // namespace
