// tavrin._core: the compiled part of the Python package, over the C++ cores.
// The package's Python layer (tavrin/*.py) converts arguments and documents
// the interface; these functions are its private back end.
#include "binding.h"

PYBIND11_MODULE(_core, m)
{
    m.doc() = "Compiled back end of the tavrin package (use the functions of tavrin itself).";
    tavrin_python::bind_payoff(m);
    tavrin_python::bind_layout(m);
    tavrin_python::bind_dynamics(m);
}
