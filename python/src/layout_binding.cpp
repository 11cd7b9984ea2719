// The sparse payoff layout for Python: made from a CSC matrix, a dense
// matrix or the four layout arrays, checked once, and turned back into CSC
// arrays.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "layout.h"
#include "sparse/payoff_layout.h"

namespace tavrin_python {
namespace {

using layout_ptr = std::shared_ptr<owned_layout>;

// The entries the layout keeps: as sparse_payoff_layout.m, every entry
// whose magnitude exceeds the threshold, and every NaN.
inline bool kept(double v, double threshold) { return std::isnan(v) || std::fabs(v) > threshold; }

// Column starts from per-column counts: column j's run begins after the
// entries of columns 0..j-1, which is also where an empty column points.
void fill_lookup(owned_layout& layout, const std::vector<std::int64_t>& counts)
{
    std::int64_t start = 0;
    for (std::int32_t j = 0; j < layout.n; ++j) {
        layout.lookup[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(start);
        start += counts[static_cast<std::size_t>(j)];
    }
}

void check_total(std::int64_t total)
{
    if (total > max_count) fail("the layout must have fewer than 2^31 stored entries.");
}

// The layout of CSC arrays (column j: positions indptr[j]..indptr[j+1]-1).
template <class Index>
layout_ptr from_csc(const py::array_t<Index, py::array::c_style>& indptr,
                    const py::array_t<Index, py::array::c_style>& indices,
                    const py::array_t<double, py::array::c_style>& data, std::int64_t n, double threshold)
{
    require_array(indptr, 1, "indptr");
    require_array(indices, 1, "indices");
    require_array(data, 1, "data");
    if (n < 0 || n > max_count) fail("the matrix must have fewer than 2^31 rows.");
    if (indptr.shape(0) != n + 1) fail("indptr must hold n + 1 column positions.");
    py::gil_scoped_release release;
    const Index* ptr = indptr.data();
    const Index* idx = indices.data();
    const double* val = data.data();
    if (ptr[0] != 0) fail("indptr must start at 0.");
    for (std::int64_t j = 0; j < n; ++j) {
        if (ptr[j + 1] < ptr[j]) fail("indptr must not decrease.");
    }
    const std::int64_t stored = static_cast<std::int64_t>(ptr[n]);
    if (stored > indices.shape(0) || stored > data.shape(0)) {
        fail("indices and data must hold indptr[-1] entries.");
    }
    for (std::int64_t q = 0; q < stored; ++q) {
        if (idx[q] < 0 || idx[q] >= n) fail("indices must hold row indices between 0 and n-1.");
    }

    auto layout = std::make_shared<owned_layout>();
    layout->n = static_cast<std::int32_t>(n);
    std::vector<std::int64_t> counts(static_cast<std::size_t>(n), 0);
    std::int64_t total = 0;
    for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t q = ptr[j]; q < ptr[j + 1]; ++q) counts[static_cast<std::size_t>(j)] += kept(val[q], threshold);
        total += counts[static_cast<std::size_t>(j)];
    }
    check_total(total);
    layout->rows.reserve(static_cast<std::size_t>(total));
    layout->cols.reserve(static_cast<std::size_t>(total));
    layout->vals.reserve(static_cast<std::size_t>(total));
    layout->lookup.resize(static_cast<std::size_t>(n));
    fill_lookup(*layout, counts);
    for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t q = ptr[j]; q < ptr[j + 1]; ++q) {
            if (!kept(val[q], threshold)) continue;
            layout->rows.push_back(static_cast<std::int32_t>(idx[q]));
            layout->cols.push_back(static_cast<std::int32_t>(j));
            layout->vals.push_back(val[q]);
        }
    }
    return layout;
}

