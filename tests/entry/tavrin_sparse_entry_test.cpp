// The tavrin_sparse entry point through the stand-alone harness.
#include <gtest/gtest.h>

#include "bits.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/parallel.h"
#include "harness.h"

// Calls mexFunction through harness_call on small sparse payoff matrices and checks the four
// outputs by bit pattern, or the identifier and message of a refusal. Most tests begin with
// worked, which builds one valid argument list, replace single arguments by their enum position,
// and hand the result to expect_outputs, expect_same_outputs or expect_failure. The larger ring
// problem is there to compare thread counts. The thread count travels in the environment variable
// TAVRIN_THREADS, which is shared by the whole process, so TearDown removes it along with the
// harness settings.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const char* const usage =
    "Usage: [iters, err, x, energy] = tavrin_sparse(A_rows, A_cols, A_vals, A_cols_lookup, size, "
    "init_idx, toll, max_iters).";

// Positions in the argument list. They must follow the order in which worked builds it, because
// the tests replace arguments by these indices.
enum { A_ROWS, A_COLS, A_VALS, A_COLS_LOOKUP, SIZE, INIT_IDX, TOLL, MAX_ITERS };

// The outputs in the order the entry returns them; x is a row with one share for each strategy.
struct expected_outputs {
    double iters;
    double err;
    std::vector<double> x;
    double energy;
};

class TavrinSparseEntry : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Both settings outlive the call they were made for, and a leftover thread count or
        // allocation state would change the tests that run later.
        harness_reset();
        unsetenv("TAVRIN_THREADS");
    }

    // A = (0 1 2; 1 0 3; 2 3 0) column by column, rows ascending.
    std::vector<const mxArray*> worked(double init_idx, double toll, double max_iters)
    {
        // Column 0 stores rows 1 and 2 with values 1 and 2, column 1 rows 0 and 2 with 1 and 3,
        // column 2 rows 0 and 1 with 2 and 3. The lookup gives the position where each column's
        // run starts (0, 2, 4) and has no closing entry for nnz = 6. Row and column indices count
        // from 0, whereas init_idx counts from 1.
        return {make_int32_row({1, 2, 0, 2, 0, 1}), make_int32_row({0, 0, 1, 1, 2, 2}),
                make_row({1, 2, 1, 3, 2, 3}),       make_int32_row({0, 2, 4}),
                make_scalar(3),                     make_scalar(init_idx),
                make_scalar(toll),                  make_scalar(max_iters)};
    }

    void expect_outputs(const call_result& r, const expected_outputs& e)
    {
        // Fatal along with the count check, since the outputs are indexed below and a failed call
        // has none to offer. The caller's test continues all the same.
        ASSERT_FALSE(r.failed) << r.message;
        ASSERT_EQ(r.outputs.size(), 4u);
        EXPECT_EQ(bits(values_of(r.outputs[0]).at(0)), bits(e.iters));
        EXPECT_EQ(bits(values_of(r.outputs[1]).at(0)), bits(e.err));
        EXPECT_EQ(rows_of(r.outputs[2]), 1u);
        EXPECT_EQ(cols_of(r.outputs[2]), e.x.size());
        const std::vector<double> x = values_of(r.outputs[2]);
        ASSERT_EQ(x.size(), e.x.size());
        // The index is printed on failure to show which share differs.
        for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(bits(x[k]), bits(e.x[k])) << k;
        EXPECT_EQ(bits(values_of(r.outputs[3]).at(0)), bits(e.energy));
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.arguments_changed);
    }

    // The four outputs of two accepted calls agree bit for bit.
    void expect_same_outputs(const call_result& a, const call_result& b)
    {
        // Both calls must have succeeded first: two refused calls would otherwise be compared on
        // outputs that do not exist.
        ASSERT_FALSE(a.failed) << a.message;
        ASSERT_FALSE(b.failed) << b.message;
        ASSERT_EQ(a.outputs.size(), 4u);
        ASSERT_EQ(b.outputs.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::vector<double> va = values_of(a.outputs[k]);
            const std::vector<double> vb = values_of(b.outputs[k]);
            ASSERT_EQ(va.size(), vb.size()) << k;
            for (std::size_t i = 0; i < va.size(); ++i) EXPECT_EQ(bits(va[i]), bits(vb[i])) << k << "," << i;
        }
    }

    // Takes the message whole, so a change of wording in the entry has to be made here as well. A
    // refused call must also free whatever it had created.
    void expect_failure(const call_result& r, const char* id, const char* message)
    {
        EXPECT_TRUE(r.failed) << id;
        EXPECT_EQ(r.id, id);
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.leaked, 0) << id;
    }
};

