// The registration's option table (see match/match_options.h).
#include "match/match_options.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Holds the rules and rows that tie each option's name to its field, and the functions that walk
// them. A host spells a row's name with host_key, writes the value with store_option and tests it
// with given_option_holds; layout names go through layout_of_name instead. check_options tests a
// whole settings object, however it was filled, and lets untouched defaults pass. The rows reach
// their fields through plain function pointers, so the group options nested in the registration's
// settings are read and written like any other number.
bool whole_in(double v, double high) { return v >= 1.0 && v == std::floor(v) && v <= high; }

// 2^31 - 1, the largest 32-bit signed integer. A double holds it exactly, so the comparison does
// not round.
constexpr double count_max = 2147483647.0;

const value_rule positive_finite{[](double v) { return v > 0.0 && std::isfinite(v); },
                                 "must be a positive, finite number", false, false};
const value_rule non_negative_finite{[](double v) { return v >= 0.0 && std::isfinite(v); },
                                     "must be a non-negative, finite number", false, false};
// Inf needs its own test because whole_in refuses anything above its upper bound.
const value_rule groups_rule{[](double v) { return v == INFINITY || whole_in(v, count_max); },
                             "must be a positive whole number or Inf", true, true};
const value_rule size_rule{[](double v) { return whole_in(v, count_max); }, "must be a positive whole number", true,
                           false};
// Inf passes, as there is no isfinite test; NaN does not, as it compares false.
const value_rule toll_rule{[](double v) { return v >= 0.0; }, "must be a real, non-negative number", false, false};
const value_rule steps_rule{[](double v) { return whole_in(v, count_max); },
                            "must be a positive whole number up to 2147483647", true, false};
const value_rule limit_rule{[](double v) { return v >= 0.0; }, "must be a non-negative number", false, false};
const value_rule reach_rule{[](double v) { return v > 0.0; }, "must be a positive number or Inf", false, false};
const value_rule keypoints_rule{[](double v) { return whole_in(v, count_max); },
                                "must be a whole number from 1 to 2^31-1", true, false};
const value_rule neighbours_rule{[](double v) { return whole_in(v, 1024.0); },
                                 "must be a whole number from 1 to 1024", true, false};
// 0 is excluded, while 1, the field's default, is allowed.
const value_rule ratio_rule{[](double v) { return v > 0.0 && v <= 1.0; }, "must be a real number in (0, 1]", false,
                            false};

// The field of group option K inside the registration's settings.
template <int K>
double* group_field(point_match_options& o)
{
    // K is a template argument, not a captured value, so that each instance is a plain function
    // whose address fits option_row::number.
    return &(o.match.groups.*(group_option_table[K].field));
}

// Fills the five members after the name, in option_row's order. The lambda captures nothing, which
// lets it convert to a function pointer.
#define NUMBER(stage, rule, field) \
    option_kind::number, option_stage::stage, &rule, [](point_match_options& o) { return &o.field; }, nullptr
// Gives all six members, the name and rule taken from the group table, which must therefore stay
// defined above match_option_table.
#define GROUP(K) \
    group_option_table[K].name, option_kind::number, option_stage::match, group_option_table[K].rule, \
        group_field<K>, nullptr
// The body uses o and v, the lambda's parameters, by those names.
#define FLAG(stage, body) \
    option_kind::flag, option_stage::stage, nullptr, nullptr, [](point_match_options& o, bool v) { body; }

