// The registration for Python: run_match (match/registration.h) on arrays
// the package's Python layer has converted, without the GIL. Returns a
// dict of plain values and arrays, which tavrin.match wraps.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
#include "match/match_faults.h"
#include "match/point_registration.h"
#include "match/registration.h"

namespace tavrin_python {
namespace {

// The pose keeps R column by column, element (i, j) at i + j * d, while a NumPy array made from a
// shape alone is row-major. Going through the accessor keeps the two orders apart: with d = 3,
// R(0, 2) is read from pose.R[6], where a plain block copy would hand back the transpose.
py::array_t<double> pose_matrix(const rigid_pose& pose)
{
    const int d = pose.d;
    py::array_t<double> R({static_cast<py::ssize_t>(d), static_cast<py::ssize_t>(d)});
    auto r = R.mutable_unchecked<2>();
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) r(i, j) = pose.R[i + j * d];
    return R;
}

// A vector of d numbers has a single order, so it is copied straight through. Like pose_matrix, it
// creates a Python object and so must run with the GIL held.
py::array_t<double> pose_translation(const rigid_pose& pose)
{
    py::array_t<double> t(static_cast<py::ssize_t>(pose.d));
    for (int i = 0; i < pose.d; ++i) t.mutable_data()[i] = pose.t[i];
    return t;
}

// Two names only: whatever is not sparse reads as "dense", match_layout::automatic included.
const char* layout_name(match_layout layout) { return layout == match_layout::sparse ? "sparse" : "dense"; }

// The core's defaults, overridden by the options of the stage that the
// settings hold (the table's names; the Python layer has converted them:
// numbers as floats, flags as bools, the layout as its name), the first out
// of range refused.
void options_from(const py::dict& settings, option_stage stage, point_match_options* o)
{
    // The first pass walks the core's table, not the dict, and only stores. A key the table lacks
    // is passed over, a row of the other stage is left to the call for that stage, and an absent
    // name leaves the core's default in place.
    for (int k = 0; k < match_option_count; ++k) {
        const option_row& row = match_option_table[k];
        if (row.stage != stage || !settings.contains(row.name)) continue;
        const py::handle value = settings[row.name];
        if (row.kind == option_kind::layout) {
            // A name the core does not know falls back to automatic rather than raising.
            if (!layout_of_name(value.cast<std::string>().c_str(), &o->match.layout)) o->match.layout = match_layout::automatic;
        } else {
            // store_option takes a double for either remaining kind, so a flag travels as 1.0 or
            // 0.0.
            store_option(row, row.kind == option_kind::flag ? (value.cast<bool>() ? 1.0 : 0.0) : value.cast<double>(), o);
        }
    }
    // The checks wait until every given value is stored, because given_option_holds is handed the
    // whole option set. With several settings out of range, the one named in the error is the
    // first in table order, whatever the order of the dict.
    for (int k = 0; k < match_option_count; ++k) {
        const option_row& row = match_option_table[k];
        if (row.stage == stage && settings.contains(row.name) && !given_option_holds(row, *o))
            fail(std::string(row.name) + " " + row.rule->text + ".");
    }
}

// How Python spells the core's texts (match/match_faults.h).
const key_spelling spelling{false, "", "=False", "matches"};

// Raises a fault's words: MemoryError for memory, else ValueError; scene
// names what the spacing came from.
[[noreturn]] void fail_words(const fault_words& words, const char* scene)
{
    // The string is kept in a local because fail_memory receives only a pointer into it.
    const std::string text = fault_message(words, spelling, scene);
    if (words.memory) fail_memory(text.c_str());
    fail(text);
}

// Returns only for match_fault::none. For stopped it throws error_already_set, which picks up the
// Python exception already pending, so the GIL must be held and the poll must have had its turn
// first.
void fail_match(match_fault fault, const char* scene)
{
    if (fault == match_fault::none) return;
    if (fault == match_fault::stopped) throw py::error_already_set();
    fail_words(match_fault_words(fault), scene);
}

// Declared ahead because run uses it before its definition below.
py::dict result_dict(const match_result& r);

// P and Q: (n, d) float64 in column order (Fortran), or None with DS and
// DM; scene, model: int64 0-based, checked here against nS and nM.
py::dict run(const py::object& P_obj, const py::object& Q_obj, const py::object& DS_obj, const py::object& DM_obj,
             const py::array_t<sample_index, py::array::c_style>& scene,
             const py::array_t<sample_index, py::array::c_style>& model, const py::dict& settings, int threads)
{
    match_input in;
    // These handles live until run returns, and in holds bare pointers into their buffers. A cast
    // may make a converted copy that nothing else owns, so moving a handle into an inner block
    // could leave run_match reading freed memory.
    py::array_t<double, py::array::f_style> P, Q, DS, DM;
    if (!P_obj.is_none()) {
        P = P_obj.cast<py::array_t<double, py::array::f_style>>();
        Q = Q_obj.cast<py::array_t<double, py::array::f_style>>();
        require_array(P, 2, "P");
        require_array(Q, 2, "Q");
        // Checked before in.points is filled, since the one dimension stored there comes from P
        // and is used for Q as well.
        if (P.shape(1) != Q.shape(1)) fail("Q must have as many columns (coordinates) as P.");
        require_magnitudes(P.data(), P.size(), "P");
        require_magnitudes(Q.data(), Q.size(), "Q");
        in.points = {P.data(), Q.data(), P.shape(0), Q.shape(0), static_cast<int>(P.shape(1))};
    }
    if (!DS_obj.is_none()) {
        DS = DS_obj.cast<py::array_t<double, py::array::f_style>>();
        DM = DM_obj.cast<py::array_t<double, py::array::f_style>>();
        // The sample counts now come from the matrices' sides, replacing those of P and Q if
        // points were given too. The test that follows makes both sources agree: P of shape (100,
        // 3) needs a 100-by-100 DS.
        in.points.nS = square_size(DS, "DS");
        in.points.nM = square_size(DM, "DM");
        if (in.points.P != nullptr && (P.shape(0) != DS.shape(0) || Q.shape(0) != DM.shape(0)))
            fail("DS and DM must have one row per sample of P and of Q.");
        in.DS = DS.data();
        in.DM = DM.data();
    }
    require_array(scene, 1, "scene");
    require_array(model, 1, "model");
    if (scene.shape(0) != model.shape(0)) fail("scene and model must have one entry per candidate.");
    const std::int64_t N = scene.shape(0);
    if (N > max_count) fail("matches must hold fewer than 2^31 candidates.");
    // Each index is tested from both sides, as the type is signed. With nS = 5 the valid scene
    // indices are 0 to 4, so a 5 at k = 2 is reported as matches[2, 0] = 5. The message speaks of
    // columns 0 and 1 of matches, though the pairs arrive here as two separate arrays.
    for (std::int64_t k = 0; k < N; ++k) {
        if (scene.data()[k] < 0 || scene.data()[k] >= in.points.nS)
            fail("matches[" + std::to_string(k) + ", 0] = " + std::to_string(scene.data()[k]) +
                 " names no scene sample (0.." + std::to_string(in.points.nS - 1) + ").");
        if (model.data()[k] < 0 || model.data()[k] >= in.points.nM)
            fail("matches[" + std::to_string(k) + ", 1] = " + std::to_string(model.data()[k]) +
                 " names no model sample (0.." + std::to_string(in.points.nM - 1) + ").");
    }
    // Borrowed pointers again: the caller's scene and model arrays must stay alive and unchanged
    // while the core runs without the GIL.
    in.candidates = {scene.data(), model.data(), N};

    point_match_options options;
    options_from(settings, option_stage::match, &options);
    const match_options& o = options.match;

    match_report report;
    report.line = print_now;
    // Filled while the GIL is released, so it holds C++ values only; result_dict turns them into
    // Python objects afterwards.
    match_result r;
    interrupt_poll poll;
    threads = thread_cap(threads);
    match_fault fault;
    {
        // The inner scope ends the release before anything below raises or builds Python objects,
        // both of which need the GIL.
        py::gil_scoped_release release;
        fault = run_match(in, o, &r, threads, poll.get(), report);
    }
    // The poll goes first, so that an interrupt surfaces as its own Python exception before the
    // returned fault is looked at.
    poll.raise_if_stopped();
    fail_match(fault, in.points.P != nullptr ? "P" : "DS");
    return result_dict(r);
}

py::dict timings_dict(const std::vector<named_value>& values)
{
    py::dict d;
    for (const named_value& v : values) d[v.name] = v.value;
    return d;
}

// Shared by run and run_points, which adds to the dict afterwards. Each top-level key is set on
// every path, with None for a pose that was not found, so a reader can index without testing for
// the key.
py::dict result_dict(const match_result& r)
{
    py::dict out;
    out["selected"] = array_of(r.selected);
    out["residuals"] = array_of(r.residuals);
    out["status"] = match_status_name(r.status);
    out["message"] = r.message;
    out["duplicates"] = r.duplicates;
    out["fitness"] = r.fitness;
    out["inlier_rmse"] = r.inlier_rmse;
    out["inlier_distance"] = r.inlier_distance;
    out["selected_share"] = r.selected_share;
    if (r.has_pose) {
        out["R"] = pose_matrix(r.pose);
        out["t"] = pose_translation(r.pose);
    } else {
        out["R"] = py::none();
        out["t"] = py::none();
    }
    out["refined"] = r.refined;
    // Both arms are wrapped in py::object because the conditional operator needs one common type,
    // and an array and None have none.
    out["R_before"] = r.has_pose_before ? py::object(pose_matrix(r.pose_before)) : py::object(py::none());
    out["t_before"] = r.has_pose_before ? py::object(pose_translation(r.pose_before)) : py::object(py::none());
    out["fitness_before"] = r.fitness_before;
    out["inlier_rmse_before"] = r.inlier_rmse_before;
    py::list rivals;
    for (const pose_rival& v : r.rivals) {
        py::dict d;
        d["R"] = pose_matrix(v.pose);
        d["t"] = pose_translation(v.pose);
        d["fitness"] = v.fitness;
        d["inlier_rmse"] = v.inlier_rmse;
        d["matches"] = v.matches;
        rivals.append(d);
    }
    out["rivals"] = rivals;
    py::list groups;
    for (const match_group_result& g : r.groups) {
        py::dict d;
        d["matches"] = array_of(g.matches);
        d["population"] = array_of(g.pop);
        d["payoff"] = g.payoff;
        d["steps"] = static_cast<std::int64_t>(g.iters);
        d["error"] = g.err;
        // A negative start means there is none and becomes None; 0 is a real value and stays 0.
        d["start"] = g.start >= 0 ? py::object(py::int_(g.start)) : py::object(py::none());
        d["R"] = g.has_pose ? py::object(pose_matrix(g.pose)) : py::object(py::none());
        d["t"] = g.has_pose ? py::object(pose_translation(g.pose)) : py::object(py::none());
        d["gathered"] = g.gathered;
        groups.append(d);
    }
    out["groups"] = groups;
    py::dict params;
    params["spacing"] = r.params.spacing;
    params["sigma"] = r.params.sigma;
    params["min_dist"] = r.params.min_dist;
    params["tolerance"] = r.params.tolerance;
    params["layout"] = layout_name(r.params.layout);
    params["threshold"] = r.params.threshold;
    params["max_dist"] = r.params.max_dist;
    params["rigid"] = r.params.rigid;
    out["params"] = params;
    out["timings"] = timings_dict(timing_values(r.timings));
    return out;
}

// Reads element (i, j) at i + j * rows, so the vector must hold at least rows * cols values. With
// rows = 4, element (1, 2) comes from position 9.
template <class T>
py::array_t<T> matrix_of(const std::vector<T>& column_major, py::ssize_t rows, py::ssize_t cols)
{
    py::array_t<T> a({rows, cols});
    auto v = a.template mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < rows; ++i)
        for (py::ssize_t j = 0; j < cols; ++j) v(i, j) = column_major[static_cast<std::size_t>(i + j * rows)];
    return a;
}

