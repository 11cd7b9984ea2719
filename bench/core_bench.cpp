// Benchmarks of the three cores on generated inputs, each beside the
// physical floor it is measured against, all in one run:
//
//   build_match_payoff  vs  the same std::exp calls (same arguments) plus
//                           writing N*N doubles;
//   build_sparse_match_payoff (N = 14000, one thread)  vs  the std::exp
//                           calls of its stored pairs plus writing its
//                           stored entries (16 bytes each) in order; on
//                           every core, and build_match_payoff on every
//                           core, beside them;
//   build_sparse_coordinate_payoff and build_coordinate_payoff (the same
//                           N = 14000 problem from its points, max_dist
//                           Inf) beside the DS builders on every core;
//   build_sparse_coordinate_payoff with max_dist a few spacings, through
//                           its grid: N = 10^6 candidates on a surface, on
//                           every core, with its peak heap bytes;
//   payoff_product      vs  stream-reading the n*n doubles of A;
//   one solver step     vs  three index-ordered sums of n doubles (the
//                           latency chains each step must run through);
//   the registration's payoff (match/match_payoff.h) from two scans'
//                           samples: the sparse layout at N = 1500 and
//                           5706 (every pair visited) and at 10^5 and
//                           10^6 (max_dist 10 h, through the grids), and
//                           the dense matrix at N = 1500, beside the bytes
//                           it must write (and read) at 10 GB/s and
//                           beside the payoff library's builder it
//                           replaces (1-based doubles, a zero-filled
//                           matrix), on 1 thread and on TAVRIN_THREADS;
//   run_sparse_dynamics at n = 10^6 on one thread and on every core (a
//                           random layout and fifty pairloom_sparse
//                           payoffs side by side), and whether the two
//                           give the same doubles.
//
// After the Google Benchmark output a table gives each core's time as a
// ratio to its floor, beside the target ratio. Heap bytes that the solver
// cores take are counted by replacing the global operator new.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dense/dense_dynamics.h"
#include "dense/payoff_product.h"
#include "common/layout_sink.h"
#include "common/parallel.h"
#include "match/match_payoff.h"
#include "payoff/coordinate_payoff.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"
#include "sparse/sparse_dynamics.h"

// --- heap accounting: current and peak bytes handed out by operator new ---

namespace {
std::size_t heap_current = 0;
std::size_t heap_peak = 0;
}  // namespace

