// Fuzzes run_dense_dynamics with any population and payoff values
// (non-finite included: the solver ends its loop when no strategy
// qualifies). Checks the step count, the population (no negative share,
// normalized when finite) and that the error agrees with how the loop ended.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dense/dense_dynamics.h"
#include "fuzz_input.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool all_finite(const std::vector<double>& v)
{
    for (const double e : v) {
        if (!std::isfinite(e)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    const std::int32_t n = static_cast<std::int32_t>(in.below(48));
    const double toll = in.value();
    const std::int32_t max_iters = static_cast<std::int32_t>(in.below(400)) - 8;
    const bool symmetric = in.byte() & 1;
    std::vector<double> A(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int32_t k = symmetric ? i : 0; k < n; ++k) {
            const double v = in.value();
            A[static_cast<std::size_t>(i * n + k)] = v;
            if (symmetric) A[static_cast<std::size_t>(k * n + i)] = v;
        }
    }
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) v = in.value();
    bool positive = false;
    for (const double v : x) positive = positive || v > 0.0;
    const bool finite_input = all_finite(A) && all_finite(x);

    double iters = -1;
    double err = -1;
    run_dense_dynamics(A.data(), x.data(), n, toll, max_iters, &iters, &err);

    const double cap = max_iters > 0 ? max_iters : 0;
    if (!(iters >= 0 && iters <= cap) || iters != static_cast<std::int32_t>(iters)) __builtin_trap();
    if (max_iters <= 0 && (iters != 0 || !same_bits(err, DBL_MAX))) __builtin_trap();
    // A loop that ended before its cap either met the stop test or found no
    // strategy, which needs a non-finite value (in the input, or from sums
    // that overflow, which leave a NaN error), no positive share or n = 0.
    if (max_iters > 0 && iters < cap && !(toll * toll > err) && std::isfinite(err) && finite_input && positive &&
        n > 0) {
        __builtin_trap();
    }
    // Renormalization leaves no negative share, and shares that sum to 1
    // when they are finite and not all zero.
    double sum = 0.0;
    for (const double v : x) {
        if (v < 0.0) __builtin_trap();
        sum = sum + v;
    }
    if (all_finite(x) && sum > 0.0 && std::fabs(sum - 1.0) > 1e-9) __builtin_trap();
    return 0;
}
