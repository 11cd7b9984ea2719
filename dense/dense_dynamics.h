// Infection-immunization dynamics on a dense payoff matrix.
//
// Arrays are plain doubles; counts are 32-bit. "Row i" of A is the n
// consecutive doubles starting at i*n (column i of a host array; the same
// thing for a symmetric A). Every sum starts at +0.0 and adds its terms in
// index order; every operation is rounded on its own. The routine checks
// its input nowhere and reports nothing.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

// Runs the dynamics from population x (n doubles, normalized first) until
// the equilibrium error falls below toll*toll or max_iters steps are taken.
// A holds n*n doubles and is only read. Writes the number of steps taken to
// *iters and the last equilibrium error to *err, and leaves the final
// population in x. With max_iters <= 0: *iters = 0, *err = DBL_MAX, x only
// normalized. When a pass finds no strategy to step on (non-finite payoffs,
// no positive entry in x, n = 0 with toll = 0) the loop ends there: *iters
// is the steps taken, *err the error of that pass.
//
// poll (optional): asked every few milliseconds whether to stop; when it
// says so the run ends early with poll->stopped set (see common/stop_poll.h).
void run_dense_dynamics(const double* A, double* x, std::int32_t n, double toll,
                        std::int32_t max_iters, double* iters, double* err,
                        stop_poll* poll = nullptr);
