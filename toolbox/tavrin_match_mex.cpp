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
#include "host/numeric.h"
#include "host/point_rows.h"
#include "host/structs.h"
#include "host/threads.h"
#include "host/transpose_hint.h"
#include "match/point_registration.h"
#include "match/registration.h"
#include "toolbox/match_struct.h"

namespace {

enum {
    IN_P, IN_Q, IN_CANDIDATES,
    IN_DS, IN_DM, IN_SPACING, IN_SIGMA, IN_MIN_DIST, IN_TOLERANCE, IN_RIGID, IN_MAX_GROUPS, IN_MIN_SIZE,
    IN_STARTS, IN_TOLL, IN_MAX_ITERS, IN_LAYOUT, IN_DENSE_LIMIT, IN_THRESHOLD, IN_MAX_DIST, IN_VERBOSE,
    IN_VOXEL, IN_KEYPOINTS, IN_NORMAL_RADIUS, IN_FEATURE_RADIUS, IN_NEIGHBOURS, IN_MUTUAL, IN_RATIO,
    IN_COUNT
};
const host_option options[] = {
    {"DS", IN_DS}, {"DM", IN_DM}, {"Spacing", IN_SPACING}, {"Sigma", IN_SIGMA}, {"MinDist", IN_MIN_DIST},
    {"Tolerance", IN_TOLERANCE}, {"Rigid", IN_RIGID}, {"MaxGroups", IN_MAX_GROUPS}, {"MinSize", IN_MIN_SIZE},
    {"Starts", IN_STARTS}, {"Toll", IN_TOLL}, {"MaxIters", IN_MAX_ITERS}, {"Layout", IN_LAYOUT},
    {"DenseLimit", IN_DENSE_LIMIT}, {"Threshold", IN_THRESHOLD}, {"MaxDist", IN_MAX_DIST},
    {"Verbose", IN_VERBOSE}, {"Voxel", IN_VOXEL}, {"Keypoints", IN_KEYPOINTS},
    {"NormalRadius", IN_NORMAL_RADIUS}, {"FeatureRadius", IN_FEATURE_RADIUS}, {"Neighbours", IN_NEIGHBOURS},
    {"Mutual", IN_MUTUAL}, {"Ratio", IN_RATIO}};
constexpr int option_count = sizeof options / sizeof options[0];

// The option names of the core's checks, in match_option's order.
const char* const checked_names[] = {"Spacing", "Sigma", "MinDist", "Tolerance", "MaxGroups", "MinSize",
                                     "Starts", "Toll", "MaxIters", "DenseLimit", "Threshold", "MaxDist"};

// The same for point_match_option's order.
const char* const point_names[] = {"Voxel", "Keypoints", "NormalRadius", "FeatureRadius", "Neighbours", "Ratio"};
const int point_positions[] = {IN_VOXEL, IN_KEYPOINTS, IN_NORMAL_RADIUS, IN_FEATURE_RADIUS, IN_NEIGHBOURS,
                               IN_RATIO};

const char* const usage = "Usage: result = tavrin_match(P, Q, candidate_matches, name, value, ...), or "
                          "tavrin_match(P, Q, name, value, ...) from the points alone.";

// A numeric option: a real scalar of any numeric class, as a double; the
// default when left out or []. NaN is no value of any option.
double number_option(const host_entry& entry, int position, match_option option, double fallback)
{
    const mxArray* a = entry.optional(position);
    if (a == nullptr) return fallback;
    std::vector<double> v;
    if (!host_real_numeric_to_doubles(a, v) || v.size() != 1 || mxIsLogical(a) || std::isnan(v[0])) {
        char message[128];
        std::snprintf(message, sizeof message, "%s %s.", checked_names[static_cast<int>(option)],
                      match_option_rule(option));
        entry.fail("invalidOption", message);
    }
    return v[0];
}

// Rigid and Verbose: true, false, 1 or 0; -1 when left out.
int flag_option(const host_entry& entry, int position, const char* name)
{
    const mxArray* a = entry.optional(position);
    if (a == nullptr) return -1;
    std::vector<double> v;
    if (!host_real_numeric_to_doubles(a, v) || v.size() != 1 || !(v[0] == 0.0 || v[0] == 1.0)) {
        char message[96];
        std::snprintf(message, sizeof message, "%s must be true or false.", name);
        entry.fail("invalidOption", message);
    }
    return v[0] == 1.0 ? 1 : 0;
}

match_layout layout_option(const host_entry& entry)
{
    const mxArray* a = entry.optional(IN_LAYOUT);
    if (a == nullptr) return match_layout::automatic;
    char text[16] = {};
    if (mxIsChar(a) && host_rows(a) == 1 && host_numel(a) < sizeof text && mxGetString(a, text, sizeof text) == 0) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string name = text;
        if (name == "auto") return match_layout::automatic;
        if (name == "dense") return match_layout::dense;
        if (name == "sparse") return match_layout::sparse;
    }
    entry.fail("invalidOption", "Layout must be 'auto', 'dense' or 'sparse'.");
}

