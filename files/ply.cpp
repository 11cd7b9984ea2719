// PLY: a text header of elements and their properties, then the data in
// ascii or in binary of either byte order. The vertex element gives x, y,
// z (and nx, ny, nz when all three are there), the face element its
// vertex_indices (or vertex_index) list; every other element and property,
// lists among them, is read past.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_scan.h"

namespace point_files {
namespace {

// Reads a PLY buffer in two stages: read_header turns the text header into a list of elements and
// properties and marks with roles what is wanted, then read_ascii or read_binary walks the data in
// that same order. In between, check_counts compares the declared counts with the bytes present,
// and reserve sizes the point and normal arrays, which the walkers fill by index. Unwanted values
// must still be walked, since the place of each value depends on the lengths of those before it.
// Faces go through add_fan, which is given the vertex count from the header, so the face element
// may come before the vertex element.
enum class ply_encoding { ascii, little, big };

// One property line. For a list, count_type is the type of its length and type that of its values;
// for a scalar only type has meaning.
struct ply_property {
    std::string name;
    bool is_list = false;
    scalar_type count_type = scalar_type::uint8;
    scalar_type type = scalar_type::float32;
    // What it holds for the reader: -1 nothing, 0..2 x y z, 3..5 nx ny nz,
    // 6 the face's vertex indices.
    int role = -1;
};

struct ply_element {
    std::string name;
    std::int64_t count = 0;
    // The header line that declared the element, kept so that checks made after the header can
    // still point at it.
    std::int64_t line = 0;
    std::vector<ply_property> properties;
};

// Accepts both spellings of each type, such as uchar and uint8. An unknown name gives false and
// leaves type as it was. There are no 64-bit integers among them, so list lengths and indices have
// at most 32 bits in binary data.
bool ply_type(std::string_view name, scalar_type& type)
{
    static const struct {
        const char* name;
        scalar_type type;
    } types[] = {{"char", scalar_type::int8},     {"int8", scalar_type::int8},       {"uchar", scalar_type::uint8},
                 {"uint8", scalar_type::uint8},   {"short", scalar_type::int16},     {"int16", scalar_type::int16},
                 {"ushort", scalar_type::uint16}, {"uint16", scalar_type::uint16},   {"int", scalar_type::int32},
                 {"int32", scalar_type::int32},   {"uint", scalar_type::uint32},     {"uint32", scalar_type::uint32},
                 {"float", scalar_type::float32}, {"float32", scalar_type::float32}, {"double", scalar_type::float64},
                 {"float64", scalar_type::float64}};
    for (const auto& t : types) {
        if (name == t.name) {
            type = t.type;
            return true;
        }
    }
    return false;
}

// What the header says, plus the choices made from it. vertex and face are indices into elements,
// not pointers, so they stay valid when the header is returned or copied.
struct ply_header {
    ply_encoding encoding = ply_encoding::ascii;
    std::vector<ply_element> elements;
    std::size_t data_start = 0;
    std::int64_t data_line = 0;  // the header's last line
    int vertex = -1;             // the vertex element, or -1
    int face = -1;
    bool normals = false;
};

// Works in two passes: the loop records elements and properties as declared, and once end_header
// is reached the second part gives roles to those of the vertex and face elements. The roles have
// to wait, because whether the normals are complete is known only when all properties have been
// seen.
ply_header read_header(const unsigned char* data, std::size_t size)
{
    ply_header h;
    line_reader lines(data, size);
    std::string_view line;
    std::vector<std::string_view> words;
    // The whole line is compared, not its first token, so a blank after "ply" is already a fault;
    // empty data fail here as well.
    if (!lines.next(line) || line != "ply") {
        fail(point_file_fault::malformed, 1, -1, "a PLY file begins with the line 'ply'.");
    }
    bool format_seen = false;
    for (;;) {
        if (!lines.next(line)) {
            fail(point_file_fault::truncated, lines.line(), -1, "the header ends without 'end_header'.");
        }
        const std::int64_t at = lines.line();
        split_blanks(line, words);
        if (words.empty()) continue;
        const std::string_view key = words[0];
        // Skipped before any word count is checked, since the rest of such a line is free text.
        if (key == "comment" || key == "obj_info") continue;
        if (key == "end_header") break;
        if (key == "format") {
            if (words.size() != 3) fail(point_file_fault::malformed, at, -1, "expected 'format ENCODING 1.0'.");
            if (words[1] == "ascii") {
                h.encoding = ply_encoding::ascii;
            } else if (words[1] == "binary_little_endian") {
                h.encoding = ply_encoding::little;
            } else if (words[1] == "binary_big_endian") {
                h.encoding = ply_encoding::big;
            } else {
                fail(point_file_fault::unsupported, at, -1,
                     "unknown encoding '%s' (ascii, binary_little_endian or binary_big_endian).", shown(words[1]).text);
            }
            if (words[2] != "1.0") {
                fail(point_file_fault::unsupported, at, -1, "PLY version '%s' (1.0 is read).", shown(words[2]).text);
            }
            format_seen = true;
        } else if (key == "element") {
            if (words.size() != 3) fail(point_file_fault::malformed, at, -1, "expected 'element NAME COUNT'.");
            ply_element e;
            e.name = std::string(words[1]);
            e.line = at;
            if (!parse_count(words[2], e.count)) {
                fail(point_file_fault::bad_number, at, -1, "the count of element %s must be a whole number, not '%s'.",
                     shown(words[1]).text, shown(words[2]).text);
            }
            // Names must be unique because h.vertex and h.face can each hold one element only.
            for (const ply_element& other : h.elements) {
                if (other.name == e.name) {
                    fail(point_file_fault::malformed, at, -1, "a second element named %s.", shown(words[1]).text);
                }
            }
            h.elements.push_back(std::move(e));
        } else if (key == "property") {
            // A property belongs to the element declared last, so there must be one by now.
            if (h.elements.empty()) fail(point_file_fault::malformed, at, -1, "a property before any element.");
            ply_property p;
            if (words.size() == 5 && words[1] == "list") {
                p.is_list = true;
                if (!ply_type(words[2], p.count_type) || !ply_type(words[3], p.type)) {
                    fail(point_file_fault::malformed, at, -1, "unknown type in 'property list %s %s'.",
                         shown(words[2]).text, shown(words[3]).text);
                }
                // A length has to be exact to find where the list ends, so floating types are
                // refused here and read_binary can pass count_type to read_integer.
                if (p.count_type == scalar_type::float32 || p.count_type == scalar_type::float64) {
                    fail(point_file_fault::malformed, at, -1, "a list's count must have an integer type.");
                }
                p.name = std::string(words[4]);
            } else if (words.size() == 3 && words[1] != "list") {
                if (!ply_type(words[1], p.type)) {
                    fail(point_file_fault::malformed, at, -1, "unknown property type '%s'.", shown(words[1]).text);
                }
                p.name = std::string(words[2]);
            } else {
                fail(point_file_fault::malformed, at, -1,
                     "expected 'property TYPE NAME' or 'property list COUNT_TYPE TYPE NAME'.");
            }
            h.elements.back().properties.push_back(std::move(p));
        } else {
            fail(point_file_fault::malformed, at, -1, "unknown header line '%s'.", shown(key).text);
        }
    }
    if (!format_seen) fail(point_file_fault::malformed, lines.line(), -1, "the header has no format line.");
    // Both walkers start from this position, just after the end_header line. It is taken before
    // anything else moves the reader.
    h.data_start = lines.position();
    h.data_line = lines.line();

    // What the reader takes from the vertex and face elements.
    for (std::size_t e = 0; e < h.elements.size(); ++e) {
        ply_element& el = h.elements[e];
        if (el.name == "vertex") {
            h.vertex = static_cast<int>(e);
            static const char* const names[] = {"x", "y", "z", "nx", "ny", "nz"};
            int found[6] = {};
            for (ply_property& p : el.properties) {
                // Names are looked up only inside the vertex element, so an x in another element
                // gets no role. Properties with other names keep -1.
                for (int r = 0; r < 6; ++r) {
                    if (p.name != names[r]) continue;
                    if (p.is_list) fail(point_file_fault::malformed, el.line, -1, "vertex property %s is a list.", names[r]);
                    // Two properties of one role would overwrite each other in the same slot.
                    if (found[r]++ > 0) fail(point_file_fault::malformed, el.line, -1, "two vertex properties %s.", names[r]);
                    p.role = r;
                }
            }
            // Applies only when there is a vertex element; a header without one passes and leaves
            // the points empty.
            if (!found[0] || !found[1] || !found[2]) {
                fail(point_file_fault::malformed, el.line, -1, "the vertex element has no x, y and z properties.");
            }
            h.normals = found[3] && found[4] && found[5];
            // With one or two of nx, ny and nz the normals are dropped as a whole. The roles must
            // go too, because reserve then leaves out.normals empty and a role of 3 or more would
            // write into it.
            if (!h.normals) {
                for (ply_property& p : el.properties)
                    if (p.role >= 3) p.role = -1;
            }
        } else if (el.name == "face") {
            h.face = static_cast<int>(e);
            int found = 0;
            for (ply_property& p : el.properties) {
                // Either name is taken, but not both at once. A face element with neither raises
                // no fault; its items are walked and give no faces.
                if (p.name != "vertex_indices" && p.name != "vertex_index") continue;
                if (!p.is_list) fail(point_file_fault::malformed, el.line, -1, "face property %s is not a list.", p.name.c_str());
                if (p.type == scalar_type::float32 || p.type == scalar_type::float64) {
                    fail(point_file_fault::malformed, el.line, -1, "face vertex indices must have an integer type.");
                }
                if (found++ > 0) fail(point_file_fault::malformed, el.line, -1, "two lists of face vertex indices.");
                p.role = 6;
            }
        }
    }
    return h;
}

// The fewest bytes an item of e can take: binary, its scalars and lists'
// counts; ascii, one character and one blank per value.
std::uint64_t least_item_bytes(const ply_element& e, ply_encoding encoding)
{
    // A vertex of three floats takes at least 12 bytes in binary and 6 in ascii. A face with one
    // list of uchar and int takes at least 1 and 2, as the list may be empty. An element without
    // properties gives 0.
    std::uint64_t bytes = 0;
    for (const ply_property& p : e.properties) {
        if (encoding == ply_encoding::ascii) {
            bytes += 2;
        } else {
            bytes += static_cast<std::uint64_t>(scalar_size(p.is_list ? p.count_type : p.type));
        }
    }
    return bytes;
}

// The counts of the header against the bytes after it, before anything is allocated.
void check_counts(const ply_header& h, std::size_t size)
{
    const std::uint64_t left = size - h.data_start;
    // ascii: the last value needs no blank after it.
    std::uint64_t room = h.encoding == ply_encoding::ascii ? left + 1 : left;
    // The elements share one room, which shrinks as each takes its least. With 100 bytes of binary
    // data, 5 vertices of 12 bytes leave 40 for what follows, so 41 faces of at least 1 byte are
    // refused.
    for (const ply_element& e : h.elements) {
        const std::uint64_t least = least_item_bytes(e, h.encoding);
        const std::uint64_t count = static_cast<std::uint64_t>(e.count);
        if (!fits(count, least, room)) {
            fail(point_file_fault::truncated, e.line, -1,
                 "element %s declares %lld items, but the %llu bytes of data hold at most %llu.", shown(e.name).text,
                 static_cast<long long>(e.count), static_cast<unsigned long long>(left),
                 static_cast<unsigned long long>(room / least));
        }
        // Cannot wrap below 0, since fits has just shown that count * least is no more than room.
        room -= count * least;
    }
}

// Call it after check_counts. Points and normals get their full size, as the walkers write them by
// index; faces only get capacity, for one triangle per face, and grow beyond that when polygons
// have more corners.
void reserve(const ply_header& h, point_file& out)
{
    if (h.vertex >= 0) {
        const std::size_t n = static_cast<std::size_t>(h.elements[h.vertex].count);
        out.points.assign(3 * n, 0.0);
        if (h.normals) out.normals.assign(3 * n, 0.0);
    }
    if (h.face >= 0) out.faces.reserve(3 * static_cast<std::size_t>(h.elements[h.face].count));
}

// Without a vertex element the count is 0, so no face index can be in range.
std::int64_t vertex_count(const ply_header& h) { return h.vertex >= 0 ? h.elements[h.vertex].count : 0; }

// Items of scalars alone have one size: their values are read at fixed
// offsets, only those the reader takes. False (nothing read) for an
// element with a list; a fault when its items run past the data.
bool fixed_items(const unsigned char* data, std::size_t size, const ply_element& el, bool is_vertex, bool big,
                 std::size_t& pos, point_file& out)
{
    // The size of one item. A list found on the way returns before pos or out is touched, so the
    // caller can walk the element item by item from the same place.
    std::size_t record = 0;
    for (const ply_property& p : el.properties) {
        if (p.is_list) return false;
        record += static_cast<std::size_t>(scalar_size(p.type));
    }
    const std::uint64_t count = static_cast<std::uint64_t>(el.count);
    // check_counts assumed empty lists, so an earlier element with long lists may have used up the
    // bytes this one was promised; the test is repeated with the real position. The fault points
    // at the first item that is cut off: with pos 100, size 130 and records of 12 bytes, two items
    // are whole, and item 2 (counted from 0) is reported at offset 124.
    if (!fits(count, record, size - pos)) {
        fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(pos + (size - pos) / record * record),
             "the data end inside item %llu of element %s.", static_cast<unsigned long long>((size - pos) / record),
             shown(el.name).text);
    }
    if (is_vertex) {
        std::size_t offset = 0;
        // Goes property by property, not item by item: each wanted one is read down all items in
        // steps of record, and the others only add to offset. ny has role 4, so it fills column 1
        // of the normals.
        for (const ply_property& p : el.properties) {
            if (p.role >= 0) {
                std::vector<double>& to = p.role < 3 ? out.points : out.normals;
                const std::size_t column = static_cast<std::size_t>(p.role % 3);
                const unsigned char* at = data + pos + offset;
                for (std::size_t item = 0; item < count; ++item, at += record) {
                    to[3 * item + column] = read_scalar(at, p.type, big);
                }
            }
            offset += static_cast<std::size_t>(scalar_size(p.type));
        }
    }
    // Moves past the items also when nothing was taken from them, so the next element starts at
    // the right byte.
    pos += static_cast<std::size_t>(count) * record;
    return true;
}

// Takes the elements in header order with one running position. Those of scalars alone are handled
// by fixed_items; one with a list is walked value by value, since its items differ in length. pos
// never passes size, because each step is checked against the bytes left first, and so size - pos
// cannot wrap.
void read_binary(const unsigned char* data, std::size_t size, const ply_header& h, point_file& out)
{
    const bool big = h.encoding == ply_encoding::big;
    const std::int64_t vertices = vertex_count(h);
    std::size_t pos = h.data_start;
    std::vector<std::int64_t> polygon;
    for (std::size_t e = 0; e < h.elements.size(); ++e) {
        const ply_element& el = h.elements[e];
        const bool is_vertex = static_cast<int>(e) == h.vertex;
        if (el.properties.empty()) continue;  // items of no bytes
        if (fixed_items(data, size, el, is_vertex, big, pos, out)) continue;
        for (std::int64_t item = 0; item < el.count; ++item) {
            for (const ply_property& p : el.properties) {
                // Where the property begins. For a list, pos soon moves past the length, and later
                // faults still have to name the start.
                const std::size_t offset = pos;
                if (!p.is_list) {
                    const std::size_t n = static_cast<std::size_t>(scalar_size(p.type));
                    if (size - pos < n) {
                        fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(pos),
                             "the data end inside item %lld of element %s.", static_cast<long long>(item),
                             shown(el.name).text);
                    }
                    // Reached when the vertex element itself has a list property, which makes
                    // fixed_items decline it.
                    if (is_vertex && p.role >= 0) {
                        const double v = read_scalar(data + pos, p.type, big);
                        if (p.role < 3) {
                            out.points[3 * static_cast<std::size_t>(item) + static_cast<std::size_t>(p.role)] = v;
                        } else {
                            out.normals[3 * static_cast<std::size_t>(item) + static_cast<std::size_t>(p.role - 3)] = v;
                        }
                    }
                    pos += n;
                    continue;
                }
                const std::size_t cn = static_cast<std::size_t>(scalar_size(p.count_type));
                if (size - pos < cn) {
                    fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(pos),
                         "the data end inside item %lld of element %s.", static_cast<long long>(item),
                         shown(el.name).text);
                }
                std::int64_t k = 0;
                // A signed count type can hold a negative length: the byte 0xFF is 255 as uchar
                // but -1 as char, and the latter is a fault.
                if (!read_integer(data + pos, p.count_type, big, k) || k < 0) {
                    fail(point_file_fault::malformed, 0, static_cast<std::int64_t>(pos),
                         "list %s of item %lld of element %s has a negative length.", shown(p.name).text,
                         static_cast<long long>(item), shown(el.name).text);
                }
                pos += cn;
                const std::size_t vn = static_cast<std::size_t>(scalar_size(p.type));
                // Covers all values of the list at once, before polygon is resized, so a false
                // length cannot cause a huge allocation and the loop below needs no tests. With 10
                // bytes left and values of 4 bytes, a length of 3 is refused, as only 2 fit.
                if (!fits(static_cast<std::uint64_t>(k), vn, size - pos)) {
                    fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(offset),
                         "list %s of item %lld of element %s holds %lld values, beyond the end of the data.",
                         shown(p.name).text, static_cast<long long>(item), shown(el.name).text,
                         static_cast<long long>(k));
                }
                if (p.role == 6) {
                    polygon.resize(static_cast<std::size_t>(k));
                    for (std::int64_t i = 0; i < k; ++i) {
                        if (!read_integer(data + pos + static_cast<std::size_t>(i) * vn, p.type, big,
                                          polygon[static_cast<std::size_t>(i)])) {
                            // -1 is no vertex's index, so an index that could not be read is left
                            // to the range check of add_fan.
                            polygon[static_cast<std::size_t>(i)] = -1;
                        }
                    }
                    add_fan(polygon.data(), k, vertices, out.faces, 0, static_cast<std::int64_t>(offset));
                }
                // Done for unwanted lists too; their values are never read, only stepped over.
                pos += static_cast<std::size_t>(k) * vn;
            }
        }
    }
}

