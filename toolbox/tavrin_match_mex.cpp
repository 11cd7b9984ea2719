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
#include "host/transpose_hint.h"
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

// 0-based indices as 1-based numbers.
std::vector<double> numbers_of(const std::vector<std::int32_t>& v)
{
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i] + 1.0;
    return out;
}

mxArray* matrix_of(std::size_t rows, std::size_t cols, const double* values)
{
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(cols), mxREAL);
    for (std::size_t k = 0; k < rows * cols; ++k) mxGetPr(a)[k] = values[k];
    return a;
}

// R (d-by-d), t (1-by-d) and the homogeneous transform of a pose; [] without one.
mxArray* rotation_of(bool has, const rigid_pose& pose)
{
    return has ? matrix_of(pose.d, pose.d, pose.R) : matrix_of(0, 0, nullptr);
}
mxArray* translation_of(bool has, const rigid_pose& pose)
{
    return has ? matrix_of(1, pose.d, pose.t) : matrix_of(0, 0, nullptr);
}
mxArray* transform_of(bool has, const rigid_pose& pose)
{
    if (!has) return matrix_of(0, 0, nullptr);
    const int n = pose.d + 1;
    std::vector<double> T(static_cast<std::size_t>(n * n), 0.0);
    for (int r = 0; r < pose.d; ++r) {
        for (int c = 0; c < pose.d; ++c) T[r + c * n] = pose.R[r + c * pose.d];
        T[r + pose.d * n] = pose.t[r];
    }
    T[pose.d + pose.d * n] = 1.0;
    return matrix_of(n, n, T.data());
}

void set_groups(host_struct& s, const match_result& r)
{
    static const char* const names[] = {"matches", "pop", "payoff", "iters", "err", "start", "R", "t"};
    host_struct g(r.groups.size(), 1, names, 8);
    for (std::size_t k = 0; k < r.groups.size(); ++k) {
        const match_group_result& e = r.groups[k];
        g.set_row(k, "matches", numbers_of(e.matches));
        g.set_row(k, "pop", e.pop);
        g.set_double(k, "payoff", e.payoff);
        g.set_double(k, "iters", e.iters);
        g.set_double(k, "err", e.err);
        g.set_double(k, "start", e.start >= 0 ? e.start + 1.0 : NAN);
        g.set(k, "R", rotation_of(e.has_pose, e.pose));
        g.set(k, "t", translation_of(e.has_pose, e.pose));
    }
    s.set_struct(0, "groups", g);
}

void set_params(host_struct& s, const match_parameters& p)
{
    static const char* const names[] = {"spacing", "sigma", "min_dist", "tolerance", "layout", "threshold",
                                        "max_dist", "rigid"};
    host_struct q(1, 1, names, 8);
    q.set_double(0, "spacing", p.spacing);
    q.set_double(0, "sigma", p.sigma);
    q.set_double(0, "min_dist", p.min_dist);
    if (p.rigid) q.set_double(0, "tolerance", p.tolerance);
    else q.set(0, "tolerance", matrix_of(0, 0, nullptr));
    q.set_string(0, "layout", p.layout == match_layout::sparse ? "sparse" : "dense");
    q.set_double(0, "threshold", p.threshold);
    q.set_double(0, "max_dist", p.max_dist);
    q.set_logical(0, "rigid", p.rigid);
    s.set_struct(0, "params", q);
}

void set_timings(host_struct& s, const match_timings& m)
{
    static const char* const names[] = {"prepare", "distances", "payoff", "solver", "groups", "pose", "total"};
    const double values[] = {m.prepare, m.distances, m.payoff, m.solver, m.groups, m.pose, m.total};
    host_struct t(1, 1, names, 7);
    for (int k = 0; k < 7; ++k) t.set_double(0, names[k], values[k]);
    s.set_struct(0, "timings", t);
}

// The result struct; candidates: the caller's candidate_matches as doubles.
mxArray* result_of(const match_result& r, const std::vector<double>& candidates)
{
    static const char* const names[] = {"selected", "matches", "groups", "R", "t", "transform", "residuals",
                                        "gathered", "fitness", "inlier_rmse", "status", "message", "duplicates",
                                        "params", "timings"};
    host_struct s(1, 1, names, 15);
    s.set_row(0, "selected", numbers_of(r.selected));
    std::vector<double> pairs;
    for (std::int32_t k : r.selected) {
        pairs.push_back(candidates[2 * static_cast<std::size_t>(k)]);
        pairs.push_back(candidates[2 * static_cast<std::size_t>(k) + 1]);
    }
    s.set(0, "matches", matrix_of(2, r.selected.size(), pairs.data()));
    set_groups(s, r);
    s.set(0, "R", rotation_of(r.has_pose, r.pose));
    s.set(0, "t", translation_of(r.has_pose, r.pose));
    s.set(0, "transform", transform_of(r.has_pose, r.pose));
    s.set_row(0, "residuals", r.residuals);
    std::vector<double> gathered;
    if (r.params.rigid)
        for (const match_group_result& g : r.groups) gathered.push_back(static_cast<double>(g.gathered));
    s.set_row(0, "gathered", gathered);
    s.set_double(0, "fitness", r.fitness);
    s.set_double(0, "inlier_rmse", r.inlier_rmse);
    s.set_string(0, "status", match_status_name(r.status));
    s.set_string(0, "message", r.message.c_str());
    s.set_double(0, "duplicates", static_cast<double>(r.duplicates));
    set_params(s, r.params);
    set_timings(s, r.timings);
    return s.release();
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_match", nlhs, plhs, nrhs, prhs);
    entry.take_positional(3, 3, options, option_count, usage);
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

    const mxArray* P = entry.argument(IN_P);
    const mxArray* Q = entry.argument(IN_Q);
    match_input in;
    std::vector<double> points_P, points_Q;
    const bool have_points = host_numel(P) != 0 || host_numel(Q) != 0;
    if (have_points) {
        read_points(entry, P, "P", points_P);
        read_points(entry, Q, "Q", points_Q);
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
        outputs[0] = result_of(r, pairs);
        return host_done();
    });
    if (status != match_status::ok) {
        char mnemonic[16];
        std::snprintf(mnemonic, sizeof mnemonic, "%s", match_status_name(status));
        entry.warn(mnemonic, message.c_str());
    }
}
