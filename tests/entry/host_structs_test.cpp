// The host operations of the entries that return structs and take richer
// arguments: options given as one struct, struct outputs that release
// themselves, any real numeric class read as doubles, and function handles.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/handles.h"
#include "host/numeric.h"
#include "host/structs.h"

namespace {

// Drives three small functions through harness_call, one for options given as a struct or as
// pairs, one for building a struct and one for calling a function handle. The first two make their
// output inside host_end_call, while the third fails or hands over through its host_entry
// directly. The numeric conversion is tested by plain calls with no entry around it. The functions
// keep no state between calls, but the harness does, so the fixture resets it after each test.
enum { IN_A, IN_B, IN_C, IN_COUNT };
const host_option options[] = {{"Beta", IN_B}, {"GammaRay", IN_C}};
const char* const usage = "Usage: probe(a, b, c).";

// probe(a, ...) with b and c only by name: a row of each position's
// first double (-1 when left out).
void probe(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("probe", nlhs, plhs, nrhs, prhs);
    // IN_A + 1 is 1, given as both the least and the most number of positions. Whatever follows a
    // must therefore be an option, so a struct in second place can be read as the options.
    entry.take_positional(IN_A + 1, IN_A + 1, options, 2, usage);
    mxArray* outputs[1] = {};
    host_end_call(entry, outputs, 1, "out of memory.", [&](stop_poll*) {
        outputs[0] = mxCreateDoubleMatrix(1, IN_COUNT, mxREAL);
        for (int k = 0; k < IN_COUNT; ++k) {
            // Null means that neither a pair nor a field supplied the position. Element 0 of
            // anything else is read through mxGetPr without a look at its class or size, so the
            // cases must pass non-empty doubles.
            const mxArray* a = entry.argument(k);
            mxGetPr(outputs[0])[k] = a != nullptr ? mxGetPr(a)[0] : -1.0;
        }
        return host_done();
    });
}

// builder(fail_at): a 2-by-1 struct with every kind of field; fails after
// setting fail_at fields (never when negative).
void builder(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("builder", nlhs, plhs, nrhs, prhs);
    entry.take_positional(1, 1, usage);
    // Read before the lambda starts; the lambda sees it by reference, through step().
    const double fail_at = mxGetPr(entry.argument(0))[0];
    mxArray* outputs[1] = {};
    host_end_call(entry, outputs, 1, "out of memory.", [&](stop_poll*) {
        static const char* const names[] = {"value", "row", "text", "flag", "inner"};
        // The 5 must equal the number of names, and their order fixes the field numbers: "text" is
        // third and so has number 2. The struct belongs to s inside the lambda, so returning early
        // destroys s along with the fields set so far.
        host_struct s(2, 1, names, 5);
        int set = 0;
        // Counts the checkpoints passed, of which there are three. With fail_at 0 the first call
        // makes set 1, and 1 > 0 fails once "value" is set; 1 fails after "row", and 2 at the last
        // checkpoint, with the whole struct built. A negative value stops at the first test, so
        // nothing is counted and nothing fails.
        auto step = [&]() { return fail_at >= 0 && ++set > fail_at; };
        s.set_double(0, "value", 1.5);
        if (step()) return host_failure("failed", "The builder fails.");
        // Goes into element 1 while "value" goes into element 0, which leaves unset fields in both
        // elements for the test to look up.
        s.set_row(1, "row", {1, 2, 3});
        if (step()) return host_failure("failed", "The builder fails.");
        s.set_string(0, "text", "MinSize");
        s.set_logical(1, "flag", true);
        static const char* const inner_names[] = {"n"};
        host_struct inner(1, 1, inner_names, 1);
        inner.set_double(0, "n", 4);
        // inner is destroyed when the lambda returns, yet the test reads n as 4 from the output
        // later, so the field must not depend on the life of inner.
        s.set_struct(0, "inner", inner);
        s.set_double(0, "value", 2.5);  // replaces, releasing the first
        if (step()) return host_failure("failed", "The builder fails.");
        // Has to come after the last checkpoint. Until here an early return leaves the array to s;
        // from here on outputs[0] holds it for the ending to hand over.
        outputs[0] = s.release();
        // The lambda names no return type, so host_failure and host_done must return the same type
        // for it to compile.
        return host_done();
    });
}

// caller(handle): the handle's result, handed over as the output.
void caller(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("caller", nlhs, plhs, nrhs, prhs);
    entry.take_positional(1, 1, usage);
    // Nothing returns after fail(), so the handle call below relies on fail() not coming back.
    if (!host_is_function_handle(entry.argument(0))) entry.fail("notHandle", "Not a handle.");
    // Made outside host_end_call, so an error raised by the handle itself keeps its own
    // identifier; the test expects harness:handleFailed, without the prefix "caller:".
    mxArray* outputs[1] = {host_call_handle(entry.argument(0))};
    entry.hand_over(outputs, 1);
}

class HostStructs : public ::testing::Test {
protected:
    void TearDown() override { harness_reset(); }
};

// Field names in a struct are case-sensitive, so Beta and BETA can stand side by side, though as
// options both fill b. They are taken in order: b is 2 after the first and 5 after the second.
TEST_F(HostStructs, OneStructStandsForItsFieldsAsPairs)
{
    struct {
        const char* what;
        std::vector<const mxArray*> args;
        std::vector<double> read;
    } cases[] = {
        {"both fields", {make_scalar(1), make_options({{"Beta", make_scalar(2)}, {"GammaRay", make_scalar(3)}})},
         {1, 2, 3}},
        {"names in any case", {make_scalar(1), make_options({{"gammaray", make_scalar(3)}})}, {1, -1, 3}},
        {"no field", {make_scalar(1), make_options({})}, {1, -1, -1}},
        {"a field never set is left out", {make_scalar(1), make_struct(1, 1, {"Beta"})}, {1, -1, -1}},
        {"a later field wins", {make_scalar(1), make_options({{"Beta", make_scalar(2)}, {"BETA", make_scalar(5)}})},
         {1, 5, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const call_result r = harness_call(probe, 1, c.args);
        ASSERT_FALSE(r.failed) << r.id << " " << r.message;
        EXPECT_EQ(values_of(r.outputs[0]), c.read);
    }
}

// Where the struct stands decides the message. Directly after a but followed by a pair, it gets
// the usage text, as one position too many does. After the pair it is a last argument without a
// partner, so the complaint is about pairs.
TEST_F(HostStructs, BadOptionStructsFailAsThePairsDo)
{
    struct {
        const char* what;
        std::vector<const mxArray*> args;
        const char* id;
        std::string message;
    } cases[] = {
        {"an unknown field", {make_scalar(1), make_options({{"Beta", make_scalar(2)}, {"Delta", make_scalar(3)}})},
         "probe:unknownOption", "Unknown option 'Delta'."},
        {"a long unknown field, cut", {make_scalar(1), make_options({{std::string(70, 'x'), make_scalar(3)}})},
         "probe:unknownOption", "Unknown option '" + std::string(63, 'x') + "'."},
        {"a struct array", {make_scalar(1), make_struct(1, 2, {"Beta"})}, "probe:usage",
         "An options struct must hold one element."},
        {"an empty struct array", {make_scalar(1), make_struct(0, 0, {"Beta"})}, "probe:usage",
         "An options struct must hold one element."},
        // Only as the last argument: before a pair it is a name that is not a text.
        {"a struct before a pair", {make_scalar(1), make_options({}), make_string("Beta"), make_scalar(2)},
         "probe:usage", usage},
        {"a struct after a pair", {make_scalar(1), make_string("Beta"), make_scalar(2), make_options({})},
         "probe:usage", "Options must come in name-value pairs."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const call_result r = harness_call(probe, 1, c.args);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(HostStructs, StructOutputsHoldTheirFieldsAndReleaseThemOnFailure)
{
    // A negative argument lets the builder run through all its checkpoints.
    const call_result r = harness_call(builder, 1, {make_scalar(-1)});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(r.leaked, 0);
    const mxArray* s = r.outputs[0];
    ASSERT_TRUE(mxIsStruct(s));
    EXPECT_EQ(rows_of(s), 2u);
    EXPECT_EQ(cols_of(s), 1u);
    ASSERT_EQ(mxGetNumberOfFields(s), 5);
    EXPECT_STREQ(mxGetFieldNameByNumber(s, 2), "text");
    // The builder set 1.5 first and 2.5 later, so this shows the replacement; the leak count above
    // shows that the first array did not stay behind.
    EXPECT_EQ(values_of(mxGetField(s, 0, "value")), std::vector<double>{2.5});
    EXPECT_EQ(values_of(mxGetField(s, 1, "row")), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(rows_of(mxGetField(s, 1, "row")), 1u);
    char text[16];
    // mxGetString returns 0 only when the whole text and its terminator fit; "MinSize" needs 8 of
    // the 16 characters.
    ASSERT_EQ(mxGetString(mxGetField(s, 0, "text"), text, sizeof text), 0);
    EXPECT_STREQ(text, "MinSize");
    const mxArray* flag = mxGetField(s, 1, "flag");
    ASSERT_TRUE(mxIsLogical(flag));
    EXPECT_EQ(mxGetLogicals(flag)[0], 1);
    EXPECT_EQ(values_of(mxGetField(mxGetField(s, 0, "inner"), 0, "n")), std::vector<double>{4});
    // "value" was set in element 0 only, and a field never set reads as a null pointer, not as an
    // empty array.
    EXPECT_EQ(mxGetField(s, 1, "value"), nullptr);
    // Five fields have the numbers 0 to 4, so 5 is the first one outside.
    EXPECT_EQ(mxGetFieldByNumber(s, 0, 5), nullptr);
    // One value for each checkpoint of the builder. With 3 the call would succeed, because the
    // count ends at 3 and 3 > 3 is false.
    for (double fail_at : {0.0, 1.0, 2.0}) {
        SCOPED_TRACE(fail_at);
        const call_result f = harness_call(builder, 1, {make_scalar(fail_at)});
        EXPECT_TRUE(f.failed);
        EXPECT_EQ(f.id, "builder:failed");
        EXPECT_EQ(f.leaked, 0);
    }
}

// Each class with a value it holds exactly, read as that double.
template <class T>
mxArray* make_numeric(mxClassID cls, const std::vector<T>& values)
{
    mxArray* a = make_array(cls, 1, values.size());
    // Copies raw bytes, so T must have exactly the element size of cls. T cannot be bool either,
    // since std::vector<bool> has no data().
    std::memcpy(cls == mxLOGICAL_CLASS ? static_cast<void*>(mxGetLogicals(a)) : mxGetData(a), values.data(),
                values.size() * sizeof(T));
    return a;
}

TEST_F(HostStructs, EveryRealNumericClassReadsAsDoubles)
{
    // Most values sit at the edge of their class, where a wrong width or sign would show. 2^63
    // does not fit a signed 64-bit integer, so reading it as signed would turn it negative, and as
    // a power of two it is exact in a double. The int64 case stays at -2^53, within the range
    // where doubles hold every integer.
    struct {
        const char* what;
        const mxArray* a;
        std::vector<double> read;
    } cases[] = {
        {"double", make_row({0x1.8p-3, -2}), {0x1.8p-3, -2}},
        {"single", make_numeric<float>(mxSINGLE_CLASS, {0x1.8p-3f, -2.0f}), {0x1.8p-3, -2}},
        {"int8", make_numeric<std::int8_t>(mxINT8_CLASS, {-128, 127}), {-128, 127}},
        {"uint8", make_numeric<std::uint8_t>(mxUINT8_CLASS, {0, 255}), {0, 255}},
        {"int16", make_numeric<std::int16_t>(mxINT16_CLASS, {-32768, 7}), {-32768, 7}},
        {"uint16", make_numeric<std::uint16_t>(mxUINT16_CLASS, {65535}), {65535}},
        {"int32", make_int32_row({-2147483647 - 1, 5}), {-2147483648.0, 5}},
        {"uint32", make_numeric<std::uint32_t>(mxUINT32_CLASS, {4294967295u}), {4294967295.0}},
        {"int64", make_numeric<std::int64_t>(mxINT64_CLASS, {-(std::int64_t(1) << 53), 3}), {-0x1p53, 3}},
        {"uint64", make_numeric<std::uint64_t>(mxUINT64_CLASS, {std::uint64_t(1) << 63}), {0x1p63}},
        {"logical", make_numeric<mxLogical>(mxLOGICAL_CLASS, {1, 0, 1}), {1, 0, 1}},
        {"empty", make_array(mxUINT8_CLASS, 0, 3), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts with a 9 so that a conversion that appends, or leaves the vector alone, is
        // noticed; the empty array must turn {9} into {}.
        std::vector<double> out{9};
        EXPECT_TRUE(host_real_numeric_to_doubles(c.a, out));
        EXPECT_EQ(out, c.read);
    }
    const mxArray* refused[] = {make_string("ab"), make_array(mxDOUBLE_CLASS, 1, 2, true),
                                make_array(mxDOUBLE_CLASS, 2, 2, false, true), make_struct(1, 1, {}),
                                make_function_handle(nullptr), make_array(mxCELL_CLASS, 1, 1)};
    for (const mxArray* a : refused) {
        std::vector<double> out{9};
        EXPECT_FALSE(host_real_numeric_to_doubles(a, out));
        // A refusal must clear the vector too, so a caller that overlooks the false finds no old
        // values.
        EXPECT_TRUE(out.empty());
    }
}

TEST_F(HostStructs, AHandlesResultIsTheCallersOwn)
{
    // The array given here is what calling the handle yields; the null used further down makes the
    // call fail instead.
    const mxArray* handle = make_function_handle(make_doubles(2, 1, {3, 4}));
    EXPECT_TRUE(mxIsClass(handle, "function_handle"));
    EXPECT_FALSE(mxIsClass(make_scalar(1), "function_handle"));
    const call_result r = harness_call(caller, 1, {handle});
    ASSERT_FALSE(r.failed) << r.message;
    EXPECT_EQ(harness_handle_calls(), 1);
    EXPECT_EQ(r.leaked, 0);
    EXPECT_EQ(values_of(r.outputs[0]), (std::vector<double>{3, 4}));
    EXPECT_EQ(rows_of(r.outputs[0]), 2u);

    const call_result failing = harness_call(caller, 1, {make_function_handle(nullptr)});
    EXPECT_TRUE(failing.failed);
    EXPECT_EQ(failing.id, "harness:handleFailed");
    const call_result not_handle = harness_call(caller, 1, {make_scalar(1)});
    EXPECT_EQ(not_handle.id, "caller:notHandle");
    // The count was 1 after the first call and is 0 now, so it covers only the latest
    // harness_call. The scalar was refused before any handle was called.
    EXPECT_EQ(harness_handle_calls(), 0);
}

}  // namespace
