// Group extraction over the dense and sparse solvers.
#include "match/groups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "dense/dense_dynamics.h"
#include "match/group_steps.h"
#include "match/match_options.h"
#include "sparse/payoff_layout.h"
#include "sparse/sparse_dynamics.h"
#include "common/parallel.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// The largest finite |v| of count values, or 1 when none is above 0.
double scale_of(const double* v, std::size_t count)
{
    double scale = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // A NaN fails the first comparison and an infinity the second, so neither sets the scale.
        const double a = std::fabs(v[k]);
        if (a > scale && a <= 1.7976931348623157e308) scale = a;
    }
    // For an all-zero payoff the factor 1 leaves the caller's tolerance as given instead of
    // turning it into 0.
    return scale > 0 ? scale : 1;
}

// What the loop shares between the two paths.
struct extraction_loop {
    std::int32_t n;
    group_candidates candidates;
    const group_options& options;
    group_report report;
    group_extraction* out;
    // alive[k] is 1 while match k is still in play, and left is the number of ones; remove()
    // changes the two together.
    std::vector<char> alive;
    std::int32_t left;

    extraction_loop(std::int32_t n_, group_candidates c, const group_options& o, group_report r, group_extraction* e)
        : n(n_), candidates(c), options(o), report(r), out(e), alive(static_cast<std::size_t>(n_), 1), left(n_)
    {
    }

    void say(const char* text) const
    {
        if (options.verbose && report.line != nullptr) report.line(report.context, text);
    }

    // Marks the group's matches and those conflicting with them removed;
    // returns the matches removed now, ascending.
    std::vector<std::int32_t> remove(const group_found& g)
    {
        std::vector<char> gone(static_cast<std::size_t>(n), 0);
        for (std::int32_t m : g.matches) gone[static_cast<std::size_t>(m)] = 1;
        // Matches conflict when they share a scene or a model sample: a group holding (3, 7) also
        // takes out (3, 9) and (5, 7). The group's samples are sorted so that each candidate is
        // tested by binary search. Unless both arrays are given, only the group itself goes.
        if (candidates.scene != nullptr && candidates.model != nullptr) {
            std::vector<std::int64_t> scene, model;
            for (std::int32_t m : g.matches) {
                scene.push_back(candidates.scene[m]);
                model.push_back(candidates.model[m]);
            }
            std::sort(scene.begin(), scene.end());
            std::sort(model.begin(), model.end());
            for (std::int32_t k = 0; k < n; ++k) {
                if (std::binary_search(scene.begin(), scene.end(), candidates.scene[k]) ||
                    std::binary_search(model.begin(), model.end(), candidates.model[k])) {
                    gone[static_cast<std::size_t>(k)] = 1;
                }
            }
        }
        std::vector<std::int32_t> removed;
        for (std::int32_t k = 0; k < n; ++k) {
            // A match removed in an earlier round can conflict again; the alive test keeps it from
            // being subtracted from left twice.
            if (gone[static_cast<std::size_t>(k)] && alive[static_cast<std::size_t>(k)]) {
                alive[static_cast<std::size_t>(k)] = 0;
                removed.push_back(k);
            }
        }
        left -= static_cast<std::int32_t>(removed.size());
        return removed;
    }
};

const char* stop_name(group_stop stop)
{
    switch (stop) {
    case group_stop::max_groups: return "max_groups";
    case group_stop::min_size: return "min_size";
    case group_stop::empty: return "empty";
    }
    return "";
}

