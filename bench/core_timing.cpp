// The cores alone, callable from Python through ctypes, for
// bench/python_bench.py: it times each core and the same work through the
// module tavrin in one process, on the same arrays, run by run in turn, and
// prints the binding's overhead. Each function is the core call and nothing
// else.
#include <cstdint>

#include "dense/dense_dynamics.h"
#include "payoff/match_payoff.h"
#include "sparse/sparse_dynamics.h"

extern "C" {

__attribute__((visibility("default"))) void core_payoff(const double* candidate_matches, const double* DS,
                                                        const double* DM, double sigma, double min_dist,
                                                        std::int32_t N, std::int32_t nS, std::int32_t nM,
                                                        double* S)
{
    build_match_payoff(candidate_matches, DS, DM, sigma, min_dist, N, nS, nM, S);
}

__attribute__((visibility("default"))) void core_dense(const double* A, double* x, std::int32_t n, double toll,
                                                       std::int32_t max_iters, double* iters, double* err)
{
    run_dense_dynamics(A, x, n, toll, max_iters, iters, err);
}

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
