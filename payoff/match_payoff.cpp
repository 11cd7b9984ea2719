// Payoff matrix of candidate matches.
#include "payoff/match_payoff.h"

#include <cmath>
#include <cstddef>

#include "common/convert.h"

namespace {

// 0-based sample index named by a 1-based host sample number.
inline std::int32_t sample_index(double number) { return truncate_to_int32(number) - 1; }

// Width of the strips of matches p in which S is filled. For each later
// match q the strip's values go to entries (p, q), which are one run of
// consecutive doubles, and to entries (q, p), one per column of the strip,
// each column written sequentially. The strip's columns of DS and DM stay
// in the L2 cache for the whole strip.
constexpr std::ptrdiff_t strip = 8;
// The distance lookups of match q + ahead are prefetched while match q is
// worked on: they are random reads into the strip's sample columns.
constexpr std::ptrdiff_t ahead = 4;

// The payoff of matches p < q (p's sample columns given).
inline double pair_value(const double* ds_column, const double* dm_column, std::int32_t s_p,
                         std::int32_t m_p, std::int32_t s_q, std::int32_t m_q, double min_dist,
                         double neg_sigma)
{
    if (s_p == s_q || m_p == m_q) return 0.0;  // conflict: a shared sample
    const double dS = ds_column[s_q];
    const double dM = dm_column[m_q];
    if (min_dist > dS || min_dist > dM) return 0.0;
    const double d = dS - dM;
    const double sq = d * d;
    const double e = sq * neg_sigma;
    return std::exp(e);
}

}  // namespace

void build_match_payoff(const double* candidate_matches, const double* DS, const double* DM,
                        double sigma, double min_dist, std::int32_t N, std::int32_t nS,
                        std::int32_t nM, double* S)
{
    if (N <= 0) return;
    const std::ptrdiff_t n = N;
    const std::ptrdiff_t scene_rows = nS;
    const std::ptrdiff_t model_rows = nM;
    const double neg_sigma = -sigma;

    // Each unordered pair p <= q is visited once; its one value goes to both
    // mirror entries. The order of the stores changes no value.
    for (std::ptrdiff_t p0 = 0; p0 < n; p0 += strip) {
        const std::ptrdiff_t width = p0 + strip < n ? strip : n - p0;
        std::int32_t s_p[strip];
        std::int32_t m_p[strip];
        const double* ds_column[strip];  // column s_p of DS: the later match picks the row
        const double* dm_column[strip];
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            const std::ptrdiff_t p = p0 + j;
            s_p[j] = sample_index(candidate_matches[2 * p]);
            m_p[j] = sample_index(candidate_matches[2 * p + 1]);
            ds_column[j] = DS + s_p[j] * scene_rows;
            dm_column[j] = DM + m_p[j] * model_rows;
        }
        // The strip's own triangle, diagonal included.
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            const std::ptrdiff_t p = p0 + j;
            S[p * (n + 1)] = 0.0;  // a match conflicts with itself
            for (std::ptrdiff_t l = j + 1; l < width; ++l) {
                const std::ptrdiff_t q = p0 + l;
                const double v = pair_value(ds_column[j], dm_column[j], s_p[j], m_p[j], s_p[l],
                                            m_p[l], min_dist, neg_sigma);
                S[q + p * n] = v;
                S[p + q * n] = v;
            }
        }
        // Every later match q against the whole strip.
        for (std::ptrdiff_t q = p0 + width; q < n; ++q) {
            const std::int32_t s_q = sample_index(candidate_matches[2 * q]);
            const std::int32_t m_q = sample_index(candidate_matches[2 * q + 1]);
            double* row_q = S + p0 + q * n;  // entries (p0 + j, q)
            double* column_strip = S + q + p0 * n;  // entries (q, p0 + j) at j*n
            if (q + ahead < n) {
                const std::int32_t s_a = sample_index(candidate_matches[2 * (q + ahead)]);
                const std::int32_t m_a = sample_index(candidate_matches[2 * (q + ahead) + 1]);
                for (std::ptrdiff_t j = 0; j < width; ++j) {
                    __builtin_prefetch(ds_column[j] + s_a);
                    __builtin_prefetch(dm_column[j] + m_a);
                }
            }
            for (std::ptrdiff_t j = 0; j < width; ++j) {
                const double v = pair_value(ds_column[j], dm_column[j], s_p[j], m_p[j], s_q, m_q,
                                            min_dist, neg_sigma);
                row_q[j] = v;
                column_strip[j * n] = v;
            }
        }
    }
}