void* operator new(std::size_t size)
{
    void* block = std::malloc(size + 16);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    heap_current += size;
    heap_peak = std::max(heap_peak, heap_current);
    return static_cast<char*>(block) + 16;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept
{
    if (!p) return;
    char* block = static_cast<char*>(p) - 16;
    heap_current -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Peak heap bytes taken by fn beyond what was live when it started.
template <class F>
double heap_bytes_of(F fn)
{
    const std::size_t base = heap_current;
    heap_peak = base;
    fn();
    return static_cast<double>(heap_peak - base);
}

using clock_type = std::chrono::steady_clock;
double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// --- generated inputs ---

// Two shapes of `samples` random points in the unit cube, the model a
// slightly moved copy of the scene, with their Euclidean distance matrices.
struct shapes {
    std::int32_t samples;
    std::vector<double> DS, DM;
};

std::vector<double> distances(const std::vector<double>& pts, std::int32_t m)
{
    std::vector<double> D(static_cast<std::size_t>(m) * m);
    for (std::int32_t c = 0; c < m; ++c)
        for (std::int32_t r = 0; r < m; ++r) {
            const double dx = pts[3 * r] - pts[3 * c];
            const double dy = pts[3 * r + 1] - pts[3 * c + 1];
            const double dz = pts[3 * r + 2] - pts[3 * c + 2];
            D[r + static_cast<std::size_t>(c) * m] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
    return D;
}

const shapes& scene_and_model()
{
    static const shapes sh = [] {
        const std::int32_t m = 3000;
        std::mt19937_64 rng(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.01);
        std::vector<double> scene(3 * m), model(3 * m);
        for (auto& v : scene) v = unit(rng);
        for (std::size_t k = 0; k < scene.size(); ++k) model[k] = scene[k] + noise(rng);
        return shapes{m, distances(scene, m), distances(model, m)};
    }();
    return sh;
}

// N random candidate matches (1-based sample numbers): with a few thousand
// samples a pair of matches rarely shares a sample.
std::vector<double> random_matches(std::int32_t N, std::int32_t samples, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::int32_t> pick(1, samples);
    std::vector<double> cm(2 * static_cast<std::size_t>(N));
    for (auto& v : cm) v = pick(rng);
    return cm;
}

const double kSigma = 4.0;     // exponents mostly between -2 and 0
const double kMinDist = 0.02;  // filters well under 1% of the pairs

struct payoff_input {
    std::vector<double> matches;
    std::vector<double> S;
};

// Matches and a payoff matrix built from them (also the solvers' dense A).
const payoff_input& payoff_of(std::int32_t N)
{
    static std::map<std::int32_t, payoff_input> cache;
    auto it = cache.find(N);
    if (it == cache.end()) {
        const shapes& sh = scene_and_model();
        payoff_input in{random_matches(N, sh.samples, 100 + N), {}};
        in.S.resize(static_cast<std::size_t>(N) * N);
        build_match_payoff(in.matches.data(), sh.DS.data(), sh.DM.data(), kSigma, kMinDist, N,
                           sh.samples, sh.samples, in.S.data());
        it = cache.emplace(N, std::move(in)).first;
    }
    return it->second;
}

// The exponent of every pair for which the builder calls exp, in its order.
std::vector<double> exp_arguments(const std::vector<double>& cm, std::int32_t N)
{
    const shapes& sh = scene_and_model();
    const std::int32_t m = sh.samples;
    std::vector<double> args;
    args.reserve(static_cast<std::size_t>(N) * (N - 1) / 2);
    for (std::int32_t p = 0; p < N; ++p) {
        const std::int32_t sp = static_cast<std::int32_t>(cm[2 * p]) - 1;
        const std::int32_t mp = static_cast<std::int32_t>(cm[2 * p + 1]) - 1;
        for (std::int32_t q = p + 1; q < N; ++q) {
            const std::int32_t sq = static_cast<std::int32_t>(cm[2 * q]) - 1;
            const std::int32_t mq = static_cast<std::int32_t>(cm[2 * q + 1]) - 1;
            if (sp == sq || mp == mq) continue;
            const double dS = sh.DS[sq + static_cast<std::size_t>(sp) * m];
            const double dM = sh.DM[mq + static_cast<std::size_t>(mp) * m];
            if (kMinDist > dS || kMinDist > dM) continue;
            const double d = dS - dM;
            args.push_back((d * d) * -kSigma);
        }
    }
    return args;
}

// A symmetric sparse payoff with zero diagonal in the sparse layout: each
// column draws `half` random partners (10 unless given), each drawn pair is
// stored both ways with one value, duplicates are dropped; columns in
// order, rows ascending.
struct sparse_input {
    std::int32_t n;
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

double pair_value(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t h = (std::min(a, b) << 32 | std::max(a, b)) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return (static_cast<double>(h >> 11) + 1.0) * 0x1p-53;  // in (0, 1]
}

const sparse_input& sparse_of(std::int32_t n, std::int32_t half = 10)
{
    static std::map<std::pair<std::int32_t, std::int32_t>, sparse_input> cache;
    auto it = cache.find({n, half});
    if (it != cache.end()) return it->second;
    std::mt19937_64 rng(1000 + n + (half == 10 ? 0 : half));
    std::uniform_int_distribution<std::int32_t> pick(0, n - 2);
    std::vector<std::int32_t> count(static_cast<std::size_t>(n) + 1, 0);
    std::vector<std::int32_t> a(static_cast<std::size_t>(n) * half), b(a.size());
    for (std::int32_t j = 0, e = 0; j < n; ++j)
        for (std::int32_t h = 0; h < half; ++h, ++e) {
            std::int32_t r = pick(rng);
            if (r >= j) ++r;  // never the diagonal
            a[e] = r;
            b[e] = j;
            ++count[r + 1];
            ++count[j + 1];
        }
    for (std::int32_t j = 0; j < n; ++j) count[j + 1] += count[j];
    std::vector<std::int32_t> fill(count.begin(), count.end() - 1);
    std::vector<std::int32_t> by_col(static_cast<std::size_t>(count[n]));
    for (std::size_t e = 0; e < a.size(); ++e) {
        by_col[fill[b[e]]++] = a[e];  // entry (a, b) in column b
        by_col[fill[a[e]]++] = b[e];  // entry (b, a) in column a
    }
    sparse_input s{n, {}, {}, std::vector<std::int32_t>(n), {}};
    s.rows.reserve(by_col.size());
    for (std::int32_t j = 0; j < n; ++j) {
        std::sort(by_col.begin() + count[j], by_col.begin() + count[j + 1]);
        s.lookup[j] = static_cast<std::int32_t>(s.rows.size());
        for (std::int32_t q = count[j]; q < count[j + 1]; ++q) {
            if (q > count[j] && by_col[q] == by_col[q - 1]) continue;
            s.rows.push_back(by_col[q]);
            s.cols.push_back(j);
            s.vals.push_back(pair_value(by_col[q], j));
        }
    }
    return cache.emplace(std::make_pair(n, half), std::move(s)).first->second;
}

// --- payoff builder and its floors ---

void BM_builder(benchmark::State& st, std::int32_t N)
{
    const shapes& sh = scene_and_model();
    const std::vector<double> cm = random_matches(N, sh.samples, 100 + N);
    std::vector<double> S(static_cast<std::size_t>(N) * N, 1.0);
    for (auto _ : st) {
        build_match_payoff(cm.data(), sh.DS.data(), sh.DM.data(), kSigma, kMinDist, N, sh.samples,
                           sh.samples, S.data());
        benchmark::ClobberMemory();
    }
}

void BM_floor_exp(benchmark::State& st, std::int32_t N)
{
    const std::vector<double> args =
        exp_arguments(random_matches(N, scene_and_model().samples, 100 + N), N);
    for (auto _ : st) {
        double acc = 0.0;
        for (double e : args) acc = acc + std::exp(e);
        benchmark::DoNotOptimize(acc);
    }
    st.counters["exp_calls"] = static_cast<double>(args.size());
}

void BM_floor_store(benchmark::State& st, std::int32_t N)
{
    std::vector<double> S(static_cast<std::size_t>(N) * N, 1.0);
    double v = 0.5;
    for (auto _ : st) {
        benchmark::DoNotOptimize(v);
        std::fill(S.begin(), S.end(), v);
        benchmark::ClobberMemory();
    }
}

// --- the sparse payoff builder and its floor ---

// The N = 14000 problem: 700 scene samples in the unit cube, the model a
// noisy copy, each scene sample with its twin and 19 other model samples;
// sigma 50, min_dist 0.05, threshold 0 (almost every pair is stored).
struct sparse_problem {
    std::int32_t samples, N;
    std::vector<double> DS, DM, matches;
    std::vector<double> P, Q;  // the points, column by column
};

// Points stored x, y, z after one another, as columns of an m-by-3 matrix.
std::vector<double> by_columns(const std::vector<double>& pts, std::int32_t m)
{
    std::vector<double> X(pts.size());
    for (std::int32_t r = 0; r < m; ++r) {
        for (int k = 0; k < 3; ++k) X[r + static_cast<std::size_t>(k) * m] = pts[3 * static_cast<std::size_t>(r) + k];
    }
    return X;
}

const sparse_problem& sparse_problem_of()
{
    static const sparse_problem pr = [] {
        const std::int32_t m = 700, per = 20;
        std::mt19937_64 rng(21);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.001);
        std::vector<double> scene(3 * m), model(3 * m);
        for (auto& v : scene) v = unit(rng);
        for (std::size_t k = 0; k < scene.size(); ++k) model[k] = scene[k] + noise(rng);
        sparse_problem p{m, m * per, distances(scene, m), distances(model, m), {}, by_columns(scene, m),
                         by_columns(model, m)};
        std::uniform_int_distribution<std::int32_t> pick(1, m - 1);
        for (std::int32_t s = 0; s < m; ++s) {
            for (std::int32_t k = 0; k < per; ++k) {
                std::int32_t other = pick(rng);  // any model sample but the twin
                if (other >= s + 1) ++other;
                p.matches.push_back(s + 1);
                p.matches.push_back(k == 0 ? s + 1 : other);
            }
        }
        return p;
    }();
    return pr;
}

const double kSparseSigma = 50.0;
const double kSparseMinDist = 0.05;

// Output arrays made once and written again by every run.
struct warm_layout {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
    static bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
                     std::int32_t** lookup)
    {
        warm_layout& out = *static_cast<warm_layout*>(context);
        if (out.vals.size() != static_cast<std::size_t>(nnz)) {
            out.rows.assign(static_cast<std::size_t>(nnz), 0);
            out.cols.assign(static_cast<std::size_t>(nnz), 0);
            out.vals.assign(static_cast<std::size_t>(nnz), 0.0);
        }
        *rows = out.rows.data();
        *cols = out.cols.data();
        *vals = out.vals.data();
        *lookup = out.lookup.data();
        return true;
    }
};

warm_layout& sparse_outputs()
{
    static warm_layout out;
    return out;
}

// threshold 0 stores almost every pair; a threshold above every payoff
// stores none, which leaves the two passes' visits of the pairs alone.
void BM_sparse_builder(benchmark::State& st, int threads, double threshold)
{
    const sparse_problem& pr = sparse_problem_of();
    warm_layout& out = sparse_outputs();
    out.lookup.resize(static_cast<std::size_t>(pr.N));
    sparse_build_result r{};
    for (auto _ : st) {
        r = build_sparse_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), kSparseSigma, kSparseMinDist,
                                      threshold, __builtin_inf(), pr.N, pr.samples, pr.samples,
                                      {warm_layout::make, &out}, threads);
        benchmark::ClobberMemory();
    }
    st.counters["nnz"] = static_cast<double>(r.entries);
}

