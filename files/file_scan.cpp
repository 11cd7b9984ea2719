// The readers' shared pieces (files/file_scan.h).
#include "files/file_scan.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace point_files {

// Does not return: it throws the filled file_fault by value. A positive line takes precedence over
// an offset, and an offset of 0 or more over neither, so a caller passes a line of 0 or less and a
// negative offset to get the bare message.
void fail(point_file_fault fault, std::int64_t line, std::int64_t offset, const char* format, ...)
{
    file_fault f;
    f.error.fault = fault;
    f.error.line = line;
    f.error.offset = offset;
    char what[200];
    std::va_list args;
    va_start(args, format);
    // vsnprintf cuts a long text to 199 characters and still ends it with a null, so tokens of odd
    // length cannot overrun the buffer.
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    if (line > 0) {
        std::snprintf(f.error.message, sizeof f.error.message, "line %lld: %s", static_cast<long long>(line), what);
    } else if (offset >= 0) {
        std::snprintf(f.error.message, sizeof f.error.message, "byte %lld: %s", static_cast<long long>(offset),
                      what);
    } else {
        std::snprintf(f.error.message, sizeof f.error.message, "%s", what);
    }
    throw f;
}

// Makes a token fit for a message: bytes outside printable ASCII become '?', and a token longer
// than 24 bytes is cut and marked with three dots. text must therefore hold 24 + 3 + 1 = 28
// characters.
shown::shown(std::string_view token)
{
    std::size_t n = 0;
    for (std::size_t k = 0; k < token.size() && n < 24; ++k) {
        const unsigned char c = static_cast<unsigned char>(token[k]);
        text[n++] = c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    if (token.size() > 24) {
        text[n++] = '.';
        text[n++] = '.';
        text[n++] = '.';
    }
    text[n] = '\0';
}

// The view points into the reader's data and lives no longer than it. A final newline opens no
// extra line: "a\n" yields one line, "a\n\n" yields "a" and an empty one.
bool line_reader::next(std::string_view& text)
{
    if (pos_ >= size_) return false;
    const std::size_t begin = pos_;
    std::size_t end = begin;
    while (end < size_ && data_[end] != '\n') ++end;
    pos_ = end < size_ ? end + 1 : end;
    if (end > begin && data_[end - 1] == '\r') --end;
    ++line_;
    text = std::string_view(reinterpret_cast<const char*>(data_) + begin, end - begin);
    return true;
}

bool token_reader::next(std::string_view& token)
{
    // Newlines are counted in a local copy, and line_ is set only once a token is found, so
    // trailing blank lines do not move the line reported for the last token.
    std::int64_t line = line_;
    while (pos_ < size_ && (is_blank(data_[pos_]) || data_[pos_] == '\n')) {
        if (data_[pos_] == '\n') ++line;
        ++pos_;
    }
    // At the end the line stays the last token's.
    if (pos_ >= size_) return false;
    line_ = line;
    const std::size_t begin = pos_;
    while (pos_ < size_ && !is_blank(data_[pos_]) && data_[pos_] != '\n') ++pos_;
    token = std::string_view(reinterpret_cast<const char*>(data_) + begin, pos_ - begin);
    return true;
}

// The tokens are views into line, so its characters must outlive them; a blank line leaves the
// vector empty.
void split_blanks(std::string_view line, std::vector<std::string_view>& tokens)
{
    tokens.clear();
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && is_blank(static_cast<unsigned char>(line[k]))) ++k;
        const std::size_t begin = k;
        while (k < line.size() && !is_blank(static_cast<unsigned char>(line[k]))) ++k;
        if (k > begin) tokens.push_back(line.substr(begin, k - begin));
    }
}

std::string_view before_comment(std::string_view line)
{
    const std::size_t hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

bool parse_double(std::string_view token, double& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    // from_chars takes a leading minus only.
    if (first < last && *first == '+') {
        ++first;
        // Without this test "+-1" would pass, since the plus is skipped here and from_chars
        // accepts the minus.
        if (first < last && *first == '-') return false;
    }
    if (first == last) return false;
    const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
    // The whole token must be used up, so "1.5x" fails, although value has been set to 1.5 by
    // then. "1e999" fails as out of range, while "inf" and "nan" are accepted, so a caller that
    // needs finite numbers has to test for them.
    return r.ec == std::errc() && r.ptr == last;
}

bool parse_count(std::string_view token, std::int64_t& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first < last && *first == '+') ++first;
    // Any minus is refused, "-0" and "+-3" included. Fractions such as "3.0" fail below because
    // from_chars stops at the point, and a number too large for 64 bits fails through its error
    // code.
    if (first == last || *first == '-') return false;
    const std::from_chars_result r = std::from_chars(first, last, value);
    return r.ec == std::errc() && r.ptr == last;
}

