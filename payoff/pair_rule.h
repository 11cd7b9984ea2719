// The payoff of one pair of candidate matches: the rule both payoff
// builders (build_match_payoff, build_sparse_match_payoff) apply, written
// once. Internal to the payoff library.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/convert.h"

namespace pair_rule {

// 0-based sample index named by a 1-based host sample number.
inline std::int32_t sample_index(double number) { return truncate_to_int32(number) - 1; }

// The exponent of the payoff of matches p < q, given p's sample columns
// (column s_p of DS and column m_p of DM: the later match q picks the row).
// False when the pair earns +0.0 without one, tested in this order:
//   conflict (a shared scene or model sample), no distance read;
//   min_dist > dS or min_dist > dM;
//   dS > max_dist or dM > max_dist.
// Otherwise *e = (dS - dM)^2 * -sigma, each operation rounded on its own,
// and the payoff is exp(*e). Every comparison is ordered (false with a
// NaN): NaN distances and a NaN min_dist or max_dist filter nothing, and
// max_dist = +Inf filters nothing.
inline bool pair_exponent(const double* ds_column, const double* dm_column, std::int32_t s_p,
                          std::int32_t m_p, std::int32_t s_q, std::int32_t m_q, double min_dist,
                          double max_dist, double neg_sigma, double* e)
{
    if (s_p == s_q || m_p == m_q) return false;
    const double dS = ds_column[s_q];
    const double dM = dm_column[m_q];
    if (min_dist > dS || min_dist > dM) return false;
    if (dS > max_dist || dM > max_dist) return false;
    const double d = dS - dM;
    const double sq = d * d;
    *e = sq * neg_sigma;
    return true;
}

// The payoff of matches p < q (see pair_exponent).
inline double pair_value(const double* ds_column, const double* dm_column, std::int32_t s_p,
                         std::int32_t m_p, std::int32_t s_q, std::int32_t m_q, double min_dist,
                         double max_dist, double neg_sigma)
{
    double e;
    if (!pair_exponent(ds_column, dm_column, s_p, m_p, s_q, m_q, min_dist, max_dist, neg_sigma, &e)) {
        return 0.0;
    }
    return std::exp(e);
}

// Width of the strips of matches p that the builders work through: for
// each later match q the strip's values are computed side by side, and the
// strip's columns of DS and DM stay in the cache for the whole strip.
constexpr std::int32_t strip = 8;
// The distance lookups of match q + ahead are prefetched while match q is
// worked on: they are random reads into the strip's sample columns.
constexpr std::int32_t ahead = 4;

}  // namespace pair_rule
