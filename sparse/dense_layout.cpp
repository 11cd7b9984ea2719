// The sparse payoff layout of a full payoff matrix.
#include "sparse/dense_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/keep_rule.h"
#include "common/parallel.h"

namespace {

// Turns a dense n-by-n matrix into the sparse layout in two passes, with one routine for
// column-ordered and one for row-ordered storage. The first pass counts the kept entries in
// parallel, a serial running sum turns the counts into positions, the sink makes arrays of that
// size, and the second pass writes them. Every position is settled before writing starts, so
// parallel tasks write disjoint elements without locks and the result does not depend on the
// thread count. Both passes must apply the same test to an unchanged S, or writes would run past
// the counted ranges.
constexpr std::int64_t max_entries = 2147483647;


}  // namespace

sparse_build_result dense_payoff_layout(const double* S, std::int32_t n, double threshold,
                                        sparse_layout_sink sink, int threads, stop_poll* poll)
{
    const std::ptrdiff_t columns = n > 0 ? n : 0;
    const std::size_t count = static_cast<std::size_t>(columns);
    // Tasks of whole columns, about 2^20 elements each.
    const std::ptrdiff_t per_task = columns > 0 ? std::max<std::ptrdiff_t>(1, (std::ptrdiff_t{1} << 20) / columns) : 1;
    // Rounds up so that a shorter last task takes the remaining columns: n = 3000 gives 349
    // columns per task and 9 tasks, the last with 208. With n <= 0 this is 0 tasks.
    const std::int64_t tasks = (columns + per_task - 1) / per_task;
    // Widened before multiplying, since n * n passes the int32 range from n = 46341.
    const int workers = threads_for_work(static_cast<std::int64_t>(columns) * columns, threads);
    std::vector<std::int64_t> start(count + 1, 0);

    // 1. Count each column's entries (into start[j + 1]).
    const bool counted = run_tasks(tasks, workers, poll, [&](std::int64_t task, int, const task_stop&) {
        const std::ptrdiff_t end = std::min(columns, (task + 1) * per_task);
        for (std::ptrdiff_t j = task * per_task; j < end; ++j) {
            const double* column = S + j * columns;
            std::int64_t here = 0;
            for (std::ptrdiff_t i = 0; i < columns; ++i) here += layout_keeps(column[i], threshold);
            start[static_cast<std::size_t>(j) + 1] = here;
        }
    });
    if (!counted) return {sparse_build_status::stopped, 0};
    // Running sum in place: counts 2, 0, 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5. Empty
    // column 1 thus shares position 2 with column 2, and the last element is nnz.
    for (std::size_t j = 0; j < count; ++j) start[j + 1] += start[j];
    const std::int64_t nnz = start[count];
    // Must come before the sink is asked and before positions are narrowed to int32; the count is
    // returned so the caller can report it.
    if (nnz > max_entries) return {sparse_build_status::too_many_entries, nnz};

    // 2. The outputs, then each column's entries at its start.
    std::int32_t* rows = nullptr;
    std::int32_t* cols = nullptr;
    double* vals = nullptr;
    std::int32_t* lookup = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &vals, &lookup)) return {sparse_build_status::declined, nnz};
    const bool filled = run_tasks(tasks, workers, poll, [&](std::int64_t task, int, const task_stop&) {
        const std::ptrdiff_t end = std::min(columns, (task + 1) * per_task);
        for (std::ptrdiff_t j = task * per_task; j < end; ++j) {
            const double* column = S + j * columns;
            std::int64_t at = start[static_cast<std::size_t>(j)];
            lookup[j] = static_cast<std::int32_t>(at);
            for (std::ptrdiff_t i = 0; i < columns; ++i) {
                const double v = column[i];
                if (!layout_keeps(v, threshold)) continue;
                rows[at] = static_cast<std::int32_t>(i);
                cols[at] = static_cast<std::int32_t>(j);
                vals[at] = v;
                ++at;
            }
        }
    });
    // The arrays may be only partly written here; they stay with the sink's owner, who has to
    // discard them.
    if (!filled) return {sparse_build_status::stopped, nnz};
    return {sparse_build_status::done, nnz};
}

