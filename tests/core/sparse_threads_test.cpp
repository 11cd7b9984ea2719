// The sparse solver split over threads: x, iters, err and energy equal the
// one-thread run's bit for bit for every thread count, and the one-thread
// run equals the plain reference steps. Problems split from n = 1 on here
// (units_per_thread lowered to 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "bits.h"
#include "reference_dynamics.h"

#include "common/parallel.h"
#include "sparse/sparse_dynamics.h"

namespace {

using reference::layout;
using test_bits::bits;
using test_bits::expect_bits;

struct split_small_problems : ::testing::Test {
    std::int64_t saved = units_per_thread;
    split_small_problems() { units_per_thread = 1; }
    ~split_small_problems() override { units_per_thread = saved; }
};

enum class values { uniform, small_integers, signed_uniform, nan_in_start, inf_in_start, one_inf };

// A symmetric layout of random pairs stored both ways (a pair may be
// drawn twice), runs in column order, a few diagonal entries; three pairs
// in four lie within blocks of 64 consecutive strategies, so that runs
// grow groups over many steps. nan_in_start, inf_in_start: the first
// entry of column 0 is NaN or Inf, one_inf: an entry in the middle is Inf.
layout random_layout(std::int32_t n, std::int32_t per_column, values kind, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    auto pick = [&](std::int32_t lo, std::int32_t hi) {
        return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng);
    };
    auto value = [&]() {
        switch (kind) {
        case values::small_integers:
            return static_cast<double>(pick(1, 3));
        case values::signed_uniform:
            return std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
        default:
            return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        }
    };
    std::vector<std::vector<std::pair<std::int32_t, double>>> col(static_cast<std::size_t>(n));
    const std::int64_t draws = std::int64_t{n} * per_column / 2;
    for (std::int64_t e = 0; e < draws; ++e) {
        const std::int32_t r = pick(0, n - 1);
        const std::int32_t block = r / 64 * 64;
        const std::int32_t c = pick(0, 3) != 0 ? std::min(n - 1, block + pick(0, 63)) : pick(0, n - 1);
        if (r == c && pick(0, 3) != 0) continue;
        const double v = value();
        col[static_cast<std::size_t>(c)].push_back({r, v});
        if (r != c) col[static_cast<std::size_t>(r)].push_back({c, v});
    }
    layout A{n, {}, {}, std::vector<std::int32_t>(static_cast<std::size_t>(n), 0), {}};
    for (std::int32_t j = 0; j < n; ++j) {
        A.lookup[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(A.rows.size());
        for (const auto& entry : col[static_cast<std::size_t>(j)]) {
            A.rows.push_back(entry.first);
            A.cols.push_back(j);
            A.vals.push_back(entry.second);
        }
    }
    if (kind == values::nan_in_start && !col[0].empty()) A.vals[0] = test_bits::nan;
    if (kind == values::inf_in_start && !col[0].empty()) A.vals[0] = std::numeric_limits<double>::infinity();
    if (kind == values::one_inf && !A.vals.empty()) A.vals[A.vals.size() / 2] = std::numeric_limits<double>::infinity();
    return A;
}

// Strategy 0 earns 1 against every other, which earn nothing against each
// other: from 0 every other strategy ties for the highest payoff.
layout star(std::int32_t n)
{
    layout A{n, {}, {}, std::vector<std::int32_t>(static_cast<std::size_t>(n), 0), {}};
    for (std::int32_t k = 1; k < n; ++k) {
        A.rows.push_back(k);
        A.cols.push_back(0);
        A.vals.push_back(1.0);
    }
    for (std::int32_t k = 1; k < n; ++k) {
        A.lookup[static_cast<std::size_t>(k)] = static_cast<std::int32_t>(A.rows.size());
        A.rows.push_back(0);
        A.cols.push_back(k);
        A.vals.push_back(1.0);
    }
    return A;
}

struct run_result {
    std::vector<double> x;
    double iters = -1, err = -1, energy = -7;
};

run_result run(const layout& A, std::int32_t b, double toll, std::int32_t cap, int threads,
               stop_poll* poll = nullptr)
{
    run_result r;
    r.x.assign(static_cast<std::size_t>(A.n), 0.0);
    r.x[static_cast<std::size_t>(b)] = 1.0;
    run_sparse_dynamics(A.rows.data(), A.cols.data(), A.vals.data(), A.lookup.data(), b, r.x.data(), A.n,
                        static_cast<std::int32_t>(A.rows.size()), toll, cap, &r.iters, &r.err, &r.energy, threads,
                        poll);
    return r;
}

void expect_same(const run_result& a, const run_result& b)
{
    EXPECT_EQ(bits(a.iters), bits(b.iters));
    EXPECT_EQ(bits(a.err), bits(b.err));
    EXPECT_EQ(bits(a.energy), bits(b.energy));
    expect_bits(a.x, b.x);
}

struct problem {
    const char* name;
    layout A;
    std::int32_t b;
    double toll;
    std::int32_t cap;
};

std::vector<problem> problems()
{
    std::vector<problem> list;
    list.push_back({"uniform, to tolerance", random_layout(3000, 40, values::uniform, 1), 17, 1e-9, 5000});
    list.push_back({"uniform, zero toll to the cap", random_layout(2000, 10, values::uniform, 2), 5, 0, 300});
    list.push_back({"small integers: ties", random_layout(2000, 30, values::small_integers, 3), 0, 0, 300});
    list.push_back({"signed payoffs", random_layout(1500, 6, values::signed_uniform, 4), 700, 1e-7, 2000});
    list.push_back({"a NaN payoff in the start column", random_layout(1000, 20, values::nan_in_start, 5), 0, 1e-7,
                    500});
    // An Inf payoff off the support: the mean payoff becomes NaN while the
    // shares stay finite.
    list.push_back({"an Inf payoff in the start column", random_layout(1000, 20, values::inf_in_start, 10), 0, 1e-7,
                    50});
    list.push_back({"an Inf payoff", random_layout(1000, 20, values::one_inf, 6), 3, 1e-7, 500});
    list.push_back({"one entry per column", random_layout(1000, 1, values::uniform, 7), 11, 1e-7, 500});
    list.push_back({"star: ties across every range", star(1000), 0, 1e-7, 100});
    list.push_back({"star from a leaf", star(1000), 999, 1e-7, 100});
    list.push_back({"n = 3", random_layout(3, 4, values::uniform, 8), 1, 1e-7, 100});
    // From 4 the first step goes to 1 and its column writes rows 0 and 4:
    // the next highest payoff, 1.5, ties at 0 (a written row), 1 and 2.
    list.push_back({"a written row ties the highest payoff",
                    layout{5, {1, 0, 4, 4, 1, 2}, {0, 1, 1, 2, 4, 4}, {0, 1, 3, 4, 4}, {3, 3, 1, 3, 3, 3}}, 4, 0, 10});
    list.push_back({"n = 1", layout{1, {}, {}, {0}, {}}, 0, 0, 3});
    // y starts as (0, NaN): a NaN step, then a pass without a strategy.
    list.push_back({"no strategy after a step", layout{2, {1, 0}, {0, 1}, {0, 1}, {test_bits::nan, test_bits::nan}},
                    0, 1e-6, 10});
    return list;
}

TEST_F(split_small_problems, EveryThreadCountGivesTheOneThreadDoubles)
{
    for (const problem& p : problems()) {
        SCOPED_TRACE(p.name);
        const run_result one = run(p.A, p.b, p.toll, p.cap, 1);
        run_result plain;
        plain.x.assign(static_cast<std::size_t>(p.A.n), 0.0);
        plain.x[static_cast<std::size_t>(p.b)] = 1.0;
        reference::sparse(p.A, p.b, plain.x, p.toll, p.cap, &plain.iters, &plain.err, &plain.energy);
        expect_same(one, plain);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            expect_same(run(p.A, p.b, p.toll, p.cap, threads), one);
        }
    }
}