// Follows the same walk as read_binary, but by tokens, so line breaks carry no meaning and an item
// may spread over several lines or share one.
void read_ascii(const unsigned char* data, std::size_t size, const ply_header& h, point_file& out)
{
    // The data begin on the line after end_header.
    token_reader tokens(data, size, h.data_start, h.data_line + 1);
    const std::int64_t vertices = vertex_count(h);
    std::vector<std::int64_t> polygon;
    std::string_view token;
    // Replaces the shared token, which bad and the messages below then quote. It returns only with
    // a token in hand; the end of the data is a fault.
    const auto next = [&](const ply_element& el, std::int64_t item) {
        if (!tokens.next(token)) {
            fail(point_file_fault::truncated, tokens.line(), -1, "the data end inside item %lld of element %s.",
                 static_cast<long long>(item), shown(el.name).text);
        }
    };
    // Does not come back, since fail throws, so the code after a call to it may use v.
    const auto bad = [&](const ply_element& el, const ply_property& p, std::int64_t item) {
        fail(point_file_fault::bad_number, tokens.line(), -1, "'%s' is not a number (%s of item %lld of element %s).",
             shown(token).text, shown(p.name).text, static_cast<long long>(item), shown(el.name).text);
    };
    for (std::size_t e = 0; e < h.elements.size(); ++e) {
        const ply_element& el = h.elements[e];
        const bool is_vertex = static_cast<int>(e) == h.vertex;
        // Needed for speed as well: such an element passes check_counts with any count, and the
        // loop would run through all of it without reading a token.
        if (el.properties.empty()) continue;  // items of no bytes
        for (std::int64_t item = 0; item < el.count; ++item) {
            for (const ply_property& p : el.properties) {
                next(el, item);
                double v = 0;
                if (!p.is_list) {
                    // Unwanted values are parsed too, so a word that is no number is a fault in
                    // any property.
                    if (!parse_double(token, v)) bad(el, p, item);
                    if (is_vertex && p.role >= 0) {
                        if (p.role < 3) {
                            out.points[3 * static_cast<std::size_t>(item) + static_cast<std::size_t>(p.role)] = v;
                        } else {
                            out.normals[3 * static_cast<std::size_t>(item) + static_cast<std::size_t>(p.role - 3)] = v;
                        }
                    }
                    continue;
                }
                std::int64_t k = 0;
                if (!parse_count(token, k)) {
                    fail(point_file_fault::bad_number, tokens.line(), -1,
                         "the length of list %s of item %lld of element %s must be a whole number, not '%s'.",
                         shown(p.name).text, static_cast<long long>(item), shown(el.name).text, shown(token).text);
                }
                // Each value takes two bytes at least: no longer list fits.
                if (!fits(static_cast<std::uint64_t>(k), 2, tokens.remaining() + 1)) {
                    fail(point_file_fault::truncated, tokens.line(), -1,
                         "list %s of item %lld of element %s holds %lld values, beyond the end of the data.",
                         shown(p.name).text, static_cast<long long>(item), shown(el.name).text,
                         static_cast<long long>(k));
                }
                // Kept because the values may run on to later lines; a fault from add_fan then
                // names the line where the list begins.
                const std::int64_t line = tokens.line();
                if (p.role == 6) polygon.resize(static_cast<std::size_t>(k));
                for (std::int64_t i = 0; i < k; ++i) {
                    next(el, item);
                    if (p.role != 6) {
                        if (!parse_double(token, v)) bad(el, p, item);
                        continue;
                    }
                    if (!parse_double(token, v)) bad(el, p, item);
                    // Indices are read as doubles, so 3.0 or 3e0 counts as 3 while 2.5 is refused.
                    // The bounds lie inside the range of std::int64_t, which makes the cast below
                    // well defined, and nan fails the comparisons. A negative whole number passes
                    // here and is left to add_fan.
                    if (!(v > -9e18 && v < 9e18 && v == std::floor(v))) {
                        fail(point_file_fault::bad_number, tokens.line(), -1,
                             "face vertex index '%s' is not a whole number.", shown(token).text);
                    }
                    polygon[static_cast<std::size_t>(i)] = static_cast<std::int64_t>(v);
                }
                if (p.role == 6) add_fan(polygon.data(), k, vertices, out.faces, line, -1);
            }
        }
    }
}

}  // namespace

// The order matters: check_counts must come before reserve, which allocates by the declared
// counts, and reserve before the walkers, which write points and normals by index.
void read_ply(const unsigned char* data, std::size_t size, point_file& out)
{
    const ply_header h = read_header(data, size);
    check_counts(h, size);
    reserve(h, out);
    if (h.encoding == ply_encoding::ascii) {
        read_ascii(data, size, h, out);
    } else {
        read_binary(data, size, h, out);
    }
}

}  // namespace point_files
