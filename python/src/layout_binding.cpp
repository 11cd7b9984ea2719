// The sparse payoff layout for Python: made from a CSC matrix, a dense
// matrix or the four layout arrays, checked once, and turned back into CSC
// arrays.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <utility>

#include "binding.h"
#include "layout.h"
#include "sparse/csc_layout.h"
#include "sparse/dense_layout.h"
#include "sparse/payoff_layout.h"

namespace tavrin_python {
namespace {

using layout_ptr = std::shared_ptr<owned_layout>;

// Fails unless indptr, indices (Index each) and a data array of `stored`
// elements are a compressed n-by-n matrix that can be followed without
// reading outside them. compressed: "column" (CSC) or "row" (CSR), what
// indptr's positions delimit; indices then hold the other kind.
template <class Index>
void check_compressed(const py::array_t<Index, py::array::c_style>& indptr,
                      const py::array_t<Index, py::array::c_style>& indices, std::int64_t stored, std::int64_t n,
                      const std::string& compressed)
{
    require_array(indptr, 1, "indptr");
    require_array(indices, 1, "indices");
    // Tested before n + 1 is formed, so that a huge n cannot overflow there; it also makes the
    // later narrowing of n to 32 bits exact.
    if (n < 0 || n > max_count) fail("the matrix must have fewer than 2^31 rows.");
    // One position per column or row plus the end: n = 3 needs 4. check_csc is given n but not
    // this length, so it has to be right beforehand.
    if (indptr.shape(0) != n + 1) fail("indptr must hold n + 1 " + compressed + " positions.");
    // The shorter of the two lengths is what may be read: stored = 10 with 8 indices gives 8.
    // stored can come straight from Python, so a negative value counts as 0.
    const std::int64_t entries = std::max<std::int64_t>(0, std::min<std::int64_t>(stored, indices.shape(0)));
    csc_fault fault;
    {
        py::gil_scoped_release release;
        fault = check_csc(indptr.data(), indices.data(), n, entries);
    }
    // Only none returns; the other cases rely on fail throwing and so need no break.
    switch (fault) {
    case csc_fault::none:
        return;
    case csc_fault::first_not_zero:
        fail("indptr must start at 0.");
    case csc_fault::decreasing:
        fail("indptr must not decrease.");
    case csc_fault::short_arrays:
        fail("indices and data must hold indptr[-1] entries.");
    case csc_fault::row_out_of_range:
        // The check speaks in CSC terms, where indices are rows. For "row" input the same array
        // holds columns, so the word in the message is swapped.
        fail(std::string("indices must hold ") + (compressed == "row" ? "column" : "row") +
             " indices between 0 and n-1.");
    }
}

}  // namespace

namespace {

// A block of count elements, not yet written (std::bad_alloc, which
// reaches Python as MemoryError, when it cannot be had).
template <class T>
std::unique_ptr<T[]> fresh_block(std::size_t count)
{
    std::unique_ptr<T[]> block(new (std::nothrow) T[count == 0 ? 1 : count]);
    if (!block) throw std::bad_alloc();
    return block;
}

// A 1-D array of count elements over a block it owns.
template <class T>
py::array_t<T> owning_array(std::unique_ptr<T[]> block, std::size_t count)
{
    py::capsule owner(block.get(), [](void* p) { delete[] static_cast<T*>(p); });
    T* data = block.release();
    return py::array_t<T>({static_cast<py::ssize_t>(count)}, {static_cast<py::ssize_t>(sizeof(T))}, data, owner);
}

}  // namespace

// The arrays are written as blocks and become arrays only once complete:
// a stopped copy's blocks go back on a thread of their own
// (free_in_background), since giving back a gigabyte of written pages
// takes a tenth of a second.
py::tuple csc_arrays(const owned_layout& layout, interrupt_poll& poll)
{
    const std::int32_t n = layout.n;
    const std::size_t nnz = static_cast<std::size_t>(layout.nnz());
    std::unique_ptr<std::int64_t[]> indptr = fresh_block<std::int64_t>(static_cast<std::size_t>(n) + 1);
    std::unique_ptr<std::int32_t[]> indices = fresh_block<std::int32_t>(nnz);
    std::unique_ptr<double[]> data = fresh_block<double>(nnz);
    std::int64_t* ptr = indptr.get();
    std::int32_t* idx = indices.get();
    double* val = data.get();
    {
        py::gil_scoped_release release;
        poll_meter meter(poll.get());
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
            // An entry copied into fresh pages weighs about eight visits.
            if (meter.stop_after(8 * static_cast<std::int64_t>(run.end - run.begin) + 1)) break;
        }
    }
    if (poll.stopped()) {
        free_in_background(std::make_tuple(std::move(indptr), std::move(indices), std::move(data)));
        return py::make_tuple();
    }
    return py::make_tuple(owning_array(std::move(indptr), static_cast<std::size_t>(n) + 1),
                          owning_array(std::move(indices), nnz), owning_array(std::move(data), nnz));
}

