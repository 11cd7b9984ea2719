// The registration for Python: run_match (match/registration.h) on arrays
// the package's Python layer has converted, without the GIL. Returns a
// dict of plain values and arrays, which tavrin.match wraps.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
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

    // The core's defaults, overridden by the options given.
    match_options o;
    auto number = [&settings](const char* name, double& value) {
        if (settings.contains(name)) value = settings[name].cast<double>();
    };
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

    std::vector<std::string> lines;
    match_report report;
    report.line = [](void* context, const char* text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    };
    report.context = &lines;
    match_result r;
    interrupt_poll poll;
    threads = thread_cap(threads);
    match_fault fault;
    {
        py::gil_scoped_release release;
        fault = run_match(in, o, &r, threads, poll.get(), report);
    }
    poll.raise_if_stopped();
    switch (fault) {
    case match_fault::none: break;
    case match_fault::no_spread_few:
        fail("The scale cannot be derived from fewer than two scene samples: give spacing (or sigma, min_dist "
             "and tolerance).");
    case match_fault::no_spread_same:
        fail("The scene samples all lie at one place, so no spacing follows from them: give spacing.");
    case match_fault::no_points: fail("A rigid match needs the points P and Q.");
    case match_fault::pose_dimension:
        fail("A rigid match takes points of 2 or 3 coordinates: give rigid=False for others.");
    case match_fault::non_finite:
        fail("The payoff of a group is NaN or Inf: the distances hold NaN or Inf values.");
    case match_fault::out_of_memory: fail_memory("out of memory: the registration's payoff does not fit.");
    case match_fault::stopped: throw py::error_already_set();
    }

    py::dict out;
    out["selected"] = array_of(r.selected);
    out["residuals"] = array_of(r.residuals);
    out["status"] = match_status_name(r.status);
    out["message"] = r.message;
    out["duplicates"] = r.duplicates;
    out["fitness"] = r.fitness;
    out["inlier_rmse"] = r.inlier_rmse;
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
    py::list printed;
    for (const std::string& line : lines) printed.append(line);
    out["lines"] = printed;
    return out;
}

}  // namespace

void bind_registration(py::module_& m)
{
    m.def("match", &run, py::arg("P"), py::arg("Q"), py::arg("DS"), py::arg("DM"), py::arg("scene").noconvert(),
          py::arg("model").noconvert(), py::arg("settings"), py::arg("threads"),
          "The registration's core: the package's tavrin.match converts its arguments first.");
}

}  // namespace tavrin_python
