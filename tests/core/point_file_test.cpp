// The file reader on bytes in memory: a table of well-formed files of each
// format and variant with their exact points, normals and triangles; a
// table of malformed ones, each with its fault and place; every prefix of
// every well-formed file read from a block of exactly its length (the
// sanitizer build finds any read past it); how a format is chosen; and
// read_point_file on real paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bits.h"
#include "temp_path.h"
#include "files/point_file.h"

namespace {

using bytes = std::vector<unsigned char>;
// Short names for the tables below. A case that holds either cannot be compared with ==, since NaN
// is unequal to itself, so points and normals go through expect_bits.
const double nan = test_bits::nan;
const double inf = test_bits::inf;

// Takes the string's length, not a terminating zero, so the bytes end exactly where the text does
// and an empty string gives an empty vector.
bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// Binary values appended in either byte order.
struct writer {
    // The header's text first, then the values put after it, with no padding between them.
    bytes data;
    // Affects put alone; the header is text and reads the same in both orders, so it must name the
    // same order as this flag.
    bool big = false;
    explicit writer(const std::string& header, bool big_endian = false) : data(text(header)), big(big_endian) {}
    // The width written is that of T, so the argument's type is part of the file's layout:
    // put(0.5f) appends 4 bytes, put(0.5) appends 8. Integer literals therefore name their type,
    // as in put<std::uint8_t>(3). Returning the writer lets a record be written as one chain.
    template <class T>
    writer& put(T value)
    {
        unsigned char b[sizeof(T)];
        std::memcpy(b, &value, sizeof b);
        // Reversing for big endian takes the machine itself to be little endian. A uint16 of 1
        // lies in b as 01 00 and is appended as 01 00, or as 00 01 when big is set.
        for (std::size_t k = 0; k < sizeof b; ++k) data.push_back(big ? b[sizeof b - 1 - k] : b[k]);
        return *this;
    }
};

// A PLY of every property type, in both byte orders: vertices of int8 a,
// uchar b, short x, ushort c, int y, uint d, float z, double nx, float32
// ny, float64 nz; faces of a uchar/uint index list and a skipped ushort/float list.
bytes every_type_ply(bool big)
{
    // One vertex takes 1+1+2+2+4+4+4+8+4+8 = 38 bytes. The properties a, b, c and d stand between
    // the wanted ones, so a wrong width for any of them would shift what is read after it.
    writer w(std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
                 " 1.0\ncomment every type\nobj_info made by hand\nelement vertex 3\nproperty char a\n"
                 "property uchar b\nproperty short x\nproperty ushort c\nproperty int y\nproperty uint d\n"
                 "property float z\nproperty double nx\nproperty float32 ny\nproperty float64 nz\n"
                 "element face 2\nproperty list uchar uint vertex_indices\nproperty list ushort float uv\n"
                 "end_header\n",
             big);
    // These three arrays, with nx, ny and nz from the loop, are the source of every_points and
    // every_normals in good_cases(); change them together.
    const std::int16_t xs[] = {-3, 0, 32767};
    const std::int32_t ys[] = {-100000, 1, 7};
    const float zs[] = {0.1f, -2.5f, 1e30f};
    for (int v = 0; v < 3; ++v) {
        // The order of the puts must follow the header's property lines, as nothing in the bytes
        // tells one value from the next.
        w.put<std::int8_t>(-1).put<std::uint8_t>(200).put(xs[v]).put<std::uint16_t>(65535).put(ys[v]);
        // The normal of vertex v is (0.1 * v, v, -1): a double, a float and a double, so the three
        // parts also differ in width.
        w.put<std::uint32_t>(4000000000u).put(zs[v]).put(0.1 * v).put(static_cast<float>(v)).put(-1.0);
    }
    // Face 0 is the triangle 0 1 2, its length in one byte and each index in four.
    w.put<std::uint8_t>(3).put<std::uint32_t>(0).put<std::uint32_t>(1).put<std::uint32_t>(2);
    // The uv list is no part of the result, but its length must be read to step over it: 2 bytes
    // of length and 2 * 4 of floats before the next face begins.
    w.put<std::uint16_t>(2).put(0.5f).put(0.25f);
    // Face 1 is the quad 2 1 0 1, which comes out as the two triangles 2 1 0 and 2 0 1.
    w.put<std::uint8_t>(4).put<std::uint32_t>(2).put<std::uint32_t>(1).put<std::uint32_t>(0).put<std::uint32_t>(1);
    // An empty uv list still takes the 2 bytes of its length.
    w.put<std::uint16_t>(0);
    return w.data;
}

// A binary PCD: x y z as F4, normal_x..z as F8, an I2 and a U1 field of count 2 between them.
bytes binary_pcd()
{
    // A point takes 4+4+2+4+2+24 = 40 bytes. The label puts z at byte 10 and the two bytes of rgb
    // put normal_x at byte 16, so fields lie at offsets that are no multiple of their size.
    writer w("# .PCD v0.7 - Point Cloud Data file format\nVERSION 0.7\n"
             "FIELDS x y label z rgb normal_x normal_y normal_z\nSIZE 4 4 2 4 1 8 8 8\nTYPE F F I F U F F F\n"
             "COUNT 1 1 1 1 2 1 1 1\nWIDTH 2\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 2\nDATA binary\n");
    // Fields in the order of FIELDS: x, y, label, z, then the two values of rgb. The 0.1f comes
    // back as the float's value widened to double, 0x1.99999ap-4, not as the double 0.1.
    w.put(1.5f).put(-2.0f).put<std::int16_t>(-7).put(0.1f).put<std::uint8_t>(1).put<std::uint8_t>(2);
    w.put(0.0).put(0.0).put(1.0);
    // NaN and infinity are ordinary coordinates here: the point is kept and its values are
    // expected back as they are.
    w.put(static_cast<float>(nan)).put(static_cast<float>(inf)).put<std::int16_t>(0).put(3.0f).put<std::uint8_t>(0).put<std::uint8_t>(0);
    w.put(0.1).put(0.2).put(0.3);
    return w.data;
}

// A binary PLY of 3 vertices and one hexagon of uchar indices 0 1 2 0 1 2.
bytes hexagon_ply()
{
    // The length is an int32 and each index a single byte, so 6 bytes of indices grow to 4
    // triangles, 12 values of 64 bits.
    writer w("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
             "property float z\nelement face 1\nproperty list int uchar vertex_indices\nend_header\n");
    // The loop variable is a float so that put writes the 4 bytes the header declares.
    for (const float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) w.put(v);
    w.put<std::int32_t>(6);
    // The type of i decides the width again: one byte an index. As the indices repeat, the fan
    // from the first corner holds triangles such as 0 2 0, which are expected in the result and
    // not dropped.
    for (const std::uint8_t i : {0, 1, 2, 0, 1, 2}) w.put(i);
    return w.data;
}

// A file and the exact result of reading it. Points and normals lie flat, three values each, and
// faces as three vertex indices a triangle; normals and faces are empty where the file gives none.
struct good_case {
    const char* name;
    point_file_format format;
    bytes data;
    std::vector<double> points;
    std::vector<double> normals;
    std::vector<std::int64_t> faces;
};

// The expected values are written out by hand, in hexadecimal where a decimal would hide the
// rounding, so that a change of one bit in the reader's numbers shows.
std::vector<good_case> good_cases()
{
    // The z values were written as floats, so the expected doubles are the floats' values: 0.1f is
    // 0x1.99999ap-4 and 1e30f is 0x1.93e594p+99. The x and y come from integers and are exact.
    const std::vector<double> every_points = {-3, -100000, 0x1.99999ap-4, 0, 1, -2.5, 32767, 7, 0x1.93e594p+99};
    // Here nx was written as a double, so 0.1 keeps its full digits, unlike the 0.1f among the
    // points.
    const std::vector<double> every_normals = {0, 0, -1, 0x1.999999999999ap-4, 1, -1, 0x1.999999999999ap-3, 2, -1};
    // A polygon is cut into a fan from its first vertex: the corners k and k+1 join corner 0 for k
    // from 1. The triangle 0 1 2 stays as it is, and the quad 2 1 0 1 gives 2 1 0 and 2 0 1.
    const std::vector<std::int64_t> every_faces = {0, 1, 2, 2, 1, 0, 2, 0, 1};
    // Corners in order round the square, the last raised to z = 0.5, so that its line is seen to
    // be read in full.
    const std::vector<double> unit_square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5};
    // In the CRLF case the columns are z y x nx, so "+1e2 -0.1 0.1 5" is the point (0.1, -0.1,
    // 100), and nx without ny and nz gives no normals. Its face line "9 3 2 1 0" is a flag of 9,
    // then a list of 3. Lists of two vertices, there and in the first OFF case, give no triangle.
    // The last XYZ and PCD lines of some cases lack a newline, which is no fault. Elements without
    // properties take no bytes, whatever their count.
    return {
        {"ply ascii with normals, comments and a quad", point_file_format::ply,
         text("ply\nformat ascii 1.0\ncomment a square\nobj_info by hand\nelement vertex 4\nproperty float x\n"
              "property float y\nproperty float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
              "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
              "0 0 0 0 0 1\n1 0 0 0 0 1\n1 1 0 0 0 1\n0 1 0.5 0 0 1\n4 0 1 2 3\n"),
         unit_square, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 2, 0, 2, 3}},
        {"ply ascii CRLF, faces first, vertex_index, an extra element with a list", point_file_format::ply,
         text("ply\r\nformat ascii 1.0\r\nelement face 2\r\nproperty int flags\r\n"
              "property list int short vertex_index\r\nelement vertex 3\r\nproperty double z\r\nproperty double y\r\n"
              "property double x\r\nproperty double nx\r\nelement extra 2\r\nproperty list uint8 float junk\r\n"
              "property int8 k\r\nend_header\r\n"
              "9 3 2 1 0\r\n0 2 0 1\r\n"
              "+1e2 -0.1 0.1 5\r\n  3\t2 1 5\n 1 2 3 5\r\n"
              "3 1.5 2.5 3.5 -1\r\n0 4\r\n"),
         {0x1.999999999999ap-4, -0x1.999999999999ap-4, 100, 1, 2, 3, 3, 2, 1}, {}, {2, 1, 0}},
        {"ply binary little endian of every type", point_file_format::ply, every_type_ply(false), every_points,
         every_normals, every_faces},
        {"ply binary big endian of every type", point_file_format::ply, every_type_ply(true), every_points,
         every_normals, every_faces},
        {"ply face element of 4*10^17 items of no properties", point_file_format::ply,
         text("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
              "element face 400000000000000000\nend_header\n0 0 0\n"),
         {0, 0, 0}, {}, {}},
        {"ply binary hexagon of uchar indices", point_file_format::ply, hexagon_ply(), {0, 0, 0, 1, 0, 0, 0, 1, 0},
         {}, {0, 1, 2, 0, 2, 0, 0, 0, 1, 0, 1, 2}},
        {"ply without vertices or faces", point_file_format::ply,
         text("ply\nformat binary_little_endian 1.0\nelement nothing 1000000000000\nend_header\n"), {}, {}, {}},
        {"off with comments, blank lines and a pentagon", point_file_format::off,
         text("# made by hand\nOFF\n\n5 2 0 # counts\n0 0 0\n1 0 0\n2 1 0\n1 2 0\n0 1 0\n# faces\n5 0 1 2 3 4\n"
              "2 0 1\n"),
         {0, 0, 0, 1, 0, 0, 2, 1, 0, 1, 2, 0, 0, 1, 0}, {}, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"off with counts on its first line", point_file_format::off,
         text("OFF 3 1 3\n0 0 0\n1e-3 0 0\n0 -1.25 0\n3 2 1 0\n"), {0, 0, 0, 0x1.0624dd2f1a9fcp-10, 0, 0, 0, -1.25, 0},
         {}, {2, 1, 0}},
        {"noff", point_file_format::off, text("NOFF\n3 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 -1\n3 0 1 2\n"),
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, -1}, {0, 1, 2}},
        {"coff and stcnoff with colours and face colours", point_file_format::off,
         text("STCNOFF\r\n3 1 0\r\n0 0 0 0 0 1 255 0 0 255 0.5 0.5\r\n1 0 0 0 0 1 0 255 0 255 0 0\r\n"
              "0 1 0 0 0 1 0 0 255 255 1 1\r\n3 0 1 2 0.1 0.2 0.3\r\n"),
         {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 2}},
        {"off of no vertices", point_file_format::off, text("COFF\n0 0 0\n"), {}, {}, {}},
        {"xyz of blanks with nan, inf and comments", point_file_format::xyz,
         text("# x y z\n1 2 3\n\n  -4\t5e-1 6 # trailing\r\nnan inf -inf\n"),
         {1, 2, 3, -4, 0.5, 6, nan, inf, -inf}, {}, {}},
        {"xyz of commas with normals", point_file_format::xyz,
         text("1, 2, 3, 0, 0, 1\n4,5,6,1,0,0"), {1, 2, 3, 4, 5, 6}, {0, 0, 1, 1, 0, 0}, {}},
        {"xyz empty", point_file_format::xyz, text("# nothing\n\n"), {}, {}, {}},
        {"pcd ascii with normals and other fields", point_file_format::pcd,
         text("# .PCD v.7 - Point Cloud Data file format\nVERSION .7\nFIELDS x y z normal_x normal_y normal_z "
              "curvature hist\nSIZE 4 4 4 4 4 4 4 4\nTYPE F F F F F F F F\nCOUNT 1 1 1 1 1 1 1 3\nWIDTH 2\n"
              "HEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 2\nDATA ascii\n0.5 1 2 0 0 1 0.1 1 2 3\n"
              "nan nan nan 0 1 0 0 0 0 0\n"),
         {0.5, 1, 2, nan, nan, nan}, {0, 0, 1, 0, 1, 0}, {}},
        {"pcd ascii without POINTS, of x y z alone", point_file_format::pcd,
         text("VERSION 0.7\nFIELDS rgb x y z\nSIZE 4 4 4 4\nTYPE U F F F\nWIDTH 1\nHEIGHT 2\nDATA ascii\n"
              "7 1 2 3\n\n8 4 5 6"),
         {1, 2, 3, 4, 5, 6}, {}, {}},
        {"pcd binary of mixed types", point_file_format::pcd, binary_pcd(),
         {1.5, -2, 0x1.99999ap-4, nan, inf, 3}, {0, 0, 1, 0x1.999999999999ap-4, 0x1.999999999999ap-3, 0x1.3333333333333p-2},
         {}},
    };
}

