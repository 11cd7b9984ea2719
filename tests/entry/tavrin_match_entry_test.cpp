// The tavrin_match entry point through the stand-alone harness: the result
// struct, its warnings, its errors and an interrupted call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

// Calls mexFunction through harness_call and checks what comes back: the result struct, the
// identifier of a warning or an error, and the leak count. One fixture builds a small planar
// problem with a known answer, the scene P, the model Q and the candidate pairs M, and its tests
// vary the arguments or scale the points. The remaining tests pass two clouds from sheet() without
// candidates, so that the call has to find its own. Matrices are column-major and the indices
// inside them are 1-based, hence the offsets in the checks.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

class TavrinMatchEntry : public ::testing::Test {
protected:
    // P, Q and M are plain pointers that SetUp makes anew for each test, and the fixture frees
    // none of them itself. No test may keep one for a later test.
    void TearDown() override { harness_reset(); }

    // Twenty points of the plane on a spiral as the scene; the model: the
    // scene moved by (-1, -2), every candidate right.
    void SetUp() override
    {
        // Coordinates are stored by column: entries 0 to 19 hold x and 20 to 39 hold y, so point i
        // is (p[i], p[20 + i]).
        std::vector<double> p(40), q(40), m;
        for (int i = 0; i < 20; ++i) {
            // The radius grows with i, from 0.1 to 1.05, so no two points coincide and no pair has
            // distance 0.
            const double r = 0.1 + 0.05 * i, a = 0.9 * i;
            p[i] = r * std::cos(a);
            p[20 + i] = r * std::sin(a);
            q[i] = p[i] - 1;
            q[20 + i] = p[20 + i] - 2;
            // Two pushes make one column of M: the row in P, then the row in Q. For i = 0 this is
            // the pair (1, 1).
            m.push_back(i + 1);
            m.push_back(i + 1);
        }
        P = make_doubles(20, 2, p);
        Q = make_doubles(20, 2, q);
        M = make_doubles(2, 20, m);
    }

    const mxArray* P = nullptr;
    const mxArray* Q = nullptr;
    const mxArray* M = nullptr;
};

// Reads a field of the first struct element as doubles. Where a field's presence is itself in
// question, the tests below compare mxGetField with nullptr before they come here.
std::vector<double> field(const mxArray* s, const char* name) { return values_of(mxGetField(s, 0, name)); }

TEST_F(TavrinMatchEntry, ResultStructHoldsTheSelectionAndThePose)
{
    const call_result r = harness_call(mexFunction, 1, {P, Q, M});
    // An ASSERT, since it must end the test before outputs.at(0) is read from a failed call.
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.leaked, 0);
    EXPECT_TRUE(r.warnings.empty());
    const mxArray* s = r.outputs.at(0);
    std::vector<double> all;
    for (int i = 1; i <= 20; ++i) all.push_back(i);
    EXPECT_EQ(field(s, "selected"), all);
    // With all 20 candidates selected in their order, the selected pairs are M itself, entry for
    // entry.
    EXPECT_EQ(field(s, "matches"), values_of(M));
    const std::vector<double> T = field(s, "transform");
    ASSERT_EQ(T.size(), 9u);
    // T is a 3-by-3 homogeneous matrix by column, so T[6] and T[7] are the shift. It takes the
    // model to the scene: Q is P - (1, 2), so the way back is +1 and +2.
    EXPECT_NEAR(T[6], 1.0, 1e-12);
    EXPECT_NEAR(T[7], 2.0, 1e-12);
    EXPECT_EQ(T[8], 1.0);
    EXPECT_EQ(field(s, "fitness"), std::vector<double>{1.0});
    // The buffer starts zeroed and holds seven characters and the terminator. A longer status
    // would be cut, but could still not equal "ok".
    char status[8] = {};
    mxGetString(mxGetField(s, 0, "status"), status, sizeof status);
    EXPECT_STREQ(status, "ok");
    const mxArray* timings = mxGetField(s, 0, "timings");
    double sum = 0;
    for (const char* part : {"prepare", "distances", "payoff", "solver", "groups", "pose"})
        sum += field(timings, part).at(0);
    // The total must cover exactly the six parts listed above. A stage that is timed into the
    // total but not named in that list breaks this check. EXPECT_DOUBLE_EQ allows for rounding
    // from a different order of summing.
    EXPECT_DOUBLE_EQ(sum, field(timings, "total").at(0));
}

TEST_F(TavrinMatchEntry, StatusesOtherThanOkWarnUnderTheirIdentifier)
{
    // A 2-by-0 matrix is a valid list of no candidates: the call succeeds and reports its status
    // as a warning, not as an error.
    const call_result r = harness_call(mexFunction, 1, {P, Q, make_doubles(2, 0, {})});
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, "tavrin_match:none");
    EXPECT_EQ(r.warnings[0].message, "No candidate matches.");
}