int scalar_size(scalar_type type)
{
    switch (type) {
    case scalar_type::int8:
    case scalar_type::uint8: return 1;
    case scalar_type::int16:
    case scalar_type::uint16: return 2;
    case scalar_type::int32:
    case scalar_type::uint32:
    case scalar_type::float32: return 4;
    default: return 8;
    }
}

namespace {

// The unsigned integer of the n bytes at p in the given order.
std::uint64_t raw_bits(const unsigned char* p, int n, bool big_endian)
{
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) {
        // The most significant byte is taken first, so the result does not depend on the host's
        // byte order: bytes 01 02 give 258 in big-endian order and 513 in little-endian order.
        const unsigned char byte = big_endian ? p[k] : p[n - 1 - k];
        v = (v << 8) | byte;
    }
    return v;
}

}  // namespace

// p needs scalar_size(type) readable bytes but no alignment, as they are fetched singly. The cast
// to the type's own width restores the sign: an int8 byte of 0xFF arrives as 255 and becomes -1.
double read_scalar(const unsigned char* p, scalar_type type, bool big_endian)
{
    const std::uint64_t v = raw_bits(p, scalar_size(type), big_endian);
    switch (type) {
    case scalar_type::int8: return static_cast<double>(static_cast<std::int8_t>(v));
    case scalar_type::uint8: return static_cast<double>(static_cast<std::uint8_t>(v));
    case scalar_type::int16: return static_cast<double>(static_cast<std::int16_t>(v));
    case scalar_type::uint16: return static_cast<double>(static_cast<std::uint16_t>(v));
    case scalar_type::int32: return static_cast<double>(static_cast<std::int32_t>(v));
    case scalar_type::uint32: return static_cast<double>(static_cast<std::uint32_t>(v));
    case scalar_type::int64: return static_cast<double>(static_cast<std::int64_t>(v));
    case scalar_type::uint64: return static_cast<double>(v);
    case scalar_type::float32: {
        // The bits are copied into the float, because a numeric cast would convert the integer's
        // value instead.
        const std::uint32_t bits = static_cast<std::uint32_t>(v);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return static_cast<double>(f);
    }
    default: {
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    }
}

bool read_integer(const unsigned char* p, scalar_type type, bool big_endian, std::int64_t& value)
{
    if (type == scalar_type::float32 || type == scalar_type::float64) {
        const double d = read_scalar(p, type, big_endian);
        // The condition is negated as a whole so that NaN, which fails every comparison, is
        // refused too. Infinity equals its own floor but fails the size limit, which lies below
        // 2^63 and so keeps the cast defined. 3.0 gives 3 and 2.5 is refused.
        if (!(d == std::floor(d) && std::fabs(d) < 9.2e18)) return false;
        value = static_cast<std::int64_t>(d);
        return true;
    }
    if (type == scalar_type::uint64) {
        // Taken from the raw bits, since passing through a double would round large values before
        // the range test.
        const std::uint64_t v = raw_bits(p, 8, big_endian);
        if (v > static_cast<std::uint64_t>(INT64_MAX)) return false;
        value = static_cast<std::int64_t>(v);
        return true;
    }
    // Every narrower integer is exact as a double.
    value = static_cast<std::int64_t>(read_scalar(p, type, big_endian));
    return true;
}

// All k indices are checked before anything is appended, so a polygon that fails leaves faces as
// it was.
void add_fan(const std::int64_t* polygon, std::int64_t k, std::int64_t vertices, std::vector<std::int64_t>& faces,
             std::int64_t line, std::int64_t offset)
{
    for (std::int64_t i = 0; i < k; ++i) {
        if (polygon[i] < 0 || polygon[i] >= vertices) {
            // Reported separately, since the general message would give the valid range as 0 to
            // -1.
            if (vertices == 0) {
                fail(point_file_fault::face_index, line, offset, "a face names vertex %lld, but the file has no vertices.",
                     static_cast<long long>(polygon[i]));
            }
            fail(point_file_fault::face_index, line, offset,
                 "a face names vertex %lld, but the file has %lld vertices (0 to %lld).",
                 static_cast<long long>(polygon[i]), static_cast<long long>(vertices),
                 static_cast<long long>(vertices - 1));
        }
    }
    // Every triangle shares the first corner, so k corners give k - 2 triangles in the polygon's
    // own winding: {4, 7, 9, 2} becomes 4 7 9 and 4 9 2. Fewer than three corners add nothing.
    for (std::int64_t i = 1; i + 1 < k; ++i) {
        faces.push_back(polygon[0]);
        faces.push_back(polygon[i]);
        faces.push_back(polygon[i + 1]);
    }
}

}  // namespace point_files