// The fixture holds nothing; each test below takes one good_case from GetParam().
class GoodFile : public ::testing::TestWithParam<good_case> {};

// Compares the parse from memory with the table. The other two tests rely on the same rows: one
// sends them through a file, one cuts them short.
TEST_P(GoodFile, ReadsItsPointsNormalsAndTriangles)
{
    const good_case& c = GetParam();
    point_file out;
    point_file_error error;
    // An assertion rather than an expectation, as the comparisons below would only repeat the
    // failure on an empty result.
    ASSERT_TRUE(parse_point_file(c.data.data(), c.data.size(), c.format, out, error)) << error.message;
    // A success must also leave the error without a fault, so a caller may test either.
    EXPECT_EQ(error.fault, point_file_fault::none);
    // NaN differs from itself under ==, so EXPECT_EQ on these vectors would fail for the cases
    // that hold one. The faces are integers and need no such care.
    expect_bits(out.points, c.points);
    expect_bits(out.normals, c.normals);
    EXPECT_EQ(out.faces, c.faces);
}

// The reader of paths must give what the parser of memory gives, so the expectations are the same
// rows of the table.
TEST_P(GoodFile, ReadFromAFileAsFromMemory)
{
    const good_case& c = GetParam();
    const std::string name = temp_path("point_file_test_good.bin");
    {
        // The stream lives in a block of its own: its destructor flushes and closes the file
        // before the reader opens it. Binary mode keeps the \r\n of some cases as written.
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(c.data.data()), static_cast<std::streamsize>(c.data.size()));
    }
    point_file out;
    point_file_error error;
    // The outcome is kept so that the file can be removed before ASSERT_TRUE, which leaves the
    // function on failure.
    const bool ok = read_point_file(name.c_str(), c.format, out, error);
    std::remove(name.c_str());
    ASSERT_TRUE(ok) << error.message;
    expect_bits(out.points, c.points);
    expect_bits(out.normals, c.normals);
    EXPECT_EQ(out.faces, c.faces);
}