// The floor: exp of every stored pair's exponent (one call per pair, its
// value going to both entries), and the stores of the stored entries.
void BM_floor_sparse(benchmark::State& st)
{
    const sparse_problem& pr = sparse_problem_of();
    std::vector<double> args;
    const std::int32_t m = pr.samples;
    for (std::int32_t p = 0; p < pr.N; ++p) {
        const std::int32_t sp = static_cast<std::int32_t>(pr.matches[2 * p]) - 1;
        const std::int32_t mp = static_cast<std::int32_t>(pr.matches[2 * p + 1]) - 1;
        for (std::int32_t q = p + 1; q < pr.N; ++q) {
            const std::int32_t sq = static_cast<std::int32_t>(pr.matches[2 * q]) - 1;
            const std::int32_t mq = static_cast<std::int32_t>(pr.matches[2 * q + 1]) - 1;
            if (sp == sq || mp == mq) continue;
            const double dS = pr.DS[sq + static_cast<std::size_t>(sp) * m];
            const double dM = pr.DM[mq + static_cast<std::size_t>(mp) * m];
            if (kSparseMinDist > dS || kSparseMinDist > dM) continue;
            const double d = dS - dM;
            const double e = (d * d) * -kSparseSigma;
            if (std::exp(e) > 0) args.push_back(e);
        }
    }
    warm_layout& out = sparse_outputs();
    const std::size_t nnz = 2 * args.size();
    if (out.vals.size() != nnz) {
        out.rows.assign(nnz, 0);
        out.cols.assign(nnz, 0);
        out.vals.assign(nnz, 0.0);
    }
    for (auto _ : st) {
        double acc = 0.0;
        for (double e : args) acc = acc + std::exp(e);
        benchmark::DoNotOptimize(acc);
        for (std::size_t k = 0; k < nnz; ++k) {
            out.rows[k] = static_cast<std::int32_t>(k);
            out.cols[k] = static_cast<std::int32_t>(k >> 14);
            out.vals[k] = acc;
        }
        benchmark::ClobberMemory();
    }
    st.counters["exp_calls"] = static_cast<double>(args.size());
}

void BM_dense_builder_threads(benchmark::State& st, int threads)
{
    const sparse_problem& pr = sparse_problem_of();
    std::vector<double> S(static_cast<std::size_t>(pr.N) * pr.N, 1.0);
    for (auto _ : st) {
        build_match_payoff(pr.matches.data(), pr.DS.data(), pr.DM.data(), kSparseSigma, kSparseMinDist, pr.N,
                           pr.samples, pr.samples, S.data(), threads);
        benchmark::ClobberMemory();
    }
}

void BM_coordinate_sparse(benchmark::State& st, int threads)
{
    const sparse_problem& pr = sparse_problem_of();
    warm_layout& out = sparse_outputs();
    out.lookup.resize(static_cast<std::size_t>(pr.N));
    sparse_build_result r{};
    for (auto _ : st) {
        r = build_sparse_coordinate_payoff(pr.matches.data(), pr.P.data(), pr.Q.data(), 3, kSparseSigma,
                                           kSparseMinDist, 0.0, __builtin_inf(), pr.N, pr.samples, pr.samples,
                                           {warm_layout::make, &out}, threads);
        benchmark::ClobberMemory();
    }
    st.counters["nnz"] = static_cast<double>(r.entries);
}

void BM_coordinate_dense(benchmark::State& st, int threads)
{
    const sparse_problem& pr = sparse_problem_of();
    std::vector<double> S(static_cast<std::size_t>(pr.N) * pr.N, 1.0);
    for (auto _ : st) {
        build_coordinate_payoff(pr.matches.data(), pr.P.data(), pr.Q.data(), 3, kSparseSigma, kSparseMinDist, pr.N,
                                pr.samples, pr.samples, S.data(), threads);
        benchmark::ClobberMemory();
    }
}

// N = 10^6 candidates on a wavy surface: 10^5 scene samples (jittered
// grid, spacing h), the model a noisy copy; each model sample with its
// twin and 9 other scene samples, in random order. max_dist 3h, sigma
// 1/h^2, min_dist h/2, threshold 0.
struct surface_problem {
    std::int32_t samples, N;
    double h;
    std::vector<double> P, Q, matches;
};

const surface_problem& surface_problem_of()
{
    static const surface_problem pr = [] {
        const std::int32_t side = 316, m = side * side, per = 10;
        const double h = 1.0 / side;
        std::mt19937_64 rng(33);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 0.05 * h);
        surface_problem p{m, m * per, h, std::vector<double>(3 * static_cast<std::size_t>(m)),
                          std::vector<double>(3 * static_cast<std::size_t>(m)), {}};
        for (std::int32_t i = 0; i < m; ++i) {
            const double x = (i % side + 0.3 * unit(rng)) * h, y = (i / side + 0.3 * unit(rng)) * h;
            const double z = 0.1 * std::sin(6 * x) * std::cos(5 * y);
            const double xyz[3] = {x, y, z};
            for (int k = 0; k < 3; ++k) {
                p.P[i + static_cast<std::size_t>(k) * m] = xyz[k];
                p.Q[i + static_cast<std::size_t>(k) * m] = xyz[k] + noise(rng);
            }
        }
        std::vector<std::int32_t> order(static_cast<std::size_t>(p.N));
        for (std::int32_t k = 0; k < p.N; ++k) order[static_cast<std::size_t>(k)] = k;
        std::shuffle(order.begin(), order.end(), rng);
        p.matches.resize(2 * static_cast<std::size_t>(p.N));
        std::uniform_int_distribution<std::int32_t> pick(1, m);
        for (std::int32_t k = 0; k < p.N; ++k) {
            const std::int32_t model = k / per + 1;
            const std::size_t at = 2 * static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
            p.matches[at] = k % per == 0 ? model : pick(rng);
            p.matches[at + 1] = model;
        }
        return p;
    }();
    return pr;
}

