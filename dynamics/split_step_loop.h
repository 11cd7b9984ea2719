// The step loop of dynamics/step_loop.h with each pass over the n values
// split into ranges that a team of workers (common/worker_team.h) shares.
// Its results equal run_step_loop's bit for bit for every team size and
// range count: each range keeps its sums' nonzero terms in position order
// and the lead worker adds them up in range order (dynamics/step_rule.h);
// the choice of a step and the payoff's column update stay on the lead.
#pragma once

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
// the ranges' terms, two of n positions for their support lists, and the
// parts of `ranges` ranges. Throws std::bad_alloc when they cannot be had.
struct split_scratch {
    split_scratch(std::int32_t n, int team)
        : ranges(team * 4 < n ? team * 4 : n),
          first(new double[static_cast<std::size_t>(n)]),
          second(new double[static_cast<std::size_t>(n)]),
          listed{std::unique_ptr<std::int32_t[]>(new std::int32_t[static_cast<std::size_t>(n)]),
                 std::unique_ptr<std::int32_t[]>(new std::int32_t[static_cast<std::size_t>(n)])},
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
    std::vector<scan_part> scans;
    std::vector<step_part> steps;
    std::vector<std::int32_t> counts;  // the last pass's list lengths

private:
    std::int32_t n_;
};

// run_step_loop (same arguments and results) run by the lead of `team`.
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
            scratch.steps[r] = step_support_range(x, y, k0, k1, s, step, row, delta, scratch.listed[old].get() + k0,
                                                  scratch.counts[r], first + k0, second + k0);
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
        run_pass(scan_pass);
        old = 1 - old;
        full = false;
        for (std::int32_t c = 0; c < ranges; ++c) {
            scratch.counts[static_cast<std::size_t>(c)] = scratch.scans[static_cast<std::size_t>(c)].support;
        }
        scan_result scan{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), -1, -1,
                         0.0};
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
        run_pass(step_pass);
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
