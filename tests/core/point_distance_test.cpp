// The distance rule far from the origin, at extreme magnitudes, and its
// symmetry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/point_distance.h"

namespace {

double dist(const double* a, const double* b, int d) { return point_distance(a, 1, b, 1, d); }

TEST(PointDistance, ExactFarFromTheOriginAndAtEveryScale)
{
    // A 3-4-5 triangle shifted far from the origin, and scaled from the
    // subnormal range to near the largest double: always 5 times the scale.
    const double shifts[] = {0.0, 1e8, -1e12};
    for (double shift : shifts) {
        const double a[] = {shift, shift};
        const double b[] = {shift + 3.0, shift + 4.0};
        EXPECT_EQ(dist(a, b, 2), 5.0) << shift;
    }
    const double scales[] = {0x1p-1060, 0x1p-600, 0x1p-500, 1.0, 0x1p+500, 0x1p+1000};
    for (double f : scales) {
        const double a[] = {0.0, 0.0};
        const double b[] = {3.0 * f, 4.0 * f};
        EXPECT_EQ(dist(a, b, 2), 5.0 * f) << f;
        EXPECT_EQ(dist(b, a, 2), 5.0 * f) << f;
    }
}

TEST(PointDistance, SymmetricZeroOnItselfAndNaNPropagates)
{
    const double a[] = {0.1, -2.7, 1e-3};
    const double b[] = {3.3, 0.25, -7.0};
    EXPECT_EQ(dist(a, b, 3), dist(b, a, 3));
    EXPECT_EQ(dist(a, a, 3), 0.0);
    const double n[] = {0.0, std::numeric_limits<double>::quiet_NaN(), 0.0};
    EXPECT_TRUE(std::isnan(dist(a, n, 3)));
    const double huge[] = {0x1.8p+1023, 0.0};
    const double negative[] = {-0x1.8p+1023, 0.0};
    EXPECT_EQ(dist(huge, negative, 2), std::numeric_limits<double>::infinity());
}

TEST(PointDistance, RowsOfAColumnMajorMatrix)
{
    // Rows (0, 0), (3, 4), (6, 8) stored column by column.
    const double X[] = {0.0, 3.0, 6.0, 0.0, 4.0, 8.0};
    EXPECT_EQ(row_distance(X, 3, 2, 0, 1), 5.0);
    EXPECT_EQ(row_distance(X, 3, 2, 2, 0), 10.0);
}

}  // namespace
