// The readers' shared pieces (files/file_scan.h).
#include "files/file_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace point_files {

// Turns raw bytes from a byte_source into lines, tokens, numbers and triangles, and raises the
// readers' faults. The line and token readers hand out views straight into the source's buffer, so
// a view has to be used or copied before the next read can move that buffer. Number parsers report
// bad input by returning false and leave the wording of the fault to their caller, while fail and
// fail_system format a message and throw. Polygon corners go one at a time through
// fan_builder::add, and finish must follow, since a bad index is reported there.
void fail(point_file_fault fault, std::int64_t line, std::int64_t offset, const char* format, ...)
{
    file_fault f;
    f.error.fault = fault;
    f.error.line = line;
    f.error.offset = offset;
    // Text past 199 characters is cut off here, before the position prefix is added.
    char what[200];
    std::va_list args;
    va_start(args, format);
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

// An explicit reason takes precedence over the errno text, which lets a short read pass code 0
// with its own wording. With neither, the text says "unknown reason".
void fail_system(point_file_fault fault, int code, const char* what, const char* reason)
{
    file_fault f;
    f.error.fault = fault;
    f.error.system_error = code;
    std::snprintf(f.error.message, sizeof f.error.message, "%s%s.", what,
                  reason != nullptr ? reason : code != 0 ? std::strerror(code) : "unknown reason");
    throw f;
}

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

// The text excludes the newline and one carriage return before it. A last line without a newline
// is still returned, and an empty line gives an empty text with true; false means the data has
// ended.
bool line_reader::next(std::string_view& text)
{
    if (in_.remaining() == 0) return false;
    // The line's end, with more of the data brought in until it is held.
    std::size_t scanned = 0;
    std::size_t length = 0;
    bool ended = false;
    for (;;) {
        const std::size_t have = in_.available();
        const void* end = have > scanned ? std::memchr(in_.here() + scanned, '\n', have - scanned) : nullptr;
        if (end != nullptr) {
            length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) - in_.here());
            ended = true;
            break;
        }
        if (have >= in_.remaining()) {
            length = have;
            break;
        }
        scanned = have;
        // Asking for one byte more than is held forces a refill. That may move the buffer, which
        // is why here() is called afresh afterwards and positions are kept as offsets.
        in_.want(have + 1);
    }
    const unsigned char* begin = in_.here();
    std::size_t shown_length = length;
    if (shown_length > 0 && begin[shown_length - 1] == '\r') --shown_length;
    ++line_;
    text = std::string_view(reinterpret_cast<const char*>(begin), shown_length);
    // Skips the full length, carriage return included, plus the newline if there was one. Skipping
    // moves no bytes, so the view just made stays valid.
    in_.skip(length + (ended ? 1 : 0));
    return true;
}

bool token_reader::next(std::string_view& token)
{
    // Counted in a local and stored once a token is found, so trailing blank lines do not shift
    // the line number used in a later message.
    std::int64_t line = line_;
    // Past blanks and line ends; at the end the line stays the last token's.
    for (;;) {
        in_.want(1);
        if (in_.remaining() == 0) return false;
        const unsigned char* p = in_.here();
        const std::size_t have = in_.available();
        std::size_t k = 0;
        while (k < have && (is_blank(p[k]) || p[k] == '\n')) {
            if (p[k] == '\n') ++line;
            ++k;
        }
        in_.skip(k);
        // Stopping short of the held bytes means a token starts here. If all of them were blank,
        // the loop fetches more.
        if (k < have) break;
    }
    line_ = line;
    std::size_t length = 0;
    for (;;) {
        const unsigned char* p = in_.here();
        const std::size_t have = in_.available();
        while (length < have && !is_blank(p[length]) && p[length] != '\n') ++length;
        // A token touching the end of the held bytes may continue beyond them, so it is complete
        // only at a separator or at the end of the data.
        if (length < have || have >= in_.remaining()) break;
        in_.want(have + 1);
    }
    token = std::string_view(reinterpret_cast<const char*>(in_.here()), length);
    in_.skip(length);
    return true;
}

// The tokens are views into line and live no longer than its bytes. Runs of blanks produce no
// empty tokens.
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

// The whole token must be a number: "1.5x" fails because parsing stops before its end, and a value
// out of double's range fails too. The spellings of infinity and NaN that from_chars accepts do
// pass.
bool parse_double(std::string_view token, double& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    // from_chars takes a leading minus only.
    if (first < last && *first == '+') {
        ++first;
        // Without this check "+-5" would be read as -5 once the plus is dropped.
        if (first < last && *first == '-') return false;
    }
    if (first == last) return false;
    const std::from_chars_result r = std::from_chars(first, last, value, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == last;
}

// Refuses any minus sign, even "-0", and values beyond 64 bits. On false, value may still have
// been written, as with "12a", so it must not be used.
bool parse_count(std::string_view token, std::int64_t& value)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first < last && *first == '+') ++first;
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
    // Covers the 64-bit types: int64, uint64 and float64.
    default: return 8;
    }
}

