// The payoff of one pair of candidate matches, exp(-sigma (dS - dM)^2):
// the rule both payoff builders (build_match_payoff,
// build_sparse_match_payoff) apply, written once, with the sparse
// builder's test of which payoffs its layout stores. Internal to the
// payoff library.
//   pair_exponent: the filters and the kernel's exponent of a pair;
//   kernel:        the payoff of an exponent;
//   pair_value:    both, the payoff of a pair;
//   stored_payoff: whether layout_keeps (common/keep_rule.h) stores the
//                  payoff of an exponent, mostly decided without exp.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/convert.h"
#include "common/keep_rule.h"

namespace pair_rule {

// 0-based sample index named by a 1-based host sample number.
inline std::int32_t sample_index(double number) { return truncate_to_int32(number) - 1; }

inline bool distance_exponent(double dS, double dM, double min_dist, double max_dist, double neg_sigma,
                              double* e);

// The exponent of the payoff of matches p < q, given p's sample columns
// (column s_p of DS and column m_p of DM: the later match q picks the row).
// False when the pair earns +0.0 without one, tested in this order:
//   conflict (a shared scene or model sample), no distance read;
//   min_dist > dS or min_dist > dM;
//   dS > max_dist or dM > max_dist.
// Otherwise *e = (dS - dM)^2 * -sigma, each operation rounded on its own,
// and the payoff is kernel(*e). Every comparison is ordered (false with a
// NaN): NaN distances and a NaN min_dist or max_dist filter nothing, and
// max_dist = +Inf filters nothing.
inline bool pair_exponent(const double* ds_column, const double* dm_column, std::int32_t s_p,
                          std::int32_t m_p, std::int32_t s_q, std::int32_t m_q, double min_dist,
                          double max_dist, double neg_sigma, double* e)
{
    if (s_p == s_q || m_p == m_q) return false;
    return distance_exponent(ds_column[s_q], dm_column[m_q], min_dist, max_dist, neg_sigma, e);
}

// The filters and the exponent of a pair that does not conflict, from its
// scene and model distances dS, dM (the second half of pair_exponent, for
// builders that compute the distances instead of reading them).
inline bool distance_exponent(double dS, double dM, double min_dist, double max_dist, double neg_sigma,
                              double* e)
{
    if (min_dist > dS || min_dist > dM) return false;
    if (dS > max_dist || dM > max_dist) return false;
    const double d = dS - dM;
    const double sq = d * d;
    *e = sq * neg_sigma;
    return true;
}

// The payoff of a pair whose exponent is e: exp(e), never negative
// (+0.0 once exp underflows, below about -745.13), NaN for a NaN e.
inline double kernel(double e) { return std::exp(e); }

// Whether the layout stores the payoff kernel(e) under threshold:
// layout_keeps(kernel(e), threshold). kernel rises with e and is never
// negative, so for threshold > 0 that is kernel(e) > threshold: exponents
// more than 1 away from log(threshold) (their payoff differs from the
// threshold by a factor e or more, far beyond the rounding of log and exp)
// are decided without calling exp, and only those near the bound call it.
// For threshold <= 0 every nonzero payoff is stored: kernel(e) > 0 above
// -740, +0.0 below -750. A NaN threshold stores only NaN payoffs. Every
// exponent outside the shortcuts, and every decision the shortcuts make,
// is layout_keeps' own, so two callers deciding the same e always agree.
class stored_payoff {
public:
    explicit stored_payoff(double threshold) : threshold_(threshold)
    {
        if (threshold != threshold) {
            low_ = high_ = __builtin_inf();  // kernel(e) > NaN never holds: only NaN is kept
        } else if (threshold > 0) {
            const double bound = std::log(threshold);  // +Inf for threshold +Inf
            low_ = bound - 1;
            high_ = bound + 1;
        } else {
            low_ = -750;
            high_ = -740;
        }
    }

    bool keeps(double e) const
    {
        if (e != e) return true;  // a NaN payoff is always stored
        if (e > high_) return true;
        if (!(e >= low_)) return false;
        return layout_keeps(kernel(e), threshold_);
    }

private:
    double threshold_;
    double low_;
    double high_;
};

// The payoff of matches p < q (see pair_exponent).
inline double pair_value(const double* ds_column, const double* dm_column, std::int32_t s_p,
                         std::int32_t m_p, std::int32_t s_q, std::int32_t m_q, double min_dist,
                         double max_dist, double neg_sigma)
{
    double e;
    if (!pair_exponent(ds_column, dm_column, s_p, m_p, s_q, m_q, min_dist, max_dist, neg_sigma, &e)) {
        return 0.0;
    }
    return kernel(e);
}

// Width of the strips of matches p that the builders work through: for
// each later match q the strip's values are computed side by side, and the
// strip's columns of DS and DM stay in the cache for the whole strip.
constexpr std::int32_t strip = 8;
// The distance lookups of match q + ahead are prefetched while match q is
// worked on: they are random reads into the strip's sample columns.
constexpr std::int32_t ahead = 4;

}  // namespace pair_rule
