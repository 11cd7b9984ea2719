// Fuzzes run_dense_dynamics with any population and payoff values
// (non-finite included: the solver ends its loop when no strategy qualifies).
#include <cstdint>
#include <vector>

#include "dense/dense_dynamics.h"
#include "fuzz_input.h"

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
    double iters = -1;
    double err = -1;
    run_dense_dynamics(A.data(), x.data(), n, toll, max_iters, &iters, &err);
    if (iters < 0 || iters > (max_iters > 0 ? max_iters : 0)) __builtin_trap();
    return 0;
}