TEST_F(TavrinSparseEntry, CountsAreCheckedInOrder)
{
    const std::vector<const mxArray*> eight = worked(1, 1e-6, 100);
    // One argument too few here and one too many below; both leave the shared arguments valid, so
    // nothing but the count is wrong.
    const std::vector<const mxArray*> seven(eight.begin(), eight.begin() + 7);
    std::vector<const mxArray*> nine = eight;
    nine.push_back(make_scalar(1));
    const struct {
        std::vector<const mxArray*> args;
        int nlhs;
        const char* id;
        const char* message;
    } cases[] = {
        {seven, 1, "tavrin_sparse:usage", usage},
        {nine, 1, "tavrin_sparse:usage", usage},
        {seven, 5, "tavrin_sparse:usage", usage},
        {nine, 5, "tavrin_sparse:usage", usage},
        {{}, 0, "tavrin_sparse:usage", usage},
        {eight, 5, "tavrin_sparse:tooManyOutputs", "Too many output arguments."},
    };
    // A wrong number of inputs takes precedence: seven or nine arguments with 5 outputs give the
    // usage error, and the complaint about outputs comes only when there are eight inputs.
    for (const auto& c : cases) expect_failure(harness_call(mexFunction, c.nlhs, c.args), c.id, c.message);
}

TEST_F(TavrinSparseEntry, WorkedExamples)
{
    // At (0, 0.5, 0.5) the payoffs A x are (1.5, 1.5, 1.5), so no strategy does better than the
    // mean and the energy x'Ax is 1.5. The run from strategy 1 gets there in three steps with
    // rounding on the way: its energy is two units in the last place above 1.5 and its error
    // 2^-104 instead of 0. The hexadecimal literals hold exactly these values.
    const expected_outputs from_first = {3, 0x1p-104, {0, 0.5, 0.5}, 0x1.8000000000002p+0};
    const expected_outputs one_step = {1, 0, {0, 0.5, 0.5}, 1.5};
    expect_outputs(harness_call(mexFunction, 4, worked(1, 1e-6, 100)), from_first);
    // From strategy 2 the payoffs are (1, 0, 3), so strategy 3 is the best reply and one even
    // mixture of the two reaches the equilibrium without rounding. 2.9 is truncated to the same
    // start, and starting at 3 is the mirror case with payoffs (2, 3, 0).
    expect_outputs(harness_call(mexFunction, 4, worked(2, 1e-6, 100)), one_step);
    expect_outputs(harness_call(mexFunction, 4, worked(2.9, 1e-6, 100)), one_step);
    expect_outputs(harness_call(mexFunction, 4, worked(3, 1e-6, 100)), one_step);
    // Ended by the cap: err and energy come from the pass before the step.
    expect_outputs(harness_call(mexFunction, 4, worked(1, 1e-6, 1)), {1, 5, {0.5, 0, 0.5}, 0});
}

TEST_F(TavrinSparseEntry, NoStepLeavesTheStartVertexAndZeroEnergy)
{
    // 0.9 truncates to 0, and NaN, 1e10 and -Inf do not fit int32; like 0 and -3 they allow no
    // step. No pass is made, so err is still DBL_MAX and x is the start vertex. Unlike a bad size
    // or init_idx, none of these caps is an error.
    for (const double cap : {0.0, -3.0, 0.9, nan, 1e10, -inf}) {
        SCOPED_TRACE(cap);
        expect_outputs(harness_call(mexFunction, 4, worked(1, 1e-6, cap)), {0, DBL_MAX, {1, 0, 0}, 0});
    }
}

