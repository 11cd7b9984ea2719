// Reads fuzzer bytes as a stream of small integers and doubles. Past the
// end every read gives zero, so any input is a valid stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

struct fuzz_input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;

    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }

    // An integer in 0..limit-1.
    std::uint32_t below(std::uint32_t limit)
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | byte();
        return limit == 0 ? 0 : v % limit;
    }

    std::int32_t int32()
    {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | byte();
        return static_cast<std::int32_t>(v);
    }

    // A double: mostly small values of interest, sometimes any bit pattern
    // (NaN, infinities, subnormals, huge values).
    double value()
    {
        static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1e-300, 1e300,
                                         std::numeric_limits<double>::infinity(),
                                         -std::numeric_limits<double>::infinity(),
                                         std::numeric_limits<double>::quiet_NaN(), 2147483648.0,
                                         -2147483649.0, 3.7, -2.5, 1e10};
        const std::uint8_t kind = byte();
        if (kind < 96) return static_cast<double>(byte()) / 16.0;
        if (kind < 200) return special[kind % (sizeof special / sizeof special[0])];
        std::uint64_t b = 0;
        for (int k = 0; k < 8; ++k) b = (b << 8) | byte();
        double v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    }
};
