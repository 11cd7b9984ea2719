/*
 * Advances a population of shares one step at a time, each pass over the arrays doing the work of
 * several plain ones. A scan yields the extreme payoffs and the mean, from which a strategy, a
 * gain and a step size follow; the step pass then measures the error, moves the payoffs and sums
 * the moved shares. Those shares are not written there: a pending step carries the factor, the
 * chosen share and the sum to the next scan, or to a final store. The range versions do the same
 * work piecewise and hand back lists of nonzero terms, which must be added in range order to give
 * identical bits.
 */
#include "dynamics/step_rule.h"

#include <cmath>
#include <cstring>
#include <limits>

// At least one share must be positive: with a sum of 0 the division gives 0/0, which is NaN, in
// the cleared entries.
void normalize_population(double* p, std::int32_t n)
{
    double sum = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (kept(p[i])) {
            sum = sum + p[i];
        } else {
            p[i] = 0.0;
        }
    }
    for (std::int32_t i = 0; i < n; ++i) p[i] = p[i] / sum;
}

// Raise example: g = 0.2 and c = -0.5 give t = 0.4, so delta is 0.4; with c = -0.1, t is 2 and the
// full step of 1 stays. A NaN gain fails g >= 0 and takes the lower branch.
double step_size(double g, double c, double x_d, bool* zeroing)
{
    double delta;
    if (g >= 0.0) {
        // Raise step: a full step unless the curvature bends the payoff back.
        *zeroing = false;
        delta = 1.0;
        if (c < 0.0) {
            const double t = -(g / c);
            if (t < 1.0) {
                delta = t;
                if (t < 0.0) delta = 0.0;
            }
        }
    } else {
        // Lower step: empty the strategy (m < 0) unless the optimum lies closer.
        const double m = x_d / (x_d - 1.0);
        // With x_d = 0.2, m is -0.25: the factor 1 - delta is 1.25, which scales the other shares
        // from 0.8 up to 1 and leaves nothing for d. Given g = -0.1 and c = -0.5, t = -0.2 is
        // closer to 0 than m, so the step stops there and d keeps a share of 0.04.
        delta = m;
        *zeroing = true;
        if (c < 0.0) {
            const double t = -(g / c);
            if (t > m) {
                delta = t;
                *zeroing = false;
            }
            if (delta > 0.0) delta = 0.0;
        }
    }
    return delta;
}

namespace {

// One term of the equilibrium error: min(x_k, s - y_k), squared.
inline double error_term(double x_k, double s, double y_k)
{
    // With s = 0.5, a payoff of 0.3 and a share of 0.1 give min(0.1, 0.2) and add 0.01. A payoff
    // of 0.9 gives -0.4 and adds 0.16 even at a share of 0, so an unused strategy that beats the
    // mean still counts as error.
    double t = s - y_k;
    if (t > x_k) t = x_k;
    return t * t;
}

}  // namespace

double equilibrium_error(const double* x, const double* y, double s, std::int32_t n)
{
    double acc = 0.0;
    for (std::int32_t k = 0; k < n; ++k) acc = acc + error_term(x[k], s, y[k]);
    return acc;
}

scan_result scan_and_mean(const double* y, double* x, std::int32_t n, const pending_step& step)
{
    double hi = -std::numeric_limits<double>::infinity();
    double lo = std::numeric_limits<double>::infinity();
    double s = 0.0;
    std::int32_t hi_index = -1, lo_index = -1;
    // Takes the share as an argument, so that a pending step's new share is scanned in the same
    // visit that stores it.
    auto visit = [&](std::int32_t k, double xk) {
        const double yk = y[k];
        if (yk > hi) {
            hi = yk;
            hi_index = k;
        }
        if (xk > 0.0 && yk < lo) {
            lo = yk;
            lo_index = k;
        }
        s = s + yk * xk;
    };
    if (step.d < 0) {
        for (std::int32_t k = 0; k < n; ++k) visit(k, x[k]);
    } else {
        const double f = step.f;
        const double sum = step.sum;
        // Clearing and dividing must match what error_and_step summed: the divisor is the total of
        // exactly the values kept here, and a different test would leave shares that do not add up
        // to 1.
        auto store = [&](std::int32_t k, double v) {
            if (!kept(v)) v = 0.0;
            v = v / sum;
            x[k] = v;
            return v;
        };
        // The loop is split at d so that the chosen share comes from x_d_new without a test at
        // every position, while the visits, and so the additions to s, stay in index order.
        for (std::int32_t k = 0; k < step.d; ++k) visit(k, store(k, f * x[k]));
        visit(step.d, store(step.d, step.x_d_new));
        for (std::int32_t k = step.d + 1; k < n; ++k) visit(k, store(k, f * x[k]));
    }
    return {hi, lo, hi_index, lo_index, s};
}

