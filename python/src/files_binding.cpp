// The file reader for Python: read_file_bytes and parse_point_file, the
// cores tavrin_read runs, without the GIL. Faults raise OSError (its
// subclass for the system's reason: FileNotFoundError, PermissionError,
// IsADirectoryError) for a file that cannot be had, ValueError for its
// contents, with tavrin_read's messages ("scan.ply: line 12: ...").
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

[[noreturn]] void raise_os_error(int code, const std::string& message)
{
    PyObject* type = PyExc_OSError;
    if (code == ENOENT) type = PyExc_FileNotFoundError;
    if (code == EACCES || code == EPERM) type = PyExc_PermissionError;
    if (code == EISDIR) type = PyExc_IsADirectoryError;
    PyErr_SetString(type, message.c_str());
    throw py::error_already_set();
}

// An n-by-3 array of the row-major triples in values.
template <class T>
py::array_t<T> triples(const std::vector<T>& values)
{
    const py::ssize_t n = static_cast<py::ssize_t>(values.size() / 3);
    py::array_t<T> a({n, py::ssize_t{3}});
    if (!values.empty()) std::memcpy(a.mutable_data(), values.data(), values.size() * sizeof(T));
    return a;
}

py::tuple read(const std::string& path, const std::string& format_name, bool remove_non_finite)
{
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
    bool ok = false;
    try {
        py::gil_scoped_release release;
        std::vector<unsigned char> bytes;
        ok = read_file_bytes(path.c_str(), bytes, error);
        if (ok) {
            const point_file_format format = point_file_format_to_read(given, path.c_str(), bytes.data(), bytes.size());
            ok = parse_point_file(bytes.data(), bytes.size(), format, file, error);
        }
        if (ok && remove_non_finite) remove_non_finite_points(file);
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the contents of " + path + " do not fit.");
    }
    if (!ok) {
        const std::string message = path + ": " + error.message;
        if (error.fault == point_file_fault::cannot_open || error.fault == point_file_fault::cannot_read) {
            raise_os_error(error.system_error, message);
        }
        fail(message);
    }
    py::object normals = py::none();
    if (!file.normals.empty()) normals = triples(file.normals);
    return py::make_tuple(triples(file.points), triples(file.faces), normals);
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
