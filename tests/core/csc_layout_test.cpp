// The compressed-column route into the sparse layout: check_csc finds the
// first fault of a malformed matrix without reading past its arrays, for
// signed and unsigned index types, and csc_payoff_layout of a matrix gives
// bit for bit the layout dense_payoff_layout gives of the same matrix full.
#include <gtest/gtest.h>

#include "bits.h"
#include "layout_vectors.h"

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "sparse/csc_layout.h"
#include "sparse/dense_layout.h"

namespace {

using test_bits::bits;
using test_bits::inf;
using test_bits::nan;
using test_layout::layout;
using test_layout::make_vectors;
using test_layout::decline;
using test_layout::expect_same;

// A matrix in compressed-column form, its indices as given (negative ones
// included): each index type gets them converted, -1 becoming its largest
// value when unsigned.
struct csc_case {
    const char* name;
    std::int64_t n;
    std::vector<long long> colptr;  // n + 1 positions
    std::vector<long long> rowidx;  // `stored` rows, the arrays' whole length
    csc_fault fault;
};

// Every fault is found the same way whatever the index type: a -1 read as
// unsigned is too large where the signed -1 is negative.
const std::vector<csc_case> csc_cases = {
    {"no columns", 0, {0}, {}, csc_fault::none},
    {"empty columns", 3, {0, 0, 0, 0}, {}, csc_fault::none},
    {"rows unsorted, an empty column, room to spare", 3, {0, 2, 2, 3}, {2, 0, 1, 9}, csc_fault::none},
    {"rows past colptr[n] are not read", 1, {0, 1}, {0, 99, -1}, csc_fault::none},
    {"colptr[0] not zero", 1, {1, 1}, {0}, csc_fault::first_not_zero},
    {"colptr[0] = -1", 1, {-1, 0}, {0}, csc_fault::first_not_zero},
    {"colptr[0] before a decrease", 2, {1, 0, 0}, {}, csc_fault::first_not_zero},
    {"decreasing", 2, {0, 2, 1}, {0, 1}, csc_fault::decreasing},
    {"decreasing to -1", 2, {0, -1, 0}, {}, csc_fault::decreasing},
    {"decreasing in the last column", 3, {0, 1, 2, 1}, {0, 1}, csc_fault::decreasing},
    {"a decrease before arrays too short", 2, {0, 5, 4}, {0}, csc_fault::decreasing},
    {"arrays too short", 2, {0, 1, 3}, {0, 1}, csc_fault::short_arrays},
    {"arrays too short, their rows not read", 1, {0, 3}, {7, 7}, csc_fault::short_arrays},
    {"no arrays at all", 1, {0, 1}, {}, csc_fault::short_arrays},
    {"row n", 1, {0, 1}, {1}, csc_fault::row_out_of_range},
    {"row -1", 2, {0, 1, 2}, {0, -1}, csc_fault::row_out_of_range},
    {"row far out, last stored", 2, {0, 0, 3}, {1, 0, 1000}, csc_fault::row_out_of_range},
};

template <class Index>
class CheckCsc : public ::testing::Test {};

using index_types = ::testing::Types<std::int32_t, std::int64_t, std::uint32_t, std::uint64_t>;
// Each index type named by its C++ name in the test names.
struct index_type_names {
    template <class Index>
    static std::string GetName(int)
    {
        if (std::is_same<Index, std::int32_t>::value) return "int32";
        if (std::is_same<Index, std::int64_t>::value) return "int64";
        if (std::is_same<Index, std::uint32_t>::value) return "uint32";
        return "uint64";
    }
};
TYPED_TEST_SUITE(CheckCsc, index_types, index_type_names);

TYPED_TEST(CheckCsc, FindsTheFirstFaultInsideTheArrays)
{
    using Index = TypeParam;
    for (const csc_case& c : csc_cases) {
        SCOPED_TRACE(c.name);
        // Each array exactly as long as the case says, so that a read past
        // it is a read outside (caught by the sanitizer builds).
        std::vector<Index> colptr(c.colptr.size()), rowidx(c.rowidx.size());
        for (std::size_t k = 0; k < colptr.size(); ++k) colptr[k] = static_cast<Index>(c.colptr[k]);
        for (std::size_t k = 0; k < rowidx.size(); ++k) rowidx[k] = static_cast<Index>(c.rowidx[k]);
        const csc_fault found =
            check_csc(colptr.data(), rowidx.data(), c.n, static_cast<std::int64_t>(rowidx.size()));
        EXPECT_EQ(static_cast<int>(found), static_cast<int>(c.fault));
    }
}

// A random n-by-n matrix: mostly zeros, the rest spread around the
// thresholds, with NaN, -0.0, infinities, and some columns left empty.
std::vector<double> random_matrix(std::int32_t n, std::mt19937_64& rng)
{
    std::vector<double> S(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0);
    std::uniform_int_distribution<int> pick(0, 15);
    std::uniform_real_distribution<double> value(-1.5, 1.5);
    for (std::int32_t j = 0; j < n; ++j) {
        if (pick(rng) < 3) continue;  // an empty column
        for (std::int32_t i = 0; i < n; ++i) {
            double& v = S[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)];
            switch (pick(rng)) {
            case 0: v = nan; break;
            case 1: v = -0.0; break;
            case 2: v = pick(rng) < 8 ? inf : -inf; break;
            case 3: v = 0.5; break;  // exactly at a threshold
            case 4:
            case 5:
            case 6:
            case 7: v = value(rng); break;
            default: break;  // zero
            }
        }
    }
    return S;
}

