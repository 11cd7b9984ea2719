// The registration's payoff and groups (see match/match_groups.h).
#include "match/match_groups.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/layout_sink.h"
#include "match/groups.h"

namespace {

using clock_type = std::chrono::steady_clock;

// Runs the registration's two costly stages in order, building the payoff and extracting groups
// from it, once for a dense matrix and once for the sparse layout. Both paths time the payoff, ask
// the poll after each stage, and hand the groups over through take only when no stop was seen. A
// stopped run therefore leaves run->groups as it was, though time_payoff may already be set. Codes
// of the lower stages are folded into pipeline_fault on the way out.
double seconds_since(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Every code but none becomes non_finite, so callers must ask the poll first: a stop has to be
// returned before this is reached.
pipeline_fault fault_of(group_fault code)
{
    return code == group_fault::none ? pipeline_fault::none : pipeline_fault::non_finite;
}

// Moves the groups out, so found must not be read for them afterwards.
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
    const std::int32_t N = static_cast<std::int32_t>(src.candidates.N);
    // Every entry is written by the builder: no zero-filling pass first.
    const std::unique_ptr<double[]> S(new double[static_cast<std::size_t>(N) * static_cast<std::size_t>(N)]);
    dense_match_payoff(src, S.get(), poll);
    // The builder returns nothing, so the poll alone tells of a stop. S may then hold entries
    // never written, which the extraction must not read.
    if (stop_requested(poll)) return pipeline_fault::stopped;
    run->time_payoff = seconds_since(mark);
    group_extraction found;
    const group_fault code =
        extract_dense_groups(S.get(), true, N, {src.candidates.scene, src.candidates.model}, options,
                             {report.line, report.context, nullptr}, poll, &found);
    if (stop_requested(poll)) return pipeline_fault::stopped;
    take(run, found);
    // The groups are taken before the code is looked at, so run is filled even when non_finite is
    // returned.
    return fault_of(code);
}

pipeline_fault sparse_match_groups(const payoff_source& src, const group_options& options, group_run* run,
                                stop_poll* poll, const match_report& report)
{
    auto mark = clock_type::now();
    const std::int32_t N = static_cast<std::int32_t>(src.candidates.N);
    layout_blocks layout;
    // Only the lookup is sized here, one entry per candidate. The number of stored pairs is not
    // known until the builder has found them, so the other blocks come through the sink.
    layout.lookup.resize(static_cast<std::size_t>(src.candidates.N));
    const sparse_build_result built = sparse_match_payoff(src, {make_layout_blocks, &layout}, poll);
    // The poll is asked as well as the status, since a stop can arrive after the build has
    // finished.
    if (built.status == sparse_build_status::stopped || stop_requested(poll)) return pipeline_fault::stopped;
    // Too many entries for the layout also ends here, and is reported as out_of_memory.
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
