// The call object and the ending that every entry shares, through a probe
// entry of their own: positional and name-value arguments, the identifiers
// composed from the entry's name, and each way a call ends (outputs handed
// over, or released before an interrupt, an out-of-memory core or a
// reported failure).
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "harness.h"
#include "host/ending.h"
#include "host/entry.h"

namespace {

// Runs a small probe function through harness_call and checks its outputs, error identifier,
// message and leak count against tables. In the probe the argument and output counts are settled
// first. Then host_end_call runs a lambda that fills a local outputs array and ends in the way the
// test has chosen. That choice sits in a variable shared by the tests and the probe, so it has to
// be set before the call and put back afterwards. One test needs no call at all and asks a
// host_entry directly for its identifiers.
enum { IN_A, IN_B, IN_C, IN_COUNT };
enum { OUT_ARGUMENTS, OUT_SEVEN, OUT_COUNT };
// An option names the position its value fills, so the probe reads b in the same way whether it
// came by place or by name. The 2 passed to take_positional is the length of this table and must
// change with it.
const host_option options[] = {{"Beta", IN_B}, {"GammaRay", IN_C}};
const char* const usage = "Usage: probe(a, b, c).";

// What the probe's core call does once it has made both outputs.
enum class core_does { finish, run_out_of_memory, stop, report_failure };
// harness_call takes a function with the fixed four-parameter signature, so the choice reaches the
// probe through this variable and not through a parameter.
core_does action = core_does::finish;

// probe(a, b, c) with b and c optional, also as 'Beta' and 'GammaRay':
// a 1-by-3 row of each position's first double (-1 when left out, -2 for
// [], -9 for another class) and a scalar 7.
void probe(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("probe", nlhs, plhs, nrhs, prhs);
    // IN_B is 1 and IN_COUNT is 3. Used as counts they ask for at least one position and at most
    // three, which is why calls with no argument and with four positions both expect probe:usage.
    entry.take_positional(IN_B, IN_COUNT, options, 2, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);
    // Starts out null, so an ending that comes before the lambda has filled a slot finds no stray
    // pointer there.
    mxArray* outputs[OUT_COUNT] = {};
    // The text is the message for a std::bad_alloc thrown inside the lambda; the identifier
    // probe:outOfMemory is not given here.
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the probe's work space does not fit.",
                  [&](stop_poll* poll) {
                      outputs[OUT_ARGUMENTS] = mxCreateDoubleMatrix(1, IN_COUNT, mxREAL);
                      for (int k = 0; k < IN_COUNT; ++k) {
                          const mxArray* a = entry.optional(k);
                          // For an [] argument(k) is non-null while optional(k) is null, and this
                          // difference separates -2 from -1. With 1, [] and 3 the row becomes 1,
                          // -2, 3.
                          double read = entry.argument(k) != nullptr ? -2.0 : -1.0;
                          if (a != nullptr) read = mxIsDouble(a) ? mxGetPr(a)[0] : -9.0;
                          mxGetPr(outputs[OUT_ARGUMENTS])[k] = read;
                      }
                      // Both arrays exist before the switch, so an ending that fails has two of
                      // them to release, and a forgotten one would show in the leak count.
                      outputs[OUT_SEVEN] = mxCreateDoubleScalar(7);
                      switch (action) {
                      case core_does::finish:
                          break;
                      case core_does::run_out_of_memory:
                          throw std::bad_alloc();
                      case core_does::stop:
                          // The answer is ignored and the lambda goes on to host_done(), yet the
                          // test expects probe:interrupted. The ending therefore has to learn of
                          // the stop from the poll, not from the returned value.
                          stop_requested(poll);
                          break;
                      case core_does::report_failure:
                          return host_failure("tooMuch", "The probe reports too much.");
                      }
                      return host_done();
                  });
}

class HostEntry : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT, so a test that leaves early cannot pass its
        // action on to the next one.
        action = core_does::finish;
        harness_reset();
    }
};