sparse_build_result dense_payoff_layout_row_major(const double* S, std::int32_t n, double threshold,
                                                  sparse_layout_sink sink, int threads, stop_poll* poll)
{
    const std::ptrdiff_t width = n > 0 ? n : 0;
    const std::size_t columns = static_cast<std::size_t>(width);
    // One group of consecutive rows per worker, read row by row; group g
    // counts, then writes, its own share of every column, so that each
    // column's rows ascend from group to group.
    const int workers = threads_for_work(static_cast<std::int64_t>(width) * width, threads);
    // No groups for an empty matrix, so first_row is never called and cannot divide by zero.
    const std::int64_t groups = width > 0 ? workers : 0;
    std::vector<std::int64_t> share(static_cast<std::size_t>(groups) * columns, 0);
    std::vector<std::int64_t> start(columns + 1, 0);
    // The rows between two looks at the poll: about 2^20 elements.
    const std::ptrdiff_t rows_per_look = width > 0 ? std::max<std::ptrdiff_t>(1, (std::ptrdiff_t{1} << 20) / width) : 1;
    // Splits the rows almost evenly: width 10 in 4 groups gives the bounds 0, 2, 5, 7, 10. Each
    // group ends where the next begins, and the last ends at width.
    auto first_row = [&](std::int64_t g) { return static_cast<std::ptrdiff_t>(g * width / groups); };

    // 1. Count each group's entries of each column.
    const bool counted = run_tasks(groups, workers, poll, [&](std::int64_t g, int, const task_stop& stop) {
        std::int64_t* here = share.data() + static_cast<std::size_t>(g) * columns;
        const std::ptrdiff_t end = first_row(g + 1);
        for (std::ptrdiff_t i = first_row(g); i < end; ++i) {
            // A group can hold far more than 2^20 elements, so it asks within its own loop,
            // starting at its first row.
            if ((i - first_row(g)) % rows_per_look == 0 && stop()) return;
            const double* row = S + i * width;
            for (std::ptrdiff_t j = 0; j < width; ++j) here[j] += layout_keeps(row[j], threshold);
        }
    });
    if (!counted) return {sparse_build_status::stopped, 0};

    // 2. Column starts, then each group's share of a column from where the
    // earlier groups' shares end.
    for (std::size_t j = 0; j < columns; ++j) {
        std::int64_t total = 0;
        for (std::int64_t g = 0; g < groups; ++g) total += share[static_cast<std::size_t>(g) * columns + j];
        start[j + 1] = start[j] + total;
    }
    const std::int64_t nnz = start[columns];
    if (nnz > max_entries) return {sparse_build_status::too_many_entries, nnz};
    for (std::size_t j = 0; j < columns; ++j) {
        std::int64_t at = start[j];
        for (std::int64_t g = 0; g < groups; ++g) {
            std::int64_t& slot = share[static_cast<std::size_t>(g) * columns + j];
            // The count is saved before its slot is overwritten with a position. For a column
            // starting at 5 with group counts 2, 0, 3, the slots become 5, 7, 7 and at ends at 10,
            // the next column's start.
            const std::int64_t entries = slot;
            slot = at;
            at += entries;
        }
    }

    // 3. The outputs, then each group's entries at its positions.
    std::int32_t* rows = nullptr;
    std::int32_t* cols = nullptr;
    double* vals = nullptr;
    std::int32_t* lookup = nullptr;
    if (!sink.make(sink.context, nnz, &rows, &cols, &vals, &lookup)) return {sparse_build_status::declined, nnz};
    // Taken from start, which stays fixed, whereas the positions in share advance during the fill.
    for (std::size_t j = 0; j < columns; ++j) lookup[j] = static_cast<std::int32_t>(start[j]);
    const bool filled = run_tasks(groups, workers, poll, [&](std::int64_t g, int, const task_stop& stop) {
        std::int64_t* next = share.data() + static_cast<std::size_t>(g) * columns;
        const std::ptrdiff_t end = first_row(g + 1);
        for (std::ptrdiff_t i = first_row(g); i < end; ++i) {
            if ((i - first_row(g)) % rows_per_look == 0 && stop()) return;
            const double* row = S + i * width;
            for (std::ptrdiff_t j = 0; j < width; ++j) {
                const double v = row[j];
                if (!layout_keeps(v, threshold)) continue;
                // Takes the group's next free position in column j and moves it on. Since i rises
                // within a group and earlier groups hold earlier rows, each column's rows come out
                // ascending although S is read by rows.
                const std::int64_t q = next[j]++;
                rows[q] = static_cast<std::int32_t>(i);
                cols[q] = static_cast<std::int32_t>(j);
                vals[q] = v;
            }
        }
    });
    if (!filled) return {sparse_build_status::stopped, nnz};
    return {sparse_build_status::done, nnz};
}
