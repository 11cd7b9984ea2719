/*
 * Carries out one iteration as three separate calls: pick a strategy, size the move, apply it to
 * x. The sign of the gain from selection_pass tells step_size whether to raise or lower the share,
 * and the resulting delta and zeroing flag drive step_population. Nothing is kept between calls,
 * and y is only read here, so the caller must update it before the next selection.
 */
#include "dense/step_rule.h"

#include <limits>

#include "dense/dense_dynamics.h"

double selection_pass(const double* y, const double* x, std::int32_t n, double* gain,
                      std::int32_t* index, double* mean)
{
    double hi = -std::numeric_limits<double>::infinity();
    double lo = std::numeric_limits<double>::infinity();
    std::int32_t hi_index = -1;
    std::int32_t lo_index = -1;
    for (std::int32_t k = 0; k < n; ++k) {
        if (y[k] > hi) {
            hi = y[k];
            hi_index = k;
        }
        // Only a strategy with a positive share can be lowered; a NaN payoff fails both
        // comparisons and is never chosen.
        if (x[k] > 0.0 && y[k] < lo) {
            lo = y[k];
            lo_index = k;
        }
    }
    const double s = dot_product(y, x, n);
    const double up = hi - s;
    const double down = s - lo;
    if (down > up) {
        *gain = -down;
        *index = lo_index;
    } else {
        *gain = up;
        *index = hi_index;
    }
    *mean = s;
    return equilibrium_error(x, y, s, n);
}

double step_size(double g, double c, double x_d, bool* zeroing)
{
    double delta;
    if (g >= 0.0) {
        // Raise step: a full step unless the curvature bends the payoff back.
        *zeroing = false;
        delta = 1.0;
        if (c < 0.0) {
            // With g = 0.2 and c = -0.5, t is 0.4, which replaces the full step.
            const double t = -(g / c);
            if (t < 1.0) {
                delta = t;
                if (t < 0.0) delta = 0.0;
            }
        }
    } else {
        // Lower step: empty the strategy (m < 0) unless the optimum lies closer.
        const double m = x_d / (x_d - 1.0);
        // For x_d = 0.2, m is -0.25, and 1.25 * 0.2 - 0.25 = 0 empties the share.
        delta = m;
        *zeroing = true;
        if (c < 0.0) {
            const double t = -(g / c);
            // Both are negative, so the larger is the shorter step and leaves a share behind.
            if (t > m) {
                delta = t;
                *zeroing = false;
            }
            if (delta > 0.0) delta = 0.0;
        }
    }
    return delta;
}

void step_population(double* x, std::int32_t n, std::int32_t d, double delta, bool zeroing)
{
    const double f = 1.0 - delta;
    for (std::int32_t k = 0; k < n; ++k) x[k] = f * x[k];
    // x[d] is already scaled by f; the literal zero keeps rounding residue from leaving d in the
    // support.
    x[d] = zeroing ? 0.0 : delta + x[d];
    normalize_population(x, n);
}
