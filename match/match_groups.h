// The registration's payoff and group extraction: the payoff of the
// candidates built dense or in the sparse layout, from the points or from
// given distances (match/match_payoff.h), and the groups extracted from it
// (match/groups.h).
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "match/values.h"
#include "match/groups.h"
#include "match/match_payoff.h"
#include "match/report.h"

struct group_run {
    std::vector<group_found> groups;  // matches numbered as the source's candidates
    double time_distances = 0;
    double time_payoff = 0;
    double time_solver = 0;
};

enum class pipeline_fault { none, non_finite, out_of_memory, stopped };

// The dense N-by-N payoff, built in place and cleared there as groups are
// removed; and the sparse layout, built without the N-by-N matrix.
pipeline_fault dense_match_groups(const payoff_source& source, const group_options& options, group_run* run,
                                  stop_poll* poll, const match_report& report);
pipeline_fault sparse_match_groups(const payoff_source& source, const group_options& options, group_run* run,
                                   stop_poll* poll, const match_report& report);