namespace {

// Raises what a conversion into layout ended with, unless it is done.
void raise_unless_done(const sparse_build_result& result, const interrupt_poll& poll, layout_ptr& layout)
{
    // Read first, because the next step may move the layout away.
    const std::int32_t n = layout->n;
    // The layout is taken by reference, so this move empties the caller's pointer and the arrays
    // are released elsewhere, without holding up the interrupt. It must come before
    // raise_if_stopped, which leaves the function by throwing.
    if (poll.stopped()) free_in_background(std::move(layout));
    poll.raise_if_stopped();
    switch (result.status) {
    case sparse_build_status::done:
        return;
    case sparse_build_status::too_many_entries:
        fail("the layout must have fewer than 2^31 stored entries.");
    case sparse_build_status::declined:
        // The size in the message is worked out from the count and n: 1000 entries and 10 columns
        // give 16 * 1000 + 4 * 10 = 16040 bytes.
        fail_layout_memory(result.entries, n);
    case sparse_build_status::stopped:
        fail("the conversion was stopped.");
    }
}

// For a bad_alloc thrown during a conversion. The layout's own arrays are allocated without
// throwing, and their failure is reported by fail_layout_memory instead.
[[noreturn]] void fail_work_space() { fail_memory("out of memory: the conversion's work space does not fit."); }

// The layout of CSC arrays (column j: positions indptr[j]..indptr[j+1]-1),
// checked first.
template <class Index>
layout_ptr from_csc(const py::array_t<Index, py::array::c_style>& indptr,
                    const py::array_t<Index, py::array::c_style>& indices,
                    const py::array_t<double, py::array::c_style>& data, std::int64_t n, double threshold)
{
    // The rank is checked before shape(0) is used as the number of stored elements.
    require_array(data, 1, "data");
    check_compressed(indptr, indices, data.shape(0), n, "column");
    auto layout = std::make_shared<owned_layout>();
    // Must be set before the conversion: the sink passes on only the entry count, and
    // owned_layout::make sizes lookup from n. Left at 0, lookup would be too short for the
    // columns.
    layout->n = static_cast<std::int32_t>(n);
    // The sink keeps a plain pointer to the layout and is itself the context of the callback, so
    // both must stay in place until the conversion returns.
    owned_layout_sink sink{layout.get()};
    interrupt_poll poll;
    sparse_build_result result;
    try {
        py::gil_scoped_release release;
        result = csc_payoff_layout(indptr.data(), indices.data(), data.data(), layout->n, threshold, sink.sink(),
                                   poll.get());
    } catch (const std::bad_alloc&) {
        fail_work_space();
    }
    // The arrays start uninitialized, so the layout may be handed on only once the status is done;
    // in every other case this throws.
    raise_unless_done(result, poll, layout);
    return layout;
}

// The layout of a dense matrix, C- or Fortran-ordered: the layout of S
// itself either way (column by column, rows ascending).
layout_ptr from_dense(const py::array_t<double>& S, double threshold, int threads)
{
    const std::int32_t n = square_size(S, "S");
    // A matrix with n of 0 or 1 can be contiguous in both orders; it takes the Fortran path, which
    // makes no difference because both orders then coincide.
    const bool fortran = (S.flags() & py::detail::npy_api::NPY_ARRAY_F_CONTIGUOUS_) != 0;
    // The core gets a pointer and n but no strides, so a slice with gaps between its elements
    // could not be read correctly.
    if (!fortran && !(S.flags() & py::detail::npy_api::NPY_ARRAY_C_CONTIGUOUS_)) {
        fail("S must be a C- or Fortran-contiguous array.");
    }
    threads = thread_cap(threads);
    auto layout = std::make_shared<owned_layout>();
    layout->n = n;
    owned_layout_sink sink{layout.get()};
    interrupt_poll poll;
    sparse_build_result result;
    try {
        py::gil_scoped_release release;
        // Neither order needs a transposed copy: with n = 3, element (1, 2) lies at 1 + 2 * 3 = 7
        // in column-major order and at 1 * 3 + 2 = 5 in row-major order.
        result = fortran ? dense_payoff_layout(S.data(), n, threshold, sink.sink(), threads, poll.get())
                         : dense_payoff_layout_row_major(S.data(), n, threshold, sink.sink(), threads, poll.get());
    } catch (const std::bad_alloc&) {
        fail_work_space();
    }
    raise_unless_done(result, poll, layout);
    return layout;
}

// Position of the first index outside 0..n-1, for the message.
std::int64_t first_outside(const buffer<std::int32_t>& a, std::int32_t n)
{
    // For 0, 4, 2 and n = 3 this gives 1. from_arrays uses the result as an index straight away,
    // so it calls this only after check_layout has reported such an entry; -1 means there is none.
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
    // Both limits come before the casts: the layout keeps n and its entry count as 32-bit
    // integers.
    if (nnz > max_count) fail("the layout must have fewer than 2^31 stored entries.");
    if (lookup.shape(0) > max_count) fail("lookup must have fewer than 2^31 elements.");
    // Held to the end of the function, so from here on the arrays are only read through their data
    // pointers and no Python object may be made or released.
    py::gil_scoped_release release;
    auto layout = std::make_shared<owned_layout>();
    layout->n = static_cast<std::int32_t>(lookup.shape(0));
    if (!layout->make(nnz)) fail_layout_memory(nnz, layout->n);
    const std::size_t entries = static_cast<std::size_t>(nnz);
    // One block copy is enough because the arguments are one-dimensional and C-contiguous. With no
    // entries it copies nothing, and the buffers still have a valid pointer because they allocate
    // at least one element.
    std::memcpy(layout->rows.data(), rows.data(), sizeof(std::int32_t) * entries);
    std::memcpy(layout->cols.data(), cols.data(), sizeof(std::int32_t) * entries);
    std::memcpy(layout->vals.data(), vals.data(), sizeof(double) * entries);
    std::memcpy(layout->lookup.data(), lookup.data(), sizeof(std::int32_t) * static_cast<std::size_t>(layout->n));
    const std::int32_t n = layout->n;
    const std::string range = " (n = len(lookup) = " + std::to_string(n) + ")";
    // Checks the copies, not the arguments: with the GIL released, another thread could change the
    // user's arrays between a check and a later copy.
    switch (check_layout(layout->rows.data(), layout->cols.data(), layout->lookup.data(), n, layout->nnz())) {
    case layout_fault::none:
        break;
    case layout_fault::row_out_of_range: {
        // The check tells only the kind of fault, so the position for the message is searched for
        // again; this second pass is paid for only on failure.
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
        // For example, cols 2, 2, 0 needs lookup[2] = 0 and lookup[0] = 2, while cols 2, 0, 2
        // fails because column 2 is split.
        fail("the entries of each column must form one run of positions that starts at its lookup value.");
    }
    return layout;
}

// The layout's to_csc: Ctrl-C stops the copy.
py::tuple to_csc(const owned_layout& layout)
{
    interrupt_poll poll;
    py::tuple arrays = csc_arrays(layout, poll);
    poll.raise_if_stopped();
    return arrays;
}

// A read-only array over one of the layout's arrays; it keeps the layout
// alive, and cannot be made writeable (its base exposes no buffer).
template <class T>
py::array_t<T> view(const buffer<T>& v, py::handle owner)
{
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()), v.data(), owner);
    // pybind11 marks an array over such a base as writeable, so the flag is cleared here. A write
    // through the view could change indices the solver follows without checking.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

}  // namespace

