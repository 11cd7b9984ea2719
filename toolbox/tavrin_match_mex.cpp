// tavrin_match: consistent matches and the rigid motion between two point
// clouds, by the registration core (match/registration.h), or from the
// points alone (match/point_registration.h).
//
//   result = tavrin_match(P, Q, candidate_matches, name, value, ...)
//   result = tavrin_match(P, Q, name, value, ...)
//
// Checks the arguments, converts numbers of any real class to double,
// runs the core and returns its result as a struct; warns with the status
// (tavrin_match:none, weak, degenerate) when it is not ok.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/match_speech.h"
#include "host/numeric.h"
#include "host/point_rows.h"
#include "host/structs.h"
#include "host/threads.h"
#include "host/transpose_hint.h"
#include "match/match_faults.h"
#include "match/point_registration.h"
#include "match/registration.h"
#include "toolbox/match_struct.h"

namespace {

// IN_OPTIONS + k: row k of the core's option table (match/match_options.h).
enum { IN_P, IN_Q, IN_CANDIDATES, IN_DS, IN_DM, IN_OPTIONS };

// The entry's names: DS and DM, then the table's options in Octave's
// spelling (MaxGroups).
struct entry_options {
    std::vector<std::string> keys;
    std::vector<host_option> names;
    entry_options()
    {
        names.push_back({"DS", IN_DS});
        names.push_back({"DM", IN_DM});
        keys.resize(static_cast<std::size_t>(match_option_count));
        for (int k = 0; k < match_option_count; ++k) {
            char key[32];
            host_key(match_option_table[k].name, true, key, sizeof key);
            keys[static_cast<std::size_t>(k)] = key;
        }
        for (int k = 0; k < match_option_count; ++k) names.push_back({keys[static_cast<std::size_t>(k)].c_str(), IN_OPTIONS + k});
    }
    const char* key(const option_row* row) const
    {
        return keys[static_cast<std::size_t>(row - match_option_table)].c_str();
    }
};
const entry_options table;

const char* const usage = "Usage: result = tavrin_match(P, Q, candidate_matches, name, value, ...), or "
                          "tavrin_match(P, Q, name, value, ...) from the points alone.";

[[noreturn]] void fail_rule(const host_entry& entry, const option_row& row)
{
    char message[160];
    std::snprintf(message, sizeof message, "%s %s.", table.key(&row),
                  row.kind == option_kind::number ? row.rule->text
                  : row.kind == option_kind::flag ? flag_rule
                                                  : layout_rule);
    entry.fail("invalidOption", message);
}

// One option as given: a number (a real scalar of any numeric class, not
// logical, not NaN), a flag (true, false, 1 or 0) or a layout's name;
// stored unchecked, or fails with its rule.
void read_option(const host_entry& entry, const option_row& row, const mxArray* a, point_match_options* o)
{
    if (row.kind == option_kind::layout) {
        char text[16] = {};
        if (!(mxIsChar(a) && host_rows(a) == 1 && host_numel(a) < sizeof text && mxGetString(a, text, sizeof text) == 0 &&
              layout_of_name(text, &o->match.layout))) {
            fail_rule(entry, row);
        }
        return;
    }
    const bool flag = row.kind == option_kind::flag;
    double v = 0.0;
    const bool good = host_real_scalar(a, &v, false, flag) && (flag ? v == 0.0 || v == 1.0 : !std::isnan(v));
    if (!good) fail_rule(entry, row);
    store_option(row, v, o);
}

// The options of one stage: each given one read in the table's order,
// then the first out of range refused.
void read_stage(const host_entry& entry, option_stage stage, point_match_options* o)
{
    auto given = [&](int k) { return match_option_table[k].stage == stage && entry.optional(IN_OPTIONS + k) != nullptr; };
    for (int k = 0; k < match_option_count; ++k)
        if (given(k)) read_option(entry, match_option_table[k], entry.optional(IN_OPTIONS + k), o);
    for (int k = 0; k < match_option_count; ++k)
        if (given(k) && !given_option_holds(match_option_table[k], *o)) fail_rule(entry, match_option_table[k]);
}

// Whether any option of the points alone is given.
bool point_options_given(const host_entry& entry)
{
    for (int k = 0; k < match_option_count; ++k)
        if (match_option_table[k].stage == option_stage::points && entry.argument(IN_OPTIONS + k) != nullptr) return true;
    return false;
}

// P or Q: a non-empty real full numeric matrix of finite values, one
// sample per row, as doubles (column-major).
void read_points(const host_entry& entry, const mxArray* a, const char* name, std::vector<double>& out)
{
    char mnemonic[16];
    // The error identifier is built from the argument name, so P gives invalidP and Q gives
    // invalidQ. The buffer leaves room for names of up to 8 characters.
    std::snprintf(mnemonic, sizeof mnemonic, "invalid%s", name);
    char message[128];
    std::snprintf(message, sizeof message, "%s must be a real matrix with one sample per row, without NaN or Inf.",
                  name);
    // An empty matrix is refused here, which is why the caller skips this function when both P and
    // Q are empty. An array of more than two dimensions would convert without trouble, so its
    // shape needs a test of its own.
    if (mxIsLogical(a) || !host_real_numeric_to_doubles(a, out) || out.empty() ||
        mxGetNumberOfDimensions(a) != 2) {
        entry.fail(mnemonic, message);
    }
    for (double v : out)
        if (!std::isfinite(v)) entry.fail(mnemonic, message);
}

// DS or DM: a real, full, square double matrix of non-negative finite values.
const double* read_distances(const host_entry& entry, const mxArray* a, const char* name, const char* points)
{
    bool good = host_is_real_double(a) && host_rows(a) == host_cols(a) && mxGetNumberOfDimensions(a) == 2;
    if (good) {
        const double* v = mxGetPr(a);
        // The test is written as a negated range so that NaN, for which every comparison is false,
        // fails it. The upper bound is the largest finite double, so Inf fails too. The diagonal
        // and symmetry are not examined.
        for (std::uint64_t i = 0; i < host_numel(a); ++i)
            if (!(v[i] >= 0.0 && v[i] <= 1.7976931348623157e308)) good = false;
    }
    if (!good) {
        char mnemonic[16];
        std::snprintf(mnemonic, sizeof mnemonic, "invalid%s", name);
        char message[160];
        std::snprintf(message, sizeof message,
                      "%s must be a real, full, square double matrix of non-negative finite distances between "
                      "the samples of %s.",
                      name, points);
        entry.fail(mnemonic, message);
    }
    // Points into the caller's array, not to a copy, so the result is valid only as long as that
    // array is.
    return mxGetPr(a);
}

// A real sparse double matrix as its full column-major values.
bool sparse_to_doubles(const mxArray* a, std::vector<double>& out)
{
    if (!mxIsDouble(a) || mxIsComplex(a)) return false;
    const std::size_t rows = host_rows(a), cols = host_cols(a);
    // Sparse storage leaves zeros out, so the full matrix starts as zeros and the stored entries
    // are written over them.
    out.assign(rows * cols, 0.0);
    const mwIndex* jc = mxGetJc(a);
    const mwIndex* ir = mxGetIr(a);
    const double* pr = mxGetPr(a);
    // The entries of column c sit at jc[c] up to, but not including, jc[c + 1], and ir holds their
    // rows. With 2 rows, an entry in row 1 of column 3 (both 0-based) lands at 1 + 3 * 2 = 7.
    for (std::size_t c = 0; c < cols; ++c)
        for (mwIndex q = jc[c]; q < jc[c + 1]; ++q) out[static_cast<std::size_t>(ir[q]) + c * rows] = pr[q];
    return true;
}

// The candidates: a 2-by-N matrix of whole sample numbers in range (any
// real numeric class, also sparse), as 0-based scene and model samples.
void read_candidates(const host_entry& entry, const mxArray* a, std::int64_t nS, std::int64_t nM,
                     std::vector<double>& v, std::vector<sample_index>& scene, std::vector<sample_index>& model)
{
    if (host_numel(a) == 0) return;
    const bool read = mxIsSparse(a) ? sparse_to_doubles(a, v) : host_real_numeric_to_doubles(a, v);
    if (mxIsLogical(a) || !read || mxGetNumberOfDimensions(a) != 2 || host_rows(a) != 2) {
        entry.fail("invalidCandidates", "candidate_matches must be a 2-by-N matrix of whole sample numbers: the "
                                        "scene sample in row 1, the model sample in row 2.");
    }
    for (double x : v) {
        if (!std::isfinite(x) || x != std::floor(x)) {
            entry.fail("invalidCandidates", "candidate_matches must be a 2-by-N matrix of whole sample numbers: "
                                            "the scene sample in row 1, the model sample in row 2.");
        }
    }
    const std::size_t N = v.size() / 2;
    if (N > 2147483647u) entry.fail("invalidCandidates", "candidate_matches must hold fewer than 2^31 candidates.");
    char message[160];
    for (std::size_t k = 0; k < N; ++k) {
        if (v[2 * k] < 1 || v[2 * k] > static_cast<double>(nS)) {
            std::snprintf(message, sizeof message, "candidate_matches(1, %zu) = %.17g names no scene sample (1..%lld).",
                          k + 1, v[2 * k], static_cast<long long>(nS));
            entry.fail("sceneSample", message);
        }
    }
    for (std::size_t k = 0; k < N; ++k) {
        if (v[2 * k + 1] < 1 || v[2 * k + 1] > static_cast<double>(nM)) {
            std::snprintf(message, sizeof message, "candidate_matches(2, %zu) = %.17g names no model sample (1..%lld).",
                          k + 1, v[2 * k + 1], static_cast<long long>(nM));
            entry.fail("modelSample", message);
        }
    }
    scene.resize(N);
    model.resize(N);
    for (std::size_t k = 0; k < N; ++k) {
        scene[k] = static_cast<sample_index>(v[2 * k]) - 1;
        model[k] = static_cast<sample_index>(v[2 * k + 1]) - 1;
    }
}

// How this entry spells the core's texts (match/match_faults.h).
const key_spelling spelling{true, "'", "', false", "candidate_matches"};

// A fault's words as the entry's error; scene names what the spacing came
// from.
host_verdict failure_of(const fault_words& words, const char* scene)
{
    return host_failure(words.mnemonic, fault_message(words, spelling, scene).c_str());
}

// tavrin_match(P, Q, name, value, ...): keypoints, descriptors, candidates
// and the registration, from 3-D points alone.
void match_points(host_entry& entry, const point_match_options& o, const std::vector<double>& points_P,
                  std::int64_t nS, const std::vector<double>& points_Q, std::int64_t nM)
{
    const int threads = host_thread_count(entry);
    mxArray* outputs[1] = {nullptr};
    match_status status = match_status::ok;
    std::string message;
    host_end_call(entry, outputs, 1, "out of memory: the registration from points does not fit.",
                  [&](stop_poll* poll) {
        point_match_result r;
        match_fault inner = match_fault::none;
        match_report report;
        report.line = print_line;
        const point_match_fault fault =
            register_points(points_P.data(), nS, points_Q.data(), nM, o, &r, &inner, threads, poll, report);
        if (fault == point_match_fault::stopped || inner == match_fault::stopped) return host_done();
        if (fault == point_match_fault::match) return failure_of(match_fault_words(inner), "P");
        if (fault != point_match_fault::none) return failure_of(point_fault_words(fault), "P");
        // The candidates as rows of P and Q: each keypoint's nearest point.
        std::vector<double> pairs(2 * r.scene.size());
        for (std::size_t k = 0; k < r.scene.size(); ++k) {
            pairs[2 * k] = static_cast<double>(r.scene_rows[static_cast<std::size_t>(r.scene[k])]) + 1.0;
            pairs[2 * k + 1] = static_cast<double>(r.model_rows[static_cast<std::size_t>(r.model[k])]) + 1.0;
        }
        status = r.match.status;
        r.match.message = message = spelled(r.match.message.c_str(), spelling);
        outputs[0] = tavrin_match_struct::result_of(r.match, pairs, &r);
        return host_done();
    });
    warn_status(entry, status, message);
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_match", nlhs, plhs, nrhs, prhs);
    // From the points alone when no candidate_matches follow them: two
    // arguments, or a name or an options struct third.
    const bool points_only = nrhs == 2 || (nrhs > 2 && (mxIsChar(prhs[2]) || mxIsStruct(prhs[2])));
    const int positions = points_only ? 2 : 3;
    entry.take_positional(positions, positions, table.names.data(), static_cast<int>(table.names.size()), usage);
    entry.limit_outputs(1, "usage", usage);

    // The options, then the points, the distances and the candidates.
    point_match_options po;
    read_stage(entry, option_stage::match, &po);
    if (points_only) read_stage(entry, option_stage::points, &po);
    const match_options& o = po.match;

    const mxArray* P = entry.argument(IN_P);
    const mxArray* Q = entry.argument(IN_Q);
    match_input in;
    std::vector<double> points_P, points_Q;
    const bool have_points = host_numel(P) != 0 || host_numel(Q) != 0;
    if (have_points) {
        read_points(entry, P, "P", points_P);
        read_points(entry, Q, "Q", points_Q);
        require_magnitudes(entry, "P", points_P);
        require_magnitudes(entry, "Q", points_Q);
        // Points given one per column: a hint to transpose them.
        const bool sideways = host_rows(P) <= 3 && host_cols(P) > 3 && host_rows(Q) <= 3 && host_cols(Q) > 3;
        if (host_cols(P) != host_cols(Q)) {
            char message[128];
            transpose_hint(message, sizeof message, "Q must have as many columns (coordinates) as P", host_rows(P),
                           host_cols(P), host_rows(Q), host_cols(Q), "P", "Q", "sample");
            entry.fail("invalidQ", message);
        }
        if (sideways && o.rigid != 0) {
            entry.fail("poseDimension", "A rigid match takes points of 2 or 3 coordinates (one sample per row: "
                                        "transpose P and Q?).");
        }
        in.points = {points_P.data(), points_Q.data(), static_cast<std::int64_t>(host_rows(P)),
                     static_cast<std::int64_t>(host_rows(Q)), static_cast<int>(host_cols(P))};
    }
    const mxArray* DS = entry.optional(IN_DS);
    const mxArray* DM = entry.optional(IN_DM);
    const match_call call{!points_only, have_points, in.points.d, DS != nullptr, DM != nullptr, point_options_given(entry),
                          o.rigid};
    const match_usage broken = check_match_usage(call);
    if (broken != match_usage::ok) {
        const fault_words words = usage_words(broken);
        // Of DS and DM, the one given is the one at fault.
        const bool dm = broken == match_usage::distances_apart && DS != nullptr;
        entry.fail(dm ? "invalidDM" : words.mnemonic, spelled(words.text, spelling).c_str());
    }
    if (points_only) {
        match_points(entry, po, points_P, in.points.nS, points_Q, in.points.nM);
        return;
    }
    if (DS != nullptr) in.DS = read_distances(entry, DS, "DS", "P");
    if (DM != nullptr) in.DM = read_distances(entry, DM, "DM", "Q");
    if (in.DS != nullptr) {
        if (have_points && (host_rows(DS) != host_rows(P) || host_rows(DM) != host_rows(Q)))
            entry.fail("invalidDS", "DS and DM must have one row per sample of P and of Q.");
        in.points.nS = static_cast<std::int64_t>(host_rows(DS));
        in.points.nM = static_cast<std::int64_t>(host_rows(DM));
    }
    const mxArray* candidates = entry.argument(IN_CANDIDATES);
    std::vector<double> pairs;
    std::vector<sample_index> scene, model;
    read_candidates(entry, candidates, in.points.nS, in.points.nM, pairs, scene, model);
    in.candidates = {scene.data(), model.data(), static_cast<std::int64_t>(scene.size())};
    const int threads = host_thread_count(entry);

    mxArray* outputs[1] = {nullptr};
    match_status status = match_status::ok;
    std::string message;
    host_end_call(entry, outputs, 1, "out of memory: the registration's payoff does not fit.", [&](stop_poll* poll) {
        match_result r;
        match_report report;
        report.line = print_line;
        const match_fault fault = run_match(in, o, &r, threads, poll, report);
        if (fault == match_fault::stopped) return host_done();
        if (fault != match_fault::none) return failure_of(match_fault_words(fault), in.points.P != nullptr ? "P" : "DS");
        status = r.status;
        message = r.message;
        outputs[0] = tavrin_match_struct::result_of(r, pairs);
        return host_done();
    });
    warn_status(entry, status, message);
}