TEST_F(TavrinSparseEntry, ScalarsAreTruncatedAndReadFromTheirFirstElement)
{
    // toll = 0 keeps stepping, so the count shows the cap.
    std::vector<const mxArray*> fractional = worked(2.9, 0, 2.9);
    // The three scalars 3.7, 2.9 and 2.9 must act as 3, 2 and 2. Rounding to nearest would give a
    // size of 4, for which the lookup is too short, and a third step.
    fractional[SIZE] = make_scalar(3.7);
    const call_result truncated = harness_call(mexFunction, 4, fractional);
    expect_same_outputs(truncated, harness_call(mexFunction, 4, worked(2, 0, 2)));
    EXPECT_EQ(values_of(truncated.outputs[0]).at(0), 2.0);

    // Each scalar is followed by a value that would change the outcome if it were read: a size of
    // 99 is more than the lookup covers, and a cap of 9 would go on past the first step.
    std::vector<const mxArray*> longer = worked(1, 1e-6, 1);
    longer[SIZE] = make_row({3, 99});
    longer[INIT_IDX] = make_doubles(2, 1, {1, 2});
    longer[TOLL] = make_row({1e-6, 5});
    longer[MAX_ITERS] = make_row({1, 9, 9});
    expect_outputs(harness_call(mexFunction, 4, longer), {1, 5, {0.5, 0, 0.5}, 0});
}

TEST_F(TavrinSparseEntry, EntryCountComesFromTheShapeOfARows)
{
    // The other arrays stay rows, so orientation matters for none of them: a 6-by-1 A_rows still
    // gives nnz = 6.
    std::vector<const mxArray*> column = worked(1, 1e-6, 100);
    column[A_ROWS] = make_int32s(6, 1, {1, 2, 0, 2, 0, 1});
    expect_outputs(harness_call(mexFunction, 4, column), {3, 0x1p-104, {0, 0.5, 0.5}, 0x1.8000000000002p+0});

    // A 2-by-3 A_rows gives nnz = 3, its larger dimension, not its 6
    // elements: only the first three entries are stored.
    std::vector<const mxArray*> matrix = worked(1, 0, 5);
    // With nnz = 3 the entries (1, 0), (2, 0) and (0, 1) remain. The lookup value 4 of column 2
    // now lies beyond nnz, which makes that column empty.
    matrix[A_ROWS] = make_int32s(2, 3, {1, 2, 0, 2, 0, 1});
    std::vector<const mxArray*> three = worked(1, 0, 5);
    // The reference call states the three entries outright as a 1-by-3 row.
    three[A_ROWS] = make_int32_row({1, 2, 0});
    expect_same_outputs(harness_call(mexFunction, 4, matrix), harness_call(mexFunction, 4, three));
}

TEST_F(TavrinSparseEntry, EmptyARowsStoresNothing)
{
    // Every empty A_rows gives nnz = 0, whatever the other arrays hold; the
    // payoffs are all 0, so the first pass is at equilibrium.
    const struct {
        // 0-by-3 and 5-by-0 matter most: their larger dimension is not 0, yet they hold no
        // elements and must count as nnz = 0.
        std::size_t rows, cols;
    } shapes[] = {{0, 0}, {1, 0}, {0, 1}, {0, 3}, {5, 0}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.rows) + "x" + std::to_string(shape.cols));
        // With no payoffs the error is 0, below toll = 1e-6, so the run ends with 0 steps at the
        // start vertex, strategy 2.
        const std::vector<const mxArray*> args = {
            make_int32s(shape.rows, shape.cols, {}), make_int32s(0, 0, {}), make_doubles(0, 0, {}),
            make_int32_row({0, 0, 0}), make_scalar(3), make_scalar(2), make_scalar(1e-6), make_scalar(10)};
        expect_outputs(harness_call(mexFunction, 4, args), {0, 0, {0, 1, 0}, 0});
    }
    // With toll = 0 it steps to the cap and stays at the vertex.
    const std::vector<const mxArray*> stepping = {
        make_int32s(1, 0, {}), make_int32_row({0}), make_row({7}), make_int32_row({0}),
        make_scalar(1),        make_scalar(1),      make_scalar(0), make_scalar(3)};
    // The single value 7 and its column index lie beyond nnz = 0, so the energy stays 0. An error
    // of 0 is not below a toll of 0, hence all 3 steps are counted.
    expect_outputs(harness_call(mexFunction, 4, stepping), {3, 0, {1}, 0});
}

