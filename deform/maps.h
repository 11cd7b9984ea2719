// Groups of consistent matches gathered into maps, and each map's
// selection: the correspondence's step between the groups and the dense
// map (deform/correspond.h).
//
// Two groups belong to one map when the matches of the later agree with
// the distances of the earlier: match (s, m) agrees with group R when the
// median over R's matches (s', m') with s' != s and m' != m of
// |DS(s, s') - DM(m, m')| is at most agree_spacings * h; a group agrees
// with R when the median of that value over its matches does. A left-right
// flip of a symmetric body gives a group that agrees with itself as well
// as the first does with itself, and with the first nowhere: a map apart.
// Medians of an even count take the lower middle value, so every decision
// is made on values the distances hold, without sums.
#pragma once

#include <cstdint>
#include <vector>

#include "match/values.h"

// How far, in sample spacings, a match's distances may disagree with a
// map's and still belong to it.
constexpr double agree_spacings = 2.0;

// The candidates and distances the maps are made from: DS (nS-by-nS) and
// DM (nM-by-nM) column-major; candidate k joins scene sample scene[k] to
// model sample model[k] (0-based).
struct map_source {
    const double* DS;
    std::int64_t nS;
    const double* DM;
    std::int64_t nM;
    const std::int64_t* scene;
    const std::int64_t* model;
    double h;   // the scene samples' spacing
};

// The median disagreement of candidate k with the matches of group R
// (+Inf when no match of R can be compared with it).
double match_disagreement(const map_source& source, match_index k, const std::vector<match_index>& R);

// The map of each group: groups[g] joins the first earlier map whose first
// group it agrees with, else starts the next map. Maps are numbered in the
// order they start.
std::vector<std::int32_t> gather_maps(const map_source& source, const std::vector<std::vector<match_index>>& groups);

// A map's selection: its first group's matches in order, then those of its
// later groups (in group order, ascending) that agree with the first group,
// each kept only while its scene and model samples are still free. The
// candidates chosen, in that order.
std::vector<match_index> map_selection(const map_source& source, const std::vector<std::vector<match_index>>& groups,
                                       const std::vector<std::int32_t>& map_of, std::int32_t map);
