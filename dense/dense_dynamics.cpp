#include "dense/dense_dynamics.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

#include "dense/step_rule.h"

void normalize_population(double* p, std::int32_t n)
{
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (p[i] < 0.0 || std::isnan(p[i])) {
            p[i] = 0.0;
        } else {
            sum = sum + p[i];
        }
    }
    for (std::int32_t i = 0; i < n; ++i) p[i] = p[i] / sum;
}

void payoff_product(const double* A, const double* x, std::int32_t n, double* y)
{
    // Eight rows side by side, each summed on its own accumulator in index
    // order: the eight add chains overlap, and x_k is loaded once for all.
    const std::ptrdiff_t m = n;
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const double* r = A + static_cast<std::ptrdiff_t>(i) * m;
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0, a4 = 0.0, a5 = 0.0, a6 = 0.0, a7 = 0.0;
        for (std::ptrdiff_t k = 0; k < m; ++k) {
            const double xk = x[k];
            a0 = a0 + r[k] * xk;
            a1 = a1 + r[m + k] * xk;
            a2 = a2 + r[2 * m + k] * xk;
            a3 = a3 + r[3 * m + k] * xk;
            a4 = a4 + r[4 * m + k] * xk;
            a5 = a5 + r[5 * m + k] * xk;
            a6 = a6 + r[6 * m + k] * xk;
            a7 = a7 + r[7 * m + k] * xk;
        }
        y[i] = a0;
        y[i + 1] = a1;
        y[i + 2] = a2;
        y[i + 3] = a3;
        y[i + 4] = a4;
        y[i + 5] = a5;
        y[i + 6] = a6;
        y[i + 7] = a7;
    }
    for (; i < n; ++i) {
        const double* row = A + static_cast<std::ptrdiff_t>(i) * m;
        double acc = 0.0;
        for (std::int32_t k = 0; k < n; ++k) acc = acc + row[k] * x[k];
        y[i] = acc;
    }
}

double dot_product(const double* p, const double* q, std::int32_t n)
{
    double acc = 0.0;
    for (std::int32_t k = 0; k < n; ++k) acc = acc + p[k] * q[k];
    return acc;
}

double equilibrium_error(const double* x, const double* y, double s, std::int32_t n)
{
    double acc = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        double t = s - y[k];
        if (t > x[k]) t = x[k];
        acc = acc + t * t;
    }
    return acc;
}

void blend_toward(const double* r, double* y, std::int32_t n, double mu)
{
    for (std::int32_t i = 0; i < n; ++i) y[i] = (r[i] - y[i]) * mu + y[i];
}

double select_strategy(const double* y, const double* x, std::int32_t n, double* gain,
                       std::int32_t* index)
{
    double mean;
    return selection_pass(y, x, n, gain, index, &mean);
}

void run_dense_dynamics(const double* A, double* x, std::int32_t n, double toll,
                        std::int32_t max_iters, double* iters, double* err)
{
    std::vector<double> y(n > 0 ? static_cast<std::size_t>(n) : 0);
    normalize_population(x, n);
    payoff_product(A, x, n, y.data());

    const double tt = toll * toll;
    double last_error = DBL_MAX;
    std::int32_t i = 0;
    // The steps run as two fused passes each (see step_rule.h); the last
    // step's population is stored after the loop.
    pending_step pending{-1, 0.0, 0.0, 0.0};
    while (i < max_iters) {
        const scan_result scan = scan_and_mean(y.data(), x, n, pending);
        pending.d = -1;
        double g;
        std::int32_t d;
        choose_strategy(scan, &g, &d);
        if (d < 0) {  // no strategy qualified: nothing to step on
            last_error = equilibrium_error(x, y.data(), scan.s, n);
            break;
        }
        // Positions in 64 bits: d*n and d*(n+1) stay exact for any n.
        const std::ptrdiff_t row_start = static_cast<std::ptrdiff_t>(d) * n;
        const double diagonal = A[static_cast<std::ptrdiff_t>(d) * (static_cast<std::ptrdiff_t>(n) + 1)];
        const double c = (diagonal - y[static_cast<std::size_t>(d)]) - g;
        bool zeroing;
        const double delta = step_size(g, c, x[d], &zeroing);
        pending_step step = make_step(x, d, delta, zeroing);
        // The error of x before the step; y is updated in the same pass (a
        // stopping pass leaves x as it is, and y is not needed any more).
        const double e = error_and_step(x, y.data(), n, scan.s, &step, A + row_start, delta);
        last_error = e;
        if (tt > e) break;
        pending = step;
        ++i;
    }
    if (pending.d >= 0) store_step(x, n, pending);
    *iters = static_cast<double>(i);
    *err = last_error;
}
