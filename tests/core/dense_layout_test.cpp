// dense_payoff_layout on plain arrays: the layout sparse_payoff_layout
// makes of a full S (find's entries, those NaN or above threshold in
// magnitude, column by column), bit for bit, for every thread count.
#include <gtest/gtest.h>

#include "bits.h"
#include "layout_vectors.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "sparse/dense_layout.h"

namespace {

using test_bits::bits;
using test_bits::inf;
using test_bits::nan;
using test_layout::layout;
using test_layout::make_vectors;
using test_layout::expect_same;

// What find(S) lists, kept as sparse_payoff_layout keeps it.
layout reference(const std::vector<double>& S, std::int32_t n, double threshold)
{
    layout out;
    for (std::int32_t j = 0; j < n; ++j) {
        // Each column records how many entries were stored before it, so a column with none gets
        // the same start as the next one. There are n starts and no closing total.
        out.lookup.push_back(static_cast<std::int32_t>(out.vals.size()));
        for (std::int32_t i = 0; i < n; ++i) {
            const double v = S[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * n];
            // Both 0.0 and -0.0 compare equal to zero and are left out, while NaN compares unequal
            // and goes on to the next test.
            if (v == 0.0) continue;
            // NaN needs its own test because any comparison with it is false. The bound is strict:
            // a value equal to the threshold is dropped.
            if (std::isnan(v) || std::fabs(v) > threshold) {
                out.rows.push_back(i);
                out.cols.push_back(j);
                out.vals.push_back(v);
            }
        }
    }
    return out;
}

layout converted(const std::vector<double>& S, std::int32_t n, double threshold, int threads)
{
    layout out;
    // No column start is negative, so a -7 that survives the call shows up as a mismatch with the
    // reference.
    out.lookup.assign(static_cast<std::size_t>(n), -7);
    const sparse_build_result r = dense_payoff_layout(S.data(), n, threshold, {make_vectors, &out}, threads);
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::done));
    EXPECT_EQ(r.entries, static_cast<std::int64_t>(out.vals.size()));
    return out;
}

// The layout of the column-major S, read from its row-major copy.
layout converted_row_major(const std::vector<double>& S, std::int32_t n, double threshold, int threads)
{
    std::vector<double> T(S.size());
    const std::size_t width = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < width; ++i) {
        // The element keeps its row and column and only its place changes: with width 3, row 0 of
        // column 2 sits at S[6] and goes to T[2].
        for (std::size_t j = 0; j < width; ++j) T[i * width + j] = S[i + j * width];
    }
    layout out;
    out.lookup.assign(width, -7);
    const sparse_build_result r =
        dense_payoff_layout_row_major(T.data(), n, threshold, {make_vectors, &out}, threads);
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::done));
    EXPECT_EQ(r.entries, static_cast<std::int64_t>(out.vals.size()));
    return out;
}

