// The registration's payoff and groups (see match/match_groups.h).
#include "match/match_groups.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/point_distance.h"
#include "dense/dense_dynamics.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/match_payoff.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

}  // namespace

group_fault dense_match_groups(const payoff_source& src, const group_settings& settings, group_run* run,
                               stop_poll* poll, const match_report& report)
{
    auto mark = clock_type::now();
    const std::int64_t n = src.N;
    std::vector<double> M(static_cast<std::size_t>(2 * n));
    for (std::int64_t k = 0; k < n; ++k) {
        M[static_cast<std::size_t>(2 * k)] = src.scene[k] + 1.0;
        M[static_cast<std::size_t>(2 * k + 1)] = src.model[k] + 1.0;
    }
    std::vector<double> S(static_cast<std::size_t>(n * n));
    const std::int32_t N32 = static_cast<std::int32_t>(n), nS = static_cast<std::int32_t>(src.nS),
                       nM = static_cast<std::int32_t>(src.nM);
    if (src.DS != nullptr) {
        build_match_payoff(M.data(), src.DS, src.DM, src.sigma, src.min_dist, N32, nS, nM, S.data(), src.threads, poll);
    } else {
        build_coordinate_payoff(M.data(), src.P, src.Q, src.d, src.sigma, src.min_dist, N32, nS, nM, S.data(),
                                src.threads, poll);
    }
    if (stop_requested(poll)) return group_fault::stopped;
    run->time_payoff = seconds_since(mark);

    double scale = 0.0;
    for (double v : S)
        if (std::fabs(v) > scale) scale = std::fabs(v);
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
    std::vector<char> alive(static_cast<std::size_t>(n), 1);
    std::vector<char> used_scene(static_cast<std::size_t>(src.nS), 0), used_model(static_cast<std::size_t>(src.nM), 0);
    std::int64_t left = n;
    std::vector<double> x(static_cast<std::size_t>(n));
    while (static_cast<double>(run->groups.size()) < settings.max_groups && left > 0) {
        for (std::int64_t i = 0; i < n; ++i) x[i] = alive[i] ? 1.0 / static_cast<double>(left) : 0.0;
        double iters = 0, err = 0;
        const auto t = clock_type::now();
        run_dense_dynamics(S.data(), x.data(), static_cast<std::int32_t>(n), settings.toll * scale,
                           static_cast<std::int32_t>(settings.max_iters), &iters, &err, poll);
        run->time_solver += seconds_since(t);
        if (stop_requested(poll)) return group_fault::stopped;
        extracted_group g;
        for (std::int64_t i = 0; i < n; ++i) {
            if (x[i] > 0.0) {
                g.matches.push_back(static_cast<std::int32_t>(i));
                g.pop.push_back(x[i]);
            }
        }
        double payoff = 0.0;
        for (std::size_t a = 0; a < g.matches.size(); ++a) {
            double row = 0.0;
            for (std::size_t b = 0; b < g.matches.size(); ++b)
                row += S[static_cast<std::size_t>(g.matches[a]) * n + g.matches[b]] * g.pop[b];
            payoff += g.pop[a] * row;
        }
        g.payoff = payoff;
        g.iters = iters;
        g.err = err;
        if (!std::isfinite(payoff)) return group_fault::non_finite;
        if (static_cast<double>(g.matches.size()) < settings.min_size || !(payoff > 0.0)) break;
        for (std::int32_t k : g.matches) {
            used_scene[src.scene[k]] = 1;
            used_model[src.model[k]] = 1;
        }
        std::int64_t removed = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            if (alive[i] && (used_scene[src.scene[i]] || used_model[src.model[i]])) {
                alive[i] = 0;
                ++removed;
                for (std::int64_t j = 0; j < n; ++j) {
                    S[static_cast<std::size_t>(i * n + j)] = 0.0;
                    S[static_cast<std::size_t>(j * n + i)] = 0.0;
                }
            }
        }
        left -= removed;
        if (settings.verbose && report.line != nullptr) {
            char text[256];
            std::snprintf(text, sizeof text,
                          "tavrin_groups: group %zu: %zu matches, payoff %.4g, %.0f steps (error %.2g); %lld removed, "
                          "%lld left",
                          run->groups.size() + 1, g.matches.size(), g.payoff, g.iters, g.err,
                          static_cast<long long>(removed), static_cast<long long>(left));
            report.line(report.context, text);
        }
        run->groups.push_back(std::move(g));
    }
    return group_fault::none;
}

group_fault sparse_match_groups(const payoff_source& src, const group_settings& settings, group_run* run,
                                stop_poll* poll, const match_report& report)
{
    return dense_match_groups(src, settings, run, poll, report);
}