// The loop of both paths: find(loop) gives the next group (or a fault),
// drop(removed) removes matches from the payoff.
template <class Find, class Drop>
group_fault run_loop(extraction_loop& loop, stop_poll* poll, clock_type::time_point t_total, Find&& find,
                     Drop&& drop)
{
    group_extraction& out = *loop.out;
    // Holds unless the loop meets another reason, and so covers both the loop condition and the
    // break after the last group.
    out.stop = group_stop::max_groups;
    // The count is compared as a double, so an infinite max_groups sets no limit.
    while (static_cast<double>(out.groups.size()) < loop.options.max_groups) {
        // A stopped run returns none without filling remaining or time_total; poll->stopped is
        // what tells it from a finished one.
        if (stop_requested(poll)) return group_fault::none;
        if (loop.left == 0) {
            out.stop = group_stop::empty;
            break;
        }
        group_found g{};
        const group_fault fault = find(g);
        if (fault != group_fault::none) return fault;
        // Tested before the payoff, since a find cut short may leave an incomplete group.
        if (poll != nullptr && poll->stopped) return group_fault::none;
        if (!std::isfinite(g.payoff)) return group_fault::non_finite;
        // The rejected group is not stored and its matches stay alive, so they end up in
        // remaining. A payoff of exactly 0 is rejected whatever the size.
        if (static_cast<double>(g.matches.size()) < loop.options.min_size || !(g.payoff > 0)) {
            out.stop = group_stop::min_size;
            break;
        }
        // g is moved from here, so the rest reads the stored group; the reference holds until the
        // next push_back.
        out.groups.push_back(std::move(g));
        const group_found& kept = out.groups.back();
        // alive has to be up to date before drop runs, because drop in both paths may read it to
        // decide what to clear or keep.
        const std::vector<std::int32_t> removed = loop.remove(kept);
        char line[256];
        std::snprintf(line, sizeof line, "group %zu: %zu matches, payoff %.4g, %.0f steps (error %.2g); %zu removed, %d left",
                      out.groups.size(), kept.matches.size(), kept.payoff, kept.iters, kept.err, removed.size(),
                      static_cast<int>(loop.left));
        loop.say(line);
        // Leaving before drop spares work that only a further round would need: with max_groups 1
        // the payoff is neither copied nor changed.
        if (static_cast<double>(out.groups.size()) >= loop.options.max_groups) break;
        drop(removed);
    }
    for (std::int32_t k = 0; k < loop.n; ++k) {
        if (loop.alive[static_cast<std::size_t>(k)]) out.remaining.push_back(k);
    }
    out.time_total = seconds_since(t_total);
    char line[256];
    std::snprintf(line, sizeof line, "%zu groups (stop: %s), %.1f ms in the solver of %.1f ms", out.groups.size(),
                  loop.report.stop_names != nullptr ? loop.report.stop_names[static_cast<int>(out.stop)]
                                                    : stop_name(out.stop),
                  1e3 * out.time_solver, 1e3 * out.time_total);
    loop.say(line);
    return group_fault::none;
}

// The support of x (n entries) and its shares.
void support_of(const std::vector<double>& x, group_found& g)
{
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (x[k] > 0) {
            g.matches.push_back(static_cast<match_index>(k));
            g.pop.push_back(x[k]);
        }
    }
}

}  // namespace

group_fault check_group_options(const group_options& o)
{
    const group_options defaults;
    for (int k = 0; k < group_option_count; ++k) {
        const group_option_row& row = group_option_table[k];
        const double v = o.*row.field;
        if (v != defaults.*row.field && !rule_holds(*row.rule, v)) return static_cast<group_fault>(k + 1);
    }
    return group_fault::none;
}

std::int32_t group_max_iters(const group_options& o, std::int32_t n)
{
    if (o.max_iters != 0) return static_cast<std::int32_t>(o.max_iters);
    // 20 steps per match but at least 10000: n = 100 gives 10000, n = 1000 gives 20000. The
    // product is formed in 64 bits and then capped, since it passes 2^31 - 1 once n exceeds about
    // 107 million.
    const std::int64_t cap = std::max<std::int64_t>(10000, 20 * static_cast<std::int64_t>(n));
    return static_cast<std::int32_t>(std::min<std::int64_t>(cap, 2147483647));
}

