// The tavrin_features entry point through the stand-alone harness: worked
// descriptors for every output count, the defaults from the spacing, keys
// 1-based, given normals, options as pairs or one struct, points of other
// classes by value, every bad call under its identifier with nothing left
// behind, memory refused, and Ctrl-C.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "bits.h"
#include "harness.h"

// Checks the descriptor entry point mostly by comparing calls with one another: a two-point cloud
// has descriptors known in advance, while for a dome of 144 points the result of a plain call is
// the reference that explicit options, selected keys, fed-back normals and a single thread must
// reproduce bit for bit. Arguments go through harness_call, and the call_result carries outputs,
// identifier, message and leak count. Descriptors are 33-entry columns, one per point or key;
// points and normals are rows. The environment variable TAVRIN_THREADS and the harness limits are
// shared state that outlives a call, so their order within a test matters.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

using test_bits::expect_bits;

// Both kinds of shared state are put back here: the thread setting before a test and the harness
// settings after it.
class TavrinFeaturesEntry : public ::testing::Test {
protected:
    // Two tests end with TAVRIN_THREADS still set, one to "1" and one to "many". Without this line
    // a later test in the same process would inherit it, and "many" makes a call fail.
    void SetUp() override { unsetenv("TAVRIN_THREADS"); }
    void TearDown() override { harness_reset(); }
};

// n-by-3 points of a dome on a 12-by-12 grid, column-major.
std::vector<double> dome()
{
    // Three blocks of 144: x, y, then z. The grid spans -1 to 1 in x, as 11 / 5.5 = 2, and y is
    // shifted by 0.01 for each step of i, so the grid is slightly sheared. Point i = 1, j = 0 is
    // row 12 (0-based), at x = -0.818 and y = -0.99.
    std::vector<double> X(3 * 144);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const int r = 12 * i + j;
            const double x = -1.0 + i / 5.5, y = -1.0 + j / 5.5 + 0.01 * i;
            X[r] = x;
            X[r + 144] = y;
            X[r + 288] = std::exp(-(x * x + y * y));
        }
    return X;
}

// Copies the 0-based column j of a 33-row matrix: j = 16 takes elements 528 to 560. F must hold at
// least 33 * (j + 1) values; nothing here checks it.
std::vector<double> column(const std::vector<double>& F, std::size_t j)
{
    return std::vector<double>(F.begin() + 33 * j, F.begin() + 33 * (j + 1));
}

// The two points lie 1 apart, so a Radius of 2 makes each the other's neighbour. Giving the
// normals leaves nothing to be estimated from so small a cloud and fixes the geometry exactly.
TEST_F(TavrinFeaturesEntry, WorkedDescriptorsForEveryOutputCount)
{
    const mxArray* P = make_doubles(2, 3, {0, 1, 0, 0, 0, 0});
    const mxArray* N = make_doubles(2, 3, {0, 0, 0, 1, 1, 0});  // rows (0, 0, 1) and (0, 1, 0)
    std::vector<double> expected(33, 0.0);
    // Taken as three runs of 11, the 33 entries hold one 200 each: entry 5 in the first run, 11 =
    // 11 + 0 in the second and 27 = 22 + 5 in the third. The rest must be exactly 0.
    expected[5] = expected[11] = expected[27] = 200.0;
    for (int nlhs = 0; nlhs <= 2; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r =
            harness_call(mexFunction, nlhs, {P, make_string("Radius"), make_scalar(2), make_string("Normals"), N});
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_FALSE(r.arguments_changed);
        EXPECT_EQ(rows_of(r.outputs[0]), 33u);
        EXPECT_EQ(cols_of(r.outputs[0]), 2u);
        expect_bits(column(values_of(r.outputs[0]), 0), expected);
        // Given normals come back as the second output with the same bits.
        if (nlhs == 2) expect_bits(values_of(r.outputs[1]), values_of(N));
    }
}

