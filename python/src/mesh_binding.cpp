// The mesh cores for Python: geodesic distances, farthest-point samples and
// kernel signatures of a triangle mesh given as Fortran-ordered float64
// arrays, V (nV, 3) and F (nF, 3) of 0-based vertex indices held as
// doubles (the cores' column-major layout). The mesh's faults and the
// values' rules are the core's, worded with 0-based indices. Runs without
// the GIL; Ctrl-C stops between sources and between eigensolver steps.
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "binding.h"
#include "mesh/geodesics.h"
#include "mesh/mesh_check.h"
#include "mesh/mesh_options.h"
#include "mesh/samples.h"
#include "mesh/signatures.h"

namespace tavrin_python {
namespace {

using fortran_array = py::array_t<double, py::array::f_style>;

// The checked mesh over V and F (which the caller keeps alive), or ValueError.
triangle_mesh checked_mesh(const fortran_array& V, const fortran_array& F)
{
    // Both must be known to be 2-D before shape(1) is asked for.
    require_array(V, 2, "V");
    require_array(F, 2, "F");
    if (V.shape(1) != 3) fail("V must have 3 columns (one vertex per row), not " + std::to_string(V.shape(1)) + ".");
    if (F.shape(1) != 3) fail("F must have 3 columns (one triangle per row), not " + std::to_string(F.shape(1)) + ".");
    triangle_mesh mesh;
    mesh_report r;
    try {
        // V and F are passed as raw column-major pointers with their row counts, so no coordinates
        // are copied here before the core checks them.
        r = read_mesh(V.data(), V.shape(0), F.data(), F.shape(0), 0, true, &mesh);
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the mesh's edges do not fit.");
    }
    if (r.fault != mesh_fault::none) fail(mesh_fault_message(r, 0));
    return mesh;
}

// The core's value checks answer with a message, empty when the value is accepted. This turns any
// other answer into the Python error.
void fail_unless_empty(const std::string& message)
{
    if (!message.empty()) fail(message);
}

fortran_array geodesics(const fortran_array& V, const fortran_array& F, const py::array_t<double>& given, int threads)
{
    // The mesh, the sources and the size of the result are all settled before any distance work
    // starts, so bad input fails early.
    const triangle_mesh mesh = checked_mesh(V, F);
    threads = thread_cap(threads);
    require_array(given, 1, "sources");
    const std::int64_t nV = mesh.nV, count = given.shape(0);
    std::vector<std::int64_t> sources(static_cast<std::size_t>(count));
    for (std::int64_t j = 0; j < count; ++j) {
        // The double is checked before it is cast, because converting NaN or an out-of-range
        // double to an integer is undefined in C++.
        fail_unless_empty(check_source(given.data()[j], j, nV, 0));
        sources[static_cast<std::size_t>(j)] = static_cast<std::int64_t>(given.data()[j]);
    }
    // Asks for the full result before NumPy allocates it: 100000 vertices and 1000 sources make
    // 10^8 doubles, or 800000000 bytes.
    if (!may_allocate(static_cast<std::uint64_t>(nV) * static_cast<std::uint64_t>(count) * 8))
        fail_doubles("the distances", static_cast<std::uint64_t>(nV), static_cast<std::uint64_t>(count));
    // Created, and its data pointer taken, while the GIL is still held. The core then sees only
    // the raw pointer, where the distances of source j start at out[j * nV].
    fortran_array D({static_cast<py::ssize_t>(nV), static_cast<py::ssize_t>(count)});
    double* out = D.mutable_data();
    interrupt_poll poll;
    try {
        // The guard lives inside the try block, so the GIL is held again by the time the catch
        // clause raises its Python error.
        py::gil_scoped_release release;
        geodesic_solver solver;
        solver.build(mesh);
        geodesic_columns(solver, sources.data(), count, threads, poll.get(), out);
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the mesh's distance fields do not fit.");
    }
    // A stopped run leaves some of D unwritten, so this must come before the return.
    poll.raise_if_stopped();
    return D;
}

py::tuple samples(const fortran_array& V, const fortran_array& F, double k_value, int threads)
{
    const triangle_mesh mesh = checked_mesh(V, F);
    threads = thread_cap(threads);
    // k is checked against the vertex count while still a double, and only then cast and used for
    // the k-by-k size below.
    fail_unless_empty(check_sample_count(k_value, mesh.nV));
    const auto k = static_cast<std::int64_t>(k_value);
    if (!may_allocate(static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(k) * 8))
        fail_doubles("D", static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(k));
    // The core fills plain vectors, which need no GIL, and they are copied into arrays afterwards.
    std::vector<std::int64_t> chosen;
    std::vector<double> D;
    interrupt_poll poll;
    try {
        py::gil_scoped_release release;
        geodesic_solver solver;
        solver.build(mesh);
        farthest_point_samples(solver, k, threads, poll.get(), &chosen, &D, nullptr);
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the samples' distances do not fit.");
    }
    // Must precede the copies: a stopped run need not have filled the vectors, and the arrays
    // below start uninitialized.
    poll.raise_if_stopped();
    py::array_t<std::int64_t> rows(static_cast<py::ssize_t>(k));
    // The copy lengths come from the vectors, so a finished run must leave exactly k vertices here
    // and k * k distances in D.
    std::memcpy(rows.mutable_data(), chosen.data(), chosen.size() * sizeof(std::int64_t));
    fortran_array matrix({static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(k)});
    std::memcpy(matrix.mutable_data(), D.data(), D.size() * sizeof(double));
    return py::make_tuple(rows, matrix);
}

py::tuple signatures(const fortran_array& V, const fortran_array& F, const std::string& kind_text, double eigenpairs_value,
                     double scales_value)
{
    const triangle_mesh mesh = checked_mesh(V, F);
    const std::int64_t nV = mesh.nV;
    signature_kind kind = signature_kind::wave;
    // A kind the parser refuses ends in the error, so the initial wave value is no silent
    // fallback.
    if (!parse_signature_kind(kind_text, &kind)) fail(signature_kind_message);
    // NaN: the default number of eigenpairs.
    std::int64_t eigenpairs = std::min(default_eigenpairs, nV - 1);
    // With NaN the default stands, already capped at nV - 1, so a mesh of 12 vertices gets at most
    // 11. Any other value must pass the core's check before the cast.
    if (!std::isnan(eigenpairs_value)) {
        fail_unless_empty(check_eigenpairs(eigenpairs_value, nV));
        eigenpairs = static_cast<std::int64_t>(eigenpairs_value);
    }
    fail_unless_empty(check_scales(scales_value));
    const auto scales = static_cast<std::int64_t>(scales_value);
    // Covers the descriptors alone: 5000 vertices at 100 scales need 4000000 bytes. Running out of
    // memory for the eigenpairs is caught below.
    if (!may_allocate(static_cast<std::uint64_t>(nV) * static_cast<std::uint64_t>(scales) * 8))
        fail_doubles("the descriptors", static_cast<std::uint64_t>(nV), static_cast<std::uint64_t>(scales));
    std::vector<double> S;
    Eigen::VectorXd values, mass;
    Eigen::MatrixXd vectors;
    spectrum_fault fault = spectrum_fault::none;
    interrupt_poll poll;
    try {
        py::gil_scoped_release release;
        fault = mesh_signatures(mesh, kind, eigenpairs, scales, &S, &values, &vectors, &mass, poll.get());
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the eigenpairs of the mesh do not fit.");
    }
    // An interrupt takes precedence over a spectrum fault, and both are raised before any result
    // is copied.
    poll.raise_if_stopped();
    if (fault != spectrum_fault::none) fail(spectrum_fault_message(fault));
    // S is scales-by-nV column-major: a C-ordered (nV, scales) array.
    py::array_t<double, py::array::c_style> descriptors({static_cast<py::ssize_t>(nV), static_cast<py::ssize_t>(scales)});
    // With 100 scales, vertex 2 owns elements 200 to 299 in both layouts, so one flat copy is
    // enough.
    std::memcpy(descriptors.mutable_data(), S.data(), S.size() * sizeof(double));
    py::array_t<double> eigenvalues(static_cast<py::ssize_t>(eigenpairs));
    std::memcpy(eigenvalues.mutable_data(), values.data(), values.size() * sizeof(double));
    // Eigen's MatrixXd is column-major by default, as this array is, so eigenvector i stays column
    // i without a transpose. Its size must be nV * eigenpairs for the copy to fit.
    fortran_array eigenvectors({static_cast<py::ssize_t>(nV), static_cast<py::ssize_t>(eigenpairs)});
    std::memcpy(eigenvectors.mutable_data(), vectors.data(), vectors.size() * sizeof(double));
    py::array_t<double> lumped(static_cast<py::ssize_t>(nV));
    std::memcpy(lumped.mutable_data(), mass.data(), mass.size() * sizeof(double));
    return py::make_tuple(descriptors, eigenvalues, eigenvectors, lumped);
}

}  // namespace

void bind_mesh(py::module_& m)
{
    m.def("mesh_geodesics", &geodesics, py::arg("V").noconvert(), py::arg("F").noconvert(),
          py::arg("sources").noconvert(), py::arg("threads"),
          "Geodesic distances of a Fortran-ordered (nV, 3) float64 V and (nF, 3) float64 F (0-based) from float64 "
          "source vertices; returns a Fortran-ordered (nV, len(sources)) array.");
    // k is bound as a double, so a value such as 2.5 reaches the core's check and gets its message
    // instead of pybind11's type error.
    m.def("mesh_samples", &samples, py::arg("V").noconvert(), py::arg("F").noconvert(), py::arg("k"), py::arg("threads"),
          "Farthest-point samples of the mesh; returns ((k,) int64 vertices, (k, k) geodesic distances).");
    m.def("mesh_signatures", &signatures, py::arg("V").noconvert(), py::arg("F").noconvert(), py::arg("kind"),
          py::arg("eigenpairs"), py::arg("scales"),
          "Kernel signatures of the mesh (eigenpairs NaN: the default); returns ((nV, scales) descriptors, (n,) "
          "eigenvalues, (nV, n) eigenvectors, (nV,) lumped mass).");
}

}  // namespace tavrin_python
