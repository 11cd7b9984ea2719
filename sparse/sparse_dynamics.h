// Infection-immunization dynamics on a payoff matrix in the sparse payoff
// layout, started from one vertex of the simplex.
//
// The layout: nnz stored entries (A_rows[q], A_cols[q], A_vals[q]), 0-based
// indices, every other entry 0. The entries of one column j form one
// contiguous run that starts at position A_cols_lookup[j]; runs may come in
// any order and rows in any order within a run. Column j is empty when its
// lookup value p has p >= nnz or A_cols[p] != j.
//
// Arrays are plain; counts and indices are 32-bit. Every sum starts at +0.0
// and adds its terms in index order; every operation is rounded on its own.
// The routine checks nothing and reports nothing.
#pragma once

#include <cstdint>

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
void run_sparse_dynamics(const std::int32_t* A_rows, const std::int32_t* A_cols,
                         const double* A_vals, const std::int32_t* A_cols_lookup, std::int32_t b,
                         double* x, std::int32_t n, std::int32_t nnz, double toll,
                         std::int32_t max_iters, double* iters, double* err, double* energy);
