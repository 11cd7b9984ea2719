// The file reader for Python: read_point_file, the core tavrin_read runs,
// without the GIL and with a poll for Ctrl-C. The name comes as the bytes
// of os.fsencode and goes to the core as they are; messages show it as
// os.fsdecode does. Faults raise OSError (its subclass for the system's
// reason: FileNotFoundError, PermissionError, IsADirectoryError) for a
// file that cannot be had, ValueError for its contents, MemoryError for
// arrays that do not fit, with tavrin_read's messages ("scan.ply: line
// 12: ..."). The arrays take over the reader's vectors, without a copy.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "binding.h"
#include "files/non_finite.h"
#include "files/point_file.h"

namespace tavrin_python {
namespace {

// The file's name as Python shows it (os.fsdecode).
py::str shown_name(const std::string& path)
{
    PyObject* name = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
    if (name == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(name);
}

// The file's name, then ": " and what.
py::str named(const std::string& path, const char* what)
{
    return py::str("{}: {}").format(shown_name(path), what);
}

[[noreturn]] void raise_error(PyObject* type, const py::str& message)
{
    PyErr_SetObject(type, message.ptr());
    throw py::error_already_set();
}

PyObject* os_error_type(int code)
{
    if (code == ENOENT) return PyExc_FileNotFoundError;
    if (code == EACCES || code == EPERM) return PyExc_PermissionError;
    if (code == EISDIR) return PyExc_IsADirectoryError;
    return PyExc_OSError;
}

// An n-by-3 array of the row-major triples in values, owning them.
template <class T>
py::array_t<T> triples(std::vector<T>&& values)
{
    const py::ssize_t n = static_cast<py::ssize_t>(values.size() / 3);
    auto* owned = new std::vector<T>(std::move(values));
    py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
    return py::array_t<T>({n, py::ssize_t{3}}, owned->data(), owner);
}

py::tuple read(const py::bytes& name, const std::string& format_name, bool remove_non_finite)
{
    const std::string path = name;
    if (path.empty() || path.find('\0') != std::string::npos) {
        fail("path must be a non-empty file name without NUL characters.");
    }
    point_file_format given = point_file_format::unknown;
    if (!format_name.empty()) {
        given = point_file_format_named(format_name.c_str());
        if (given == point_file_format::unknown) fail("format must be 'ply', 'off', 'xyz' or 'pcd'.");
    }
    point_file file;
    point_file_error error;
    interrupt_poll poll;
    bool ok = false;
    {
        py::gil_scoped_release release;
        ok = read_point_file(path.c_str(), given, file, error, poll.get());
        if (ok && remove_non_finite) {
            try {
                remove_non_finite_points(file);
            } catch (const std::bad_alloc&) {
                ok = false;
                error.fault = point_file_fault::out_of_memory;
            }
        }
    }
    poll.raise_if_stopped();
    if (!ok) {
        if (error.fault == point_file_fault::out_of_memory) {
            raise_error(PyExc_MemoryError,
                        py::str("out of memory: the contents of {} do not fit.").format(shown_name(path)));
        }
        if (error.fault == point_file_fault::cannot_open || error.fault == point_file_fault::cannot_read) {
            raise_error(os_error_type(error.system_error), named(path, error.message));
        }
        raise_error(PyExc_ValueError, named(path, error.message));
    }
    py::object normals = py::none();
    if (!file.normals.empty()) normals = triples(std::move(file.normals));
    py::array_t<double> points = triples(std::move(file.points));
    return py::make_tuple(points, triples(std::move(file.faces)), normals);
}

}  // namespace

void bind_files(py::module_& m)
{
    m.def("read_point_file", &read, py::arg("path"), py::arg("format"), py::arg("remove_non_finite"),
          "Points (n, 3) float64, 0-based triangles (m, 3) int64 and normals (n, 3) or None of a PLY, OFF, XYZ "
          "or PCD file; format '' tells it by the name, then by the first line; remove_non_finite drops the vertices "
          "with a NaN or Inf coordinate.");
}

}  // namespace tavrin_python
