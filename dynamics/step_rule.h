// The step rule shared by the dense and the sparse solver: the
// renormalization, the clamped step size and the selection pass, as the
// fused passes the solvers' loop (dynamics/step_loop.h) runs on.
//
// Arrays are plain doubles; counts and indices are 32-bit. Every sum starts
// at +0.0 and adds its terms in index order; every operation is rounded on
// its own. Nothing here checks its input or reports anything.
#pragma once

#include <cstdint>

// The share a renormalization keeps: not below 0 and not NaN (so -0.0 is
// kept). Every other share is cleared to +0.0.
inline bool kept(double v) { return !(v < 0.0 || v != v); }

// Clears the shares of p that are not kept, then divides every entry by the
// sum of the kept ones (a true division of each entry).
void normalize_population(double* p, std::int32_t n);

// The step size for gain g, curvature c and the chosen share x_d. A raise
// step (g >= 0) is 1 clamped to the optimum -(g/c) in [0, 1); a lower step
// (g < 0 or NaN) empties the strategy (x_d/(x_d - 1)) unless the optimum
// lies closer, never above 0. Sets *zeroing when the chosen share is to be
// stored as an exact +0.0.
double step_size(double g, double c, double x_d, bool* zeroing);

// Sum over k of min(x_k, s - y_k)^2; s - y_k is kept when a NaN takes part.
double equilibrium_error(const double* x, const double* y, double s, std::int32_t n);

// --- the fused passes ---
//
// A step is split over two passes over the n values. The second pass of a
// step takes the equilibrium error, updates the payoff vector and forms the
// renormalization sum of the moved population without storing it; the
// first pass of the next step stores the moved, renormalized population and
// runs the selection scan and the mean payoff on it. Every value, and every
// sum's index order, is that of the plain sequence: scan, mean, error, scale,
// set x_d, renormalize, update.

// A step whose moved population is not yet stored: entry k of the new
// population is (f*x_k, or x_d_new at k = d; cleared when not kept) / sum.
// d = -1: nothing pending.
struct pending_step {
    std::int32_t d;
    double f;
    double x_d_new;
    double sum;
};

// What a selection scan finds: the highest payoff over all strategies, the
// lowest over the support (x_k > 0), their lowest indices (-1 when none;
// NaN payoffs are never taken), and the mean payoff s = sum y_k*x_k.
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

// The choice of a selection pass: the lower step on lo_index with gain
// -(s - lo) when s - lo > hi - s strictly, otherwise (ties and NaN) the
// raise step on hi_index with gain hi - s.
void choose_strategy(const scan_result& r, double* gain, std::int32_t* index);

// The step of size delta toward vertex d (zeroing: the share of d becomes
// +0.0), to be stored by the next scan_and_mean or by store_step.
pending_step make_step(const double* x, std::int32_t d, double delta, bool zeroing);

// Returns the equilibrium error of x, sets step->sum, and updates y:
// y_k <- (row_k - y_k)*delta + y_k when row is given, y_k <- y_k - (y_k*delta)
// when row is null. x is not written.
double error_and_step(const double* x, double* y, std::int32_t n, double s, pending_step* step,
                      const double* row, double delta);

// Stores the pending step's population into x.
void store_step(double* x, std::int32_t n, const pending_step& step);

// --- the same passes split into position ranges ---
//
// Each range k0..k1-1 runs on its own and keeps, in position order, the
// nonzero terms of the sums it would add (a zero term leaves a sum that
// starts at +0.0 as it is, so the sums over these terms alone equal the
// plain sums). The ranges' parts are then joined in range order: the
// results equal those of the unsplit passes bit for bit, whatever the
// ranges.
//
// The ranges also follow the support: the positions where x is not +0.0,
// listed in increasing order per range. A position off the list holds
// +0.0 and keeps it through a pending step whose sum is positive (its
// moved share is +0.0, and +0.0/sum is +0.0), so there only y is read.

// What a range of the selection scan finds: as scan_result over its
// positions, with the nonzero products y_k*x_k stored from terms[0] on and
// the positions where x is not +0.0 (after the store) from support[0] on.
struct scan_part {
    double hi;
    double lo;
    std::int32_t hi_index;
    std::int32_t lo_index;
    std::int32_t terms;
    std::int32_t support;
};

// scan_and_mean over positions k0..k1-1 of any x: stores the pending
// step's population there, then scans. terms and support hold k1 - k0
// values each.
scan_part scan_range(const double* y, double* x, std::int32_t k0, std::int32_t k1, const pending_step& step,
                     double* terms, std::int32_t* support);

// The same when x is +0.0 in the range but at the `count` positions
// listed in `listed` (ascending) and step.d < 0 or step.sum > 0.
scan_part scan_support_range(const double* y, double* x, std::int32_t k0, std::int32_t k1,
                             const pending_step& step, const std::int32_t* listed, std::int32_t count,
                             double* terms, std::int32_t* support);

// Joins part (the next range) into r, whose s is left alone; r starts as
// {-inf, +inf, -1, -1, 0}.
void join_scan(scan_result* r, const scan_part& part);

// acc plus terms[0..count-1], one after another.
double add_terms(double acc, const double* terms, std::int32_t count);

// The same scan after a step pass that prepared it (step.d >= 0 and
// step.sum > 0, f not negative): the pending step is stored at the listed
// positions and step.d only, and y is read only there and at the
// positions of the two ascending lists a and b (those where y may be Inf
// or NaN); hi and hi_index are left to the caller (-inf and -1 here).
scan_part scan_listed_range(const double* y, double* x, std::int32_t k0, std::int32_t k1,
                            const pending_step& step, const std::int32_t* listed, std::int32_t count,
                            const std::int32_t* a, std::int32_t na, const std::int32_t* b, std::int32_t nb,
                            double* terms, std::int32_t* support);

// What a range of error_and_step keeps: the nonzero error terms from
// error_terms[0] on, the nonzero kept shares from share_terms[0] on; and,
// for the next scan, the highest updated payoff over the range's
// positions but the skipped ones (lowest index, NaN never taken, -1 when
// none) and the positions where the updated payoff is Inf or NaN.
struct step_part {
    std::int32_t error_terms;
    std::int32_t share_terms;
    double hi;
    std::int32_t hi_index;
    std::int32_t non_finite;
};

// error_and_step over positions k0..k1-1 (y updated there) when x is +0.0
// in the range but at the `count` positions listed in `listed`
// (ascending); step is the step being taken, its sum not read. skip
// (ascending, skips values) names the positions left out of hi. Both term
// arrays hold k1 - k0 doubles, non_finite k1 - k0 positions.
step_part step_support_range(const double* x, double* y, std::int32_t k0, std::int32_t k1, double s,
                             const pending_step& step, const double* row, double delta,
                             const std::int32_t* listed, std::int32_t count, const std::int32_t* skip,
                             std::int32_t skips, double* error_terms, double* share_terms,
                             std::int32_t* non_finite);

// store_step over positions k0..k1-1.
void store_step_range(double* x, std::int32_t k0, std::int32_t k1, const pending_step& step);