group_fault extract_dense_groups(double* S, bool own, std::int32_t n, group_candidates candidates,
                                 const group_options& options, group_report report, stop_poll* poll,
                                 group_extraction* out)
{
    const auto t_total = clock_type::now();
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    extraction_loop loop(n, candidates, options, report, out);
    const double toll = options.toll * scale_of(S, size * size);
    const std::int32_t max_iters = group_max_iters(options, n);
    std::vector<double> copy;
    double* A = own ? S : nullptr;  // the payoff removal clears; null until needed
    auto payoff_now = [&]() -> const double* { return A != nullptr ? A : S; };

    auto find = [&](group_found& g) {
        std::vector<double> x(size, 0.0);
        const double share = 1.0 / static_cast<double>(loop.left);
        for (std::size_t k = 0; k < size; ++k) {
            if (loop.alive[k]) x[k] = share;
        }
        const auto t = clock_type::now();
        run_dense_dynamics(payoff_now(), x.data(), n, toll, max_iters, &g.iters, &g.err, poll);
        out->time_solver += seconds_since(t);
        support_of(x, g);
        const double* P = payoff_now();
        double payoff = 0;
        for (std::size_t b = 0; b < g.matches.size(); ++b) {
            const double* column = P + static_cast<std::size_t>(g.matches[b]) * size;
            double inner = 0;
            for (std::size_t a = 0; a < g.matches.size(); ++a) {
                inner += g.pop[a] * column[static_cast<std::size_t>(g.matches[a])];
            }
            payoff += g.pop[b] * inner;
        }
        g.payoff = payoff;
        g.start = -1;
        return group_fault::none;
    };
    auto clear = [&](std::int32_t r) {
        const std::size_t j = static_cast<std::size_t>(r);
        std::fill(A + j * size, A + (j + 1) * size, 0.0);
        for (std::size_t i = 0; i < size; ++i) A[i * size + j] = 0.0;
    };
    // The copy and the clearing count their visits (a row's entries lie
    // a column apart: about four visits each) and stop when the poll says
    // so; poll->stopped then ends the loop.
    poll_meter meter(poll);
    const std::int64_t per_clear = 5 * static_cast<std::int64_t>(size);
    auto drop = [&](const std::vector<std::int32_t>& removed) {
        if (A == nullptr) {
            // The one copy, a few million entries at a time: the caller's S stays as given.
            const std::size_t total = size * size;
            const std::size_t piece = static_cast<std::size_t>(poll_meter::poll_interval) / 4;
            copy.reserve(total);
            for (std::size_t at = 0; at < total; at += piece) {
                const std::size_t end = std::min(total, at + piece);
                copy.insert(copy.end(), S + at, S + end);
                if (meter.stop_after(4 * static_cast<std::int64_t>(end - at))) return;
            }
            A = copy.data();
            for (std::size_t k = 0; k < size; ++k) {
                if (!loop.alive[k]) clear(static_cast<std::int32_t>(k));
                if (meter.stop_after(loop.alive[k] ? 1 : per_clear)) return;
            }
            return;
        }
        for (std::int32_t r : removed) {
            clear(r);
            if (meter.stop_after(per_clear)) return;
        }
    };
    return run_loop(loop, poll, t_total, find, drop);
}

namespace {

// A run kept for later rounds: the strategies it stepped on (its start
// among them), ascending, and what it found.
struct kept_run {
    std::vector<std::int32_t> chosen;
    std::vector<match_index> matches;
    std::vector<double> pop;
    double iters, err;
    std::int32_t start;
};

// The layout the sparse path works on: its own values and totals, and the
// caller's indices until a filter makes its own.
struct work_layout {
    const std::int32_t* rows;
    const std::int32_t* cols;
    const std::int32_t* lookup;
    std::int32_t n;
    std::int32_t nnz;
    double* vals;                      // the caller's scratch, or own_vals
    std::vector<double> own_vals;
    std::vector<std::int32_t> own_rows, own_cols, own_lookup;
    std::vector<double> total;
    std::vector<std::int32_t> mirror;  // empty until built; all -1 when not symmetric
    bool symmetric = true;
    int threads = 1;                   // the most threads the mirror's pass splits over
    stop_poll* poll = nullptr;

    std::vector<column_run> runs{};    // each column's run, while the layout stays as it is (index_runs)

    column_run run(std::int32_t j) const
    {
        return runs.empty() ? find_column_run(cols, lookup, nnz, j) : runs[static_cast<std::size_t>(j)];
    }

    // Each column's run found once, for a layout that no pass changes
    // from here on (removal masks it).
    void index_runs()
    {
        runs.resize(static_cast<std::size_t>(n));
        for (std::int32_t j = 0; j < n; ++j) runs[static_cast<std::size_t>(j)] = find_column_run(cols, lookup, nnz, j);
    }

    // The passes over every entry below count their visits on meter and
    // return false when it says stop (the layout is then left half made:
    // the extraction ends at once).
    bool sum_totals(poll_meter& meter)
    {
        total.assign(static_cast<std::size_t>(n), 0.0);
        for (std::int32_t j = 0; j < n; ++j) {
            const column_run r = run(j);
            double s = 0;
            for (std::int32_t q = r.begin; q < r.end; ++q) s += vals[static_cast<std::size_t>(q)];
            total[static_cast<std::size_t>(j)] = s;
            if (meter.stop_after(r.end - r.begin + 1)) return false;
        }
        return true;
    }