void BM_local_sparse(benchmark::State& st, int threads)
{
    const surface_problem& pr = surface_problem_of();
    sparse_build_result r{};
    double heap = 0;
    for (auto _ : st) {
        heap = heap_bytes_of([&] {
            warm_layout out;
            out.lookup.resize(static_cast<std::size_t>(pr.N));
            r = build_sparse_coordinate_payoff(pr.matches.data(), pr.P.data(), pr.Q.data(), 3, 1 / (pr.h * pr.h),
                                               pr.h / 2, 0.0, 3 * pr.h, pr.N, pr.samples, pr.samples,
                                               {warm_layout::make, &out}, threads);
            benchmark::ClobberMemory();
        });
    }
    st.counters["nnz"] = static_cast<double>(r.entries);
    st.counters["heap_bytes"] = heap;
}

// --- dense solver ---

std::vector<double> random_population(std::int32_t n, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> x(n);
    for (auto& v : x) v = unit(rng);
    return x;
}

void BM_product(benchmark::State& st, std::int32_t n)
{
    const std::vector<double>& A = payoff_of(n).S;
    const std::vector<double> x = random_population(n, 5);
    std::vector<double> y(n);
    for (auto _ : st) {
        payoff_product(A.data(), x.data(), n, y.data());
        benchmark::ClobberMemory();
    }
}

// Stream-read of n*n doubles: a sum over eight interleaved accumulators,
// as fast as the memory delivers.
void BM_floor_read(benchmark::State& st, std::int32_t n)
{
    const std::vector<double>& A = payoff_of(n).S;
    const std::size_t total = A.size();
    for (auto _ : st) {
        double acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::size_t k = 0;
        for (; k + 8 <= total; k += 8)
            for (int l = 0; l < 8; ++l) acc[l] += A[k + l];
        for (; k < total; ++k) acc[0] += A[k];
        double s = 0.0;
        for (double a : acc) s += a;
        benchmark::DoNotOptimize(s);
    }
}

// One full call: uniform start, toll 1e-6 (stops at an equilibrium).
void BM_dense_run(benchmark::State& st, std::int32_t n)
{
    const std::vector<double>& A = payoff_of(n).S;
    std::vector<double> x(n);
    double iters = 0, err = 0;
    for (auto _ : st) {
        st.PauseTiming();
        std::fill(x.begin(), x.end(), 1.0);
        st.ResumeTiming();
        run_dense_dynamics(A.data(), x.data(), n, 1e-6, 1000000, &iters, &err);
    }
    st.counters["iters"] = iters;
    st.counters["support"] =
        static_cast<double>(std::count_if(x.begin(), x.end(), [](double v) { return v > 0; }));
}

// Time of one step: (a call of K steps minus a call of 0 steps) / K, toll 0
// so that no pass stops early.
void BM_dense_step(benchmark::State& st, std::int32_t n, std::int32_t K)
{
    const std::vector<double>& A = payoff_of(n).S;
    std::vector<double> x(n);
    double iters = 0, err = 0;
    for (auto _ : st) {
        std::fill(x.begin(), x.end(), 1.0);
        auto t0 = clock_type::now();
        run_dense_dynamics(A.data(), x.data(), n, 0.0, 0, &iters, &err);
        const double t_none = seconds_since(t0);
        std::fill(x.begin(), x.end(), 1.0);
        t0 = clock_type::now();
        run_dense_dynamics(A.data(), x.data(), n, 0.0, K, &iters, &err);
        const double t_all = seconds_since(t0);
        st.SetIterationTime(std::max(t_all - t_none, 0.0) / K);
    }
}

// --- sparse solver ---

void run_sparse(const sparse_input& s, std::vector<double>& x, std::int32_t b, double toll,
                std::int32_t K, double* iters, double* err, double* energy, int threads = 1)
{
    std::fill(x.begin(), x.end(), 0.0);
    x[b] = 1.0;
    run_sparse_dynamics(s.rows.data(), s.cols.data(), s.vals.data(), s.lookup.data(), b, x.data(),
                        s.n, static_cast<std::int32_t>(s.rows.size()), toll, K, iters, err, energy, threads);
}

void BM_sparse_step(benchmark::State& st, std::int32_t n, std::int32_t K)
{
    const sparse_input& s = sparse_of(n);
    std::vector<double> x(n);
    double iters = 0, err = 0, energy = 0;
    const std::int32_t b = n / 3;
    for (auto _ : st) {
        std::fill(x.begin(), x.end(), 0.0);
        auto t0 = clock_type::now();
        run_sparse(s, x, b, 0.0, 0, &iters, &err, &energy);
        const double t_none = seconds_since(t0);
        t0 = clock_type::now();
        run_sparse(s, x, b, 0.0, K, &iters, &err, &energy);
        const double t_all = seconds_since(t0);
        st.SetIterationTime(std::max(t_all - t_none, 0.0) / K);
    }
    st.counters["nnz"] = static_cast<double>(s.rows.size());
}

// One full call from a vertex to toll 1e-6 (capped at 100000 steps).
void BM_sparse_run(benchmark::State& st, std::int32_t n)
{
    const sparse_input& s = sparse_of(n);
    std::vector<double> x(n);
    double iters = 0, err = 0, energy = 0;
    const std::int32_t b = n / 3;
    for (auto _ : st) run_sparse(s, x, b, 1e-6, 100000, &iters, &err, &energy);
    st.counters["iters"] = iters;
    st.counters["nnz"] = static_cast<double>(s.rows.size());
    st.counters["heap_bytes"] =
        heap_bytes_of([&] { run_sparse(s, x, b, 1e-6, 100000, &iters, &err, &energy); });
    st.counters["input_bytes"] =
        static_cast<double>(s.rows.size() * 16 + static_cast<std::size_t>(n) * 12);
}

// --- the sparse solver on one thread and on every core ---