// The first call, with P alone, supplies F and N; the later calls on P are measured against them,
// so a change of the defaults shows up at the explicit radii first.
TEST_F(TavrinFeaturesEntry, DefaultsKeysNormalsStructsAndClasses)
{
    const std::vector<double> X = dome();
    const mxArray* P = make_doubles(144, 3, X);
    const call_result plain = harness_call(mexFunction, 2, {P});
    ASSERT_FALSE(plain.failed) << plain.message;
    const std::vector<double> F = values_of(plain.outputs[0]), N = values_of(plain.outputs[1]);
    // An ASSERT, because column() below slices F by position and would run past the end of a
    // shorter result.
    ASSERT_EQ(F.size(), 33u * 144u);
    // The grid's spacing h: the nearest neighbour of every row lies 0.01 * i
    // apart diagonally or 1/5.5 apart, so the defaults are 2 h and 5 h.
    // Whatever h is, the explicit radii of the defaults give the same doubles.
    double sum = 0.0;
    // The mean distance to the nearest other row, found by trying all pairs. Row r itself is
    // skipped, as its distance of 0 would always win.
    for (int r = 0; r < 144; ++r) {
        double best = HUGE_VAL;
        for (int s = 0; s < 144; ++s) {
            if (s == r) continue;
            double e = 0.0;
            for (int k = 0; k < 3; ++k) e += (X[r + 144 * k] - X[s + 144 * k]) * (X[r + 144 * k] - X[s + 144 * k]);
            best = std::min(best, std::sqrt(e));
        }
        sum += best;
    }
    const double h = sum / 144.0;
    // The names are written in different cases on purpose of the comparison: "radius" and
    // "NORMALRADIUS" must be taken as Radius and NormalRadius. The limits 100 and 30 have to
    // select the same neighbours as the defaults do.
    const call_result explicit_radii =
        harness_call(mexFunction, 2,
                     {P, make_string("radius"), make_scalar(5 * h), make_string("NORMALRADIUS"), make_scalar(2 * h),
                      make_string("MaxNeighbours"), make_scalar(100), make_string("NormalNeighbours"), make_scalar(30)});
    ASSERT_FALSE(explicit_radii.failed) << explicit_radii.message;
    expect_bits(values_of(explicit_radii.outputs[0]), F);
    expect_bits(values_of(explicit_radii.outputs[1]), N);
    // Keys, 1-based, in any order and repeated: the full F's columns; the
    // same through one struct, with int16 keys.
    const std::vector<double> keys = {144, 1, 17, 17};
    mxArray* k16 = make_array(mxINT16_CLASS, 1, 4);
    short* k = static_cast<short*>(mxGetData(k16));
    // The values 144, 1 and 17 fit a 16-bit integer exactly, so both forms of the keys name the
    // same rows.
    for (int j = 0; j < 4; ++j) k[j] = static_cast<short>(keys[j]);
    // The casts give both elements one type, which the braced list needs for its own type to be
    // deduced.
    for (const mxArray* given : {static_cast<const mxArray*>(make_row(keys)), static_cast<const mxArray*>(k16)}) {
        const call_result r = harness_call(mexFunction, 1, {P, make_options({{"Keys", given}})});
        ASSERT_FALSE(r.failed) << r.message;
        ASSERT_EQ(cols_of(r.outputs[0]), 4u);
        // Output column j belongs to the j-th key as given, neither sorted nor merged: key 144 is
        // column 143 of F, and the repeated 17 gives column 16 twice.
        for (std::size_t j = 0; j < 4; ++j)
            expect_bits(column(values_of(r.outputs[0]), j), column(F, static_cast<std::size_t>(keys[j]) - 1));
    }
    // Given normals, used as they are; the computed ones give F again.
    const call_result again = harness_call(mexFunction, 2, {P, make_string("Normals"), plain.outputs[1]});
    ASSERT_FALSE(again.failed) << again.message;
    expect_bits(values_of(again.outputs[0]), F);
    // One thread, the same doubles.
    setenv("TAVRIN_THREADS", "1", 1);
    // The setting stays at one thread for the remaining calls of this test; SetUp removes it
    // before the next.
    const call_result one = harness_call(mexFunction, 2, {P});
    expect_bits(values_of(one.outputs[0]), F);
    expect_bits(values_of(one.outputs[1]), N);
    // No points: empty outputs of the documented shapes; empty keys: no columns.
    const call_result none = harness_call(mexFunction, 2, {make_doubles(0, 3, {})});
    ASSERT_FALSE(none.failed) << none.message;
    EXPECT_EQ(rows_of(none.outputs[0]), 33u);
    EXPECT_EQ(cols_of(none.outputs[0]), 0u);
    EXPECT_EQ(rows_of(none.outputs[1]), 0u);
    EXPECT_EQ(cols_of(none.outputs[1]), 3u);
    // A 1-by-0 Keys asks for no descriptors; it must not be read as Keys left out, which would
    // give all 144 columns.
    const call_result no_keys = harness_call(mexFunction, 1, {P, make_string("Keys"), make_doubles(1, 0, {})});
    ASSERT_FALSE(no_keys.failed) << no_keys.message;
    EXPECT_EQ(cols_of(no_keys.outputs[0]), 0u);
}