// The options of the registration from points alone; with
// candidate_matches given, none of them may be.
point_match_options point_options(const host_entry& entry, bool points_only)
{
    point_match_options o;
    for (int position = IN_VOXEL; position <= IN_RATIO; ++position) {
        if (!points_only && entry.argument(position) != nullptr) {
            entry.fail("usage", "'Voxel', 'Keypoints', 'NormalRadius', 'FeatureRadius', 'Neighbours', 'Mutual' "
                                "and 'Ratio' apply to matching from the points alone, without candidate_matches.");
        }
    }
    double* const values[] = {&o.voxel, &o.keypoints, &o.normal_radius, &o.feature_radius, &o.neighbours, &o.ratio};
    for (int k = 0; k < 6; ++k) {
        const mxArray* a = entry.optional(point_positions[k]);
        if (a == nullptr) continue;
        std::vector<double> v;
        point_match_option option = static_cast<point_match_option>(k);
        if (!host_real_numeric_to_doubles(a, v) || v.size() != 1 || mxIsLogical(a) || std::isnan(v[0])) {
            char message[128];
            std::snprintf(message, sizeof message, "%s %s.", point_names[k], point_match_option_rule(option));
            entry.fail("invalidOption", message);
        }
        *values[k] = v[0];
    }
    o.mutual = flag_option(entry, IN_MUTUAL, "Mutual") == 1;
    const point_match_option bad = check_point_match_options(o);
    if (bad != point_match_option::none) {
        char message[128];
        std::snprintf(message, sizeof message, "%s %s.", point_names[static_cast<int>(bad)],
                      point_match_option_rule(bad));
        entry.fail("invalidOption", message);
    }
    return o;
}

// P or Q: a non-empty real full numeric matrix of finite values, one
// sample per row, as doubles (column-major).
void read_points(const host_entry& entry, const mxArray* a, const char* name, std::vector<double>& out)
{
    char mnemonic[16];
    std::snprintf(mnemonic, sizeof mnemonic, "invalid%s", name);
    char message[128];
    std::snprintf(message, sizeof message, "%s must be a real matrix with one sample per row, without NaN or Inf.",
                  name);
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
    return mxGetPr(a);
}

// A real sparse double matrix as its full column-major values.
bool sparse_to_doubles(const mxArray* a, std::vector<double>& out)
{
    if (!mxIsDouble(a) || mxIsComplex(a)) return false;
    const std::size_t rows = host_rows(a), cols = host_cols(a);
    out.assign(rows * cols, 0.0);
    const mwIndex* jc = mxGetJc(a);
    const mwIndex* ir = mxGetIr(a);
    const double* pr = mxGetPr(a);
    for (std::size_t c = 0; c < cols; ++c)
        for (mwIndex q = jc[c]; q < jc[c + 1]; ++q) out[static_cast<std::size_t>(ir[q]) + c * rows] = pr[q];
    return true;
}

// The candidates: a 2-by-N matrix of whole sample numbers in range (any
// real numeric class, also sparse), as 0-based scene and model samples.
void read_candidates(const host_entry& entry, const mxArray* a, std::int64_t nS, std::int64_t nM,
                     std::vector<double>& v, std::vector<std::int32_t>& scene, std::vector<std::int32_t>& model)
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
        scene[k] = static_cast<std::int32_t>(v[2 * k]) - 1;
        model[k] = static_cast<std::int32_t>(v[2 * k + 1]) - 1;
    }
}

