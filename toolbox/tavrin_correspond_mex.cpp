// tavrin_correspond: the correspondence between two meshes of one body in
// two poses, by the deform core (deform/correspond.h).
//
//   result = tavrin_correspond(VS, FS, VM, FM, name, value, ...)
//
// Checks the call, reads the meshes (vertices n-by-3, faces m-by-3 of
// 1-based vertex numbers, any real numeric class) and the options by the
// core's table, runs the core and returns its result as a struct; warns
// with the status (tavrin_correspond:weak, none) when it is not ok.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "deform/correspond.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/match_speech.h"
#include "host/numeric.h"
#include "host/point_rows.h"
#include "host/structs.h"
#include "host/threads.h"
#include "mesh/mesh_options.h"

namespace {

// Turns one call into one run of the core and its result into a struct. Arguments share a single
// list of positions: the four mesh arrays, the core's numeric options in table order, then Kind
// and Verbose, so table, reader and core all rest on the same index. mexFunction reads options,
// then meshes, and runs the core inside host_end_call, where the lambda returns a failure or fills
// the output. The core counts vertices from 0 and the struct from 1, and the helpers that build
// arrays differ in whether they add that 1. Status and message leave the lambda as copies and feed
// the closing warning.
enum { IN_VS, IN_FS, IN_VM, IN_FM, IN_NUMBERS, IN_KIND = IN_NUMBERS + correspond_option_count, IN_VERBOSE, IN_COUNT };

const char* const usage = "Usage: result = tavrin_correspond(VS, FS, VM, FM, name, value, ...).";

// The options: the core's table of numbers, then Kind and Verbose.
struct option_table {
    // The 2 is for Kind and Verbose; another option here must also raise the count mexFunction
    // passes to take_positional.
    host_option entries[correspond_option_count + 2];
    option_table()
    {
        // Entry k must stay option k, since read_options casts k straight back to the enum. With
        // IN_NUMBERS at 4, option 2 sits at position 6.
        for (int k = 0; k < correspond_option_count; ++k) entries[k] = {correspond_option_names[k].octave, IN_NUMBERS + k};
        entries[correspond_option_count] = {"Kind", IN_KIND};
        entries[correspond_option_count + 1] = {"Verbose", IN_VERBOSE};
    }
};

// Joins the option's name and the core's rule for it into one sentence, so the wording follows the
// core's table. It does not return, so callers may use the value after the check without an else
// branch.
[[noreturn]] void fail_option(const host_entry& entry, correspond_option option)
{
    char message[160];
    std::snprintf(message, sizeof message, "%s %s.", correspond_option_names[static_cast<int>(option)].octave,
                  correspond_option_rule(option));
    entry.fail("invalidOption", message);
}

// Starts from the core's defaults and overwrites just what the call gives. Numbers pass two
// stages: here each must be one real number that is not NaN, then the core judges the values.
correspond_options read_options(const host_entry& entry)
{
    correspond_options o;
    for (int k = 0; k < correspond_option_count; ++k) {
        const mxArray* a = entry.optional(IN_NUMBERS + k);
        if (a == nullptr) continue;
        const correspond_option option = static_cast<correspond_option>(k);
        std::vector<double> v;
        // The order matters: v[0] is read only once the conversion has worked and the size is
        // known to be 1. Infinity gets through here and is left to check_correspond_options.
        if (mxIsLogical(a) || !host_real_numeric_to_doubles(a, v) || v.size() != 1 || std::isnan(v[0]))
            fail_option(entry, option);
        *correspond_option_field(o, option) = v[0];
    }
    // Runs after the whole set is filled, defaults included, and returns the option at fault so
    // that the message can name it.
    const correspond_option bad = check_correspond_options(o);
    if (bad != correspond_option::none) fail_option(entry, bad);
    if (const mxArray* a = entry.optional(IN_KIND)) {
        // Room for seven characters and the terminator. Text of eight or more is refused by the
        // length test before mxGetString runs, so it is never cut short and then matched.
        char text[8] = {};
        if (!mxIsChar(a) || host_rows(a) != 1 || host_numel(a) >= sizeof text || mxGetString(a, text, sizeof text) != 0 ||
            !parse_signature_kind(text, &o.kind)) {
            entry.fail("invalidOption", signature_kind_message);
        }
    }
    if (const mxArray* a = entry.optional(IN_VERBOSE)) {
        std::vector<double> v;
        // Written as a negated match so that NaN, which equals neither 0 nor 1, is refused too.
        if (!host_real_numeric_to_doubles(a, v) || v.size() != 1 || !(v[0] == 0.0 || v[0] == 1.0))
            entry.fail("invalidOption", "Verbose must be true or false.");
        o.verbose = v[0] == 1.0;
    }
    return o;
}

// One mesh: V n-by-3 (finite), F m-by-3 of any real numeric class, as
// doubles; the core checks the faces' numbers.
mesh_input read_mesh_arguments(const host_entry& entry, int v_position, int f_position, const char* v_name,
                               const char* f_name, std::vector<double>& V, std::vector<double>& F)
{
    // Error identifiers are built from the argument's name, as in nonFiniteVS; 23 characters fit,
    // and a longer name would be cut.
    char invalid[24], transposed[24], non_finite[24];
    std::snprintf(invalid, sizeof invalid, "invalid%s", v_name);
    std::snprintf(transposed, sizeof transposed, "transposed%s", v_name);
    std::snprintf(non_finite, sizeof non_finite, "nonFinite%s", v_name);
    const mxArray* a = entry.argument(v_position);
    read_point_rows(entry, a, v_name, "vertex", 3, 3, invalid, transposed, non_finite, V);
    const mxArray* f = entry.argument(f_position);
    // The buffer is reused: from here on it holds the identifier for the faces.
    std::snprintf(invalid, sizeof invalid, "invalid%s", f_name);
    if (mxIsLogical(f) || mxGetNumberOfDimensions(f) != 2 || !host_real_numeric_to_doubles(f, F) ||
        host_cols(f) != 3) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "%s must be a real numeric matrix with one triangle per row (m-by-3 vertex numbers of %s).",
                      f_name, v_name);
        entry.fail(invalid, message);
    }
    // The mesh points into V and F and owns nothing, so the caller must keep both vectors alive
    // and unresized while it is in use.
    return mesh_input{V.data(), static_cast<std::int64_t>(host_rows(a)), F.data(), static_cast<std::int64_t>(host_rows(f))};
}

