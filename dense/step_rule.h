// The step rule shared by the dense and the sparse solver: the selection
// pass, the clamped step size, and the step on the population. Each solver
// supplies its own curvature and its own payoff update.
#pragma once

#include <cstdint>

// One selection pass: writes the signed gain, the chosen index (-1 when no
// strategy qualifies) and the mean payoff s = sum y_k*x_k; returns the
// equilibrium error of x. Ties go to the lowest index, and to the raise
// choice between the two candidates.
double selection_pass(const double* y, const double* x, std::int32_t n, double* gain,
                      std::int32_t* index, double* mean);

// The step size for gain g, curvature c and the chosen share x_d. Sets
// *zeroing when the step empties the chosen strategy (its share is then
// stored as an exact +0.0).
double step_size(double g, double c, double x_d, bool* zeroing);

// Moves x (n doubles) by step delta toward vertex d, stores +0.0 at d when
// zeroing, and renormalizes.
void step_population(double* x, std::int32_t n, std::int32_t d, double delta, bool zeroing);

// --- the fused passes the solvers' loops run on ---
//
// A step is split over two passes over the n values. The second pass of a
// step takes the equilibrium error, updates the payoff vector and forms the
// renormalization sum of the moved population without storing it; the
// first pass of the next step stores the moved, renormalized population and
// runs the selection scan and the mean payoff on it. Every value, and every
// sum's index order, is that of the plain sequence of routines above.

// A step whose moved population is not yet stored: entry k of the new
// population is (f*x_k, or x_d_new at k = d; cleared to +0.0 when below 0 or
// NaN) / sum. d = -1: nothing pending.
struct pending_step {
    std::int32_t d;
    double f;
    double x_d_new;
    double sum;
};

// What a selection scan finds, and the mean payoff s = sum y_k*x_k.
struct scan_result {
    double hi;
    double lo;
    std::int32_t hi_index;
    std::int32_t lo_index;
    double s;
};

// Stores the pending step's population into x (when step.d >= 0), then the
// selection scan and the mean payoff over x and y.
scan_result scan_and_mean(const double* y, double* x, std::int32_t n, const pending_step& step);

// The choice of a selection pass: writes the signed gain and the index.
void choose_strategy(const scan_result& r, double* gain, std::int32_t* index);

// The step of size delta toward vertex d (zeroing: the share of d becomes
// +0.0), to be stored by the next scan_and_mean or by store_step.
pending_step make_step(const double* x, std::int32_t d, double delta, bool zeroing);

// Returns the equilibrium error sum min(x_k, s - y_k)^2 of x, sets
// step->sum, and updates y: y_k <- (row_k - y_k)*delta + y_k when row is
// given, y_k <- y_k - (y_k*delta) when row is null. x is not written.
double error_and_step(const double* x, double* y, std::int32_t n, double s, pending_step* step,
                      const double* row, double delta);

// Stores the pending step's population into x.
void store_step(double* x, std::int32_t n, const pending_step& step);