// From the points alone: P (nS, 3) and Q (nM, 3) float64 in column order,
// finite (the Python layer checks them); settings as for run, and those
// of the keypoints, descriptors and candidates.
py::dict run_points(const py::array_t<double, py::array::f_style>& P, const py::array_t<double, py::array::f_style>& Q,
                    const py::dict& settings, const py::dict& point_settings, int threads)
{
    require_array(P, 2, "P");
    require_array(Q, 2, "Q");
    if (P.shape(1) != 3 || Q.shape(1) != 3) fail("Matching from the points alone takes 3-D points, (n, 3) arrays.");
    require_magnitudes(P.data(), P.size(), "P");
    require_magnitudes(Q.data(), Q.size(), "Q");
    point_match_options o;
    // Two calls fill the same option set, one per stage. A points option placed in settings, or a
    // match option in point_settings, is skipped by the stage test and has no effect.
    options_from(settings, option_stage::match, &o);
    options_from(point_settings, option_stage::points, &o);
    match_report report;
    report.line = print_now;
    point_match_result r;
    // Says which fault the registration itself met; it is read only when register_points returns
    // point_match_fault::match.
    match_fault inner = match_fault::none;
    interrupt_poll poll;
    threads = thread_cap(threads);
    point_match_fault fault;
    {
        py::gil_scoped_release release;
        fault = register_points(P.data(), P.shape(0), Q.data(), Q.shape(0), o, &r, &inner, threads, poll.get(),
                                report);
    }
    poll.raise_if_stopped();
    if (fault == point_match_fault::stopped) throw py::error_already_set();
    // Should inner be none here, fail_match returns and the next line raises instead, so no fault
    // gets past these checks.
    if (fault == point_match_fault::match) fail_match(inner, "P");
    if (fault != point_match_fault::none) fail_words(point_fault_words(fault), "P");
    // Respelled before result_dict copies the message into the dict.
    r.match.message = spelled(r.match.message.c_str(), spelling);
    py::dict out = result_dict(r.match);
    // The candidates as rows of P and Q (each keypoint's nearest point),
    // and as keypoint numbers.
    const std::size_t N = r.scene.size();
    py::array_t<std::int64_t> rows({static_cast<py::ssize_t>(N), py::ssize_t{2}});
    py::array_t<std::int64_t> keys({static_cast<py::ssize_t>(N), py::ssize_t{2}});
    auto v = rows.mutable_unchecked<2>();
    auto w = keys.mutable_unchecked<2>();
    for (std::size_t k = 0; k < N; ++k) {
        // r.scene and r.model hold keypoint numbers, and the rows tables lead from those to the
        // input points. With scene_rows = {10, 40, 75}, a candidate whose r.scene[k] is 2 gives
        // row 75 of P in rows and 2 in keys.
        v(k, 0) = r.scene_rows[static_cast<std::size_t>(r.scene[k])];
        v(k, 1) = r.model_rows[static_cast<std::size_t>(r.model[k])];
        w(k, 0) = r.scene[k];
        w(k, 1) = r.model[k];
    }
    out["candidates"] = rows;
    py::dict kp;
    const auto mS = static_cast<py::ssize_t>(r.scene_rows.size()), mM = static_cast<py::ssize_t>(r.model_rows.size());
    kp["scene"] = matrix_of(r.scene_keypoints, mS, 3);
    kp["model"] = matrix_of(r.model_keypoints, mM, 3);
    kp["scene_rows"] = array_of(r.scene_rows);
    kp["model_rows"] = array_of(r.model_rows);
    // The same key as in out but another numbering: keypoint numbers here, rows of P and Q there.
    kp["candidates"] = keys;
    kp["voxel"] = r.voxel;
    kp["normal_radius"] = r.normal_radius;
    kp["feature_radius"] = r.feature_radius;
    kp["neighbours"] = r.neighbours;
    kp["turned_over"] = r.turned_over;
    kp["overlap"] = r.overlap;
    out["keypoints"] = kp;
    // Replaces the timings result_dict stored with a set that also takes in those of the point
    // stages.
    out["timings"] = timings_dict(timing_values(r.match.timings, &r.timings));
    return out;
}

