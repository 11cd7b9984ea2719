// Fuzzes the builders from coordinates against the DS builders: any
// number of matches over a few samples, 0 to 4 coordinates of any kind
// (NaN, infinities, huge values, repeated points, many ties on a coarse
// lattice), any sigma, min_dist, threshold and max_dist, 1 to 4 threads.
// With DS and DM the row_distance matrices of P and Q, the dense payoff
// and the sparse layout (its status and entry count too) must be the DS
// builders' bit for bit, NaNs aside: a NaN entry must be NaN in both, of
// any payload (see same_doubles).
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/parallel.h"
#include "fuzz_input.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/distance_matrix.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"

namespace {

struct vectors {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
          std::int32_t** lookup)
{
    vectors& v = *static_cast<vectors*>(context);
    v.rows.assign(static_cast<std::size_t>(nnz), -7);
    v.cols.assign(static_cast<std::size_t>(nnz), -7);
    v.vals.assign(static_cast<std::size_t>(nnz), -1.0);
    *rows = v.rows.data();
    *cols = v.cols.data();
    *vals = v.vals.data();
    *lookup = v.lookup.data();
    return true;
}

// The same doubles bit for bit, a NaN matching any NaN: where two NaNs
// meet (a NaN coordinate's distance times a NaN sigma, say), which one the
// operation passes on follows the operand order of commutative operations,
// which the compiler chooses freely in each inlined copy.
bool same_doubles(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != a[k] && b[k] != b[k]) continue;
        if (std::memcmp(&a[k], &b[k], sizeof(double)) != 0) return false;
    }
    return true;
}

// n points of d coordinates; a point may repeat an earlier one.
std::vector<double> points(fuzz_input& in, std::int32_t n, std::int32_t d)
{
    std::vector<double> X(static_cast<std::size_t>(n) * static_cast<std::size_t>(d));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t how = in.byte();
        for (std::int32_t k = 0; k < d; ++k) {
            double& x = X[static_cast<std::size_t>(i + k * n)];
            x = how < 32 && i > 0 ? X[static_cast<std::size_t>(i - 1 + k * n)] : in.value();
        }
    }
    return X;
}

// The DS builders' distance matrix by the payoff library's own distance
// core (D(i, j) = row_distance(X, n, d, i, j)): where two NaNs of
// different payloads meet, which one a subtraction or sum passes on is the
// compiler's choice of operand order, so the matrix comes from the same
// compiled rule the coordinate builders use.
std::vector<double> distances(const std::vector<double>& X, std::int32_t n, std::int32_t d)
{
    std::vector<double> D(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    build_distance_matrix(X.data(), n, nullptr, 0, d, D.data());
    return D;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    units_per_thread = 1;  // split even the smallest problems
    fuzz_input in{data, size};
    const std::int32_t N = static_cast<std::int32_t>(in.below(60)) - 2;
    const std::int32_t nS = 1 + static_cast<std::int32_t>(in.below(16));
    const std::int32_t nM = 1 + static_cast<std::int32_t>(in.below(16));
    const std::int32_t d = static_cast<std::int32_t>(in.below(5));
    const int threads = 1 + static_cast<int>(in.below(4));
    const std::uint8_t kind = in.byte();
    const double sigma = in.value();
    const double min_dist = kind & 1 ? in.value() : 0.0;
    const double threshold = kind & 2 ? in.value() : 0.0;
    const double max_dist = kind & 4 ? in.value() : (kind & 8 ? 0.5 : __builtin_inf());
    const std::size_t count = N > 0 ? static_cast<std::size_t>(N) : 0;
    std::vector<double> matches(2 * count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t fraction = in.byte();
        matches[2 * k] = 1.0 + static_cast<double>(in.below(static_cast<std::uint32_t>(nS))) + (fraction & 1 ? 0.5 : 0.0);
        matches[2 * k + 1] = 1.0 + static_cast<double>(in.below(static_cast<std::uint32_t>(nM)));
    }
    const std::vector<double> P = points(in, nS, d);
    const std::vector<double> Q = points(in, nM, d);
    const std::vector<double> DS = distances(P, nS, d);
    const std::vector<double> DM = distances(Q, nM, d);

    std::vector<double> S(count * count, -1.0), S_from_points(count * count, -2.0);
    build_match_payoff(matches.data(), DS.data(), DM.data(), sigma, min_dist, N, nS, nM, S.data());
    build_coordinate_payoff(matches.data(), P.data(), Q.data(), d, sigma, min_dist, N, nS, nM, S_from_points.data(),
                            threads);
    if (!same_doubles(S, S_from_points)) __builtin_trap();

    vectors want, got;
    want.lookup.assign(count, -7);
    got.lookup.assign(count, -9);
    const sparse_build_result w = build_sparse_match_payoff(matches.data(), DS.data(), DM.data(), sigma, min_dist,
                                                            threshold, max_dist, N, nS, nM, {make, &want});
    const sparse_build_result g = build_sparse_coordinate_payoff(matches.data(), P.data(), Q.data(), d, sigma,
                                                                 min_dist, threshold, max_dist, N, nS, nM,
                                                                 {make, &got}, threads);
    if (g.status != w.status || g.entries != w.entries) __builtin_trap();
    if (got.rows != want.rows || got.cols != want.cols || got.lookup != want.lookup) __builtin_trap();
    if (!same_doubles(got.vals, want.vals)) __builtin_trap();
    return 0;
}
