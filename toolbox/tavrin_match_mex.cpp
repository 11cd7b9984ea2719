// tavrin_match: consistent matches and the rigid motion between two point
// clouds, by the registration core (match/registration.h).
//
//   result = tavrin_match(P, Q, candidate_matches, name, value, ...)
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
#include "host/structs.h"
#include "host/threads.h"
#include "match/registration.h"

namespace {

enum {
    IN_P, IN_Q, IN_CANDIDATES,
    IN_DS, IN_DM, IN_SPACING, IN_SIGMA, IN_MIN_DIST, IN_TOLERANCE, IN_RIGID, IN_MAX_GROUPS, IN_MIN_SIZE,
    IN_STARTS, IN_TOLL, IN_MAX_ITERS, IN_LAYOUT, IN_DENSE_LIMIT, IN_THRESHOLD, IN_MAX_DIST, IN_VERBOSE,
    IN_COUNT
};
const host_option options[] = {
    {"DS", IN_DS}, {"DM", IN_DM}, {"Spacing", IN_SPACING}, {"Sigma", IN_SIGMA}, {"MinDist", IN_MIN_DIST},
    {"Tolerance", IN_TOLERANCE}, {"Rigid", IN_RIGID}, {"MaxGroups", IN_MAX_GROUPS}, {"MinSize", IN_MIN_SIZE},
    {"Starts", IN_STARTS}, {"Toll", IN_TOLL}, {"MaxIters", IN_MAX_ITERS}, {"Layout", IN_LAYOUT},
    {"DenseLimit", IN_DENSE_LIMIT}, {"Threshold", IN_THRESHOLD}, {"MaxDist", IN_MAX_DIST},
    {"Verbose", IN_VERBOSE}};
constexpr int option_count = sizeof options / sizeof options[0];

// The option names of the core's checks, in match_option's order.
const char* const checked_names[] = {"Spacing", "Sigma", "MinDist", "Tolerance", "MaxGroups", "MinSize",
                                     "Starts", "Toll", "MaxIters", "DenseLimit", "Threshold", "MaxDist"};

const char* const usage = "Usage: result = tavrin_match(P, Q, candidate_matches, name, value, ...).";

// A numeric option: a real scalar of any numeric class, as a double; the
// default when left out or [].
double number_option(const host_entry& entry, int position, const char* name, double fallback)
{
    const mxArray* a = entry.optional(position);
    if (a == nullptr) return fallback;
    std::vector<double> v;
    if (!host_real_numeric_to_doubles(a, v) || v.size() != 1 || mxIsLogical(a)) {
        char message[96];
        std::snprintf(message, sizeof message, "%s must be a real number.", name);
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

// The candidates: a 2-by-N matrix of whole sample numbers in range (any
// real numeric class, also sparse), as 0-based scene and model samples.
void read_candidates(const host_entry& entry, const mxArray* a, std::int64_t nS, std::int64_t nM,
                     std::vector<std::int32_t>& scene, std::vector<std::int32_t>& model)
{
    if (host_numel(a) == 0) return;
    std::vector<double> v;
    if (mxIsLogical(a) || !host_real_numeric_to_doubles(a, v) || mxGetNumberOfDimensions(a) != 2 ||
        host_rows(a) != 2) {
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

// A 1-by-n row of doubles from 0-based indices, made 1-based.
mxArray* index_row(const std::vector<std::int32_t>& v)
{
    mxArray* a = mxCreateDoubleMatrix(1, v.size(), mxREAL);
    for (std::size_t i = 0; i < v.size(); ++i) mxGetPr(a)[i] = v[i] + 1.0;
    return a;
}

mxArray* double_row(const std::vector<double>& v)
{
    mxArray* a = mxCreateDoubleMatrix(1, v.size(), mxREAL);
    for (std::size_t i = 0; i < v.size(); ++i) mxGetPr(a)[i] = v[i];
    return a;
}

// R (d-by-d) and t (1-by-d) of a pose, and its homogeneous transform.
mxArray* rotation_of(const rigid_pose& pose)
{
    mxArray* a = mxCreateDoubleMatrix(pose.d, pose.d, mxREAL);
    for (int k = 0; k < pose.d * pose.d; ++k) mxGetPr(a)[k] = pose.R[k];
    return a;
}
mxArray* translation_of(const rigid_pose& pose)
{
    mxArray* a = mxCreateDoubleMatrix(1, pose.d, mxREAL);
    for (int k = 0; k < pose.d; ++k) mxGetPr(a)[k] = pose.t[k];
    return a;
}
mxArray* transform_of(const rigid_pose& pose)
{
    const int n = pose.d + 1;
    mxArray* a = mxCreateDoubleMatrix(n, n, mxREAL);
    double* T = mxGetPr(a);
    for (int r = 0; r < pose.d; ++r) {
        for (int c = 0; c < pose.d; ++c) T[r + c * n] = pose.R[r + c * pose.d];
        T[r + pose.d * n] = pose.t[r];
    }
    T[pose.d + pose.d * n] = 1.0;
    return a;
}
mxArray* empty() { return mxCreateDoubleMatrix(0, 0, mxREAL); }

mxArray* groups_of(const match_result& r)
{
    const char* fields[] = {"matches", "pop", "payoff", "iters", "err", "start", "R", "t"};
    mxArray* g = mxCreateStructMatrix(r.groups.size(), 1, 8, fields);
    for (std::size_t k = 0; k < r.groups.size(); ++k) {
        const match_group_result& e = r.groups[k];
        mxSetField(g, k, "matches", index_row(e.matches));
        mxSetField(g, k, "pop", double_row(e.pop));
        mxSetField(g, k, "payoff", mxCreateDoubleScalar(e.payoff));
        mxSetField(g, k, "iters", mxCreateDoubleScalar(e.iters));
        mxSetField(g, k, "err", mxCreateDoubleScalar(e.err));
        mxSetField(g, k, "start", mxCreateDoubleScalar(e.start >= 0 ? e.start + 1.0 : NAN));
        mxSetField(g, k, "R", e.has_pose ? rotation_of(e.pose) : empty());
        mxSetField(g, k, "t", e.has_pose ? translation_of(e.pose) : empty());
    }
    return g;
}

mxArray* result_of(const match_result& r, const mxArray* candidates)
{
    const char* fields[] = {"selected", "matches", "groups", "R", "t", "transform", "residuals", "gathered",
                            "fitness", "inlier_rmse", "status", "message", "duplicates", "params", "timings"};
    mxArray* s = mxCreateStructMatrix(1, 1, 15, fields);
    mxSetField(s, 0, "selected", index_row(r.selected));
    std::vector<double> pairs;
    mxArray* matches = mxCreateDoubleMatrix(2, r.selected.size(), mxREAL);
    if (!r.selected.empty()) {
        std::vector<double> all;
        host_real_numeric_to_doubles(candidates, all);
        for (std::size_t i = 0; i < r.selected.size(); ++i) {
            mxGetPr(matches)[2 * i] = all[2 * static_cast<std::size_t>(r.selected[i])];
            mxGetPr(matches)[2 * i + 1] = all[2 * static_cast<std::size_t>(r.selected[i]) + 1];
        }
    }
    mxSetField(s, 0, "matches", matches);
    mxSetField(s, 0, "groups", groups_of(r));
    mxSetField(s, 0, "R", r.has_pose ? rotation_of(r.pose) : empty());
    mxSetField(s, 0, "t", r.has_pose ? translation_of(r.pose) : empty());
    mxSetField(s, 0, "transform", r.has_pose ? transform_of(r.pose) : empty());
    mxSetField(s, 0, "residuals", double_row(r.residuals));
    std::vector<double> gathered;
    if (r.params.rigid)
        for (const match_group_result& g : r.groups) gathered.push_back(static_cast<double>(g.gathered));
    mxSetField(s, 0, "gathered", double_row(gathered));
    mxSetField(s, 0, "fitness", mxCreateDoubleScalar(r.fitness));
    mxSetField(s, 0, "inlier_rmse", mxCreateDoubleScalar(r.inlier_rmse));
    mxSetField(s, 0, "status", mxCreateString(match_status_name(r.status)));
    mxSetField(s, 0, "message", mxCreateString(r.message.c_str()));
    mxSetField(s, 0, "duplicates", mxCreateDoubleScalar(static_cast<double>(r.duplicates)));

    const char* param_fields[] = {"spacing", "sigma", "min_dist", "tolerance", "layout", "threshold",
                                  "max_dist", "rigid"};
    mxArray* p = mxCreateStructMatrix(1, 1, 8, param_fields);
    mxSetField(p, 0, "spacing", mxCreateDoubleScalar(r.params.spacing));
    mxSetField(p, 0, "sigma", mxCreateDoubleScalar(r.params.sigma));
    mxSetField(p, 0, "min_dist", mxCreateDoubleScalar(r.params.min_dist));
    mxSetField(p, 0, "tolerance", r.params.rigid ? mxCreateDoubleScalar(r.params.tolerance) : empty());
    mxSetField(p, 0, "layout", mxCreateString(r.params.layout == match_layout::sparse ? "sparse" : "dense"));
    mxSetField(p, 0, "threshold", mxCreateDoubleScalar(r.params.threshold));
    mxSetField(p, 0, "max_dist", mxCreateDoubleScalar(r.params.max_dist));
    mxSetField(p, 0, "rigid", mxCreateLogicalScalar(r.params.rigid));
    mxSetField(s, 0, "params", p);

    const char* timing_fields[] = {"prepare", "distances", "payoff", "solver", "groups", "pose", "total"};
    mxArray* t = mxCreateStructMatrix(1, 1, 7, timing_fields);
    const match_timings& m = r.timings;
    const double values[] = {m.prepare, m.distances, m.payoff, m.solver, m.groups, m.pose, m.total};
    for (int k = 0; k < 7; ++k) mxSetField(t, 0, timing_fields[k], mxCreateDoubleScalar(values[k]));
    mxSetField(s, 0, "timings", t);
    return s;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_match", nlhs, plhs, nrhs, prhs);
    entry.take_positional(3, 3, options, option_count, usage);
    entry.limit_outputs(1, "usage", usage);

    // The options, then the points, the distances and the candidates.
    match_options o;
    o.spacing = number_option(entry, IN_SPACING, "Spacing", o.spacing);
    o.sigma = number_option(entry, IN_SIGMA, "Sigma", o.sigma);
    o.min_dist = number_option(entry, IN_MIN_DIST, "MinDist", o.min_dist);
    o.tolerance = number_option(entry, IN_TOLERANCE, "Tolerance", o.tolerance);
    o.rigid = flag_option(entry, IN_RIGID, "Rigid");
    o.max_groups = number_option(entry, IN_MAX_GROUPS, "MaxGroups", o.max_groups);
    o.min_size = number_option(entry, IN_MIN_SIZE, "MinSize", o.min_size);
    o.starts = number_option(entry, IN_STARTS, "Starts", o.starts);
    o.toll = number_option(entry, IN_TOLL, "Toll", o.toll);
    o.max_iters = number_option(entry, IN_MAX_ITERS, "MaxIters", o.max_iters);
    o.layout = layout_option(entry);
    o.dense_limit = number_option(entry, IN_DENSE_LIMIT, "DenseLimit", o.dense_limit);
    o.threshold = number_option(entry, IN_THRESHOLD, "Threshold", o.threshold);
    o.max_dist = number_option(entry, IN_MAX_DIST, "MaxDist", o.max_dist);
    o.verbose = flag_option(entry, IN_VERBOSE, "Verbose") == 1;
    const match_option bad = check_match_options(o);
    if (bad != match_option::none) {
        char message[128];
        std::snprintf(message, sizeof message, "%s %s.", checked_names[static_cast<int>(bad)],
                      match_option_rule(bad));
        entry.fail("invalidOption", message);
    }

    const mxArray* P = entry.argument(IN_P);
    const mxArray* Q = entry.argument(IN_Q);
    match_input in;
    std::vector<double> points_P, points_Q;
    const bool have_points = host_numel(P) != 0 || host_numel(Q) != 0;
    if (have_points) {
        read_points(entry, P, "P", points_P);
        read_points(entry, Q, "Q", points_Q);
        if (host_cols(P) != host_cols(Q)) {
            entry.fail("invalidQ", host_cols(Q) == host_rows(P) && host_rows(Q) == host_cols(P)
                                       ? "Q must have as many columns (coordinates) as P (one sample per row: "
                                         "transpose both?)."
                                       : "Q must have as many columns (coordinates) as P.");
        }
        in.P = points_P.data();
        in.Q = points_Q.data();
        in.nS = static_cast<std::int64_t>(host_rows(P));
        in.nM = static_cast<std::int64_t>(host_rows(Q));
        in.d = static_cast<int>(host_cols(P));
    }
    const mxArray* DS = entry.optional(IN_DS);
    const mxArray* DM = entry.optional(IN_DM);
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
    std::vector<std::int32_t> scene, model;
    read_candidates(entry, candidates, in.nS, in.nM, scene, model);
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
        switch (run_match(in, o, &r, threads, poll, report)) {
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
        case match_fault::non_finite:
            return host_failure("nonFinite",
                                "The payoff of a group is NaN or Inf: the distances hold NaN or Inf values.");
        case match_fault::out_of_memory: throw std::bad_alloc();
        case match_fault::stopped: return host_done();
        }
        status = r.status;
        message = r.message;
        outputs[0] = result_of(r, candidates);
        return host_done();
    });
    if (status != match_status::ok) {
        char mnemonic[16];
        std::snprintf(mnemonic, sizeof mnemonic, "%s", match_status_name(status));
        entry.warn(mnemonic, message.c_str());
    }
}