// The layout of a dense row-major matrix: read row by row, each kept entry
// (i, j) appended to column j's run, so rows ascend within every run.
layout_ptr from_dense(const py::array_t<double, py::array::c_style>& S, double threshold)
{
    const std::int32_t n = square_size(S, "S");
    py::gil_scoped_release release;
    auto layout = std::make_shared<owned_layout>();
    layout->n = n;
    const double* a = S.data();
    const std::ptrdiff_t width = n;
    std::vector<std::int64_t> counts(static_cast<std::size_t>(n), 0);
    for (std::ptrdiff_t i = 0; i < width; ++i) {
        for (std::ptrdiff_t j = 0; j < width; ++j) counts[static_cast<std::size_t>(j)] += kept(a[i * width + j], threshold);
    }
    std::int64_t total = 0;
    for (std::int64_t c : counts) total += c;
    check_total(total);
    layout->rows.resize(static_cast<std::size_t>(total));
    layout->cols.resize(static_cast<std::size_t>(total));
    layout->vals.resize(static_cast<std::size_t>(total));
    layout->lookup.resize(static_cast<std::size_t>(n));
    fill_lookup(*layout, counts);
    std::vector<std::int32_t> next(layout->lookup);
    for (std::ptrdiff_t i = 0; i < width; ++i) {
        for (std::ptrdiff_t j = 0; j < width; ++j) {
            const double v = a[i * width + j];
            if (!kept(v, threshold)) continue;
            const std::size_t q = static_cast<std::size_t>(next[static_cast<std::size_t>(j)]++);
            layout->rows[q] = static_cast<std::int32_t>(i);
            layout->cols[q] = static_cast<std::int32_t>(j);
            layout->vals[q] = v;
        }
    }
    return layout;
}

// Position of the first index outside 0..n-1, for the message.
std::int64_t first_outside(const std::vector<std::int32_t>& a, std::int32_t n)
{
    for (std::size_t q = 0; q < a.size(); ++q) {
        if (a[q] < 0 || a[q] >= n) return static_cast<std::int64_t>(q);
    }
    return -1;
}

// A layout of the user's four arrays, copied and then checked: the copy is
// what the solver follows, so nothing can change it after the check.
layout_ptr from_arrays(const py::array_t<std::int32_t, py::array::c_style>& rows,
                       const py::array_t<std::int32_t, py::array::c_style>& cols,
                       const py::array_t<double, py::array::c_style>& vals,
                       const py::array_t<std::int32_t, py::array::c_style>& lookup)
{
    require_array(rows, 1, "rows");
    require_array(cols, 1, "cols");
    require_array(vals, 1, "vals");
    require_array(lookup, 1, "lookup");
    const py::ssize_t nnz = rows.shape(0);
    if (cols.shape(0) != nnz || vals.shape(0) != nnz) {
        fail("rows, cols and vals must have the same length (one stored entry each), not " +
             std::to_string(nnz) + ", " + std::to_string(cols.shape(0)) + " and " +
             std::to_string(vals.shape(0)) + ".");
    }
    if (nnz > max_count) fail("the layout must have fewer than 2^31 stored entries.");
    if (lookup.shape(0) > max_count) fail("lookup must have fewer than 2^31 elements.");
    py::gil_scoped_release release;
    auto layout = std::make_shared<owned_layout>();
    layout->n = static_cast<std::int32_t>(lookup.shape(0));
    layout->rows.assign(rows.data(), rows.data() + nnz);
    layout->cols.assign(cols.data(), cols.data() + nnz);
    layout->vals.assign(vals.data(), vals.data() + nnz);
    layout->lookup.assign(lookup.data(), lookup.data() + lookup.shape(0));
    const std::int32_t n = layout->n;
    const std::string range = " (n = len(lookup) = " + std::to_string(n) + ")";
    switch (check_layout(layout->rows.data(), layout->cols.data(), layout->lookup.data(), n, layout->nnz())) {
    case layout_fault::none:
        break;
    case layout_fault::row_out_of_range: {
        const std::int64_t q = first_outside(layout->rows, n);
        fail("rows must hold row indices between 0 and n-1" + range + "; rows[" + std::to_string(q) +
             "] is " + std::to_string(layout->rows[static_cast<std::size_t>(q)]) + ".");
    }
    case layout_fault::col_out_of_range: {
        const std::int64_t q = first_outside(layout->cols, n);
        fail("cols must hold column indices between 0 and n-1" + range + "; cols[" + std::to_string(q) +
             "] is " + std::to_string(layout->cols[static_cast<std::size_t>(q)]) + ".");
    }
    case layout_fault::negative_lookup:
        fail("lookup must hold non-negative positions.");
    case layout_fault::ungrouped_entries:
        fail("the entries of each column must form one run of positions that starts at its lookup value.");
    }
    return layout;
}