void bind_layout(py::module_& m)
{
    // The shared_ptr holder matches what the functions here return and groups_sparse takes. No
    // constructor is bound, so Python gets a Layout only from functions that build one. The array
    // properties take self as an object because view needs it as the owner.
    py::class_<owned_layout, std::shared_ptr<owned_layout>>(m, "Layout",
                                                            "A checked, immutable sparse payoff layout.")
        .def_property_readonly("n", [](const owned_layout& l) { return l.n; })
        .def_property_readonly("nnz", [](const owned_layout& l) { return l.nnz(); })
        .def_property_readonly("rows", [](py::object self) { return view(self.cast<const owned_layout&>().rows, self); })
        .def_property_readonly("cols", [](py::object self) { return view(self.cast<const owned_layout&>().cols, self); })
        .def_property_readonly("vals", [](py::object self) { return view(self.cast<const owned_layout&>().vals, self); })
        .def_property_readonly("lookup", [](py::object self) { return view(self.cast<const owned_layout&>().lookup, self); })
        .def("to_csc", &to_csc, "CSC arrays (indptr int64, indices int32, data float64) of the layout.");

    // pybind11 tries the overloads in order, and noconvert keeps int64 arrays from being converted
    // to fit this one, so they reach the next. indptr and indices must share one integer type; a
    // mixed pair matches neither.
    m.def("layout_from_csc", &from_csc<std::int32_t>, py::arg("indptr").noconvert(),
          py::arg("indices").noconvert(), py::arg("data").noconvert(), py::arg("n"), py::arg("threshold"));
    m.def("layout_from_csc", &from_csc<std::int64_t>, py::arg("indptr").noconvert(),
          py::arg("indices").noconvert(), py::arg("data").noconvert(), py::arg("n"), py::arg("threshold"),
          "Layout of CSC arrays (int32 or int64 indices), keeping entries with |v| > threshold or NaN.");
    m.def("layout_from_dense", &from_dense, py::arg("S").noconvert(), py::arg("threshold"), py::arg("threads"),
          "Layout of a C- or Fortran-ordered float64 square matrix, keeping entries with |v| > threshold or NaN.");
    m.def("check_csc", &check_compressed<std::int32_t>, py::arg("indptr").noconvert(),
          py::arg("indices").noconvert(), py::arg("stored"), py::arg("n"), py::arg("compressed"));
    m.def("check_csc", &check_compressed<std::int64_t>, py::arg("indptr").noconvert(),
          py::arg("indices").noconvert(), py::arg("stored"), py::arg("n"), py::arg("compressed"),
          "Raises ValueError unless indptr and indices (int32 or int64) and stored data elements form a "
          "compressed n-by-n matrix; compressed: \"column\" (CSC) or \"row\" (CSR).");
    m.def("layout_from_arrays", &from_arrays, py::arg("rows").noconvert(), py::arg("cols").noconvert(),
          py::arg("vals").noconvert(), py::arg("lookup").noconvert(),
          "Layout of the four arrays (int32, int32, float64, int32), copied and checked.");
}

}  // namespace tavrin_python
