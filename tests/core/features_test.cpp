// Normals and FPFH: worked examples bit for bit, normals of a plane and a
// sphere, an orientation that follows the surface whatever the pose,
// descriptors that follow the points under a rigid motion, the same
// doubles for every thread count and for keys as for every row.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bits.h"
#include "common/parallel.h"
#include "geometry/features.h"

namespace {

using test_bits::expect_bits;

constexpr double pi = 3.14159265358979323846;

// Column-major n-by-3 from rows.
std::vector<double> columns(const std::vector<std::array<double, 3>>& rows)
{
    const std::size_t n = rows.size();
    std::vector<double> X(3 * n);
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) X[i + k * n] = rows[i][k];
    return X;
}

std::vector<std::array<double, 3>> sphere(int n, double r, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<std::array<double, 3>> p(static_cast<std::size_t>(n));
    for (auto& x : p) {
        double a = g(rng), b = g(rng), c = g(rng);
        const double l = std::sqrt(a * a + b * b + c * c);
        x = {r * a / l, r * b / l, r * c / l};
    }
    return p;
}

// A dome z = exp(-(x^2 + y^2)) over a jittered grid on [-1, 1]^2.
std::vector<std::array<double, 3>> dome(int side, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const double x = -1.0 + 2.0 * (i + u(rng)) / (side - 1), y = -1.0 + 2.0 * (j + u(rng)) / (side - 1);
            p.push_back({x, y, std::exp(-(x * x + y * y))});
        }
    return p;
}

struct motion {
    double R[9];  // row-major
    double t[3];
};

motion rotation(double ax, double ay, double az, double tx, double ty, double tz)
{
    const double cx = std::cos(ax), sx = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay), cz = std::cos(az),
                 sz = std::sin(az);
    return {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, sz * cy, sz * sy * sx + cz * cx,
             sz * sy * cx - cz * sx, -sy, cy * sx, cy * cx},
            {tx, ty, tz}};
}

// X (n-by-3) moved: R x + t, or with shift false R x alone (for normals).
std::vector<double> moved(const motion& m, const std::vector<double>& X, bool shift)
{
    const std::size_t n = X.size() / 3;
    std::vector<double> Y(X.size());
    for (std::size_t i = 0; i < n; ++i)
        for (int r = 0; r < 3; ++r) {
            double s = shift ? m.t[r] : 0.0;
            for (int k = 0; k < 3; ++k) s += m.R[3 * r + k] * X[i + k * n];
            Y[i + r * n] = s;
        }
    return Y;
}

double dot_row(const std::vector<double>& A, const std::vector<double>& B, std::size_t i)
{
    const std::size_t n = A.size() / 3;
    return A[i] * B[i] + A[i + n] * B[i + n] + A[i + 2 * n] * B[i + 2 * n];
}

std::vector<double> normals_of(const std::vector<double>& X, double radius, std::int64_t nn, int threads = 1)
{
    std::vector<double> N(X.size());
    EXPECT_TRUE(estimate_normals(X.data(), static_cast<std::int64_t>(X.size() / 3), radius, nn, N.data(), threads));
    return N;
}

std::vector<double> fpfh_of(const std::vector<double>& X, const std::vector<double>& N, double radius,
                            std::int64_t nn, int threads = 1, const std::vector<std::int64_t>* keys = nullptr)
{
    const std::int64_t n = static_cast<std::int64_t>(X.size() / 3);
    const std::int64_t nk = keys ? static_cast<std::int64_t>(keys->size()) : n;
    std::vector<double> F(static_cast<std::size_t>(fpfh_bins * nk));
    EXPECT_TRUE(compute_fpfh(X.data(), n, N.data(), keys ? keys->data() : nullptr, nk, radius, nn, F.data(), threads));
    return F;
}

// Worked examples: two or three points, their normals, and the FPFH of
// row 0 (entries not listed are 0).
struct worked {
    const char* name;
    std::vector<std::array<double, 3>> points, normals;
    std::vector<std::pair<int, double>> row0;
};

class FpfhWorked : public ::testing::TestWithParam<worked> {};