void print_line(void*, const char* text) { host_print("%s\n", text); }

// Warns with the status when it is not ok.
void warn_status(const host_entry& entry, match_status status, const std::string& message)
{
    if (status == match_status::ok) return;
    char mnemonic[16];
    std::snprintf(mnemonic, sizeof mnemonic, "%s", match_status_name(status));
    entry.warn(mnemonic, message.c_str());
}

// The message of a spacing or coordinates out of range, naming the scene's
// argument.
host_verdict out_of_range(const char* name)
{
    char message[256];
    std::snprintf(message, sizeof message, "%s %s.", name, magnitude_rule);
    return host_failure("outOfRange", message);
}

// The registration's faults as the entry's errors (none: the call goes on;
// `scene` names what the spacing came from).
host_verdict match_failure(match_fault fault, const char* scene)
{
    switch (fault) {
    case match_fault::none: break;
    case match_fault::no_spread_few:
        return host_failure("noSpread", "The scale cannot be derived from fewer than two scene samples: give "
                                        "'Spacing' (or 'Sigma', 'MinDist' and 'Tolerance').");
    case match_fault::no_spread_same:
        return host_failure("noSpread", "The scene samples all lie at one place, so no spacing follows from "
                                        "them: give 'Spacing'.");
    case match_fault::no_points: return host_failure("noPoints", "A rigid match needs the points P and Q.");
    case match_fault::pose_dimension:
        return host_failure("poseDimension", "A rigid match takes points of 2 or 3 coordinates: give 'Rigid', "
                                             "false for others.");
    case match_fault::out_of_range: return out_of_range(scene);
    case match_fault::non_finite:
        return host_failure("nonFinite", "The payoff of a group is NaN or Inf: the distances hold NaN or Inf values.");
    case match_fault::out_of_memory: throw std::bad_alloc();
    case match_fault::stopped: break;
    }
    return host_done();
}