    // For each entry (i, j) the position of its mirror (j, i). When every
    // column's rows ascend (as the payoff builders write them), one cursor
    // per column does it in one pass: visiting the columns j in order, the
    // entries (i, j) of column j meet the entries of column i whose row is
    // j in the order of their column, so each takes the next one of column
    // i (the k-th copy of a pair matched with the k-th of its mirror).
    // Other layouts go through sorted_mirror.
    bool build_mirror(poll_meter& meter)
    {
        mirror.clear();
        mirror.reserve(static_cast<std::size_t>(nnz));
        for (std::int64_t at = 0; at < nnz; at += poll_meter::poll_interval) {
            const std::int64_t count = std::min<std::int64_t>(nnz - at, poll_meter::poll_interval);
            mirror.insert(mirror.end(), static_cast<std::size_t>(count), -1);
            if (meter.stop_after(count)) return false;
        }
        std::vector<std::int32_t> begin(static_cast<std::size_t>(n)), end(static_cast<std::size_t>(n));
        for (std::int32_t j = 0; j < n; ++j) {
            const column_run r = run(j);
            begin[static_cast<std::size_t>(j)] = r.begin;
            end[static_cast<std::size_t>(j)] = r.end;
            for (std::int32_t q = r.begin + 1; q < r.end; ++q)
                if (rows[q] < rows[q - 1]) return sorted_mirror(meter);
            if (meter.stop_after(r.end - r.begin + 1)) return false;
        }
        return mirror_in_ranges(begin, end, threads_for_work(nnz, threads));
    }

    // The cursor pass over `team` ranges of columns side by side (begin,
    // end: each column's run). A range's cursors start where its first
    // column j0 meets every column: at the first entry whose row is j0 or
    // more (the rows ascend), which is where the pass in column order has
    // them.
    bool mirror_in_ranges(const std::vector<std::int32_t>& begin, const std::vector<std::int32_t>& end, int team)
    {
        // Ranges of about equal entries.
        std::vector<std::int32_t> first(static_cast<std::size_t>(team) + 1, n);
        first[0] = 0;
        std::int64_t seen = 0;
        std::int32_t j = 0;
        for (int t = 1; t < team; ++t) {
            const std::int64_t target = static_cast<std::int64_t>(nnz) * t / team;
            while (j < n && seen < target) {
                seen += end[static_cast<std::size_t>(j)] - begin[static_cast<std::size_t>(j)];
                ++j;
            }
            first[static_cast<std::size_t>(t)] = j;
        }
        std::atomic<bool> broken{false};
        const bool done = run_tasks(team, team, poll, [&](std::int64_t t, int, const task_stop& stop) {
            std::vector<std::int32_t> cursor(static_cast<std::size_t>(n));
            const std::int32_t j0 = first[static_cast<std::size_t>(t)], j1 = first[static_cast<std::size_t>(t) + 1];
            for (std::int32_t i = 0; i < n; ++i) {
                const std::size_t c = static_cast<std::size_t>(i);
                cursor[c] = static_cast<std::int32_t>(std::lower_bound(rows + begin[c], rows + end[c], j0) - rows);
            }
            for (std::int32_t col = j0; col < j1; ++col) {
                if ((col & 1023) == 0 && (stop() || broken.load(std::memory_order_relaxed))) return;
                for (std::int32_t q = begin[static_cast<std::size_t>(col)]; q < end[static_cast<std::size_t>(col)]; ++q) {
                    const std::size_t i = static_cast<std::size_t>(rows[q]);
                    const std::int32_t m = cursor[i]++;
                    if (m >= end[i] || rows[m] != col) {
                        broken = true;
                        return;
                    }
                    mirror[static_cast<std::size_t>(q)] = m;
                }
            }
        });
        if (!done) return false;
        if (broken) {
            symmetric = false;
            std::fill(mirror.begin(), mirror.end(), -1);
        }
        return true;
    }