TEST_F(TavrinMatchEntry, BadCallsEndUnderTheEntrysIdentifiers)
{
    // Each row pairs one argument list with the identifier it must end under. The candidate (21,
    // 1) points past the 20 rows of P, and (1, 1.5) is not a pair of whole numbers. The two empty
    // point sets come without DS and DM, so there is nothing to measure distances from.
    const struct {
        std::vector<const mxArray*> args;
        const char* id;
    } cases[] = {
        {{P, Q}, "tavrin_match:poseDimension"},
        {{P, Q, M, make_scalar(3), make_scalar(1)}, "tavrin_match:unknownOption"},
        {{P, Q, M, make_string("Sigma")}, "tavrin_match:usage"},
        {{P, make_doubles(20, 3, std::vector<double>(60, 0.0)), M}, "tavrin_match:invalidQ"},
        {{P, Q, make_doubles(2, 1, {21, 1})}, "tavrin_match:sceneSample"},
        {{P, Q, make_doubles(2, 1, {1, 1.5})}, "tavrin_match:invalidCandidates"},
        {{P, Q, M, make_string("MaxIters"), make_scalar(1e10)}, "tavrin_match:invalidOption"},
        {{P, Q, M, make_string("MinDist"), make_scalar(NAN)}, "tavrin_match:invalidOption"},
        {{P, Q, M, make_string("Layout"), make_string("csc")}, "tavrin_match:invalidOption"},
        {{make_doubles(0, 0, {}), make_doubles(0, 0, {}), M}, "tavrin_match:usage"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, 1, c.args);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the
        // expected identifier labels the row.
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id) << r.message;
        EXPECT_EQ(r.leaked, 0) << c.id;
    }
}

TEST_F(TavrinMatchEntry, PointsOfAnyNumberOfCoordinatesMatchWithoutAPose)
{
    // 200 points of 4 and of 7 coordinates, every candidate right, 'Rigid',
    // false, with and without 'Spacing': one group, no crash.
    for (int d : {4, 7}) {
        std::vector<double> p, m;
        // A fixed seed gives the same points on every run. The product wraps modulo 2^64, which is
        // well defined for unsigned integers.
        std::uint64_t seed = 5;
        for (int e = 0; e < 200 * d; ++e) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            // The top 53 bits divided by 2^53 give a double in [0, 1) without rounding.
            p.push_back(static_cast<double>(seed >> 11) / 9007199254740992.0);
        }
        for (int i = 1; i <= 200; ++i) {
            m.push_back(i);
            m.push_back(i);
        }
        const mxArray* X = make_doubles(200, d, p);
        const mxArray* pairs = make_doubles(2, 200, m);
        for (bool spaced : {false, true}) {
            // X is both scene and model and each candidate pairs a point with itself, so all 200
            // agree whatever d is. 'Rigid' is 0 because no pose is asked for in 4 or 7
            // coordinates.
            std::vector<const mxArray*> args = {X, X, pairs, make_string("Rigid"), make_scalar(0)};
            if (spaced) {
                args.push_back(make_string("Spacing"));
                args.push_back(make_scalar(0.1));
            }
            const call_result r = harness_call(mexFunction, 1, args);
            ASSERT_FALSE(r.failed) << r.message;
            EXPECT_EQ(r.leaked, 0);
            char status[8] = {};
            mxGetString(mxGetField(r.outputs.at(0), 0, "status"), status, sizeof status);
            EXPECT_STREQ(status, "ok") << d;
        }
    }
}

