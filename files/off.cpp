// OFF: the keyword ([ST][C][N]OFF), the counts "vertices faces edges",
// then one vertex a line (x y z, then nx ny nz under N; colours and
// texture coordinates after them are read past) and one face a line
// (k, then k vertex indices, then an optional colour). '#' begins a
// comment to the end of its line; blank lines are skipped.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/file_scan.h"

namespace point_files {
namespace {

// The next line with a token; false at the end of the data.
bool next_tokens(line_reader& lines, std::vector<std::string_view>& words)
{
    std::string_view line;
    while (lines.next(line)) {
        split_blanks(before_comment(line), words);
        if (!words.empty()) return true;
    }
    return false;
}

// Reads OFF's keyword into its prefixes; false when it is none.
bool keyword(std::string_view word, bool& normals, bool& four, bool& n)
{
    std::size_t k = 0;
    if (word.substr(k, 2) == "ST") k += 2;
    if (word.substr(k, 1) == "C") k += 1;
    normals = word.substr(k, 1) == "N";
    if (normals) k += 1;
    four = word.substr(k, 1) == "4";
    if (four) k += 1;
    n = word.substr(k, 1) == "n";
    if (n) k += 1;
    return word.substr(k) == "OFF";
}

}  // namespace

void read_off(byte_source& in, point_file& out)
{
    line_reader lines(in);
    std::vector<std::string_view> words;
    if (!next_tokens(lines, words)) fail(point_file_fault::malformed, 0, -1, "an OFF file begins with 'OFF'; it is empty.");
    bool normals = false, four = false, n = false;
    if (!keyword(words[0], normals, four, n)) {
        fail(point_file_fault::malformed, lines.line(), -1, "an OFF file begins with 'OFF', not '%s'.",
             shown(words[0]).text);
    }
    if (four || n) fail(point_file_fault::unsupported, lines.line(), -1, "vertices of other than 3 dimensions.");
    std::size_t first_count = 1;
    if (words.size() > 1 && words[1] == "BINARY") {
        fail(point_file_fault::unsupported, lines.line(), -1, "binary OFF (the text form is read).");
    }
    if (words.size() == 1) {  // the counts on a line of their own
        if (!next_tokens(lines, words)) fail(point_file_fault::truncated, lines.line(), -1, "the counts are missing.");
        first_count = 0;
    }
    const std::int64_t count_line = lines.line();
    if (words.size() - first_count < 2 || words.size() - first_count > 3) {
        fail(point_file_fault::malformed, count_line, -1, "expected the counts 'vertices faces edges'.");
    }
    std::int64_t nv = 0, nf = 0;
    if (!parse_count(words[first_count], nv) || !parse_count(words[first_count + 1], nf)) {
        fail(point_file_fault::bad_number, count_line, -1, "the vertex and face counts must be whole numbers.");
    }
    // A vertex line holds 3 (or 6) numbers of a character and a blank each,
    // a face line its count and line end at least.
    const std::uint64_t per_vertex = normals ? 12 : 6;
    const std::uint64_t left = lines.remaining() + 1;
    if (!fits(static_cast<std::uint64_t>(nv), per_vertex, left) ||
        !fits(static_cast<std::uint64_t>(nf), 2, left - static_cast<std::uint64_t>(nv) * per_vertex)) {
        fail(point_file_fault::truncated, count_line, -1,
             "the header declares %lld vertices and %lld faces, more than the %llu bytes after it hold.",
             static_cast<long long>(nv), static_cast<long long>(nf), static_cast<unsigned long long>(left - 1));
    }
    out.points.assign(3 * static_cast<std::size_t>(nv), 0.0);
    if (normals) out.normals.assign(3 * static_cast<std::size_t>(nv), 0.0);
    // Room for as many triangles as the faces' bytes can hold: a line
    // "3 a b c" and its end take 8 at least.
    const std::uint64_t face_bytes = left - static_cast<std::uint64_t>(nv) * per_vertex;
    out.faces.reserve(3 * static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(nf), face_bytes / 8)));
    const std::size_t per_line = normals ? 6 : 3;
    for (std::int64_t v = 0; v < nv; ++v) {
        if (!next_tokens(lines, words)) {
            fail(point_file_fault::truncated, lines.line(), -1, "the data end after %lld of %lld vertices.",
                 static_cast<long long>(v), static_cast<long long>(nv));
        }
        if (words.size() < per_line) {
            fail(point_file_fault::malformed, lines.line(), -1, "a vertex line holds %zu numbers, fewer than %zu.",
                 words.size(), per_line);
        }
        for (std::size_t k = 0; k < per_line; ++k) {
            double x = 0;
            if (!parse_double(words[k], x)) {
                fail(point_file_fault::bad_number, lines.line(), -1, "'%s' is not a number.", shown(words[k]).text);
            }
            if (k < 3) {
                out.points[3 * static_cast<std::size_t>(v) + k] = x;
            } else {
                out.normals[3 * static_cast<std::size_t>(v) + k - 3] = x;
            }
        }
    }
    for (std::int64_t f = 0; f < nf; ++f) {
        if (!next_tokens(lines, words)) {
            fail(point_file_fault::truncated, lines.line(), -1, "the data end after %lld of %lld faces.",
                 static_cast<long long>(f), static_cast<long long>(nf));
        }
        std::int64_t k = 0;
        if (!parse_count(words[0], k)) {
            fail(point_file_fault::bad_number, lines.line(), -1, "a face's vertex count must be a whole number, not '%s'.",
                 shown(words[0]).text);
        }
        if (static_cast<std::uint64_t>(k) > words.size() - 1) {
            fail(point_file_fault::malformed, lines.line(), -1, "a face of %lld vertices lists %zu.",
                 static_cast<long long>(k), words.size() - 1);
        }
        reserve_triangles(out.faces, k > 2 ? static_cast<std::uint64_t>(k - 2) : 0);
        fan_builder fan(out.faces, nv, lines.line(), -1);
        for (std::int64_t i = 0; i < k; ++i) {
            std::int64_t index = 0;
            if (!parse_count(words[static_cast<std::size_t>(i) + 1], index)) {
                const std::string_view w = words[static_cast<std::size_t>(i) + 1];
                if (!w.empty() && w[0] == '-') {
                    fail(point_file_fault::face_index, lines.line(), -1, "a face names vertex %s, which is negative.",
                         shown(w).text);
                }
                fail(point_file_fault::bad_number, lines.line(), -1, "face vertex index '%s' is not a whole number.",
                     shown(w).text);
            }
            fan.add(index);
        }
        fan.finish();
    }
}

}  // namespace point_files
