#include "sparse/sparse_dynamics.h"

#include <cstddef>
#include <vector>

#include "dynamics/split_step_loop.h"
#include "dynamics/step_loop.h"
#include "sparse/payoff_layout.h"

namespace {

// The sparse payoff for the shared step loop: no diagonal term in the
// curvature (the self-payoff of d is taken as 0), y scaled by (1 - delta),
// then each stored entry of column d times delta added in position order.
struct sparse_payoff {
    const std::int32_t* A_rows;
    const std::int32_t* A_cols;
    const double* A_vals;
    const std::int32_t* A_cols_lookup;
    std::int32_t nnz;
    double* energy;

    void seen_mean(double s) { *energy = s; }
    double curvature(std::int32_t, double y_d, double g) const { return (-y_d) - g; }
    const double* blend_row(std::int32_t) const { return nullptr; }
    std::int32_t column_rows(std::int32_t d, std::int32_t* rows, std::int32_t room) const
    {
        const column_run run = find_column_run(A_cols, A_cols_lookup, nnz, d);
        if (run.end - run.begin > room) return -1;
        for (std::int32_t q = run.begin; q < run.end; ++q) rows[q - run.begin] = A_rows[q];
        return run.end - run.begin;
    }
    void add_column(std::int32_t d, double delta, double* y) const
    {
        const column_run run = find_column_run(A_cols, A_cols_lookup, nnz, d);
        for (std::int32_t q = run.begin; q < run.end; ++q) {
            double& yr = y[A_rows[q]];
            yr = (A_vals[q] * delta) + yr;
        }
    }
};

}  // namespace

void run_sparse_dynamics(const std::int32_t* A_rows, const std::int32_t* A_cols,
                         const double* A_vals, const std::int32_t* A_cols_lookup, std::int32_t b,
                         double* x, std::int32_t n, std::int32_t nnz, double toll,
                         std::int32_t max_iters, double* iters, double* err, double* energy,
                         int threads, stop_poll* poll)
{
    // The payoff vector of the vertex e_b is column b: plain stores, so a
    // (row, column) pair stored twice keeps its later value.
    std::vector<double> y(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0);
    const column_run start = find_column_run(A_cols, A_cols_lookup, nnz, b);
    for (std::int32_t q = start.begin; q < start.end; ++q) y[static_cast<std::size_t>(A_rows[q])] = A_vals[q];

    sparse_payoff payoff{A_rows, A_cols, A_vals, A_cols_lookup, nnz, energy};
    const int team = sparse_dynamics_team(n, threads);
    if (team > 1) {
        split_scratch scratch(n, team);
        const team_outcome outcome = run_team(team, poll, [&](worker_team& workers) {
            run_split_step_loop(payoff, y.data(), x, n, toll, max_iters, iters, err, workers, scratch);
        });
        if (outcome != team_outcome::not_started) return;
    }
    run_step_loop(payoff, y.data(), x, n, toll, max_iters, iters, err, poll);
}

int sparse_dynamics_team(std::int32_t n, int threads) { return split_team_size(n, threads); }

std::int64_t sparse_dynamics_scratch(std::int32_t n, int threads)
{
    return sparse_dynamics_team(n, threads) > 1 ? 4 * std::int64_t{n} : 0;
}