void choose_strategy(const scan_result& r, double* gain, std::int32_t* index)
{
    const double up = r.hi - r.s;
    const double down = r.s - r.lo;
    // For hi = 0.9, s = 0.5 and lo = 0.2, up is 0.4 and down 0.3, so hi_index is raised with gain
    // 0.4; with lo = 0 down is 0.5 and lo_index is lowered with gain -0.5. If every payoff is NaN,
    // hi_index is still -1 and the caller's loop stops on it.
    if (down > up) {
        *gain = -down;
        *index = r.lo_index;
    } else {
        *gain = up;
        *index = r.hi_index;
    }
}

pending_step make_step(const double* x, std::int32_t d, double delta, bool zeroing)
{
    const double f = 1.0 - delta;
    // With delta = 0.4 and x_d = 0.2 the new share is 0.4 + 0.6*0.2 = 0.52. When zeroing, the same
    // formula could leave a small rounding residue, hence the literal 0. The sum stays 0 until a
    // step pass or its caller fills it in, and the step must not be stored before that.
    return {d, f, zeroing ? 0.0 : delta + f * x[d], 0.0};
}

namespace {

// blend is a compile-time choice, so the version for a null row never reads row.
template <bool blend>
double error_and_step_of(const double* x, double* y, std::int32_t n, double s, pending_step* step,
                         const double* row, double delta)
{
    const double f = step->f;
    double e = 0.0;
    double sum = 0.0;
    auto visit = [&](std::int32_t k, double v) {
        // The old payoff is read once, before y[k] is overwritten: both the error and the update
        // are defined on it.
        const double yk = y[k];
        e = e + error_term(x[k], s, yk);
        // x is left unwritten, so the next store computes the same f*x[k] and divides by a sum of
        // those very values.
        if (kept(v)) sum = sum + v;
        if (blend) {
            y[k] = (row[k] - yk) * delta + yk;
        } else {
            y[k] = yk - (yk * delta);
        }
    };
    const std::int32_t d = step->d;
    for (std::int32_t k = 0; k < d; ++k) visit(k, f * x[k]);
    visit(d, step->x_d_new);
    for (std::int32_t k = d + 1; k < n; ++k) visit(k, f * x[k]);
    step->sum = sum;
    return e;
}

}  // namespace

double error_and_step(const double* x, double* y, std::int32_t n, double s, pending_step* step,
                      const double* row, double delta)
{
    if (row) return error_and_step_of<true>(x, y, n, s, step, row, delta);
    return error_and_step_of<false>(x, y, n, s, step, row, delta);
}

// For the last step of a run, which no later scan will store. The step must be a real one with its
// sum set.
void store_step(double* x, std::int32_t n, const pending_step& step)
{
    for (std::int32_t k = 0; k < n; ++k) {
        double v = k == step.d ? step.x_d_new : step.f * x[k];
        if (!kept(v)) v = 0.0;
        x[k] = v / step.sum;
    }
}

namespace {

// Stores v at *p unless *p holds its bits already: most shares and
// payoffs of a large problem stay +0.0 from step to step, and a store
// skipped saves the write-back of its cache line.
inline void store_changed(double* p, double v)
{
    // Bits are compared rather than values: == would treat -0.0 and +0.0 as equal and skip a store
    // that changes the sign, and would find a NaN different from itself.
    std::uint64_t a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, &v, sizeof b);
    if (a != b) *p = v;
}

inline bool positive_zero(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b == 0;
}

// The scan of one range, visiting every position in order: at a listed
// position (or the pending step's) the share is stored and read, at the
// others it is +0.0 and stays so.
struct range_scan {
    const double* y;
    double* x;
    const pending_step& step;
    // Each position adds at most one entry to terms and one to support, so k1 - k0 places in each
    // are enough.
    double* terms;
    std::int32_t* support;
    double hi = -std::numeric_limits<double>::infinity();
    double lo = std::numeric_limits<double>::infinity();
    std::int32_t hi_index = -1, lo_index = -1;
    std::int32_t count = 0, listed = 0;
    // Cleared when the step pass has already found the highest updated payoff, since the scan then
    // skips most payoffs and could not find it.
    bool track_high = true;

