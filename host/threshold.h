// The threshold argument of the layout builders (pairloom_sparse,
// dense_payoff_layout), written once: a real double scalar, neither
// negative nor NaN; 0 when left out. The class is checked with the other
// classes, the value once the call's data are read.
#pragma once

#include "host/entry.h"
#include "host/host.h"

inline const char* threshold_rule() { return "threshold must be a real, non-negative, non-NaN double scalar."; }

// Fails with invalidThreshold unless a (null: left out) is a real, full
// double scalar.
inline void check_threshold_class(const host_entry& entry, const mxArray* a)
{
    if (a != nullptr) entry.require_double_scalar(a, "invalidThreshold", threshold_rule());
}

// The threshold a holds, 0 when left out; fails with invalidThreshold when
// it is negative or NaN. a has passed check_threshold_class.
inline double threshold_value(const host_entry& entry, const mxArray* a)
{
    const double threshold = a == nullptr ? 0.0 : host_first_double(a);
    if (threshold != threshold || threshold < 0) entry.fail("invalidThreshold", threshold_rule());
    return threshold;
}
