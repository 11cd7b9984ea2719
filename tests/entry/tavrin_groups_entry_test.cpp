// tavrin_groups through the harness: the calling forms, the struct
// outputs (1-based), options as pairs and as one struct, and bad calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

// Passes one small payoff matrix to the entry point in four forms and expects the same two groups
// from each. The matrix and the candidate list work together: the list makes match 7 conflict with
// match 1, so taking the first group also removes match 7. The other tests cover bad calls, the
// group limit, console output and an interrupt. Match numbers and candidates count from 1, while
// the layout arrays count from 0.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

class TavrinGroupsEntry : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }
};

// Two groups of three and a match that conflicts with the first.
std::vector<double> two_groups()
{
    // Starts at zero, so the diagonal and every pair not set below have no payoff.
    std::vector<double> S(49, 0.0);
    // Writes both halves, which keeps S symmetric and makes row and column order interchangeable.
    auto set = [&](int i, int j, double v) { S[i * 7 + j] = S[j * 7 + i] = v; };
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) set(i, j, 1), set(i + 3, j + 3, 0.5);
    // Match 7 supports matches 4 to 6 as strongly as they support each other. Only the candidate
    // list keeps it out of the second group.
    for (int i = 3; i < 6; ++i) set(6, i, 0.5);
    return S;
}

// Each column is one candidate pair: (1, 1) to (6, 6), then (1, 7). The last shares its 1 with the
// first, which is the conflict.
const mxArray* candidates() { return make_doubles(2, 7, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 1, 7}); }

std::vector<std::vector<double>> matches_of(const mxArray* g)
{
    std::vector<std::vector<double>> m;
    // The groups are the rows of a struct array, so an empty result gives an empty list.
    for (std::size_t k = 0; k < rows_of(g); ++k) m.push_back(values_of(mxGetField(g, k, "matches")));
    return m;
}

std::string stop_of(const mxArray* info)
{
    // Room for 31 characters and the terminator; mxGetString cuts off anything longer.
    char text[32];
    mxGetString(mxGetField(info, 0, "stop"), text, sizeof text);
    return text;
}

TEST_F(TavrinGroupsEntry, EveryFormGivesTheGroups)
{
    const std::vector<double> S = two_groups();
    const mxArray* full = make_doubles(7, 7, S);
    // jc holds one more entry than there are columns, starting with 0. Here it ends at 18, the
    // number of non-zero payoffs.
    std::vector<std::size_t> jc{0}, ir;
    std::vector<double> vals;
    std::vector<std::int32_t> r, c, l;
    for (int j = 0; j < 7; ++j) {
        // Taken before the column's entries are added, so l holds the starts: 0, 2, 4, 6, 9, 12,
        // 15.
        l.push_back(static_cast<std::int32_t>(r.size()));
        for (int i = 0; i < 7; ++i) {
            if (S[j * 7 + i] == 0) continue;
            ir.push_back(i);
            vals.push_back(S[j * 7 + i]);
            r.push_back(i);
            c.push_back(j);
        }
        jc.push_back(ir.size());
    }
    // The order matters: the check of start below tells the forms apart by their index. The second
    // form also spells the option name in lower case.
    const std::vector<std::vector<const mxArray*>> forms = {
        {full, make_string("Candidates"), candidates()},
        {make_function_handle(full), make_string("candidates"), candidates()},
        {make_sparse(7, 7, jc, ir, vals), make_options({{"Candidates", candidates()}})},
        {make_int32_row(r), make_int32_row(c), make_row(vals), make_int32_row(l), make_string("Candidates"),
         candidates()},
    };
    for (std::size_t k = 0; k < forms.size(); ++k) {
        SCOPED_TRACE(k);
        const call_result res = harness_call(mexFunction, 2, forms[k]);
        ASSERT_FALSE(res.failed) << res.id << " " << res.message;
        EXPECT_EQ(res.leaked, 0);
        EXPECT_FALSE(res.arguments_changed);
        const mxArray* g = res.outputs[0];
        EXPECT_EQ(matches_of(g), (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 6}}));
        // Over j ascending, pop_j times (over i ascending, pop_i S(i, j)).
        const std::vector<double> pop = values_of(mxGetField(g, 0, "pop"));
        ASSERT_EQ(pop.size(), 3u);
        // The result is compared exactly, so these loops must keep their order of summation.
        // Indices 0 to 2 work for S because the first group is matches 1 to 3.
        double payoff = 0;
        for (int b = 0; b < 3; ++b) {
            double inner = 0;
            for (int a = 0; a < 3; ++a) inner += pop[a] * S[b * 7 + a];
            payoff += pop[b] * inner;
        }
        EXPECT_EQ(values_of(mxGetField(g, 0, "payoff")), std::vector<double>{payoff});
        const double start = values_of(mxGetField(g, 0, "start"))[0];
        // The full matrix and the handle report no start, shown as NaN; the sparse and layout
        // forms report match 1.
        if (k < 2) {
            EXPECT_TRUE(std::isnan(start));
        } else {
            EXPECT_EQ(start, 1);
        }
        EXPECT_EQ(stop_of(res.outputs[1]), "empty");
        // Match 7 is in no group, yet it is not left over either, because it went out with the
        // first group.
        EXPECT_EQ(cols_of(mxGetField(res.outputs[1], 0, "remaining")), 0u);
    }
}