// S in compressed-column form, rows ascending: every entry whose bits are
// not +0.0 is stored (-0.0 too), and some +0.0 entries as well, as SciPy
// may store them.
template <class Index>
void to_csc(const std::vector<double>& S, std::int32_t n, std::mt19937_64& rng, std::vector<Index>* colptr,
            std::vector<Index>* rowidx, std::vector<double>* vals)
{
    std::uniform_int_distribution<int> pick(0, 9);
    colptr->assign(1, 0);
    rowidx->clear();
    vals->clear();
    for (std::int32_t j = 0; j < n; ++j) {
        for (std::int32_t i = 0; i < n; ++i) {
            const double v = S[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)];
            if (bits(v) == 0 && pick(rng) != 0) continue;
            rowidx->push_back(static_cast<Index>(i));
            vals->push_back(v);
        }
        colptr->push_back(static_cast<Index>(rowidx->size()));
    }
}

template <class Index>
class CscPayoffLayout : public ::testing::Test {};

TYPED_TEST_SUITE(CscPayoffLayout, index_types, index_type_names);

TYPED_TEST(CscPayoffLayout, EqualsTheFullMatrixConversion)
{
    using Index = TypeParam;
    std::mt19937_64 rng(20261221);
    const double thresholds[] = {0.0, 0x1p-10, 0.5, 1.0, 1.25, inf, -1.0, nan};
    for (const std::int32_t n : {0, 1, 2, 7, 40, 129}) {
        const std::vector<double> S = random_matrix(n, rng);
        std::vector<Index> colptr, rowidx;
        std::vector<double> vals;
        to_csc(S, n, rng, &colptr, &rowidx, &vals);
        ASSERT_EQ(static_cast<int>(check_csc(colptr.data(), rowidx.data(), n, static_cast<std::int64_t>(vals.size()))),
                  static_cast<int>(csc_fault::none));
        for (const double threshold : thresholds) {
            SCOPED_TRACE("n = " + std::to_string(n) + ", threshold " + std::to_string(threshold));
            layout full;
            full.lookup.assign(static_cast<std::size_t>(n), -7);
            const sparse_build_result f = dense_payoff_layout(S.data(), n, threshold, {make_vectors, &full});
            layout csc;
            csc.lookup.assign(static_cast<std::size_t>(n), -7);
            const sparse_build_result c =
                csc_payoff_layout(colptr.data(), rowidx.data(), vals.data(), n, threshold, {make_vectors, &csc});
            ASSERT_EQ(static_cast<int>(f.status), static_cast<int>(sparse_build_status::done));
            ASSERT_EQ(static_cast<int>(c.status), static_cast<int>(sparse_build_status::done));
            EXPECT_EQ(c.entries, f.entries);
            EXPECT_EQ(csc.made, 1);
            expect_same(csc, full);
        }
    }
}

// Two columns of a 3-by-3 matrix, rows as stored: each column's kept
// entries in their stored order, -0.0 and values at the threshold left
// out, NaN kept; the empty middle column's lookup where the last starts.
TEST(CscPayoffLayout, WorkedExample)
{
    const std::int32_t colptr[] = {0, 3, 3, 6};
    const std::int32_t rowidx[] = {2, 0, 1, 0, 2, 1};
    const double vals[] = {0x1.8p-1, -0.0, -0x1p+0, nan, 0x1p-1, -inf};
    layout out;
    out.lookup.assign(3, -7);
    const sparse_build_result r = csc_payoff_layout(colptr, rowidx, vals, 3, 0x1p-1, {make_vectors, &out});
    ASSERT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::done));
    EXPECT_EQ(r.entries, 4);
    EXPECT_EQ(out.rows, (std::vector<std::int32_t>{2, 1, 0, 1}));
    EXPECT_EQ(out.cols, (std::vector<std::int32_t>{0, 0, 2, 2}));
    EXPECT_EQ(out.lookup, (std::vector<std::int32_t>{0, 2, 2}));
    const std::vector<double> expected = {0x1.8p-1, -0x1p+0, nan, -inf};
    ASSERT_EQ(out.vals.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(bits(out.vals[k]), bits(expected[k])) << k;
}

TEST(CscPayoffLayout, ASinkThatDeclinesGetsNothingWritten)
{
    const std::uint64_t colptr[] = {0, 2, 3};
    const std::uint64_t rowidx[] = {0, 1, 0};
    const double vals[] = {1.0, 0.0, 2.0};
    layout out;
    out.lookup.assign(2, -7);
    const sparse_build_result r = csc_payoff_layout(colptr, rowidx, vals, 2, 0.0, {decline, &out});
    EXPECT_EQ(static_cast<int>(r.status), static_cast<int>(sparse_build_status::declined));
    EXPECT_EQ(r.entries, 2);
    EXPECT_EQ(out.made, 1);
    EXPECT_EQ(out.lookup, (std::vector<std::int32_t>{-7, -7}));
}

}  // namespace
