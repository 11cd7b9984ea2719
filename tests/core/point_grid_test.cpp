// The neighbour grid's radius queries against every row's point_distance:
// on lattices whose rows lie exactly on cell borders and exactly at the
// radius, far from the origin and at extreme scales, with cells smaller and
// larger than the radius; on points of any number of coordinates and with
// a stray row far away; the spacing unmoved by strays, outliers and
// (near-)duplicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "common/point_distance.h"
#include "geometry/point_grid.h"
#include "geometry/spacing.h"

namespace {

constexpr std::int64_t lattice_rows = 7 * 7 * 3;

// A 7-by-7-by-3 lattice of spacing f, shifted by c * f (column-major).
std::vector<double> lattice(double f, double c)
{
    const std::int64_t n = lattice_rows;
    std::vector<double> X(3 * n);
    std::int64_t r = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            for (int k = 0; k < 3; ++k, ++r) {
                X[r] = (c + i) * f;
                X[r + n] = (c + j) * f;
                X[r + 2 * n] = (c + k) * f;
            }
    return X;
}

// Calls check(f, c, cell, X, grid) for the lattice of every scale f and
// shift c below, in a grid of each cell side (times f).
template <class Check>
void on_lattice_grids(std::initializer_list<double> cells, Check check)
{
    for (double f : {1e-150, 0.1, 1.0, 1e150}) {
        for (double c : {0.0, 1e6, -3.5}) {
            const std::vector<double> X = lattice(f, c);
            for (double cell : cells) {
                const point_grid grid(X.data(), lattice_rows, 3, cell * f);
                check(f, c, cell, X, grid);
            }
        }
    }
}

TEST(PointGridWithin, FindsEveryRowWithinTheRadius)
{
    const double radii[] = {1.0, 0.5, 2.0, 1.5, 0.999999999999};
    const std::int64_t n = lattice_rows;
    on_lattice_grids({1.0, 0.5, 3.0}, [&](double f, double c, double cell, const std::vector<double>& X,
                                           const point_grid& grid) {
        for (double radius : radii) {
            for (std::int64_t q = 0; q < n; q += 5) {
                std::vector<std::int64_t> found, expected;
                grid.within(X.data() + q, n, radius * f, &found);
                for (std::int64_t s = 0; s < n; ++s)
                    if (row_distance(X.data(), n, 3, q, s) <= radius * f) expected.push_back(s);
                ASSERT_EQ(found, expected) << "scale " << f << " offset " << c << " cell " << cell << " radius "
                                           << radius << " row " << q;
            }
        }
    });
}

TEST(PointGridNearest, TheNearestRowOfEveryScanTiesIncluded)
{
    // Lattice rows lie on cell borders, and queries halfway between rows
    // are equally near several: the lowest row must win wherever cells are
    // passed over, at every scale, far from the origin, with cells smaller
    // and larger than the spacing, within a reach and beyond a distance.
    const double reaches[] = {HUGE_VAL, 0.5, 0.70710678118654757, 1.0};
    const std::int64_t n = lattice_rows;
    on_lattice_grids({1.0, 0.5, 3.0, 0.3}, [&](double f, double c, double cell, const std::vector<double>& X,
                                                const point_grid& grid) {
        for (std::int64_t q = 0; q < n; q += 4) {
            for (double shift : {0.0, 0.5, -0.5, 2.5}) {
                const double x[3] = {X[q] + shift * f, X[q + n] + 0.5 * shift * f, X[q + 2 * n]};
                for (double reach : reaches) {
                    for (double beyond : {-1.0, 0.0}) {
                        std::int64_t want = -1;
                        double best = 0.0;
                        for (std::int64_t s = 0; s < n; ++s) {
                            const double e = point_distance(x, 1, X.data() + s, n, 3);
                            if (!(e > beyond * f) || !(e <= reach * f)) continue;
                            if (want < 0 || e < best) {
                                want = s;
                                best = e;
                            }
                        }
                        double found = -1.0;
                        ASSERT_EQ(grid.nearest(x, 1, -1, false, &found, reach * f, beyond * f), want)
                            << "scale " << f << " offset " << c << " cell " << cell << " row " << q << " shift "
                            << shift << " reach " << reach << " beyond " << beyond;
                        if (want >= 0) {
                            ASSERT_EQ(found, best);
                        }
                    }
                }
            }
        }
    });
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

TEST(BulkSpan, TheRanksOfAFullRanking)
{
    // Columns long enough to be ranked from a sample: random, sorted,
    // reversed, a few values many times over, a stray tail and signed
    // zeros; each span is the one the two full rankings give.
    const std::int64_t n = 70001;
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::vector<double>> columns(6, std::vector<double>(static_cast<std::size_t>(n)));
    for (std::int64_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        columns[0][at] = u(rng);
        columns[1][at] = static_cast<double>(i) * 0.25;
        columns[2][at] = -static_cast<double>(i);
        columns[3][at] = static_cast<double>(i % 3);
        columns[4][at] = i % 97 == 0 ? 1e300 : u(rng);
        columns[5][at] = i % 2 == 0 ? -0.0 : (i % 5 == 0 ? 1.0 : 0.0);
    }
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::vector<double> v = columns[c];
        const std::int64_t cut = n / 64;
        std::nth_element(v.begin(), v.begin() + cut, v.end());
        const double lo = v[static_cast<std::size_t>(cut)];
        std::nth_element(v.begin(), v.begin() + (n - 1 - cut), v.end());
        const double expected = v[static_cast<std::size_t>(n - 1 - cut)] - lo;
        EXPECT_EQ(bulk_span(columns[c].data(), n, 0), expected) << "column " << c;
    }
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

// Rows of X (column-major n-by-d) against every row: the nearest other row
// at a positive distance and the rows within radius, by brute force.
void expect_brute_force(const point_grid& grid, const std::vector<double>& X, std::int64_t n, int d, double radius,
                        std::int64_t query, const char* label)
{
    double best = HUGE_VAL, found = 0.0;
    std::int64_t want = -1;
    std::vector<std::int64_t> near, got;
    for (std::int64_t j = 0; j < n; ++j) {
        const double e = row_distance(X.data(), n, d, query, j);
        if (j != query && e > 0.0 && e < best) {
            best = e;
            want = j;
        }
        if (e <= radius) near.push_back(j);
    }
    EXPECT_EQ(grid.nearest(X.data() + query, n, query, true, &found), want) << label << " row " << query;
    if (want >= 0) {
        EXPECT_EQ(found, best) << label << " row " << query;
    }
    grid.within(X.data() + query, n, radius, &got);
    EXPECT_EQ(got, near) << label << " row " << query;
}

std::vector<double> random_rows(std::int64_t n, int d, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> X(static_cast<std::size_t>(n * d));
    for (double& v : X) v = u(rng);
    return X;
}

// X with rows appended (each d coordinates).
std::vector<double> with_rows(const std::vector<double>& X, std::int64_t n, int d, const std::vector<double>& rows)
{
    const std::int64_t m = static_cast<std::int64_t>(rows.size()) / d;
    std::vector<double> Y(static_cast<std::size_t>((n + m) * d));
    for (int k = 0; k < d; ++k) {
        for (std::int64_t i = 0; i < n; ++i) Y[i + k * (n + m)] = X[i + k * n];
        for (std::int64_t i = 0; i < m; ++i) Y[n + i + k * (n + m)] = rows[i * d + k];
    }
    return Y;
}

TEST(PointGrid, AnyNumberOfCoordinates)
{
    // The cells span the first three coordinates; distances take all.
    for (int d : {1, 2, 3, 4, 7}) {
        const std::int64_t n = 300;
        const std::vector<double> X = random_rows(n, d, 7u + static_cast<unsigned>(d));
        const double cell = grid_cell_side(X.data(), n, d);
        EXPECT_GT(cell, 0.0);
        const point_grid grid(X.data(), n, d, cell);
        for (std::int64_t q = 0; q < n; q += 17) expect_brute_force(grid, X, n, d, 0.4, q, "d");
        EXPECT_GT(mean_spacing_of_points(X.data(), n, d), 0.0);
    }
}

TEST(PointGrid, AStrayRowFarAwayKeepsTheCellsAndTheAnswers)
{
    // 500 rows in the unit cube and one at 1e12 (or -1e12) along x: the
    // cell side follows the bulk, the grid keeps a window of cells about
    // it, and every query, the stray's own included, is answered exactly.
    const std::int64_t n = 500;
    const std::vector<double> X = random_rows(n, 3, 21);
    const double clean = grid_cell_side(X.data(), n, 3);
    for (double far : {1e12, -1e12, 1e300}) {
        const std::vector<double> Y = with_rows(X, n, 3, {far, 0.5, 0.5});
        const double cell = grid_cell_side(Y.data(), n + 1, 3);
        EXPECT_LT(std::fabs(cell / clean - 1.0), 0.05) << far;
        const point_grid grid(Y.data(), n + 1, 3, cell);
        for (std::int64_t q = 0; q <= n; q += 25) expect_brute_force(grid, Y, n + 1, 3, 0.2, q, "stray");
        expect_brute_force(grid, Y, n + 1, 3, 0.2, n, "the stray");
        const double beyond[3] = {-far, 0.5, 0.5};
        std::vector<std::int64_t> none;
        grid.within(beyond, 1, 0.2, &none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(MeanSpacingOfPoints, StraysOutliersDuplicatesAndNearDuplicatesLeaveItAlone)
{
    // A jittered 30-by-30 sheet; then with one stray row far away, 1 %
    // outliers in a box 20 times the sheet, every row twice, every row with
    // a twin 1e-9 away. Strays appended after the sheet leave its mean
    // bit for bit; the others within rounding or a share of a percent.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    const std::int64_t n = 900;
    std::vector<double> X(3 * n);
    for (std::int64_t i = 0; i < n; ++i) {
        X[i] = static_cast<double>(i % 30) + u(rng);
        X[i + n] = static_cast<double>(i / 30) + u(rng);
        X[i + 2 * n] = 0.1 * std::sin(X[i]);
    }
    const double h = mean_spacing_of_points(X.data(), n, 3);
    std::vector<double> outliers, twice, twins;
    std::uniform_real_distribution<double> box(-300.0, 300.0);
    for (int k = 0; k < 9 * 3; ++k) outliers.push_back(box(rng));
    for (std::int64_t i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            twice.push_back(X[i + k * n]);
            twins.push_back(X[i + k * n] + (k == 0 ? 1e-9 : 0.0));
        }
    }
    struct variant {
        const char* name;
        std::vector<double> rows;
        double tolerance;  // relative; 0: bit for bit
    };
    const variant variants[] = {{"stray 1e3 away", {1e3, 0, 0}, 0.0},
                                {"stray 1e6 away", {0, -1e6, 0}, 0.0},
                                {"1 % outliers", outliers, 0.01},
                                {"every row twice", twice, 1e-12},
                                {"every row with a twin 1e-9 away", twins, 1e-6}};
    for (const variant& v : variants) {
        const std::vector<double> Y = with_rows(X, n, 3, v.rows);
        const std::int64_t m = n + static_cast<std::int64_t>(v.rows.size()) / 3;
        const double got = mean_spacing_of_points(Y.data(), m, 3);
        if (v.tolerance == 0.0) {
            EXPECT_EQ(got, h) << v.name;
        } else {
            EXPECT_NEAR(got / h, 1.0, v.tolerance) << v.name;
        }
    }
    // Strays are told apart from the sheet's rows.
    const std::vector<double> Y = with_rows(X, n, 3, {1e3, 0, 0});
    const point_grid grid(Y.data(), n + 1, 3, grid_cell_side(Y.data(), n + 1, 3));
    const spacing_estimate e = estimate_spacing(Y.data(), n + 1, grid, n + 1);
    EXPECT_EQ(e.spacing, h);
    EXPECT_TRUE(is_stray_row(Y.data(), n + 1, grid, n, e));
    for (std::int64_t i = 0; i < n; i += 50) EXPECT_FALSE(is_stray_row(Y.data(), n + 1, grid, i, e));
    // The descriptors' rule leaves coincident rows out instead.
    const std::vector<double> pairs = {0, 0, 5, 5, 0, 0, 5, 5, 0, 0, 5, 5};
    EXPECT_TRUE(std::isnan(mean_spacing_of_points(pairs.data(), 4, 3, coincident_rows::left_out)));
    EXPECT_EQ(mean_spacing_of_points(pairs.data(), 4, 3), std::sqrt(75.0));
}

}  // namespace
