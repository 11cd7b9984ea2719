// What every host checks of a list of candidate matches before a payoff
// builder reads distances through it, written once. The hosts word the
// finding in their own index base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/convert.h"

// The first match (in order, its scene sample before its model sample)
// whose 1-based sample number does not truncate into 1..count.
struct sample_fault {
    bool found;           // false when every sample number names a sample
    std::int32_t match;   // 0-based match
    int side;             // 0: the scene sample, 1: the model sample
    double number;        // the number as given
    std::int32_t count;   // the samples of that shape (nS or nM)
};

// Takes N matches as 1-based numbers, scene then model for each match.
inline sample_fault find_sample_fault(const double* matches, std::int32_t N, std::int32_t nS, std::int32_t nM)
{
    for (std::int32_t k = 0; k < N; ++k) {
        for (int side = 0; side < 2; ++side) {
            const double number = matches[2 * static_cast<std::ptrdiff_t>(k) + side];
            const std::int32_t count = side == 0 ? nS : nM;
            const std::int32_t sample = truncate_to_int32(number);
            if (!(sample >= 1 && sample <= count)) return {true, k, side, number, count};
        }
    }
    return {false, 0, 0, 0.0, 0};
}
