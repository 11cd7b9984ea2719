// The registration's own step loop (see match/group_steps.h).
#include "match/group_steps.h"

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <limits>

#include "dynamics/step_rule.h"

namespace {

// The lowest index of z's largest entry (NaN never taken), -1 when none.
std::int32_t highest(const std::vector<double>& z) { return block_best::best_in(z, 0, z.size()); }

// One term of the equilibrium error: min(x_k, s - y_k), squared.
inline double error_term(double x_k, double s, double y_k)
{
    double t = s - y_k;
    if (t > x_k) t = x_k;
    return t * t;
}

}  // namespace

void run_group_steps(const std::int32_t* rows, const double* vals, const column_run* runs, std::int32_t nnz,
                     const char* alive, std::int32_t b, double* x, std::int32_t n, double toll,
                     std::int32_t max_iters, double* iters, double* err,
                     std::vector<std::int32_t>* chosen, group_step_scratch* scratch, stop_poll* poll)
{
    std::vector<double>& z = scratch->z;
    std::vector<std::int32_t>& support = scratch->support;
    std::vector<std::int32_t>& next = scratch->next;
    z.assign(static_cast<std::size_t>(n), 0.0);
    // The payoff vector of e_b is column b: plain stores, as the solver's.
    const column_run start = runs[b];
    auto counts = [alive](std::int32_t k) { return alive == nullptr || alive[k]; };
    if (counts(b)) {
        for (std::int32_t q = start.begin; q < start.end; ++q)
            if (counts(rows[q])) z[static_cast<std::size_t>(rows[q])] = vals[q];
    }
    x[b] = 1.0;
    support.assign(1, b);
    chosen->assign(1, b);
    double alpha = 1.0;  // y = alpha * z
    // The blocks pay where a column touches few of them: below a
    // sixteenth of the strategies a column, on average; else a pass over z
    // finds the highest entry when it drops.
    const bool by_blocks = 16 * (static_cast<std::int64_t>(nnz) / std::max<std::int32_t>(n, 1)) < n;
    block_best& blocks = scratch->blocks;
    if (by_blocks) blocks.reset(z);
    std::int32_t hi_at = by_blocks ? blocks.highest(z) : highest(z);
    const double tt = toll * toll;
    double last_error = DBL_MAX;
    std::int32_t i = 0;
    poll_meter meter(poll);
    auto error_of = [&](double s) {
        double acc = 0.0;
        for (std::int32_t k = 0; k < n; ++k) acc = acc + error_term(x[k], s, alpha * z[static_cast<std::size_t>(k)]);
        return acc;
    };
    while (i < max_iters) {
        // The selection scan over the support, the highest payoff kept.
        double lo = std::numeric_limits<double>::infinity(), s = 0.0;
        std::int32_t lo_at = -1;
        for (std::int32_t k : support) {
            const double yk = alpha * z[static_cast<std::size_t>(k)];
            if (x[k] > 0.0 && yk < lo) {
                lo = yk;
                lo_at = k;
            }
            s = s + yk * x[k];
        }
        const double hi = hi_at >= 0 ? alpha * z[static_cast<std::size_t>(hi_at)] : -std::numeric_limits<double>::infinity();
        const double up = hi - s, down = s - lo;
        double g;
        std::int32_t d;
        if (down > up) {
            g = -down;
            d = lo_at;
        } else {
            g = up;
            d = hi_at;
        }
        if (d < 0) {
            last_error = error_of(s);
            break;
        }
        const double y_d = alpha * z[static_cast<std::size_t>(d)];
        const double c = (-y_d) - g;
        bool zeroing;
        const double delta = step_size(g, c, x[d], &zeroing);
        // The error of x before the step: the support's terms and the
        // highest payoff's bound it from below; the whole sum only when the
        // bound lets the run stop, or at its last step.
        double bound = 0.0;
        for (std::int32_t k : support) bound += error_term(x[k], s, alpha * z[static_cast<std::size_t>(k)]);
        if (hi_at >= 0 && !(x[hi_at] > 0.0) && hi > s) bound += (s - hi) * (s - hi);
        double e = bound;
        if (i + 1 >= max_iters || !(bound * (1.0 - 1e-9) >= tt)) {
            e = error_of(s);
            if (meter.stop_after(n)) {
                last_error = e;
                break;
            }
        }
        last_error = e;
        if (tt > e) break;
        chosen->push_back(d);
        // The population: d joins the support in order; every share scaled
        // by f, d's set, those not kept cleared, all divided by their sum
        // (in index order).
        const double f = 1.0 - delta;
        const double x_d_new = zeroing ? 0.0 : delta + f * x[d];
        next.clear();
        bool placed = false;
        for (std::int32_t k : support) {
            if (!placed && d <= k) {
                if (d < k) next.push_back(d);
                placed = true;
            }
            next.push_back(k);
        }
        if (!placed) next.push_back(d);
        double sum = 0.0;
        for (std::int32_t k : next) {
            double v = k == d ? x_d_new : f * x[k];
            if (!kept(v)) v = 0.0;
            x[k] = v;
            sum = sum + v;
        }
        support.clear();
        for (std::int32_t k : next) {
            const double v = x[k] / sum;
            x[k] = v > 0.0 ? v : 0.0;
            if (v > 0.0) support.push_back(k);
        }
        // The payoff vector: y - y delta, then column d times delta added.
        const double scaled = alpha - alpha * delta;
        bool lost = false;      // the highest entry must be found again
        bool rescaled = false;  // every block's best too
        if (scaled > 1e-150 && scaled < 1e150) {
            alpha = scaled;
        } else {
            for (double& v : z) v = scaled * v;
            alpha = 1.0;
            lost = rescaled = true;
            if (meter.stop_after(n)) break;
        }
        const column_run r = counts(d) ? runs[d] : column_run{0, 0};
        for (std::int32_t q = r.begin; q < r.end; ++q) {
            const std::int32_t row = rows[q];
            if (!counts(row)) continue;
            double& zr = z[static_cast<std::size_t>(row)];
            const double before = zr;
            zr = zr + (vals[q] * delta) / alpha;
            if (by_blocks && !rescaled) blocks.update(z, row, before);
            if (lost) continue;
            if (row == hi_at) {
                if (!(zr >= before)) lost = true;
            } else if (hi_at < 0 ? zr == zr
                                  : (zr > z[static_cast<std::size_t>(hi_at)] ||
                                     (zr == z[static_cast<std::size_t>(hi_at)] && row < hi_at))) {
                hi_at = row;
            }
        }
        if (by_blocks) {
            if (rescaled) {
                blocks.reset(z);
            } else {
                blocks.settle(z);
            }
        }
        if (lost) hi_at = by_blocks ? blocks.highest(z) : highest(z);
        ++i;
        const std::int64_t looked = !lost ? 0 : by_blocks ? static_cast<std::int64_t>(blocks.blocks()) : n;
        if (meter.stop_after(static_cast<std::int64_t>(support.size()) + 2 * (r.end - r.begin) + looked + 1)) break;
    }
    *iters = static_cast<double>(i);
    *err = last_error;
}
