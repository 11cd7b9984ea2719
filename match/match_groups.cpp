// The registration's payoff and groups (see match/match_groups.h).
#include "match/match_groups.h"

#include <chrono>
#include <cstdint>
#include <new>
#include <vector>

#include "common/layout_sink.h"
#include "match/groups.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The candidates as the payoff builders take them: 1-based numbers.
std::vector<double> numbered(const correspondences& c)
{
    std::vector<double> M(static_cast<std::size_t>(2 * c.N));
    for (std::int64_t k = 0; k < c.N; ++k) {
        M[static_cast<std::size_t>(2 * k)] = static_cast<double>(c.scene[k]) + 1.0;
        M[static_cast<std::size_t>(2 * k + 1)] = static_cast<double>(c.model[k]) + 1.0;
    }
    return M;
}

pipeline_fault fault_of(group_fault code)
{
    return code == group_fault::none ? pipeline_fault::none : pipeline_fault::non_finite;
}

void take(group_run* run, group_extraction& found)
{
    run->time_solver = found.time_solver;
    run->groups = std::move(found.groups);
}

}  // namespace

pipeline_fault dense_match_groups(const payoff_source& src, const group_options& options, group_run* run,
                               stop_poll* poll, const match_report& report)
{
    auto mark = clock_type::now();
    const std::int32_t N = static_cast<std::int32_t>(src.candidates.N), nS = static_cast<std::int32_t>(src.points.nS),
                       nM = static_cast<std::int32_t>(src.points.nM);
    std::vector<double> S;
    {
        const std::vector<double> M = numbered(src.candidates);
        S.resize(static_cast<std::size_t>(src.candidates.N) * static_cast<std::size_t>(src.candidates.N));
        if (src.DS != nullptr) {
            build_match_payoff(M.data(), src.DS, src.DM, src.sigma, src.min_dist, N, nS, nM, S.data(),
                               src.threads, poll);
        } else {
            build_coordinate_payoff(M.data(), src.points.P, src.points.Q, src.points.d, src.sigma, src.min_dist, N,
                                    nS, nM, S.data(), src.threads, poll);
        }
    }
    if (stop_requested(poll)) return pipeline_fault::stopped;
    run->time_payoff = seconds_since(mark);
    group_extraction found;
    const group_fault code =
        extract_dense_groups(S.data(), true, N, {src.candidates.scene, src.candidates.model}, options,
                             {report.line, report.context, nullptr}, poll, &found);
    if (stop_requested(poll)) return pipeline_fault::stopped;
    take(run, found);
    return fault_of(code);
}

pipeline_fault sparse_match_groups(const payoff_source& src, const group_options& options, group_run* run,
                                stop_poll* poll, const match_report& report)
{
    auto mark = clock_type::now();
    const std::int32_t N = static_cast<std::int32_t>(src.candidates.N), nS = static_cast<std::int32_t>(src.points.nS),
                       nM = static_cast<std::int32_t>(src.points.nM);
    layout_blocks layout;
    layout.lookup.resize(static_cast<std::size_t>(src.candidates.N));
    sparse_build_result built;
    {
        const std::vector<double> M = numbered(src.candidates);
        const sparse_layout_sink sink{make_layout_blocks, &layout};
        built = src.DS != nullptr
                    ? build_sparse_match_payoff(M.data(), src.DS, src.DM, src.sigma, src.min_dist, src.threshold,
                                                src.max_dist, N, nS, nM, sink, src.threads, poll)
                    : build_sparse_coordinate_payoff(M.data(), src.points.P, src.points.Q, src.points.d, src.sigma,
                                                     src.min_dist, src.threshold, src.max_dist, N, nS, nM, sink,
                                                     src.threads, poll);
    }
    if (built.status == sparse_build_status::stopped || stop_requested(poll)) return pipeline_fault::stopped;
    if (built.status != sparse_build_status::done) return pipeline_fault::out_of_memory;
    run->time_payoff = seconds_since(mark);
    group_extraction found;
    const group_fault code = extract_sparse_groups_in_place(
        layout.rows.get(), layout.cols.get(), layout.vals.get(), layout.lookup.data(), N,
        static_cast<std::int32_t>(layout.nnz), {src.candidates.scene, src.candidates.model}, options,
        {report.line, report.context, nullptr}, poll, &found, src.threads);
    // The layout's blocks go back one at a time, the poll asked between:
    // a gigabyte of written pages takes a tenth of a second to give back.
    for (auto* block : {&layout.rows, &layout.cols}) {
        if (stop_requested(poll)) return pipeline_fault::stopped;
        block->reset();
    }
    if (stop_requested(poll)) return pipeline_fault::stopped;
    layout.vals.reset();
    if (stop_requested(poll)) return pipeline_fault::stopped;
    take(run, found);
    return fault_of(code);
}
