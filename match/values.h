// The value types the registration's stages share: the two point clouds,
// and the one numbering of samples and candidates. Samples and candidate matches are
// 0-based 64-bit indices from the candidate search (match/candidates.h)
// through the payoff, the groups, the pose hypotheses and the result;
// hosts convert theirs once, at the entry (1-based doubles in Octave,
// 0-based integers in Python). The registration's payoff is built from
// these indices too (match/match_payoff.h).
#pragma once

#include <cstdint>

using sample_index = std::int64_t;  // a scene or a model sample (a row of P or Q)
using match_index = std::int64_t;   // a candidate match in its list

// Candidate k pairs scene sample scene[k] with model sample model[k],
// k = 0..N-1.
struct correspondences {
    const sample_index* scene = nullptr;
    const sample_index* model = nullptr;
    std::int64_t N = 0;
};

// The scene P (nS-by-d) and the model Q (nM-by-d), column-major (sample i
// at P[i + k*nS], k = 0..d-1), finite; P and Q null where only the
// distances between the samples are given.
struct point_clouds {
    const double* P = nullptr;
    const double* Q = nullptr;
    std::int64_t nS = 0;
    std::int64_t nM = 0;
    int d = 0;
};
