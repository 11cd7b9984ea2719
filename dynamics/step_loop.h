// The step loop of infection-immunization dynamics, written once for both
// solvers. Each solver supplies its payoff through a small set of hooks:
//
//   void seen_mean(double s)            every selection pass's mean payoff
//   double curvature(d, y_d, g)         the curvature term of the step on d
//   const double* blend_row(d)          the row y is blended toward, or null
//                                       to scale y by (1 - delta) instead
//   void add_column(d, delta, y)        what a step adds to y after that
//
// The loop stops when the equilibrium error falls below toll*toll, after
// max_iters steps, when no strategy qualifies (non-finite payoffs, no
// positive share) or when the caller's poll asks it to.
#pragma once

#include <cfloat>
#include <cstdint>

#include "common/stop_poll.h"
#include "dynamics/step_rule.h"

// Runs the loop on population x and payoff vector y (n values each, y the
// payoffs of x). Writes the steps taken to *iters and the last pass's error
// to *err (DBL_MAX when no pass runs); leaves the final population in x.
template <class Payoff>
void run_step_loop(Payoff& payoff, double* y, double* x, std::int32_t n, double toll,
                   std::int32_t max_iters, double* iters, double* err, stop_poll* poll)
{
    const double tt = toll * toll;
    double last_error = DBL_MAX;
    std::int32_t i = 0;
    poll_meter meter(poll);
    // The last step's population is stored after the loop.
    pending_step pending{-1, 0.0, 0.0, 0.0};
    while (i < max_iters) {
        const scan_result scan = scan_and_mean(y, x, n, pending);
        pending.d = -1;
        payoff.seen_mean(scan.s);
        double g;
        std::int32_t d;
        choose_strategy(scan, &g, &d);
        if (d < 0) {  // no strategy qualified: nothing to step on
            last_error = equilibrium_error(x, y, scan.s, n);
            break;
        }
        const double c = payoff.curvature(d, y[d], g);
        bool zeroing;
        const double delta = step_size(g, c, x[d], &zeroing);
        pending_step step = make_step(x, d, delta, zeroing);
        // The error of x before the step; y is updated in the same pass (a
        // stopping pass leaves x as it is, and y is not needed any more).
        const double e = error_and_step(x, y, n, scan.s, &step, payoff.blend_row(d), delta);
        last_error = e;
        if (tt > e) break;
        payoff.add_column(d, delta, y);
        pending = step;
        ++i;
        if (meter.stop_after(n)) break;
    }
    if (pending.d >= 0) store_step(x, n, pending);
    *iters = static_cast<double>(i);
    *err = last_error;
}
