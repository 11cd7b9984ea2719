#include "dense/payoff_product.h"

#include <cstddef>

bool payoff_product(const double* A, const double* x, std::int32_t n, double* y, stop_poll* poll)
{
    // Eight rows side by side, each summed on its own accumulator in index
    // order: the eight add chains overlap, and x_k is loaded once for all.
    const std::ptrdiff_t m = n;
    poll_meter meter(poll);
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
        if (meter.stop_after(8 * m)) return false;
    }
    for (; i < n; ++i) {
        const double* row = A + static_cast<std::ptrdiff_t>(i) * m;
        double acc = 0.0;
        for (std::int32_t k = 0; k < n; ++k) acc = acc + row[k] * x[k];
        y[i] = acc;
    }
    return true;
}