TEST_F(TavrinSparseEntry, EveryOutputCountGetsItsSlotsOnly)
{
    for (int nlhs = 0; nlhs <= 4; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r = harness_call(mexFunction, nlhs, worked(1, 1e-6, 100));
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.arguments_changed);
        // With nlhs = 0 one slot is still filled, as MATLAB allows for ans, so the counts 0 and 1
        // both give one output.
        ASSERT_EQ(r.outputs.size(), static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs));
        EXPECT_EQ(values_of(r.outputs[0]).at(0), 3.0);
        // The last slot is examined only when it was asked for; for smaller counts slots_overrun
        // shows that the entry kept out of it.
        if (nlhs == 4) {
            EXPECT_EQ(bits(values_of(r.outputs[3]).at(0)), bits(0x1.8000000000002p+0));
        }
    }
}

TEST_F(TavrinSparseEntry, LookupValuesAtOrBeyondNnzMarkEmptyColumns)
{
    // Only (2, 1) and (1, 2) stored. Column 0 is empty; both its lookup
    // values, 2 (= nnz) and INT32_MAX, are accepted. Entries beyond nnz in
    // A_cols and A_vals are never looked at, however out of range.
    for (const std::int32_t empty : {2, INT32_MAX}) {
        SCOPED_TRACE(empty);
        // nnz is 2 from A_rows, so the column index 99 and the NaN at position 2 are surplus. The
        // run starts at strategy 1, whose column is the empty one: its payoffs are all 0, the
        // state does not move, and toll = 0 carries it to the cap of 2.
        const std::vector<const mxArray*> args = {
            make_int32_row({2, 1}), make_int32_row({1, 2, 99}), make_row({1, 1, nan}), make_int32_row({empty, 0, 1}),
            make_scalar(3),         make_scalar(1),             make_scalar(0),        make_scalar(2)};
        expect_outputs(harness_call(mexFunction, 4, args), {2, 0, {1, 0, 0}, 0});
    }
}

