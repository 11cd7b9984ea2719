// The registration's own step loop of the infection-immunization dynamics
// on a sparse payoff layout (sparse/payoff_layout.h): the step rule of
// dynamics/step_rule.h, with steps that cost the support and one column
// rather than every strategy.
//
// The payoff vector is held as alpha * z: a step scales alpha and adds
// its column to z, so the strategies off the column are not visited. The
// highest payoff is kept as z's largest entry (lowest index among equals,
// NaN never taken), updated from the column and found again by a pass over
// z only when a step lowers the entry that held it. The equilibrium error
// is summed over every strategy only when a bound from the support and the
// highest payoff says the run may stop. The doubles follow the step rule
// but are rounded along another path than run_sparse_dynamics's, so runs
// may differ from its runs in their last bits.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"

// What a run reuses from run to run: n doubles of z, the support list.
struct group_step_scratch {
    std::vector<double> z;
    std::vector<std::int32_t> support, next;
};

// Runs the dynamics from vertex b of the layout (rows, cols, vals, lookup
// of n columns and nnz entries, checked by the caller) until the error
// falls below toll*toll or max_iters steps are taken. x: n doubles, all
// +0.0 on entry; holds the final population. *iters, *err as
// run_sparse_dynamics gives them; chosen gets b and every strategy a step
// is taken on. alive (n flags, or null: all): the strategies not removed;
// a removed one's row and column count as 0 (as where the layout's entries
// are cleared). poll: asked every few milliseconds of work.
void run_group_steps(const std::int32_t* rows, const std::int32_t* cols, const double* vals,
                     const std::int32_t* lookup, const char* alive, std::int32_t b, double* x, std::int32_t n,
                     std::int32_t nnz, double toll, std::int32_t max_iters, double* iters, double* err,
                     std::vector<std::int32_t>* chosen, group_step_scratch* scratch, stop_poll* poll);