// NaN differs from itself under ==, so without the second test a field left at its NaN default
// would look changed.
bool same_value(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

// The group extraction's numbers, in the order they are checked.
const group_option_row group_option_table[] = {
    {"max_groups", &groups_rule, &group_options::max_groups},
    {"min_size", &size_rule, &group_options::min_size},
    {"starts", &size_rule, &group_options::starts},
    {"toll", &toll_rule, &group_options::toll},
    {"max_iters", &steps_rule, &group_options::max_iters},
};
// This count follows the table, but the GROUP rows below are listed by hand: a sixth row here also
// needs a GROUP(5) there.
const int group_option_count = sizeof group_option_table / sizeof group_option_table[0];

// Every option of the registration, in the order the hosts read and check
// them.
const option_row match_option_table[] = {
    {"spacing", NUMBER(match, positive_finite, match.spacing)},
    {"sigma", NUMBER(match, positive_finite, match.sigma)},
    {"min_dist", NUMBER(match, non_negative_finite, match.min_dist)},
    {"tolerance", NUMBER(match, positive_finite, match.tolerance)},
    {"rigid", FLAG(match, o.match.rigid = v ? 1 : 0)},
    {GROUP(0)},
    {GROUP(1)},
    {GROUP(2)},
    {GROUP(3)},
    {GROUP(4)},
    {"layout", option_kind::layout, option_stage::match, nullptr, nullptr, nullptr},
    {"dense_limit", NUMBER(match, limit_rule, match.dense_limit)},
    {"threshold", NUMBER(match, non_negative_finite, match.threshold)},
    {"max_dist", NUMBER(match, reach_rule, match.max_dist)},
    {"verbose", FLAG(match, o.match.verbose = v)},
    {"refine", FLAG(match, o.match.refine = v ? 1 : 0)},
    {"voxel", NUMBER(points, positive_finite, voxel)},
    {"keypoints", NUMBER(points, keypoints_rule, keypoints)},
    {"normal_radius", NUMBER(points, positive_finite, normal_radius)},
    {"feature_radius", NUMBER(points, positive_finite, feature_radius)},
    {"neighbours", NUMBER(points, neighbours_rule, neighbours)},
    {"mutual", FLAG(points, o.mutual = v)},
    {"ratio", NUMBER(points, ratio_rule, ratio)},
};
const int match_option_count = sizeof match_option_table / sizeof match_option_table[0];

#undef NUMBER
#undef GROUP
#undef FLAG

const char* const flag_rule = "must be true or false";
const char* const layout_rule = "must be 'auto', 'dense' or 'sparse'";

// An underscore writes nothing and only marks the next letter as a word's start, so normal_radius
// becomes NormalRadius with camel and stays unchanged without it.
void host_key(const char* name, bool camel, char* out, std::size_t size)
{
    std::size_t n = 0;
    bool word_start = true;
    // n + 1 < size keeps one place for the terminating zero; with size 0 the loop does not run and
    // nothing is written.
    for (const char* c = name; *c != '\0' && n + 1 < size; ++c) {
        if (camel && *c == '_') {
            word_start = true;
            continue;
        }
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        out[n++] = camel && word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        word_start = false;
    }
    if (size > 0) out[n] = '\0';
}

// The NaN test comes first, so a rule's own function need not consider NaN, whichever way its
// comparison is written.
bool rule_holds(const value_rule& rule, double value) { return !std::isnan(value) && rule.holds(value); }

void store_option(const option_row& row, double value, point_match_options* options)
{
    // The kind has to be tested before the call, since number is null in flag and layout rows. A
    // layout row passes both tests and stores nothing.
    if (row.kind == option_kind::number) *row.number(*options) = value;
    if (row.kind == option_kind::flag) row.flag(*options, value == 1.0);
}

bool given_option_holds(const option_row& row, const point_match_options& options)
{
    if (row.kind != option_kind::number) return true;
    // The accessor takes a non-const reference, so the field is read from a copy.
    point_match_options o = options;
    return rule_holds(*row.rule, *row.number(o));
}

// Compares a lower-case copy, so "Dense" is accepted. An unknown name leaves *layout untouched.
bool layout_of_name(const char* name, match_layout* layout)
{
    std::string lower;
    for (const char* c = name; *c != '\0'; ++c) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (lower == "auto") *layout = match_layout::automatic;
    else if (lower == "dense") *layout = match_layout::dense;
    else if (lower == "sparse") *layout = match_layout::sparse;
    else return false;
    return true;
}

const option_row* check_options(const point_match_options& options, option_stage stage)
{
    point_match_options defaults, given = options;
    for (int k = 0; k < match_option_count; ++k) {
        const option_row& row = match_option_table[k];
        if (row.stage != stage || row.kind != option_kind::number) continue;
        const double v = *row.number(given);
        // The default is accepted even where the rule refuses it: max_iters 0 passes here though
        // its rule starts at 1, while -1 returns the row. given_option_holds makes no such
        // exception, so a host's explicit 0 is refused there.
        if (!same_value(v, *row.number(defaults)) && !row.rule->holds(v)) return &row;
    }
    return nullptr;
}

const option_row* check_match_options(const match_options& options)
{
    point_match_options o;
    // The remaining fields keep their defaults and belong to the other stage, so only the
    // registration's own rows are tested.
    o.match = options;
    return check_options(o, option_stage::match);
}