    // The same for any layout: column i's run and the entries whose row is
    // i, both put in order of the other index, matched in step.
    bool sorted_mirror(poll_meter& meter)
    {
        const std::size_t N = static_cast<std::size_t>(n);
        // The entries of each row, by column ascending (columns visited in order).
        std::vector<std::int32_t> row_start(N + 1, 0);
        for (std::int32_t j = 0; j < n; ++j) {
            const column_run r = run(j);
            for (std::int32_t q = r.begin; q < r.end; ++q) ++row_start[static_cast<std::size_t>(rows[q]) + 1];
            if (meter.stop_after(r.end - r.begin + 1)) return false;
        }
        for (std::size_t i = 0; i < N; ++i) row_start[i + 1] += row_start[i];
        std::vector<std::int32_t> by_row(static_cast<std::size_t>(nnz));
        std::vector<std::int32_t> fill(row_start.begin(), row_start.end() - 1);
        for (std::int32_t j = 0; j < n; ++j) {
            const column_run r = run(j);
            for (std::int32_t q = r.begin; q < r.end; ++q) by_row[static_cast<std::size_t>(fill[static_cast<std::size_t>(rows[q])]++)] = q;
            if (meter.stop_after(r.end - r.begin + 1)) return false;
        }
        std::vector<std::int32_t> in_column;
        for (std::int32_t i = 0; i < n && symmetric; ++i) {
            const column_run r = run(i);
            // The sort weighs about four visits an entry.
            if (meter.stop_after(4 * static_cast<std::int64_t>(r.end - r.begin) + 1)) return false;
            in_column.resize(static_cast<std::size_t>(r.end - r.begin));
            std::iota(in_column.begin(), in_column.end(), r.begin);
            std::stable_sort(in_column.begin(), in_column.end(),
                             [&](std::int32_t a, std::int32_t b) { return rows[a] < rows[b]; });
            const std::int32_t* row_first = by_row.data() + row_start[static_cast<std::size_t>(i)];
            const std::size_t row_count = static_cast<std::size_t>(row_start[static_cast<std::size_t>(i) + 1] -
                                                                   row_start[static_cast<std::size_t>(i)]);
            if (row_count != in_column.size()) {
                symmetric = false;
                break;
            }
            // Entry (i, j) of row i, its mirror (j, i) in column i: both lists by j ascending.
            for (std::size_t k = 0; k < row_count; ++k) {
                const std::int32_t q = row_first[k];
                const std::int32_t m = in_column[k];
                if (cols[q] != rows[m]) {
                    symmetric = false;
                    break;
                }
                mirror[static_cast<std::size_t>(q)] = m;
            }
        }
        if (!symmetric) std::fill(mirror.begin(), mirror.end(), -1);
        return true;
    }

    // Zeroes the removed columns' entries and their mirrors.
    bool clear_in_place(const std::vector<std::int32_t>& removed, poll_meter& meter)
    {
        for (std::int32_t c : removed) {
            const column_run r = run(c);
            // A mirror is a look-up far away: about four visits an entry.
            if (meter.stop_after(4 * static_cast<std::int64_t>(r.end - r.begin) + 1)) return false;
            for (std::int32_t q = r.begin; q < r.end; ++q) {
                const std::int32_t m = mirror[static_cast<std::size_t>(q)];
                total[static_cast<std::size_t>(rows[q])] -= vals[static_cast<std::size_t>(m)];
                vals[static_cast<std::size_t>(m)] = 0;
                vals[static_cast<std::size_t>(q)] = 0;
            }
        }
        return true;
    }

    // The removed columns left in the layout (the step loop passes over
    // them): each entry's own value leaves the total of its row, as its
    // mirror's would where the layout is symmetric in its values.
    bool mask(const std::vector<std::int32_t>& removed, poll_meter& meter)
    {
        for (std::int32_t c : removed) {
            const column_run r = run(c);
            if (meter.stop_after(2 * static_cast<std::int64_t>(r.end - r.begin) + 1)) return false;
            for (std::int32_t q = r.begin; q < r.end; ++q)
                total[static_cast<std::size_t>(rows[q])] -= vals[static_cast<std::size_t>(q)];
        }
        return true;
    }