TEST_P(FpfhWorked, GivesTheHandComputedHistograms)
{
    const worked& c = GetParam();
    const std::vector<double> X = columns(c.points), N = columns(c.normals);
    const std::vector<double> F = fpfh_of(X, N, 10.0, 100);
    std::vector<double> expected(fpfh_bins, 0.0);
    for (auto [bin, value] : c.row0) expected[static_cast<std::size_t>(bin)] = value;
    expect_bits(std::vector<double>(F.begin(), F.begin() + fpfh_bins), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FpfhWorked,
    ::testing::Values(
        // Parallel normals across the line: every feature 0, the middle bins.
        worked{"parallel", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}, {{5, 200}, {16, 200}, {27, 200}}},
        // Normals at right angles, both across the line: alpha = -1.
        worked{"crossed", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{5, 200}, {11, 200}, {27, 200}}},
        // A normal along the line: no frame, the middle bins.
        worked{"along", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}}, {{5, 200}, {16, 200}, {27, 200}}},
        // The second normal tilted by 45 degrees away from the first point: it is the source both ways,
        // phi = sqrt(1/2), theta = -pi/4.
        worked{"tilted", {{0, 0, 0}, {1, 0, 0}}, {{0, 0, 1}, {-0x1.6a09e667f3bcdp-1, 0, 0x1.6a09e667f3bcdp-1}},
               {{4, 200}, {16, 200}, {31, 200}}},
        // A coincident neighbour: its pair counts in the SPFH, the blend leaves it out.
        worked{"coincident", {{0, 0, 0}, {0, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}, {{5, 100}, {16, 100}, {27, 100}}},
        // Normals taken as given, far from unit length: phi = +-1e300 lands in the end bins, the
        // frame's overflowing products in the middle ones.
        worked{"huge normals", {{0, 0, 0}, {1, 0, 0}}, {{1e300, 1e300, 0}, {1e300, 1e300, 0}},
               {{5, 200}, {16, 200}, {22, 100}, {32, 100}}},
        // No neighbour within the radius: nothing.
        worked{"alone", {{0, 0, 0}, {100, 0, 0}}, {{0, 0, 1}, {0, 0, 1}}, {}},
        // Three points in a row: the neighbours' SPFH blended by 1 / s.
        worked{"row", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
               {{5, 200}, {16, 200}, {27, 200}}}),
    test_bits::case_name());

TEST(Normals, OfAPlaneAreItsNormalOnOneSide)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::array<double, 3>> p(400);
    for (auto& x : p) {
        const double a = u(rng), b = u(rng);
        x = {a, b, 0.3 * a - 0.2 * b + 5.0};
    }
    const std::vector<double> X = columns(p);
    const std::vector<double> N = normals_of(X, 0.3, 30);
    const double l = std::sqrt(0.09 + 0.04 + 1.0);
    const double plane[3] = {-0.3 / l, 0.2 / l, 1.0 / l};
    double first = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const double c = plane[0] * N[i] + plane[1] * N[i + 400] + plane[2] * N[i + 800];
        if (i == 0) first = c;
        EXPECT_NEAR(c * (first > 0 ? 1.0 : -1.0), 1.0, 1e-12) << "row " << i;
        EXPECT_NEAR(dot_row(N, N, i), 1.0, 1e-15);
    }
}

TEST(Normals, OfASphereAndADomePointOutwardsInEveryPose)
{
    const motion poses[] = {rotation(0, 0, 0, 0, 0, 0), rotation(0.3, -1.1, 2.5, 10, -3, 7),
                            rotation(2.0, 0.7, -0.4, 1e6, 2e6, -1e6), rotation(pi, 0.0, 0.0, 0, 0, 0)};
    const std::vector<double> ball = columns(sphere(2000, 1.0, 5)), cap = columns(dome(40, 9));
    for (const motion& m : poses) {
        const std::vector<double> N0 = normals_of(ball, 0.15, 30);
        const std::vector<double> N = normals_of(moved(m, ball, true), 0.15, 30);
        const std::vector<double> R0 = moved(m, N0, false);
        const std::vector<double> out = moved(m, ball, false);  // the outward radial direction, moved
        for (std::size_t i = 0; i < 2000; ++i) {
            EXPECT_GT(dot_row(N, out, i), 0.97) << "sphere row " << i;
            EXPECT_GT(dot_row(N, R0, i), 0.999999) << "sphere row " << i;
        }
        // The dome: the side away from the centroid, the upper side.
        const std::vector<double> M0 = normals_of(cap, 0.12, 30);
        const std::vector<double> M = normals_of(moved(m, cap, true), 0.12, 30);
        const std::vector<double> S0 = moved(m, M0, false);
        for (std::size_t i = 0; i < cap.size() / 3; ++i) {
            EXPECT_GT(M0[i + 2 * cap.size() / 3], 0.0) << "dome row " << i;
            EXPECT_GT(dot_row(M, S0, i), 0.999999) << "dome row " << i;
        }
    }
}

