// Conversions of host values into the 32-bit integers the cores work with.
// Pure functions with no host header: used by the cores, the entry points,
// their tests and fuzzers.
#pragma once

#include <cstdint>

// A double truncated toward zero to a 32-bit signed integer (3.7 -> 3,
// -2.5 -> -2). NaN, infinities and values whose truncation falls outside
// the 32-bit range give INT32_MIN.
inline std::int32_t truncate_to_int32(double value)
{
    // Both bounds are exact doubles; the comparisons are false for NaN.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    return INT32_MIN;
}

// A host size (unsigned 64-bit) narrowed to its low 32 bits, read as signed.
inline std::int32_t narrow_to_int32(std::uint64_t size)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(size & 0xFFFFFFFFu));
}
