// The magnitudes of coordinates that the distance arithmetic holds
// exactly: squares of the spacing and of differences neither overflow nor
// lose digits to underflow (a spacing h from 1e-153 to 1e153 gives
// 1 / h^2 and h^2 as normal doubles). Beyond them a registration would
// only come out empty after its whole work, so the entries whose payoff
// squares distances over the spacing refuse such points at once, with
// one message.
//
// Pure functions on plain arrays; no allocation, no reporting.
#pragma once

#include <cmath>
#include <cstddef>

// The range of the largest coordinate (unless every one is 0) and of the
// spacing.
constexpr double least_magnitude = 1e-153;
constexpr double most_magnitude = 1e153;

// What the coordinates must be, after the argument's name ("P").
constexpr const char* magnitude_rule =
    "must lie within 1e-153 to 1e153 in magnitude, and so must their spacing (no coordinate above 1e153, the "
    "largest at least 1e-153, or all 0), where squared distances hold: scale the points";

// Whether the `count` finite values X[0..count-1] keep that rule.
inline bool magnitudes_in_range(const double* X, std::size_t count)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = std::fabs(X[i]);
        if (a > largest) largest = a;
    }
    return largest <= most_magnitude && (largest == 0.0 || largest >= least_magnitude);
}

// Whether a spacing keeps it.
inline bool spacing_in_range(double h)
{
    return h >= least_magnitude && h <= most_magnitude;
}
