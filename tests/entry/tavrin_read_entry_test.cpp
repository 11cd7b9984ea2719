// The tavrin_read entry point through the stand-alone harness: P, F
// (1-based) and N for every output count, the format by extension, by
// first line or by name, and every bad call and bad file under its
// identifier with its message, nothing left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bits.h"
#include "temp_path.h"
#include "harness.h"

// Writes small files to the temporary folder, reads them back through mexFunction and compares the
// matrices or the error with exact expectations. The fixture's write() returns the path that a
// test passes on and records it, so that TearDown can delete the file. Successful reads are
// compared by bits and failed ones by identifier and full message. Files that lie about their
// size, a pipe, an interrupt and a memory limit test that a call ends in a clean error instead of
// hanging.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

class TavrinReadEntry : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so files do not pile up. A test may already have removed or
    // replaced a recorded file: the result of std::remove is ignored.
    void TearDown() override
    {
        harness_reset();
        for (const std::string& name : written_) std::remove(name.c_str());
    }
    // A file of the given bytes in the test's temporary folder.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = temp_path(name);
        // Binary mode keeps the bytes as given, with no translation of line ends. The stream
        // closes when the function returns, so the file is complete before the entry opens it.
        std::ofstream f(path, std::ios::binary);
        f << bytes;
        written_.push_back(path);
        return path;
    }

private:
    // Paths made with temp_path alone are not in here; a test that creates such a file removes it
    // itself.
    std::vector<std::string> written_;
};

// Four vertices with normals and one four-cornered face. The last vertex differs on purpose: its z
// of 0.1 has no exact binary form, so a detour through float would change the bits, and its normal
// points down.
const std::string quad_ply =
    "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "property float nx\nproperty float ny\nproperty float nz\nelement face 1\n"
    "property list uchar int vertex_indices\nend_header\n"
    "0 0 0 0 0 1\n1 0 0 0 0 1\n1 1 0 0 0 1\n0 1 0.1 0 0 -1\n4 0 1 2 3\n";

TEST_F(TavrinReadEntry, PointsFacesAndNormalsForEveryOutputCount)
{
    const std::string path = write("tavrin_read_entry_quad.ply", quad_ply);
    // With 0 outputs asked for, a MEX function may still set plhs[0], and this one must: P is
    // checked in every round. Faces are checked from 2 outputs on and normals only at 3.
    for (int nlhs = 0; nlhs <= 3; ++nlhs) {
        SCOPED_TRACE(nlhs);
        const call_result r = harness_call(mexFunction, nlhs, {make_string(path)});
        ASSERT_FALSE(r.failed) << r.message;
        EXPECT_EQ(r.leaked, 0);
        // plhs has room for the outputs asked for and no more, so with fewer than 3 the entry must
        // not store the others.
        EXPECT_FALSE(r.slots_overrun);
        EXPECT_FALSE(r.arguments_changed);
        EXPECT_EQ(rows_of(r.outputs[0]), 4u);
        EXPECT_EQ(cols_of(r.outputs[0]), 3u);
        // Column-major n-by-3; text read to the nearest double, whatever the property's type.
        expect_bits(values_of(r.outputs[0]), {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0x1.999999999999ap-4});
        if (nlhs >= 2) {
            EXPECT_EQ(rows_of(r.outputs[1]), 2u);
            // Two triangles by column, that is the rows (1, 2, 3) and (1, 3, 4): the face 0 1 2 3
            // is split as a fan from its first corner and every index raised by 1.
            expect_bits(values_of(r.outputs[1]), {1, 1, 2, 3, 3, 4});
        }
        if (nlhs == 3) expect_bits(values_of(r.outputs[2]), {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, -1});
    }
}

