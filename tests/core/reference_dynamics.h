// The plain sequence of the dynamics, written straight from the formulas
// (one pass per formula, one row at a time), for tests that compare the
// fused, optimized cores with it. The step size and the column-run rule
// are the library's own, which other tests pin down.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dynamics/step_rule.h"
#include "sparse/payoff_layout.h"

namespace reference {

// Moves a share vector x towards equilibrium: select picks a strategy and a signed gain from the
// payoffs y, step_size turns them into delta, move applies it to x, and y follows by the same
// delta without a new product. dense normalizes x and multiplies once to start, while sparse takes
// column b as y and so needs x to be vertex b already. normalize turns negative and NaN shares
// into 0; if no positive share is left, the division 0 / 0 makes them all NaN.
inline void normalize(std::vector<double>& p)
{
    double sum = 0.0;
    for (double& v : p) {
        if (v < 0 || std::isnan(v)) v = 0.0;
        else sum = sum + v;
    }
    for (double& v : p) v = v / sum;
}

inline std::vector<double> product(const std::vector<double>& A, const std::vector<double>& x)
{
    const std::size_t n = x.size();
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        double acc = 0.0;
        for (std::size_t k = 0; k < n; ++k) acc = acc + A[i * n + k] * x[k];
        y[i] = acc;
    }
    return y;
}

// One selection pass: gain, mean payoff, error, chosen index (-1: none).
struct pass {
    double g, s, e;
    std::int32_t d;
};

inline pass select(const std::vector<double>& y, const std::vector<double>& x)
{
    const std::int32_t n = static_cast<std::int32_t>(x.size());
    const double inf = std::numeric_limits<double>::infinity();
    double hi = -inf, lo = inf;
    std::int32_t hi_i = -1, lo_i = -1;
    for (std::int32_t k = 0; k < n; ++k) {
        // Strict comparisons give ties to the lowest index and pass over NaN; if all payoffs are
        // NaN, d stays -1 and the callers stop.
        if (y[k] > hi) hi = y[k], hi_i = k;
        if (x[k] > 0 && y[k] < lo) lo = y[k], lo_i = k;
    }
    double s = 0.0;
    for (std::int32_t k = 0; k < n; ++k) s = s + y[k] * x[k];
    const double up = hi - s, down = s - lo;
    pass r{up, s, 0.0, hi_i};
    // A negative gain marks a lowering step. For x = (0.25, 0.75) and y = (0, 4) the mean is 3, up
    // is 1 and down is 3, so g = -3 and d = 0.
    if (down > up) r.g = -down, r.d = lo_i;
    for (std::int32_t k = 0; k < n; ++k) {
        double t = s - y[k];
        // A shortfall counts for at most the share held, so an unused strategy below the mean adds
        // nothing. In the example above e = 0.25^2 + 1^2 = 1.0625.
        if (t > x[k]) t = x[k];
        r.e = r.e + t * t;
    }
    return r;
}

// Scale, set x_d, renormalize.
inline void move(std::vector<double>& x, std::int32_t d, double delta, bool zeroing)
{
    const double f = 1 - delta;
    for (double& v : x) v = f * v;
    // An exact 0 takes the strategy out of select's x > 0 test, where a rounding remainder would
    // keep it in.
    x[d] = zeroing ? 0.0 : delta + x[d];
    normalize(x);
}

inline void dense(const std::vector<double>& A, std::vector<double>& x, double toll, std::int32_t max_iters,
                  double* iters, double* err)
{
    const std::int32_t n = static_cast<std::int32_t>(x.size());
    normalize(x);
    std::vector<double> y = product(A, x);
    // The error is a sum of squares, so the tolerance is squared too and its sign is lost.
    const double tt = toll * toll;
    *err = DBL_MAX;
    std::int32_t i = 0;
    while (i < max_iters) {
        const pass r = select(y, x);
        *err = r.e;
        if (tt > r.e || r.d < 0) break;
        // With g = y[d] - s this equals a_dd - 2 y[d] + s, the curvature along the line from x to
        // vertex d.
        const double c = (A[static_cast<std::size_t>(r.d) * (n + 1)] - y[r.d]) - r.g;
        bool zeroing;
        const double delta = step_size(r.g, c, x[r.d], &zeroing);
        move(x, r.d, delta, zeroing);
        // Row d stands for column d here, which holds for a symmetric A.
        for (std::int32_t k = 0; k < n; ++k) y[k] = (A[static_cast<std::size_t>(r.d) * n + k] - y[k]) * delta + y[k];
        ++i;
    }
    *iters = i;
}

struct layout {
    std::int32_t n;
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

inline void sparse(const layout& A, std::int32_t b, std::vector<double>& x, double toll,
                   std::int32_t max_iters, double* iters, double* err, double* energy)
{
    const std::int32_t n = A.n;
    const std::int32_t nnz = static_cast<std::int32_t>(A.rows.size());
    auto run = [&](std::int32_t j) { return find_column_run(A.cols.data(), A.lookup.data(), nnz, j); };
    std::vector<double> y(n, 0.0);
    // Assignment keeps the later of two duplicate entries, while the step below adds both.
    for (std::int32_t q = run(b).begin; q < run(b).end; ++q) y[A.rows[q]] = A.vals[q];
    const double tt = toll * toll;
    *err = DBL_MAX;
    std::int32_t i = 0;
    while (i < max_iters) {
        const pass r = select(y, x);
        *energy = r.s;
        *err = r.e;
        if (tt > r.e || r.d < 0) break;
        const double c = (-y[r.d]) - r.g;
        bool zeroing;
        const double delta = step_size(r.g, c, x[r.d], &zeroing);
        move(x, r.d, delta, zeroing);
        // All payoffs shrink first, then the column is added: (0, 1, 2) with delta 0.5 and column
        // (2, 3, 0) gives (1, 2, 1).
        for (double& v : y) v = v - (v * delta);
        const column_run cr = run(r.d);
        for (std::int32_t q = cr.begin; q < cr.end; ++q) y[A.rows[q]] = (A.vals[q] * delta) + y[A.rows[q]];
        ++i;
    }
    *iters = i;
}

}  // namespace reference
