// Payoff matrix of candidate matches.
#include "payoff/match_payoff.h"

#include <cstddef>

#include "common/parallel.h"
#include "payoff/pair_rule.h"

using pair_rule::pair_value;
using pair_rule::sample_index;

namespace {

constexpr std::ptrdiff_t strip = pair_rule::strip;
constexpr std::ptrdiff_t ahead = pair_rule::ahead;
constexpr double no_max_dist = __builtin_inf();

// Fills the entries of the unordered pairs p <= q whose smaller member p
// lies in the strip starting at p0: entries (p, q) for q >= p, which are
// one run of consecutive doubles per later match q, and their mirrors
// (q, p), one per column of the strip, each column written sequentially.
// Strips write disjoint entries.
void fill_strip(const double* candidate_matches, const double* DS, const double* DM,
                double neg_sigma, double min_dist, std::ptrdiff_t n, std::ptrdiff_t scene_rows,
                std::ptrdiff_t model_rows, std::ptrdiff_t p0, double* S)
{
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
            const double v = pair_value(ds_column[j], dm_column[j], s_p[j], m_p[j], s_p[l], m_p[l],
                                        min_dist, no_max_dist, neg_sigma);
            S[q + p * n] = v;
            S[p + q * n] = v;
        }
    }
    // Every later match q against the whole strip.
    for (std::ptrdiff_t q = p0 + width; q < n; ++q) {
        const std::int32_t s_q = sample_index(candidate_matches[2 * q]);
        const std::int32_t m_q = sample_index(candidate_matches[2 * q + 1]);
        double* row_q = S + p0 + q * n;         // entries (p0 + j, q)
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
                                        min_dist, no_max_dist, neg_sigma);
            row_q[j] = v;
            column_strip[j * n] = v;
        }
    }
}

}  // namespace

void build_match_payoff(const double* candidate_matches, const double* DS, const double* DM,
                        double sigma, double min_dist, std::int32_t N, std::int32_t nS,
                        std::int32_t nM, double* S, int threads, stop_poll* poll)
{
    if (N <= 0) return;
    const std::ptrdiff_t n = N;
    const double neg_sigma = -sigma;
    // Each unordered pair p <= q is visited once, by the strip holding p;
    // its one value goes to both mirror entries. Which thread fills a strip
    // and the order of the stores change no value.
    const std::int64_t strips = (n + strip - 1) / strip;
    const int workers = threads_for_work(static_cast<std::int64_t>(n) * n / 2, threads);
    run_tasks(strips, workers, poll, [&](std::int64_t task, int, const task_stop&) {
        fill_strip(candidate_matches, DS, DM, neg_sigma, min_dist, n, nS, nM, task * strip, S);
    });
}