TEST_F(TavrinMatchEntry, CoordinatesBeyondTheRangeOfSquaredDistancesAreRefusedAtOnce)
{
    // The whole message is compared, so any change to its wording in the entry has to be made here
    // too.
    const std::string rule = "P must lie within 1e-153 to 1e153 in magnitude, and so must their "
                             "spacing (no coordinate above 1e153, the largest at least 1e-153, or all 0), where "
                             "squared distances hold: scale the points.";
    // The largest coordinate of P is a little above 1, so f is nearly its magnitude after scaling.
    // At 1e160 a square would be 1e320, beyond the largest double; at 1e-160 it would be 0.
    for (double f : {1e-154, 1e-160, 1e160, 1e300}) {
        std::vector<double> p = values_of(P), q = values_of(Q);
        for (double& v : p) v *= f;
        for (double& v : q) v *= f;
        const call_result r = harness_call(mexFunction, 1, {make_doubles(20, 2, p), make_doubles(20, 2, q), M});
        EXPECT_TRUE(r.failed) << f;
        EXPECT_EQ(r.id, "tavrin_match:outOfRange") << f;
        // P and Q are both out of range here, yet the message names P: the first of the two is the
        // one reported.
        EXPECT_EQ(r.message, rule) << f;
        EXPECT_EQ(r.leaked, 0);
    }
    // Points within it, and their spacing, are answered.
    for (double f : {1e-150, 1e150}) {
        // At 1e150 squares reach about 1e301 and at 1e-150 about 1e-300, both within the range of
        // normal doubles.
        std::vector<double> p = values_of(P), q = values_of(Q);
        for (double& v : p) v *= f;
        for (double& v : q) v *= f;
        const call_result r = harness_call(mexFunction, 1, {make_doubles(20, 2, p), make_doubles(20, 2, q), M});
        EXPECT_FALSE(r.failed) << r.message;
    }
    // The spacing counts too: distances 1e-160 apart give no payoff.
    std::vector<double> d(400);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) d[i + 20 * j] = std::fabs(i - j) * 1e-160;
    // The largest entry is 19 * 1e-160, far below 1e-153. The one matrix serves as both DS and DM,
    // with P and Q passed empty.
    const mxArray* D = make_doubles(20, 20, d);
    const mxArray* none = make_doubles(0, 0, {});
    const call_result r = harness_call(mexFunction, 1, {none, none, M, make_string("DS"), D, make_string("DM"), D});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_match:outOfRange") << r.message;
    // Only the first 40 characters are compared: enough to show that the message names DS, the
    // argument at fault, and not P.
    EXPECT_EQ(r.message.substr(0, 40), "DS must lie within 1e-153 to 1e153 in ma");
}

// n points of a bumpy sheet drawn at random (seed apart), those with
// u < cut_below kept, moved by a turn of `angle` about z and a shift.
mxArray* sheet(int n, std::uint64_t seed, double cut_below, double angle, const double shift[3])
{
    std::vector<double> x, y, z;
    for (int i = 0; i < n; ++i) {
        // Captures the seed by reference, so successive calls walk one sequence; the values lie in
        // [-1, 1).
        auto next = [&seed] {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(seed >> 11) / 9007199254740992.0 * 2.0 - 1.0;
        };
        const double u = next(), v = next();
        // Both u and v are drawn before the cut, so cut_below does not alter the points that are
        // kept. With 2.0 all n stay, since u is below 1; with 0.5 about three quarters do.
        if (u >= cut_below) continue;
        const double w = 0.3 * std::sin(3 * u) * std::cos(2 * v) + 0.1 * std::sin(7 * v);
        x.push_back(std::cos(angle) * u - std::sin(angle) * v + shift[0]);
        y.push_back(std::sin(angle) * u + std::cos(angle) * v + shift[1]);
        z.push_back(w + shift[2]);
    }
    std::vector<double> all = x;
    all.insert(all.end(), y.begin(), y.end());
    all.insert(all.end(), z.begin(), z.end());
    // The row count comes from x, not n, because the cut may have dropped points.
    return make_doubles(x.size(), 3, all);
}

