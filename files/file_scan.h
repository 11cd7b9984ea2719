// The pieces every format's reader shares: text read by lines and tokens
// with their line numbers, numbers parsed from text, binary scalars of
// either byte order, and the fans of polygons. They read a byte_source
// (files/byte_source.h) and raise faults (files/file_fault.h), which the
// entry into the readers catches. Internal to files/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/byte_source.h"
#include "files/file_fault.h"
#include "files/point_file_types.h"

namespace point_files {

// True for the blanks between tokens (space, tab, CR, vertical tab, form feed).
inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Text read line by line from the source's position: each line without
// its end (LF, CR LF or a lone CR at the end of the data), numbered from
// line + 1. A line's view lasts until the next read of the source.
class line_reader {
public:
    explicit line_reader(byte_source& in, std::int64_t line = 0) : in_(in), line_(line) {}
    // The next line and its number; false at the end of the data.
    bool next(std::string_view& text);
    std::int64_t line() const { return line_; }
    std::uint64_t position() const { return in_.position(); }
    std::uint64_t remaining() const { return in_.remaining(); }

private:
    byte_source& in_;
    std::int64_t line_;
};

// Text read token by token across lines (PLY's ascii data), with the line
// of the last token read. A token's view lasts until the next read.
class token_reader {
public:
    token_reader(byte_source& in, std::int64_t line) : in_(in), line_(line) {}
    // The next token; false at the end of the data, where line() stays
    // the last token's.
    bool next(std::string_view& token);
    std::int64_t line() const { return line_; }
    std::uint64_t remaining() const { return in_.remaining(); }

private:
    byte_source& in_;
    std::int64_t line_;
};

// The tokens of a line split at blanks.
void split_blanks(std::string_view line, std::vector<std::string_view>& tokens);

// line up to its first '#'.
std::string_view before_comment(std::string_view line);

// The double token spells (decimal or scientific, an optional sign, nan,
// inf, infinity), rounded to nearest; false for anything else, or a
// value beyond the doubles' range.
bool parse_double(std::string_view token, double& value);

// The whole number token spells, 0 to 2^63 - 1; false for anything else.
bool parse_count(std::string_view token, std::int64_t& value);

// The scalar types of binary data.
enum class scalar_type : unsigned char { int8, uint8, int16, uint16, int32, uint32, int64, uint64, float32, float64 };

int scalar_size(scalar_type type);

// The value of a scalar of type at p (scalar_size(type) bytes), as a double.
double read_scalar(const unsigned char* p, scalar_type type, bool big_endian);

// The value of an integer scalar of type at p, exact; floating types give
// their value truncated only when whole (else false), as do integers of
// uint64 beyond 2^63 - 1.
bool read_integer(const unsigned char* p, scalar_type type, bool big_endian, std::int64_t& value);

// count items of item_bytes each fit in the bytes left; item_bytes 0 always fits.
inline bool fits(std::uint64_t count, std::uint64_t item_bytes, std::uint64_t left)
{
    return item_bytes == 0 || count <= left / item_bytes;
}

// Room in faces for count more triangles, reserved exactly when it runs
// out (a polygon's fan is known before its indices are read, and what it
// takes is bounded by their bytes), else grown by half.
void reserve_triangles(std::vector<std::int64_t>& faces, std::uint64_t count);

// The fan of one polygon, built as its vertex indices come: each index
// checked against the vertex count, the triangles (v0, v(i-1), v(i))
// appended to faces. The first index out of range is kept and reported
// by finish(), so that the polygon's other faults come first, as they
// are found; line and offset name the place for it.
class fan_builder {
public:
    fan_builder(std::vector<std::int64_t>& faces, std::int64_t vertices, std::int64_t line, std::int64_t offset)
        : faces_(faces), vertices_(vertices), line_(line), offset_(offset)
    {
    }
    void add(std::int64_t index);
    // Throws face_index when an index was out of range.
    void finish() const;

private:
    std::vector<std::int64_t>& faces_;
    std::int64_t vertices_;
    std::int64_t line_;
    std::int64_t offset_;
    std::int64_t count_ = 0;
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
    bool bad_ = false;
    std::int64_t bad_index_ = 0;
};

// The readers, one per format, from the source's first byte.
void read_ply(byte_source& in, point_file& out);
void read_off(byte_source& in, point_file& out);
void read_xyz(byte_source& in, point_file& out);
void read_pcd(byte_source& in, point_file& out);

// The format told by the source's first line (point_file_format_of_data).
point_file_format format_of_source(byte_source& in);

// Reads the source as format with its reader; unknown_format for unknown.
void read_as(point_file_format format, byte_source& in, point_file& out);

}  // namespace point_files
