// Group extraction for Python (match/groups.h): the dense path on a
// C-ordered S (row j is the core's column j) or the sparse path on a
// checked layout, without the GIL; verbose lines are printed as they come.
// Returns (groups, stop, remaining, time_solver, time_total), each group
// (matches, population, payoff, steps, error, start or None), 0-based.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "layout.h"
#include "match/groups.h"
#include "match/match_options.h"

namespace tavrin_python {
namespace {

// The settings as the Python layer converted them (max_iters 0: the
// core's own cap), the first out of range refused with its rule
// (match/match_options.h).
group_options options_of(double max_groups, double min_size, double starts, double toll, double max_iters,
                         bool verbose)
{
    // Fills the core's struct and has check_group_options judge it, so the range rules stay in the
    // core and a returned struct has passed them.
    group_options o;
    o.max_groups = max_groups;
    o.min_size = min_size;
    o.starts = starts;
    o.toll = toll;
    o.max_iters = max_iters;
    o.verbose = verbose;
    const group_fault bad = check_group_options(o);
    if (bad != group_fault::none) {
        // The fault codes of the options start at 1 in the order of the table's rows, so code 1
        // names row 0 and code 3 row 2. Reordering either side alone would blame the wrong option.
        const group_option_row& row = group_option_table[static_cast<int>(bad) - 1];
        fail(std::string(row.name) + " " + row.rule->text + ".");
    }
    return o;
}

// The core's defaults, by name: whole numbers as ints.
py::dict group_defaults()
{
    // A default-constructed group_options already holds the core's defaults, and walking the table
    // reads each one through its member pointer, so a new table row shows up here by itself.
    const group_options o;
    py::dict d;
    for (int k = 0; k < group_option_count; ++k) {
        const group_option_row& row = group_option_table[k];
        const double v = o.*row.field;
        // A whole-number option whose default is 5.0 becomes the int 5. The floor test leaves a
        // fractional default a float, and NaN too, since NaN never equals its own floor.
        if (row.rule->whole && v == std::floor(v)) d[row.name] = static_cast<std::int64_t>(v);
        else d[row.name] = v;
    }
    return d;
}

// The (N, 2) int64 (scene, model) pairs, or none.
group_candidates candidates_of(const py::object& given, std::int32_t n, std::vector<std::int64_t>& scene,
                               std::vector<std::int64_t>& model)
{
    if (given.is_none()) return {nullptr, nullptr};
    // The c_style cast yields a contiguous array, copied if need be, which the flat indexing below
    // relies on.
    const auto c = given.cast<py::array_t<std::int64_t, py::array::c_style>>();
    require_array(c, 2, "candidates");
    if (c.shape(0) != n || c.shape(1) != 2) fail("candidates must have shape (N, 2).");
    const std::int64_t* data = c.data();
    for (std::int32_t k = 0; k < n; ++k) {
        // Row k lies at 2k and 2k + 1, so pair 3 is data[6] and data[7]. The values are copied
        // because c is local to this function.
        scene.push_back(data[2 * k]);
        model.push_back(data[2 * k + 1]);
    }
    // The result only points into the caller's vectors, which must stay alive and unchanged until
    // the extraction ends.
    return {scene.data(), model.data()};
}

// The core calls this while extract has released the GIL, so it must be taken again before
// Python's print is used.
void print_line(void*, const char* text)
{
    py::gil_scoped_acquire gil;
    py::print(std::string("groups: ") + text);
}

// Builds Python objects throughout, so it must run with the GIL held, after extract's release
// block has closed.
py::tuple result_of(const group_extraction& e)
{
    py::list groups;
    for (const group_found& g : e.groups) {
        py::array_t<std::int64_t> matches(static_cast<py::ssize_t>(g.matches.size()));
        py::array_t<double> pop(static_cast<py::ssize_t>(g.pop.size()));
        // One index serves both arrays, so g.pop must be as long as g.matches.
        for (std::size_t k = 0; k < g.matches.size(); ++k) {
            matches.mutable_data()[k] = g.matches[k];
            pop.mutable_data()[k] = g.pop[k];
        }
        groups.append(py::make_tuple(matches, pop, g.payoff, static_cast<std::int64_t>(g.iters), g.err,
                                     g.start >= 0 ? py::object(py::int_(g.start)) : py::object(py::none())));
    }
    py::array_t<std::int64_t> remaining(static_cast<py::ssize_t>(e.remaining.size()));
    for (std::size_t k = 0; k < e.remaining.size(); ++k) remaining.mutable_data()[k] = e.remaining[k];
    const char* stop = e.stop == group_stop::max_groups ? "max_groups"
                       : e.stop == group_stop::min_size ? "min_size" : "empty";
    return py::make_tuple(groups, stop, remaining, e.time_solver, e.time_total);
}

// Returns only for none. The options were checked before the run, so the default branch is left to
// blame the layout.
void raise_fault(group_fault fault)
{
    switch (fault) {
    case group_fault::none: return;
    case group_fault::non_finite:
        fail("The payoff of a group is NaN or Inf: S holds NaN or Inf entries among its matches.");
    default: fail("layout must be a checked tavrin layout.");
    }
}

// Shared by both entry points: run does the extraction without the GIL, and its outcome is turned
// into an exception or a result once the GIL is back.
template <class Run>
py::tuple extract(Run&& run)
{
    group_extraction e;
    interrupt_poll poll;
    group_fault fault;
    {
        py::gil_scoped_release release;
        try {
            fault = run(&e, poll.get());
        } catch (const std::bad_alloc&) {
            fail_memory("out of memory: the groups' work space does not fit.");
        }
    }
    // The stop is looked at first, so an interrupted run raises its interrupt and never hands out
    // a partial extraction or a fault.
    poll.raise_if_stopped();
    raise_fault(fault);
    return result_of(e);
}

py::tuple groups_dense(const py::array_t<double, py::array::c_style>& S, const py::object& candidates,
                       double max_groups, double min_size, double starts, double toll, double max_iters,
                       bool verbose)
{
    const std::int32_t n = square_size(S, "S");
    const group_options o = options_of(max_groups, min_size, starts, toll, max_iters, verbose);
    // Declared here because c points into them and the lambda uses c during the run. Without
    // candidates they stay empty and c holds null pointers.
    std::vector<std::int64_t> scene, model;
    const group_candidates c = candidates_of(candidates, n, scene, model);
    const group_report report{print_line, nullptr, nullptr};
    return extract([&](group_extraction* e, stop_poll* poll) {
        return extract_dense_groups(const_cast<double*>(S.data()), false, n, c, o, report, poll, e);
    });
}

py::tuple groups_sparse(const std::shared_ptr<owned_layout>& layout, const py::object& candidates,
                        double max_groups, double min_size, double starts, double toll, double max_iters,
                        bool verbose)
{
    // pybind11 turns a Python None into an empty pointer, which must be refused before layout->n
    // is read below.
    if (!layout) fail("layout must be a tavrin layout.");
    const group_options o = options_of(max_groups, min_size, starts, toll, max_iters, verbose);
    std::vector<std::int64_t> scene, model;
    const group_candidates c = candidates_of(candidates, layout->n, scene, model);
    const group_report report{print_line, nullptr, nullptr};
    return extract([&](group_extraction* e, stop_poll* poll) {
        return extract_sparse_groups(layout->rows.data(), layout->cols.data(), layout->vals.data(),
                                     layout->lookup.data(), layout->n, layout->nnz(), c, o, report, poll, e);
    });
}

}  // namespace

void bind_groups(py::module_& m)
{
    // Evaluated once when the module is set up, so Python sees a plain dict and not a function.
    m.attr("group_defaults") = group_defaults();
    // noconvert makes an S of another type or order an error instead of a silent full copy.
    m.def("groups_dense", &groups_dense, py::arg("S").noconvert(), py::arg("candidates"), py::arg("max_groups"),
          py::arg("min_size"), py::arg("starts"), py::arg("toll"), py::arg("max_iters"), py::arg("verbose"),
          "Groups of a C-ordered float64 S: (groups, stop, remaining, time_solver, time_total).");
    m.def("groups_sparse", &groups_sparse, py::arg("layout"), py::arg("candidates"), py::arg("max_groups"),
          py::arg("min_size"), py::arg("starts"), py::arg("toll"), py::arg("max_iters"), py::arg("verbose"),
          "Groups of a checked layout: (groups, stop, remaining, time_solver, time_total).");
}

}  // namespace tavrin_python
