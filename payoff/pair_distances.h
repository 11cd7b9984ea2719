// Where the payoff builders take the distances of a pair of matches from:
// the given distance matrices DS and DM, or the sample coordinates P and Q
// (each distance computed when needed by row_distance). Both give
// pair_rule::pair_exponent's exponent for the same distances, so a builder
// written over either source computes the same payoffs. Internal to the
// payoff library.
//
// A source opens the strip of matches p0 .. p0 + width - 1 (pair_rule::strip
// at most) into a strip view, then gives the exponent of (p0 + j, q) for
// every later q. The view of matrix_distances holds the strip's columns of
// DS and DM, which the later matches' lookups read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/point_distance.h"
#include "payoff/pair_rule.h"

namespace pair_rule {

// row_distance, without touching X when there are no coordinates (X may
// then be null): points of no coordinates are at distance +0.0, as
// row_distance gives them.
inline double sample_distance(const double* X, std::int64_t n, int d, std::int64_t i, std::int64_t j)
{
    return d > 0 ? row_distance(X, n, d, i, j) : 0.0;
}

struct matrix_distances {
    const double* DS;
    const double* DM;
    std::ptrdiff_t scene_rows, model_rows;

    struct view {
        const double* ds_column[strip];
        const double* dm_column[strip];
    };

    void open(view& v, const std::int32_t* s, const std::int32_t* m, std::ptrdiff_t p0, std::ptrdiff_t width) const
    {
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            v.ds_column[j] = DS + s[p0 + j] * scene_rows;
            v.dm_column[j] = DM + m[p0 + j] * model_rows;
        }
    }

    // The distance lookups of a match a few places ahead, prefetched.
    static void prefetch(const view& v, std::int32_t s_a, std::int32_t m_a, std::ptrdiff_t width)
    {
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            __builtin_prefetch(v.ds_column[j] + s_a);
            __builtin_prefetch(v.dm_column[j] + m_a);
        }
    }

    bool exponent(const view& v, std::ptrdiff_t j, std::int32_t s_p, std::int32_t m_p, std::int32_t s_q,
                  std::int32_t m_q, double min_dist, double max_dist, double neg_sigma, double* e) const
    {
        return pair_exponent(v.ds_column[j], v.dm_column[j], s_p, m_p, s_q, m_q, min_dist, max_dist, neg_sigma, e);
    }
};

// P: nS-by-d scene coordinates, Q: nM-by-d model coordinates, column by
// column. The distance of p < q is row_distance(P, nS, d, s_q, s_p), the
// element DS(s_q, s_p) that matrix_distances reads (the rule is symmetric
// bit for bit, so the order does not change it).
struct coordinate_distances {
    const double* P;
    const double* Q;
    std::int64_t nS, nM;
    int d;

    struct view {};

    void open(view&, const std::int32_t*, const std::int32_t*, std::ptrdiff_t, std::ptrdiff_t) const {}
    static void prefetch(const view&, std::int32_t, std::int32_t, std::ptrdiff_t) {}

    double scene(std::int32_t s_q, std::int32_t s_p) const { return sample_distance(P, nS, d, s_q, s_p); }
    double model(std::int32_t m_q, std::int32_t m_p) const { return sample_distance(Q, nM, d, m_q, m_p); }

    bool exponent(const view&, std::ptrdiff_t, std::int32_t s_p, std::int32_t m_p, std::int32_t s_q,
                  std::int32_t m_q, double min_dist, double max_dist, double neg_sigma, double* e) const
    {
        if (s_p == s_q || m_p == m_q) return false;
        return distance_exponent(scene(s_q, s_p), model(m_q, m_p), min_dist, max_dist, neg_sigma, e);
    }
};

}  // namespace pair_rule
