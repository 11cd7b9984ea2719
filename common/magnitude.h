// The magnitudes of coordinates that the distance arithmetic holds
// exactly: squares of differences and of the spacing neither overflow nor
// lose digits to underflow. Beyond them a registration or a descriptor
// would only come out empty after its whole work, so the entries that
// square coordinates refuse such points at once, with one message.
//
// Pure functions on plain arrays; no allocation, no reporting.
#pragma once

#include <cmath>
#include <cstddef>

// No coordinate beyond this magnitude, and the largest at least the
// smallest below (unless every one is 0).
constexpr double most_coordinate = 1e150;
constexpr double least_largest_coordinate = 1e-150;

// What the coordinates must be, after the argument's name ("P").
constexpr const char* magnitude_rule =
    "must lie within 1e-150 to 1e150 in magnitude (no coordinate above 1e150, the largest at least 1e-150, "
    "or all 0), where squared distances hold: scale the points";

// Whether the `count` finite values X[0..count-1] keep that rule.
inline bool magnitudes_in_range(const double* X, std::size_t count)
{
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double a = std::fabs(X[i]);
        if (a > largest) largest = a;
    }
    return largest <= most_coordinate && (largest == 0.0 || largest >= least_largest_coordinate);
}