// Cuts each file at each length short of its own. Which prefixes are still good files is not
// stated, only what must hold in either outcome.
TEST_P(GoodFile, EveryPrefixReadsOrFailsWithAFault)
{
    // Each prefix sits in a block of its own length, so that a read past
    // its end is a read outside the block.
    const good_case& c = GetParam();
    // Stops one byte short of the whole file, which the tests above read. Length 0 is included.
    for (std::size_t n = 0; n < c.data.size(); ++n) {
        // The empty prefix still gets a block, of one byte, and is passed with length 0. The
        // unique_ptr frees the block at the end of each turn.
        std::unique_ptr<unsigned char[]> block(new unsigned char[n == 0 ? 1 : n]);
        // Nothing is copied for n = 0, where data() of an empty vector could be null.
        if (n > 0) std::memcpy(block.get(), c.data.data(), n);
        point_file out;
        point_file_error error;
        // Both outcomes are possible: cut after "1 2 3", an XYZ file is a good file of one point,
        // while a PLY cut inside its header is truncated.
        const bool ok = parse_point_file(block.get(), n, c.format, out, error);
        if (ok) {
            EXPECT_EQ(error.fault, point_file_fault::none);
        } else {
            // The prefix's length is printed, as it is what is needed to repeat a failure.
            EXPECT_NE(error.fault, point_file_fault::none) << n;
            EXPECT_NE(error.message[0], '\0') << n;
            // A failed read gives back nothing, not the points read before the fault.
            EXPECT_TRUE(out.points.empty() && out.normals.empty() && out.faces.empty());
        }
        // Points come out whole: a prefix that ends after two coordinates must not leave them in
        // the result.
        EXPECT_EQ(out.points.size() % 3, 0u);
        // Normals are given for each point or not at all, so a caller may index both vectors
        // alike.
        EXPECT_TRUE(out.normals.empty() || out.normals.size() == out.points.size());
    }
}

// Each row of good_cases() runs through the three GoodFile tests; a new row needs no other code.
INSTANTIATE_TEST_SUITE_P(Formats, GoodFile, ::testing::ValuesIn(good_cases()), case_name());

// A file that must be refused, with the fault's kind and its message. The place is not a field of
// its own: the test takes it from the start of the message.
struct bad_case {
    const char* name;
    point_file_format format;
    bytes data;
    point_file_fault fault;
    const char* message;  // the whole message
};

const std::string ply_xyz = "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n";

