// PCD 0.7: a header of FIELDS, SIZE, TYPE, COUNT, WIDTH, HEIGHT,
// VIEWPOINT and POINTS lines ended by DATA ascii or DATA binary, then
// the points: one a line in ascii, records of the fields' bytes (little
// endian) in binary. Fields x y z give the points, normal_x normal_y
// normal_z the normals when all three are there; the others are read past.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_scan.h"

namespace point_files {
namespace {

// Turns a PCD cloud into points and optional normals, in three stages that depend on each other.
// The header lines fill one record per field; once DATA is met, the fields are checked and given
// their places in a point, as a byte offset for binary and a word column for ascii. The declared
// point count is then weighed against the bytes left, and only after that are the outputs sized
// and filled. Any fault ends the read through fail, which leaves out partly filled if the data
// loop had begun.
struct pcd_field {
    std::string name;
    std::int64_t size = 4;
    char type = 'F';
    std::int64_t count = 1;
    scalar_type scalar = scalar_type::float32;
    int role = -1;  // 0..2 x y z, 3..5 normal_x normal_y normal_z
    // Counts values, not fields: a field with COUNT 33 takes 33 columns, so the next one's column
    // is 33 higher, while offset advances by 33 times its size.
    std::size_t column = 0;
    std::size_t offset = 0;
};

// Accepts just the ten pairs listed; TYPE F of SIZE 2, for one, gives false and leaves s as it
// was.
bool scalar_of(char type, std::int64_t size, scalar_type& s)
{
    if (type == 'F' && size == 4) s = scalar_type::float32;
    else if (type == 'F' && size == 8) s = scalar_type::float64;
    else if (type == 'I' && size == 1) s = scalar_type::int8;
    else if (type == 'I' && size == 2) s = scalar_type::int16;
    else if (type == 'I' && size == 4) s = scalar_type::int32;
    else if (type == 'I' && size == 8) s = scalar_type::int64;
    else if (type == 'U' && size == 1) s = scalar_type::uint8;
    else if (type == 'U' && size == 2) s = scalar_type::uint16;
    else if (type == 'U' && size == 4) s = scalar_type::uint32;
    else if (type == 'U' && size == 8) s = scalar_type::uint64;
    else return false;
    return true;
}

}  // namespace

void read_pcd(byte_source& in, point_file& out)
{
    line_reader lines(in);
    std::string_view line;
    std::vector<std::string_view> words;
    std::vector<pcd_field> fields;
    bool have_fields = false, have_size = false, have_type = false;
    // -1 means the line was not given. parse_count yields no negative, so a declared 0 stays
    // distinct from a missing line.
    std::int64_t width = -1, height = -1, points = -1;
    std::int64_t points_line = 0;
    std::string_view encoding;
    // One line of whole numbers after its keyword, as many as fields.
    const auto per_field = [&](const char* key, std::int64_t pcd_field::*member) {
        if (!have_fields) fail(point_file_fault::malformed, lines.line(), -1, "%s before FIELDS.", key);
        if (words.size() - 1 != fields.size()) {
            fail(point_file_fault::malformed, lines.line(), -1, "%s lists %zu values for %zu fields.", key,
                 words.size() - 1, fields.size());
        }
        for (std::size_t k = 0; k < fields.size(); ++k) {
            // Zero is refused here, unlike in one_count, so each field takes at least one byte and
            // one column.
            if (!parse_count(words[k + 1], fields[k].*member) || fields[k].*member < 1) {
                fail(point_file_fault::bad_number, lines.line(), -1, "%s values must be positive whole numbers, not '%s'.",
                     key, shown(words[k + 1]).text);
            }
        }
    };
    const auto one_count = [&](const char* key, std::int64_t& value) {
        if (words.size() != 2 || !parse_count(words[1], value)) {
            fail(point_file_fault::bad_number, lines.line(), -1, "expected '%s' and a whole number.", key);
        }
    };
    for (;;) {
        if (!lines.next(line)) fail(point_file_fault::truncated, lines.line(), -1, "the header ends without a DATA line.");
        split_blanks(before_comment(line), words);
        if (words.empty()) continue;
        const std::string_view key = words[0];
        if (key == "VERSION") {
            if (words.size() != 2 || (words[1] != "0.7" && words[1] != ".7")) {
                fail(point_file_fault::unsupported, lines.line(), -1, "PCD version '%s' (0.7 is read).",
                     words.size() > 1 ? shown(words[1]).text : "");
            }
        } else if (key == "FIELDS") {
            // The per-field lines are matched to fields by position, so the list must be fixed
            // once and before them; the other header lines may come in any order ahead of DATA.
            if (have_fields) fail(point_file_fault::malformed, lines.line(), -1, "a second FIELDS line.");
            fields.resize(words.size() - 1);
            // The names are copied because the words are views that end with the next line read,
            // while fields lives through the whole read.
            for (std::size_t k = 0; k < fields.size(); ++k) fields[k].name = std::string(words[k + 1]);
            have_fields = true;
        } else if (key == "SIZE") {
            per_field("SIZE", &pcd_field::size);
            have_size = true;
        } else if (key == "TYPE") {
            if (!have_fields) fail(point_file_fault::malformed, lines.line(), -1, "TYPE before FIELDS.");
            if (words.size() - 1 != fields.size()) {
                fail(point_file_fault::malformed, lines.line(), -1, "TYPE lists %zu values for %zu fields.",
                     words.size() - 1, fields.size());
            }
            for (std::size_t k = 0; k < fields.size(); ++k) {
                const std::string_view t = words[k + 1];
                if (t != "F" && t != "I" && t != "U") {
                    fail(point_file_fault::malformed, lines.line(), -1, "unknown TYPE '%s' (F, I or U).", shown(t).text);
                }
                fields[k].type = t[0];
            }
            have_type = true;
        } else if (key == "COUNT") {
            per_field("COUNT", &pcd_field::count);
        } else if (key == "WIDTH") {
            one_count("WIDTH", width);
        } else if (key == "HEIGHT") {
            one_count("HEIGHT", height);
        } else if (key == "POINTS") {
            one_count("POINTS", points);
            points_line = lines.line();
        } else if (key == "VIEWPOINT") {
            if (words.size() != 8) fail(point_file_fault::malformed, lines.line(), -1, "VIEWPOINT holds 7 numbers.");
        } else if (key == "DATA") {
            if (words.size() != 2) fail(point_file_fault::malformed, lines.line(), -1, "expected 'DATA ascii' or 'DATA binary'.");
            // This view lasts only until the next read of the source, so every use of encoding
            // must come before the first data line is read; the ascii flag below carries the
            // choice onward.
            encoding = words[1];
            break;
        } else {
            fail(point_file_fault::malformed, lines.line(), -1, "unknown header line '%s'.", shown(key).text);
        }
    }
    const std::int64_t data_line = lines.line();
    if (encoding == "binary_compressed") {
        fail(point_file_fault::unsupported, data_line, -1,
             "DATA binary_compressed is not read; save the cloud as ascii or binary.");
    }
    if (encoding != "ascii" && encoding != "binary") {
        fail(point_file_fault::malformed, data_line, -1, "unknown DATA '%s' (ascii or binary).", shown(encoding).text);
    }
    // COUNT may be left out, as each field starts with a count of 1. SIZE and TYPE must be given
    // although the struct has values for them too.
    if (!have_fields || !have_size || !have_type) {
        fail(point_file_fault::malformed, data_line, -1, "the header lacks FIELDS, SIZE or TYPE.");
    }
    if (points < 0) {
        if (width < 0 || height < 0) fail(point_file_fault::malformed, data_line, -1, "the header gives neither POINTS nor WIDTH and HEIGHT.");
        // Dividing tests the product without overflowing: width * height fits exactly when height
        // is at most INT64_MAX / width. A width of 0 skips the division.
        if (width != 0 && height > INT64_MAX / width) fail(point_file_fault::malformed, data_line, -1, "WIDTH times HEIGHT is too large.");
        points = width * height;
        points_line = data_line;
    } else if (width >= 0 && height >= 0 && (width == 0 ? 0 : (height > INT64_MAX / width ? -1 : width * height)) != points) {
        fail(point_file_fault::malformed, points_line, -1, "POINTS is not WIDTH times HEIGHT.");
    }

    // The fields' places, and which of them the reader takes.
    static const char* const names[] = {"x", "y", "z", "normal_x", "normal_y", "normal_z"};
    int found[6] = {};
    std::uint64_t record = 0;
    std::size_t columns = 0;
    for (pcd_field& f : fields) {
        if (!scalar_of(f.type, f.size, f.scalar)) {
            fail(point_file_fault::malformed, data_line, -1, "field %s: TYPE %c of SIZE %lld.", shown(f.name).text, f.type,
                 static_cast<long long>(f.size));
        }
        // Sizes are at most 8, counts bounded by the record's room below.
        if (f.count > (INT64_MAX / 16) || record > UINT64_MAX / 2 - static_cast<std::uint64_t>(f.count * f.size)) {
            fail(point_file_fault::truncated, data_line, -1, "field %s: COUNT %lld is more than the data can hold.",
                 shown(f.name).text, static_cast<long long>(f.count));
        }
        // Each place is the sum of the fields before it. For x y z d with SIZE 4 and COUNT 1 1 1
        // 33, d gets offset 12 and column 3, and the totals end at record 144 and columns 36.
        f.offset = static_cast<std::size_t>(record);
        f.column = columns;
        record += static_cast<std::uint64_t>(f.count * f.size);
        columns += static_cast<std::size_t>(f.count);
        for (int r = 0; r < 6; ++r) {
            if (f.name != names[r]) continue;
            // A name the reader knows must hold one value and appear once, since each role fills a
            // single slot per point. This holds for the normals even when their set turns out
            // incomplete.
            if (f.count != 1) fail(point_file_fault::malformed, data_line, -1, "field %s has COUNT %lld, not 1.", names[r], static_cast<long long>(f.count));
            if (found[r]++ > 0) fail(point_file_fault::malformed, data_line, -1, "two fields %s.", names[r]);
            f.role = r;
        }
    }
    if (!found[0] || !found[1] || !found[2]) fail(point_file_fault::malformed, data_line, -1, "the fields hold no x, y and z.");
    const bool normals = found[3] && found[4] && found[5];
    // With one or two normal fields out.normals stays empty, so their roles are cleared; otherwise
    // store would write into a vector with no room.
    if (!normals) {
        for (pcd_field& f : fields)
            if (f.role >= 3) f.role = -1;
    }

    // The points against the bytes left, before anything is allocated.
    const bool ascii = encoding == "ascii";
    const std::uint64_t left = lines.remaining();
    // An ascii value takes a character and a separator at least, and the last line may lack its
    // end, hence left + 1. Two points of three columns need 12: "1 2 3", a line end and "4 5 6"
    // are 11 bytes, plus 1. x, y and z are present by now, so least is above zero and the division
    // in the message is sound.
    const std::uint64_t least = ascii ? 2 * static_cast<std::uint64_t>(columns) : record;
    if (!fits(static_cast<std::uint64_t>(points), least, ascii ? left + 1 : left)) {
        fail(point_file_fault::truncated, points_line, -1, "the header declares %lld points, but the %llu bytes of data hold at most %llu.",
             static_cast<long long>(points), static_cast<unsigned long long>(left),
             static_cast<unsigned long long>((ascii ? left + 1 : left) / least));
    }
    const std::size_t n = static_cast<std::size_t>(points);
    out.points.assign(3 * n, 0.0);
    if (normals) out.normals.assign(3 * n, 0.0);
    // Expects a role of 0 to 5; callers pass over fields whose role is -1.
    const auto store = [&](const pcd_field& f, std::size_t point, double v) {
        if (f.role < 3) {
            out.points[3 * point + static_cast<std::size_t>(f.role)] = v;
        } else {
            out.normals[3 * point + static_cast<std::size_t>(f.role - 3)] = v;
        }
    };
    if (!ascii) {
        const std::size_t bytes = static_cast<std::size_t>(record);
        for (std::size_t p = 0; p < n; ++p) {
            // The whole record is asked for before the pointer is taken, as every offset is
            // relative to its first byte. Skipping the full record afterwards also steps over the
            // fields that are not read.
            in.want(bytes);
            const unsigned char* at = in.here();
            for (const pcd_field& f : fields) {
                if (f.role >= 0) store(f, p, read_scalar(at + f.offset, f.scalar, false));
            }
            in.skip(bytes);
        }
        return;
    }
    for (std::size_t p = 0; p < n; ++p) {
        do {
            if (!lines.next(line)) {
                fail(point_file_fault::truncated, lines.line(), -1, "the data end after %zu of %zu points.", p, n);
            }
            // Blank lines are passed over, but '#' is not cut off here as it is in the header, so
            // it would count as part of a value.
            split_blanks(line, words);
        } while (words.empty());
        // Values of unread fields count too. The exact match keeps words[f.column] in range below.
        if (words.size() != columns) {
            fail(point_file_fault::malformed, lines.line(), -1, "a point of %zu values, where the fields hold %zu.",
                 words.size(), columns);
        }
        for (const pcd_field& f : fields) {
            if (f.role < 0) continue;
            double v = 0;
            // Only fields with a role are parsed, so the others may hold any text. A nan is
            // accepted and stored, which leaves missing points in the cloud for
            // remove_non_finite_points.
            if (!parse_double(words[f.column], v)) {
                fail(point_file_fault::bad_number, lines.line(), -1, "'%s' is not a number (field %s).",
                     shown(words[f.column]).text, f.name.c_str());
            }
            store(f, p, v);
        }
    }
}

}  // namespace point_files
