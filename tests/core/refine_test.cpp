// The final refinement (match/refine.h): from a pose a few degrees off it
// finds the true one, it leaves a true pose where it is, and it gives the
// same doubles for every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "match/refine.h"

namespace {

constexpr double degree = 3.14159265358979323846 / 180.0;

// A bumpy sheet z = 0.15 sin(3x) cos(2y) over [-1, 1]^2, n random points
// (column-major n-by-3) with Gaussian noise of `noise` along z.
std::vector<double> sheet(std::int64_t n, double noise, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<double> X(3 * n);
    for (std::int64_t i = 0; i < n; ++i) {
        const double x = u(random), y = u(random);
        X[i] = x;
        X[i + n] = y;
        X[i + 2 * n] = 0.15 * std::sin(3 * x) * std::cos(2 * y) + noise * g(random);
    }
    return X;
}

// The rotation by `angle` about the unit axis a, and a translation.
rigid_pose turn(const double a[3], double angle, const double t[3])
{
    rigid_pose p;
    p.d = 3;
    const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    const double R[9] = {c + k * a[0] * a[0],        k * a[0] * a[1] + s * a[2], k * a[0] * a[2] - s * a[1],
                         k * a[0] * a[1] - s * a[2], c + k * a[1] * a[1],        k * a[1] * a[2] + s * a[0],
                         k * a[0] * a[2] + s * a[1], k * a[1] * a[2] - s * a[0], c + k * a[2] * a[2]};
    std::memcpy(p.R, R, sizeof R);
    std::memcpy(p.t, t, 3 * sizeof(double));
    return p;
}

// Rows of X (n-by-3) moved by the inverse of pose: a model that `pose`
// moves back onto X.
std::vector<double> moved_back(const std::vector<double>& X, std::int64_t n, const rigid_pose& pose)
{
    std::vector<double> Q(3 * n);
    for (std::int64_t i = 0; i < n; ++i)
        for (int r = 0; r < 3; ++r) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += pose.R[k + 3 * r] * (X[i + k * n] - pose.t[k]);
            Q[i + r * n] = v;
        }
    return Q;
}

struct problem {
    std::vector<double> P, Q;
    std::int64_t nS, nM;
    rigid_pose truth;
};

// The scene a noisy sheet, the model another sampling of it (its own
// noise), a third of it cut away, moved by a known pose.
problem make_problem(double noise)
{
    problem p;
    p.nS = 6000;
    p.P = sheet(p.nS, noise, 1);
    const std::vector<double> other = sheet(9000, noise, 2);
    std::vector<double> kept;
    std::int64_t n = 0;
    for (int k = 0; k < 3; ++k)
        for (std::int64_t i = 0; i < 9000; ++i)
            if (other[i] > -0.33) kept.push_back(other[i + k * 9000]), n += k == 0;
    p.nM = n;
    const double axis[3] = {0.6, 0.0, 0.8}, t[3] = {0.3, -0.2, 0.1};
    p.truth = turn(axis, 40 * degree, t);
    p.Q = moved_back(kept, n, p.truth);
    return p;
}

// The truth, turned further by `angle` about a tilted axis and shifted.
rigid_pose offset(const rigid_pose& truth, double angle, double shift)
{
    const double axis[3] = {0.0, 0.8, 0.6}, none[3] = {0, 0, 0};
    const rigid_pose extra = turn(axis, angle, none);
    rigid_pose out;
    out.d = 3;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += extra.R[r + 3 * k] * truth.R[k + 3 * c];
            out.R[r + 3 * c] = v;
        }
        out.t[r] = truth.t[r] + shift;
    }
    return out;
}

refine_settings settings_for()
{
    refine_settings s;
    s.start_distance = 0.15;  // the coarse tolerance: a few spacings of the keypoints
    s.voxel = 0.04;
    s.inlier_distance = 0.15;
    return s;
}

}  // namespace

TEST(Refine, TurnsAPoseAFewDegreesOffOntoTheTruthAndLeavesATrueOneBe)
{
    struct row { double noise, angle, shift; bool kept; double most_after; };
    const row rows[] = {
        {0.0, 3 * degree, 0.02, true, 0.05},    // a few degrees off: refined within 0.05 degrees
        {0.005, 3 * degree, 0.02, true, 0.1},   // with noise of an eighth of the fine voxel
        {0.005, 5 * degree, -0.03, true, 0.1},
        {0.005, 0.0, 0.0, false, 0.1},          // the true pose: left as it is, or kept no worse
    };
    for (const row& r : rows) {
        const problem p = make_problem(r.noise);
        const rigid_pose start = offset(p.truth, r.angle, r.shift);
        refine_outcome out;
        ASSERT_TRUE(refine_pose(p.P.data(), p.nS, p.Q.data(), p.nM, start, settings_for(), &out));
        const double before = rotation_angle_between(start, p.truth) / degree;
        const double after = rotation_angle_between(out.kept ? out.after : out.before, p.truth) / degree;
        EXPECT_TRUE(out.ran) << r.angle;
        if (r.kept) {
            EXPECT_TRUE(out.kept) << r.angle;
            EXPECT_LT(out.fit_after.inlier_rmse, out.fit_before.inlier_rmse) << r.angle;
        }
        EXPECT_LE(after, r.most_after) << r.angle << " " << before;
        EXPECT_LE(out.rounds, settings_for().max_rounds);
        EXPECT_EQ(std::memcmp(out.before.R, start.R, sizeof start.R), 0);
    }
}

TEST(Refine, GivesTheSameDoublesForEveryThreadCount)
{
    const problem p = make_problem(0.005);
    const rigid_pose start = offset(p.truth, 4 * degree, 0.02);
    refine_settings fine = settings_for();
    fine.voxel = 0.02;  // several blocks of model points to split
    refine_outcome one;
    ASSERT_TRUE(refine_pose(p.P.data(), p.nS, p.Q.data(), p.nM, start, fine, &one, 1));
    EXPECT_TRUE(one.kept);
    for (int threads : {2, 5, 16}) {
        refine_outcome many;
        ASSERT_TRUE(refine_pose(p.P.data(), p.nS, p.Q.data(), p.nM, start, fine, &many, threads));
        EXPECT_EQ(std::memcmp(many.after.R, one.after.R, sizeof one.after.R), 0) << threads;
        EXPECT_EQ(std::memcmp(many.after.t, one.after.t, sizeof one.after.t), 0) << threads;
        EXPECT_EQ(many.rounds, one.rounds) << threads;
        EXPECT_EQ(many.kept, one.kept) << threads;
        EXPECT_EQ(many.fit_after.inlier_rmse, one.fit_after.inlier_rmse) << threads;
    }
}
