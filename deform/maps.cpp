// Groups gathered into maps (see deform/maps.h).
#include "deform/maps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The lower middle value of v (v not empty); v is reordered.
double lower_median(std::vector<double>& v)
{
    // An even count picks the smaller of the two middle values: {0.5, 0.02, 0.3, 0.08} gives index
    // 1 after partial ordering, so 0.08. On an empty v the unsigned size() - 1 would wrap around,
    // so both callers return infinity before getting here.
    const std::size_t middle = (v.size() - 1) / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(middle), v.end());
    return v[middle];
}

// The median disagreement of group G with group R.
double group_disagreement(const map_source& source, const std::vector<match_index>& G,
                          const std::vector<match_index>& R)
{
    std::vector<double> values;
    values.reserve(G.size());
    for (match_index k : G) values.push_back(match_disagreement(source, k, R));
    // An empty group has nothing to agree with, and infinity exceeds a finite bound, so
    // gather_maps gives it a map of its own.
    if (values.empty()) return std::numeric_limits<double>::infinity();
    return lower_median(values);
}

}  // namespace

double match_disagreement(const map_source& source, match_index k, const std::vector<match_index>& R)
{
    const std::int64_t s = source.scene[k], m = source.model[k];
    std::vector<double> values;
    values.reserve(R.size());
    for (match_index r : R) {
        const std::int64_t s2 = source.scene[r], m2 = source.model[r];
        // A pair sharing a sample has no distance to compare on that side. This also drops k
        // itself when R contains it.
        if (s2 == s || m2 == m) continue;
        values.push_back(std::fabs(source.DS[s + s2 * source.nS] - source.DM[m + m2 * source.nM]));
    }
    if (values.empty()) return std::numeric_limits<double>::infinity();
    return lower_median(values);
}

std::vector<std::int32_t> gather_maps(const map_source& source, const std::vector<std::vector<match_index>>& groups)
{
    std::vector<std::int32_t> map_of(groups.size(), -1);
    std::vector<std::size_t> first_group;   // of each map
    const double bound = agree_spacings * source.h;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // The search ends at the first map that accepts g. Comparing with each map's founding
        // group alone keeps a map from drifting through a chain of later members.
        for (std::size_t m = 0; m < first_group.size() && map_of[g] < 0; ++m) {
            if (group_disagreement(source, groups[g], groups[first_group[m]]) <= bound)
                map_of[g] = static_cast<std::int32_t>(m);
        }
        if (map_of[g] < 0) {
            map_of[g] = static_cast<std::int32_t>(first_group.size());
            first_group.push_back(g);
        }
    }
    return map_of;
}

std::vector<match_index> map_selection(const map_source& source, const std::vector<std::vector<match_index>>& groups,
                                       const std::vector<std::int32_t>& map_of, std::int32_t map)
{
    std::vector<match_index> chosen;
    std::vector<char> scene_used(static_cast<std::size_t>(source.nS), 0), model_used(static_cast<std::size_t>(source.nM), 0);
    const std::vector<match_index>* first = nullptr;
    const double bound = agree_spacings * source.h;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (map_of[g] != map) continue;
        const bool later = first != nullptr;
        if (!later) first = &groups[g];
        for (match_index k : groups[g]) {
            const std::size_t s = static_cast<std::size_t>(source.scene[k]), m = static_cast<std::size_t>(source.model[k]);
            if (scene_used[s] || model_used[m]) continue;
            // The founding group's matches skip this test. A later match that shares a sample with
            // each founding match gets infinity here and is dropped.
            if (later && !(match_disagreement(source, k, *first) <= bound)) continue;
            // Marking both samples at once keeps the selection one-to-one, with earlier matches
            // winning.
            scene_used[s] = model_used[m] = 1;
            chosen.push_back(k);
        }
    }
    return chosen;
}
