// The distance between two points (or descriptors), by one rule that holds
// far from the origin and at any magnitude: it is computed from the
// coordinate differences (never as |a|^2 + |b|^2 - 2 a.b, which loses every
// digit once the points lie far from the origin compared with their
// spacing), and rescaled where the squares would overflow or lose digits
// to underflow.
//
// The rule, for d coordinates:
//   1. s = sum over i = 0..d-1, in index order, of (a_i - b_i)^2, each
//      operation rounded on its own;
//   2. when s is finite and at least 2^-968 (no square lost digits to
//      underflow unless a much larger one dominates it), the distance is
//      sqrt(s);
//   3. otherwise, with c = the largest |a_i - b_i| (0: the distance is 0;
//      infinite: +Inf), the distance is c * sqrt(sum in index order of
//      ((a_i - b_i) / c)^2);
// NaN in either point gives NaN. The rule is symmetric bit for bit
// (dist(a, b) == dist(b, a)) and dist(a, a) = 0. Differences that overflow
// (finite coordinates of opposite signs beyond 2^1023) give +Inf.
//
// Pure functions on plain arrays; no allocation, no reporting.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// Below this, a sum of squares may have lost digits to underflow.
constexpr double distance_underflow_floor = 0x1p-968;

// The squared differences' sum of step 1 (a_i at a[i * a_stride], b_i at
// b[i * b_stride]).
inline double squared_difference_sum(const double* a, std::ptrdiff_t a_stride, const double* b,
                                     std::ptrdiff_t b_stride, int d)
{
    double s = 0.0;
    for (int i = 0; i < d; ++i) {
        const double e = a[i * a_stride] - b[i * b_stride];
        s += e * e;
    }
    return s;
}

// Step 3: the rescaled distance, for sums that overflowed or underflowed.
inline double rescaled_distance(const double* a, std::ptrdiff_t a_stride, const double* b,
                                std::ptrdiff_t b_stride, int d)
{
    double c = 0.0;
    for (int i = 0; i < d; ++i) {
        const double e = std::fabs(a[i * a_stride] - b[i * b_stride]);
        if (e != e) return e;  // NaN
        if (e > c) c = e;
    }
    if (c == 0.0 || std::isinf(c)) return c;
    double s = 0.0;
    for (int i = 0; i < d; ++i) {
        const double e = (a[i * a_stride] - b[i * b_stride]) / c;
        s += e * e;
    }
    return c * std::sqrt(s);
}

// The distance between a and b by the rule above.
inline double point_distance(const double* a, std::ptrdiff_t a_stride, const double* b,
                             std::ptrdiff_t b_stride, int d)
{
    const double s = squared_difference_sum(a, a_stride, b, b_stride, d);
    if (s >= distance_underflow_floor && s <= 0x1.fffffffffffffp+1023) return std::sqrt(s);
    if (s != s) return s;
    return rescaled_distance(a, a_stride, b, b_stride, d);
}

// The distance between rows i and j of an n-by-d matrix X stored column by
// column (the host's layout: X[i + k*n] is coordinate k of row i).
inline double row_distance(const double* X, std::int64_t n, int d, std::int64_t i, std::int64_t j)
{
    return point_distance(X + i, static_cast<std::ptrdiff_t>(n), X + j, static_cast<std::ptrdiff_t>(n), d);
}
