// Conversions of host values to 32-bit integers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/convert.h"

// The range is judged after truncation: 2147483647.9 still gives INT32_MAX, while 2147483648.0 is
// out of range. INT32_MIN is therefore ambiguous, being both the sentinel and the proper result
// for -2147483648.9.
TEST(TruncateToInt32, TowardZeroAndSentinel)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {3.7, 3}, {-2.5, -2}, {2.9, 2}, {-0.5, 0}, {0.0, 0}, {-0.0, 0},
        {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {-2147483648.0, INT32_MIN},
        {-2147483648.9, INT32_MIN}, {2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN},
        {1e10, INT32_MIN}, {-1e10, INT32_MIN}, {inf, INT32_MIN}, {-inf, INT32_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT32_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_to_int32(c.in), c.out) << c.in;
}

TEST(NarrowToInt32, LowThirtyTwoBits)
{
    EXPECT_EQ(narrow_to_int32(0), 0);
    EXPECT_EQ(narrow_to_int32(46340), 46340);
    EXPECT_EQ(narrow_to_int32(0x7FFFFFFFull), INT32_MAX);
    EXPECT_EQ(narrow_to_int32(0x80000000ull), INT32_MIN);
    // Bit 31 becomes the sign, so 32 set bits read as -1.
    EXPECT_EQ(narrow_to_int32(0xFFFFFFFFull), -1);
    // 2^32 + 2 loses its upper half and leaves 2; nothing saturates or signals the loss.
    EXPECT_EQ(narrow_to_int32(0x100000002ull), 2);
}
