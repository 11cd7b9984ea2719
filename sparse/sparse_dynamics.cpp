#include "sparse/sparse_dynamics.h"

#include <cfloat>
#include <cstddef>
#include <vector>

#include "dense/dense_dynamics.h"
#include "dense/step_rule.h"

namespace {

// Positions [begin, end) of the run of column j; begin == end when the
// column has no stored entries. Constant time to find, linear in the run.
struct column_run {
    std::int32_t begin;
    std::int32_t end;
};

column_run find_column(const std::int32_t* A_cols, const std::int32_t* A_cols_lookup,
                       std::int32_t nnz, std::int32_t j)
{
    const std::int32_t p = A_cols_lookup[j];
    if (!(p < nnz && A_cols[p] == j)) return {p, p};
    std::int32_t end = p + 1;
    while (end < nnz && A_cols[end] == j) ++end;
    return {p, end};
}

}  // namespace

void run_sparse_dynamics(const std::int32_t* A_rows, const std::int32_t* A_cols,
                         const double* A_vals, const std::int32_t* A_cols_lookup, std::int32_t b,
                         double* x, std::int32_t n, std::int32_t nnz, double toll,
                         std::int32_t max_iters, double* iters, double* err, double* energy)
{
    // The payoff vector of the vertex e_b is column b: plain stores, so a
    // (row, column) pair stored twice keeps its later value.
    std::vector<double> y(n > 0 ? static_cast<std::size_t>(n) : 0, 0.0);
    const column_run start = find_column(A_cols, A_cols_lookup, nnz, b);
    for (std::int32_t q = start.begin; q < start.end; ++q) y[static_cast<std::size_t>(A_rows[q])] = A_vals[q];

    const double tt = toll * toll;
    double last_error = DBL_MAX;
    std::int32_t i = 0;
    // The steps run as two fused passes each (see dense/step_rule.h); the
    // last step's population is stored after the loop.
    pending_step pending{-1, 0.0, 0.0, 0.0};
    while (i < max_iters) {
        const scan_result scan = scan_and_mean(y.data(), x, n, pending);
        pending.d = -1;
        *energy = scan.s;
        double g;
        std::int32_t d;
        choose_strategy(scan, &g, &d);
        if (d < 0) {  // no strategy qualified: nothing to step on
            last_error = equilibrium_error(x, y.data(), scan.s, n);
            break;
        }
        // No diagonal term: the self-payoff of d is taken as 0.
        const double c = (-y[static_cast<std::size_t>(d)]) - g;
        bool zeroing;
        const double delta = step_size(g, c, x[d], &zeroing);
        pending_step step = make_step(x, d, delta, zeroing);
        // The error of x before the step, with y <- y - y*delta in the same
        // pass (a stopping pass leaves x as it is; y is not needed any more).
        const double e = error_and_step(x, y.data(), n, scan.s, &step, nullptr, delta);
        last_error = e;
        if (tt > e) break;
        // Then each stored entry's value*delta added in position order.
        const column_run run = find_column(A_cols, A_cols_lookup, nnz, d);
        for (std::int32_t q = run.begin; q < run.end; ++q) {
            double& yr = y[static_cast<std::size_t>(A_rows[q])];
            yr = (A_vals[q] * delta) + yr;
        }
        pending = step;
        ++i;
    }
    if (pending.d >= 0) store_step(x, n, pending);
    *iters = static_cast<double>(i);
    *err = last_error;
}