TEST_F(TavrinGroupsEntry, BadCallsEndWithTheirIdentifiers)
{
    const mxArray* S = make_doubles(7, 7, two_groups());
    // A few rows need care. A failing handle keeps its own identifier. The huge sparse arrays must
    // be refused without being expanded: 2-by-2^30 doubles would take 16 GiB. In "row out of
    // range" there are two columns, so row 2 is one past the end. In "ungrouped" the column starts
    // at entry 1 although entry 0 belongs to it too.
    struct {
        const char* what;
        std::vector<const mxArray*> args;
        const char* id;
    } cases[] = {
        {"no argument", {}, "tavrin_groups:usage"},
        {"three layout arrays", {make_int32_row({0}), make_int32_row({0}), make_row({1})}, "tavrin_groups:usage"},
        {"single S", {make_array(mxSINGLE_CLASS, 2, 2)}, "tavrin_groups:invalidS"},
        {"a handle giving int32", {make_function_handle(make_int32s(2, 2, {0, 0, 0, 0}))}, "tavrin_groups:invalidS"},
        {"a failing handle", {make_function_handle(nullptr)}, "harness:handleFailed"},
        {"bad candidates", {S, make_string("Candidates"), make_doubles(2, 2, {1, 1, 2, 2})},
         "tavrin_groups:invalidCandidates"},
        {"huge sparse candidates", {S, make_string("Candidates"), make_array(mxDOUBLE_CLASS, 2, 1u << 30, false, true)},
         "tavrin_groups:invalidCandidates"},
        {"huge sparse MaxGroups", {S, make_string("MaxGroups"), make_array(mxDOUBLE_CLASS, 1u << 20, 1u << 20, false, true)},
         "tavrin_groups:invalidOption"},
        {"logical candidates", {S, make_string("Candidates"), make_array(mxLOGICAL_CLASS, 2, 7)},
         "tavrin_groups:invalidCandidates"},
        {"Starts 0", {S, make_string("Starts"), make_scalar(0)}, "tavrin_groups:invalidOption"},
        {"MaxIters 1e10", {S, make_string("MaxIters"), make_scalar(1e10)}, "tavrin_groups:invalidOption"},
        {"MaxIters Inf", {S, make_options({{"MaxIters", make_scalar(INFINITY)}})}, "tavrin_groups:invalidOption"},
        {"Verbose 2", {S, make_string("Verbose"), make_scalar(2)}, "tavrin_groups:invalidOption"},
        {"unknown", {S, make_string("Group"), make_scalar(2)}, "tavrin_groups:unknownOption"},
        {"NaN payoff", {make_doubles(2, 2, {0, NAN, NAN, 0})}, "tavrin_groups:nonFinite"},
        {"row out of range", {make_int32_row({0, 2}), make_int32_row({1, 0}), make_row({1, 1}), make_int32_row({1, 0})},
         "tavrin_groups:invalidLayout"},
        {"ungrouped", {make_int32_row({0, 0}), make_int32_row({0, 0}), make_row({1, 1}), make_int32_row({1})},
         "tavrin_groups:ungroupedEntries"},
        {"three outputs", {S}, "tavrin_groups:usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The label picks the output count, so renaming the "three outputs" row would turn it into
        // a valid call.
        const call_result r = harness_call(mexFunction, std::string(c.what) == "three outputs" ? 3 : 2, c.args);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, c.id) << r.message;
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(TavrinGroupsEntry, StopsAndFaultsOfTheHost)
{
    const mxArray* S = make_doubles(7, 7, two_groups());
    call_result r = harness_call(mexFunction, 2, {S, make_string("MaxGroups"), make_scalar(1)});
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(stop_of(r.outputs[1]), "MaxGroups");
    // No candidates are given here, so match 7 conflicts with nothing and remains with 4, 5 and 6.
    EXPECT_EQ(values_of(mxGetField(r.outputs[1], 0, "remaining")), (std::vector<double>{4, 5, 6, 7}));
    r = harness_call(mexFunction, 1, {S, make_string("Verbose"), make_scalar(1)});
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.console.rfind("tavrin_groups: group 1: 3 matches", 0), 0u) << r.console;
    r = harness_call(mexFunction, 1, {S, make_options({{"Verbose", make_scalar(1)}, {"MaxGroups", make_scalar(1)}})});
    ASSERT_FALSE(r.failed);
    // The leading newline requires the summary to start a line of its own after earlier output.
    EXPECT_NE(r.console.find("\ntavrin_groups: 1 groups (stop: MaxGroups), "), std::string::npos) << r.console;
    // Comes last because nothing resets the harness before TearDown, and a later call could be
    // interrupted as well.
    harness_set_interrupt_after(0);
    r = harness_call(mexFunction, 2, {make_doubles(2000, 2000, std::vector<double>(4000000, 1.0))});
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_groups:interrupted");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