// tavrin_match(P, Q, name, value, ...): keypoints, descriptors, candidates
// and the registration, from 3-D points alone.
void match_points(host_entry& entry, const match_options& mo, const point_match_options& po,
                  const std::vector<double>& points_P, std::int64_t nS, const std::vector<double>& points_Q,
                  std::int64_t nM, int d)
{
    if (d != 3) {
        entry.fail("poseDimension", "Matching from the points alone takes 3-D points (n-by-3); for 2-D points give "
                                    "candidate_matches.");
    }
    if (mo.rigid == 0) entry.fail("invalidOption", "Matching from the points alone is rigid: leave out 'Rigid'.");
    point_match_options o = po;
    o.match = mo;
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
        switch (register_points(points_P.data(), nS, points_Q.data(), nM, o, &r, &inner, threads, poll, report)) {
        case point_match_fault::none: break;
        case point_match_fault::too_few:
            return host_failure("noSpread", "Matching from the points alone needs at least two scene points and "
                                            "one model point.");
        case point_match_fault::no_spread:
            return host_failure("noSpread", "The scene points all lie at one place, so no scale follows from them: "
                                            "give 'Voxel'.");
        case point_match_fault::out_of_range: return out_of_range("P");
        case point_match_fault::too_many:
            return host_failure("outOfMemory", "The keypoints' candidates pass 2^31: give a larger 'Voxel' or "
                                               "fewer 'Neighbours'.");
        case point_match_fault::out_of_memory: throw std::bad_alloc();
        case point_match_fault::stopped: return host_done();
        case point_match_fault::match: return match_failure(inner, "P");
        }
        // The candidates as rows of P and Q: each keypoint's nearest point.
        std::vector<double> pairs(2 * r.scene.size());
        for (std::size_t k = 0; k < r.scene.size(); ++k) {
            pairs[2 * k] = static_cast<double>(r.scene_rows[static_cast<std::size_t>(r.scene[k])]) + 1.0;
            pairs[2 * k + 1] = static_cast<double>(r.model_rows[static_cast<std::size_t>(r.model[k])]) + 1.0;
        }
        status = r.match.status;
        message = r.match.message;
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
    entry.take_positional(positions, positions, options, option_count, usage);
    entry.limit_outputs(1, "usage", usage);

    // The options, then the points, the distances and the candidates.
    match_options o;
    o.spacing = number_option(entry, IN_SPACING, match_option::spacing, o.spacing);
    o.sigma = number_option(entry, IN_SIGMA, match_option::sigma, o.sigma);
    o.min_dist = number_option(entry, IN_MIN_DIST, match_option::min_dist, o.min_dist);
    o.tolerance = number_option(entry, IN_TOLERANCE, match_option::tolerance, o.tolerance);
    o.rigid = flag_option(entry, IN_RIGID, "Rigid");
    o.max_groups = number_option(entry, IN_MAX_GROUPS, match_option::max_groups, o.max_groups);
    o.min_size = number_option(entry, IN_MIN_SIZE, match_option::min_size, o.min_size);
    o.starts = number_option(entry, IN_STARTS, match_option::starts, o.starts);
    o.toll = number_option(entry, IN_TOLL, match_option::toll, o.toll);
    o.max_iters = number_option(entry, IN_MAX_ITERS, match_option::max_iters, o.max_iters);
    o.layout = layout_option(entry);
    o.dense_limit = number_option(entry, IN_DENSE_LIMIT, match_option::dense_limit, o.dense_limit);
    o.threshold = number_option(entry, IN_THRESHOLD, match_option::threshold, o.threshold);
    o.max_dist = number_option(entry, IN_MAX_DIST, match_option::max_dist, o.max_dist);
    o.verbose = flag_option(entry, IN_VERBOSE, "Verbose") == 1;
    const match_option bad = check_match_options(o);
    if (bad != match_option::none) {
        char message[128];
        std::snprintf(message, sizeof message, "%s %s.", checked_names[static_cast<int>(bad)],
                      match_option_rule(bad));
        entry.fail("invalidOption", message);
    }

    const point_match_options po = point_options(entry, points_only);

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
        in.P = points_P.data();
        in.Q = points_Q.data();
        in.nS = static_cast<std::int64_t>(host_rows(P));
        in.nM = static_cast<std::int64_t>(host_rows(Q));
        in.d = static_cast<int>(host_cols(P));
    }
    const mxArray* DS = entry.optional(IN_DS);
    const mxArray* DM = entry.optional(IN_DM);
    if (points_only) {
        if (!have_points) entry.fail("usage", "Give the points P and Q, or candidate_matches with 'DS' and 'DM'.");
        if (DS != nullptr || DM != nullptr) entry.fail("usage", "'DS' and 'DM' need candidate_matches.");
        match_points(entry, o, po, points_P, in.nS, points_Q, in.nM, in.d);
        return;
    }
    if (DS == nullptr || DM == nullptr) {
        if (!have_points) entry.fail("usage", "Give the points P and Q, or their distances with 'DS' and 'DM'.");
    }
    if (DS != nullptr) in.DS = read_distances(entry, DS, "DS", "P");
    if (DM != nullptr) in.DM = read_distances(entry, DM, "DM", "Q");
    if ((in.DS == nullptr) != (in.DM == nullptr)) {
        entry.fail(in.DS == nullptr ? "invalidDS" : "invalidDM", "Give 'DS' and 'DM' together.");
    }
    if (o.rigid == 1 && !have_points) entry.fail("noPoints", "A rigid match needs the points P and Q.");
    if (in.DS != nullptr) {
        if (have_points && (host_rows(DS) != host_rows(P) || host_rows(DM) != host_rows(Q)))
            entry.fail("invalidDS", "DS and DM must have one row per sample of P and of Q.");
        in.nS = static_cast<std::int64_t>(host_rows(DS));
        in.nM = static_cast<std::int64_t>(host_rows(DM));
    }
    const mxArray* candidates = entry.argument(IN_CANDIDATES);
    std::vector<double> pairs;
    std::vector<std::int32_t> scene, model;
    read_candidates(entry, candidates, in.nS, in.nM, pairs, scene, model);
    in.scene = scene.data();
    in.model = model.data();
    in.N = static_cast<std::int64_t>(scene.size());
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
        if (fault != match_fault::none) return match_failure(fault, in.P != nullptr ? "P" : "DS");
        status = r.status;
        message = r.message;
        outputs[0] = tavrin_match_struct::result_of(r, pairs);
        return host_done();
    });
    warn_status(entry, status, message);
}