// An n-by-n column-major matrix of zeros, signed zeros, NaN, infinities
// and values in (-1, 1), not symmetric.
std::vector<double> mixed_matrix(std::int32_t n, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> S(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (double& v : S) {
        // One draw picks the kind through rising cuts: 0.34 fails r < 0.33 and passes r < 0.35,
        // giving NaN. From 0.39 up, a second draw gives the value, so about 61 percent of the
        // elements are ordinary numbers.
        const double r = unit(rng);
        v = r < 0.3 ? 0.0 : r < 0.33 ? -0.0 : r < 0.35 ? nan : r < 0.37 ? inf : r < 0.39 ? -inf
            : 2 * unit(rng) - 1;
    }
    return S;
}

TEST(DenseLayout, EqualsFindsEntriesForEveryThreadCount)
{
    // units_per_thread is a global that other tests also run under, so its value is kept here and
    // put back at the end.
    const std::int64_t saved = units_per_thread;
    units_per_thread = 1;  // small matrices split over threads too
    std::mt19937_64 rng(5);
    // Sizes 0, 1, 2 and 7 have fewer columns than the largest thread count, 8, and size 0 has
    // nothing to share out at all.
    for (const std::int32_t n : {0, 1, 2, 7, 33, 130}) {
        const std::vector<double> S = mixed_matrix(n, rng);
        // The finite values lie in [-1, 1), so threshold 1.0 leaves just NaN and the infinities,
        // and threshold inf leaves just NaN, as inf > inf is false.
        for (const double threshold : {0.0, 5e-324, 0.25, 0.5, 1.0, inf}) {
            const layout want = reference(S, n, threshold);
            for (const int threads : {1, 2, 3, 8}) {
                SCOPED_TRACE("n " + std::to_string(n) + ", threshold " + std::to_string(threshold) + ", threads " +
                             std::to_string(threads));
                expect_same(converted(S, n, threshold, threads), want);
                expect_same(converted_row_major(S, n, threshold, threads), want);
            }
        }
    }
    units_per_thread = saved;
}

TEST(DenseLayout, RowMajorReadSplitIntoRunsOfRows)
{
    // 1500 rows over 3 threads: each column's entries come from three
    // runs of rows, written by three workers, and still ascend.
    std::mt19937_64 rng(6);
    // Unlike the test above, this one leaves units_per_thread alone and relies on the matrix's
    // 2,250,000 elements for its size.
    const std::int32_t n = 1500;
    const std::vector<double> S = mixed_matrix(n, rng);
    for (const double threshold : {0.0, 0.5}) {
        const layout want = reference(S, n, threshold);
        for (const int threads : {1, 3}) {
            SCOPED_TRACE("threshold " + std::to_string(threshold) + ", threads " + std::to_string(threads));
            expect_same(converted_row_major(S, n, threshold, threads), want);
        }
    }
}

TEST(DenseLayout, WorkedExample)
{
    // Threshold 1 drops the ones. Column 0 keeps 2 and column 1 keeps 3, both in row 2; column 2
    // keeps 2 and 3 in rows 0 and 1. The columns therefore start at 0, 1 and 2.
    const std::vector<double> S = {0, 1, 2, 1, 0, 3, 2, 3, 0};
    const layout got = converted(S, 3, 1, 1);
    EXPECT_EQ(got.rows, (std::vector<std::int32_t>{2, 2, 0, 1}));
    EXPECT_EQ(got.cols, (std::vector<std::int32_t>{0, 1, 2, 2}));
    EXPECT_EQ(got.lookup, (std::vector<std::int32_t>{0, 1, 2}));
    test_bits::expect_bits(got.vals, {2, 3, 2, 3});
}

TEST(DenseLayout, ASinkThatDeclinesGetsNothingWritten)
{
    const std::vector<double> S = {0, 1, 1, 0};
    // The sink refuses without setting any of the output pointers, so the call has nowhere to
    // write.
    const sparse_layout_sink decline{
        [](void*, std::int64_t, std::int32_t**, std::int32_t**, double**, std::int32_t**) { return false; }, nullptr};
    for (const bool row_major : {false, true}) {
        const sparse_build_result r = row_major ? dense_payoff_layout_row_major(S.data(), 2, 0, decline, 2)
                                                : dense_payoff_layout(S.data(), 2, 0, decline, 2);
        EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::declined));
        // The count is reported even on refusal: both ones exceed threshold 0, and the sink is
        // told the number before it answers.
        EXPECT_EQ(r.entries, 2);
    }
}

TEST(DenseLayout, APollThatSaysStopEndsTheRowMajorRead)
{
    // Every element would be an entry at threshold 0, so empty outputs below can only come from
    // the stop.
    const std::vector<double> S(64 * 64, 1.0);
    for (const int threads : {1, 2}) {
        // Each thread count gets a fresh poll, since a stopped run leaves the flag set.
        stop_poll poll{[](void*) { return true; }, nullptr, false};
        layout out;
        out.lookup.assign(64, -7);
        const sparse_build_result r =
            dense_payoff_layout_row_major(S.data(), 64, 0, {make_vectors, &out}, threads, &poll);
        EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::stopped));
        EXPECT_TRUE(poll.stopped);
        EXPECT_TRUE(out.vals.empty());  // stopped before the outputs were asked for
    }
}

}  // namespace