// 0-based vertices as a rows-by-n matrix of 1-based numbers, row r from lists[r].
mxArray* numbers_of(const std::vector<const std::vector<std::int64_t>*>& lists)
{
    // The first list sets the width for all rows, so every other list must be at least as long.
    const std::size_t rows = lists.size(), n = lists.empty() ? 0 : lists[0]->size();
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(rows), static_cast<mwSize>(n), mxREAL);
    double* out = mxGetPr(a);
    // Storage is by column, so list r lands in row r and entry k in column k. With two lists, pair
    // 3 fills elements 6 and 7.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < n; ++k) out[r + k * rows] = static_cast<double>((*lists[r])[k]) + 1.0;
    return a;
}

// 0-based numbers as a column of 1-based ones.
mxArray* numbers_column_of(const std::vector<std::int64_t>& v)
{
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(v.size()), 1, mxREAL);
    for (std::size_t k = 0; k < v.size(); ++k) mxGetPr(a)[k] = static_cast<double>(v[k]) + 1.0;
    return a;
}

// Copies values unchanged, unlike numbers_column_of; a caller with 0-based numbers must add the 1
// first.
mxArray* column_of(const std::vector<double>& v)
{
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(v.size()), 1, mxREAL);
    for (std::size_t k = 0; k < v.size(); ++k) mxGetPr(a)[k] = v[k];
    return a;
}