    void high(std::int32_t k, double yk)
    {
        if (track_high && yk > hi) {
            hi = yk;
            hi_index = k;
        }
    }
    // A position whose share is +0.0 before and after: only an Inf or NaN
    // payoff gives a nonzero product there.
    void off_support(std::int32_t k0, std::int32_t k1)
    {
        for (std::int32_t k = k0; k < k1; ++k) {
            const double yk = y[k];
            high(k, yk);
            const double t = yk * 0.0;
            // NaN != 0.0 is true, so the NaN product is listed and reaches the mean just as in the
            // plain scan.
            if (t != 0.0) terms[count++] = t;
        }
    }
    void on_support(std::int32_t k)
    {
        double xk = x[k];
        if (step.d >= 0) {
            double v = k == step.d ? step.x_d_new : step.f * xk;
            if (!kept(v)) v = 0.0;
            xk = v / step.sum;
            store_changed(x + k, xk);
        }
        const double yk = y[k];
        high(k, yk);
        if (xk > 0.0 && yk < lo) {
            lo = yk;
            lo_index = k;
        }
        const double t = yk * xk;
        if (t != 0.0) terms[count++] = t;
        // A share of -0.0 stays listed, because positions off the list are taken to hold the exact
        // bits of +0.0.
        if (!positive_zero(xk)) support[listed++] = k;
    }
    scan_part part() const { return {hi, lo, hi_index, lo_index, count, listed}; }
};

}  // namespace

scan_part scan_range(const double* y, double* x, std::int32_t k0, std::int32_t k1, const pending_step& step,
                     double* terms, std::int32_t* support)
{
    range_scan scan{y, x, step, terms, support};
    // Every position is treated as if it were on the support, so no earlier list is needed and a
    // fresh one comes out of any x.
    for (std::int32_t k = k0; k < k1; ++k) scan.on_support(k);
    return scan.part();
}

scan_part scan_support_range(const double* y, double* x, std::int32_t k0, std::int32_t k1,
                             const pending_step& step, const std::int32_t* listed, std::int32_t count,
                             double* terms, std::int32_t* support)
{
    range_scan scan{y, x, step, terms, support};
    // k1 stands for "no such position" here and for an exhausted list, so taking the smaller one
    // also ends the loop.
    const std::int32_t d = step.d >= k0 && step.d < k1 ? step.d : k1;
    std::int32_t k = k0;
    std::int32_t p = 0;
    for (;;) {
        const std::int32_t next_listed = p < count ? listed[p] : k1;
        // The chosen strategy needs its own stop, as a raise step may pick one whose share was 0
        // and which is not listed. With range 0..7, listed {2, 5} and d = 3 the stops are 2, 3 and
        // 5, and 0-1, 4 and 6-7 are scanned as off the support. Once k has passed d, only the list
        // counts.
        const std::int32_t next = next_listed < d || d < k ? next_listed : d;
        scan.off_support(k, next);
        if (next >= k1) break;
        scan.on_support(next);
        if (next == next_listed) ++p;
        k = next + 1;
    }
    return scan.part();
}

scan_part scan_listed_range(const double* y, double* x, std::int32_t k0, std::int32_t k1,
                            const pending_step& step, const std::int32_t* listed, std::int32_t count,
                            const std::int32_t* a, std::int32_t na, const std::int32_t* b, std::int32_t nb,
                            double* terms, std::int32_t* support)
{
    range_scan scan{y, x, step, terms, support};
    scan.track_high = false;
    const std::int32_t d = step.d >= k0 && step.d < k1 ? step.d : k1;
    bool d_done = d >= k1;
    std::int32_t p = 0, ia = 0, ib = 0;
    for (;;) {
        std::int32_t on = p < count ? listed[p] : k1;
        if (!d_done && d < on) on = d;
        std::int32_t off = ia < na ? a[ia] : k1;
        if (ib < nb && b[ib] < off) off = b[ib];
        // The smallest position of all cursors comes next, and a position in several lists is
        // visited once, with the support winning. Listed {2, 5}, d = 3, a = {4, 5} and b = {4}
        // give 2, 3, 4, 5, with only 4 off the support.
        const std::int32_t k = on < off ? on : off;
        if (k >= k1) break;
        if (k == on) {
            scan.on_support(k);
            if (p < count && listed[p] == k) ++p;
            if (k == d) d_done = true;
        } else {
            scan.off_support(k, k + 1);
        }
        while (ia < na && a[ia] <= k) ++ia;
        while (ib < nb && b[ib] <= k) ++ib;
    }
    return scan.part();
}

// A part that found nothing brings -inf and +inf, which fail both comparisons, so its index of -1
// never replaces a found one.
void join_scan(scan_result* r, const scan_part& part)
{
    // Strict comparisons: an earlier range keeps a tie, as the plain scan
    // keeps the lowest index.
    if (part.hi > r->hi) {
        r->hi = part.hi;
        r->hi_index = part.hi_index;
    }
    if (part.lo < r->lo) {
        r->lo = part.lo;
        r->lo_index = part.lo_index;
    }
}