// Fifty pairloom_sparse payoffs side by side (block diagonal), n = 10^6:
// each of N = 20000 matches, 1000 scene samples in the unit cube with a
// noisy copy as the model, each scene sample with its twin and 19 other
// model samples; sigma 50, min_dist 0.05, threshold 0.5, max_dist 0.18.
// One such problem at n = 10^6 would take 10^12 pair visits to build.
const sparse_input& pairloom_blocks()
{
    static const sparse_input s = [] {
        const std::int32_t m = 1000, per = 20, N = m * per, blocks = 50;
        sparse_input all{N * blocks, {}, {}, std::vector<std::int32_t>(static_cast<std::size_t>(N) * blocks), {}};
        struct sink_arrays {
            std::vector<std::int32_t> rows, cols, lookup;
            std::vector<double> vals;
            static bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols,
                             double** vals, std::int32_t** lookup)
            {
                auto& out = *static_cast<sink_arrays*>(context);
                out.rows.assign(static_cast<std::size_t>(nnz), 0);
                out.cols.assign(static_cast<std::size_t>(nnz), 0);
                out.vals.assign(static_cast<std::size_t>(nnz), 0.0);
                *rows = out.rows.data();
                *cols = out.cols.data();
                *vals = out.vals.data();
                *lookup = out.lookup.data();
                return true;
            }
        };
        for (std::int32_t block = 0; block < blocks; ++block) {
            std::mt19937_64 rng(5000 + block);
            std::uniform_real_distribution<double> unit(0.0, 1.0);
            std::normal_distribution<double> noise(0.0, 0.001);
            std::vector<double> scene(3 * m), model(3 * m);
            for (auto& v : scene) v = unit(rng);
            for (std::size_t k = 0; k < scene.size(); ++k) model[k] = scene[k] + noise(rng);
            std::uniform_int_distribution<std::int32_t> pick(1, m - 1);
            std::vector<double> matches;
            for (std::int32_t smp = 0; smp < m; ++smp)
                for (std::int32_t k = 0; k < per; ++k) {
                    std::int32_t other = pick(rng);  // any model sample but the twin
                    if (other >= smp + 1) ++other;
                    matches.push_back(smp + 1);
                    matches.push_back(k == 0 ? smp + 1 : other);
                }
            sink_arrays out;
            out.lookup.assign(static_cast<std::size_t>(N), 0);
            const std::vector<double> DS = distances(scene, m), DM = distances(model, m);
            build_sparse_match_payoff(matches.data(), DS.data(), DM.data(), 50.0, 0.05, 0.5, 0.18, N, m, m,
                                      {&sink_arrays::make, &out}, machine_threads());
            const std::int32_t base = static_cast<std::int32_t>(all.rows.size());
            for (std::size_t q = 0; q < out.rows.size(); ++q) {
                all.rows.push_back(out.rows[q] + block * N);
                all.cols.push_back(out.cols[q] + block * N);
                all.vals.push_back(out.vals[q]);
            }
            for (std::int32_t j = 0; j < N; ++j) all.lookup[static_cast<std::size_t>(block * N + j)] = base + out.lookup[j];
        }
        return all;
    }();
    return s;
}

// The results of the runs below, to compare one thread's with every core's.
struct sparse_outcome {
    std::vector<double> x;
    double iters, err, energy;
    bool operator==(const sparse_outcome& o) const
    {
        auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        if (!same(iters, o.iters) || !same(err, o.err) || !same(energy, o.energy) || x.size() != o.x.size())
            return false;
        return std::memcmp(x.data(), o.x.data(), x.size() * sizeof(double)) == 0;
    }
};
std::map<std::string, sparse_outcome> sparse_outcomes;

// One full call on layout `which` (from strategy n/3 of the random one, from
// the first match, a true one, of the pairloom one), to toll 1e-6 (at most K steps) or K steps with toll 0, on `threads`.
void BM_sparse_threads(benchmark::State& st, std::string which, double toll, std::int32_t K, int threads)
{
    const sparse_input& s = which == "random" ? sparse_of(1000000, 5) : pairloom_blocks();
    std::vector<double> x(static_cast<std::size_t>(s.n));
    double iters = 0, err = 0, energy = 0;
    const std::int32_t b = which == "random" ? s.n / 3 : 0;
    for (auto _ : st) run_sparse(s, x, b, toll, K, &iters, &err, &energy, threads);
    std::string key = which + (toll > 0 ? "/toll" : "/steps") + (threads == 1 ? "/1" : "/all");
    sparse_outcomes[key] = {x, iters, err, energy};
    st.counters["iters"] = iters;
    st.counters["nnz"] = static_cast<double>(s.rows.size());
}

// One index-ordered sum of n doubles (a warm vector, as a step's are): its
// add latency chain bounds each of the three sums of a step.
void BM_floor_sum(benchmark::State& st, std::int32_t n)
{
    const std::vector<double> v = random_population(n, 9);
    for (auto _ : st) {
        double acc = 0.0;
        for (double e : v) acc = acc + e;
        benchmark::DoNotOptimize(acc);
    }
}

// --- the table of ratios ---

struct result {
    double seconds;  // real time per iteration
    std::map<std::string, double> counters;
};

// --- the registration's payoff ---

// Two scans' samples of one wavy surface, each a jittered grid of its own
// (spacing h = 1/side), the model turned by 30 degrees and moved; each
// model sample with the scene sample of its grid place (within about h of
// its position) and per - 1 drawn at random, in random order: N = side^2 *
// per candidates, 0-based. sigma 1/h^2, min_dist h, threshold 1e-6, and
// max_dist as the registration takes it: +Inf up to 20000 candidates, 10 h
// above.
struct scan_pair {
    std::int64_t samples, N;
    double h, max_dist;
    std::vector<double> P, Q, numbers;
    std::vector<sample_index> scene, model;
};

const scan_pair& scan_pair_of(std::int64_t side, int per)
{
    static std::map<std::pair<std::int64_t, int>, scan_pair> made;
    const auto found = made.find({side, per});
    if (found != made.end()) return found->second;
    const std::int64_t m = side * side;
    scan_pair p{m, m * per, 1.0 / static_cast<double>(side), 0, std::vector<double>(3 * static_cast<std::size_t>(m)),
                std::vector<double>(3 * static_cast<std::size_t>(m)), {}, {}, {}};
    p.max_dist = p.N > 20000 ? 10 * p.h : __builtin_inf();
    std::mt19937_64 rng(static_cast<std::uint64_t>(77 + side));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double c = std::cos(0.5236), s = std::sin(0.5236);
    for (std::int64_t i = 0; i < m; ++i) {
        for (std::vector<double>* X : {&p.P, &p.Q}) {
            const double x = (static_cast<double>(i % side) + 0.8 * unit(rng)) * p.h;
            const double y = (static_cast<double>(i / side) + 0.8 * unit(rng)) * p.h;
            const double z = 0.1 * std::sin(6 * x) * std::cos(5 * y);
            const bool model = X == &p.Q;
            const double xyz[3] = {model ? c * x - s * y + 0.3 : x, model ? s * x + c * y - 0.2 : y, z};
            for (int k = 0; k < 3; ++k) (*X)[static_cast<std::size_t>(i + k * m)] = xyz[k];
        }
    }
    std::vector<std::int64_t> order(static_cast<std::size_t>(p.N));
    for (std::int64_t k = 0; k < p.N; ++k) order[static_cast<std::size_t>(k)] = k;
    std::shuffle(order.begin(), order.end(), rng);
    p.scene.resize(static_cast<std::size_t>(p.N));
    p.model.resize(static_cast<std::size_t>(p.N));
    std::uniform_int_distribution<std::int64_t> pick(0, m - 1);
    for (std::int64_t k = 0; k < p.N; ++k) {
        const std::size_t at = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
        p.model[at] = k / per;
        p.scene[at] = k % per == 0 ? k / per : pick(rng);
    }
    for (std::int64_t k = 0; k < p.N; ++k) {
        p.numbers.push_back(static_cast<double>(p.scene[static_cast<std::size_t>(k)]) + 1.0);
        p.numbers.push_back(static_cast<double>(p.model[static_cast<std::size_t>(k)]) + 1.0);
    }
    return made.emplace(std::make_pair(side, per), std::move(p)).first->second;
}