// CSC arrays (indptr, indices, data) of a layout: its runs in column order,
// each in its stored order.
py::tuple to_csc(const owned_layout& layout)
{
    const std::int32_t n = layout.n;
    py::array_t<std::int64_t> indptr(static_cast<py::ssize_t>(n) + 1);
    py::array_t<std::int32_t> indices(layout.nnz());
    py::array_t<double> data(layout.nnz());
    std::int64_t* ptr = indptr.mutable_data();
    std::int32_t* idx = indices.mutable_data();
    double* val = data.mutable_data();
    std::int64_t at = 0;
    ptr[0] = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const column_run run = find_column_run(layout.cols.data(), layout.lookup.data(), layout.nnz(), j);
        for (std::int32_t q = run.begin; q < run.end; ++q) {
            idx[at] = layout.rows[static_cast<std::size_t>(q)];
            val[at] = layout.vals[static_cast<std::size_t>(q)];
            ++at;
        }
        ptr[j + 1] = at;
    }
    return py::make_tuple(indptr, indices, data);
}

// A read-only array over one of the layout's vectors; it keeps the layout
// alive, and cannot be made writeable (its base exposes no buffer).
template <class T>
py::array_t<T> view(const std::vector<T>& v, py::handle owner)
{
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()), v.data(), owner);
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

}  // namespace

void bind_layout(py::module_& m)
{
    py::class_<owned_layout, std::shared_ptr<owned_layout>>(m, "Layout",
                                                            "A checked, immutable sparse payoff layout.")
        .def_property_readonly("n", [](const owned_layout& l) { return l.n; })
        .def_property_readonly("nnz", [](const owned_layout& l) { return l.nnz(); })
        .def_property_readonly("rows", [](py::object self) { return view(self.cast<const owned_layout&>().rows, self); })
        .def_property_readonly("cols", [](py::object self) { return view(self.cast<const owned_layout&>().cols, self); })
        .def_property_readonly("vals", [](py::object self) { return view(self.cast<const owned_layout&>().vals, self); })
        .def_property_readonly("lookup", [](py::object self) { return view(self.cast<const owned_layout&>().lookup, self); })
        .def("to_csc", &to_csc, "CSC arrays (indptr int64, indices int32, data float64) of the layout.");

    m.def("layout_from_csc", &from_csc<std::int32_t>, py::arg("indptr").noconvert(),
          py::arg("indices").noconvert(), py::arg("data").noconvert(), py::arg("n"), py::arg("threshold"));
    m.def("layout_from_csc", &from_csc<std::int64_t>, py::arg("indptr").noconvert(),
          py::arg("indices").noconvert(), py::arg("data").noconvert(), py::arg("n"), py::arg("threshold"),
          "Layout of CSC arrays (int32 or int64 indices), keeping entries with |v| > threshold or NaN.");
    m.def("layout_from_dense", &from_dense, py::arg("S").noconvert(), py::arg("threshold"),
          "Layout of a C-ordered float64 square matrix, keeping entries with |v| > threshold or NaN.");
    m.def("layout_from_arrays", &from_arrays, py::arg("rows").noconvert(), py::arg("cols").noconvert(),
          py::arg("vals").noconvert(), py::arg("lookup").noconvert(),
          "Layout of the four arrays (int32, int32, float64, int32), copied and checked.");
}

}  // namespace tavrin_python
