// The stop points of the long passes outside the solvers (downsampling,
// the spacing, the normals' orientation graph, the neighbour lists' join,
// the group extraction's copies, mirror and removals on both paths): a poll that
// never stops is asked and changes no result, bit for bit; a poll that
// stops at its first, a middle or its last question ends the call as
// stopped, with poll->stopped set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "common/stop_poll.h"
#include "geometry/downsample.h"
#include "geometry/features.h"
#include "match/groups.h"
#include "geometry/neighbours.h"
#include "geometry/point_grid.h"
#include "geometry/spacing.h"

namespace {

// A poll that answers stop from its question number `stop_at` on (-1:
// never), counting the questions.
struct counting_poll {
    long asked = 0;
    long stop_at = -1;
    stop_poll poll{&counting_poll::pending, this, false};
    static bool pending(void* context)
    {
        counting_poll& self = *static_cast<counting_poll*>(context);
        return self.stop_at >= 0 && self.asked++ >= self.stop_at;
    }
};

// Every result a case computes, as bytes, and whether the core said it stopped.
struct outcome {
    std::vector<unsigned char> bytes;
    bool stopped = false;
};

template <class T>
void append(outcome* o, const std::vector<T>& v)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    o->bytes.insert(o->bytes.end(), p, p + v.size() * sizeof(T));
}

void append(outcome* o, double v)
{
    append(o, std::vector<double>{v});
}

// A wavy sheet of n points, column-major n-by-3.
std::vector<double> sheet(std::int64_t n, unsigned seed)
{
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(0.0, 10.0);
    std::vector<double> X(static_cast<std::size_t>(3 * n));
    for (std::int64_t i = 0; i < n; ++i) {
        X[i] = u(g);
        X[i + n] = u(g);
        X[i + 2 * n] = std::sin(X[i]) + 0.3 * std::cos(1.7 * X[i + n]);
    }
    return X;
}

// The symmetric layout of n matches, every pair stored (column by column,
// rows ascending), with values from a few clusters so that groups form.
struct full_layout {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
    std::vector<std::int64_t> scene, model;
};

full_layout clustered_layout(std::int32_t n)
{
    full_layout L;
    for (std::int32_t j = 0; j < n; ++j) {
        L.lookup.push_back(static_cast<std::int32_t>(L.rows.size()));
        for (std::int32_t i = 0; i < n; ++i) {
            if (i == j) continue;
            L.rows.push_back(i);
            L.cols.push_back(j);
            const bool together = i % 7 == j % 7;
            L.vals.push_back(together ? 1.0 + 1e-3 * ((i + j) % 11) : 1e-3 * ((i * 31 + j * 17) % 13));
        }
        L.scene.push_back(j);
        L.model.push_back(j);
    }
    return L;
}

// Three groups, one start each, a loose tolerance: a short extraction.
group_options few_groups()
{
    group_options options;
    options.max_groups = 3;
    options.starts = 1;
    options.toll = 1e-4;
    return options;
}

outcome groups_outcome(const group_extraction& e, const stop_poll* poll)
{
    outcome o;
    o.stopped = poll != nullptr && poll->stopped;
    for (const group_found& g : e.groups) {
        append(&o, g.matches);
        append(&o, g.pop);
    }
    append(&o, e.remaining);
    return o;
}

using core_case = std::function<outcome(stop_poll*)>;

struct named_case {
    const char* name;
    core_case run;
};