TEST_F(TavrinSparseEntry, MalformedCallsAreRejectedBeforeAnythingIsCreated)
{
    // A case replaces one argument of an otherwise valid call, so the error can come from that
    // argument alone.
    struct malformed {
        const char* what;
        // A value of the enum above, naming the argument to replace.
        int slot;
        const mxArray* value;
        const char* id;
        const char* message;
    };
    const char* rows_class = "A_rows must be a real int32 array.";
    const char* cols_class = "A_cols must be a real int32 array.";
    const char* vals_class = "A_vals must be a real, full double array.";
    const char* lookup_class = "A_cols_lookup must be a real int32 array.";
    const char* size_class = "size must be a non-empty real double.";
    const char* init_class = "init_idx must be a non-empty real double.";
    const char* size_range = "size must be at least 1.";
    const char* init_range = "init_idx must lie between 1 and size.";
    // The cases go from wrong class, complexity or sparsity through scalars out of range and
    // arrays that are too short to bad indices inside arrays of the right length. Scalars are
    // judged after truncation: a size of 0.9 and an init_idx of 0.5 both become 0 and are refused,
    // and 4 is one past the size of 3.
    const malformed cases[] = {
        {"double A_rows", A_ROWS, make_row({1, 2, 0, 2, 0, 1}), "tavrin_sparse:invalidRows", rows_class},
        {"complex A_rows", A_ROWS, make_array(mxINT32_CLASS, 1, 6, true), "tavrin_sparse:invalidRows", rows_class},
        {"single A_cols", A_COLS, make_array(mxSINGLE_CLASS, 1, 6), "tavrin_sparse:invalidCols", cols_class},
        {"int32 A_vals", A_VALS, make_array(mxINT32_CLASS, 1, 6), "tavrin_sparse:invalidVals", vals_class},
        {"complex A_vals", A_VALS, make_array(mxDOUBLE_CLASS, 1, 6, true), "tavrin_sparse:invalidVals", vals_class},
        {"sparse A_vals", A_VALS, make_array(mxDOUBLE_CLASS, 1, 6, false, true), "tavrin_sparse:invalidVals",
         vals_class},
        {"double lookup", A_COLS_LOOKUP, make_row({0, 2, 4}), "tavrin_sparse:invalidLookup", lookup_class},
        {"empty size", SIZE, make_doubles(0, 0, {}), "tavrin_sparse:invalidSize", size_class},
        {"int32 size", SIZE, make_array(mxINT32_CLASS, 1, 1), "tavrin_sparse:invalidSize", size_class},
        {"char init_idx", INIT_IDX, make_array(mxCHAR_CLASS, 1, 1), "tavrin_sparse:invalidInitIdx", init_class},
        {"empty toll", TOLL, make_doubles(1, 0, {}), "tavrin_sparse:invalidToll",
         "toll must be a non-empty real double."},
        {"complex max_iters", MAX_ITERS, make_array(mxDOUBLE_CLASS, 1, 1, true), "tavrin_sparse:invalidMaxIters",
         "max_iters must be a non-empty real double."},
        {"size 0.9", SIZE, make_scalar(0.9), "tavrin_sparse:invalidSize", size_range},
        {"size -1", SIZE, make_scalar(-1), "tavrin_sparse:invalidSize", size_range},
        {"size NaN", SIZE, make_scalar(nan), "tavrin_sparse:invalidSize", size_range},
        {"size 1e10", SIZE, make_scalar(1e10), "tavrin_sparse:invalidSize", size_range},
        {"init_idx 0.5", INIT_IDX, make_scalar(0.5), "tavrin_sparse:invalidInitIdx", init_range},
        {"init_idx 4", INIT_IDX, make_scalar(4), "tavrin_sparse:invalidInitIdx", init_range},
        {"init_idx NaN", INIT_IDX, make_scalar(nan), "tavrin_sparse:invalidInitIdx", init_range},
        {"init_idx -Inf", INIT_IDX, make_scalar(-inf), "tavrin_sparse:invalidInitIdx", init_range},
        {"short A_cols", A_COLS, make_int32_row({0, 0, 1, 1, 2}), "tavrin_sparse:shortCols",
         "A_cols must hold at least nnz elements, where nnz is the larger dimension of A_rows."},
        {"short A_vals", A_VALS, make_doubles(5, 1, {1, 2, 1, 3, 2}), "tavrin_sparse:shortVals",
         "A_vals must hold at least nnz elements, where nnz is the larger dimension of A_rows."},
        {"short lookup", A_COLS_LOOKUP, make_int32_row({0, 2}), "tavrin_sparse:shortLookup",
         "A_cols_lookup must hold at least size elements."},
        {"row 3", A_ROWS, make_int32_row({1, 2, 0, 2, 0, 3}), "tavrin_sparse:rowOutOfRange",
         "A_rows must hold row indices between 0 and size-1."},
        {"row -1", A_ROWS, make_int32_row({-1, 2, 0, 2, 0, 1}), "tavrin_sparse:rowOutOfRange",
         "A_rows must hold row indices between 0 and size-1."},
        {"column 3", A_COLS, make_int32_row({0, 0, 1, 1, 2, 3}), "tavrin_sparse:colOutOfRange",
         "A_cols must hold column indices between 0 and size-1."},
        {"column INT32_MIN", A_COLS, make_int32_row({INT32_MIN, 0, 1, 1, 2, 2}), "tavrin_sparse:colOutOfRange",
         "A_cols must hold column indices between 0 and size-1."},
        {"negative lookup", A_COLS_LOOKUP, make_int32_row({0, -2, 4}), "tavrin_sparse:negativeLookup",
         "A_cols_lookup must hold non-negative positions."},
    };
    for (const malformed& c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh for each case, so a replaced argument does not carry over into the next
        // one.
        std::vector<const mxArray*> args = worked(1, 1e-6, 100);
        args[static_cast<std::size_t>(c.slot)] = c.value;
        expect_failure(harness_call(mexFunction, 4, args), c.id, c.message);
    }
}

