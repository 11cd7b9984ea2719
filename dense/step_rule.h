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