// Most rows are a shared header with one fault added. The places in the messages follow from the
// lengths of those shared strings, so an edit to one of them moves the places in its rows.
std::vector<bad_case> bad_cases()
{
    using f = point_file_fault;
    // One letter for each format keeps the rows below short.
    const auto P = point_file_format::ply;
    const auto O = point_file_format::off;
    const auto X = point_file_format::xyz;
    const auto C = point_file_format::pcd;
    const std::string ascii = "ply\nformat ascii 1.0\n";
    const std::string little = "ply\nformat binary_little_endian 1.0\n";
    const std::string face = "element face 1\nproperty list uchar int vertex_indices\n";
    const std::string pcd = "VERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\nWIDTH 2\nHEIGHT 1\n";
    // The header is 99 bytes, so the list begins at byte 99, counted from 0, which is the place
    // its message gives.
    writer big_list(little + "element face 1\nproperty list int int vertex_indices\nend_header\n");
    // A length of 2000000000 asks for 8 * 10^9 bytes of indices where 4 follow. The length must be
    // held against the data left before it is used.
    big_list.put<std::int32_t>(2000000000).put<std::int32_t>(0);
    writer negative_list(little + "element face 1\nproperty list char int vertex_indices\nend_header\n");
    // The byte 0xFF is -1 as a char and would be 255 as an uchar; the expected fault is the
    // negative length, not a list beyond the data.
    negative_list.put<std::int8_t>(-1);
    // The header is 169 bytes and the vertex 3, so the face begins at byte 172. The message names
    // that byte, the start of the face's list, and not byte 177, where the bad index lies.
    writer binary_face(little + "element vertex 1\nproperty uchar x\nproperty uchar y\nproperty uchar z\n" + face +
                       "end_header\n");
    binary_face.put<std::uint8_t>(1).put<std::uint8_t>(2).put<std::uint8_t>(3);
    // The index -1 stands between two good ones. It must be reported as a vertex out of range with
    // its sign, not as a large unsigned number.
    binary_face.put<std::uint8_t>(3).put<std::int32_t>(0).put<std::int32_t>(-1).put<std::int32_t>(0);
    // A list before the vertices lets the data pass the header's count and end inside a vertex
    // (the fault names the byte where that vertex begins).
    writer short_vertex(little + "element extra 1\nproperty list uchar int junk\nelement vertex 1\nproperty float x\n"
                        "property float y\nproperty float z\nend_header\n");
    // The list takes 1 + 2 * 4 = 9 bytes and x takes 4, so the data are 13 bytes. That is just
    // what an empty list and a whole vertex would take (1 + 12), so the count passes. The header
    // is 160 bytes, and the vertex begins at 160 + 9 = 169.
    short_vertex.put<std::uint8_t>(2).put<std::int32_t>(0).put<std::int32_t>(0).put(1.0f);
    writer short_pcd(pcd + "DATA binary\n");
    // Four floats are 16 bytes: one point of 12 and a third of the next, so at most 1 of the 2
    // points declared.
    short_pcd.put(1.0f).put(2.0f).put(3.0f).put(4.0f);
    // Lines count from 1, blank and comment lines included; items and bytes count from 0. Two text
    // points take at least 11 bytes, as "1 2 3\n4 5 6" does. With 10 the header's count is already
    // refused, so the rows that end early are padded with blanks or newlines to get past that
    // check. TYPE F of SIZE 2 is reported on the DATA line, where both are known. A long token is
    // cut to 24 characters and "...".
    return {
        {"not ply", P, text("PLY\nformat ascii 1.0\nend_header\n"), f::malformed,
         "line 1: a PLY file begins with the line 'ply'."},
        {"ply empty", P, text(""), f::malformed, "line 1: a PLY file begins with the line 'ply'."},
        {"ply no format", P, text("ply\n" + ply_xyz + "end_header\n"), f::malformed,
         "line 6: the header has no format line."},
        {"ply unknown encoding", P, text("ply\nformat binary 1.0\n"), f::unsupported,
         "line 2: unknown encoding 'binary' (ascii, binary_little_endian or binary_big_endian)."},
        {"ply version 2", P, text("ply\nformat ascii 2.0\n"), f::unsupported, "line 2: PLY version '2.0' (1.0 is read)."},
        {"ply property first", P, text(ascii + "property float x\n"), f::malformed,
         "line 3: a property before any element."},
        {"ply unknown type", P, text(ascii + "element vertex 1\nproperty float128 x\n"), f::malformed,
         "line 4: unknown property type 'float128'."},
        {"ply float list count", P, text(ascii + "element face 1\nproperty list float int vertex_indices\n"),
         f::malformed, "line 4: a list's count must have an integer type."},
        {"ply unknown line", P, text(ascii + "elements vertex 1\n"), f::malformed,
         "line 3: unknown header line 'elements'."},
        {"ply bad count", P, text(ascii + "element vertex -1\n"), f::bad_number,
         "line 3: the count of element vertex must be a whole number, not '-1'."},
        {"ply two vertex elements", P, text(ascii + "element vertex 0\nelement vertex 0\n"), f::malformed,
         "line 4: a second element named vertex."},
        {"ply no z", P, text(ascii + "element vertex 1\nproperty float x\nproperty float y\nend_header\n1 2\n"),
         f::malformed, "line 3: the vertex element has no x, y and z properties."},
        {"ply float indices", P, text(ascii + "element face 1\nproperty list uchar float vertex_indices\nend_header\n"),
         f::malformed, "line 3: face vertex indices must have an integer type."},
        {"ply no end_header", P, text(ascii + ply_xyz), f::truncated, "line 6: the header ends without 'end_header'."},
        {"ply claims 10^12 vertices", P,
         text(little + "element vertex 1000000000000\nproperty float x\nproperty float y\nproperty float z\n"
                       "end_header\n0123456789"),
         f::truncated, "line 3: element vertex declares 1000000000000 items, but the 10 bytes of data hold at most 0."},
        {"ply ascii claims more than it holds", P, text(ascii + ply_xyz + "end_header\n1 2 3 4 5\n"), f::truncated,
         "line 3: element vertex declares 2 items, but the 10 bytes of data hold at most 1."},
        {"ply ascii ends early", P, text(ascii + ply_xyz + "end_header\n1 2 3\n4 5      \n"), f::truncated,
         "line 9: the data end inside item 1 of element vertex."},
        {"ply ascii bad number", P, text(ascii + ply_xyz + "end_header\n1 2 3\n4 0x5 6\n"), f::bad_number,
         "line 9: '0x5' is not a number (y of item 1 of element vertex)."},
        {"ply ascii face out of range", P, text(ascii + ply_xyz + face + "end_header\n1 2 3\n4 5 6\n3 0 1 2\n"),
         f::face_index, "line 12: a face names vertex 2, but the file has 2 vertices (0 to 1)."},
        {"ply ascii fractional index", P, text(ascii + ply_xyz + face + "end_header\n1 2 3\n4 5 6\n3 0 1 0.5\n"),
         f::bad_number, "line 12: face vertex index '0.5' is not a whole number."},
        {"ply ascii bad list length", P, text(ascii + face + "end_header\nthree 0 1 2\n"), f::bad_number,
         "line 6: the length of list vertex_indices of item 0 of element face must be a whole number, not 'three'."},
        {"ply ascii list beyond the data", P, text(ascii + face + "end_header\n99 0 1 2\n"), f::truncated,
         "line 6: list vertex_indices of item 0 of element face holds 99 values, beyond the end of the data."},
        {"ply binary ends inside a vertex", P, short_vertex.data, f::truncated,
         "byte 169: the data end inside item 0 of element vertex."},
        {"ply binary list beyond the data", P, big_list.data, f::truncated,
         "byte 99: list vertex_indices of item 0 of element face holds 2000000000 values, beyond the end of the data."},
        {"ply binary negative list length", P, negative_list.data, f::malformed,
         "byte 100: list vertex_indices of item 0 of element face has a negative length."},
        {"ply binary face out of range", P, binary_face.data, f::face_index,
         "byte 172: a face names vertex -1, but the file has 1 vertices (0 to 0)."},
        {"ply face without vertices", P, text(ascii + face + "end_header\n3 0 1 2\n"), f::face_index,
         "line 6: a face names vertex 0, but the file has no vertices."},
        {"off empty", O, text("\n# only a comment\n"), f::malformed, "an OFF file begins with 'OFF'; it is empty."},
        {"off wrong keyword", O, text("# c\nOBJ\n"), f::malformed, "line 2: an OFF file begins with 'OFF', not 'OBJ'."},
        {"off 4-D", O, text("4OFF\n1 0 0\n0 0 0 0\n"), f::unsupported, "line 1: vertices of other than 3 dimensions."},
        {"off binary", O, text("OFF BINARY\n"), f::unsupported, "line 1: binary OFF (the text form is read)."},
        {"off no counts", O, text("OFF\n# none\n"), f::truncated, "line 2: the counts are missing."},
        {"off one count", O, text("OFF\n3\n"), f::malformed, "line 2: expected the counts 'vertices faces edges'."},
        {"off bad counts", O, text("OFF\n3 x 0\n"), f::bad_number,
         "line 2: the vertex and face counts must be whole numbers."},
        {"off claims 10^12 vertices", O, text("OFF\n1000000000000 0 0\n0 0 0\n"), f::truncated,
         "line 2: the header declares 1000000000000 vertices and 0 faces, more than the 6 bytes after it hold."},
        {"off short vertex line", O, text("OFF\n2 0 0\n1 2 # short\n1 2 3\n"), f::malformed,
         "line 3: a vertex line holds 2 numbers, fewer than 3."},
        {"off bad coordinate", O, text("NOFF\n1 0 0\n1 2 3 0 0 one\n"), f::bad_number, "line 3: 'one' is not a number."},
        {"off vertices end early", O, text("OFF\n3 0 0\n1 2 3\n# all\n\n\n\n\n\n\n\n"), f::truncated,
         "line 11: the data end after 1 of 3 vertices."},
        {"off faces end early", O, text("OFF\n3 2 0\n0 0 0\n0 0 0\n0 0 0\n3 0 1 2\n"), f::truncated,
         "line 6: the data end after 1 of 2 faces."},
        {"off face lists too few", O, text("OFF\n3 1 0\n0 0 0\n0 0 0\n0 0 0\n4 0 1 2\n"), f::malformed,
         "line 6: a face of 4 vertices lists 3."},
        {"off face out of range", O, text("OFF\n3 1 0\n0 0 0\n0 0 0\n0 0 0\n3 0 1 3\n"), f::face_index,
         "line 6: a face names vertex 3, but the file has 3 vertices (0 to 2)."},
        {"off negative index", O, text("OFF\n3 1 0\n0 0 0\n0 0 0\n0 0 0\n3 0 -1 2\n"), f::face_index,
         "line 6: a face names vertex -1, which is negative."},
        {"off bad face count", O, text("OFF\n0 1 0\nthree 0 1 2\n"), f::bad_number,
         "line 3: a face's vertex count must be a whole number, not 'three'."},
        {"xyz 4 columns", X, text("\n1 2 3 4\n"), f::malformed,
         "line 2: a line of 4 numbers; XYZ lines hold 3 (x y z) or 6 (x y z nx ny nz)."},
        {"xyz columns change", X, text("1 2 3\n1 2 3 0 0 1\n"), f::malformed,
         "line 2: a line of 6 numbers, where the first holds 3."},
        {"xyz bad number", X, text("1 2 3\n4 five 6\n"), f::bad_number, "line 2: 'five' is not a number."},
        {"xyz empty field", X, text("1,,3\n"), f::bad_number, "line 1: '' is not a number."},
        {"xyz two numbers in a field", X, text("1,2 5,3\n"), f::bad_number, "line 1: '2 5' is not a number."},
        {"xyz beyond the doubles", X, text("1 2 1e999\n"), f::bad_number, "line 1: '1e999' is not a number."},
        {"xyz long token shown cut", X, text("1 2 abcdefghijklmnopqrstuvwxyz\n"), f::bad_number,
         "line 1: 'abcdefghijklmnopqrstuvwx...' is not a number."},
        {"pcd compressed", C, text(pcd + "DATA binary_compressed\n\x01\x02"), f::unsupported,
         "line 8: DATA binary_compressed is not read; save the cloud as ascii or binary."},
        {"pcd version 0.6", C, text("VERSION 0.6\n"), f::unsupported, "line 1: PCD version '0.6' (0.7 is read)."},
        {"pcd no DATA", C, text(pcd), f::truncated, "line 7: the header ends without a DATA line."},
        {"pcd unknown line", C, text("VERSION 0.7\nFEILDS x y z\n"), f::malformed, "line 2: unknown header line 'FEILDS'."},
        {"pcd SIZE before FIELDS", C, text("SIZE 4 4 4\n"), f::malformed, "line 1: SIZE before FIELDS."},
        {"pcd SIZE count", C, text("FIELDS x y z\nSIZE 4 4\n"), f::malformed, "line 2: SIZE lists 2 values for 3 fields."},
        {"pcd bad TYPE", C, text("FIELDS x y z\nTYPE F F D\n"), f::malformed, "line 2: unknown TYPE 'D' (F, I or U)."},
        {"pcd F of size 2", C, text("FIELDS x y z\nSIZE 4 2 4\nTYPE F F F\nPOINTS 0\nDATA ascii\n"), f::malformed,
         "line 5: field y: TYPE F of SIZE 2."},
        {"pcd no x", C, text("FIELDS a y z\nSIZE 4 4 4\nTYPE F F F\nPOINTS 0\nDATA ascii\n"), f::malformed,
         "line 5: the fields hold no x, y and z."},
        {"pcd x of count 2", C, text("FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 2 1 1\nPOINTS 0\nDATA ascii\n"),
         f::malformed, "line 6: field x has COUNT 2, not 1."},
        {"pcd POINTS not WIDTH times HEIGHT", C, text(pcd + "POINTS 3\nDATA ascii\n"), f::malformed,
         "line 8: POINTS is not WIDTH times HEIGHT."},
        {"pcd no size of the cloud", C, text("FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nDATA ascii\n"), f::malformed,
         "line 4: the header gives neither POINTS nor WIDTH and HEIGHT."},
        {"pcd claims 10^12 points", C,
         text("FIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nPOINTS 1000000000000\nDATA binary\n0123456789abcdef"),
         f::truncated, "line 4: the header declares 1000000000000 points, but the 16 bytes of data hold at most 1."},
        {"pcd binary ends early", C, short_pcd.data, f::truncated,
         "line 8: the header declares 2 points, but the 16 bytes of data hold at most 1."},
        {"pcd ascii wrong value count", C, text(pcd + "DATA ascii\n1 2 3\n4 5   \n"), f::malformed,
         "line 10: a point of 2 values, where the fields hold 3."},
        {"pcd ascii ends early", C, text(pcd + "DATA ascii\n1 2 3\n\n\n\n\n\n"), f::truncated,
         "line 14: the data end after 1 of 2 points."},
        {"pcd ascii bad number", C, text(pcd + "DATA ascii\n1 2 3\n4 5 six\n"), f::bad_number,
         "line 10: 'six' is not a number (field z)."},
        {"pcd bad WIDTH", C, text("WIDTH -2\n"), f::bad_number, "line 1: expected 'WIDTH' and a whole number."},
        {"unknown format", point_file_format::unknown, text("1 2 3\n"), f::unknown_format,
         "cannot tell its format: give one ('ply', 'off', 'xyz' or 'pcd')."},
    };
}

