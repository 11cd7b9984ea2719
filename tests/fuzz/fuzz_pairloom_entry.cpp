// Fuzzes the pairloom entry point through the harness. Most calls start
// from a plausible one: a 2-by-N match list whose sample numbers name
// samples (now and then one is any double), square distance matrices of any values,
// descriptors of matching shapes and any class; then up to three arguments
// may be replaced by arbitrary ones. An accepted valid call must print the
// six report lines and return exactly the core's S.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_entry.h"
#include "common/convert.h"
#include "payoff/match_payoff.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

// A sample number that names one of count samples (count >= 1), sometimes
// with a fractional part.
double sample_number(fuzz_input& in, std::int32_t count)
{
    const double v = 1.0 + static_cast<double>(in.below(static_cast<std::uint32_t>(count)));
    const std::uint8_t fraction = in.byte();
    return fraction < 128 ? v : v + static_cast<double>(fraction - 128) / 128.0;
}

mxArray* values(fuzz_input& in, std::size_t rows, std::size_t cols)
{
    std::vector<double> v(rows * cols);
    for (double& e : v) e = in.value();
    return make_doubles(rows, cols, v);
}

// A descriptor array of the given shape: its data are never read, so any
// class will do.
mxArray* descriptors(fuzz_input& in, std::size_t rows, std::size_t cols)
{
    switch (in.byte() % 4) {
    case 0: return make_array(mxINT32_CLASS, rows, cols);
    case 1: return make_array(mxDOUBLE_CLASS, rows, cols, true, false);
    case 2: return make_array(mxCHAR_CLASS, rows, cols);
    default: return values(in, rows, cols);
    }
}

fuzz_plausible plausible(fuzz_input& in)
{
    const std::int32_t N = static_cast<std::int32_t>(in.below(9));
    // No samples: mostly when there are no matches (all zero bytes give
    // that call), rarely with matches, whose numbers then name nothing.
    const auto samples = [&in, N]() {
        const std::uint8_t none = in.byte();
        const bool empty = N == 0 ? none < 128 : none == 255;
        return empty ? 0 : 1 + static_cast<std::int32_t>(in.below(6));
    };
    const std::int32_t nS = samples();
    const std::int32_t nM = samples();
    const std::size_t D = in.below(4);
    fuzz_plausible p;
    p.valid = true;
    std::vector<double> matches(2 * static_cast<std::size_t>(N));
    for (std::int32_t k = 0; k < N; ++k) {
        matches[2 * static_cast<std::size_t>(k)] = nS > 0 ? sample_number(in, nS) : 1.0;
        matches[2 * static_cast<std::size_t>(k) + 1] = nM > 0 ? sample_number(in, nM) : 1.0;
    }
    // Now and then one sample number is any double: 0, negative, past the
    // count, NaN, +-Inf, beyond 32 bits, or still in range.
    if (N > 0 && in.byte() >= 224) matches[in.below(2 * static_cast<std::uint32_t>(N))] = in.value();
    for (std::int32_t k = 0; k < N; ++k) {
        const std::int32_t s = truncate_to_int32(matches[2 * static_cast<std::size_t>(k)]);
        const std::int32_t m = truncate_to_int32(matches[2 * static_cast<std::size_t>(k) + 1]);
        if (s < 1 || s > nS || m < 1 || m > nM) p.valid = false;
    }
    const std::size_t s = static_cast<std::size_t>(nS);
    const std::size_t m = static_cast<std::size_t>(nM);
    mxArray* DS = values(in, s, s);
    mxArray* DM = values(in, m, m);
    // sigma and min_dist: scalars, or longer rows of which the first counts.
    mxArray* sigma = values(in, 1, 1 + in.below(2));
    mxArray* min_dist = values(in, 1, 1 + in.below(2));
    p.args = {make_doubles(2, static_cast<std::size_t>(N), matches), DS, DM, sigma,
              descriptors(in, D, s), descriptors(in, D, m), min_dist};
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    std::size_t lines = 0;
    for (const char c : r.console) lines += c == '\n';
    if (lines != 6) __builtin_trap();
    const std::int32_t N = static_cast<std::int32_t>(cols_of(args[0]));
    const std::int32_t nS = static_cast<std::int32_t>(rows_of(args[1]));
    const std::int32_t nM = static_cast<std::int32_t>(rows_of(args[2]));
    std::vector<double> S(static_cast<std::size_t>(N) * static_cast<std::size_t>(N));
    build_match_payoff(mxGetPr(args[0]), mxGetPr(args[1]), mxGetPr(args[2]), mxGetPr(args[3])[0],
                       mxGetPr(args[6])[0], N, nS, nM, S.data());
    const mxArray* out = r.outputs.at(0);
    if (out == nullptr || rows_of(out) != S.size() / (N > 0 ? static_cast<std::size_t>(N) : 1) ||
        cols_of(out) != static_cast<std::size_t>(N)) {
        __builtin_trap();
    }
    const std::vector<double> got = values_of(out);
    if (got.size() != S.size() || (!S.empty() && std::memcmp(got.data(), S.data(), S.size() * sizeof(double)) != 0)) {
        __builtin_trap();
    }
}

const fuzz_plan plan = {7, 1, "pairloom:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
