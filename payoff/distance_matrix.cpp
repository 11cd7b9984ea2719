#include "payoff/distance_matrix.h"

#include <algorithm>
#include <cstddef>

#include "common/parallel.h"
#include "common/point_distance.h"

void build_distance_matrix(const double* P, std::int64_t nP, const double* Q, std::int64_t nQ, std::int32_t d,
                           double* D, int threads, stop_poll* poll)
{
    const bool same = Q == nullptr;
    if (same) {
        Q = P;
        nQ = nP;
    }
    if (nP <= 0 || nQ <= 0) return;
    if (d <= 0) {  // points of no coordinates are all at distance 0 (P and Q may be null)
        std::fill(D, D + nP * nQ, 0.0);
        return;
    }
    // Tasks of whole columns; each entry is its own distance, so the split
    // changes no value.
    const std::int64_t columns_per_task = std::max<std::int64_t>(1, (std::int64_t{1} << 16) / nP);
    const std::int64_t tasks = (nQ + columns_per_task - 1) / columns_per_task;
    const int workers = threads_for_work(nP * nQ * (d > 0 ? d : 1), threads);
    run_tasks(tasks, workers, poll, [&](std::int64_t task, int, const task_stop&) {
        const std::int64_t end = std::min(nQ, (task + 1) * columns_per_task);
        for (std::int64_t j = task * columns_per_task; j < end; ++j) {
            double* column = D + j * nP;
            if (same) {
                for (std::int64_t i = 0; i < nP; ++i) column[i] = row_distance(P, nP, d, i, j);
            } else {
                for (std::int64_t i = 0; i < nP; ++i) {
                    column[i] = point_distance(P + i, static_cast<std::ptrdiff_t>(nP), Q + j,
                                               static_cast<std::ptrdiff_t>(nQ), d);
                }
            }
        }
    });
}
