#include "dense/dense_dynamics.h"

#include <cfloat>
#include <cstddef>
#include <vector>

#include "dense/payoff_product.h"
#include "dynamics/step_loop.h"
#include "dynamics/step_rule.h"

namespace {

// The dense payoff for the shared step loop: the curvature takes the chosen
// strategy's diagonal entry, and y is blended toward its row.
struct dense_payoff {
    const double* A;
    std::int32_t n;

    void seen_mean(double) {}
    double curvature(std::int32_t d, double y_d, double g) const
    {
        // Positions in 64 bits: d*n and d*(n+1) stay exact for any n.
        const double diagonal = A[static_cast<std::ptrdiff_t>(d) * (static_cast<std::ptrdiff_t>(n) + 1)];
        return (diagonal - y_d) - g;
    }
    const double* blend_row(std::int32_t d) const { return A + static_cast<std::ptrdiff_t>(d) * n; }
    void add_column(std::int32_t, double, double*) {}
};

}  // namespace

void run_dense_dynamics(const double* A, double* x, std::int32_t n, double toll,
                        std::int32_t max_iters, double* iters, double* err, stop_poll* poll)
{
    std::vector<double> y(n > 0 ? static_cast<std::size_t>(n) : 0);
    normalize_population(x, n);
    if (!payoff_product(A, x, n, y.data(), poll)) {
        *iters = 0.0;
        *err = DBL_MAX;
        return;
    }
    dense_payoff payoff{A, n};
    run_step_loop(payoff, y.data(), x, n, toll, max_iters, iters, err, poll);
}
