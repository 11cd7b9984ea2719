// XYZ: one point a line, its numbers separated by blanks or by commas:
// 3 (x y z) or 6 (x y z nx ny nz), as many on every line as on the first.
// '#' begins a comment to the end of its line; blank lines are skipped.
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/file_scan.h"

namespace point_files {
namespace {

// The fields of a line: split at commas when it has one (each field then
// one number, blanks around it allowed), else at blanks.
void fields(std::string_view line, std::vector<std::string_view>& out)
{
    if (line.find(',') == std::string_view::npos) {
        split_blanks(line, out);
        return;
    }
    out.clear();
    std::vector<std::string_view> inner;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t comma = line.find(',', begin);
        const std::string_view field = line.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
        split_blanks(field, inner);
        // An empty field or one of two words stands as itself, to be refused as a number.
        out.push_back(inner.size() == 1 ? inner[0] : field);
        if (comma == std::string_view::npos) break;
        begin = comma + 1;
    }
}

}  // namespace

void read_xyz(byte_source& in, point_file& out)
{
    line_reader lines(in);
    std::string_view line;
    std::vector<std::string_view> words;
    std::size_t columns = 0;
    while (lines.next(line)) {
        fields(before_comment(line), words);
        if (words.empty()) continue;  // blank lines and comments
        if (columns == 0) {
            if (words.size() != 3 && words.size() != 6) {
                fail(point_file_fault::malformed, lines.line(), -1,
                     "a line of %zu numbers; XYZ lines hold 3 (x y z) or 6 (x y z nx ny nz).", words.size());
            }
            columns = words.size();
        } else if (words.size() != columns) {
            fail(point_file_fault::malformed, lines.line(), -1, "a line of %zu numbers, where the first holds %zu.",
                 words.size(), columns);
        }
        for (std::size_t k = 0; k < columns; ++k) {
            double v = 0;
            if (!parse_double(words[k], v)) {
                fail(point_file_fault::bad_number, lines.line(), -1, "'%s' is not a number.", shown(words[k]).text);
            }
            (k < 3 ? out.points : out.normals).push_back(v);
        }
    }
}

}  // namespace point_files
