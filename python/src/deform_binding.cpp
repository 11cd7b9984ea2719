// The correspondence between meshes for Python: correspond_meshes and
// map_errors (deform/) on arrays the package's Python layer has converted
// (vertices and faces as Fortran-ordered (n, 3) float64, faces 0-based),
// without the GIL. Options are read by the core's table and checked by its
// rules; the result is a dict of plain values and arrays, which
// tavrin.correspond wraps.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "binding.h"
#include "deform/correspond.h"
#include "deform/map_error.h"
#include "mesh/mesh_options.h"

namespace tavrin_python {
namespace {

using fortran_array = py::array_t<double, py::array::f_style>;
using index_vector = py::array_t<std::int64_t, py::array::c_style>;

// A mesh argument: (n, 3) with the core checking the rest.
mesh_input mesh_of(const fortran_array& V, const fortran_array& F, const char* v_name, const char* f_name)
{
    // The dimension check comes first because shape(1) exists only for a two-dimensional array. An
    // empty (0, 3) array passes here.
    require_array(V, 2, v_name);
    require_array(F, 2, f_name);
    if (V.shape(1) != 3) fail(std::string(v_name) + " must have 3 columns (one vertex per row).");
    if (F.shape(1) != 3) fail(std::string(f_name) + " must have 3 columns (one triangle per row).");
    // The result holds raw pointers into V and F and no reference to them, so both arrays must
    // stay alive for as long as the core works on it. The callers meet this by passing their own
    // arguments.
    return mesh_input{V.data(), V.shape(0), F.data(), F.shape(0)};
}

// Shared by correspond and map_error, with scene telling which of the two meshes the message
// speaks of. It never returns, which is why the switch cases that call it need no break.
[[noreturn]] void fail_mesh(const mesh_report& report, bool scene)
{
    fail(pair_mesh_message(report, 0, scene));
}

// Starts from the core's defaults and overwrites just the options named in settings, so a missing
// key keeps its default. Keys that nothing here looks up are ignored without an error.
correspond_options options_from(const py::dict& settings)
{
    correspond_options o;
    // k serves both as the index into the name table and as the enum value, so the table and the
    // correspond_option enum must keep the same order.
    for (int k = 0; k < correspond_option_count; ++k) {
        const char* name = correspond_option_names[k].python;
        if (settings.contains(name))
            *correspond_option_field(o, static_cast<correspond_option>(k)) = settings[name].cast<double>();
    }
    // Checked once after the loop, so the rules see the full set of numeric options, defaults
    // included. The bad option's enum value leads back to its Python name for the message.
    const correspond_option bad = check_correspond_options(o);
    if (bad != correspond_option::none)
        fail(std::string(correspond_option_names[static_cast<int>(bad)].python) + " " + correspond_option_rule(bad) + ".");
    // The kind is text rather than a number, so it stays outside the table loop and has its own
    // parser and message.
    if (settings.contains("kind")) {
        const std::string kind = settings["kind"].cast<std::string>();
        if (!parse_signature_kind(kind, &o.kind)) fail(signature_kind_message);
    }
    if (settings.contains("verbose")) o.verbose = settings["verbose"].cast<bool>();
    return o;
}

// (n, 3) rows from n triples (row k at 3 k).
py::array_t<double> rows_of(const std::vector<double>& v)
{
    // With six values n is 2, and v[4] lands in row 1, column 1, since 3 * 1 + 1 = 4. The division
    // drops an incomplete last triple, and an empty vector gives a (0, 3) array.
    const py::ssize_t n = static_cast<py::ssize_t>(v.size() / 3);
    py::array_t<double> out({n, static_cast<py::ssize_t>(3)});
    auto o = out.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < n; ++k)
        for (py::ssize_t c = 0; c < 3; ++c) o(k, c) = v[static_cast<std::size_t>(3 * k + c)];
    return out;
}

// (K, 2) rows (a[k], b[k]).
py::array_t<std::int64_t> pairs_of(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b)
{
    // The row count comes from a alone, so b must hold at least as many entries.
    py::array_t<std::int64_t> out({static_cast<py::ssize_t>(a.size()), static_cast<py::ssize_t>(2)});
    auto o = out.mutable_unchecked<2>();
    for (std::size_t k = 0; k < a.size(); ++k) {
        o(static_cast<py::ssize_t>(k), 0) = a[k];
        o(static_cast<py::ssize_t>(k), 1) = b[k];
    }
    return out;
}

// Writes one map under seven keys, each led by prefix, so that the best map and its rival can
// share one dict without overwriting each other. The joined key is a temporary that lives to the
// end of its statement, long enough for c_str().
void put_map(py::dict& d, const correspond_map& m, const std::string& prefix)
{
    d[(prefix + "matches").c_str()] = pairs_of(m.scene, m.model);
    // Uses the same model side as "matches", so row k of both arrays speaks of the same match and
    // differs only in the scene column.
    d[(prefix + "sample_matches").c_str()] = pairs_of(m.sample_scene, m.model);
    d[(prefix + "map").c_str()] = array_of(m.map);
    d[(prefix + "cost").c_str()] = array_of(m.cost);
    d[(prefix + "map_face").c_str()] = array_of(m.face);
    d[(prefix + "map_weights").c_str()] = rows_of(m.weights);
    d[(prefix + "map_points").c_str()] = rows_of(m.points);
}

// Builds Python objects throughout, so it must run with the GIL held; correspond calls it after
// the released block has ended.
py::dict result_dict(const correspond_result& r)
{
    py::dict d;
    d["status"] = match_status_name(r.status);
    d["message"] = r.message;
    put_map(d, r.best, "");
    put_map(d, r.rival, "rival_");
    d["scene_samples"] = array_of(r.scene_samples);
    d["model_samples"] = array_of(r.model_samples);
    std::vector<std::int64_t> cs, cm;
    // The candidates are stored as positions in the sample lists and are translated here. With
    // scene_samples {5, 9, 14}, a candidate_scene entry of 2 becomes 14.
    for (std::size_t k = 0; k < r.candidate_scene.size(); ++k) {
        cs.push_back(r.scene_samples[static_cast<std::size_t>(r.candidate_scene[k])]);
        cm.push_back(r.model_samples[static_cast<std::size_t>(r.candidate_model[k])]);
    }
    d["candidates"] = pairs_of(cs, cm);
    py::list groups;
    for (const correspond_group& g : r.groups) {
        py::dict e;
        e["matches"] = array_of(g.matches);
        e["payoff"] = g.payoff;
        e["iters"] = g.iters;
        e["map"] = g.map;
        groups.append(e);
    }
    d["groups"] = groups;
    py::dict params;
    params["spacing"] = r.spacing;
    params["sigma"] = r.sigma;
    params["min_dist"] = r.min_dist;
    params["scene_area"] = r.scene_area;
    d["params"] = params;
    const correspond_timings& t = r.timings;
    py::dict timings;
    timings["checks"] = t.checks;
    timings["samples"] = t.samples;
    timings["signatures"] = t.signatures;
    timings["candidates"] = t.candidates;
    timings["groups"] = t.groups;
    timings["map"] = t.map;
    timings["total"] = t.total;
    d["timings"] = timings;
    return d;
}

// Arguments and options are checked first, while the GIL is held and errors can be raised. The
// core then reports through fault, and the switch turns that into an exception only once the GIL
// is back.
py::dict correspond(const fortran_array& VS, const fortran_array& FS, const fortran_array& VM, const fortran_array& FM,
                    const py::dict& settings, int threads)
{
    const mesh_input scene = mesh_of(VS, FS, "VS", "FS");
    const mesh_input model = mesh_of(VM, FM, "VM", "FM");
    const correspond_options o = options_from(settings);
    threads = thread_cap(threads);
    correspond_result r;
    mesh_report mesh;
    interrupt_poll poll;
    correspond_fault fault;
    {
        // No Python object may be touched until this block ends. The line callback is called from
        // inside it, so it cannot count on the GIL being held.
        py::gil_scoped_release release;
        match_report report;
        report.line = print_now;
        fault = correspond_meshes(scene, model, 0, o, &r, &mesh, threads, poll.get(), report);
    }
    switch (fault) {
    case correspond_fault::none: break;
    case correspond_fault::scene_mesh: fail_mesh(mesh, true);
    case correspond_fault::model_mesh: fail_mesh(mesh, false);
    case correspond_fault::out_of_memory: fail_memory("out of memory: the correspondence's payoff does not fit.");
    case correspond_fault::stopped: poll.raise_if_stopped(); break;
    default: fail(correspond_fault_message(fault, "eigenpairs"));
    }
    // Reached with the fault none, when r is completely filled.
    return result_dict(r);
}

// Checks both index arrays entry by entry before the core sees them, then lets the core write its
// errors straight into the array that is returned, one per entry of map.
py::array_t<double> map_error(const fortran_array& VS, const fortran_array& FS, const index_vector& map,
                              const index_vector& truth, int threads)
{
    threads = thread_cap(threads);
    const mesh_input scene = mesh_of(VS, FS, "VS", "FS");
    require_array(map, 1, "map");
    require_array(truth, 1, "truth");
    if (map.size() != truth.size()) fail("truth must hold as many vertices as map.");
    // One loop checks both arrays, and comparing addresses picks the name for the message. With
    // 100 vertices the entries 0 to 99 pass, while -1 or 100 fails with its position and value.
    for (const index_vector* a : {&map, &truth}) {
        const char* name = a == &map ? "map" : "truth";
        for (py::ssize_t k = 0; k < a->size(); ++k) {
            const std::int64_t v = a->data()[k];
            if (v < 0 || v >= scene.nV) {
                fail(std::string(name) + "[" + std::to_string(k) + "] = " + std::to_string(v) +
                     " names no vertex of VS (0.." + std::to_string(scene.nV - 1) + ").");
            }
        }
    }
    // The array starts uninitialized, so its contents mean something only after the core has
    // finished without a fault.
    py::array_t<double> out(map.size());
    mesh_report mesh;
    interrupt_poll poll;
    map_error_fault fault;
    {
        py::gil_scoped_release release;
        fault = map_errors(scene, 0, map.data(), truth.data(), map.size(), out.mutable_data(), &mesh, threads,
                           poll.get());
    }
    switch (fault) {
    case map_error_fault::none: break;
    case map_error_fault::scene_mesh: fail_mesh(mesh, true);
    case map_error_fault::factorization: fail(correspond_fault_message(correspond_fault::factorization, ""));
    case map_error_fault::out_of_memory: fail_memory("out of memory: the scene's geodesics do not fit.");
    case map_error_fault::stopped: poll.raise_if_stopped(); break;
    }
    return out;
}

}  // namespace

// The arrays are bound without noconvert, so pybind11 may pass a converted copy. That copy lives
// until the call returns, which keeps the raw pointers taken from it valid.
void bind_deform(py::module_& m)
{
    m.def("correspond", &correspond, py::arg("VS"), py::arg("FS"), py::arg("VM"), py::arg("FM"), py::arg("settings"),
          py::arg("threads"));
    m.def("map_error", &map_error, py::arg("VS"), py::arg("FS"), py::arg("map"), py::arg("truth"), py::arg("threads"));
}

}  // namespace tavrin_python
