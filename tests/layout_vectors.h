// A sparse payoff layout held in vectors, for the core tests of the layout
// builders and conversions: the sink they write into, and a bit-for-bit
// comparison of two layouts.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ios>
#include <vector>

#include "bits.h"
#include "common/layout_sink.h"

namespace test_layout {

struct layout {
    std::vector<std::int32_t> rows, cols, lookup;  // lookup sized by the caller, one per column
    std::vector<double> vals;
    int made = 0;  // times the sink was asked
};

// The sink: sizes the arrays (filled with markers that a missed write
// shows) and hands them out.
inline bool make_vectors(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols,
                         double** vals, std::int32_t** lookup)
{
    layout& out = *static_cast<layout*>(context);
    ++out.made;
    out.rows.assign(static_cast<std::size_t>(nnz), -7);
    out.cols.assign(static_cast<std::size_t>(nnz), -7);
    out.vals.assign(static_cast<std::size_t>(nnz), -0x1.badp+999);
    *rows = out.rows.data();
    *cols = out.cols.data();
    *vals = out.vals.data();
    *lookup = out.lookup.data();
    return true;
}

// A sink that declines every layout.
inline bool decline(void* context, std::int64_t, std::int32_t**, std::int32_t**, double**, std::int32_t**)
{
    ++static_cast<layout*>(context)->made;
    return false;
}

// The same entries, lookup and value bits.
inline void expect_same(const layout& got, const layout& want)
{
    EXPECT_EQ(got.rows, want.rows);
    EXPECT_EQ(got.cols, want.cols);
    EXPECT_EQ(got.lookup, want.lookup);
    ASSERT_EQ(got.vals.size(), want.vals.size());
    for (std::size_t k = 0; k < got.vals.size(); ++k) {
        ASSERT_EQ(test_bits::bits(got.vals[k]), test_bits::bits(want.vals[k]))
            << "entry " << k << ": " << std::hexfloat << got.vals[k] << " vs " << want.vals[k];
    }
}

}  // namespace test_layout