TEST_F(TavrinSparseEntry, EveryStoredEntryIsReachedThroughItsColumnsRunOnce)
{
    // The worked matrix (0 1 2; 1 0 3; 2 3 0) in other layouts. Runs in any
    // column order and rows in any order within a run give the same run;
    // layouts whose runs miss an entry are rejected (the solver would ignore
    // it). A pair stored twice is accepted and runs as stored: the start
    // keeps the later value, a step adds both.
    const char* ungrouped =
        "The entries of each column must form one run of positions that starts at its A_cols_lookup value.";
    // The solver reads a column from its lookup position onwards for as long as the column index
    // stays the same, so an entry outside that run would never count. In "lookup inside a run"
    // column 0 starts at 1 and misses position 0; in "lookup past a stored column" the value 6 =
    // nnz declares column 0 empty although two entries are stored; in "column 0 in two runs" the
    // entry at position 2 is cut off by column 1.
    const struct {
        const char* what;
        std::vector<std::int32_t> rows, cols;
        std::vector<double> vals;
        std::vector<std::int32_t> lookup;
        const char* id;  // nullptr: accepted
        const char* message;
        // True by default, so a case can end after its message. The two cases with a pair stored
        // twice set it to false, because their effective payoffs are not those of the worked
        // matrix.
        bool worked_outputs = true;  // when accepted: the worked matrix's outputs
    } cases[] = {
        {"columns 2, 0, 1", {0, 1, 1, 2, 0, 2}, {2, 2, 0, 0, 1, 1}, {2, 3, 1, 2, 1, 3}, {2, 4, 0}, nullptr, nullptr},
        {"rows descending", {2, 1, 2, 0, 1, 0}, {0, 0, 1, 1, 2, 2}, {2, 1, 3, 1, 3, 2}, {0, 2, 4}, nullptr, nullptr},
        {"column 0 in two runs", {1, 0, 2, 2, 0, 1}, {0, 1, 0, 1, 2, 2}, {1, 1, 2, 3, 2, 3}, {0, 1, 4},
         "tavrin_sparse:ungroupedEntries", ungrouped},
        {"lookup inside a run", {1, 2, 0, 2, 0, 1}, {0, 0, 1, 1, 2, 2}, {1, 2, 1, 3, 2, 3}, {1, 2, 4},
         "tavrin_sparse:ungroupedEntries", ungrouped},
        {"lookup past a stored column", {1, 2, 0, 2, 0, 1}, {0, 0, 1, 1, 2, 2}, {1, 2, 1, 3, 2, 3}, {6, 2, 4},
         "tavrin_sparse:ungroupedEntries", ungrouped},
        {"lookup into another run", {1, 2, 0, 2, 0, 1}, {0, 0, 1, 1, 2, 2}, {1, 2, 1, 3, 2, 3}, {0, 0, 4},
         "tavrin_sparse:ungroupedEntries", ungrouped},
        {"(1, 0) twice", {1, 1, 2, 0, 2, 0, 1}, {0, 0, 0, 1, 1, 2, 2}, {1, 1, 2, 1, 3, 2, 3}, {0, 3, 5},
         nullptr, nullptr, false},
        {"(0, 2) twice", {1, 2, 0, 2, 0, 1, 0}, {0, 0, 1, 1, 2, 2, 2}, {1, 2, 1, 3, 2, 3, 2}, {0, 2, 4},
         nullptr, nullptr, false},
    };
    const call_result reference = harness_call(mexFunction, 4, worked(1, 1e-6, 100));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<const mxArray*> args = {
            make_int32_row(c.rows), make_int32_row(c.cols), make_row(c.vals), make_int32_row(c.lookup),
            make_scalar(3),         make_scalar(1),         make_scalar(1e-6), make_scalar(100)};
        const call_result r = harness_call(mexFunction, 4, args);
        // Three outcomes: accepted with the reference outputs, accepted with outputs of its own,
        // where success and the absence of leaks are checked, and refused with the given error.
        if (c.id == nullptr && c.worked_outputs) {
            expect_same_outputs(r, reference);
        } else if (c.id == nullptr) {
            EXPECT_FALSE(r.failed) << r.message;
            EXPECT_EQ(r.leaked, 0);
        } else {
            expect_failure(r, c.id, c.message);
        }
    }
}

TEST_F(TavrinSparseEntry, ALargerSizeAddsStrategiesWithNoEntries)
{
    // size 4 with a lookup of 4 values: strategy 3 has no payoff at all and
    // is never chosen, so the run matches the 3-strategy one.
    std::vector<const mxArray*> args = worked(1, 1e-6, 100);
    args[SIZE] = make_scalar(4);
    // The added fourth value is 6 = nnz, which marks the new column as empty; the lookup has to
    // grow with size or the call is refused as too short.
    args[A_COLS_LOOKUP] = make_int32_row({0, 2, 4, 6});
    expect_outputs(harness_call(mexFunction, 4, args), {3, 0x1p-104, {0, 0.5, 0.5, 0}, 0x1.8000000000002p+0});
}

