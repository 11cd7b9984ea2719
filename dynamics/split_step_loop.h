// The step loop of dynamics/step_loop.h with each pass over the n values
// split into ranges that a team of workers (common/worker_team.h) shares.
// Its results equal run_step_loop's bit for bit for every team size and
// range count: each range keeps its sums' nonzero terms in position order
// and the lead worker adds them up in range order (dynamics/step_rule.h);
// the choice of a step and the payoff's column update stay on the lead.
#pragma once

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "common/parallel.h"
#include "common/worker_team.h"
#include "dynamics/step_rule.h"

// The workers worth a team for passes over n values with at most
// `threads`: a worker for each 2^15 positions of a pass (each position is
// counted as 8 units of threads_for_work, since the team starts once per
// run and a pass costs only a wake-up). 1: run_step_loop alone.
inline int split_team_size(std::int32_t n, int threads)
{
    return threads_for_work(std::int64_t{n} * 8, threads);
}

// What the split loop holds besides x and y: two arrays of n doubles for
// the ranges' terms, four of n positions (two support lists, the Inf and
// NaN payoffs, the rows of a column), and the parts of `ranges` ranges.
// Throws std::bad_alloc when they cannot be had.
struct split_scratch {
    split_scratch(std::int32_t n, int team)
        : ranges(team * 4 < n ? team * 4 : n),
          first(new double[static_cast<std::size_t>(n)]),
          second(new double[static_cast<std::size_t>(n)]),
          listed{std::unique_ptr<std::int32_t[]>(new std::int32_t[static_cast<std::size_t>(n)]),
                 std::unique_ptr<std::int32_t[]>(new std::int32_t[static_cast<std::size_t>(n)])},
          non_finite(new std::int32_t[static_cast<std::size_t>(n)]),
          rows(new std::int32_t[static_cast<std::size_t>(n)]),
          scans(static_cast<std::size_t>(ranges)),
          steps(static_cast<std::size_t>(ranges)),
          counts(static_cast<std::size_t>(ranges)),
          n_(n)
    {
    }

    // The first position of range c (c = ranges: n).
    std::int32_t begin(std::int32_t c) const
    {
        return static_cast<std::int32_t>(std::int64_t{n_} * c / ranges);
    }

    std::int32_t ranges;
    // Left uninitialized: a pass writes what the next reads, and the pages
    // of a large problem's mostly unused arrays are never touched.
    std::unique_ptr<double[]> first;
    std::unique_ptr<double[]> second;
    std::unique_ptr<std::int32_t[]> listed[2];  // the support lists of this pass and of the last
    std::unique_ptr<std::int32_t[]> non_finite;  // per range: where the step pass left Inf or NaN in y
    std::unique_ptr<std::int32_t[]> rows;        // the rows of the step's column, ascending, once each
    std::vector<scan_part> scans;
    std::vector<step_part> steps;
    std::vector<std::int32_t> counts;  // the last pass's list lengths

private:
    std::int32_t n_;
};