    // Keeps the entries whose row and column are alive; a removed match is
    // then an empty row and column.
    bool filter(const std::vector<char>& alive, poll_meter& meter)
    {
        std::vector<std::int32_t> before(static_cast<std::size_t>(nnz) + 1, 0);
        std::vector<std::int32_t> r, c;
        std::vector<double> v;
        for (std::int32_t q = 0; q < nnz; ++q) {
            if (meter.stop_after(1)) return false;
            const bool keep = alive[static_cast<std::size_t>(rows[q])] && alive[static_cast<std::size_t>(cols[q])];
            before[static_cast<std::size_t>(q) + 1] = before[static_cast<std::size_t>(q)] + keep;
            if (keep) {
                r.push_back(rows[q]);
                c.push_back(cols[q]);
                v.push_back(vals[static_cast<std::size_t>(q)]);
            }
        }
        std::vector<std::int32_t> l(static_cast<std::size_t>(n));
        for (std::int32_t j = 0; j < n; ++j) {
            l[static_cast<std::size_t>(j)] = before[static_cast<std::size_t>(std::min(lookup[j], nnz))];
        }
        own_rows.swap(r);
        own_cols.swap(c);
        own_lookup.swap(l);
        own_vals.swap(v);
        rows = own_rows.data();
        cols = own_cols.data();
        lookup = own_lookup.data();
        vals = own_vals.data();
        nnz = static_cast<std::int32_t>(own_vals.size());
        return sum_totals(meter);
    }
};

group_fault fault_of(layout_fault f)
{
    switch (f) {
    case layout_fault::none: return group_fault::none;
    case layout_fault::row_out_of_range: return group_fault::row_out_of_range;
    case layout_fault::col_out_of_range: return group_fault::col_out_of_range;
    case layout_fault::negative_lookup: return group_fault::negative_lookup;
    case layout_fault::ungrouped_entries: return group_fault::ungrouped_entries;
    }
    return group_fault::none;
}

}  // namespace

