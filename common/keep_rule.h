// Which payoffs the sparse payoff layout stores, written once for every
// route into it: the sparse payoff builder, the conversions of a full and
// of a compressed-column payoff matrix, and the Python package.
#pragma once

#include <cmath>

// True when a payoff v is stored under threshold (>= 0): NaN, or nonzero
// with |v| > threshold. Zeros, and entries at or below the threshold, are
// left out and read as 0 by the sparse solver. (Under a negative threshold
// every nonzero entry is stored; under a NaN threshold only NaN entries.)
inline bool layout_keeps(double v, double threshold)
{
    return v != v || (v != 0.0 && std::fabs(v) > threshold);
}
