// Voxel downsampling: a worked example bit for bit (keypoints, owners,
// nearest rows and their ties), and on random clouds far from the origin
// every row's owner, cell and nearest row checked against their
// definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "bits.h"
#include "common/point_distance.h"
#include "geometry/downsample.h"

namespace {

using test_bits::expect_bits;

// The grid starts at the smallest x and the smallest y of the data, so row 2 at (0.5, 10.5) falls
// in cell (0, 0) and row 5 at (3, 10) in cell (3, 0).
TEST(VoxelDownsample, WorkedExampleIn2D)
{
    // Columns of a 6-by-2 matrix; cells of side 1 from (0, 10).
    const std::vector<double> X = {0.0, 1.5, 0.5, 1.25, 0.25, 3.0,    // x
                                   10.0, 10.0, 10.5, 10.0, 10.0, 10.0};  // y
    std::vector<double> K;
    std::vector<std::int64_t> owner, nearest;
    // K comes back column by column like X: the three x means, then the three y means.
    ASSERT_EQ(voxel_downsample(X.data(), 6, 2, 1.0, &K, &owner, &nearest), 3);
    // Cell (0, 0): rows 0, 2, 4, mean (0.25, 10.1666...); cell (1, 0): rows 1, 3; cell (3, 0): row 5.
    expect_bits(K, {0.25, 0x1.6p+0, 3.0, (10.0 + 10.5 + 10.0) / 3.0, 10.0, 10.0});
    // One entry a row, the number of its cell's keypoint. The empty cell (2, 0) takes no number,
    // so row 5 gets 2, not 3.
    EXPECT_EQ(owner, (std::vector<std::int64_t>{0, 1, 0, 1, 0, 2}));
    // Row 4 (0.25, 10) is nearest the first mean; rows 1 and 3 lie 0.125 either side of 1.375: the lower row.
    EXPECT_EQ(nearest, (std::vector<std::int64_t>{4, 1, 5}));
}

TEST(VoxelDownsample, EmptyAndOneRow)
{
    std::vector<double> K;
    std::vector<std::int64_t> owner, nearest;
    EXPECT_EQ(voxel_downsample(nullptr, 0, 3, 1.0, &K, &owner, &nearest), 0);
    EXPECT_TRUE(K.empty() && owner.empty() && nearest.empty());
    // 1e300 / 1e-300 overflows, but a single row is its own low corner: the offsets are 0 and so
    // is the cell. The mean of one row must be that row bit for bit.
    const double one[3] = {1e300, -1e300, 5.0};
    ASSERT_EQ(voxel_downsample(one, 1, 3, 1e-300, &K, &owner, &nearest), 1);
    expect_bits(K, {1e300, -1e300, 5.0});
    EXPECT_EQ(nearest, std::vector<std::int64_t>{0});
}

TEST(VoxelDownsample, OwnersCellsAndNearestRowsMatchTheirDefinitions)
{
    for (int d = 1; d <= 3; ++d) {
        for (double offset : {0.0, 1e7}) {
            // A seed of its own for each case: 10 and 11 for d = 1, up to 30 and 31 for d = 3.
            std::mt19937 rng(static_cast<unsigned>(d * 10 + (offset > 0)));
            std::uniform_real_distribution<double> u(0.0, 1.0);
            const std::int64_t n = 3000;
            const double voxel = 0.1;
            std::vector<double> X(static_cast<std::size_t>(n * d));
            // Multiples of 1/64 stay exact even beside 1e7, and so do their sums over 3000 rows.
            // The order of addition therefore cannot change a mean; only its division rounds.
            for (double& x : X) x = offset + std::floor(u(rng) * 40.0) / 64.0;  // many exact ties
            std::vector<double> K;
            std::vector<std::int64_t> owner, nearest;
            const std::int64_t m = voxel_downsample(X.data(), n, d, voxel, &K, &owner, &nearest);
            // The low corner is found again here, apart from the code under test, so that the
            // cells below follow from the definition alone.
            double low[3];
            for (int k = 0; k < d; ++k) {
                low[k] = X[k * n];
                for (std::int64_t i = 0; i < n; ++i) low[k] = std::min(low[k], X[i + k * n]);
            }
            std::map<std::vector<double>, std::int64_t> cell_of_keypoint;
            std::vector<std::int64_t> first(static_cast<std::size_t>(m), -1);
            std::vector<std::vector<double>> sum(static_cast<std::size_t>(m), std::vector<double>(d, 0.0));
            std::vector<double> count(static_cast<std::size_t>(m), 0.0);
            for (std::int64_t i = 0; i < n; ++i) {
                const std::int64_t j = owner[static_cast<std::size_t>(i)];
                // Fatal, since j indexes first, sum and count below.
                ASSERT_TRUE(j >= 0 && j < m);
                std::vector<double> cell(static_cast<std::size_t>(d));
                for (int k = 0; k < d; ++k) cell[k] = std::floor((X[i + k * n] - low[k]) / voxel);
                // emplace keeps an entry that is already there, so placed.first->second is the
                // keypoint recorded with the cell's first row. A new cell makes the map one
                // larger, and its keypoint must be that size less one.
                const auto placed = cell_of_keypoint.emplace(cell, j);
                EXPECT_EQ(placed.first->second, j) << "one cell, one keypoint";
                if (first[j] < 0) {
                    // Keypoints numbered by their first row.
                    EXPECT_EQ(j, static_cast<std::int64_t>(cell_of_keypoint.size()) - 1);
                    first[j] = i;
                }
                for (int k = 0; k < d; ++k) sum[j][k] += X[i + k * n];
                count[j] += 1.0;
            }
            // A different count would mean two cells sharing a keypoint or a keypoint without a
            // cell.
            EXPECT_EQ(static_cast<std::int64_t>(cell_of_keypoint.size()), m);
            for (std::int64_t j = 0; j < m; ++j) {
                for (int k = 0; k < d; ++k)
                    EXPECT_EQ(test_bits::bits(K[j + k * m]), test_bits::bits(sum[j][k] / count[j]));
                const std::int64_t r = nearest[static_cast<std::size_t>(j)];
                ASSERT_EQ(owner[static_cast<std::size_t>(r)], j);
                // The strides n and m step from one coordinate to the next in the column-major X
                // and K.
                const double e = point_distance(X.data() + r, n, K.data() + j, m, d);
                for (std::int64_t i = 0; i < n; ++i) {
                    if (owner[static_cast<std::size_t>(i)] != j) continue;
                    const double f = point_distance(X.data() + i, n, K.data() + j, m, d);
                    // Both distances come from the same function on the same keypoint, so equal
                    // rows compare exactly equal and a tie must have gone to the lowest row.
                    EXPECT_TRUE(f > e || (f == e && i >= r)) << "row " << i << " of keypoint " << j;
                }
            }
        }
    }
}

}  // namespace