// Both outputs are requested, so a case also checks that the scalar 7 reaches the second slot. In
// "a pair after the positions" b is 2 by place and 5 by name, and the name wins.
TEST_F(HostEntry, ArgumentsByPositionAndByName)
{
    struct {
        const char* what;
        std::vector<const mxArray*> args;
        std::vector<double> read;
    } cases[] = {
        {"a alone", {make_scalar(1)}, {1, -1, -1}},
        {"a, b, c", {make_scalar(1), make_scalar(2), make_scalar(3)}, {1, 2, 3}},
        {"[] for b", {make_scalar(1), make_doubles(0, 0, {}), make_scalar(3)}, {1, -2, 3}},
        {"b by name", {make_scalar(1), make_string("Beta"), make_scalar(2)}, {1, 2, -1}},
        {"names in any case", {make_scalar(1), make_string("gammaray"), make_scalar(3), make_string("BETA"),
                               make_scalar(2)}, {1, 2, 3}},
        {"a pair after the positions", {make_scalar(1), make_scalar(2), make_scalar(3), make_string("Beta"),
                                        make_scalar(5)}, {1, 5, 3}},
        {"a later pair wins", {make_scalar(1), make_string("Beta"), make_scalar(2), make_string("Beta"),
                               make_scalar(4)}, {1, 4, -1}},
        {"[] by name", {make_scalar(1), make_scalar(2), make_string("GammaRay"), make_doubles(1, 0, {})},
         {1, 2, -2}},
        // A text that names no option, or stands where no option may,
        // stays at its position.
        {"a text for b", {make_scalar(1), make_string("Bet"), make_scalar(3)}, {1, -9, 3}},
        {"a name for a", {make_string("Beta"), make_scalar(2)}, {-9, 2, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const call_result r = harness_call(probe, 2, c.args);
        // Must be an ASSERT, because the lines below read the outputs, which a failed call does
        // not deliver.
        ASSERT_FALSE(r.failed) << r.id << " " << r.message;
        EXPECT_EQ(r.leaked, 0);
        EXPECT_EQ(values_of(r.outputs[0]), c.read);
        EXPECT_EQ(values_of(r.outputs[1]), std::vector<double>{7});
    }
}

// An unknown text is refused only where a name is due, after a pair or once the three positions
// are filled; in the place of b it would be taken as a value. 'Gamma' is refused although it
// begins 'GammaRay', so names must match in full. A name of 70 characters is quoted with its first
// 63.
TEST_F(HostEntry, MalformedCallsFailWithTheEntrysIdentifiers)
{
    const std::string pairs = "Options must come in name-value pairs.";
    const std::string strings = "Option names must be strings.";
    struct {
        const char* what;
        int nlhs;
        std::vector<const mxArray*> args;
        const char* id;
        std::string message;
    } cases[] = {
        {"no argument", 1, {}, "probe:usage", usage},
        {"three outputs", 3, {make_scalar(1)}, "probe:usage", usage},
        {"four positions", 1, {make_scalar(1), make_scalar(2), make_scalar(3), make_scalar(4)}, "probe:usage", usage},
        {"a name without its value", 1, {make_scalar(1), make_string("Beta")}, "probe:usage", pairs},
        {"a second name without its value", 1,
         {make_scalar(1), make_string("Beta"), make_scalar(2), make_string("GammaRay")}, "probe:usage", pairs},
        {"an unknown name after a pair", 1,
         {make_scalar(1), make_string("Beta"), make_scalar(2), make_string("Gamma"), make_scalar(3)},
         "probe:unknownOption", "Unknown option 'Gamma'."},
        {"an unknown name after the positions", 1,
         {make_scalar(1), make_scalar(2), make_scalar(3), make_string("Delta"), make_scalar(4)},
         "probe:unknownOption", "Unknown option 'Delta'."},
        {"a long unknown name, cut", 1,
         {make_scalar(1), make_scalar(2), make_scalar(3), make_string(std::string(70, 'x')), make_scalar(4)},
         "probe:unknownOption", "Unknown option '" + std::string(63, 'x') + "'."},
        {"a number for a name", 1,
         {make_scalar(1), make_string("Beta"), make_scalar(2), make_scalar(5), make_scalar(3)},
         "probe:unknownOption", strings},
        {"a two-row text for a name", 1,
         {make_scalar(1), make_string("Beta"), make_scalar(2), make_array(mxCHAR_CLASS, 2, 4), make_scalar(3)},
         "probe:unknownOption", strings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const call_result r = harness_call(probe, c.nlhs, c.args);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(HostEntry, EachEndingReleasesWhatWasMade)
{
    struct {
        core_does action;
        const char* id;
        const char* message;
    } cases[] = {
        {core_does::run_out_of_memory, "probe:outOfMemory", "out of memory: the probe's work space does not fit."},
        {core_does::stop, "probe:interrupted", "Interrupted by the user: the call returns no results."},
        {core_does::report_failure, "probe:tooMuch", "The probe reports too much."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        action = c.action;
        // The interrupt is armed for the other two cases as well, which must still end with their
        // own identifiers.
        harness_set_interrupt_after(0);
        const call_result r = harness_call(probe, 2, {make_scalar(1)});
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.id, c.id);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
        // Resets between cases too, not just in TearDown, so no case runs with the interrupt set
        // for the one before; the argument is made anew in the next round.
        harness_reset();
    }
}

TEST_F(HostEntry, OutputsBeyondTheSlotsAreReleased)
{
    // The probe makes two outputs whatever is asked for, so with nlhs 0 or 1 one array has no slot
    // and must be released rather than written past the end.
    for (int nlhs = 0; nlhs <= 2; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r = harness_call(probe, nlhs, {make_scalar(1)});
        ASSERT_FALSE(r.failed);
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.slots_overrun);
        // MATLAB lets a function fill plhs[0] even when no output was requested, so nlhs 0, 1 and
        // 2 expect 1, 1 and 2 slots.
        EXPECT_EQ(r.outputs.size(), static_cast<std::size_t>(nlhs < 1 ? 1 : nlhs));
    }
}

TEST_F(HostEntry, IdentifiersAreComposedFromTheName)
{
    // No arguments and null arrays are enough here, as only id() is called.
    host_entry entry("pairloom_sparse", 0, nullptr, 0, nullptr);
    EXPECT_STREQ(entry.id("usage").c_str(), "pairloom_sparse:usage");
    EXPECT_STREQ(entry.id("invalidThreshold").c_str(), "pairloom_sparse:invalidThreshold");
}

}  // namespace