// n-by-3 rows from n triples (row k at 3 k).
mxArray* rows_of(const std::vector<double>& v)
{
    const std::size_t n = v.size() / 3;
    mxArray* a = mxCreateDoubleMatrix(static_cast<mwSize>(n), 3, mxREAL);
    // Turns triples stored row by row into storage by column. With n = 2, v[1] (row 0, column 1)
    // goes to element 2.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t c = 0; c < 3; ++c) mxGetPr(a)[k + c * n] = v[3 * k + c];
    return a;
}

// A map's fields: matches (scene; model), sample_matches, map, cost, and
// the points on faces: map_face, map_weights, map_points.
void set_map(host_struct& s, const correspond_map& m, const char* prefix)
{
    // Prefix and field together must spell a name in result_of's list, as "rival_" and "map_face"
    // do.
    const std::string p = prefix;
    s.set(0, (p + "matches").c_str(), numbers_of({&m.scene, &m.model}));
    // Shares its model row with matches; only the scene row differs.
    s.set(0, (p + "sample_matches").c_str(), numbers_of({&m.sample_scene, &m.model}));
    s.set(0, (p + "map").c_str(), numbers_column_of(m.map));
    s.set(0, (p + "cost").c_str(), column_of(m.cost));
    s.set(0, (p + "map_face").c_str(), numbers_column_of(m.face));
    s.set(0, (p + "map_weights").c_str(), rows_of(m.weights));
    s.set(0, (p + "map_points").c_str(), rows_of(m.points));
}

// Builds the whole struct, with groups, params and timings as structs inside it, and hands the
// finished array to the caller through release.
mxArray* result_of(const correspond_result& r)
{
    static const char* const names[] = {
        "status", "message", "matches", "sample_matches", "map", "cost", "rival_matches", "rival_sample_matches",
        "rival_map", "rival_cost", "scene_samples", "model_samples", "candidates", "groups", "params", "timings",
        "map_face", "map_weights", "map_points", "rival_map_face", "rival_map_weights", "rival_map_points"};
    // The 22 must equal the length of names; change both together.
    host_struct s(1, 1, names, 22);
    s.set_string(0, "status", match_status_name(r.status));
    s.set_string(0, "message", r.message.c_str());
    set_map(s, r.best, "");
    set_map(s, r.rival, "rival_");
    std::vector<std::int64_t> cs, cm;
    for (std::size_t k = 0; k < r.candidate_scene.size(); ++k) {
        // Candidates are positions in the sample lists, so they are looked up to get vertices:
        // with scene samples 10, 40, 75, candidate position 2 gives vertex 75. The values stay
        // 0-based because numbers_of adds the 1, giving 76.
        cs.push_back(r.scene_samples[static_cast<std::size_t>(r.candidate_scene[k])]);
        cm.push_back(r.model_samples[static_cast<std::size_t>(r.candidate_model[k])]);
    }
    std::vector<double> ss, ms;
    // The 1 is added here because column_of does not.
    for (std::int64_t v : r.scene_samples) ss.push_back(static_cast<double>(v) + 1.0);
    for (std::int64_t v : r.model_samples) ms.push_back(static_cast<double>(v) + 1.0);
    s.set(0, "scene_samples", column_of(ss));
    s.set(0, "model_samples", column_of(ms));
    s.set(0, "candidates", numbers_of({&cs, &cm}));
    static const char* const group_names[] = {"matches", "payoff", "iters", "map"};
    // One element per group, so a result without groups gives a struct array with no elements.
    host_struct g(r.groups.size(), 1, group_names, 4);
    for (std::size_t k = 0; k < r.groups.size(); ++k) {
        std::vector<double> matches;
        for (match_index c : r.groups[k].matches) matches.push_back(static_cast<double>(c) + 1.0);
        g.set_row(k, "matches", matches);
        g.set_double(k, "payoff", r.groups[k].payoff);
        g.set_double(k, "iters", r.groups[k].iters);
        g.set_double(k, "map", r.groups[k].map + 1.0);
    }
    s.set_struct(0, "groups", g);
    static const char* const param_names[] = {"spacing", "sigma", "min_dist", "scene_area"};
    host_struct q(1, 1, param_names, 4);
    q.set_double(0, "spacing", r.spacing);
    q.set_double(0, "sigma", r.sigma);
    q.set_double(0, "min_dist", r.min_dist);
    q.set_double(0, "scene_area", r.scene_area);
    s.set_struct(0, "params", q);
    static const char* const time_names[] = {"checks", "samples", "signatures", "candidates", "groups", "map", "total"};
    host_struct t(1, 1, time_names, 7);
    const correspond_timings& w = r.timings;
    // Paired with time_names by position, so both lists must keep the same order and length.
    const double values[] = {w.checks, w.samples, w.signatures, w.candidates, w.groups, w.map, w.total};
    for (int k = 0; k < 7; ++k) t.set_double(0, time_names[k], values[k]);
    s.set_struct(0, "timings", t);
    return s.release();
}

}  // namespace