TEST(TavrinMatchFromPoints, RegistersTwoSamplingsOfASurfaceFromThePointsAlone)
{
    const double none[3] = {0, 0, 0}, shift[3] = {0.3, -0.2, 0.5};
    const double angle = 0.7;
    // Different seeds and a cut on P only: the clouds share a surface but not their points, and Q
    // covers a part that P lacks. Hence the tolerance of 0.01 below.
    const mxArray* P = sheet(6000, 1, 0.5, 0.0, none);
    const mxArray* Q = sheet(6000, 2, 2.0, angle, shift);
    const call_result r = harness_call(mexFunction, 1, {P, Q});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.leaked, 0);
    const mxArray* s = r.outputs.at(0);
    char status[8] = {};
    mxGetString(mxGetField(s, 0, "status"), status, sizeof status);
    ASSERT_STREQ(status, "ok");
    // Q = turn(P) + shift, so the pose is the turn back: R(0, 1) = sin(angle).
    const std::vector<double> R = field(s, "R");
    ASSERT_EQ(R.size(), 9u);
    // R is stored by column, so R[3] is row 0, column 1. The forward turn has -sin(angle) there
    // and its inverse +sin(angle), which is how these checks tell the two directions apart.
    EXPECT_NEAR(R[0], std::cos(angle), 0.01);
    EXPECT_NEAR(R[3], std::sin(angle), 0.01);
    EXPECT_NEAR(R[8], 1.0, 0.01);
    // The selection indexes the candidates the call made, as rows of P and Q.
    const mxArray* candidates = mxGetField(s, 0, "candidates");
    ASSERT_NE(candidates, nullptr);
    const std::vector<double> c = values_of(candidates), m = field(s, "matches"), sel = field(s, "selected");
    ASSERT_EQ(m.size(), 2 * sel.size());
    for (std::size_t k = 0; k < sel.size(); ++k) {
        // Selections are 1-based: a selected 5 gives j = 4, whose pair is c[8] and c[9].
        const std::size_t j = static_cast<std::size_t>(sel[k]) - 1;
        EXPECT_EQ(m[2 * k], c[2 * j]);
        EXPECT_EQ(m[2 * k + 1], c[2 * j + 1]);
        EXPECT_GE(m[2 * k], 1);
        EXPECT_LE(m[2 * k], static_cast<double>(mxGetM(P)));
        EXPECT_LE(m[2 * k + 1], static_cast<double>(mxGetM(Q)));
    }
    const mxArray* keys = mxGetField(s, 0, "keypoints");
    ASSERT_NE(keys, nullptr);
    const double voxel = field(keys, "voxel").at(0);
    // Compared exactly: the radii must be these multiples of the voxel the call reports, computed
    // in double.
    EXPECT_EQ(field(keys, "normal_radius").at(0), 2 * voxel);
    EXPECT_EQ(field(keys, "feature_radius").at(0), 5 * voxel);
    EXPECT_EQ(mxGetN(mxGetField(keys, 0, "scene")), 3u);
    EXPECT_EQ(mxGetM(mxGetField(keys, 0, "scene")), mxGetM(mxGetField(keys, 0, "scene_rows")));
    const mxArray* timings = mxGetField(s, 0, "timings");
    EXPECT_NE(mxGetField(timings, 0, "features"), nullptr);
    // A given voxel is the one used; the same call gives the same doubles.
    const call_result again = harness_call(mexFunction, 1, {P, Q, make_string("Voxel"), make_scalar(voxel)});
    ASSERT_FALSE(again.failed) << again.message;
    // Feeding the reported voxel back must change nothing, so equality is exact. Any step that
    // depends on timing or an unseeded draw would fail here.
    EXPECT_EQ(field(again.outputs.at(0), "R"), R);
    EXPECT_EQ(field(again.outputs.at(0), "selected"), sel);
}

TEST(TavrinMatchFromPoints, BadCallsEndUnderTheEntrysIdentifiers)
{
    const double none[3] = {0, 0, 0};
    const mxArray* P = sheet(400, 1, 2.0, 0.0, none);
    const mxArray* Q = sheet(400, 2, 2.0, 0.0, none);
    const mxArray* M = make_doubles(2, 1, {1, 1});
    // Without candidates, 'Rigid' 0 is refused, though the test with given pairs above accepts it.
    // In turn 'Voxel' is refused once M is given, and DS cannot go with points alone. A single
    // point as P has no extent and ends as noSpread.
    const struct {
        std::vector<const mxArray*> args;
        const char* id;
    } cases[] = {
        {{P, Q, make_string("Voxel"), make_scalar(-1)}, "tavrin_match:invalidOption"},
        {{P, Q, make_string("Keypoints"), make_scalar(0.5)}, "tavrin_match:invalidOption"},
        {{P, Q, make_string("Neighbours"), make_scalar(0)}, "tavrin_match:invalidOption"},
        {{P, Q, make_string("Ratio"), make_scalar(2)}, "tavrin_match:invalidOption"},
        {{P, Q, make_string("Mutual"), make_scalar(2)}, "tavrin_match:invalidOption"},
        {{P, Q, make_string("Rigid"), make_scalar(0)}, "tavrin_match:invalidOption"},
        {{P, Q, M, make_string("Voxel"), make_scalar(1)}, "tavrin_match:usage"},
        {{P, Q, make_string("DS"), make_doubles(1, 1, {0})}, "tavrin_match:usage"},
        {{P, Q, make_string("Voxel")}, "tavrin_match:usage"},
        {{P, make_doubles(3, 400, std::vector<double>(1200, 0.0))}, "tavrin_match:invalidQ"},
        {{make_doubles(1, 3, {0, 0, 0}), Q}, "tavrin_match:noSpread"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, 1, c.args);
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id) << r.message;
        EXPECT_EQ(r.leaked, 0) << c.id;
    }
}

TEST_F(TavrinMatchEntry, InterruptedCallLeavesNothingBehind)
{
    // The interrupt has to be set before the call it is meant to end.
    harness_set_interrupt_after(0);
    const call_result r = harness_call(mexFunction, 1, {P, Q, M});
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_match:interrupted");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
