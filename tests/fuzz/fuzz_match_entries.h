// Plausible arguments shared by the fuzzers of the matching layer's
// entries: matrices of fuzzed values and lists of in-range sample numbers.
#pragma once

#include <cstddef>
#include <vector>

#include "fuzz_entry.h"

// A rows-by-cols double matrix of fuzzed values.
inline mxArray* fuzz_values(fuzz_input& in, std::size_t rows, std::size_t cols)
{
    std::vector<double> v(rows * cols);
    for (double& e : v) e = in.value();
    return make_doubles(rows, cols, v);
}

// A 2-by-count list of 1-based (scene, model) numbers of nS and nM samples,
// now and then one past the end.
inline mxArray* fuzz_candidates(fuzz_input& in, std::size_t count, std::size_t nS, std::size_t nM)
{
    std::vector<double> v;
    for (std::size_t k = 0; k < count; ++k) {
        v.push_back(static_cast<double>(in.below(static_cast<std::uint32_t>(nS + 1)) + 1));
        v.push_back(static_cast<double>(in.below(static_cast<std::uint32_t>(nM + 1)) + 1));
    }
    return make_doubles(2, count, v);
}
