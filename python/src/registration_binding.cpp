// The registration for Python: run_match (match/registration.h) on arrays
// the package's Python layer has converted, without the GIL. Returns a
// dict of plain values and arrays, which tavrin.match wraps.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
#include "match/point_registration.h"
#include "match/registration.h"

namespace tavrin_python {
namespace {

py::array_t<double> pose_matrix(const rigid_pose& pose)
{
    const int d = pose.d;
    py::array_t<double> R({static_cast<py::ssize_t>(d), static_cast<py::ssize_t>(d)});
    auto r = R.mutable_unchecked<2>();
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) r(i, j) = pose.R[i + j * d];
    return R;
}

py::array_t<double> pose_translation(const rigid_pose& pose)
{
    py::array_t<double> t(static_cast<py::ssize_t>(pose.d));
    for (int i = 0; i < pose.d; ++i) t.mutable_data()[i] = pose.t[i];
    return t;
}

template <class T>
py::array_t<T> array_of(const std::vector<T>& v)
{
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a.mutable_data()[i] = v[i];
    return a;
}

const char* layout_name(match_layout layout) { return layout == match_layout::sparse ? "sparse" : "dense"; }

// value, overridden by settings[name] where the settings hold it.
void take_number(const py::dict& settings, const char* name, double& value)
{
    if (settings.contains(name)) value = settings[name].cast<double>();
}

// The core's defaults, overridden by the options given.
match_options options_from(const py::dict& settings)
{
    match_options o;
    auto number = [&settings](const char* name, double& value) { take_number(settings, name, value); };
    number("spacing", o.spacing);
    number("sigma", o.sigma);
    number("min_dist", o.min_dist);
    number("tolerance", o.tolerance);
    number("max_groups", o.max_groups);
    number("min_size", o.min_size);
    number("starts", o.starts);
    number("toll", o.toll);
    number("max_iters", o.max_iters);
    number("dense_limit", o.dense_limit);
    number("threshold", o.threshold);
    number("max_dist", o.max_dist);
    if (settings.contains("rigid")) o.rigid = settings["rigid"].cast<bool>() ? 1 : 0;
    if (settings.contains("verbose")) o.verbose = settings["verbose"].cast<bool>();
    if (settings.contains("layout")) {
        const std::string layout = settings["layout"].cast<std::string>();
        o.layout = layout == "dense" ? match_layout::dense
                   : layout == "sparse" ? match_layout::sparse
                                        : match_layout::automatic;
    }
    const match_option bad = check_match_options(o);
    if (bad != match_option::none) {
        const char* names[] = {"spacing", "sigma", "min_dist", "tolerance", "max_groups", "min_size",
                               "starts", "toll", "max_iters", "dense_limit", "threshold", "max_dist"};
        fail(std::string(names[static_cast<int>(bad)]) + " " + match_option_rule(bad) + ".");
    }

    return o;
}

// Lines printed as the core reports them, on the calling thread (which
// takes the GIL back for them), so that long stages show their progress.
void print_now(void*, const char* text)
{
    py::gil_scoped_acquire hold;
    py::print(text, py::arg("flush") = true);
}

// The registration's faults as exceptions; `scene` names what the spacing
// came from.
void fail_match(match_fault fault, const char* scene)
{
    switch (fault) {
    case match_fault::none: return;
    case match_fault::no_spread_few:
        fail("The scale cannot be derived from fewer than two scene samples: give spacing (or sigma, min_dist "
             "and tolerance).");
    case match_fault::no_spread_same:
        fail("The scene samples all lie at one place, so no spacing follows from them: give spacing.");
    case match_fault::no_points: fail("A rigid match needs the points P and Q.");
    case match_fault::pose_dimension:
        fail("A rigid match takes points of 2 or 3 coordinates: give rigid=False for others.");
    case match_fault::out_of_range: fail(std::string(scene) + " " + magnitude_rule + ".");
    case match_fault::non_finite:
        fail("The payoff of a group is NaN or Inf: the distances hold NaN or Inf values.");
    case match_fault::out_of_memory: fail_memory("out of memory: the registration's payoff does not fit.");
    case match_fault::stopped: throw py::error_already_set();
    }
}

py::dict result_dict(const match_result& r);

// P and Q: (n, d) float64 in column order (Fortran), or None with DS and
// DM; scene, model: int32 0-based, checked here against nS and nM.
py::dict run(const py::object& P_obj, const py::object& Q_obj, const py::object& DS_obj, const py::object& DM_obj,
             const py::array_t<std::int32_t, py::array::c_style>& scene,
             const py::array_t<std::int32_t, py::array::c_style>& model, const py::dict& settings, int threads)
{
    match_input in;
    py::array_t<double, py::array::f_style> P, Q, DS, DM;
    if (!P_obj.is_none()) {
        P = P_obj.cast<py::array_t<double, py::array::f_style>>();
        Q = Q_obj.cast<py::array_t<double, py::array::f_style>>();
        require_array(P, 2, "P");
        require_array(Q, 2, "Q");
        if (P.shape(1) != Q.shape(1)) fail("Q must have as many columns (coordinates) as P.");
        require_magnitudes(P.data(), P.size(), "P");
        require_magnitudes(Q.data(), Q.size(), "Q");
        in.P = P.data();
        in.Q = Q.data();
        in.nS = P.shape(0);
        in.nM = Q.shape(0);
        in.d = static_cast<int>(P.shape(1));
    }
    if (!DS_obj.is_none()) {
        DS = DS_obj.cast<py::array_t<double, py::array::f_style>>();
        DM = DM_obj.cast<py::array_t<double, py::array::f_style>>();
        in.nS = square_size(DS, "DS");
        in.nM = square_size(DM, "DM");
        if (in.P != nullptr && (P.shape(0) != DS.shape(0) || Q.shape(0) != DM.shape(0)))
            fail("DS and DM must have one row per sample of P and of Q.");
        in.DS = DS.data();
        in.DM = DM.data();
    }
    require_array(scene, 1, "scene");
    require_array(model, 1, "model");
    if (scene.shape(0) != model.shape(0)) fail("scene and model must have one entry per candidate.");
    in.N = scene.shape(0);
    if (in.N > max_count) fail("matches must hold fewer than 2^31 candidates.");
    for (std::int64_t k = 0; k < in.N; ++k) {
        if (scene.data()[k] < 0 || scene.data()[k] >= in.nS)
            fail("matches[" + std::to_string(k) + ", 0] = " + std::to_string(scene.data()[k]) +
                 " names no scene sample (0.." + std::to_string(in.nS - 1) + ").");
        if (model.data()[k] < 0 || model.data()[k] >= in.nM)
            fail("matches[" + std::to_string(k) + ", 1] = " + std::to_string(model.data()[k]) +
                 " names no model sample (0.." + std::to_string(in.nM - 1) + ").");
    }
    in.scene = scene.data();
    in.model = model.data();

    const match_options o = options_from(settings);

    match_report report;
    report.line = print_now;
    match_result r;
    interrupt_poll poll;
    threads = thread_cap(threads);
    match_fault fault;
    {
        py::gil_scoped_release release;
        fault = run_match(in, o, &r, threads, poll.get(), report);
    }
    poll.raise_if_stopped();
    fail_match(fault, in.P != nullptr ? "P" : "DS");
    return result_dict(r);
}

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
    py::list groups;
    for (const match_group_result& g : r.groups) {
        py::dict d;
        d["matches"] = array_of(g.matches);
        d["population"] = array_of(g.pop);
        d["payoff"] = g.payoff;
        d["steps"] = static_cast<std::int64_t>(g.iters);
        d["error"] = g.err;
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
    py::dict timings;
    timings["prepare"] = r.timings.prepare;
    timings["distances"] = r.timings.distances;
    timings["payoff"] = r.timings.payoff;
    timings["solver"] = r.timings.solver;
    timings["groups"] = r.timings.groups;
    timings["pose"] = r.timings.pose;
    timings["total"] = r.timings.total;
    out["timings"] = timings;
    return out;
}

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
    o.match = options_from(settings);
    auto number = [&point_settings](const char* name, double& value) { take_number(point_settings, name, value); };
    number("voxel", o.voxel);
    number("keypoints", o.keypoints);
    number("normal_radius", o.normal_radius);
    number("feature_radius", o.feature_radius);
    number("neighbours", o.neighbours);
    number("ratio", o.ratio);
    if (point_settings.contains("mutual")) o.mutual = point_settings["mutual"].cast<bool>();
    const point_match_option bad = check_point_match_options(o);
    if (bad != point_match_option::none) {
        const char* names[] = {"voxel", "keypoints", "normal_radius", "feature_radius", "neighbours", "ratio"};
        fail(std::string(names[static_cast<int>(bad)]) + " " + point_match_option_rule(bad) + ".");
    }
    match_report report;
    report.line = print_now;
    point_match_result r;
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
    switch (fault) {
    case point_match_fault::none: break;
    case point_match_fault::too_few:
        fail("Matching from the points alone needs at least two scene points and one model point.");
    case point_match_fault::no_spread:
        fail("The scene points all lie at one place, so no scale follows from them: give voxel.");
    case point_match_fault::out_of_range: fail(std::string("P ") + magnitude_rule + ".");
    case point_match_fault::too_many:
        fail_memory("The keypoints' candidates pass 2^31: give a larger voxel or fewer neighbours.");
    case point_match_fault::out_of_memory:
        fail_memory("out of memory: the registration from points does not fit.");
    case point_match_fault::stopped: throw py::error_already_set();
    case point_match_fault::match: fail_match(inner, "P");
    }
    py::dict out = result_dict(r.match);
    // The candidates as rows of P and Q (each keypoint's nearest point),
    // and as keypoint numbers.
    const std::size_t N = r.scene.size();
    py::array_t<std::int64_t> rows({static_cast<py::ssize_t>(N), py::ssize_t{2}});
    py::array_t<std::int64_t> keys({static_cast<py::ssize_t>(N), py::ssize_t{2}});
    auto v = rows.mutable_unchecked<2>();
    auto w = keys.mutable_unchecked<2>();
    for (std::size_t k = 0; k < N; ++k) {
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
    kp["candidates"] = keys;
    kp["voxel"] = r.voxel;
    kp["normal_radius"] = r.normal_radius;
    kp["feature_radius"] = r.feature_radius;
    kp["neighbours"] = r.neighbours;
    kp["turned_over"] = r.turned_over;
    kp["overlap"] = r.overlap;
    out["keypoints"] = kp;
    py::dict timings;
    timings["keypoints"] = r.timings.keypoints;
    timings["normals"] = r.timings.normals;
    timings["features"] = r.timings.features;
    timings["candidates"] = r.timings.candidates;
    for (auto item : out["timings"].cast<py::dict>())
        if (item.first.cast<std::string>() != "total") timings[item.first] = item.second;
    timings["total"] = r.timings.total;
    out["timings"] = timings;
    return out;
}

}  // namespace

void bind_registration(py::module_& m)
{
    m.def("match", &run, py::arg("P"), py::arg("Q"), py::arg("DS"), py::arg("DM"), py::arg("scene").noconvert(),
          py::arg("model").noconvert(), py::arg("settings"), py::arg("threads"),
          "The registration's core: the package's tavrin.match converts its arguments first.");
    m.def("match_points", &run_points, py::arg("P"), py::arg("Q"), py::arg("settings"), py::arg("point_settings"),
          py::arg("threads"), "The registration from points alone: tavrin.match(P, Q) converts its arguments first.");
}

}  // namespace tavrin_python
