// The stored pairs and the layout written from them (see match/pair_runs.h).
#include "match/pair_runs.h"

#include <algorithm>
#include <cstddef>

#include "common/parallel.h"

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

void pair_runs::end_task(std::int64_t task) { found_[static_cast<std::size_t>(task)].shrink_to_fit(); }

namespace {

// Calls f(entry) for the entries of run p whose rows lie in [q0, q1) (a
// run's rows ascend).
template <class F>
void rows_within(const pair_runs& runs, std::int64_t p, std::int64_t q0, std::int64_t q1, F f)
{
    const pair_entry* run = runs.run(p);
    const pair_entry* end = run + runs.count(p);
    run = std::lower_bound(run, end, q0, [](const pair_entry& e, std::int64_t q) { return e.row < q; });
    for (; run != end && run->row < q1; ++run) f(*run);
}

}  // namespace

// Each task owns a range of columns and writes only their entries, so the
// layout is the same for any split: column q's rows above it come from the
// runs p < q in p order, its rows below from its own run.
sparse_build_result write_layout(const pair_runs& runs, sparse_layout_sink sink, int threads, stop_poll* poll)
{
    const std::int64_t n = runs.matches();
    const int workers = threads_for_work(2 * runs.pairs() + n, threads);
    const std::int64_t tasks = workers == 1 || n < 4 * workers ? 1 : 4 * workers;
    const auto range = [&](std::int64_t t, std::int64_t* q0, std::int64_t* q1) {
        *q0 = t * n / tasks;
        *q1 = (t + 1) * n / tasks;
    };
    // The calling thread's one task asks the poll itself now and then.
    const auto every = [](std::int64_t p, const task_stop& stop) { return (p & 255) == 255 && stop(); };
    // Column q's size at start[q + 1]: its own run and the runs that name it.
    std::vector<std::int64_t> start(static_cast<std::size_t>(n) + 1, 0);
    bool done = run_tasks(tasks, workers, poll, [&](std::int64_t t, int, const task_stop& stop) {
        std::int64_t q0, q1;
        range(t, &q0, &q1);
        for (std::int64_t q = q0; q < q1; ++q) start[static_cast<std::size_t>(q) + 1] = runs.count(q);
        for (std::int64_t p = 0; p < q1; ++p) {
            if (every(p, stop)) return;
            rows_within(runs, p, q0, q1, [&](const pair_entry& e) { ++start[static_cast<std::size_t>(e.row) + 1]; });
        }
    });
    if (!done) return {sparse_build_status::stopped, 0};
    for (std::int64_t q = 0; q < n; ++q) start[static_cast<std::size_t>(q) + 1] += start[static_cast<std::size_t>(q)];
    const std::int64_t nnz = start[static_cast<std::size_t>(n)];
    std::int32_t *rows = nullptr, *cols = nullptr, *lookup = nullptr;
    double* vals = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &vals, &lookup)) return {sparse_build_status::declined, nnz};
    for (std::int64_t q = 0; q < n; ++q) lookup[q] = static_cast<std::int32_t>(start[static_cast<std::size_t>(q)]);
    std::vector<std::int64_t> next(start.begin(), start.end() - 1);  // column q's next row above it
    done = run_tasks(tasks, workers, poll, [&](std::int64_t t, int, const task_stop& stop) {
        std::int64_t q0, q1;
        range(t, &q0, &q1);
        for (std::int64_t p = 0; p < q1; ++p) {
            if (every(p, stop)) return;
            rows_within(runs, p, q0, q1, [&](const pair_entry& e) {
                const std::int64_t at = next[static_cast<std::size_t>(e.row)]++;
                rows[at] = static_cast<std::int32_t>(p);
                vals[at] = e.value;
            });
        }
        for (std::int64_t q = q0; q < q1; ++q) {
            const pair_entry* run = runs.run(q);
            const std::int64_t end = start[static_cast<std::size_t>(q) + 1];
            std::int64_t at = end - runs.count(q);
            for (std::int64_t k = 0; at < end; ++k, ++at) {
                rows[at] = run[k].row;
                vals[at] = run[k].value;
            }
            std::fill(cols + start[static_cast<std::size_t>(q)], cols + end, static_cast<std::int32_t>(q));
        }
    });
    if (!done) return {sparse_build_status::stopped, nnz};
    return {sparse_build_status::done, nnz};
}
