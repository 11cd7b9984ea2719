// The pieces every format's reader shares: faults raised inside the
// readers (parse_point_file catches them, so none leaves the core), text
// read by lines and tokens with their line numbers, numbers parsed from
// text, and binary scalars of either byte order. Internal to files/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/point_file.h"

namespace point_files {

// A fault inside a reader, carried to parse_point_file.
struct file_fault {
    point_file_error error;
};

// Throws a fault at a line (1-based, 0 for none) or a byte offset (-1 for
// none); the message is printf-style.
[[noreturn]]
#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
void fail(point_file_fault fault, std::int64_t line, std::int64_t offset, const char* format, ...);

// A token shown in a message: at most 24 characters of it, printable ones.
struct shown {
    char text[40];
    explicit shown(std::string_view token);
};

// True for the blanks between tokens (space, tab, CR, vertical tab, form feed).
inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Text read line by line: each line without its end (LF, CR LF or a lone
// CR at the end of the data), numbered from 1.
class line_reader {
public:
    line_reader(const unsigned char* data, std::size_t size, std::size_t start = 0, std::int64_t line = 0)
        : data_(data), size_(size), pos_(start), line_(line)
    {
    }
    // The next line and its number; false at the end of the data.
    bool next(std::string_view& text);
    std::int64_t line() const { return line_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_;
    std::int64_t line_;
};

// Text read token by token across lines (PLY's ascii data), with the line
// of the last token read.
class token_reader {
public:
    token_reader(const unsigned char* data, std::size_t size, std::size_t start, std::int64_t line)
        : data_(data), size_(size), pos_(start), line_(line)
    {
    }
    // The next token; false at the end of the data, where line() stays
    // the last token's.
    bool next(std::string_view& token);
    std::int64_t line() const { return line_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_;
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

// Emits the fan of a polygon of k vertices into faces, each index checked
// against the vertex count; where names the place for a fault.
void add_fan(const std::int64_t* polygon, std::int64_t k, std::int64_t vertices, std::vector<std::int64_t>& faces,
             std::int64_t line, std::int64_t offset);

// The readers, one per format.
void read_ply(const unsigned char* data, std::size_t size, point_file& out);
void read_off(const unsigned char* data, std::size_t size, point_file& out);
void read_xyz(const unsigned char* data, std::size_t size, point_file& out);
void read_pcd(const unsigned char* data, std::size_t size, point_file& out);

}  // namespace point_files