// run_step_loop (same arguments and results) run by the lead of `team`.
// Besides the hooks of run_step_loop the payoff tells the rows its
// add_column(d) writes: column_rows(d, rows, room) stores them (any order,
// repeats allowed) and returns their count, or -1 when there are more
// than room.
//
// A step takes one pass over the n values when it can: the step pass
// also finds, for the next selection, the highest payoff but on the rows
// the column update writes, and the positions of Inf or NaN payoffs; the
// next selection is then made by the lead alone from the support, those
// positions and the column's rows.
template <class Payoff>
void run_split_step_loop(Payoff& payoff, double* y, double* x, std::int32_t n, double toll,
                         std::int32_t max_iters, double* iters, double* err, worker_team& team,
                         split_scratch& scratch)
{
    const double tt = toll * toll;
    double last_error = DBL_MAX;
    std::int32_t i = 0;
    pending_step pending{-1, 0.0, 0.0, 0.0};
    pending_step step{-1, 0.0, 0.0, 0.0};
    double s = 0.0;
    double delta = 0.0;
    const double* row = nullptr;
    std::atomic<std::int32_t> next{0};
    const std::int32_t ranges = scratch.ranges;
    double* first = scratch.first.get();
    double* second = scratch.second.get();

    // Each pass hands out its ranges in increasing order to whichever
    // worker is free; a range's results depend on the range alone.
    auto each_range = [&](auto&& work) {
        for (std::int32_t c = next.fetch_add(1, std::memory_order_relaxed); c < ranges;
             c = next.fetch_add(1, std::memory_order_relaxed)) {
            work(c, scratch.begin(c), scratch.begin(c + 1));
        }
    };
    std::int32_t skips = 0;  // rows of the last step's column, in scratch.rows
    bool prepared = false;   // the last step pass found hi and the Inf and NaN payoffs
    auto skip_range = [&](std::int32_t k0, std::int32_t k1, std::int32_t* count) {
        const std::int32_t* all = scratch.rows.get();
        const std::int32_t* lo = std::lower_bound(all, all + skips, k0);
        const std::int32_t* hi = std::lower_bound(lo, all + skips, k1);
        *count = static_cast<std::int32_t>(hi - lo);
        return lo;
    };
    // The support lists: the scan reads list `old` (unless `full`) and
    // writes the other, which the step pass then reads.
    int old = 0;
    bool full = true;  // the first pass reads x everywhere
    auto scan_pass = [&](int) {
        each_range([&](std::int32_t c, std::int32_t k0, std::int32_t k1) {
            const std::size_t r = static_cast<std::size_t>(c);
            std::int32_t* out = scratch.listed[1 - old].get() + k0;
            scratch.scans[r] = full ? scan_range(y, x, k0, k1, pending, first + k0, out)
                                    : scan_support_range(y, x, k0, k1, pending, scratch.listed[old].get() + k0,
                                                         scratch.counts[r], first + k0, out);
        });
    };
    auto step_pass = [&](int) {
        each_range([&](std::int32_t c, std::int32_t k0, std::int32_t k1) {
            const std::size_t r = static_cast<std::size_t>(c);
            std::int32_t count = 0;
            const std::int32_t* skip = skip_range(k0, k1, &count);
            scratch.steps[r] = step_support_range(x, y, k0, k1, s, step, row, delta, scratch.listed[old].get() + k0,
                                                  scratch.counts[r], skip, count, first + k0, second + k0,
                                                  scratch.non_finite.get() + k0);
        });
    };
    auto store_pass = [&](int) {
        each_range([&](std::int32_t, std::int32_t k0, std::int32_t k1) { store_step_range(x, k0, k1, pending); });
    };
    auto run_pass = [&](auto& pass) {
        next.store(0, std::memory_order_relaxed);
        team.pass(pass);
    };

    while (i < max_iters) {
        // A position off the support keeps its +0.0 through the pending
        // step unless its sum or a negative factor turns it into NaN or -0.0.
        const bool keeps_zero = pending.sum > 0.0 && (pending.f != pending.f || !std::signbit(pending.f));
        full = full || (pending.d >= 0 && !keeps_zero);
        scan_result scan{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), -1, -1,
                         0.0};
        if (full || !prepared) {
            run_pass(scan_pass);
        } else {
            // The lead alone: the highest payoff from the step pass's
            // ranges, then the rows the column update wrote, by value and
            // then lowest index (a NaN never taken), as the plain scan finds it.
            for (std::int32_t c = 0; c < ranges; ++c) {
                const step_part& part = scratch.steps[static_cast<std::size_t>(c)];
                if (part.hi > scan.hi) {
                    scan.hi = part.hi;
                    scan.hi_index = part.hi_index;
                }
            }
            for (std::int32_t q = 0; q < skips; ++q) {
                const std::int32_t r = scratch.rows[static_cast<std::size_t>(q)];
                const double v = y[r];
                if (v > scan.hi || (v == scan.hi && r < scan.hi_index)) {
                    scan.hi = v;
                    scan.hi_index = r;
                }
            }
            for (std::int32_t c = 0; c < ranges; ++c) {
                const std::size_t r = static_cast<std::size_t>(c);
                const std::int32_t k0 = scratch.begin(c), k1 = scratch.begin(c + 1);
                std::int32_t count = 0;
                const std::int32_t* skip = skip_range(k0, k1, &count);
                scratch.scans[r] = scan_listed_range(y, x, k0, k1, pending, scratch.listed[old].get() + k0,
                                                     scratch.counts[r], scratch.non_finite.get() + k0,
                                                     scratch.steps[r].non_finite, skip, count, first + k0,
                                                     scratch.listed[1 - old].get() + k0);
            }
        }
        old = 1 - old;
        full = false;
        prepared = false;
        for (std::int32_t c = 0; c < ranges; ++c) {
            scratch.counts[static_cast<std::size_t>(c)] = scratch.scans[static_cast<std::size_t>(c)].support;
        }
        for (std::int32_t c = 0; c < ranges; ++c) {
            const scan_part& part = scratch.scans[static_cast<std::size_t>(c)];
            join_scan(&scan, part);
            scan.s = add_terms(scan.s, first + scratch.begin(c), part.terms);
        }
        pending.d = -1;
        payoff.seen_mean(scan.s);
        double g;
        std::int32_t d;
        choose_strategy(scan, &g, &d);
        if (d < 0) {
            last_error = equilibrium_error(x, y, scan.s, n);
            break;
        }
        const double c = payoff.curvature(d, y[d], g);
        bool zeroing;
        delta = step_size(g, c, x[d], &zeroing);
        step = make_step(x, d, delta, zeroing);
        s = scan.s;
        row = payoff.blend_row(d);
        // The rows the column update will write, for the step pass to
        // leave out of hi; too many of them, and the next scan is a pass.
        skips = payoff.column_rows(d, scratch.rows.get(), n);
        const bool listed_rows = skips >= 0;
        if (listed_rows) {
            std::int32_t* all = scratch.rows.get();
            std::sort(all, all + skips);
            skips = static_cast<std::int32_t>(std::unique(all, all + skips) - all);
        } else {
            skips = 0;
        }
        run_pass(step_pass);
        prepared = listed_rows;
        double e = 0.0;
        double sum = 0.0;
        for (std::int32_t r = 0; r < ranges; ++r) {
            const step_part& part = scratch.steps[static_cast<std::size_t>(r)];
            const std::int32_t k0 = scratch.begin(r);
            e = add_terms(e, first + k0, part.error_terms);
            sum = add_terms(sum, second + k0, part.share_terms);
        }
        step.sum = sum;
        last_error = e;
        if (tt > e) break;
        payoff.add_column(d, delta, y);
        pending = step;
        ++i;
        if (team.stop_asked()) break;
    }
    if (pending.d >= 0) run_pass(store_pass);
    *iters = static_cast<double>(i);
    *err = last_error;
}