payoff_source payoff_of_scans(const scan_pair& p, int threads)
{
    return {{p.P.data(), p.Q.data(), p.samples, p.samples, 3},
            nullptr,
            nullptr,
            {p.scene.data(), p.model.data(), p.N},
            1 / (p.h * p.h),
            p.h,
            1e-6,
            p.max_dist,
            threads};
}

// The registration's sparse payoff, the new builder (fresh) or the
// payoff library's from 1-based doubles (old), into fresh blocks as the
// registration makes them.
void BM_registration_sparse(benchmark::State& st, std::int64_t side, int per, int threads, bool fresh)
{
    const scan_pair& p = scan_pair_of(side, per);
    const payoff_source src = payoff_of_scans(p, threads);
    double nnz = 0, heap = 0;
    for (auto _ : st) {
        heap = heap_bytes_of([&] {
            layout_blocks layout;
            layout.lookup.resize(static_cast<std::size_t>(p.N));
            const sparse_layout_sink sink{make_layout_blocks, &layout};
            sparse_build_result r{};
            if (fresh) {
                r = sparse_match_payoff(src, sink, nullptr);
            } else {
                const std::vector<double> numbers(p.numbers);  // the conversion the old path made
                const std::int32_t N = static_cast<std::int32_t>(p.N), n = static_cast<std::int32_t>(p.samples);
                r = build_sparse_coordinate_payoff(numbers.data(), p.P.data(), p.Q.data(), 3, src.sigma, src.min_dist,
                                                   src.threshold, src.max_dist, N, n, n, sink, threads);
            }
            nnz = static_cast<double>(r.entries);
            benchmark::ClobberMemory();
        });
    }
    st.counters["nnz"] = nnz;
    st.counters["heap_bytes"] = heap;
}

void BM_registration_dense(benchmark::State& st, std::int64_t side, int per, int threads, bool fresh)
{
    const scan_pair& p = scan_pair_of(side, per);
    const payoff_source src = payoff_of_scans(p, threads);
    const std::size_t cells = static_cast<std::size_t>(p.N) * static_cast<std::size_t>(p.N);
    for (auto _ : st) {
        if (fresh) {
            const std::unique_ptr<double[]> S(new double[cells]);
            dense_match_payoff(src, S.get(), nullptr);
            benchmark::DoNotOptimize(S[cells - 1]);
        } else {
            const std::vector<double> numbers(p.numbers);
            std::vector<double> S(cells);
            const std::int32_t N = static_cast<std::int32_t>(p.N), n = static_cast<std::int32_t>(p.samples);
            build_coordinate_payoff(numbers.data(), p.P.data(), p.Q.data(), 3, src.sigma, src.min_dist, N, n, n,
                                    S.data(), threads);
            benchmark::DoNotOptimize(S[cells - 1]);
        }
        benchmark::ClobberMemory();
    }
}

// The threads the registration rows use besides one: TAVRIN_THREADS, or
// the machine's.
int bench_threads()
{
    const int t = parse_thread_count(std::getenv("TAVRIN_THREADS"));
    return t > 0 ? t : machine_threads();
}

