// Payoff matrix of candidate matches.
#include "payoff/match_payoff.h"

#include <cstddef>

#include "common/parallel.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/pair_distances.h"
#include "payoff/pair_rule.h"

using pair_rule::kernel;
using pair_rule::sample_index;

namespace {

constexpr std::ptrdiff_t strip = pair_rule::strip;
constexpr std::ptrdiff_t ahead = pair_rule::ahead;
constexpr double no_max_dist = __builtin_inf();

// Fills the entries of the unordered pairs p <= q whose smaller member p
// lies in the strip starting at p0: entries (p, q) for q >= p, which are
// one run of consecutive doubles per later match q, and their mirrors
// (q, p), one per column of the strip, each column written sequentially.
// Strips write disjoint entries. The distances come from `source`
// (pair_distances.h).
template <class Source>
void fill_strip(const double* candidate_matches, const Source& source, double neg_sigma, double min_dist,
                std::ptrdiff_t n, std::ptrdiff_t p0, double* S)
{
    const std::ptrdiff_t width = p0 + strip < n ? strip : n - p0;
    std::int32_t s_p[strip];
    std::int32_t m_p[strip];
    for (std::ptrdiff_t j = 0; j < width; ++j) {
        const std::ptrdiff_t p = p0 + j;
        s_p[j] = sample_index(candidate_matches[2 * p]);
        m_p[j] = sample_index(candidate_matches[2 * p + 1]);
    }
    typename Source::view view;  // for DS, column s_p: the later match picks the row
    source.open(view, s_p, m_p, 0, width);
    const auto value = [&](std::ptrdiff_t j, std::int32_t s_q, std::int32_t m_q) {
        double e;
        if (!source.exponent(view, j, s_p[j], m_p[j], s_q, m_q, min_dist, no_max_dist, neg_sigma, &e)) return 0.0;
        return kernel(e);
    };
    // The strip's own triangle, diagonal included.
    for (std::ptrdiff_t j = 0; j < width; ++j) {
        const std::ptrdiff_t p = p0 + j;
        S[p * (n + 1)] = 0.0;  // a match conflicts with itself
        for (std::ptrdiff_t l = j + 1; l < width; ++l) {
            const std::ptrdiff_t q = p0 + l;
            const double v = value(j, s_p[l], m_p[l]);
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
            Source::prefetch(view, s_a, m_a, width);
        }
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            const double v = value(j, s_q, m_q);
            row_q[j] = v;
            column_strip[j * n] = v;
        }
    }
}

// Each unordered pair p <= q is visited once, by the strip holding p; its
// one value goes to both mirror entries. Which thread fills a strip and the
// order of the stores change no value.
template <class Source>
void fill_payoff(const double* candidate_matches, const Source& source, double sigma, double min_dist,
                 std::int32_t N, double* S, int threads, stop_poll* poll)
{
    if (N <= 0) return;
    const std::ptrdiff_t n = N;
    const double neg_sigma = -sigma;
    const std::int64_t strips = (n + strip - 1) / strip;
    const int workers = threads_for_work(static_cast<std::int64_t>(n) * n / 2, threads);
    run_tasks(strips, workers, poll, [&](std::int64_t task, int, const task_stop&) {
        fill_strip(candidate_matches, source, neg_sigma, min_dist, n, task * strip, S);
    });
}

}  // namespace

void build_match_payoff(const double* candidate_matches, const double* DS, const double* DM,
                        double sigma, double min_dist, std::int32_t N, std::int32_t nS,
                        std::int32_t nM, double* S, int threads, stop_poll* poll)
{
    fill_payoff(candidate_matches, pair_rule::matrix_distances{DS, DM, nS, nM}, sigma, min_dist, N, S, threads, poll);
}

void build_coordinate_payoff(const double* candidate_matches, const double* P, const double* Q, std::int32_t d,
                             double sigma, double min_dist, std::int32_t N, std::int32_t nS, std::int32_t nM,
                             double* S, int threads, stop_poll* poll)
{
    fill_payoff(candidate_matches, pair_rule::coordinate_distances{P, Q, nS, nM, d}, sigma, min_dist, N, S, threads,
                poll);
}
