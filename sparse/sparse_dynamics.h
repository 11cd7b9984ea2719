// Infection-immunization dynamics on a payoff matrix in the sparse payoff
// layout, started from one vertex of the simplex.
//
// The layout and its column-run rule are those of sparse/payoff_layout.h,
// whose check_layout tells whether a layout meets the preconditions below.
//
// Arrays are plain; counts and indices are 32-bit. Every sum starts at +0.0
// and adds its terms in index order; every operation is rounded on its own.
// The routine checks nothing and reports nothing.
#pragma once

#include <cstdint>

#include "common/stop_poll.h"

// Runs the dynamics from vertex b until the equilibrium error falls below
// toll*toll or max_iters steps are taken.
//
// Takes: the layout (A_rows, A_cols, A_vals with at least nnz elements,
// A_cols_lookup with n non-negative values; every stored row and column in
// 0..n-1), 0 <= b < n, and x (n doubles) holding the vertex e_b, which is
// not checked: the payoff vector starts as column b alone.
//
// Guarantees: x holds the final population; *iters the steps taken, *err
// the last pass's equilibrium error (DBL_MAX when max_iters <= 0); *energy
// the mean payoff of the last selection pass, written in every pass and
// left untouched when no pass runs. The curvature takes the chosen
// strategy's payoff against itself as 0 (a zero diagonal), whatever the
// layout stores there. When a pass finds no strategy to step on (non-finite
// payoffs) the loop ends there: *iters is the steps taken, *err the error
// of that pass.
//
// threads: the most threads each step's passes over the n values are
// split over, when n is large enough to be worth it (sparse_dynamics_team);
// the results are the same bit for bit for every count. The calling thread
// then only asks the poll; the workers are started once for the run and
// joined before it returns. Throws std::bad_alloc when the split run's
// scratch space (sparse_dynamics_scratch) cannot be had.
//
// poll (optional): asked every few milliseconds whether to stop; when it
// says so the run ends early with poll->stopped set (see common/stop_poll.h).
void run_sparse_dynamics(const std::int32_t* A_rows, const std::int32_t* A_cols,
                         const double* A_vals, const std::int32_t* A_cols_lookup, std::int32_t b,
                         double* x, std::int32_t n, std::int32_t nnz, double toll,
                         std::int32_t max_iters, double* iters, double* err, double* energy,
                         int threads = 1, stop_poll* poll = nullptr);

// The threads a run of n strategies with at most `threads` splits over
// (1: the run stays on the calling thread).
int sparse_dynamics_team(std::int32_t n, int threads);

// The scratch space such a run holds besides its payoff vector, in
// doubles (8 bytes each): 4n when it splits (two arrays of n doubles and
// four of n positions), 0 when it does not.
std::int64_t sparse_dynamics_scratch(std::int32_t n, int threads);
