// The two solvers for Python: each returns (population, steps, error[,
// energy], outcome) and runs without the GIL, so that threads solve in
// parallel. outcome is what the run says (dynamics/run_outcome.h), for
// the package's warnings: "meaningful", "non_finite" or "zero_payoff".
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "binding.h"
#include "dense/dense_dynamics.h"
#include "dynamics/run_outcome.h"
#include "layout.h"
#include "sparse/sparse_dynamics.h"

namespace tavrin_python {
namespace {

const char* outcome_name(run_outcome outcome)
{
    switch (outcome) {
    case run_outcome::non_finite:
        return "non_finite";
    case run_outcome::zero_payoff:
        return "zero_payoff";
    case run_outcome::meaningful:
        break;
    }
    return "meaningful";
}

std::int32_t step_cap(std::int64_t max_iters)
{
    if (max_iters < 0 || max_iters > max_count) fail("max_iters must lie between 0 and 2^31-1.");
    return static_cast<std::int32_t>(max_iters);
}

// The dense solver on a row-major A: "row i" of the core is row i of A.
py::tuple run_dense(const py::array_t<double, py::array::c_style>& A,
                    const py::array_t<double, py::array::c_style>& x, double toll, std::int64_t max_iters)
{
    const std::int32_t n = square_size(A, "A");
    require_array(x, 1, "x");
    if (x.shape(0) != n) {
        fail("x must have one entry per row of A (" + std::to_string(n) + "), not " +
             std::to_string(x.shape(0)) + ".");
    }
    const std::int32_t cap = step_cap(max_iters);
    // The solver works on the output array itself, which nothing else
    // references yet.
    py::array_t<double> population(static_cast<py::ssize_t>(n));
    double* pop = population.mutable_data();
    if (n > 0) std::memcpy(pop, x.data(), sizeof(double) * static_cast<std::size_t>(n));
    double iters = 0.0;
    double err = 0.0;
    interrupt_poll poll;
    run_outcome outcome;
    {
        py::gil_scoped_release release;
        const bool unnormalizable = no_positive_share(x.data(), n);
        run_dense_dynamics(A.data(), pop, n, toll, cap, &iters, &err, poll.get());
        outcome = classify_run(cap, iters, err, n, unnormalizable, A.data(),
                               static_cast<std::int64_t>(n) * static_cast<std::int64_t>(n));
    }
    poll.raise_if_stopped();
    return py::make_tuple(population, static_cast<std::int64_t>(iters), err, outcome_name(outcome));
}

// The sparse solver from vertex start of a checked layout, its steps split
// over at most `threads` on a large layout.
py::tuple run_sparse(const std::shared_ptr<owned_layout>& layout, std::int64_t start, double toll,
                     std::int64_t max_iters, int threads)
{
    threads = thread_cap(threads);
    if (!layout) fail("layout must be a tavrin layout.");
    const std::int32_t n = layout->n;
    if (start < 0 || start >= n) {
        fail("start must lie between 0 and n-1 (n = " + std::to_string(n) + "), not " + std::to_string(start) +
             ".");
    }
    const std::int32_t cap = step_cap(max_iters);
    py::array_t<double> population(static_cast<py::ssize_t>(n));
    double* x = population.mutable_data();
    double iters = 0.0;
    double err = 0.0;
    double energy = 0.0;  // kept when no selection pass runs
    interrupt_poll poll;
    run_outcome outcome;
    {
        py::gil_scoped_release release;
        for (std::int32_t i = 0; i < n; ++i) x[i] = i == start ? 1.0 : 0.0;
        run_sparse_dynamics(layout->rows.data(), layout->cols.data(), layout->vals.data(),
                            layout->lookup.data(), static_cast<std::int32_t>(start), x, n, layout->nnz(),
                            toll, cap, &iters, &err, &energy, threads, poll.get());
        outcome = classify_run(cap, iters, err, n, false, layout->vals.data(), layout->nnz());
    }
    poll.raise_if_stopped();
    return py::make_tuple(population, static_cast<std::int64_t>(iters), err, energy, outcome_name(outcome));
}

}  // namespace

void bind_dynamics(py::module_& m)
{
    m.def("run_dense", &run_dense, py::arg("A").noconvert(), py::arg("x").noconvert(), py::arg("toll"),
          py::arg("max_iters"),
          "Dense dynamics on a C-ordered float64 A from x: (population, steps, error, outcome).");
    m.def("run_sparse", &run_sparse, py::arg("layout"), py::arg("start"), py::arg("toll"), py::arg("max_iters"),
          py::arg("threads") = 1,
          "Sparse dynamics on a checked layout from vertex start: (population, steps, error, energy, outcome).");
    m.def(
        "no_positive_share",
        [](const py::array_t<double, py::array::c_style>& x) {
            require_array(x, 1, "x");
            if (x.shape(0) > max_count) fail("x must have fewer than 2^31 entries.");
            return no_positive_share(x.data(), static_cast<std::int32_t>(x.shape(0)));
        },
        py::arg("x").noconvert(), "True when none of the float64 shares x is positive (and x is not empty).");
}

}  // namespace tavrin_python
