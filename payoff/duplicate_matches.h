// Duplicate candidate matches: two matches that name the same scene and
// the same model sample (sample numbers truncated toward zero, as the
// payoff builders read them). Both then get the same payoffs against every
// other match, so a group that selects one can hold both.
#pragma once

#include <cstdint>

struct duplicate_matches {
    std::int64_t count;    // matches that repeat an earlier one
    std::int32_t first;    // of the earliest repeat (0-based): the match it repeats,
    std::int32_t repeat;   // the repeating match, and their samples
    std::int32_t scene;    // (the truncated sample numbers, as given);
    std::int32_t model;    // all -1 when count is 0
    bool checked;          // false when its work space did not fit in memory
};

// Finds the duplicates among the N matches of candidate_matches (2*N
// doubles, match k's scene number at [2k] and model number at [2k + 1]).
// Sorts one 16-byte key per match: O(N log N) time, 16N bytes. Any sample
// numbers; never throws.
duplicate_matches find_duplicate_matches(const double* candidate_matches, std::int32_t N);