// Reads options before meshes, so a bad option ends the call before any mesh is converted. The
// core runs only after all arguments have been read.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_correspond", nlhs, plhs, nrhs, prhs);
    // Built on the first call and kept for later ones; it depends on nothing in the call.
    static const option_table table;
    // Required and greatest positional counts are both 4, so options can come only by name.
    entry.take_positional(4, 4, table.entries, correspond_option_count + 2, usage);
    entry.limit_outputs(1, "usage", usage);

    // --- options, then the meshes ---
    const correspond_options o = read_options(entry);
    // Declared out here because scene and model point into them throughout the core's run.
    std::vector<double> VS, FS, VM, FM;
    const mesh_input scene = read_mesh_arguments(entry, IN_VS, IN_FS, "VS", "FS", VS, FS);
    const mesh_input model = read_mesh_arguments(entry, IN_VM, IN_FM, "VM", "FM", VM, FM);
    const int threads = host_thread_count(entry);

    // --- the correspondence ---
    mxArray* outputs[1] = {nullptr};
    // Kept outside the lambda because the core's result ends with it.
    match_status status = match_status::ok;
    std::string message;
    host_end_call(entry, outputs, 1, "out of memory: the correspondence's payoff does not fit.", [&](stop_poll* poll) {
        correspond_result r;
        mesh_report mesh;
        match_report report;
        report.line = print_line;
        const correspond_fault fault = correspond_meshes(scene, model, 1, o, &r, &mesh, threads, poll, report);
        switch (fault) {
        case correspond_fault::none: break;
        case correspond_fault::scene_mesh:
        case correspond_fault::model_mesh:
            // Both mesh faults share this exit; the comparison tells the message which mesh is at
            // fault.
            return host_failure(mesh_fault_id(mesh.fault),
                                pair_mesh_message(mesh, 1, fault == correspond_fault::scene_mesh).c_str());
        case correspond_fault::too_few: return host_failure("tooFew", correspond_fault_message(fault, "Eigenpairs").c_str());
        case correspond_fault::factorization:
            return host_failure("factorization", correspond_fault_message(fault, "Eigenpairs").c_str());
        case correspond_fault::eigen: return host_failure("noConvergence", correspond_fault_message(fault, "Eigenpairs").c_str());
        case correspond_fault::non_finite: return host_failure("nonFinite", correspond_fault_message(fault, "Eigenpairs").c_str());
        // Thrown so that it takes the same path as an allocation failing inside the lambda, with
        // the message given to host_end_call.
        case correspond_fault::out_of_memory: throw std::bad_alloc();
        // Leaves the output null; host_end_call reports the stop.
        case correspond_fault::stopped: return host_done();
        }
        // Reached only without a fault, since the other listed cases return or throw.
        status = r.status;
        message = r.message;
        outputs[0] = result_of(r);
        return host_done();
    });
    // A status other than ok is no failure: the struct is already in place and is returned along
    // with the warning.
    warn_status(entry, status, message);
}