TEST_F(TavrinFeaturesEntry, BadCallsEndUnderTheirIdentifiers)
{
    // Rows (0, 0, 0), (1, 0, 0), (0, 1, 0) and (1, 1, 0.5): a valid cloud with a spacing, so a
    // case that uses P fails for its other arguments or its output count.
    const mxArray* P = make_doubles(4, 3, {0, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.5});
    const double nan = __builtin_nan(""), inf = __builtin_inf();
    // Messages are beginnings of the expected text. Positions follow from column-major order: the
    // NaN in the 2-by-3 P is the fourth value, hence row 2, and the one in the 4-by-3 Normals is
    // the twelfth, hence row 4. In the noSpacing cases, two equal points have a nearest neighbour
    // at distance 0 and a single point has none; giving Radius alone does not help there, since
    // the normals' radius still has to come from the spacing.
    const struct {
        std::vector<const mxArray*> args;
        int nlhs;
        const char* id;
        const char* message;
    } cases[] = {
        {{}, 1, "usage", "Usage: [F, N] = tavrin_features(P, name, value, ...)."},
        {{P}, 3, "usage", "Usage:"},
        {{P, make_string("Radius")}, 1, "usage", "Options must come in name-value pairs."},
        {{P, make_scalar(2)}, 1, "unknownOption", "Option names must be strings."},
        {{P, make_string("Foo"), make_scalar(1)}, 1, "unknownOption", "Unknown option 'Foo'."},
        {{P, make_options({{"Foo", make_scalar(1)}})}, 1, "unknownOption", "Unknown option 'Foo'."},
        {{make_array(mxLOGICAL_CLASS, 4, 3)}, 1, "invalidPoints",
         "P must be a real numeric matrix with one point per row (n-by-3)."},
        {{make_array(mxDOUBLE_CLASS, 4, 3, true)}, 1, "invalidPoints", "P must be a real numeric matrix"},
        {{make_string("abc")}, 1, "invalidPoints", "P must be a real numeric matrix"},
        {{make_doubles(3, 5, std::vector<double>(15, 1.0))}, 1, "transposedPoints",
         "P must have one point per row (n-by-3); it is 3-by-5: transpose it (P.') to pass points one per column."},
        {{make_doubles(4, 2, std::vector<double>(8, 1.0))}, 1, "invalidPoints",
         "P must have one point per row (n-by-3); it is 4-by-2."},
        {{make_doubles(2, 3, {1, 2, 3, nan, 5, 6})}, 1, "nonFinitePoints",
         "P must not hold NaN or Inf; row 2 does: tavrin_read(file, 'RemoveNonFinite', true) drops the rows that "
         "hold them."},
        {{make_doubles(2, 3, {1, 2, 3, 4, 5, -inf})}, 1, "nonFinitePoints", "P must not hold NaN or Inf; row 2"},
        {{P, make_string("Radius"), make_scalar(0)}, 1, "invalidRadius",
         "Radius must be a positive, finite real scalar."},
        {{P, make_string("Radius"), make_scalar(inf)}, 1, "invalidRadius", "Radius must be"},
        {{P, make_string("Radius"), make_row({1, 2})}, 1, "invalidRadius", "Radius must be"},
        {{P, make_string("Radius"), make_string("x")}, 1, "invalidRadius", "Radius must be"},
        {{P, make_string("NormalRadius"), make_scalar(nan)}, 1, "invalidNormalRadius",
         "NormalRadius must be a positive, finite real scalar."},
        {{P, make_string("MaxNeighbours"), make_scalar(0)}, 1, "invalidMaxNeighbours",
         "MaxNeighbours must be a positive whole number (or Inf)."},
        {{P, make_string("MaxNeighbours"), make_scalar(2.5)}, 1, "invalidMaxNeighbours", "MaxNeighbours must be"},
        {{P, make_string("NormalNeighbours"), make_array(mxLOGICAL_CLASS, 1, 1)}, 1, "invalidNormalNeighbours",
         "NormalNeighbours must be a positive whole number (or Inf)."},
        {{P, make_string("Normals"), make_doubles(3, 3, std::vector<double>(9, 1.0))}, 1, "invalidNormals",
         "Normals must have one normal per row of P (as many rows as P)."},
        {{P, make_string("Normals"), make_doubles(3, 4, std::vector<double>(12, 1.0))}, 1, "invalidNormals",
         "Normals must have one normal per row (n-by-3); it is 3-by-4: transpose it (Normals.')"},
        {{P, make_string("Normals"), make_doubles(4, 3, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, nan})}, 1,
         "invalidNormals", "Normals must not hold NaN or Inf; row 4 does."},
        {{P, make_string("Keys"), make_doubles(2, 2, {1, 2, 3, 4})}, 1, "invalidKeys",
         "Keys must be a vector of row numbers of P (whole numbers from 1 to n)."},
        {{P, make_string("Keys"), make_array(mxLOGICAL_CLASS, 1, 2)}, 1, "invalidKeys", "Keys must be a vector"},
        {{P, make_string("Keys"), make_row({1, 5})}, 1, "keyOutOfRange",
         "Keys(2) is 5, but P has 4 rows (valid: 1 to 4)."},
        {{P, make_string("Keys"), make_row({0})}, 1, "keyOutOfRange", "Keys(1) is 0, but P has 4 rows"},
        {{P, make_string("Keys"), make_row({1.5})}, 1, "keyOutOfRange", "Keys(1) is 1.5, but P has 4 rows"},
        {{P, make_string("Keys"), make_row({nan})}, 1, "keyOutOfRange", "Keys(1) is NaN, but P has 4 rows"},
        {{make_doubles(2, 3, {1, 1, 2, 2, 3, 3})}, 1, "noSpacing",
         "P has no point apart from its nearest neighbour to take the radii from: give 'Radius' (and "
         "'NormalRadius')."},
        {{make_doubles(1, 3, {1, 2, 3}), make_string("Radius"), make_scalar(1)}, 1, "noSpacing", "P has no point apart"},
    };
    for (const auto& c : cases) {
        const call_result r = harness_call(mexFunction, c.nlhs, c.args);
        EXPECT_TRUE(r.failed) << c.message;
        EXPECT_EQ(r.id, std::string("tavrin_features:") + c.id) << c.message;
        // True only when the message begins with the expected text; the actual message is printed
        // otherwise.
        EXPECT_EQ(r.message.rfind(c.message, 0), 0u) << r.message;
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.arguments_changed);
    }
    // Kept for the end, since the setting would make the calls in the loop fail for the wrong
    // reason. P alone is a valid call, so the refusal comes from the thread count.
    setenv("TAVRIN_THREADS", "many", 1);
    EXPECT_EQ(harness_call(mexFunction, 1, {P}).id, "tavrin_features:invalidThreads");
}

TEST_F(TavrinFeaturesEntry, MemoryRefusedAndCtrlC)
{
    const mxArray* P = make_doubles(144, 3, dome());
    // Set after P is built. F takes 33 * 144 * 8 = 38016 bytes, far over the limit; the normals'
    // 144 * 3 * 8 = 3456 bytes would not fit either, so the message also fixes that F is the one
    // reported.
    harness_limit_allocations(1000);
    const call_result refused = harness_call(mexFunction, 2, {P});
    EXPECT_EQ(refused.id, "tavrin_features:outOfMemory");
    EXPECT_EQ(refused.message, "out of memory: F needs 38016 bytes (33-by-144 doubles).");
    EXPECT_EQ(refused.leaked, 0);
    // Lifts the limit, as the next call would otherwise end in outOfMemory before it could be
    // interrupted. The arguments for that call are built anew after the reset instead of reusing
    // P.
    harness_reset();
    harness_set_interrupt_after(0);
    const call_result stopped = harness_call(mexFunction, 2, {make_doubles(144, 3, dome())});
    EXPECT_TRUE(stopped.failed);
    EXPECT_EQ(stopped.id, "tavrin_features:interrupted");
    EXPECT_EQ(stopped.leaked, 0);
}

}  // namespace
