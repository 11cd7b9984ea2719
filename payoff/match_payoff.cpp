// Payoff matrix of candidate matches.
#include "payoff/match_payoff.h"

#include <cmath>
#include <cstddef>

#include "host/convert.h"

namespace {

// 0-based sample index named by a 1-based host sample number.
inline std::int32_t sample_index(double number) { return truncate_to_int32(number) - 1; }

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

    for (std::ptrdiff_t p = 0; p < n; ++p) {
        const std::int32_t s_p = sample_index(candidate_matches[2 * p]);
        const std::int32_t m_p = sample_index(candidate_matches[2 * p + 1]);
        // Column s_p of DS and column m_p of DM: the later match picks the row.
        const double* ds_column = DS + s_p * scene_rows;
        const double* dm_column = DM + m_p * model_rows;
        // Entry (p, q) walks along row p (stride n), entry (q, p) down column p.
        double* row_p = S + p * (n + 1);
        double* column_p = row_p;

        *row_p = 0.0;  // the diagonal: a match conflicts with itself
        for (std::ptrdiff_t q = p + 1; q < n; ++q) {
            row_p += n;
            ++column_p;
            const std::int32_t s_q = sample_index(candidate_matches[2 * q]);
            const std::int32_t m_q = sample_index(candidate_matches[2 * q + 1]);
            double v = 0.0;
            if (s_p != s_q && m_p != m_q) {
                const double dS = ds_column[s_q];
                const double dM = dm_column[m_q];
                if (!(min_dist > dS) && !(min_dist > dM)) {
                    const double d = dS - dM;
                    const double sq = d * d;
                    const double e = sq * neg_sigma;
                    v = std::exp(e);
                }
            }
            *row_p = v;
            *column_p = v;
        }
    }
}