TEST(Normals, DegenerateNeighbourhoodsFollowTheirRule)
{
    // Two points alone: fewer than 3 neighbours, (0, 0, 1) (seeds at their own centroid stay).
    expect_bits(normals_of(columns({{0, 0, 0}, {5, 0, 0}}), 1.0, 30), {0, 0, 0, 0, 1, 1});
    // Coincident points: a zero covariance.
    expect_bits(normals_of(columns({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}), 1.0, 30), {0, 0, 0, 0, 0, 0, 1, 1, 1});
    // Three points apart, none within the radius of another: the plane through the three, in every pose.
    const std::vector<double> flat = columns({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    const std::vector<double> F = normals_of(flat, 1.0, 30);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(std::fabs(F[i + 6]), 1.0);
    const motion m = rotation(0.3, -1.1, 2.5, 10, -3, 7);
    const std::vector<double> G = normals_of(moved(m, flat, true), 1.0, 30), Fm = moved(m, F, false);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(std::fabs(dot_row(G, Fm, i)), 1.0, 1e-12);
    // A row far from a small radius's cloud: its nearest rows are found by
    // looking at every row, not through rings of empty cells.
    std::vector<std::array<double, 3>> far = sphere(300, 1.0, 8);
    far.push_back({1e12, -1e12, 3e11});
    const std::vector<double> W = normals_of(columns(far), 1e-3, 30);
    EXPECT_NEAR(dot_row(W, W, 300), 1.0, 1e-15);
    // A span beyond the largest double and a radius of its order: the grid
    // clamps its cells, and every row is looked at instead of 2^60 cells.
    const std::vector<double> wide = columns({{-1e308, 0, 0}, {1e308, 1, 0}, {0, 1e308, 1}, {5, 5, 5}});
    const std::vector<double> V = normals_of(wide, 1e300, 30);
    const std::vector<double> H = fpfh_of(wide, V, 1e300, 100);
    EXPECT_EQ(H.size(), 4u * fpfh_bins);
    // Points on a line: perpendicular to it.
    const std::vector<double> N = normals_of(columns({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}), 10.0, 30);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(N[i] + N[i + 4] + N[i + 8], 0.0, 1e-15);
        EXPECT_NEAR(dot_row(N, N, i), 1.0, 1e-15);
    }
}

TEST(Fpfh, FollowsThePointsUnderARigidMotion)
{
    const std::vector<double> X = columns(dome(40, 4));
    const std::vector<double> N = normals_of(X, 0.12, 30);
    const std::vector<double> F = fpfh_of(X, N, 0.3, 100);
    const motion m = rotation(0.3, -1.1, 2.5, 10, -3, 7);
    const std::vector<double> G = fpfh_of(moved(m, X, true), moved(m, N, false), 0.3, 100);
    // Rotated coordinates round differently: a pair right at a bin's edge
    // may change bin, so most descriptors agree to rounding and the
    // others by little.
    std::size_t close = 0;
    double total = 0.0;
    for (std::size_t j = 0; j < F.size() / fpfh_bins; ++j) {
        double worst = 0.0;
        for (int b = 0; b < fpfh_bins; ++b) {
            worst = std::max(worst, std::fabs(F[j * fpfh_bins + b] - G[j * fpfh_bins + b]));
            total += F[j * fpfh_bins + b];
        }
        if (worst < 1e-9) ++close;
    }
    EXPECT_GE(close, F.size() / fpfh_bins * 99 / 100);
    // Every histogram of a point with neighbours apart from it sums to 200.
    EXPECT_NEAR(total, 600.0 * static_cast<double>(F.size() / fpfh_bins), 1e-6 * F.size());
}

struct split_small_problems : ::testing::Test {
    std::int64_t saved = units_per_thread;
    split_small_problems() { units_per_thread = 1; }
    ~split_small_problems() override { units_per_thread = saved; }
};

using FeatureThreads = split_small_problems;

TEST_F(FeatureThreads, GiveTheSameDoublesForEveryCountAndForKeys)
{
    const std::vector<double> X = columns(sphere(3000, 2.0, 11));
    const std::vector<double> N = normals_of(X, 0.25, 30, 1);
    const std::vector<double> F = fpfh_of(X, N, 0.5, 100, 1);
    for (int threads : {2, 3, 8}) {
        expect_bits(normals_of(X, 0.25, 30, threads), N);
        expect_bits(fpfh_of(X, N, 0.5, 100, threads), F);
    }
    const std::vector<std::int64_t> keys = {2999, 0, 17, 17, 1500};
    const std::vector<double> K = fpfh_of(X, N, 0.5, 100, 3, &keys);
    for (std::size_t j = 0; j < keys.size(); ++j) {
        expect_bits(std::vector<double>(K.begin() + j * fpfh_bins, K.begin() + (j + 1) * fpfh_bins),
                    std::vector<double>(F.begin() + keys[j] * fpfh_bins, F.begin() + (keys[j] + 1) * fpfh_bins));
    }
}

TEST_F(FeatureThreads, BothWaysGiveTheDoublesOfTheNormalsAsGivenAndNegated)
{
    // An open dome and a sphere, every row and a few keys, on 1 and 3 threads.
    const std::vector<double> clouds[] = {columns(dome(40, 4)), columns(sphere(3000, 2.0, 11))};
    const double radii[][2] = {{0.12, 0.3}, {0.25, 0.5}};
    for (int c = 0; c < 2; ++c) {
        const std::vector<double>& X = clouds[c];
        const std::vector<double> N = normals_of(X, radii[c][0], 30);
        std::vector<double> negated(N);
        for (double& v : negated) v = -v;
        const std::int64_t n = static_cast<std::int64_t>(X.size() / 3);
        const std::vector<std::int64_t> keys = {n - 1, 0, 17, 17, n / 2};
        for (const std::vector<std::int64_t>* k : {static_cast<const std::vector<std::int64_t>*>(nullptr), &keys}) {
            const std::int64_t nk = k != nullptr ? static_cast<std::int64_t>(k->size()) : n;
            for (int threads : {1, 3}) {
                std::vector<double> F(static_cast<std::size_t>(fpfh_bins * nk)), T(F.size());
                EXPECT_TRUE(compute_fpfh_both_ways(X.data(), n, N.data(), k != nullptr ? k->data() : nullptr, nk,
                                                   radii[c][1], 100, F.data(), T.data(), threads));
                expect_bits(F, fpfh_of(X, N, radii[c][1], 100, threads, k));
                expect_bits(T, fpfh_of(X, negated, radii[c][1], 100, threads, k));
            }
        }
    }
}

TEST(FeatureCores, StopWhenThePollSays)
{
    const std::vector<double> X = columns(sphere(500, 1.0, 2));
    std::vector<double> N(X.size()), F(fpfh_bins * 500);
    stop_poll poll{[](void*) { return true; }, nullptr, false};
    EXPECT_FALSE(estimate_normals(X.data(), 500, 0.3, 30, N.data(), 1, &poll));
    stop_poll again{[](void*) { return true; }, nullptr, false};
    EXPECT_FALSE(compute_fpfh(X.data(), 500, X.data(), nullptr, 500, 0.3, 100, F.data(), 1, &again));
}

TEST(FeatureCores, DefaultsComeFromTheSpacing)
{
    // A 10-by-10 grid of spacing 0.5, and a point far away (its nearest at 100).
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) p.push_back({0.5 * i, 0.5 * j, 1.0});
    const std::vector<double> X = columns(p);
    const feature_parameters f = feature_defaults(X.data(), 100);
    EXPECT_EQ(f.spacing, 0.5);
    EXPECT_EQ(f.normal_radius, 1.0);
    EXPECT_EQ(f.feature_radius, 2.5);
    EXPECT_EQ(f.normal_max_nn, 30);
    EXPECT_EQ(f.feature_max_nn, 100);
    EXPECT_TRUE(std::isnan(feature_defaults(X.data(), 1).spacing));
}

}  // namespace