double add_terms(double acc, const double* terms, std::int32_t count)
{
    // Terms go into the running sum singly, as subtotals per range would round differently: 1e16 +
    // 1 + 1 stays at 1e16 in doubles, whereas 1e16 + 2 does not.
    for (std::int32_t k = 0; k < count; ++k) acc = acc + terms[k];
    return acc;
}

namespace {

template <bool blend>
step_part step_support_range_of(const double* x, double* y, std::int32_t k0, std::int32_t k1, double s,
                                const pending_step& step, const double* row, double delta,
                                const std::int32_t* listed, std::int32_t count, const std::int32_t* skip,
                                std::int32_t skips, double* error_terms, double* share_terms,
                                std::int32_t* non_finite)
{
    std::int32_t errors = 0, shares = 0, odd = 0;
    double hi = -std::numeric_limits<double>::infinity();
    std::int32_t hi_index = -1;
    // The updated payoff, and what the next scan needs of it.
    auto update = [&](std::int32_t k, double yk, bool high) {
        // Written as in error_and_step_of, operation for operation, because regrouping it could
        // change the last bits.
        const double v = blend ? (row[k] - yk) * delta + yk : yk - (yk * delta);
        store_changed(y + k, v);
        if (high && v > hi) {
            hi = v;
            hi_index = k;
        }
        if (!std::isfinite(v)) non_finite[odd++] = k;
    };
    // Off the support x_k is +0.0: its moved share f*(+0.0) is +0.0 or NaN,
    // neither of which adds to the kept sum.
    auto off_support = [&](std::int32_t a, std::int32_t b, bool high) {
        for (std::int32_t k = a; k < b; ++k) {
            const double yk = y[k];
            // With a share of 0 the term vanishes for a payoff at or below s, so only payoffs
            // above the mean, or NaN, leave an entry.
            const double e = error_term(0.0, s, yk);
            if (e != 0.0) error_terms[errors++] = e;
            update(k, yk, high);
        }
    };
    auto on_support = [&](std::int32_t k, bool high) {
        const double v = k == step.d ? step.x_d_new : step.f * x[k];
        const double yk = y[k];
        const double e = error_term(x[k], s, yk);
        if (e != 0.0) error_terms[errors++] = e;
        if (kept(v) && v != 0.0) share_terms[shares++] = v;
        update(k, yk, high);
    };
    const std::int32_t d = step.d >= k0 && step.d < k1 ? step.d : k1;
    bool d_done = d >= k1;
    std::int32_t k = k0;
    std::int32_t p = 0, q = 0;
    for (;;) {
        std::int32_t next = p < count ? listed[p] : k1;
        if (!d_done && d < next) next = d;
        const std::int32_t skipped = q < skips ? skip[q] : k1;
        // Listed positions, d and skipped positions are merged in ascending order. With range
        // 0..7, listed {2} and skip {5}, the walk takes 0-1, 2, 3-4, 5 and 6-7; position 5 gets
        // its error term and update like the others but stays out of hi.
        const std::int32_t at = next < skipped ? next : skipped;
        off_support(k, at, true);
        if (at >= k1) break;
        const bool high = at != skipped;
        if (at == next) {
            on_support(at, high);
            if (p < count && listed[p] == at) ++p;
            if (at == d) d_done = true;
        } else {
            off_support(at, at + 1, high);
        }
        while (q < skips && skip[q] <= at) ++q;
        k = at + 1;
    }
    return {errors, shares, hi, hi_index, odd};
}

}  // namespace

step_part step_support_range(const double* x, double* y, std::int32_t k0, std::int32_t k1, double s,
                             const pending_step& step, const double* row, double delta,
                             const std::int32_t* listed, std::int32_t count, const std::int32_t* skip,
                             std::int32_t skips, double* error_terms, double* share_terms,
                             std::int32_t* non_finite)
{
    if (row) {
        return step_support_range_of<true>(x, y, k0, k1, s, step, row, delta, listed, count, skip, skips,
                                           error_terms, share_terms, non_finite);
    }
    return step_support_range_of<false>(x, y, k0, k1, s, step, row, delta, listed, count, skip, skips,
                                        error_terms, share_terms, non_finite);
}

// step.sum must be the total over all ranges, not this range's share of it, or the ranges would be
// scaled differently.
void store_step_range(double* x, std::int32_t k0, std::int32_t k1, const pending_step& step)
{
    for (std::int32_t k = k0; k < k1; ++k) {
        double v = k == step.d ? step.x_d_new : step.f * x[k];
        if (!kept(v)) v = 0.0;
        x[k] = v / step.sum;
    }
}
