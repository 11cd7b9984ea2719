// A sparse payoff layout owned by the Python module: checked once when it
// is made, immutable afterwards, so that the sparse solver can follow its
// indices from any thread without checking them again; and the sink
// through which a core writes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "binding.h"
#include "common/layout_sink.h"

namespace tavrin_python {

// An array of count elements, uninitialized when made: a core writes every
// element, so no page is touched before it is needed.
template <class T>
class buffer {
public:
    // False (and the buffer left empty) when the memory cannot be had.
    bool make(std::size_t count)
    {
        data_.reset(new (std::nothrow) T[count == 0 ? 1 : count]);
        size_ = data_ ? count : 0;
        return data_ != nullptr;
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t k) { return data_[k]; }
    const T& operator[](std::size_t k) const { return data_[k]; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

struct owned_layout {
    std::int32_t n = 0;
    buffer<std::int32_t> rows;
    buffer<std::int32_t> cols;
    buffer<double> vals;
    buffer<std::int32_t> lookup;

    std::int32_t nnz() const { return static_cast<std::int32_t>(rows.size()); }

    // Makes the four arrays for nnz entries and n columns, or returns
    // false (nothing kept) when they do not fit in memory together.
    bool make(std::int64_t nnz)
    {
        const std::uint64_t entries = static_cast<std::uint64_t>(nnz);
        const bool fit = may_allocate(16 * entries + 4 * static_cast<std::uint64_t>(n)) &&
                         rows.make(entries) && cols.make(entries) && vals.make(entries) &&
                         lookup.make(static_cast<std::size_t>(n));
        if (!fit) {
            rows = {};
            cols = {};
            vals = {};
            lookup = {};
        }
        return fit;
    }
};

// The sink of a core that writes a layout: the layout's arrays, made when
// the core knows the count (on the calling thread, without the GIL).
struct owned_layout_sink {
    owned_layout* layout;

    sparse_layout_sink sink() { return {&make, this}; }

    static bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
                     std::int32_t** lookup) noexcept
    {
        owned_layout& l = *static_cast<owned_layout_sink*>(context)->layout;
        if (!l.make(nnz)) return false;
        *rows = l.rows.data();
        *cols = l.cols.data();
        *vals = l.vals.data();
        *lookup = l.lookup.data();
        return true;
    }
};

// CSC arrays (indptr int64, indices int32, data float64) of a layout: its
// runs in column order, each in its stored order. Copies without the GIL
// (call with it held) and stops early when poll says so: the arrays are
// then partly written and poll.stopped() is set.
py::tuple csc_arrays(const owned_layout& layout, interrupt_poll& poll);

// MemoryError for a layout of nnz entries and n columns that did not fit.
[[noreturn]] inline void fail_layout_memory(std::int64_t nnz, std::int32_t n)
{
    const unsigned long long entries = static_cast<unsigned long long>(nnz);
    fail_memory("out of memory: the layout of " + std::to_string(entries) + " stored entries needs " +
                std::to_string(16 * entries + 4 * static_cast<unsigned long long>(n)) +
                " bytes (16 per entry and 4 per column).");
}

}  // namespace tavrin_python
