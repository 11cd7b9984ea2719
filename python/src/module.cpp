// tavrin._core: the compiled part of the Python package, over the C++ cores.
// The package's Python layer (tavrin/*.py) converts arguments and documents
// the interface; these functions are its private back end.
#include <stdexcept>

#include "binding.h"

namespace py = pybind11;

PYBIND11_MODULE(_core, m)
{
    m.doc() = "Compiled back end of the tavrin package (use the functions of tavrin itself).";
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const tavrin_python::out_of_memory& e) {
            PyErr_SetString(PyExc_MemoryError, e.what());
        } catch (const std::length_error&) {
            // A container asked for more than any memory holds.
            PyErr_SetString(PyExc_MemoryError, "out of memory: the call asked for a block beyond any memory.");
        }
    });
    m.def(
        "_limit_allocations",
        [](std::uint64_t bytes) { return tavrin_python::allocation_limit.exchange(bytes); }, py::arg("bytes"),
        "Test hook: the most bytes one of the module's own blocks may take (2^64 - 1: no limit); returns the "
        "previous limit.");
    tavrin_python::bind_payoff(m);
    tavrin_python::bind_layout(m);
    tavrin_python::bind_dynamics(m);
    tavrin_python::bind_registration(m);
    tavrin_python::bind_match(m);
    tavrin_python::bind_groups(m);
    tavrin_python::bind_files(m);
    tavrin_python::bind_features(m);
    tavrin_python::bind_mesh(m);
    tavrin_python::bind_deform(m);
}
