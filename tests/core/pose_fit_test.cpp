// The fitness and inlier rmse of a pose, as Open3D reads them: the share
// of moved model points with a scene point within the inlier distance
// (inclusive), the root mean square of those distances, the same doubles
// for every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/point_grid.h"
#include "match/pose_fit.h"

namespace {

rigid_pose shift2(double x, double y)
{
    rigid_pose p;
    p.d = 2;
    p.R[0] = 1, p.R[1] = 0, p.R[2] = 0, p.R[3] = 1;
    p.t[0] = x, p.t[1] = y;
    return p;
}

}  // namespace

TEST(PoseFit, CountsTheModelPointsWithinTheDistanceAndTheirRootMeanSquare)
{
    // Scene (0,0), (1,0), (2,0); model (0,0), (1,0), (5,0), (1,0.25) moved
    // by (0.25, 0): distances 0.25, 0.25, 3.25 and sqrt(0.125).
    const std::vector<double> P = {0, 1, 2, 0, 0, 0};
    const std::vector<double> Q = {0, 1, 5, 1, 0, 0, 0, 0.25};
    const point_grid grid(P.data(), 3, 2, 1.0);
    struct row { double distance; std::int64_t inliers; double fitness, rmse; };
    const row rows[] = {
        {0.5, 3, 0x1.8p-1, std::sqrt((0x1p-4 + 0x1p-4 + 0x1p-3) / 3)},
        {0.25, 2, 0x1p-1, 0x1p-2},   // the distance itself counts
        {0.125, 0, 0.0, 0.0},        // none within reach: rmse 0, as Open3D has it
        {4.0, 4, 1.0, std::sqrt((0x1p-4 + 0x1p-4 + 3.25 * 3.25 + 0x1p-3) / 4)},
    };
    for (const row& r : rows) {
        pose_fit fit;
        ASSERT_TRUE(evaluate_pose(P.data(), 3, Q.data(), 4, shift2(0.25, 0), r.distance, grid, &fit));
        EXPECT_EQ(fit.inliers, r.inliers) << r.distance;
        EXPECT_EQ(fit.fitness, r.fitness) << r.distance;
        EXPECT_EQ(fit.inlier_rmse, r.rmse) << r.distance;
    }
}

TEST(PoseFit, GivesTheSameDoublesForEveryThreadCount)
{
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const std::int64_t nS = 20000, nM = 15000;
    std::vector<double> P(3 * nS), Q(3 * nM);
    for (double& v : P) v = u(random);
    for (double& v : Q) v = u(random);
    rigid_pose pose;
    pose.d = 3;
    pose.t[0] = 0.01;
    const point_grid grid(P.data(), nS, 3, 0.05);
    pose_fit one;
    ASSERT_TRUE(evaluate_pose(P.data(), nS, Q.data(), nM, pose, 0.05, grid, &one, 1));
    EXPECT_GT(one.inliers, 0);
    EXPECT_LT(one.inliers, nM);
    for (int threads : {2, 7, 16}) {
        pose_fit many;
        ASSERT_TRUE(evaluate_pose(P.data(), nS, Q.data(), nM, pose, 0.05, grid, &many, threads));
        EXPECT_EQ(many.inliers, one.inliers) << threads;
        EXPECT_EQ(many.fitness, one.fitness) << threads;
        EXPECT_EQ(many.inlier_rmse, one.inlier_rmse) << threads;
    }
}
