// What the entries of both payoff builders (pairloom, pairloom_sparse) check
// and say about a match list, written once. Each takes the identifiers of
// the entry that calls it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/convert.h"
#include "host/host.h"
#include "payoff/duplicate_matches.h"

// Fails unless the sample number of match k (0-based) truncates into
// 1..count; shape is "scene" or "model".
inline void check_sample(double number, std::int32_t count, std::int32_t k, const char* shape, const char* id)
{
    const std::int32_t sample = truncate_to_int32(number);
    if (sample >= 1 && sample <= count) return;
    char value[32];
    host_format_double(value, sizeof value, number);
    char message[256];
    if (count == 0) {
        std::snprintf(message, sizeof message, "Match %d names %s sample %s, but the %s has no samples.",
                      k + 1, shape, value, shape);
    } else {
        std::snprintf(message, sizeof message,
                      "Match %d names %s sample %s, but the %s has %d sample%s (valid: 1 to %d).", k + 1,
                      shape, value, shape, count, count == 1 ? "" : "s", count);
    }
    host_fail(id, message);
}

// Fails unless every sample number of the N matches names a sample, scene
// before model, match by match: the cores read DS and DM there.
inline void check_samples(const double* matches, std::int32_t N, std::int32_t nS, std::int32_t nM,
                          const char* scene_id, const char* model_id)
{
    for (std::int32_t k = 0; k < N; ++k) {
        check_sample(matches[2 * static_cast<std::ptrdiff_t>(k)], nS, k, "scene", scene_id);
        check_sample(matches[2 * static_cast<std::ptrdiff_t>(k) + 1], nM, k, "model", model_id);
    }
}

// Warns with id when two matches name the same scene and model samples
// (after truncation): both then get the same payoffs.
inline void warn_about_duplicates(const double* matches, std::int32_t N, const char* id)
{
    const duplicate_matches found = find_duplicate_matches(matches, N);
    if (found.count == 0) return;
    char message[320];
    std::snprintf(message, sizeof message,
                  "candidate_matches holds %lld duplicate match%s: match %d names the same scene sample %d and "
                  "model sample %d as match %d. Duplicates get the same payoffs, so a group can select both.",
                  static_cast<long long>(found.count), found.count == 1 ? "" : "es", found.repeat + 1,
                  found.scene, found.model, found.first + 1);
    host_warn(id, message);
}
