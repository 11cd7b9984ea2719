// The calls to the solvers whose result is almost never what the caller
// meant, decided once for every host, which warns about them in its own
// words. None changes a result.
#pragma once

#include <cstdint>

// A step cap that the truncation to 32 bits turns into no step at all:
// NaN, Inf, or beyond 2^31 - 1.
inline bool step_cap_out_of_range(double max_iters) { return max_iters != max_iters || max_iters >= 2147483648.0; }

// True when none of the n >= 1 shares is positive: the normalization then
// divides by zero and the population becomes NaN.
inline bool no_positive_share(const double* x, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i) {
        if (x[i] > 0.0) return false;
    }
    return n > 0;
}

// True when none of the count payoffs is nonzero.
inline bool all_zero_payoffs(const double* values, std::int64_t count)
{
    for (std::int64_t k = 0; k < count; ++k) {
        if (values[k] != 0.0) return false;
    }
    return true;
}

enum class run_outcome {
    meaningful,   // nothing to say
    non_finite,   // the run ended with a NaN error: NaN or Inf payoffs, or sums that overflow
    zero_payoff,  // every payoff is zero: the run took no step and returns its start
};

// What a finished run of n strategies says: max_iters the truncated cap,
// iters and err the run's results; unnormalizable when the start had no
// positive share (its NaN is reported before the run, not again);
// payoffs/count the payoffs the solver read, scanned only when the run
// took no step.
inline run_outcome classify_run(std::int32_t max_iters, double iters, double err, std::int32_t n,
                                bool unnormalizable, const double* payoffs, std::int64_t count)
{
    if (max_iters < 1) return run_outcome::meaningful;
    if (err != err) return unnormalizable ? run_outcome::meaningful : run_outcome::non_finite;
    if (iters == 0.0 && err == 0.0 && n >= 2 && all_zero_payoffs(payoffs, count)) return run_outcome::zero_payoff;
    return run_outcome::meaningful;
}
