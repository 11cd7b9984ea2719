// Shared pieces of the Python module tavrin._core: argument checks that
// raise Python exceptions, MemoryError naming what did not fit, and a
// stop_poll that lets Ctrl-C end a long run.
//
// The module's functions take arrays that the package's Python layer has
// already converted (dtype, alignment, contiguity where required) and
// check again everything the cores rely on, so that no call can read or
// write outside an array, whoever calls them.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/magnitude.h"
#include "common/parallel.h"
#include "common/stop_poll.h"

namespace tavrin_python {

namespace py = pybind11;

// Largest count a 32-bit signed size can hold.
constexpr std::int64_t max_count = 2147483647;

[[noreturn]] inline void fail(const std::string& message) { throw py::value_error(message); }

// Fails when the coordinates values[0..count-1] (finite) break
// common/magnitude.h's rule, naming the argument.
inline void require_magnitudes(const double* values, std::int64_t count, const char* name)
{
    if (!magnitudes_in_range(values, static_cast<std::size_t>(count)))
        fail(std::string(name) + " " + magnitude_rule + ".");
}

// Memory that a call could not have; the module raises it as MemoryError
// with its message. Thrown with or without the GIL.
class out_of_memory : public std::exception {
public:
    explicit out_of_memory(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

[[noreturn]] inline void fail_memory(const std::string& message) { throw out_of_memory(message); }

// The most bytes one of the module's own blocks may take: unlimited, but
// lowered by the tests (_core._limit_allocations) to show what a call says
// when its memory cannot be had.
inline std::atomic<std::uint64_t> allocation_limit{~std::uint64_t{0}};

inline bool may_allocate(std::uint64_t bytes) { return bytes <= allocation_limit.load(std::memory_order_relaxed); }

// The decimal digits of count * 8, exact for every 64-bit count.
inline std::string double_bytes(std::uint64_t count)
{
    const std::string digits = std::to_string(count);
    std::string product;
    int carry = 0;
    for (std::size_t k = digits.size(); k-- > 0;) {
        const int d = (digits[k] - '0') * 8 + carry;
        product.insert(product.begin(), static_cast<char>('0' + d % 10));
        carry = d / 10;
    }
    if (carry > 0) product.insert(product.begin(), static_cast<char>('0' + carry));
    return product;
}

// MemoryError for a rows-by-cols block of doubles named what ("S").
[[noreturn]] inline void fail_doubles(const std::string& what, std::uint64_t rows, std::uint64_t cols)
{
    fail_memory("out of memory: " + what + " needs " + double_bytes(rows * cols) + " bytes (" +
                std::to_string(rows) + "-by-" + std::to_string(cols) + " doubles).");
}

// Fails unless a has ndim dimensions and its data are aligned for its type.
inline void require_array(const py::array& a, py::ssize_t ndim, const char* name)
{
    if (a.ndim() != ndim) {
        fail(std::string(name) + " must have " + std::to_string(ndim) + " dimension" +
             (ndim == 1 ? "" : "s") + ", not " + std::to_string(a.ndim()) + ".");
    }
    if (!(a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_)) {
        fail(std::string(name) + " must be an aligned array.");
    }
}

// Fails unless a is a square matrix with fewer than 2^31 rows; returns its size.
inline std::int32_t square_size(const py::array& a, const char* name)
{
    require_array(a, 2, name);
    if (a.shape(0) != a.shape(1)) {
        fail(std::string(name) + " must be a square matrix, not " + std::to_string(a.shape(0)) + "x" +
             std::to_string(a.shape(1)) + ".");
    }
    if (a.shape(0) > max_count) fail(std::string(name) + " must have fewer than 2^31 rows.");
    return static_cast<std::int32_t>(a.shape(0));
}

// Fails unless threads is a thread count a core takes.
inline int thread_cap(int threads)
{
    if (threads < 1 || threads > max_threads) {
        fail("threads must lie between 1 and " + std::to_string(max_threads) + ".");
    }
    return threads;
}

// A stop_poll asking Python whether a signal is pending (the main thread
// only: Python handles signals there). Its handler's exception (usually
// KeyboardInterrupt) is left set for raise_if_stopped.
//
// Python is asked at most once per `spacing`, whatever the core's cadence:
// each question takes the GIL, and a thread that takes it again within
// microseconds of giving it back keeps every other Python thread from
// getting it (CPython hands the GIL over only to a waiter that has waited
// a whole switch interval without any hand-over), the thread that would
// send the signal included.
class interrupt_poll {
public:
    static constexpr std::chrono::milliseconds spacing{5};

    interrupt_poll() : poll_{&pending, this, false} {}
    stop_poll* get() { return &poll_; }
    bool stopped() const { return poll_.stopped; }
    // Call with the GIL held, after the run.
    void raise_if_stopped() const
    {
        if (poll_.stopped) throw py::error_already_set();
    }

private:
    static bool pending(void* context)
    {
        interrupt_poll& self = *static_cast<interrupt_poll*>(context);
        const auto now = std::chrono::steady_clock::now();
        if (now - self.asked_ < spacing) return false;
        self.asked_ = now;
        py::gil_scoped_acquire gil;
        return PyErr_CheckSignals() != 0;
    }
    stop_poll poll_;
    std::chrono::steady_clock::time_point asked_{};
};

// Copies count elements from `from` to `to` a piece at a time, counting
// them on meter; false when it says stop (the copy is then partial). Call
// without the GIL.
template <class T>
bool copy_polled(const T* from, std::size_t count, T* to, poll_meter& meter)
{
    const std::size_t piece = static_cast<std::size_t>(poll_meter::poll_interval) / 8;
    for (std::size_t at = 0; at < count; at += piece) {
        const std::size_t end = std::min(count, at + piece);
        std::copy(from + at, from + end, to + at);
        // A copy into fresh pages weighs about eight visits an element.
        if (meter.stop_after(8 * static_cast<std::int64_t>(end - at))) return false;
    }
    return true;
}

// Gives object (a large block, or what owns one) back on a thread of its
// own, so that a stopped call returns at once instead of waiting while the
// system takes back gigabytes of written pages. Nothing there calls
// Python. Without a thread to spare it is freed here.
template <class T>
void free_in_background(T object)
{
    try {
        std::thread([](T) {}, std::move(object)).detach();
    } catch (const std::system_error&) {
    }
}

// A 1-D array holding v's elements in order.
template <class T>
py::array_t<T> array_of(const std::vector<T>& v)
{
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a.mutable_data()[i] = v[i];
    return a;
}

// A core's report line printed at once, on the calling thread (which takes
// the GIL back for it), so that long stages show their progress.
inline void print_now(void*, const char* text)
{
    py::gil_scoped_acquire hold;
    py::print(text, py::arg("flush") = true);
}

// Registration of each group of functions, one file each.
void bind_payoff(py::module_& m);
void bind_layout(py::module_& m);
void bind_dynamics(py::module_& m);
void bind_registration(py::module_& m);
void bind_match(py::module_& m);
void bind_groups(py::module_& m);
void bind_files(py::module_& m);
void bind_features(py::module_& m);
void bind_mesh(py::module_& m);
void bind_deform(py::module_& m);

}  // namespace tavrin_python