// Like GoodFile, it holds nothing; the case comes from GetParam().
class BadFile : public ::testing::TestWithParam<bad_case> {};

// Compares the whole message, so a change of wording in the reader needs the same change in the
// table.
TEST_P(BadFile, FailsWithItsFaultAndPlace)
{
    const bad_case& c = GetParam();
    point_file out;
    // Filled beforehand so that the last check proves the failure empties the result, and not
    // merely that nothing was added to it.
    out.points = {1, 2, 3};
    point_file_error error;
    EXPECT_FALSE(parse_point_file(c.data.data(), c.data.size(), c.format, out, error));
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_STREQ(error.message, c.message);
    // The place is in the fields too: a line in text, a byte in binary.
    if (std::strncmp(c.message, "line ", 5) == 0) {
        EXPECT_EQ(error.line, std::atoll(c.message + 5));
        // An offset of -1 marks a fault placed by line.
        EXPECT_EQ(error.offset, -1);
    } else if (std::strncmp(c.message, "byte ", 5) == 0) {
        EXPECT_EQ(error.offset, std::atoll(c.message + 5));
        // Lines count from 1, so 0 marks a fault placed by byte.
        EXPECT_EQ(error.line, 0);
    }
    // All three vectors are empty after a failure, also when the fault comes late, as in a face
    // after good vertices.
    EXPECT_TRUE(out.points.empty() && out.normals.empty() && out.faces.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, BadFile, ::testing::ValuesIn(bad_cases()), case_name());

// Three ways to a format: the extension of a path, the first lines of the data, and a name given
// by the user. The last part fixes which of them wins.
TEST(PointFileFormat, ByNameExtensionAndFirstLine)
{
    using F = point_file_format;
    // The extension is compared without regard to case and belongs to the last part of the path:
    // "a.ply/b" has none. A name that is nothing but ".ply" has none either.
    const struct {
        const char* path;
        F format;
    } paths[] = {{"scan.ply", F::ply}, {"a/b.c/SCAN.PLY", F::ply}, {"x.Off", F::off}, {"x.xyz", F::xyz},
                 {"x.pcd", F::pcd},    {"x.txt", F::unknown},      {".ply", F::unknown}, {"ply", F::unknown},
                 {"a.ply/b", F::unknown}, {"", F::unknown}};
    for (const auto& p : paths) EXPECT_EQ(point_file_format_of_path(p.path), p.format) << p.path;
    // "ply" must be the whole first line, so "plyx" is not one. An OFF keyword may follow comments
    // and blank lines. Plain numbers carry no mark of their format, so XYZ is not recognized from
    // its data.
    const struct {
        const char* data;
        F format;
    } firsts[] = {{"ply\nformat ascii 1.0\n", F::ply},
                  {"ply\r\n", F::ply},
                  {"# c\n\nNOFF\n", F::off},
                  {"OFF 3 1 0\n", F::off},
                  {"STCOFF", F::off},
                  {"# .PCD v0.7\nVERSION 0.7\n", F::pcd},
                  {"FIELDS x y z\n", F::pcd},
                  {"1 2 3\n", F::unknown},
                  {"plyx\n", F::unknown},
                  {"", F::unknown}};
    for (const auto& f : firsts) {
        const bytes b = text(f.data);
        EXPECT_EQ(point_file_format_of_data(b.data(), b.size()), f.format) << f.data;
    }
    const bytes off = text("OFF\n");
    // Here the three sources disagree, which shows their order: the format asked for, then the
    // extension, then the data. The data are OFF, yet "a.ply" gives ply, and only the unknown
    // extension of "a.dat" lets them decide.
    EXPECT_EQ(point_file_format_to_read(F::xyz, "a.ply", off.data(), off.size()), F::xyz);
    EXPECT_EQ(point_file_format_to_read(F::unknown, "a.ply", off.data(), off.size()), F::ply);
    EXPECT_EQ(point_file_format_to_read(F::unknown, "a.dat", off.data(), off.size()), F::off);
    EXPECT_EQ(point_file_format_named("PCD"), F::pcd);
    // A name that is not one of the formats gives unknown, the same value that asks for the format
    // to be found.
    EXPECT_EQ(point_file_format_named("obj"), F::unknown);
    EXPECT_STREQ(point_file_format_name(F::off), "off");
}

// Uses one out and one error for its reads in turn, so each read must also replace what the one
// before it left.
TEST(ReadPointFile, ReadsRegularFilesAndRefusesTheRest)
{
    const std::string name = temp_path("point_file_test_read.xyz");
    {
        std::ofstream f(name, std::ios::binary);
        f << "1 2 3\n4 5 6";
    }
    point_file out;
    point_file_error error;
    // The format is left to be found, and the .xyz of the name must decide it, as the numbers in
    // the data do not.
    ASSERT_TRUE(read_point_file(name.c_str(), point_file_format::unknown, out, error)) << error.message;
    EXPECT_EQ(out.points, std::vector<double>({1, 2, 3, 4, 5, 6}));
    { std::ofstream f(name, std::ios::binary | std::ios::trunc); }
    // The file is now empty, which is a good XYZ file of no points. The six values of the read
    // before must be gone from out.
    ASSERT_TRUE(read_point_file(name.c_str(), point_file_format::unknown, out, error));
    EXPECT_TRUE(out.points.empty());
    // Must come before the table below is used: its first row expects this same name to be
    // missing.
    std::remove(name.c_str());
    // A missing file, a directory and a device. The first message ends in the system's own text
    // for the error; the others are the reader's.
    const struct {
        std::string path;
        const char* message;
    } refused[] = {{name, "cannot open it: No such file or directory."},
                   {::testing::TempDir(), "it is a directory."},
                   {"/dev/null", "it is not a regular file."}};
    for (const auto& r : refused) {
        // Put back for each row, as the failure before it has emptied out.
        out.points = {1};
        // The format is given, so the refusal comes from the path and not from a format that
        // cannot be told.
        EXPECT_FALSE(read_point_file(r.path.c_str(), point_file_format::xyz, out, error)) << r.path;
        EXPECT_EQ(error.fault, point_file_fault::cannot_open);
        EXPECT_STREQ(error.message, r.message);
        EXPECT_TRUE(out.points.empty());
    }
}

}  // namespace

