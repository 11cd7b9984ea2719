// Choosing a format, and the one entry into the readers (files/point_file.h).
#include "files/point_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "files/file_scan.h"

namespace {

// Settles which format a file has and passes its bytes to that format's reader. A format can come
// from the caller, from the path's extension or from the first telling line of the data, tried in
// that order. Names and extensions share one lookup that ignores case, while the keywords inside
// the data must match exactly. Parsing from memory runs under guarded, which hands faults back
// through the error argument.
bool same_text(std::string_view a, const char* b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k]))) {
            return false;
        }
    }
    return true;
}

point_file_format named(std::string_view name)
{
    if (same_text(name, "ply")) return point_file_format::ply;
    if (same_text(name, "off")) return point_file_format::off;
    if (same_text(name, "xyz")) return point_file_format::xyz;
    if (same_text(name, "pcd")) return point_file_format::pcd;
    return point_file_format::unknown;
}

// True for OFF's keyword: [ST][C][N][4][n]OFF.
bool is_off_keyword(std::string_view word)
{
    // k moves only past letters that matched, so it never exceeds the word's length and substr
    // cannot throw. "STCNOFF" leaves "OFF" at k = 4; "NCOFF" leaves "COFF" and is refused, because
    // the order of the prefixes is fixed.
    std::size_t k = 0;
    if (word.substr(k, 2) == "ST") k += 2;
    if (word.substr(k, 1) == "C") k += 1;
    if (word.substr(k, 1) == "N") k += 1;
    if (word.substr(k, 1) == "4") k += 1;
    if (word.substr(k, 1) == "n") k += 1;
    return word.substr(k) == "OFF";
}

}  // namespace

// name must not be null, as it is turned into a string_view.
point_file_format point_file_format_named(const char* name) { return named(name); }

point_file_format point_file_format_of_path(const char* path)
{
    const std::string_view p(path);
    // The directories are cut off first, so that a dot in one of them is not taken for an
    // extension: "a.ply/data" is unknown.
    const std::size_t slash = p.find_last_of('/');
    const std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    // A leading dot alone marks a hidden file, not an extension, so ".ply" is unknown while
    // "scan.old.PLY" is ply.
    if (dot == std::string_view::npos || dot == 0) return point_file_format::unknown;
    return named(base.substr(dot + 1));
}

namespace point_files {

point_file_format format_of_source(byte_source& in)
{
    line_reader lines(in);
    std::string_view line;
    std::vector<std::string_view> words;
    if (!lines.next(line)) return point_file_format::unknown;
    // Tested on the raw first line and only there, before comments are cut, as read_ply demands
    // the same exact line.
    if (line == "ply") return point_file_format::ply;
    // The first line is already in hand, so the test comes at the end; continue jumps to that test
    // and so fetches the next line.
    do {
        split_blanks(before_comment(line), words);
        if (words.empty()) continue;  // blank lines and comments (OFF and PCD)
        if (is_off_keyword(words[0])) return point_file_format::off;
        if (words[0] == "VERSION" || words[0] == "FIELDS") return point_file_format::pcd;
        // The first line with words decides, so the search does not run on through the data. Lines
        // of plain numbers, as in XYZ, end here.
        return point_file_format::unknown;
    } while (lines.next(line));
    return point_file_format::unknown;
}

void read_as(point_file_format format, byte_source& in, point_file& out)
{
    switch (format) {
    case point_file_format::ply: read_ply(in, out); break;
    case point_file_format::off: read_off(in, out); break;
    case point_file_format::xyz: read_xyz(in, out); break;
    case point_file_format::pcd: read_pcd(in, out); break;
    default:
        fail(point_file_fault::unknown_format, 0, -1, "cannot tell its format: give one ('ply', 'off', 'xyz' or 'pcd').");
    }
}

}  // namespace point_files

point_file_format point_file_format_of_data(const unsigned char* data, std::size_t size)
{
    // In memory and without a poll, only the words of a line can fail (of memory).
    try {
        point_files::byte_source in(data, size, nullptr);
        return point_files::format_of_source(in);
    } catch (const std::exception&) {
        return point_file_format::unknown;
    }
}

point_file_format point_file_format_to_read(point_file_format given, const char* path, const unsigned char* data,
                                            std::size_t size)
{
    if (given != point_file_format::unknown) return given;
    // The extension wins over the content: a file named "a.xyz" is read as XYZ even if its first
    // line is "ply".
    const point_file_format by_name = point_file_format_of_path(path);
    if (by_name != point_file_format::unknown) return by_name;
    return point_file_format_of_data(data, size);
}

const char* point_file_format_name(point_file_format format)
{
    switch (format) {
    case point_file_format::ply: return "ply";
    case point_file_format::off: return "off";
    case point_file_format::xyz: return "xyz";
    case point_file_format::pcd: return "pcd";
    default: return "unknown";
    }
}

bool parse_point_file(const unsigned char* data, std::size_t size, point_file_format format, point_file& out,
                      point_file_error& error, stop_poll* poll)
{
    return point_files::guarded(out, error, [&] {
        // Built inside the guarded call, so that a failure in setting up the source is returned in
        // the same way as one in parsing.
        point_files::byte_source in(data, size, poll);
        point_files::read_as(format, in, out);
    });
}
