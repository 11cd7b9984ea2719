// Bit-level comparison of doubles for tests: -0.0, +0.0 and NaN are told
// apart, and failures print hex floats.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstring>
#include <string>
#include <limits>
#include <vector>

namespace test_bits {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

inline std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline void expect_bits(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_EQ(bits(actual[k]), bits(expected[k]))
            << "element " << k << ": " << std::hexfloat << actual[k] << " vs " << expected[k];
    }
}

// A parameterized test's name from a case's description: letters and
// digits kept, everything else '_'.
struct case_name {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    }
};

}  // namespace test_bits

using test_bits::bits;
using test_bits::case_name;
using test_bits::expect_bits;