// The registration payoff's problems: (label, grid side, candidates per model sample).
struct registration_size {
    const char* label;
    std::int64_t side;
    int per;
};
const registration_size registration_sizes[] = {
    {"1500", 22, 3}, {"5706", 44, 3}, {"1e5", 100, 10}, {"1e6", 316, 10}};

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median is taken; otherwise the one run.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            std::string name = r.benchmark_name();
            if (median) name.erase(name.size() - 7);  // "_median"
            name = base_name(name);
            result res{r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit), {}};
            for (const auto& c : r.counters) res.counters[c.first] = c.second.value;
            if (median || !medians_.count(name)) results_[name] = res;
            if (median) medians_[name] = true;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-38s %13s %13s %8s %8s  %s\n", "core (floor)", "core", "floor", "ratio",
                    "target", "");
        for (std::int32_t N : {1000, 4000, 8000}) {
            const std::string k = std::to_string(N);
            const double floor = t("floor_exp/" + k) + t("floor_store/" + k);
            row("build_match_payoff N=" + k + " (exp+store)", t("builder/" + k), floor,
                N >= 4000 ? 1.3 : 0, "ms");
        }
        row("build_sparse_match_payoff N=14000 1 thread", t("sparse_builder/1"), t("floor_sparse"), 1.3, "ms");
        std::printf("%-38s %10.3f ms: its two passes' visits of the pairs alone (nothing stored)\n", "",
                    1e3 * t("sparse_visits/1"));
        std::printf("%-38s %10.3f ms on %d threads (%.1f times faster than on one); %.0f entries\n",
                    "build_sparse_match_payoff N=14000", 1e3 * t("sparse_builder/all"), machine_threads(),
                    t("sparse_builder/1") / t("sparse_builder/all"), c("sparse_builder/1", "nnz"));
        std::printf("%-38s %10.3f ms on %d threads, %10.3f ms on one\n", "build_match_payoff N=14000",
                    1e3 * t("dense_builder/all"), machine_threads(), 1e3 * t("dense_builder/1"));
        row("from points: sparse N=14000 (DS path)", t("coordinate_sparse/all"), t("sparse_builder/all"), 1.0, "ms");
        row("from points: dense N=14000 (DS path)", t("coordinate_dense/all"), t("dense_builder/all"), 1.0, "ms");
        const double nnz = c("local_sparse/all", "heap_bytes") > 0 ? c("local_sparse/all", "nnz") : NAN;
        std::printf("%-38s %10.3f ms on %d threads (target <= 5000 ms); %.0f entries, peak heap %.0f MB "
                    "= %.2f x (16 B/entry + 4 B/column)\n",
                    "from points, grid: N=10^6, max_dist 3h", 1e3 * t("local_sparse/all"), machine_threads(), nnz,
                    c("local_sparse/all", "heap_bytes") / 1e6,
                    c("local_sparse/all", "heap_bytes") / (16 * nnz + 4e6));
        std::printf("%-38s %10.3f ms on one thread\n", "", 1e3 * t("local_sparse/1"));
        print_registration_rows();
        for (std::int32_t n : {1000, 4000}) {
            const std::string k = std::to_string(n);
            row("payoff_product n=" + k + " (read n^2)", t("product/" + k), t("floor_read/" + k),
                n == 4000 ? 1.5 : 0, "ms");
        }
        for (std::int32_t n : {4000, 10000}) {
            const std::string k = std::to_string(n);
            row("dense step n=" + k + " (3 sums)", t("dense_step/" + k), 3 * t("floor_sum/" + k),
                n == 10000 ? 2 : 0, "us");
        }
        for (std::int32_t n : {10000, 100000, 1000000}) {
            const std::string k = std::to_string(n);
            row("sparse step n=" + k + " (3 sums)", t("sparse_step/" + k), 3 * t("floor_sum/" + k),
                n != 100000 ? 2 : 0, "us");
        }
        std::printf("\n%-26s %12s %10s %10s %12s %12s %14s\n", "full call", "time", "iters",
                    "support", "nnz", "heap bytes", "ns/(n+nnz)/step");
        for (std::int32_t n : {1000, 4000}) {
            const std::string k = "dense_run/" + std::to_string(n);
            std::printf("%-26s %10.3fms %10.0f %10.0f\n", ("run_dense_dynamics n=" + std::to_string(n)).c_str(),
                        1e3 * t(k), c(k, "iters"), c(k, "support"));
        }
        for (std::int32_t n : {10000, 100000, 1000000}) {
            const std::string k = std::to_string(n);
            const double nnz = c("sparse_run/" + k, "nnz");
            std::printf("%-26s %10.3fms %10.0f %10s %12.0f %12.0f %14.3f\n",
                        ("run_sparse_dynamics n=" + k).c_str(), 1e3 * t("sparse_run/" + k),
                        c("sparse_run/" + k, "iters"), "", nnz, c("sparse_run/" + k, "heap_bytes"),
                        1e9 * t("sparse_step/" + k) / (n + nnz));
        }
        std::printf("(heap bytes: peak bytes the call takes from operator new; 8n is the payoff "
                    "vector)\n");
        std::printf("\n%-44s %12s %12s %8s %8s %10s %7s\n", "run_sparse_dynamics n=1000000", "1 thread",
                    "all threads", "ratio", "target", "", "iters");
        for (const char* which : {"random", "pairloom"}) {
            for (const char* run : {"toll", "steps"}) {
                const std::string k = std::string(which) + "/" + run;
                const double one = t("sparse_threads/" + k + "/1"), all = t("sparse_threads/" + k + "/all");
                const auto a = sparse_outcomes.find(k + "/1"), b = sparse_outcomes.find(k + "/all");
                const bool same = a != sparse_outcomes.end() && b != sparse_outcomes.end() && a->second == b->second;
                const double nnz = c("sparse_threads/" + k + "/1", "nnz");
                char label[96];
                std::snprintf(label, sizeof label, "%s (%.1f per column), %s", which, nnz / 1e6,
                              std::string(run) == "toll" ? "to toll 1e-6, cap 2000" : "200 steps, toll 0");
                // The target is for runs of many steps; a run of a few is
                // mostly the call's setup (the payoff vector, the team).
                const double steps = c("sparse_threads/" + k + "/1", "iters");
                const bool many = steps >= 100;
                std::printf("%-44s %10.3fms %10.3fms %8.2f %8s %10s %7.0f  bit-identical: %s\n", label, 1e3 * one,
                            1e3 * all, one / all, many ? ">= 5" : "-", many ? (one / all >= 5 ? "met" : "MISSED") : "",
                            steps, same ? "yes" : "no");
            }
        }
        std::printf("(all threads: %d, the machine's count)\n", machine_threads());
    }

private:
    // The registration's payoff: each size's time on 1 and on
    // bench_threads() threads, beside its floor (the layout's entries
    // written, 16 bytes each, and the candidates read, 16 bytes each; the
    // dense matrix's 8 N^2 bytes) at 10 GB/s, and beside the old path.
    void print_registration_rows() const
    {
        std::printf("\nregistration payoff (threads 1 / %d)      new ms   floor ms  ratio     old ms  old/new   "
                    "entries   peak MB new/old\n", bench_threads());
        const auto line = [&](const std::string& label, const std::string& key, auto floor_bytes) {
            for (const char* threads : {"1", "all"}) {
                const std::string fresh = key + "/new/" + threads, old = key + "/old/" + threads;
                if (std::isnan(t(fresh))) continue;
                const double floor = floor_bytes(fresh) / 1e10;
                std::printf("%-38s %10.3f %10.3f %6.1f %10.3f %8.2f %9.0f %8.0f/%.0f\n",
                            (label + (std::string(threads) == "1" ? ", 1 thread" : ", all")).c_str(), 1e3 * t(fresh),
                            1e3 * floor, t(fresh) / floor, 1e3 * t(old), t(old) / t(fresh), c(fresh, "nnz"),
                            c(fresh, "heap_bytes") / 1e6, c(old, "heap_bytes") / 1e6);
            }
        };
        for (const registration_size& z : registration_sizes) {
            const double N = static_cast<double>(z.side * z.side * z.per);
            line(std::string("sparse N=") + z.label, std::string("reg_sparse/") + z.label,
                 [&](const std::string& k) { return 16 * c(k, "nnz") + 16 * N; });
        }
        const double N = 22.0 * 22.0 * 3.0;
        line("dense N=1500", "reg_dense/1500", [&](const std::string&) { return 8 * N * N + 16 * N; });
    }

    // "builder/4000/min_time:0.500" -> "builder/4000"
    static std::string base_name(std::string name)
    {
        for (const char* tag : {"/min_time:", "/iterations:", "/manual_time", "/real_time", "/repeats:"}) {
            const std::size_t at = name.find(tag);
            if (at != std::string::npos) name.erase(at);
        }
        return name;
    }

    double t(const std::string& name) const
    {
        auto it = results_.find(name);
        return it == results_.end() ? NAN : it->second.seconds;
    }
    double c(const std::string& name, const std::string& counter) const
    {
        auto it = results_.find(name);
        if (it == results_.end()) return NAN;
        auto jt = it->second.counters.find(counter);
        return jt == it->second.counters.end() ? NAN : jt->second;
    }
    static void row(const std::string& label, double core, double floor, double target,
                    const char* unit)
    {
        const double scale = unit[0] == 'm' ? 1e3 : 1e6;
        const double ratio = core / floor;
        char tgt[16] = "-";
        const char* verdict = "";
        if (target > 0) {
            std::snprintf(tgt, sizeof tgt, "<= %.1f", target);
            verdict = ratio <= target ? "met" : "MISSED";
        }
        std::printf("%-38s %10.3f %s %10.3f %s %8.3f %8s  %s\n", label.c_str(), scale * core, unit,
                    scale * floor, unit, ratio, tgt, verdict);
    }

    std::map<std::string, result> results_;
    std::map<std::string, bool> medians_;
};

