// The tavrin_match entry point through the stand-alone harness: the result
// struct, its warnings, its errors and an interrupted call.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

class TavrinMatchEntry : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }

    // Twenty points of the plane on a spiral as the scene; the model: the
    // scene moved by (-1, -2), every candidate right.
    void SetUp() override
    {
        std::vector<double> p(40), q(40), m;
        for (int i = 0; i < 20; ++i) {
            const double r = 0.1 + 0.05 * i, a = 0.9 * i;
            p[i] = r * std::cos(a);
            p[20 + i] = r * std::sin(a);
            q[i] = p[i] - 1;
            q[20 + i] = p[20 + i] - 2;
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

std::vector<double> field(const mxArray* s, const char* name) { return values_of(mxGetField(s, 0, name)); }

TEST_F(TavrinMatchEntry, ResultStructHoldsTheSelectionAndThePose)
{
    const call_result r = harness_call(mexFunction, 1, {P, Q, M});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.leaked, 0);
    EXPECT_TRUE(r.warnings.empty());
    const mxArray* s = r.outputs.at(0);
    std::vector<double> all;
    for (int i = 1; i <= 20; ++i) all.push_back(i);
    EXPECT_EQ(field(s, "selected"), all);
    EXPECT_EQ(field(s, "matches"), values_of(M));
    const std::vector<double> T = field(s, "transform");
    ASSERT_EQ(T.size(), 9u);
    EXPECT_NEAR(T[6], 1.0, 1e-12);
    EXPECT_NEAR(T[7], 2.0, 1e-12);
    EXPECT_EQ(T[8], 1.0);
    EXPECT_EQ(field(s, "fitness"), std::vector<double>{1.0});
    char status[8] = {};
    mxGetString(mxGetField(s, 0, "status"), status, sizeof status);
    EXPECT_STREQ(status, "ok");
    const mxArray* timings = mxGetField(s, 0, "timings");
    double sum = 0;
    for (const char* part : {"prepare", "distances", "payoff", "solver", "groups", "pose"})
        sum += field(timings, part).at(0);
    EXPECT_DOUBLE_EQ(sum, field(timings, "total").at(0));
}

TEST_F(TavrinMatchEntry, StatusesOtherThanOkWarnUnderTheirIdentifier)
{
    const call_result r = harness_call(mexFunction, 1, {P, Q, make_doubles(2, 0, {})});
    ASSERT_FALSE(r.failed) << r.message;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].id, "tavrin_match:none");
    EXPECT_EQ(r.warnings[0].message, "No candidate matches.");
}

TEST_F(TavrinMatchEntry, BadCallsEndUnderTheEntrysIdentifiers)
{
    const struct {
        std::vector<const mxArray*> args;
        const char* id;
    } cases[] = {
        {{P, Q}, "tavrin_match:usage"},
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
        EXPECT_TRUE(r.failed) << c.id;
        EXPECT_EQ(r.id, c.id) << r.message;
        EXPECT_EQ(r.leaked, 0) << c.id;
    }
}

TEST_F(TavrinMatchEntry, InterruptedCallLeavesNothingBehind)
{
    harness_set_interrupt_after(0);
    const call_result r = harness_call(mexFunction, 1, {P, Q, M});
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_match:interrupted");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
