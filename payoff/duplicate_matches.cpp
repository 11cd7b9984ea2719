#include "payoff/duplicate_matches.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "common/convert.h"

namespace {

// A match's sample pair and its position; sorted by pair, then position.
struct match_key {
    std::uint64_t pair;
    std::int32_t index;
    bool operator<(const match_key& other) const
    {
        return pair != other.pair ? pair < other.pair : index < other.index;
    }
};

std::uint64_t pair_of(std::int32_t scene, std::int32_t model)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(scene)) << 32) |
           static_cast<std::uint32_t>(model);
}

}  // namespace

duplicate_matches find_duplicate_matches(const double* candidate_matches, std::int32_t N)
{
    duplicate_matches found{0, -1, -1, -1, -1, true};
    if (N < 2) return found;
    std::vector<match_key> keys;
    try {
        keys.resize(static_cast<std::size_t>(N));
    } catch (const std::bad_alloc&) {
        found.checked = false;
        return found;
    }
    for (std::int32_t k = 0; k < N; ++k) {
        const std::ptrdiff_t at = 2 * static_cast<std::ptrdiff_t>(k);
        keys[static_cast<std::size_t>(k)] = {
            pair_of(truncate_to_int32(candidate_matches[at]), truncate_to_int32(candidate_matches[at + 1])), k};
    }
    std::sort(keys.begin(), keys.end());
    // Within a run of equal pairs the positions ascend: every key after the
    // run's first is a repeat, and the run's second is its earliest one.
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].pair != keys[k - 1].pair) continue;
        ++found.count;
        const bool second_of_run = k < 2 || keys[k - 2].pair != keys[k].pair;
        if (second_of_run && (found.repeat < 0 || keys[k].index < found.repeat)) {
            found.first = keys[k - 1].index;
            found.repeat = keys[k].index;
            found.scene = static_cast<std::int32_t>(keys[k].pair >> 32);
            found.model = static_cast<std::int32_t>(keys[k].pair & 0xFFFFFFFFu);
        }
    }
    return found;
}
