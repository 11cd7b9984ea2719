// Fuzzes the descriptor cores on plain arrays: a few points of any finite
// kind (repeated points, ties on a coarse lattice, huge and tiny values),
// any positive radius and neighbour count, 1 to 4 threads split even for
// the smallest problems. Normals must be finite and of unit length (or the
// fallback (0, 0, 1)); the same on every thread count bit for bit; the
// descriptors of keys the full descriptors' columns; the voxel keypoints
// consistent with their owners and nearest rows.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/parallel.h"
#include "fuzz_input.h"
#include "geometry/downsample.h"
#include "geometry/features.h"

namespace {

double finite_value(fuzz_input& in)
{
    const std::uint8_t how = in.byte();
    if (how < 128) return static_cast<double>(in.below(9)) / 4.0;  // a coarse lattice: ties
    double v = in.value();
    if (!std::isfinite(v)) v = static_cast<double>(how) - 200.0;
    return v;
}

double positive(fuzz_input& in)
{
    static const double radii[] = {0.3, 1.0, 2.5, 1e-300, 1e300, 1e-3, 7.0};
    return radii[in.below(sizeof radii / sizeof radii[0])];
}

bool same(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), 8 * a.size()) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    const std::int64_t n = in.below(24);
    std::vector<double> X(static_cast<std::size_t>(3 * n));
    for (std::int64_t i = 0; i < n; ++i) {
        const bool repeat = i > 0 && in.byte() < 40;
        const std::int64_t from = repeat ? in.below(static_cast<std::uint32_t>(i)) : 0;
        for (int k = 0; k < 3; ++k) X[i + k * n] = repeat ? X[from + k * n] : finite_value(in);
    }
    const double normal_radius = positive(in), radius = positive(in);
    const std::int64_t normal_nn = 1 + in.below(8), nn = 1 + in.below(12);
    const int threads = 1 + static_cast<int>(in.below(4));
    units_per_thread = 1;

    std::vector<double> N(X.size()), N1(X.size());
    estimate_normals(X.data(), n, normal_radius, normal_nn, N1.data(), 1);
    estimate_normals(X.data(), n, normal_radius, normal_nn, N.data(), threads);
    if (!same(N, N1)) __builtin_trap();
    for (std::int64_t i = 0; i < n; ++i) {
        const double l = N[i] * N[i] + N[i + n] * N[i + n] + N[i + 2 * n] * N[i + 2 * n];
        if (!(std::fabs(l - 1.0) < 1e-12)) __builtin_trap();
    }
    std::vector<double> F(static_cast<std::size_t>(fpfh_bins * n)), F1(F.size());
    compute_fpfh(X.data(), n, N.data(), nullptr, n, radius, nn, F1.data(), 1);
    compute_fpfh(X.data(), n, N.data(), nullptr, n, radius, nn, F.data(), threads);
    if (!same(F, F1)) __builtin_trap();
    // Both ways: the same doubles as the features of the normals as given and negated.
    std::vector<double> B(F.size()), T(F.size()), negated(N);
    for (double& v : negated) v = -v;
    compute_fpfh_both_ways(X.data(), n, N.data(), nullptr, n, radius, nn, B.data(), T.data(), threads);
    compute_fpfh(X.data(), n, negated.data(), nullptr, n, radius, nn, F1.data(), 1);
    if (!same(B, F) || !same(T, F1)) __builtin_trap();
    for (double f : F)
        if (!std::isfinite(f) || f < 0) __builtin_trap();
    if (n > 0) {
        std::vector<std::int64_t> keys(1 + in.below(4));
        for (auto& k : keys) k = in.below(static_cast<std::uint32_t>(n));
        std::vector<double> K(static_cast<std::size_t>(fpfh_bins) * keys.size());
        compute_fpfh(X.data(), n, N.data(), keys.data(), static_cast<std::int64_t>(keys.size()), radius, nn,
                     K.data(), threads);
        for (std::size_t j = 0; j < keys.size(); ++j)
            if (std::memcmp(K.data() + j * fpfh_bins, F.data() + keys[j] * fpfh_bins, 8 * fpfh_bins) != 0)
                __builtin_trap();
    }
    const int d = 1 + static_cast<int>(in.below(3));
    std::vector<double> kept;
    std::vector<std::int64_t> owner, nearest;
    const std::int64_t m = voxel_downsample(X.data(), n, d, positive(in), &kept, &owner, &nearest);
    if (m > n || (n > 0 && m < 1) || static_cast<std::int64_t>(nearest.size()) != m) __builtin_trap();
    for (std::int64_t j = 0; j < m; ++j)
        if (owner[static_cast<std::size_t>(nearest[static_cast<std::size_t>(j)])] != j) __builtin_trap();
    return 0;
}