void register_all()
{
    using benchmark::RegisterBenchmark;
    using benchmark::kMillisecond;
    using benchmark::kMicrosecond;
    for (std::int32_t N : {1000, 4000, 8000}) {
        const std::string k = std::to_string(N);
        const double min_time = 0.5;
        RegisterBenchmark(("builder/" + k).c_str(), BM_builder, N)->Unit(kMillisecond)->MinTime(min_time);
        RegisterBenchmark(("floor_exp/" + k).c_str(), BM_floor_exp, N)->Unit(kMillisecond)->MinTime(min_time);
        RegisterBenchmark(("floor_store/" + k).c_str(), BM_floor_store, N)->Unit(kMillisecond)->MinTime(min_time);
    }
    RegisterBenchmark("sparse_builder/1", BM_sparse_builder, 1, 0.0)->Unit(kMillisecond)->Iterations(2)->UseRealTime();
    RegisterBenchmark("sparse_builder/all", BM_sparse_builder, machine_threads(), 0.0)->Unit(kMillisecond)->Iterations(3)->UseRealTime();
    RegisterBenchmark("sparse_visits/1", BM_sparse_builder, 1, 1e300)->Unit(kMillisecond)->Iterations(2)->UseRealTime();
    RegisterBenchmark("floor_sparse", BM_floor_sparse)->Unit(kMillisecond)->Iterations(2);
    RegisterBenchmark("dense_builder/1", BM_dense_builder_threads, 1)->Unit(kMillisecond)->Iterations(2)->UseRealTime();
    RegisterBenchmark("dense_builder/all", BM_dense_builder_threads, machine_threads())->Unit(kMillisecond)->Iterations(3)->UseRealTime();
    RegisterBenchmark("coordinate_sparse/all", BM_coordinate_sparse, machine_threads())->Unit(kMillisecond)->Iterations(3)->UseRealTime();
    RegisterBenchmark("coordinate_dense/all", BM_coordinate_dense, machine_threads())->Unit(kMillisecond)->Iterations(3)->UseRealTime();
    RegisterBenchmark("local_sparse/all", BM_local_sparse, machine_threads())->Unit(kMillisecond)->Iterations(2)->UseRealTime();
    RegisterBenchmark("local_sparse/1", BM_local_sparse, 1)->Unit(kMillisecond)->Iterations(1)->UseRealTime();
    for (const registration_size& z : registration_sizes) {
        for (bool fresh : {true, false}) {
            for (int threads : {1, bench_threads()}) {
                const std::string name = std::string("reg_sparse/") + z.label + (fresh ? "/new/" : "/old/") +
                                         (threads == 1 ? "1" : "all");
                RegisterBenchmark(name.c_str(), BM_registration_sparse, z.side, z.per, threads, fresh)
                    ->Unit(kMillisecond)->Iterations(z.side > 100 ? 1 : 3)->UseRealTime();
            }
        }
    }
    for (bool fresh : {true, false}) {
        for (int threads : {1, bench_threads()}) {
            const std::string name = std::string("reg_dense/1500") + (fresh ? "/new/" : "/old/") + (threads == 1 ? "1" : "all");
            RegisterBenchmark(name.c_str(), BM_registration_dense, 22, 3, threads, fresh)
                ->Unit(kMillisecond)->Iterations(5)->UseRealTime();
        }
    }
    for (std::int32_t n : {1000, 4000}) {
        const std::string k = std::to_string(n);
        RegisterBenchmark(("product/" + k).c_str(), BM_product, n)->Unit(kMillisecond)->MinTime(0.5);
        RegisterBenchmark(("floor_read/" + k).c_str(), BM_floor_read, n)->Unit(kMillisecond)->MinTime(0.5);
        RegisterBenchmark(("dense_run/" + k).c_str(), BM_dense_run, n)->Unit(kMillisecond)->MinTime(0.5);
    }
    RegisterBenchmark("dense_step/4000", BM_dense_step, 4000, 4000)->UseManualTime()->Unit(kMicrosecond)->Iterations(5);
    RegisterBenchmark("dense_step/10000", BM_dense_step, 10000, 2000)->UseManualTime()->Unit(kMicrosecond)->Iterations(5);
    for (std::int32_t n : {10000, 100000, 1000000}) {
        const std::string k = std::to_string(n);
        const std::int32_t K = n == 1000000 ? 200 : 2000;
        RegisterBenchmark(("sparse_step/" + k).c_str(), BM_sparse_step, n, K)->UseManualTime()->Unit(kMicrosecond)->Iterations(5);
        RegisterBenchmark(("sparse_run/" + k).c_str(), BM_sparse_run, n)->Unit(kMillisecond)->MinTime(0.5);
    }
    for (const char* which : {"random", "pairloom"}) {
        for (int threads : {1, machine_threads()}) {
            const std::string tail = threads == 1 ? "/1" : "/all";
            RegisterBenchmark(("sparse_threads/" + std::string(which) + "/toll" + tail).c_str(), BM_sparse_threads,
                              std::string(which), 1e-6, 2000, threads)
                ->Unit(kMillisecond)->Iterations(3)->UseRealTime();
            RegisterBenchmark(("sparse_threads/" + std::string(which) + "/steps" + tail).c_str(), BM_sparse_threads,
                              std::string(which), 0.0, 200, threads)
                ->Unit(kMillisecond)->Iterations(3)->UseRealTime();
        }
    }
    for (std::int32_t n : {4000, 10000, 100000, 1000000}) {
        RegisterBenchmark(("floor_sum/" + std::to_string(n)).c_str(), BM_floor_sum, n)->Unit(kMicrosecond)->MinTime(0.2);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    register_all();
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
