// build_match_payoff for Python: 0-based (scene, model) index pairs, distance
// matrices in any memory order, the payoff as a fresh N-by-N array.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "common/parallel.h"
#include "layout.h"
#include "payoff/distance_matrix.h"
#include "payoff/duplicate_matches.h"
#include "payoff/match_checks.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"

namespace tavrin_python {
namespace {

bool same_bits(double a, double b)
{
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// True when the n-by-n row-major matrix a equals its transpose bit for bit.
// Compared in tiles, so that both reads stay within the cache.
bool symmetric_bits(const double* a, std::ptrdiff_t n)
{
    constexpr std::ptrdiff_t tile = 64;
    for (std::ptrdiff_t i0 = 0; i0 < n; i0 += tile) {
        const std::ptrdiff_t i1 = i0 + tile < n ? i0 + tile : n;
        for (std::ptrdiff_t j0 = 0; j0 <= i0; j0 += tile) {
            for (std::ptrdiff_t i = i0; i < i1; ++i) {
                const std::ptrdiff_t j1 = j0 + tile < i ? j0 + tile : i;
                for (std::ptrdiff_t j = j0; j < j1; ++j) {
                    if (!same_bits(a[i * n + j], a[j * n + i])) return false;
                }
            }
        }
    }
    return true;
}

// The n*n elements of the square matrix a in column-major order (element
// (r, c) at r + c*n), as the core reads its distance matrices: a's own data
// when a is Fortran-ordered, or C-ordered and its own transpose bit for bit;
// otherwise a column-major copy made in scratch. Runs without the GIL.
const double* column_major(const py::array_t<double>& a, const char* name, std::unique_ptr<double[]>& scratch)
{
    const std::ptrdiff_t n = a.shape(0);
    const char* base = reinterpret_cast<const char*>(a.data());
    const std::ptrdiff_t s0 = a.strides(0);
    const std::ptrdiff_t s1 = a.strides(1);
    const std::ptrdiff_t item = sizeof(double);
    if (n <= 1 || (s0 == item && s1 == item * n)) return a.data();
    if (s1 == item && s0 == item * n && symmetric_bits(a.data(), n)) return a.data();
    // Allocated without throwing, so that a failure is reported the same
    // way by every allocator (sanitizers included): as MemoryError.
    const std::uint64_t side = static_cast<std::uint64_t>(n);
    if (may_allocate(8 * side * side)) scratch.reset(new (std::nothrow) double[side * side]);
    if (!scratch) fail_doubles(std::string("the column-major copy of ") + name, side, side);
    constexpr std::ptrdiff_t tile = 64;
    for (std::ptrdiff_t c0 = 0; c0 < n; c0 += tile) {
        const std::ptrdiff_t c1 = c0 + tile < n ? c0 + tile : n;
        for (std::ptrdiff_t r0 = 0; r0 < n; r0 += tile) {
            const std::ptrdiff_t r1 = r0 + tile < n ? r0 + tile : n;
            for (std::ptrdiff_t c = c0; c < c1; ++c) {
                for (std::ptrdiff_t r = r0; r < r1; ++r) {
                    double v;
                    std::memcpy(&v, base + r * s0 + c * s1, sizeof v);
                    scratch[static_cast<std::size_t>(r + c * n)] = v;
                }
            }
        }
    }
    return scratch.get();
}

[[noreturn]] void bad_sample(std::int64_t k, int column, std::int64_t value, std::int32_t count)
{
    const char* shape = column == 0 ? "scene" : "model";
    const char* matrix = column == 0 ? "DS" : "DM";
    std::string message = "matches[" + std::to_string(k) + ", " + std::to_string(column) + "] is " +
                          std::to_string(value) + ", but ";
    if (count == 0) {
        message += std::string(matrix) + " is empty (no " + shape + " samples).";
    } else {
        message += std::string(matrix) + " has " + std::to_string(count) + " " + shape + " sample" +
                   (count == 1 ? "" : "s") + " (valid: 0 to " + std::to_string(count - 1) + ").";
    }
    fail(message);
}

// (count, first, repeat) of the duplicate matches, 0-based; count 0 when
// there are none, -1 when the check did not fit in memory.
py::tuple duplicates_of(const std::vector<double>& numbers, std::int32_t N)
{
    const duplicate_matches found = find_duplicate_matches(numbers.data(), N);
    if (!found.checked) return py::make_tuple(-1, -1, -1);
    return py::make_tuple(found.count, found.first, found.repeat);
}

// A payoff problem in the cores' form: 1-based sample numbers as doubles,
// scene then model for each match (0-based index i becomes the number
// i + 1, exact in a double for every index the check lets through).
struct payoff_problem {
    std::int32_t N;
    std::int32_t nS;
    std::int32_t nM;
    std::vector<double> numbers;
};

payoff_problem read_problem(const py::array_t<std::int64_t, py::array::c_style>& matches,
                            const py::array_t<double>& DS, const py::array_t<double>& DM)
{
    require_array(matches, 2, "matches");
    if (matches.shape(1) != 2) {
        fail("matches must have shape (N, 2), one (scene, model) pair per row, not (" +
             std::to_string(matches.shape(0)) + ", " + std::to_string(matches.shape(1)) + ").");
    }
    if (matches.shape(0) > max_count) fail("matches must have fewer than 2^31 rows.");
    payoff_problem problem;
    problem.N = static_cast<std::int32_t>(matches.shape(0));
    problem.nS = square_size(DS, "DS");
    problem.nM = square_size(DM, "DM");
    problem.numbers.resize(2 * static_cast<std::size_t>(problem.N));
    // An index far outside the range becomes a number as far outside it.
    const std::int64_t* pairs = matches.data();
    for (std::size_t k = 0; k < problem.numbers.size(); ++k) {
        problem.numbers[k] = static_cast<double>(pairs[k]) + 1.0;
    }
    const sample_fault fault = find_sample_fault(problem.numbers.data(), problem.N, problem.nS, problem.nM);
    if (fault.found) {
        bad_sample(fault.match, fault.side, pairs[2 * static_cast<std::size_t>(fault.match) + fault.side],
                   fault.count);
    }
    return problem;
}

// The payoff's N-by-N output, uninitialized (the builder writes every
// entry), or MemoryError naming its size.
std::unique_ptr<double[]> payoff_block(std::int32_t N)
{
    const std::uint64_t side = static_cast<std::uint64_t>(N);
    std::unique_ptr<double[]> block;
    if (may_allocate(8 * side * side)) block.reset(new (std::nothrow) double[side * side == 0 ? 1 : side * side]);
    if (!block) fail_doubles("S", side, side);
    return block;
}

// The built payoff as an N-by-N array that owns its block.
py::array_t<double> payoff_array(std::unique_ptr<double[]> block, std::int32_t N)
{
    py::capsule owner(block.get(), [](void* p) { delete[] static_cast<double*>(p); });
    double* data = block.release();
    return py::array_t<double>({static_cast<py::ssize_t>(N), static_cast<py::ssize_t>(N)}, data, owner);
}

py::tuple build_payoff(const py::array_t<std::int64_t, py::array::c_style>& matches,
                       const py::array_t<double>& DS, const py::array_t<double>& DM, double sigma,
                       double min_dist, int threads)
{
    const payoff_problem problem = read_problem(matches, DS, DM);
    threads = thread_cap(threads);
    const std::int32_t N = problem.N;
    std::unique_ptr<double[]> S = payoff_block(N);
    double* out = S.get();
    interrupt_poll poll;
    {
        py::gil_scoped_release release;
        std::unique_ptr<double[]> ds_scratch;
        std::unique_ptr<double[]> dm_scratch;
        const double* ds = column_major(DS, "DS", ds_scratch);
        const double* dm = column_major(DM, "DM", dm_scratch);
        // S is symmetric bit for bit, so its column-major and row-major
        // orders are the same array.
        build_match_payoff(problem.numbers.data(), ds, dm, sigma, min_dist, N, problem.nS, problem.nM, out,
                           threads, poll.get());
    }
    if (poll.stopped()) free_in_background(std::move(S));
    poll.raise_if_stopped();
    return py::make_tuple(payoff_array(std::move(S), N), duplicates_of(problem.numbers, N));
}

py::tuple build_sparse_payoff(const py::array_t<std::int64_t, py::array::c_style>& matches,
                              const py::array_t<double>& DS, const py::array_t<double>& DM, double sigma,
                              double min_dist, double threshold, double max_dist, int threads, bool csc)
{
    const payoff_problem problem = read_problem(matches, DS, DM);
    threads = thread_cap(threads);
    auto layout = std::make_shared<owned_layout>();
    layout->n = problem.N;
    owned_layout_sink sink{layout.get()};
    interrupt_poll poll;
    sparse_build_result result;
    try {
        py::gil_scoped_release release;
        std::unique_ptr<double[]> ds_scratch;
        std::unique_ptr<double[]> dm_scratch;
        const double* ds = column_major(DS, "DS", ds_scratch);
        const double* dm = column_major(DM, "DM", dm_scratch);
        result = build_sparse_match_payoff(problem.numbers.data(), ds, dm, sigma, min_dist, threshold, max_dist,
                                           problem.N, problem.nS, problem.nM, sink.sink(), threads, poll.get());
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the sparse payoff builder's work space does not fit.");
    }
    if (poll.stopped()) free_in_background(std::move(layout));
    poll.raise_if_stopped();
    switch (result.status) {
    case sparse_build_status::done:
        break;
    case sparse_build_status::too_many_entries:
        fail("the payoff would store more than 2^31 - 1 entries (" + std::to_string(result.entries) +
             " and counting): raise threshold or lower max_dist.");
    case sparse_build_status::declined:
        fail_layout_memory(result.entries, problem.N);
    case sparse_build_status::stopped:
        fail("the build was stopped.");
    }
    if (!csc) return py::make_tuple(layout, duplicates_of(problem.numbers, problem.N));
    // The CSC arrays, copied here rather than from the returned layout so
    // that the layout's gigabytes go back on a thread of their own, the
    // copy stopped or not.
    py::tuple arrays = csc_arrays(*layout, poll);
    free_in_background(std::move(layout));
    poll.raise_if_stopped();
    return py::make_tuple(arrays, duplicates_of(problem.numbers, problem.N));
}

// The distances of the rows of P (and Q): P and Q Fortran-ordered float64
// (nP, d) and (nQ, d), checked by the Python layer; Q None for P against
// itself. Returns the (nP, nQ) Fortran-ordered distance matrix.
py::array_t<double> build_distances(const py::array_t<double, py::array::f_style>& P, const py::object& Q_given,
                                    int threads)
{
    const bool same = Q_given.is_none();
    py::array_t<double, py::array::f_style> Q;
    if (!same) Q = Q_given.cast<py::array_t<double, py::array::f_style>>();
    if (P.ndim() != 2 || (!same && (Q.ndim() != 2 || Q.shape(1) != P.shape(1)))) {
        fail("P and Q must be 2-D arrays with the same number of columns.");
    }
    if (P.shape(0) > max_count || (!same && Q.shape(0) > max_count)) fail("P and Q must have fewer than 2^31 rows.");
    if (P.shape(1) > max_count) fail("P must have fewer than 2^31 columns.");
    const std::uint64_t nP = static_cast<std::uint64_t>(P.shape(0));
    const std::uint64_t nQ = same ? nP : static_cast<std::uint64_t>(Q.shape(0));
    const std::int32_t d = static_cast<std::int32_t>(P.shape(1));
    threads = thread_cap(threads);
    std::unique_ptr<double[]> block;
    const std::uint64_t count = nP * nQ;
    if (may_allocate(8 * count)) block.reset(new (std::nothrow) double[count == 0 ? 1 : count]);
    if (!block) fail_doubles("D", nP, nQ);
    interrupt_poll poll;
    {
        py::gil_scoped_release release;
        build_distance_matrix(P.data(), static_cast<std::int64_t>(nP), same ? nullptr : Q.data(),
                              static_cast<std::int64_t>(nQ), d, block.get(), threads, poll.get());
    }
    if (poll.stopped()) free_in_background(std::move(block));
    poll.raise_if_stopped();
    py::capsule owner(block.get(), [](void* p) { delete[] static_cast<double*>(p); });
    double* data = block.release();
    const py::ssize_t item = sizeof(double);
    return py::array_t<double>({static_cast<py::ssize_t>(nP), static_cast<py::ssize_t>(nQ)},
                               {item, item * static_cast<py::ssize_t>(nP)}, data, owner);
}

}  // namespace

void bind_payoff(py::module_& m)
{
    m.def("build_distances", &build_distances, py::arg("P").noconvert(), py::arg("Q").none(true),
          py::arg("threads"),
          "Distances between the rows of Fortran-ordered float64 P and Q (None: P itself); returns the "
          "Fortran-ordered (nP, nQ) matrix.");
    m.def("build_payoff", &build_payoff, py::arg("matches").noconvert(), py::arg("DS").noconvert(),
          py::arg("DM").noconvert(), py::arg("sigma"), py::arg("min_dist"), py::arg("threads"),
          "Payoff of candidate matches: int64 (N, 2) 0-based pairs, float64 square DS and DM; returns "
          "(S, (duplicate count, first, repeat)).");
    m.def("build_sparse_payoff", &build_sparse_payoff, py::arg("matches").noconvert(), py::arg("DS").noconvert(),
          py::arg("DM").noconvert(), py::arg("sigma"), py::arg("min_dist"), py::arg("threshold"),
          py::arg("max_dist"), py::arg("threads"), py::arg("csc"),
          "The same payoff built into a checked layout; returns (Layout, (duplicate count, first, repeat)), or "
          "with csc the layout's CSC arrays (indptr int64, indices int32, data float64) in its place.");
    m.def("thread_count", [](const char* text) { return parse_thread_count(text); }, py::arg("text").none(true),
          "The thread count named by a TAVRIN_THREADS text (None: the machine's), 0 when it names none.");
}

}  // namespace tavrin_python
