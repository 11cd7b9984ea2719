// Groups of mutually consistent matches, extracted one after another from
// a payoff: each run of the dynamics gives a group (the support of its
// final population), whose matches, and with candidates every match that
// shares a scene or a model sample with one of them, are then removed
// before the next run.
//
// The payoff's columns are numbered 0..n-1 (n below 2^31); the groups
// come back in the registration's one numbering (match/values.h):
// 0-based, 64-bit. Every sum starts at +0.0 and adds its
// terms in the order documented; every operation is rounded on its own.
// Faults come back as codes; the only exception is std::bad_alloc when
// the scratch space cannot be had.
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "match/values.h"

// The extraction's options, with their defaults: the one home of both
// (the registration nests them, match/registration.h); counts are doubles
// as hosts read them, checked by check_group_options.
struct group_options {
    double max_groups = 5;   // a whole number >= 1, or +Inf
    double min_size = 3;     // a whole number >= 1: a smaller group ends the extraction
    double starts = 5;       // a whole number >= 1: runs per group on the sparse path
    double toll = 1e-7;      // >= 0, relative to the payoff's scale (see below)
    double max_iters = 0;    // a whole number in 1..2^31-1, or 0: max(10000, 20 n)
    bool verbose = false;    // a line through group_report per group, and one at the end
    // Sparse path, in place (the registration's schedule; off, every run
    // is run_sparse_dynamics's): each run is the registration's own step
    // loop (match/group_steps.h); a round's start whose run in an earlier
    // round stepped only on matches still alive takes that run's group
    // instead of running again; and removed matches are masked, not
    // cleared (no mirror index): each removed column's own values leave
    // its rows' totals, which is clearing where the layout is symmetric in
    // its values, as the registration's payoff is.
    bool registration_schedule = false;
};

enum class group_fault {
    none,
    max_groups,         // options out of range, one code each, in group_option_table's order
    min_size,
    starts,
    toll,
    max_iters,
    row_out_of_range,   // the layout's faults, as check_layout finds them
    col_out_of_range,
    negative_lookup,
    ungrouped_entries,
    non_finite,         // a group's payoff is NaN or Inf
};

// The first option out of range, in the order of the fields, or none.
group_fault check_group_options(const group_options& options);

// The step cap of each run for n matches: options.max_iters, or when it is
// 0, max(10000, 20 n). Takes checked options.
std::int32_t group_max_iters(const group_options& options, std::int32_t n);

// Why the extraction ended.
enum class group_stop {
    max_groups,  // max_groups groups found
    min_size,    // a run's group had fewer than min_size matches or no positive payoff
    empty,       // no match left
};

struct group_found {
    std::vector<match_index> matches;   // ascending
    std::vector<double> pop;            // each match's share in the run's final population
    double payoff;                      // pop' * S(matches, matches) * pop, see below
    double iters;                       // steps of the run
    double err;                         // its last equilibrium error
    match_index start;                  // its start match (sparse path), -1 on the dense path
};

struct group_extraction {
    std::vector<group_found> groups;       // in the order found
    group_stop stop = group_stop::empty;
    std::vector<match_index> remaining;    // matches never grouped nor removed, ascending
    double time_solver = 0;                // seconds inside the solvers
    double time_total = 0;                 // seconds of the whole call
};

// Where verbose lines go (without a trailing newline); a null line
// callback prints nothing. Called on the calling thread. The last line
// names the stop by stop_names[stop] (the host's words), or when null by
// "max_groups", "min_size" or "empty".
struct group_report {
    void (*line)(void* context, const char* text);
    void* context;
    const char* const* stop_names;
};

// Sample numbers of the matches (any values; equal values are one
// sample), or null scene and model: then only a group's own matches are
// removed with it.
struct group_candidates {
    const sample_index* scene;
    const sample_index* model;
};

// Both paths share these rules:
// - tolerance: each run's is toll * scale, scale the largest finite
//   |payoff| of S (1 when there is none above 0), so that c * S gives the
//   groups of S for any c > 0;
// - a group's payoff is the sum over its matches j ascending of
//   pop_j * (sum over its matches i of pop_i * S(i, j)), the inner sum
//   over i ascending on the dense path and in the order of column j's run
//   on the sparse path (an entry stored twice counts twice);
// - the loop: while fewer than max_groups groups: with no match left stop
//   empty; run; a non-finite payoff ends with non_finite; a group with
//   fewer than min_size matches or a payoff not above 0 stops min_size
//   (not kept); else the group is kept and removed.
// poll (optional) is handed to the solvers and asked between runs: when it
// stops, the call returns none with poll->stopped set and *out partly
// written. On a fault *out is partly written too.

// The dense path on the n-by-n payoff S (column j at S + j*n): each run is
// run_dense_dynamics from the barycenter of the remaining matches. With
// own, S is the caller's scratch: removal clears the removed rows and
// columns in it. Without, S is only read, and one working copy (n*n
// doubles) is made at the first removal.
group_fault extract_dense_groups(double* S, bool own, std::int32_t n, group_candidates candidates,
                                 const group_options& options, group_report report, stop_poll* poll,
                                 group_extraction* out);

// The sparse path on a layout of n columns and nnz entries (see
// sparse/payoff_layout.h), only read: checked once (the layout faults),
// its values copied once. Each group is the best by payoff (the first of
// equals; a number beats NaN) of up to `starts` runs of
// run_sparse_dynamics, started from the remaining matches in descending
// order of their total payoff (the sum of their column's run in run
// order; NaN first, ties by index), each outside the supports found
// earlier in the same round. Removal: when every stored entry (i, j) has
// its mirror (j, i) (the k-th copy of a pair stored k times matched with
// the k-th of its mirror), the removed columns' entries and their mirrors
// are set to 0 in place and the totals lose the mirrors' values; else the
// removed rows' and columns' entries are filtered out of a copy of the
// layout and the totals summed again. threads: the most threads a round's
// runs are split over: side by side, one run a thread, when n is large
// enough (a start that an earlier run's support covers is then passed
// over, as one after another), else each run's steps (the same doubles
// for every count).
group_fault extract_sparse_groups(const std::int32_t* A_rows, const std::int32_t* A_cols, const double* A_vals,
                                  const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz,
                                  group_candidates candidates, const group_options& options,
                                  group_report report, stop_poll* poll, group_extraction* out,
                                  int threads = 1);
// The same on the caller's values as scratch (the registration's own
// layout): nothing is copied, and removal clears the entries in A_vals
// (or, when the layout is not symmetric, filters a copy as above), or
// with options.registration_schedule masks them and leaves A_vals as given.
group_fault extract_sparse_groups_in_place(const std::int32_t* A_rows, const std::int32_t* A_cols, double* A_vals,
                                           const std::int32_t* A_cols_lookup, std::int32_t n, std::int32_t nnz,
                                           group_candidates candidates, const group_options& options,
                                           group_report report, stop_poll* poll, group_extraction* out,
                                           int threads = 1);