// --- files larger than the reader's chunks, memory, stops, early refusal ---

namespace {

// Writes the bytes and returns the path. The stream is closed as the function returns, so the
// caller can read the file at once; the caller also removes it.
std::string temp_file(const std::string& name, const bytes& data)
{
    const std::string path = temp_path(name);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

// Files of a few megabytes, several times the reader's chunk, with lines
// and records across the chunks' edges and a line longer than a chunk.
std::vector<std::pair<point_file_format, bytes>> large_files()
{
    // Divisible by 4, so the n / 4 quads use each vertex once. Three coordinates a point give the
    // 360000 values that the test expects from each file.
    const int n = 120000;
    // 3 << 20 is 3145728 characters on a single line, none of which may reach the points.
    std::string xyz = "# a comment longer than a chunk: " + std::string(3 << 20, 'c') + "\n";
    std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(n) +
                      "\nproperty double x\nproperty double y\nproperty double z\nelement face " +
                      std::to_string(n / 4) + "\nproperty list uchar int vertex_indices\nend_header\n";
    std::string off = "OFF\n" + std::to_string(n) + " " + std::to_string(n / 4) + " 0\n";
    // A vertex takes 4 + 8 + 2 = 14 bytes and a face 1 + 4 * 4 = 17, about 2.2 megabytes in all.
    // The flag at the end must agree with the header's binary_big_endian.
    writer big("ply\nformat binary_big_endian 1.0\nelement vertex " + std::to_string(n) +
                   "\nproperty float x\nproperty double y\nproperty short z\nelement face " + std::to_string(n / 4) +
                   "\nproperty list uchar uint vertex_indices\nend_header\n",
               true);
    // Points of 4 + 8 + 4 = 16 bytes, with an integer z, about 1.9 megabytes. POINTS alone gives
    // the size of the cloud.
    writer pcd("VERSION 0.7\nFIELDS x y z\nSIZE 4 8 4\nTYPE F F I\nCOUNT 1 1 1\nPOINTS " + std::to_string(n) +
               "\nDATA binary\n");
    for (int i = 0; i < n; ++i) {
        // Lines end in \n, but each seventh in \r\n, and their lengths vary with i, so that line
        // ends of both kinds can fall anywhere in a chunk. For i = 1 the line is "0.250000 -1
        // 1e-3".
        const std::string line = std::to_string(i * 0.25) + " " + std::to_string(-i) + " 1e-3" + (i % 7 ? "\n" : "\r\n");
        xyz += line;
        ply += line;
        off += line;
        // The remainder keeps z within a short, whose largest value is 32767.
        big.put(static_cast<float>(i) * 0.5f).put(-0.1 * i).put(static_cast<std::int16_t>(i % 30000));
        // i + 1 keeps the first point from dividing by zero.
        pcd.put(static_cast<float>(i)).put(1.0 / (i + 1)).put<std::int32_t>(-i);
    }
    for (int f = 0; f < n / 4; ++f) {
        // Quad f has the vertices 4f to 4f + 3; the last one ends at 4 * 29999 + 3 = 119999, the
        // last vertex there is.
        const std::string quad = "4 " + std::to_string(4 * f) + " " + std::to_string(4 * f + 1) + " " +
                                 std::to_string(4 * f + 2) + " " + std::to_string(4 * f + 3) + "\n";
        ply += quad;
        off += quad;
        big.put<std::uint8_t>(4);
        for (int k = 0; k < 4; ++k) big.put<std::uint32_t>(static_cast<std::uint32_t>(4 * f + k));
    }
    // PLY is here twice, as text and as big-endian binary.
    return {{point_file_format::xyz, text(xyz)},
            {point_file_format::ply, text(ply)},
            {point_file_format::off, text(off)},
            {point_file_format::ply, big.data},
            {point_file_format::pcd, pcd.data}};
}

// Counts how often it is asked and says stop at one chosen ask, so a test can tell both that the
// read stopped and that it asked no more afterwards.
struct counting_poll {
    long asked = 0;
    long stop_at = -1;  // the ask that says stop; -1 never
    // Static, as a poll is a plain function with a context pointer; the context must point to a
    // counting_poll that outlives the read.
    static bool pending(void* context)
    {
        counting_poll& self = *static_cast<counting_poll*>(context);
        // Compares the count before this ask: stop_at 0 stops at the first ask and 2 at the third.
        // After a stop at that ask asked is stop_at + 1. It starts at 0 and grows, so it does not
        // meet -1.
        return self.asked++ == self.stop_at;
    }
};

}  // namespace

// Takes the parse from memory as the measure for the read from a file, where the same bytes come
// in pieces.
TEST(ReadPointFile, FilesOfManyChunksReadAsTheirBytesInMemory)
{
    for (const auto& [format, data] : large_files()) {
        SCOPED_TRACE(point_file_format_name(format));
        const std::string path = temp_file("point_file_test_large.bin", data);
        point_file from_file, from_memory;
        point_file_error error;
        ASSERT_TRUE(parse_point_file(data.data(), data.size(), format, from_memory, error)) << error.message;
        ASSERT_TRUE(read_point_file(path.c_str(), format, from_file, error)) << error.message;
        std::remove(path.c_str());
        // Keeps the comparison from passing on two results that are equally short.
        EXPECT_EQ(from_file.points.size(), 360000u);
        expect_bits(from_file.points, from_memory.points);
        expect_bits(from_file.normals, from_memory.normals);
        EXPECT_EQ(from_file.faces, from_memory.faces);
    }
}

// A terabyte of which only the first line is written (a sparse file):
// refused at that line, as fast as a small file.
TEST(ReadPointFile, RefusedAtItsFirstBadLineWithoutReadingTheRest)
{
    const struct {
        const char* name;
        const char* first;
        const char* message;
    } cases[] = {{"point_file_test_sparse.xyz", "x1 y1 z1\n", "line 1: 'x1' is not a number."},
                 {"point_file_test_sparse.ply", "ply\nformat ascii 2.0\n", "line 2: PLY version '2.0' (1.0 is read)."},
                 {"point_file_test_sparse.off", "OFF\n3 1 0\n0 0 zero\n", "line 3: 'zero' is not a number."}};
    // The format is found from each name's extension, so the names in the table matter.
    for (const auto& c : cases) {
        const std::string path = temp_file(c.name, text(c.first));
        // Lengthens the file to 2^40 bytes without writing them; they read as zeros. The 1 is an
        // off_t because shifting an int by 40 would be undefined.
        ASSERT_EQ(::truncate(path.c_str(), off_t{1} << 40), 0) << std::strerror(errno);
        point_file out;
        point_file_error error;
        EXPECT_FALSE(read_point_file(path.c_str(), point_file_format::unknown, out, error));
        std::remove(path.c_str());
        EXPECT_STREQ(error.message, c.message);
    }
}

// A name switched to a pipe between a check and an open would have the
// open wait for a writer for ever: the one open does not wait.
TEST(ReadPointFile, APipeBehindALinkIsRefusedWithoutWaiting)
{
    const std::string fifo = temp_path("point_file_test_fifo");
    // The link's name ends in .ply while the pipe's has no extension, so the refusal must not
    // depend on whether a format can be told from the name.
    const std::string link = temp_path("point_file_test_link.ply");
    // Clears what an interrupted run may have left: mkfifo and symlink both fail when the name is
    // taken.
    std::remove(fifo.c_str());
    std::remove(link.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0) << std::strerror(errno);
    // Nobody opens the pipe for writing, so an open that waited would hang the test here instead
    // of failing it.
    for (const std::string& path : {fifo, link}) {
        point_file out;
        point_file_error error;
        EXPECT_FALSE(read_point_file(path.c_str(), point_file_format::unknown, out, error));
        EXPECT_EQ(error.fault, point_file_fault::cannot_open);
        EXPECT_STREQ(error.message, "it is not a regular file.");
    }
    std::remove(link.c_str());
    std::remove(fifo.c_str());
}

// What the triangles take is bounded by the bytes that give them: a face
// element of items of no bytes reserves nothing, whatever its count; a
// polygon's fan gets the room it takes, exactly; items that give no
// triangle (lists of length 0) reserve room for at most the triangles
// their bytes could hold.
TEST(PointFileMemory, TrianglesTakeRoomBoundedByTheirBytes)
{
    // The count would overflow any room reserved by it: 4 * 10^17 triangles of three 64-bit
    // indices. The items hold no bytes, so they give no triangles.
    const bytes none = text("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                            "property float z\nelement face 400000000000000000\nend_header\n0 0 0\n");
    writer polygon("ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                   "property float z\nelement face 1\nproperty list int uchar vertex_indices\nend_header\n");
    for (int k = 0; k < 9; ++k) polygon.put(0.0f);
    const int k = 100000;
    // One polygon of 100000 corners, each index a single byte.
    polygon.put<std::int32_t>(k);
    // The remainder keeps the indices within the 3 vertices and within a byte.
    for (int i = 0; i < k; ++i) polygon.put(static_cast<std::uint8_t>(i % 3));
    const int items = 130000;
    writer empty_lists("ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                       "property float z\nelement face " + std::to_string(items) +
                       "\nproperty list uchar int vertex_indices\nend_header\n");
    for (int i = 0; i < 3; ++i) empty_lists.put(0.0f);
    // A length of 0 and nothing after it: each item is a single byte.
    for (int i = 0; i < items; ++i) empty_lists.put<std::uint8_t>(0);
    point_file out;
    point_file_error error;
    ASSERT_TRUE(parse_point_file(none.data(), none.size(), point_file_format::ply, out, error)) << error.message;
    // Capacity and not size, as the test is about room taken and not about triangles given.
    EXPECT_EQ(out.faces.capacity(), 0u);
    ASSERT_TRUE(parse_point_file(polygon.data.data(), polygon.data.size(), point_file_format::ply, out, error));
    // A fan over k corners has k - 2 triangles: 99998 of them, 299994 values.
    EXPECT_EQ(out.faces.size(), 3u * (k - 2));
    EXPECT_EQ(out.faces.capacity(), out.faces.size());
    // The same out is used again. The polygon left it a capacity of 299994, far above the bound
    // below, so the read must also let go of that room.
    ASSERT_TRUE(parse_point_file(empty_lists.data.data(), empty_lists.data.size(), point_file_format::ply, out, error));
    EXPECT_TRUE(out.faces.empty());
    // A triangle's item takes 1 + 3 * 4 bytes.
    EXPECT_LE(out.faces.capacity(), 3u * (items / 13 + 1));
}

// The poll is asked every few hundred kilobytes, from memory and from a
// file alike; a stop ends the read with the fault stopped and nothing out.
TEST(PointFileStop, APollThatSaysStopEndsTheRead)
{
    std::string lines;
    // Lines of 6 bytes, 1.2 megabytes in all, enough for the poll to be asked at least three
    // times.
    for (int i = 0; i < 200000; ++i) lines += "1 2 3\n";
    const bytes data = text(lines);
    const std::string path = temp_file("point_file_test_stop.xyz", data);
    for (const bool file : {false, true}) {
        SCOPED_TRACE(file);
        // Never, at the first ask, and at the third, when part of the file has already been read.
        for (const long stop_at : {-1L, 0L, 2L}) {
            counting_poll counter;
            counter.stop_at = stop_at;
            // Made anew for each read, as both the counter and the stopped flag keep what happened
            // in the last one.
            stop_poll poll{&counting_poll::pending, &counter, false};
            point_file out;
            point_file_error error;
            const bool ok = file ? read_point_file(path.c_str(), point_file_format::xyz, out, error, &poll)
                                 : parse_point_file(data.data(), data.size(), point_file_format::xyz, out, error, &poll);
            if (stop_at < 0) {
                EXPECT_TRUE(ok) << error.message;
                EXPECT_EQ(out.points.size(), 600000u);
                // Shows that the third ask does come, without which the stop at 2 would never be
                // reached.
                EXPECT_GE(counter.asked, 3);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error.fault, point_file_fault::stopped);
                // The flag lets the holder of the poll see that it was the poll that ended the
                // read.
                EXPECT_TRUE(poll.stopped);
                // The points read before the third ask are dropped too.
                EXPECT_TRUE(out.points.empty());
                // No ask may follow the one that said stop.
                EXPECT_EQ(counter.asked, stop_at + 1);
            }
        }
    }
    std::remove(path.c_str());
}
