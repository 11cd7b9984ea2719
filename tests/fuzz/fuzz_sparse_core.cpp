// Fuzzes run_sparse_dynamics on well-formed layouts of any size, pattern,
// run order and values (NaN and infinities included: the solver ends its
// loop when no strategy qualifies), from every start vertex. The arrays are
// exactly as long as the layout, so any read past them is reported.
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_layout.h"
#include "sparse/sparse_dynamics.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    const std::int32_t n = 1 + static_cast<std::int32_t>(in.below(24));
    const std::int32_t b = static_cast<std::int32_t>(in.below(static_cast<std::uint32_t>(n)));
    const double toll = in.value();
    const std::int32_t max_iters = static_cast<std::int32_t>(in.below(400)) - 8;
    const fuzz_layout A = fuzz_make_layout(in, n);
    // Exact-length copies: no spare capacity for a stray read to hide in.
    const std::vector<std::int32_t> rows(A.rows.begin(), A.rows.end());
    const std::vector<std::int32_t> cols(A.cols.begin(), A.cols.end());
    const std::vector<double> vals(A.vals.begin(), A.vals.end());
    const std::vector<std::int32_t> lookup(A.lookup.begin(), A.lookup.end());
    const std::int32_t nnz = static_cast<std::int32_t>(rows.size());

    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    x[static_cast<std::size_t>(b)] = 1.0;
    const std::vector<double> start = x;
    double iters = -1;
    double err = -1;
    const double untouched = -12345.0;
    double energy = untouched;
    run_sparse_dynamics(rows.data(), cols.data(), vals.data(), lookup.data(), b, x.data(), n, nnz, toll,
                        max_iters, &iters, &err, &energy);

    if (!(iters >= 0 && iters <= (max_iters > 0 ? max_iters : 0)) || iters != static_cast<std::int32_t>(iters)) {
        __builtin_trap();
    }
    if (max_iters <= 0) {
        // No pass: the vertex, DBL_MAX and energy as it was.
        if (iters != 0 || !same_bits(err, DBL_MAX) || !same_bits(energy, untouched)) __builtin_trap();
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (!same_bits(x[k], start[k])) __builtin_trap();
        }
    } else if (same_bits(energy, untouched)) {
        __builtin_trap();  // at least one pass ran, and every pass writes energy
    }
    // Renormalization keeps every share non-negative (or NaN when no share is left).
    for (const double v : x) {
        if (v < 0.0) __builtin_trap();
    }
    return 0;
}