// n strategies, each stored with its neighbours at distances 1 and 7 on a
// ring, payoffs from a hash of the pair: symmetric, zero diagonal.
std::vector<const mxArray*> ring(std::int32_t n, double toll, double max_iters)
{
    // Arrays are filled column by column, so each column is one run, as the entry requires. For n
    // above 14 the four neighbours of a strategy are distinct.
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
    for (std::int32_t j = 0; j < n; ++j) {
        // Taken before the column's entries are added, which makes it the position of the first of
        // them; with four entries a column that is 4 * j.
        lookup.push_back(static_cast<std::int32_t>(rows.size()));
        for (std::int32_t step : {-7, -1, 1, 7}) {
            // Adding n first keeps the left side of % from going negative near the start of the
            // ring: for n = 3000, j = 0 and step -7 the neighbour is 2993. Rows are therefore not
            // ascending where the ring wraps, which the entry accepts.
            const std::int32_t r = (j + step + n) % n;
            // Ordering the pair gives (r, j) and (j, r) the same hash, and so the matrix its
            // symmetry.
            const std::uint32_t lo = static_cast<std::uint32_t>(r < j ? r : j);
            const std::uint32_t hi = static_cast<std::uint32_t>(r < j ? j : r);
            rows.push_back(r);
            cols.push_back(j);
            // The products wrap modulo 2^32, which is well defined for unsigned values. The
            // remainder plus 1 lies between 1 and 1000, so payoffs run from 0.001 to 1 and no
            // stored entry is 0.
            vals.push_back(static_cast<double>((lo * 2654435761u ^ hi * 40503u) % 1000u + 1u) / 1000.0);
        }
    }
    // The start is strategy n / 2 counted from 1, so n must be at least 2 for it to be valid.
    return {make_int32_row(rows), make_int32_row(cols), make_row(vals), make_int32_row(lookup),
            make_scalar(n), make_scalar(n / 2), make_scalar(toll), make_scalar(max_iters)};
}

TEST_F(TavrinSparseEntry, TheSameResultsForEveryThreadCount)
{
    // Every problem split, down to the smallest.
    const std::int64_t saved = units_per_thread;
    // At its normal setting a problem with 3000 strategies might stay on one thread, and the
    // comparison would then show nothing.
    units_per_thread = 1;
    // A toll of 1e-9 lets a run stop by its error, so threads must agree on when to stop as well;
    // 0 forces the full 400 steps and gives rounding differences time to grow.
    for (double toll : {1e-9, 0.0}) {
        SCOPED_TRACE(toll);
        setenv("TAVRIN_THREADS", "1", 1);
        const call_result one = harness_call(mexFunction, 4, ring(3000, toll, 400));
        ASSERT_FALSE(one.failed) << one.message;
        // Guards against a run that ends almost at once, which would agree for any number of
        // threads without testing the steps.
        EXPECT_GE(values_of(one.outputs[0]).at(0), 3.0);
        // 7 does not divide 3000 and so gives uneven shares. Blanks around the number and an empty
        // value are accepted, in contrast to the values refused in the next test.
        for (const char* threads : {"2", "7", " 3 ", ""}) {
            SCOPED_TRACE(threads);
            setenv("TAVRIN_THREADS", threads, 1);
            const call_result r = harness_call(mexFunction, 4, ring(3000, toll, 400));
            expect_same_outputs(r, one);
            EXPECT_EQ(r.leaked, 0);
        }
    }
    units_per_thread = saved;
}

TEST_F(TavrinSparseEntry, ThreadCountsOtherThanWholeNumbersAreRefused)
{
    // 0 and 1025 lie just outside the accepted range of 1 to 1024. Blanks are tolerated around the
    // number but not within it, so "4 4" is refused.
    for (const char* threads : {"0", "-1", "1025", "two", "2.5", "4 4"}) {
        SCOPED_TRACE(threads);
        setenv("TAVRIN_THREADS", threads, 1);
        // The arguments are valid, so the refusal comes from the environment alone, and the
        // message quotes the value as it was set. The temporary string lives until the end of the
        // full expression, which keeps the pointer from c_str usable throughout expect_failure.
        expect_failure(harness_call(mexFunction, 4, worked(1, 1e-6, 100)), "tavrin_sparse:invalidThreads",
                       (std::string("TAVRIN_THREADS must be a whole number of threads from 1 to 1024, or unset "
                                    "for every core; it is \"") +
                        threads + "\".")
                           .c_str());
    }
}

}  // namespace
