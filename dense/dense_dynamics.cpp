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
    for (std::int32_t i = 0; i < n; ++i) {
        const double* row = A + static_cast<std::ptrdiff_t>(i) * n;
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
    while (i < max_iters) {
        double g;
        std::int32_t d;
        const double e = select_strategy(y.data(), x, n, &g, &d);
        last_error = e;
        if (tt > e) break;
        if (d < 0) break;  // no strategy qualified: nothing to step on

        // Positions in 64 bits: d*n and d*(n+1) stay exact for any n.
        const std::ptrdiff_t row_start = static_cast<std::ptrdiff_t>(d) * n;
        const double diagonal = A[static_cast<std::ptrdiff_t>(d) * (static_cast<std::ptrdiff_t>(n) + 1)];
        const double c = (diagonal - y[static_cast<std::size_t>(d)]) - g;
        bool zeroing;
        const double delta = step_size(g, c, x[d], &zeroing);
        step_population(x, n, d, delta, zeroing);
        blend_toward(A + row_start, y.data(), n, delta);
        ++i;
    }
    *iters = static_cast<double>(i);
    *err = last_error;
}
