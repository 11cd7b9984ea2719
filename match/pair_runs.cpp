// The stored pairs and the layout written from them (see match/pair_runs.h).
#include "match/pair_runs.h"

#include <cstddef>

namespace {

constexpr std::int64_t max_entries = 2147483647;

}  // namespace

void pair_runs::start(std::int64_t n, std::int64_t tasks)
{
    found_.assign(static_cast<std::size_t>(tasks), {});
    task_of_.assign(static_cast<std::size_t>(n), 0);
    count_.assign(static_cast<std::size_t>(n), 0);
    offset_.assign(static_cast<std::size_t>(n), 0);
}

void pair_runs::add_run(std::int64_t task, std::int64_t p, const std::vector<pair_entry>& run)
{
    if (run.empty() || too_many()) return;
    const std::int64_t size = static_cast<std::int64_t>(run.size());
    if (2 * (pairs_.fetch_add(size, std::memory_order_relaxed) + size) > max_entries) {
        too_many_.store(true, std::memory_order_relaxed);
        return;
    }
    std::vector<pair_entry>& into = found_[static_cast<std::size_t>(task)];
    const std::size_t at = static_cast<std::size_t>(p);
    task_of_[at] = static_cast<std::int32_t>(task);
    offset_[at] = static_cast<std::int64_t>(into.size());
    count_[at] = static_cast<std::int32_t>(size);
    into.insert(into.end(), run.begin(), run.end());
}

sparse_build_result write_layout(const pair_runs& runs, sparse_layout_sink sink, stop_poll* poll)
{
    const std::int64_t n = runs.matches();
    poll_meter meter(poll);
    // Column p's size: its own run and the runs that name it.
    std::vector<std::int64_t> next(static_cast<std::size_t>(n) + 1, 0);
    for (std::int64_t p = 0; p < n; ++p) {
        const pair_entry* run = runs.run(p);
        const std::int32_t count = runs.count(p);
        next[static_cast<std::size_t>(p) + 1] += count;
        for (std::int32_t k = 0; k < count; ++k) ++next[static_cast<std::size_t>(run[k].row) + 1];
        if (meter.stop_after(count + 1)) return {sparse_build_status::stopped, 0};
    }
    for (std::int64_t p = 0; p < n; ++p) next[static_cast<std::size_t>(p) + 1] += next[static_cast<std::size_t>(p)];
    const std::int64_t nnz = next[static_cast<std::size_t>(n)];
    std::int32_t *rows = nullptr, *cols = nullptr, *lookup = nullptr;
    double* vals = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &vals, &lookup)) return {sparse_build_status::declined, nnz};
    for (std::int64_t p = 0; p < n; ++p) lookup[p] = static_cast<std::int32_t>(next[static_cast<std::size_t>(p)]);
    // next[q]: where column q's next row goes. When p is reached, every
    // earlier run naming p has placed its row, so next[p] is where p's own
    // run begins; each later q gets row p after the rows of runs before p.
    for (std::int64_t p = 0; p < n; ++p) {
        const pair_entry* run = runs.run(p);
        const std::int32_t count = runs.count(p);
        std::int64_t below = next[static_cast<std::size_t>(p)];
        for (std::int32_t k = 0; k < count; ++k, ++below) {
            const std::int32_t q = run[k].row;
            rows[below] = q;
            cols[below] = static_cast<std::int32_t>(p);
            vals[below] = run[k].value;
            const std::int64_t above = next[static_cast<std::size_t>(q)]++;
            rows[above] = static_cast<std::int32_t>(p);
            cols[above] = q;
            vals[above] = run[k].value;
        }
        if (meter.stop_after(2 * count + 1)) return {sparse_build_status::stopped, nnz};
    }
    return {sparse_build_status::done, nnz};
}
