// What the entries of both payoff builders (pairloom, pairloom_sparse)
// check and say about the arguments they share (candidate_matches, DS, DM,
// sigma, min_dist), written once, in the order the entries make the checks;
// each fails with the calling entry's identifiers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/convert.h"
#include "host/entry.h"
#include "host/host.h"
#include "payoff/duplicate_matches.h"
#include "payoff/match_checks.h"

// The sizes the cores take: N matches, nS scene and nM model samples, as
// the low 32 bits of the host's sizes (checked by check_match_extent).
struct match_sizes {
    std::int32_t N;
    std::int32_t nS;
    std::int32_t nM;
};

// Fails with matchRows unless the match list has two rows; the sizes.
inline match_sizes read_match_sizes(const host_entry& entry, const mxArray* matches, const mxArray* DS,
                                    const mxArray* DM)
{
    if (narrow_to_int32(host_rows(matches)) != 2) {
        entry.fail("matchRows",
                   "It seems like you only have two candidate matches. Please try to transpose the input matrix");
    }
    return {narrow_to_int32(host_cols(matches)), narrow_to_int32(host_rows(DS)), narrow_to_int32(host_rows(DM))};
}

// Fails unless DS and DM are square, then unless the arrays are real full
// doubles and sigma and min_dist non-empty real doubles, before any
// argument's data is read.
inline void check_match_arrays(const host_entry& entry, const match_sizes& sizes, const mxArray* matches,
                               const mxArray* DS, const mxArray* DM, const mxArray* sigma, const mxArray* min_dist)
{
    if (sizes.nS != narrow_to_int32(host_cols(DS)) || sizes.nM != narrow_to_int32(host_cols(DM))) {
        entry.fail("notSquare", "The input distance matrices must be square.");
    }
    entry.require_real_double(matches, "invalidMatches", "candidate_matches must be a real, full double matrix.");
    entry.require_real_double(DS, "invalidDS", "DS must be a real, full double matrix.");
    entry.require_real_double(DM, "invalidDM", "DM must be a real, full double matrix.");
    entry.require_scalar(sigma, "invalidSigma", "sigma");
    entry.require_scalar(min_dist, "invalidMinDist", "min_dist");
}

// Fails unless the sizes fit the 32-bit counts (below that, the full and
// the narrowed sizes agree, so the checks before held at full width), then
// unless every sample number names a sample, scene before model, match by
// match: the cores read DS and DM there.
inline void check_match_extent(const host_entry& entry, const match_sizes& sizes, const mxArray* matches,
                               const mxArray* DS, const mxArray* DM)
{
    const std::uint64_t max_count = 2147483647u;
    if (host_cols(matches) > max_count || host_rows(DS) > max_count || host_cols(DS) > max_count ||
        host_rows(DM) > max_count || host_cols(DM) > max_count) {
        entry.fail("tooLarge", "candidate_matches, DS and DM must each have fewer than 2^31 columns and rows.");
    }
    const sample_fault fault = find_sample_fault(mxGetPr(matches), sizes.N, sizes.nS, sizes.nM);
    if (!fault.found) return;
    const char* shape = fault.side == 0 ? "scene" : "model";
    char value[32];
    host_format_double(value, sizeof value, fault.number);
    char message[256];
    if (fault.count == 0) {
        std::snprintf(message, sizeof message, "Match %d names %s sample %s, but the %s has no samples.",
                      fault.match + 1, shape, value, shape);
    } else {
        std::snprintf(message, sizeof message,
                      "Match %d names %s sample %s, but the %s has %d sample%s (valid: 1 to %d).", fault.match + 1,
                      shape, value, shape, fault.count, fault.count == 1 ? "" : "s", fault.count);
    }
    entry.fail(fault.side == 0 ? "sceneSample" : "modelSample", message);
}

// Warns with duplicateMatches when two matches name the same scene and
// model samples (after truncation): both then get the same payoffs.
inline void warn_about_duplicates(const host_entry& entry, const double* matches, std::int32_t N)
{
    const duplicate_matches found = find_duplicate_matches(matches, N);
    if (found.count == 0) return;
    char message[320];
    std::snprintf(message, sizeof message,
                  "candidate_matches holds %lld duplicate match%s: match %d names the same scene sample %d and "
                  "model sample %d as match %d. Duplicates get the same payoffs, so a group can select both.",
                  static_cast<long long>(found.count), found.count == 1 ? "" : "es", found.repeat + 1,
                  found.scene, found.model, found.first + 1);
    entry.warn("duplicateMatches", message);
}
