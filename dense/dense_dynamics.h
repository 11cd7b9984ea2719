// Infection-immunization dynamics on a dense payoff matrix.
//
// Arrays are plain doubles; counts are 32-bit. "Row i" of A is the n
// consecutive doubles starting at i*n (column i of a host array; the same
// thing for a symmetric A). Every sum starts at +0.0 and adds its terms in
// index order; every operation is rounded on its own. None of these
// routines checks its input or reports anything.
#pragma once

#include <cstdint>

// Runs the dynamics from population x (n doubles, normalized first) until
// the equilibrium error falls below toll*toll or max_iters steps are taken.
// A holds n*n doubles and is only read. Writes the number of steps taken to
// *iters and the last equilibrium error to *err, and leaves the final
// population in x. With max_iters <= 0: *iters = 0, *err = DBL_MAX, x only
// normalized. When a pass finds no strategy to step on (non-finite payoffs,
// no positive entry in x, n = 0 with toll = 0) the loop ends there: *iters
// is the steps taken, *err the error of that pass.
void run_dense_dynamics(const double* A, double* x, std::int32_t n, double toll,
                        std::int32_t max_iters, double* iters, double* err);

// Clears negative and NaN entries of p to +0.0, then divides every entry by
// the sum of the kept ones (-0.0 is kept).
void normalize_population(double* p, std::int32_t n);

// y_i = sum over k of A[i*n + k] * x_k, for i = 0..n-1.
void payoff_product(const double* A, const double* x, std::int32_t n, double* y);

// One selection pass over payoffs y and population x. Writes the signed
// gain of the chosen strategy to *gain and its index to *index (-1 when no
// strategy qualifies), and returns the equilibrium error of x.
double select_strategy(const double* y, const double* x, std::int32_t n, double* gain,
                       std::int32_t* index);

// Sum over k of p_k * q_k.
double dot_product(const double* p, const double* q, std::int32_t n);

// Sum over k of min(x_k, s - y_k)^2 (s - y_k is kept when a NaN takes part).
double equilibrium_error(const double* x, const double* y, double s, std::int32_t n);

// y_i <- (r_i - y_i) * mu + y_i for every i.
void blend_toward(const double* r, double* y, std::int32_t n, double mu);
