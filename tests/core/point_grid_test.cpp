// The neighbour grid's radius queries against every row's point_distance:
// on lattices whose rows lie exactly on cell borders and exactly at the
// radius, far from the origin and at extreme scales, with cells smaller and
// larger than the radius.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/point_distance.h"
#include "match/point_grid.h"
#include "match/spacing.h"

namespace {

TEST(PointGridWithin, FindsEveryRowWithinTheRadius)
{
    const double scales[] = {1e-150, 0.1, 1.0, 1e150};
    const double offsets[] = {0.0, 1e6, -3.5};
    const double radii[] = {1.0, 0.5, 2.0, 1.5, 0.999999999999};
    const double cells[] = {1.0, 0.5, 3.0};
    for (double f : scales) {
        for (double c : offsets) {
            // A 7-by-7-by-3 lattice of spacing f, shifted by c * f.
            const std::int64_t n = 7 * 7 * 3;
            std::vector<double> X(3 * n);
            std::int64_t r = 0;
            for (int i = 0; i < 7; ++i)
                for (int j = 0; j < 7; ++j)
                    for (int k = 0; k < 3; ++k, ++r) {
                        X[r] = (c + i) * f;
                        X[r + n] = (c + j) * f;
                        X[r + 2 * n] = (c + k) * f;
                    }
            for (double cell : cells) {
                const point_grid grid(X.data(), n, 3, cell * f);
                for (double radius : radii) {
                    for (std::int64_t q = 0; q < n; q += 5) {
                        std::vector<std::int64_t> found, expected;
                        grid.within(X.data() + q, n, radius * f, &found);
                        for (std::int64_t s = 0; s < n; ++s)
                            if (row_distance(X.data(), n, 3, q, s) <= radius * f) expected.push_back(s);
                        ASSERT_EQ(found, expected) << "scale " << f << " offset " << c << " cell " << cell
                                                   << " radius " << radius << " row " << q;
                    }
                }
            }
        }
    }
}

TEST(PointGridWithin, CostsNoMoreThanAScanOnAHugeGrid)
{
    // Cells so small that the grid holds 2^20 of them along each
    // coordinate: a query beyond the grid along one coordinate finds
    // nothing at once, and a radius reaching every cell scans the rows.
    const std::vector<double> X = {0, 1, 0, 1, 0, 1};
    const point_grid grid(X.data(), 2, 3, 1e-9);
    std::vector<std::int64_t> found;
    const double beyond[3] = {5, 0.5, 0.5};
    grid.within(beyond, 1, 0.1, &found);
    EXPECT_TRUE(found.empty());
    const double inside[3] = {0.5, 0.5, 0.5};
    grid.within(inside, 1, 10.0, &found);
    EXPECT_EQ(found, (std::vector<std::int64_t>{0, 1}));
}

TEST(MeanSpacingOfRows, EveryRowOrAnEvenShareOfThem)
{
    // Rows 0..5 on a line at 0, 1, 3, 6, 10, 15: nearest distances 1, 1, 2,
    // 3, 4, 5.
    const std::vector<double> X = {0, 1, 3, 6, 10, 15};
    const point_grid grid(X.data(), 6, 1, 1.0);
    EXPECT_EQ(mean_spacing_of_rows(X.data(), 6, grid, 6), 16.0 / 6.0);
    EXPECT_EQ(mean_spacing_of_rows(X.data(), 6, grid, 100), mean_spacing_of_points(X.data(), 6, grid));
    EXPECT_EQ(mean_spacing_of_rows(X.data(), 6, grid, 3), (1.0 + 2.0 + 4.0) / 3.0);  // rows 0, 2, 4
    EXPECT_EQ(mean_spacing_of_rows(X.data(), 6, grid, 1), 1.0);                      // row 0
}

}  // namespace