TEST_F(split_small_problems, StarTieGoesToTheLowestIndex)
{
    const run_result r = run(star(1000), 0, 1e-7, 1, 8);
    EXPECT_EQ(bits(r.iters), bits(1.0));
    EXPECT_EQ(bits(r.x[0]), bits(0.5));
    EXPECT_EQ(bits(r.x[1]), bits(0.5));
    for (std::size_t k = 2; k < r.x.size(); ++k) ASSERT_EQ(bits(r.x[k]), bits(0.0)) << k;
}

// The poll runs on the calling thread only, and its stop ends the run.
struct counting_poll {
    std::thread::id caller = std::this_thread::get_id();
    int asked = 0;
    bool elsewhere = false;
    static bool pending(void* context)
    {
        auto* self = static_cast<counting_poll*>(context);
        if (std::this_thread::get_id() != self->caller) self->elsewhere = true;
        return ++self->asked >= 3;
    }
};

TEST_F(split_small_problems, PollOnTheCallingThreadStopsTheRun)
{
    const layout A = random_layout(20000, 10, values::uniform, 9);
    counting_poll state;
    stop_poll poll{&counting_poll::pending, &state, false};
    const run_result r = run(A, 0, 0, 2147483647, 4, &poll);
    EXPECT_TRUE(poll.stopped);
    EXPECT_FALSE(state.elsewhere);
    EXPECT_GE(state.asked, 3);
    EXPECT_LT(r.iters, 2147483647.0);
}

TEST(SparseDynamicsTeam, SplitsOnlyLargeProblems)
{
    EXPECT_EQ(sparse_dynamics_team(1000000, 1), 1);
    EXPECT_EQ(sparse_dynamics_team(1000, 15), 1);
    EXPECT_EQ(sparse_dynamics_team(1000000, 15), 15);
    EXPECT_EQ(sparse_dynamics_scratch(1000, 15), 0);
    EXPECT_EQ(sparse_dynamics_scratch(1000000, 15), 4000000);
}

}  // namespace
