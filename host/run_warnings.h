// The solver entries' (tavrin, tavrin_sparse) warnings about a call whose
// result is almost never what the caller meant, in this host's words; which
// calls deserve one dynamics/run_outcome.h decides. None changes a result.
#pragma once

#include <cstdio>

#include "dynamics/run_outcome.h"
#include "host/entry.h"
#include "host/host.h"

// Warns with maxItersOutOfRange when the step cap runs no step.
inline void warn_about_step_cap(const host_entry& entry, double max_iters)
{
    if (!step_cap_out_of_range(max_iters)) return;
    char value[32];
    host_format_double(value, sizeof value, max_iters);
    char message[160];
    std::snprintf(message, sizeof message, "max_iters is %s: NaN, Inf and values beyond 2^31-1 run no step.", value);
    entry.warn("maxItersOutOfRange", message);
}

// Warns about a finished run: nonFinitePayoff or zeroPayoff, with the
// entry's message for each.
inline void warn_about_run(const host_entry& entry, run_outcome outcome, const char* non_finite,
                           const char* zero_payoff)
{
    if (outcome == run_outcome::non_finite) entry.warn("nonFinitePayoff", non_finite);
    if (outcome == run_outcome::zero_payoff) entry.warn("zeroPayoff", zero_payoff);
}