TEST_F(TavrinReadEntry, FormatByExtensionFirstLineOrName)
{
    const std::string off = "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    // The extension, the option name and its value are each tried in another case. In the last two
    // calls the file is called .ply but holds OFF, so they pass only if 'Format' overrides the
    // extension, given as a pair or as a struct.
    const struct {
        std::string path;
        std::vector<const mxArray*> options;
    } calls[] = {
        {write("tavrin_read_entry_tri.OFF", off), {}},
        {write("tavrin_read_entry_tri.dat", off), {}},
        {write("tavrin_read_entry_tri.ply", off), {make_string("format"), make_string("Off")}},
        {write("tavrin_read_entry_tri2.ply", off), {make_options({{"Format", make_string("OFF")}})}},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.path);
        std::vector<const mxArray*> args = {make_string(c.path)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const call_result r = harness_call(mexFunction, 3, args);
        ASSERT_FALSE(r.failed) << r.message;
        expect_bits(values_of(r.outputs[0]), {0, 1, 0, 0, 0, 1, 0, 0, 0});
        expect_bits(values_of(r.outputs[1]), {1, 2, 3});
        // An OFF file without normals gives an empty N of 0 by 3, not an error, even though the
        // third output was asked for.
        EXPECT_EQ(rows_of(r.outputs[2]), 0u);
        EXPECT_EQ(cols_of(r.outputs[2]), 3u);
    }
    // No faces: 0-by-3; -0 stays -0.
    const call_result r =
        harness_call(mexFunction, 2, {make_string(write("tavrin_read_entry_one.xyz", "-0 2 3\n"))});
    ASSERT_FALSE(r.failed) << r.message;
    expect_bits(values_of(r.outputs[0]), {-0.0, 2, 3});
    EXPECT_EQ(rows_of(r.outputs[1]), 0u);
    EXPECT_EQ(cols_of(r.outputs[1]), 3u);
}

TEST_F(TavrinReadEntry, BadCallsAndBadFilesEndUnderTheirIdentifiers)
{
    const std::string good = write("tavrin_read_entry_good.xyz", "1 2 3\n");
    const std::string bad = write("tavrin_read_entry_bad.xyz", "1 2 3\n4 five 6\n");
    // A header without data. One vertex takes 24 bytes, so the declared 10^12 would need 24
    // terabytes: the count has to be checked against the bytes present before room is made for it.
    const std::string huge = write("tavrin_read_entry_huge.ply",
                                   "ply\nformat binary_big_endian 1.0\nelement vertex 1000000000000\n"
                                   "property double x\nproperty double y\nproperty double z\nend_header\n");
    // Neither the extension .dat nor a first line of numbers tells the format, although the same
    // text is accepted under .xyz.
    const std::string numbers = write("tavrin_read_entry_numbers.dat", "1 2 3\n");
    const std::string missing = temp_path("tavrin_read_entry_missing.ply");
    const std::string usage =
        "Usage: [P, F, N] = tavrin_read(filename) or tavrin_read(filename, 'Format', format).";
    // The limits are tried from both ends: an empty name and one of 4097 characters. The name with
    // a NUL is built with its length of 3, since a std::string made from the bare literal would
    // stop at the NUL.
    const std::string name_rule = "filename must be a row of 1 to 4096 characters, none of them NUL.";
    const std::string format_rule = "Format must be 'ply', 'off', 'xyz' or 'pcd'.";
    const struct {
        const char* label;
        int nlhs;
        std::vector<const mxArray*> args;
        const char* id;
        // A std::string, not a pointer, because several messages are put together from a path
        // known only at run time.
        std::string message;
    } calls[] = {
        {"no arguments", 1, {}, "tavrin_read:usage", usage},
        {"4 outputs", 4, {make_string(good)}, "tavrin_read:usage", usage},
        {"two positional", 1, {make_string(good), make_scalar(1)}, "tavrin_read:unknownOption",
         "Option names must be strings."},
        {"odd pairs", 1, {make_string(good), make_string("Format")}, "tavrin_read:usage",
         "Options must come in name-value pairs."},
        {"unknown option", 1, {make_string(good), make_string("Foo"), make_string("ply")},
         "tavrin_read:unknownOption", "Unknown option 'Foo'."},
        {"double name", 1, {make_scalar(1)}, "tavrin_read:invalidFileName", name_rule},
        {"empty name", 1, {make_string("")}, "tavrin_read:invalidFileName", name_rule},
        {"two rows", 1, {make_array(mxCHAR_CLASS, 2, 3)}, "tavrin_read:invalidFileName", name_rule},
        {"NUL in name", 1, {make_string(std::string("a\0b", 3))}, "tavrin_read:invalidFileName", name_rule},
        {"name too long", 1, {make_string(std::string(4097, 'a'))}, "tavrin_read:invalidFileName", name_rule},
        {"format obj", 1, {make_string(good), make_string("Format"), make_string("obj")},
         "tavrin_read:invalidFormat", format_rule},
        {"format number", 1, {make_string(good), make_string("Format"), make_scalar(1)}, "tavrin_read:invalidFormat",
         format_rule},
        {"missing file", 1, {make_string(missing)}, "tavrin_read:cannotOpen",
         missing + ": cannot open it: No such file or directory."},
        {"directory", 1, {make_string(::testing::TempDir())}, "tavrin_read:cannotOpen",
         ::testing::TempDir() + ": it is a directory."},
        {"unknown format", 1, {make_string(numbers)}, "tavrin_read:unknownFormat",
         numbers + ": cannot tell its format: give one ('ply', 'off', 'xyz' or 'pcd')."},
        {"bad number", 3, {make_string(bad)}, "tavrin_read:badNumber", bad + ": line 2: 'five' is not a number."},
        {"wrong format named", 1, {make_string(good), make_string("Format"), make_string("pcd")},
         "tavrin_read:malformed", good + ": line 1: unknown header line '1'."},
        {"claims 10^12 vertices", 3, {make_string(huge)}, "tavrin_read:truncated",
         huge + ": line 3: element vertex declares 1000000000000 items, but the 0 bytes of data hold at most 0."},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.label);
        const call_result r = harness_call(mexFunction, c.nlhs, c.args);
        ASSERT_TRUE(r.failed);
        EXPECT_EQ(r.id, c.id);
        // The full text is compared, including the system's own words for a file that does not
        // exist and the line number within a bad file.
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.leaked, 0);
        EXPECT_FALSE(r.arguments_changed);
    }
}