// The core's option table, as (name, kind, stage, whole, infinite) rows:
// kind "number", "flag" or "layout"; stage "match" or "points"; whole: a
// count; infinite: ... or math.inf.
py::list option_rows()
{
    py::list rows;
    for (int k = 0; k < match_option_count; ++k) {
        const option_row& row = match_option_table[k];
        const char* kind = row.kind == option_kind::number ? "number" : row.kind == option_kind::flag ? "flag" : "layout";
        const bool number = row.kind == option_kind::number;
        // The && keeps row.rule from being read for flags and layouts, which report False in both
        // columns.
        rows.append(py::make_tuple(row.name, kind, row.stage == option_stage::match ? "match" : "points",
                                   number && row.rule->whole, number && row.rule->infinite));
    }
    return rows;
}

// The first usage rule the call breaks, in Python's words, or None.
py::object usage_fault(bool candidates, bool points, int d, bool DS, bool DM, bool point_options, int rigid)
{
    // Works from flags and the dimension alone, so a call can be judged before any array is
    // converted. The braces fill the fields by position, so their order must follow the struct's.
    const match_usage broken = check_match_usage({candidates, points, d, DS, DM, point_options, rigid});
    if (broken == match_usage::ok) return py::none();
    return py::str(spelled(usage_words(broken).text, spelling));
}

}  // namespace

void bind_registration(py::module_& m)
{
    // Built once, when the module is initialized, as a plain Python list.
    m.attr("match_options") = option_rows();
    m.def("match_usage", &usage_fault, py::arg("candidates"), py::arg("points"), py::arg("d"), py::arg("DS"),
          py::arg("DM"), py::arg("point_options"), py::arg("rigid"),
          "The first usage rule of the registration a call breaks, as a message, or None.");
    // With noconvert, scene and model of another element type are refused instead of being copied.
    // P, Q, DS and DM come in as plain objects so that None can pass; run casts them itself.
    m.def("match", &run, py::arg("P"), py::arg("Q"), py::arg("DS"), py::arg("DM"), py::arg("scene").noconvert(),
          py::arg("model").noconvert(), py::arg("settings"), py::arg("threads"),
          "The registration's core: the package's tavrin.match converts its arguments first.");
    m.def("match_points", &run_points, py::arg("P"), py::arg("Q"), py::arg("settings"), py::arg("point_settings"),
          py::arg("threads"), "The registration from points alone: tavrin.match(P, Q) converts its arguments first.");
}

}  // namespace tavrin_python
