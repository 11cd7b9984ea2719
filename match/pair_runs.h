// The stored pairs of the registration's sparse payoff, found before the
// layout is written: for each match p the run of its stored pairs (q, v)
// with q > p, ascending, each unordered pair in the run of its earlier
// match. The finders (match/match_payoff.cpp's strips, match/local_pairs.h)
// fill the runs task by task; write_layout then writes the layout from
// them, each entry once.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/layout_sink.h"
#include "common/stop_poll.h"
#include "payoff/pair_rule.h"

// 12 bytes: the runs of 10^6 candidates hold tens of millions.
#pragma pack(push, 4)
struct pair_entry {
    std::int32_t row;  // the later match q
    double value;      // its payoff with the run's match
};
#pragma pack(pop)

// The payoff pair_rule::kernel gives an exponent e, without calling exp
// where it can only give +0.0 (e below -746: exp underflows below about
// -745.13), so that far pairs of a dense payoff cost no exp.
inline double stored_value(double e) { return e < -746.0 ? 0.0 : pair_rule::kernel(e); }

class pair_runs {
public:
    // Room for the runs of n matches found by `tasks` tasks.
    void start(std::int64_t n, std::int64_t tasks);

    // The run of match p (ascending rows, all above p), found by `task`.
    // Each match's run is given once; a task's runs are given by one
    // thread at a time, different tasks' at once. Stops taking entries
    // (too_many) once the layout would pass 2^31 - 1 entries.
    void add_run(std::int64_t task, std::int64_t p, const std::vector<pair_entry>& run);

    // The task has given all its runs: its block is cut to their size, so
    // that only the running tasks' blocks hold room to spare.
    void end_task(std::int64_t task);

    bool too_many() const { return too_many_.load(std::memory_order_relaxed); }
    std::int64_t pairs() const { return pairs_.load(); }

    std::int64_t matches() const { return static_cast<std::int64_t>(count_.size()); }
    std::int32_t count(std::int64_t p) const { return count_[static_cast<std::size_t>(p)]; }
    const pair_entry* run(std::int64_t p) const
    {
        if (count_[static_cast<std::size_t>(p)] == 0) return nullptr;
        return found_[static_cast<std::size_t>(task_of_[static_cast<std::size_t>(p)])].data() +
               offset_[static_cast<std::size_t>(p)];
    }

private:
    std::vector<std::vector<pair_entry>> found_;  // each task's runs, one after another
    std::vector<std::int32_t> task_of_, count_;
    std::vector<std::int64_t> offset_;
    std::atomic<std::int64_t> pairs_{0};
    std::atomic<bool> too_many_{false};
};

// The layout of the runs (every match's run given): column p holds the
// rows above it (the earlier matches whose runs name p, ascending) and
// then its own run; lookup[p] the start of column p. Each entry is
// written once; the layout is the same for every thread count. The sink
// is asked once, on the calling thread; the poll every few milliseconds.
sparse_build_result write_layout(const pair_runs& runs, sparse_layout_sink sink, int threads, stop_poll* poll);