// The files of the faults found by hostile calls: a face element of
// 4*10^17 items of no properties (it reserved room for their triangles
// and ended the host), and a name switched to a pipe (its open waited
// for a writer for ever).
TEST_F(TavrinReadEntry, HostileFilesReadOrEndUnderTheirIdentifiers)
{
    const std::string none = write("tavrin_read_entry_none.ply",
                                   "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                                   "property float z\nelement face 400000000000000000\nend_header\n0 0 0\n");
    const call_result r = harness_call(mexFunction, 2, {make_string(none)});
    ASSERT_FALSE(r.failed) << r.message;
    // The vertex before the face element must still arrive; the faces, having no corners, give no
    // triangles.
    EXPECT_EQ(rows_of(r.outputs[0]), 1u);
    EXPECT_EQ(rows_of(r.outputs[1]), 0u);
    EXPECT_EQ(cols_of(r.outputs[1]), 3u);
    EXPECT_EQ(r.leaked, 0);
    const std::string fifo = temp_path("tavrin_read_entry_fifo");
    // Written only to have the path recorded for TearDown; the file itself makes way for the
    // symbolic link below.
    const std::string link = write("tavrin_read_entry_link.ply", "");
    // A pipe left by an earlier run that was cut short would make mkfifo fail, as it does not
    // replace an existing name.
    std::remove(fifo.c_str());
    std::remove(link.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    // Nothing ever writes to the pipe, so an ordinary open for reading would block and the test
    // would hang rather than fail.
    const call_result pipe = harness_call(mexFunction, 1, {make_string(link)});
    // Removed before the assertions, since a failed ASSERT would leave the function and the pipe
    // is not among the recorded paths.
    std::remove(fifo.c_str());
    ASSERT_TRUE(pipe.failed);
    EXPECT_EQ(pipe.id, "tavrin_read:cannotOpen");
    EXPECT_EQ(pipe.message, link + ": it is not a regular file.");
}

TEST_F(TavrinReadEntry, InterruptEndsTheCallAndLeavesNothing)
{
    std::string lines;
    // 200000 lines of 6 bytes, 1.2 MB, give the call enough work for an interrupt to arrive during
    // it and not only at its start.
    for (int i = 0; i < 200000; ++i) lines += "1 2 3\n";
    const std::string path = write("tavrin_read_entry_long.xyz", lines);
    for (const long after : {0L, 2L}) {
        // Each round starts from a fresh harness, so the first interrupt has no effect on the
        // second. The reset comes before make_string, as the argument belongs to the new round.
        harness_reset();
        harness_set_interrupt_after(after);
        const call_result r = harness_call(mexFunction, 3, {make_string(path)});
        ASSERT_TRUE(r.failed);
        EXPECT_EQ(r.id, "tavrin_read:interrupted");
        EXPECT_EQ(r.message, "Interrupted by the user: the call returns no results.");
        EXPECT_EQ(r.leaked, 0);
    }
}

TEST_F(TavrinReadEntry, OutOfMemoryForTheOutputs)
{
    const std::string path = write("tavrin_read_entry_memory.ply", quad_ply);
    // Set after the file is written and just before the call, so the limit is in force while the
    // outputs are made.
    harness_limit_allocations(64);
    const call_result r = harness_call(mexFunction, 3, {make_string(path)});
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.id, "tavrin_read:outOfMemory");
    EXPECT_EQ(r.message, "out of memory: the contents of " + path + " do not fit.");
    EXPECT_EQ(r.leaked, 0);
}

}  // namespace
