// The registration's settings and the one table of its options.
//
// One settings type per stage, nested by value where one stage owns
// another: point_match_options (keypoints, descriptors, candidates) holds
// the match_options of the registration it runs, which holds the
// group_options of its group extraction (match/groups.h). Each default is
// the field's own initializer; NaN asks for the value derived from the
// data, and group_options' max_iters 0 for max(10000, 20 N).
//
// match_option_table lists, for each option a host reads by name, its
// name, its field and its rule; both hosts walk it with their own key
// spelling (host_key: max_groups in Python, MaxGroups in Octave), so that
// an option is one row here and a line of help in each host.
#pragma once

#include <cstdint>
#include <limits>

#include "match/groups.h"

enum class match_layout { automatic, dense, sparse };

// The registration's group extraction: group_options' own defaults, up to
// 10 groups.
inline group_options registration_group_options()
{
    group_options o;
    o.max_groups = 10;
    return o;
}

struct match_options {
    double spacing = std::numeric_limits<double>::quiet_NaN();    // h: the scene's mean spacing
    double sigma = std::numeric_limits<double>::quiet_NaN();      // 1/h^2
    double min_dist = std::numeric_limits<double>::quiet_NaN();   // h
    double tolerance = std::numeric_limits<double>::quiet_NaN();  // from each group's own fit, at least h
    int rigid = -1;                                               // -1: when points are given
    group_options groups = registration_group_options();          // verbose: the one below
    match_layout layout = match_layout::automatic;
    double dense_limit = 1000;                                    // dense up to this many candidates
    double threshold = 1e-6;                                      // payoffs up to it are not stored
    // NaN: +Inf up to local_above candidates, local_reach spacings above
    // (groups are then local patches, which the hypotheses pool).
    double max_dist = std::numeric_limits<double>::quiet_NaN();
    // The final refinement on the points (match/refine.h) and the
    // selection from its pose: -1 on from the points alone, off from
    // candidates; 0 off; 1 on.
    int refine = -1;
    bool verbose = false;
};

// The default locality bound: above this many candidates, pairs of
// matches farther apart than local_reach spacings earn nothing, so that the
// payoff's work grows with the candidates rather than with their square.
constexpr double local_above = 20000;
constexpr double local_reach = 10;

struct point_match_options {
    double voxel = std::numeric_limits<double>::quiet_NaN();  // the keypoints' voxel side
    double keypoints = 1500;                                   // the scene keypoints aimed at
    // The keypoints lie about a voxel apart, so the descriptors' defaults
    // for a spacing of one voxel (geometry/features.h): 2 and 5 voxels.
    double normal_radius = std::numeric_limits<double>::quiet_NaN();
    double feature_radius = std::numeric_limits<double>::quiet_NaN();
    double neighbours = 3;                                     // candidates per model keypoint
    bool mutual = false;
    double ratio = 1.0;
    match_options match;                                       // the registration's own
};

// The kinds of value an option takes: a real number (counts are whole
// numbers held as doubles), true or false, or a layout's name.
enum class option_kind { number, flag, layout };

// Which call reads an option: every registration, or the one from the
// points alone (refused with candidates).
enum class option_stage { match, points };

// A number's rule: what a given value must hold, and its words after the
// option's name ("must be a positive whole number or Inf").
struct value_rule {
    bool (*holds)(double value);
    const char* text;
    bool whole;       // a count: the Python layer takes an integer
    bool infinite;    // ... or +Inf
};

// The group extraction's own options (tavrin_groups, tavrin.groups): its
// numbers over group_options. The registration's table takes these rows'
// names and rules for the groups it nests.
struct group_option_row {
    const char* name;  // snake_case
    const value_rule* rule;
    double group_options::*field;
};
extern const group_option_row group_option_table[];
extern const int group_option_count;

struct option_row {
    const char* name;  // snake_case
    option_kind kind;
    option_stage stage;
    const value_rule* rule;  // numbers; flags and layouts have their own words
    // The field the option sets in point_match_options: a number's, or a
    // flag's setter (the layout: set_layout_option).
    double* (*number)(point_match_options& options);
    void (*flag)(point_match_options& options, bool value);
};

extern const option_row match_option_table[];
extern const int match_option_count;

// The words of a flag's and of the layout's rule.
extern const char* const flag_rule;    // "must be true or false"
extern const char* const layout_rule;  // "must be 'auto', 'dense' or 'sparse'"

// The option's key as a host spells it: its name, or with camel set each
// word capitalized and the underscores dropped (max_groups -> MaxGroups).
// Writes at most size - 1 characters and a terminating zero.
void host_key(const char* name, bool camel, char* out, std::size_t size);

// Whether a number given by a host holds the rule (NaN is no option's
// value).
bool rule_holds(const value_rule& rule, double value);

// Stores a number, or a flag (value 0 or 1), unchecked.
void store_option(const option_row& row, double value, point_match_options* options);

// Whether the value a host gave a row holds its rule (flags and layouts
// are checked as they are read).
bool given_option_holds(const option_row& row, const point_match_options& options);

// The layout of a name, "auto", "dense" or "sparse" in any case; false
// for any other.
bool layout_of_name(const char* name, match_layout* layout);

// The first number row of the stage (match: the registration's; points:
// those of the points alone), in the table's order, whose field holds
// neither its default nor a value its rule takes; null when all hold.
const option_row* check_options(const point_match_options& options, option_stage stage);
const option_row* check_match_options(const match_options& options);