namespace {

// Both public forms: A_vals the values, read, or with own the caller's
// scratch, where removal clears them.
group_fault sparse_groups(const std::int32_t* A_rows, const std::int32_t* A_cols, double* A_vals, bool own, bool reuse,
                          const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz,
                          group_candidates candidates, const group_options& options, group_report report,
                          stop_poll* poll, group_extraction* out, int threads)
{
    const auto t_total = clock_type::now();
    const group_fault checked = fault_of(check_layout(A_rows, A_cols, A_cols_lookup, n, nnz));
    if (checked != group_fault::none) return checked;
    if (stop_requested(poll)) return group_fault::none;
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    extraction_loop loop(n, candidates, options, report, out);
    poll_meter meter(poll);
    work_layout w{A_rows, A_cols, A_cols_lookup, n, nnz, A_vals, {}, {}, {}, {}, {}, {}};
    w.threads = threads;
    w.poll = poll;
    if (!own) {
        // The values copied a few million at a time, the poll asked between.
        w.own_vals.reserve(static_cast<std::size_t>(nnz > 0 ? nnz : 0));
        for (std::int64_t at = 0; at < nnz; at += poll_meter::poll_interval / 4) {
            const std::int64_t end = std::min<std::int64_t>(nnz, at + poll_meter::poll_interval / 4);
            w.own_vals.insert(w.own_vals.end(), A_vals + at, A_vals + end);
            if (meter.stop_after(4 * (end - at))) return group_fault::none;
        }
        w.vals = w.own_vals.data();
    }
    if (!w.sum_totals(meter)) return group_fault::none;
    if (reuse) w.index_runs();
    const double toll = options.toll * scale_of(w.vals, static_cast<std::size_t>(nnz > 0 ? nnz : 0));
    if (stop_requested(poll)) return group_fault::none;
    const std::int32_t max_iters = group_max_iters(options, n);
    const double starts = options.starts;
    std::vector<std::int32_t> local(size, -1);
    std::vector<char> covered(size, 0);
    // The runs of one batch, side by side on a team of threads when n is
    // large enough to be worth it (each run then on one thread); one
    // population of n shares per run, kept for the whole extraction.
    const int team = threads_for_work(256 * static_cast<std::int64_t>(n),
                                      static_cast<int>(std::min<double>(threads, starts)));
    std::vector<std::vector<double>> pops(static_cast<std::size_t>(team), std::vector<double>(size, 0.0));
    std::vector<std::int32_t> batch;
    std::vector<double> batch_iters(pops.size()), batch_err(pops.size());
    // With reuse: each counted run kept (kept_at[start] its place in kept,
    // -1 when none), and a run's y and chosen strategies per batch slot.
    std::vector<kept_run> kept;
    std::vector<std::int32_t> kept_at(reuse ? size : 0, -1);
    std::vector<group_step_scratch> steps(reuse ? pops.size() : 0);
    std::vector<std::vector<std::int32_t>> chosen(reuse ? pops.size() : 0);
    auto solve_one = [&](std::size_t at, int split, stop_poll* p) {
        std::vector<double>& x = pops[at];
        std::fill(x.begin(), x.end(), 0.0);
        const std::int32_t b = batch[at];
        x[static_cast<std::size_t>(b)] = 1;
        if (!reuse) {
            double energy = 0;
            run_sparse_dynamics(w.rows, w.cols, w.vals, w.lookup, b, x.data(), n, w.nnz, toll, max_iters,
                                &batch_iters[at], &batch_err[at], &energy, split, p);
            return;
        }
        run_group_steps(w.rows, w.vals, w.runs.data(), w.nnz, loop.alive.data(), b, x.data(), n, toll, max_iters,
                        &batch_iters[at], &batch_err[at], &chosen[at], &steps[at], p);
    };
    // A kept run stays valid while every strategy it stepped on is alive:
    // the payoff's entries it read are then as they were.
    auto valid_kept = [&](std::int32_t start) {
        if (!reuse || kept_at[static_cast<std::size_t>(start)] < 0) return false;
        for (std::int32_t c : kept[static_cast<std::size_t>(kept_at[static_cast<std::size_t>(start)])].chosen)
            if (!loop.alive[static_cast<std::size_t>(c)]) return false;
        return true;
    };
    // False when the poll stopped it.
    auto solve_batch = [&](stop_poll* p) {
        if (team == 1) {
            solve_one(0, threads, p);
            return !(p != nullptr && p->stopped);
        }
        return run_tasks(static_cast<std::int64_t>(batch.size()), team, p,
                         [&](std::int64_t at, int, const task_stop& stop) {
                             stop_poll asked{[](void* c) { return (*static_cast<const task_stop*>(c))(); },
                                             const_cast<task_stop*>(&stop), false};
                             solve_one(static_cast<std::size_t>(at), 1, &asked);
                         });
    };

    std::vector<std::int32_t> picks;  // per pick: its batch slot, or -1 - its place in kept
    // The group of a pick, unless an earlier run's support now covers its
    // start (false); a new run is kept for later rounds.
    auto take_pick = [&](std::int32_t pick, group_found* g) {
        if (pick < 0) {
            const kept_run& k = kept[static_cast<std::size_t>(-1 - pick)];
            if (covered[static_cast<std::size_t>(k.start)]) return false;
            g->matches = k.matches;
            g->pop = k.pop;
            g->iters = k.iters;
            g->err = k.err;
            g->start = k.start;
            return true;
        }
        const std::size_t slot = static_cast<std::size_t>(pick);
        const std::int32_t start = batch[slot];
        if (covered[static_cast<std::size_t>(start)]) return false;
        g->iters = batch_iters[slot];
        g->err = batch_err[slot];
        g->start = start;
        support_of(pops[slot], *g);
        if (reuse) {
            std::vector<std::int32_t>& c = chosen[slot];
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
            kept_at[static_cast<std::size_t>(start)] = static_cast<std::int32_t>(kept.size());
            kept.push_back({std::move(c), g->matches, g->pop, g->iters, g->err, start});
        }
        return true;
    };
    // Covers the group's matches and sets its payoff.
    auto weigh = [&](group_found* g) {
        for (std::size_t a = 0; a < g->matches.size(); ++a) {
            covered[static_cast<std::size_t>(g->matches[a])] = 1;
            local[static_cast<std::size_t>(g->matches[a])] = static_cast<std::int32_t>(a);
        }
        double payoff = 0;
        for (std::size_t b = 0; b < g->matches.size(); ++b) {
            const column_run r = w.run(static_cast<std::int32_t>(g->matches[b]));
            double inner = 0;
            for (std::int32_t q = r.begin; q < r.end; ++q) {
                const std::int32_t a = local[static_cast<std::size_t>(w.rows[q])];
                if (a >= 0) inner += g->pop[static_cast<std::size_t>(a)] * w.vals[static_cast<std::size_t>(q)];
            }
            payoff += g->pop[b] * inner;
        }
        for (match_index m : g->matches) local[static_cast<std::size_t>(m)] = -1;
        g->payoff = payoff;
    };

    auto find = [&](group_found& best) {
        // Starts: the remaining matches by total descending, NaN first, ties by index.
        std::vector<std::int32_t> order;
        for (std::int32_t k = 0; k < n; ++k) {
            if (loop.alive[static_cast<std::size_t>(k)]) order.push_back(k);
        }
        // The order is total (ties by index), so its first few, found by
        // a partial sort, are those of a full sort; the rest is sorted
        // only when the starts reach it.
        const std::vector<double>& total = w.total;
        auto before = [&](std::int32_t a, std::int32_t b) {
            const double ta = total[static_cast<std::size_t>(a)], tb = total[static_cast<std::size_t>(b)];
            if (std::isnan(ta) || std::isnan(tb)) return std::isnan(ta) && (!std::isnan(tb) || a < b);
            return ta > tb || (ta == tb && a < b);
        };
        std::size_t sorted = std::min<std::size_t>(order.size(), 64);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sorted), order.end(), before);
        std::fill(covered.begin(), covered.end(), 0);
        bool have = false;
        double runs = 0;
        std::size_t next = 0;  // the next position of order to look at
        while (runs < starts) {
            // The next starts outside the supports found so far, as many as
            // the team runs at once. A start that an earlier one's support
            // covers by the time its turn comes is then passed over, as the
            // runs one after another would: the same runs count, in the
            // same order, for every team.
            // With reuse, a start whose kept run is still valid is taken
            // from it instead of run again.
            batch.clear();
            picks.clear();
            for (; next < order.size() && batch.size() < pops.size() &&
                   runs + static_cast<double>(picks.size()) < starts;
                 ++next) {
                if (next == sorted) {
                    std::sort(order.begin() + static_cast<std::ptrdiff_t>(next), order.end(), before);
                    sorted = order.size();
                }
                const std::int32_t start = order[next];
                if (covered[static_cast<std::size_t>(start)]) continue;
                if (valid_kept(start)) {
                    picks.push_back(-1 - kept_at[static_cast<std::size_t>(start)]);
                } else {
                    picks.push_back(static_cast<std::int32_t>(batch.size()));
                    batch.push_back(start);
                }
            }
            if (picks.empty()) break;
            if (!batch.empty()) {
                const auto t = clock_type::now();
                if (!solve_batch(poll)) return group_fault::none;
                out->time_solver += seconds_since(t);
            }
            for (std::size_t at = 0; at < picks.size() && runs < starts; ++at) {
                group_found g{};
                if (!take_pick(picks[at], &g)) continue;
                runs += 1;
                weigh(&g);
                if (!have || g.payoff > best.payoff || (std::isnan(best.payoff) && !std::isnan(g.payoff))) {
                    best = std::move(g);
                    have = true;
                }
            }
        }
        return group_fault::none;
    };
    // A pass that the poll stops leaves poll->stopped set: the loop then ends.
    auto drop = [&](const std::vector<std::int32_t>& removed) {
        if (reuse) {
            w.mask(removed, meter);
            return;
        }
        if (w.symmetric && w.mirror.empty() && !w.build_mirror(meter)) return;
        if (w.symmetric) {
            w.clear_in_place(removed, meter);
        } else {
            w.filter(loop.alive, meter);
        }
    };
    return run_loop(loop, poll, t_total, find, drop);
}

}  // namespace

group_fault extract_sparse_groups(const std::int32_t* A_rows, const std::int32_t* A_cols, const double* A_vals,
                                  const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz,
                                  group_candidates candidates, const group_options& options,
                                  group_report report, stop_poll* poll, group_extraction* out, int threads)
{
    return sparse_groups(A_rows, A_cols, const_cast<double*>(A_vals), false, false, A_cols_lookup, n, nnz, candidates,
                         options, report, poll, out, threads);
}

group_fault extract_sparse_groups_in_place(const std::int32_t* A_rows, const std::int32_t* A_cols, double* A_vals,
                                           const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz,
                                           group_candidates candidates, const group_options& options,
                                           group_report report, stop_poll* poll, group_extraction* out,
                                           int threads)
{
    return sparse_groups(A_rows, A_cols, A_vals, true, options.registration_schedule, A_cols_lookup, n, nnz, candidates, options, report, poll,
                         out, threads);
}
