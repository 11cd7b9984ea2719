// The registration's payoff and group extraction: the payoff of the
// candidates built dense or in the sparse layout, from the points or from
// given distances, and the groups extracted from it (match/groups.h).
#pragma once

#include <cstdint>
#include <vector>

#include "common/stop_poll.h"
#include "match/registration.h"

// Where the payoff comes from: DS and DM when given, else the points.
// scene/model: the N candidates, 0-based, without duplicates.
struct payoff_source {
    const double* P;
    const double* Q;
    std::int64_t nS;
    std::int64_t nM;
    int d;
    const double* DS;
    const double* DM;
    const std::int32_t* scene;
    const std::int32_t* model;
    std::int64_t N;
    double sigma;
    double min_dist;
    double threshold;
    double max_dist;
    int threads;
};

struct group_settings {
    double max_groups = 10;
    double min_size = 3;
    double starts = 5;
    double toll = 1e-7;
    double max_iters = 10000;
    bool verbose = false;
};

struct extracted_group {
    std::vector<std::int32_t> matches;  // candidate indices, ascending
    std::vector<double> pop;
    double payoff = 0;
    double iters = 0;
    double err = 0;
    std::int32_t start = -1;            // the sparse path's start, or -1
};

struct group_run {
    std::vector<extracted_group> groups;
    double time_distances = 0;
    double time_payoff = 0;
    double time_solver = 0;
};

enum class pipeline_fault { none, non_finite, out_of_memory, stopped };

// The dense N-by-N payoff, built in place and cleared there as groups are
// removed; and the sparse layout, built without the N-by-N matrix.
pipeline_fault dense_match_groups(const payoff_source& source, const group_settings& settings, group_run* run,
                               stop_poll* poll, const match_report& report);
pipeline_fault sparse_match_groups(const payoff_source& source, const group_settings& settings, group_run* run,
                                stop_poll* poll, const match_report& report);