namespace {

// The unsigned integer of the n bytes at p in the given order.
std::uint64_t raw_bits(const unsigned char* p, int n, bool big_endian)
{
    // Builds the value from the most significant byte down, independent of the machine's own byte
    // order. Bytes 01 02 give 258 in big-endian order and 513 in little-endian order.
    std::uint64_t v = 0;
    for (int k = 0; k < n; ++k) {
        const unsigned char byte = big_endian ? p[k] : p[n - 1 - k];
        v = (v << 8) | byte;
    }
    return v;
}

}  // namespace

double read_scalar(const unsigned char* p, scalar_type type, bool big_endian)
{
    const std::uint64_t v = raw_bits(p, scalar_size(type), big_endian);
    switch (type) {
    // Narrowing to the exact width first restores the sign: byte ff arrives as 255 and becomes -1.
    case scalar_type::int8: return static_cast<double>(static_cast<std::int8_t>(v));
    case scalar_type::uint8: return static_cast<double>(static_cast<std::uint8_t>(v));
    case scalar_type::int16: return static_cast<double>(static_cast<std::int16_t>(v));
    case scalar_type::uint16: return static_cast<double>(static_cast<std::uint16_t>(v));
    case scalar_type::int32: return static_cast<double>(static_cast<std::int32_t>(v));
    case scalar_type::uint32: return static_cast<double>(static_cast<std::uint32_t>(v));
    case scalar_type::int64: return static_cast<double>(static_cast<std::int64_t>(v));
    case scalar_type::uint64: return static_cast<double>(v);
    case scalar_type::float32: {
        // Narrowed to 32 bits before the copy, so that the four bytes copied are the float's own
        // on any byte order.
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
        // NaN fails the first comparison and infinities the second. The bound lies just under 2^63
        // (about 9.22e18), which keeps the cast below defined; 3.0 is accepted and 2.5 refused.
        if (!(d == std::floor(d) && std::fabs(d) < 9.2e18)) return false;
        value = static_cast<std::int64_t>(d);
        return true;
    }
    if (type == scalar_type::uint64) {
        const std::uint64_t v = raw_bits(p, 8, big_endian);
        if (v > static_cast<std::uint64_t>(INT64_MAX)) return false;
        value = static_cast<std::int64_t>(v);
        return true;
    }
    // Every narrower integer is exact as a double.
    value = static_cast<std::int64_t>(read_scalar(p, type, big_endian));
    return true;
}

void reserve_triangles(std::vector<std::int64_t>& faces, std::uint64_t count)
{
    const std::size_t needed = faces.size() + 3 * static_cast<std::size_t>(count);
    // Grows by at least half the capacity, because reserving the exact need on repeated calls
    // would copy the whole array each time. With 300 indices held at capacity 300, one more
    // triangle needs 303 but reserves 450.
    if (needed > faces.capacity()) faces.reserve(std::max(needed, faces.capacity() + faces.capacity() / 2));
}

// Splits a polygon into a fan around its first corner: corners 4, 5, 6, 7 give triangles (4, 5, 6)
// and (4, 6, 7). Fewer than three corners add nothing. The first index out of range is remembered
// and stops further output, though triangles already added stay in faces_ until finish throws.
void fan_builder::add(std::int64_t index)
{
    if ((index < 0 || index >= vertices_) && !bad_) {
        bad_ = true;
        bad_index_ = index;
    }
    if (count_ == 0) {
        first_ = index;
    } else if (count_ >= 2 && !bad_) {
        faces_.push_back(first_);
        faces_.push_back(last_);
        faces_.push_back(index);
    }
    last_ = index;
    ++count_;
}

void fan_builder::finish() const
{
    if (!bad_) return;
    // Handled apart because the general message would otherwise show the range "0 to -1".
    if (vertices_ == 0) {
        fail(point_file_fault::face_index, line_, offset_, "a face names vertex %lld, but the file has no vertices.",
             static_cast<long long>(bad_index_));
    }
    fail(point_file_fault::face_index, line_, offset_,
         "a face names vertex %lld, but the file has %lld vertices (0 to %lld).", static_cast<long long>(bad_index_),
         static_cast<long long>(vertices_), static_cast<long long>(vertices_ - 1));
}

}  // namespace point_files
