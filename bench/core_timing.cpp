// The cores alone, callable from Python through ctypes, for
// bench/python_bench.py: it times each core and the same work through the
// module tavrin in one process, on the same arrays, run by run in turn, and
// prints the binding's overhead. Each function is the core call and nothing
// else.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "dense/dense_dynamics.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"
#include "sparse/sparse_dynamics.h"

namespace {

// The sparse builder's output in malloc'ed arrays, freed by core_free.
struct malloc_layout {
    std::int32_t n;
    // The pointers start null so that core_sparse_payoff can free all four even when make was
    // never called.
    std::int32_t* rows = nullptr;
    std::int32_t* cols = nullptr;
    double* vals = nullptr;
    std::int32_t* lookup = nullptr;

    // Static with an untyped context because sparse_layout_sink holds a plain function pointer.
    // The sink's make must not throw, so the arrays come from malloc, which reports failure with a
    // null pointer.
    static bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
                     std::int32_t** lookup) noexcept
    {
        auto* l = static_cast<malloc_layout*>(context);
        // One spare element keeps each request above zero bytes: malloc(0) may return null, which
        // the final test would take for a failure. With nnz = 0 each entry array still gets one
        // element.
        const std::size_t count = static_cast<std::size_t>(nnz) + 1;
        l->rows = static_cast<std::int32_t*>(std::malloc(count * sizeof(std::int32_t)));
        l->cols = static_cast<std::int32_t*>(std::malloc(count * sizeof(std::int32_t)));
        l->vals = static_cast<double*>(std::malloc(count * sizeof(double)));
        // The sink is told nnz but not the column count, so the length comes from n, set before
        // the build.
        l->lookup = static_cast<std::int32_t*>(std::malloc((static_cast<std::size_t>(l->n) + 1) * sizeof(std::int32_t)));
        *rows = l->rows;
        *cols = l->cols;
        *vals = l->vals;
        *lookup = l->lookup;
        // After a partial failure the arrays that were obtained stay in the struct, and the caller
        // frees them.
        return l->rows && l->cols && l->vals && l->lookup;
    }
};

}  // namespace

extern "C" {

// C linkage and default visibility let ctypes find the function by its plain name.
__attribute__((visibility("default"))) void core_payoff(const double* candidate_matches, const double* DS,
                                                        const double* DM, double sigma, double min_dist,
                                                        std::int32_t N, std::int32_t nS, std::int32_t nM,
                                                        double* S)
{
    build_match_payoff(candidate_matches, DS, DM, sigma, min_dist, N, nS, nM, S);
}

// Returns the number of stored entries (-1 when the build did not finish).
__attribute__((visibility("default"))) std::int64_t core_sparse_payoff(const double* candidate_matches,
                                                                       const double* DS, const double* DM,
                                                                       double sigma, double min_dist,
                                                                       double threshold, std::int32_t N,
                                                                       std::int32_t nS, std::int32_t nM)
{
    malloc_layout out{N};
    const double no_max_dist = std::numeric_limits<double>::infinity();
    // The sink keeps the address of out, which must therefore live until the build returns.
    const sparse_build_result r =
        build_sparse_match_payoff(candidate_matches, DS, DM, sigma, min_dist, threshold, no_max_dist, N, nS, nM,
                                  sparse_layout_sink{&malloc_layout::make, &out});
    // Freed whatever the status, since free does nothing on null. The allocations and their
    // release thus fall within the timed call.
    std::free(out.rows);
    std::free(out.cols);
    std::free(out.vals);
    std::free(out.lookup);
    // With too_many_entries, r.entries is a partial count above 2^31 - 1, so the status decides. A
    // result of 0 is a finished build that stored nothing.
    return r.status == sparse_build_status::done ? r.entries : -1;
}

// iters points to a double although max_iters is a 32-bit integer, and the ctypes declarations
// must match.
__attribute__((visibility("default"))) void core_dense(const double* A, double* x, std::int32_t n, double toll,
                                                       std::int32_t max_iters, double* iters, double* err)
{
    run_dense_dynamics(A, x, n, toll, max_iters, iters, err);
}

// nnz is 32-bit here while core_sparse_payoff returns 64 bits; a finished build's count fits, as
// the sink's limit is 2^31 - 1.
__attribute__((visibility("default"))) void core_sparse(const std::int32_t* A_rows, const std::int32_t* A_cols,
                                                        const double* A_vals, const std::int32_t* A_cols_lookup,
                                                        std::int32_t b, double* x, std::int32_t n,
                                                        std::int32_t nnz, double toll, std::int32_t max_iters,
                                                        double* iters, double* err, double* energy)
{
    run_sparse_dynamics(A_rows, A_cols, A_vals, A_cols_lookup, b, x, n, nnz, toll, max_iters, iters, err,
                        energy);
}
}
