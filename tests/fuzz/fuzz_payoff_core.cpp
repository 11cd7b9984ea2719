// Fuzzes build_match_payoff with any number of matches, any in-range sample
// numbers (fractional ones included), and any distances and parameters
// (NaN and infinities included). Checks that every entry is written, that S
// is symmetric bit for bit with a +0.0 diagonal, that conflicting and
// filtered pairs hold +0.0, and that every other pair holds its kernel.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "payoff/match_payoff.h"

namespace {

std::uint64_t bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

const std::uint64_t unwritten = 0x7ff8dead0000beefu;  // a NaN no computation makes

// A sample number that truncates into 1..count: an integer, or one with a
// fractional part.
double sample_number(fuzz_input& in, std::int32_t count)
{
    const double whole = 1.0 + static_cast<double>(in.below(static_cast<std::uint32_t>(count)));
    const std::uint8_t fraction = in.byte();
    return fraction < 128 ? whole : whole + static_cast<double>(fraction - 128) / 128.0;
}

std::vector<double> distances(fuzz_input& in, std::int32_t count, bool symmetric)
{
    std::vector<double> d(static_cast<std::size_t>(count) * static_cast<std::size_t>(count));
    for (std::int32_t c = 0; c < count; ++c) {
        for (std::int32_t r = symmetric ? c : 0; r < count; ++r) {
            const double v = in.value();
            d[static_cast<std::size_t>(r + c * count)] = v;
            if (symmetric) d[static_cast<std::size_t>(c + r * count)] = v;
        }
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    const std::int32_t N = static_cast<std::int32_t>(in.below(40)) - 2;  // N <= 0 writes nothing
    const std::int32_t nS = 1 + static_cast<std::int32_t>(in.below(12));
    const std::int32_t nM = 1 + static_cast<std::int32_t>(in.below(12));
    const std::uint8_t kind = in.byte();
    const double sigma = in.value();
    const double min_dist = kind & 4 ? in.value() : 0.0;
    const std::size_t count = N > 0 ? static_cast<std::size_t>(N) : 0;
    std::vector<double> matches(2 * count);
    for (std::size_t k = 0; k < count; ++k) {
        matches[2 * k] = sample_number(in, nS);
        matches[2 * k + 1] = sample_number(in, nM);
    }
    const std::vector<double> DS = distances(in, nS, kind & 1);
    const std::vector<double> DM = distances(in, nM, kind & 2);
    std::vector<double> S(count * count);
    for (double& v : S) std::memcpy(&v, &unwritten, sizeof v);

    build_match_payoff(matches.data(), DS.data(), DM.data(), sigma, min_dist, N, nS, nM, S.data());

    for (std::size_t p = 0; p < count; ++p) {
        const std::size_t sp = static_cast<std::size_t>(matches[2 * p]) - 1;
        const std::size_t mp = static_cast<std::size_t>(matches[2 * p + 1]) - 1;
        if (bits(S[p + p * count]) != 0) __builtin_trap();
        for (std::size_t q = p + 1; q < count; ++q) {
            const std::size_t sq = static_cast<std::size_t>(matches[2 * q]) - 1;
            const std::size_t mq = static_cast<std::size_t>(matches[2 * q + 1]) - 1;
            double expected = 0.0;
            if (sp != sq && mp != mq) {
                const double dS = DS[sq + sp * static_cast<std::size_t>(nS)];
                const double dM = DM[mq + mp * static_cast<std::size_t>(nM)];
                if (!(min_dist > dS) && !(min_dist > dM)) {
                    const double d = dS - dM;
                    const double sq_d = d * d;
                    expected = std::exp(sq_d * -sigma);
                }
            }
            if (bits(S[p + q * count]) != bits(expected) || bits(S[q + p * count]) != bits(expected)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