std::vector<named_case> cases()
{
    static const std::vector<double> X = sheet(60000, 3);
    static const std::int64_t n = 60000;
    static const full_layout L = clustered_layout(1400);
    return {
        {"voxel_downsample",
         [](stop_poll* poll) {
             std::vector<double> K;
             std::vector<std::int64_t> owner, nearest;
             outcome o;
             o.stopped = voxel_downsample(X.data(), n, 3, 0.02, &K, &owner, &nearest, poll) < 0;
             append(&o, K);
             append(&o, owner);
             append(&o, nearest);
             return o;
         }},
        {"mean_spacing_of_points",
         [](stop_poll* poll) {
             outcome o;
             const double h = mean_spacing_of_points(X.data(), n, 3, coincident_rows::left_out, poll);
             o.stopped = poll != nullptr && poll->stopped;
             EXPECT_EQ(o.stopped, std::isnan(h));
             append(&o, h);
             return o;
         }},
        {"feature_defaults",
         [](stop_poll* poll) {
             outcome o;
             const feature_parameters p = feature_defaults(X.data(), n, poll);
             o.stopped = poll != nullptr && poll->stopped;
             EXPECT_EQ(o.stopped, std::isnan(p.spacing));
             append(&o, p.spacing);
             append(&o, p.normal_radius);
             return o;
         }},
        {"estimate_normals",
         [](stop_poll* poll) {
             outcome o;
             std::vector<double> N(static_cast<std::size_t>(3 * n));
             o.stopped = !estimate_normals(X.data(), n, 0.08, 30, N.data(), 1, poll);
             append(&o, N);
             return o;
         }},
        {"point_grid",
         [](stop_poll* poll) {
             // Four copies of the sheet, each moved on: enough rows that
             // the build asks the poll several times.
             static const std::vector<double> Y = [] {
                 std::vector<double> out(static_cast<std::size_t>(12 * n));
                 for (int c = 0; c < 4; ++c)
                     for (int k = 0; k < 3; ++k)
                         for (std::int64_t i = 0; i < n; ++i)
                             out[static_cast<std::size_t>(c * n + i + k * 4 * n)] = X[static_cast<std::size_t>(i + k * n)] + (k == 0 ? 10.0 * c : 0.0);
                 return out;
             }();
             outcome o;
             const point_grid grid(Y.data(), 4 * n, 3, 0.05, poll);
             o.stopped = stop_requested(poll);
             std::vector<double> found;
             for (std::int64_t q = 0; q < 4 * n; q += 997) {
                 double e = 0.0;
                 found.push_back(static_cast<double>(grid.nearest(Y.data() + q, 4 * n, q, false, &e)));
                 found.push_back(e);
             }
             append(&o, found);
             return o;
         }},
        {"find_neighbour_lists",
         [](stop_poll* poll) {
             outcome o;
             const point_grid grid(X.data(), n, 3, grid_cell(X.data(), n, 3, 0.2));
             neighbour_lists lists;
             o.stopped = !find_neighbour_lists(X.data(), n, 3, grid, nullptr, n, 0.2, 100, true, &lists, 1, poll);
             append(&o, lists.start);
             append(&o, lists.rows);
             return o;
         }},
        {"extract_sparse_groups",
         [](stop_poll* poll) {
             group_extraction e;
             EXPECT_EQ(extract_sparse_groups(L.rows.data(), L.cols.data(), L.vals.data(), L.lookup.data(), 1400,
                                             static_cast<std::int32_t>(L.vals.size()), {L.scene.data(), L.model.data()},
                                             few_groups(), {nullptr, nullptr, nullptr}, poll, &e),
                       group_fault::none);
             return groups_outcome(e, poll);
         }},
        {"extract_dense_groups",
         [](stop_poll* poll) {
             // The same payoff as a full matrix, the caller's: copied before the first removal.
             std::vector<double> S(1400 * 1400, 0.0);
             for (std::size_t q = 0; q < L.vals.size(); ++q) S[L.rows[q] + 1400 * static_cast<std::size_t>(L.cols[q])] = L.vals[q];
             group_extraction e;
             EXPECT_EQ(extract_dense_groups(S.data(), false, 1400, {L.scene.data(), L.model.data()}, few_groups(),
                                            {nullptr, nullptr, nullptr}, poll, &e),
                       group_fault::none);
             return groups_outcome(e, poll);
         }},
    };
}

TEST(StopPoints, APollThatNeverStopsIsAskedAndChangesNothing)
{
    for (const named_case& c : cases()) {
        SCOPED_TRACE(c.name);
        const outcome plain = c.run(nullptr);
        counting_poll counted;
        counted.stop_at = 1L << 40;
        const outcome polled = c.run(&counted.poll);
        EXPECT_FALSE(plain.stopped);
        EXPECT_FALSE(polled.stopped);
        EXPECT_GT(counted.asked, 0);
        ASSERT_EQ(plain.bytes.size(), polled.bytes.size());
        EXPECT_EQ(std::memcmp(plain.bytes.data(), polled.bytes.data(), plain.bytes.size()), 0);
    }
}

TEST(StopPoints, APollThatStopsAtAnyQuestionEndsTheCall)
{
    for (const named_case& c : cases()) {
        SCOPED_TRACE(c.name);
        counting_poll counted;
        counted.stop_at = 1L << 40;
        c.run(&counted.poll);
        const long questions = counted.asked;
        for (long k : {0L, questions / 2, questions - 1}) {
            SCOPED_TRACE(k);
            counting_poll stopping;
            stopping.stop_at = k;
            const outcome o = c.run(&stopping.poll);
            EXPECT_TRUE(o.stopped);
            EXPECT_TRUE(stopping.poll.stopped);
        }
    }
}

}  // namespace
