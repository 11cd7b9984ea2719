// PLY: a text header of elements and their properties, then the data in
// ascii or in binary of either byte order. The vertex element gives x, y,
// z (and nx, ny, nz when all three are there), the face element its
// vertex_indices (or vertex_index) list; every other element and property,
// lists among them, is read past.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_scan.h"

namespace point_files {
namespace {

// Reads a PLY source into the point and face arrays in stages that must keep their order. The
// header is parsed into a list of elements whose properties carry a role, the declared counts are
// checked against the bytes that follow, the arrays are sized, and then one of two body readers
// walks the elements in file order. Roles link the stages: the body readers never look at property
// names for meaning, only at the role the header pass gave. Vertex values are written by index
// into arrays already sized, while faces go through a fan builder that appends triangles. Faults
// leave through fail at whatever stage finds them.
enum class ply_encoding { ascii, little, big };

// One declared property. For a list, type is that of its values and count_type that of the length
// before them; for a scalar count_type is not used.
struct ply_property {
    std::string name;
    bool is_list = false;
    scalar_type count_type = scalar_type::uint8;
    scalar_type type = scalar_type::float32;
    // What it holds for the reader: -1 nothing, 0..2 x y z, 3..5 nx ny nz,
    // 6 the face's vertex indices.
    int role = -1;
};

// One declared element with its properties in file order, which is also the order of the values
// within each item. The line is kept so that faults found after the header was read can still name
// the declaration.
struct ply_element {
    std::string name;
    std::int64_t count = 0;
    std::int64_t line = 0;
    std::vector<ply_property> properties;
};

// Looks a type up under either of its two spellings, such as "uchar" and "uint8". The match is
// exact, case included, and type is left untouched when false is returned.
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

// The parsed header. vertex and face are indexes into elements, so elements must not be reordered
// or erased once they are set. normals is true only when nx, ny and nz are all declared.
struct ply_header {
    ply_encoding encoding = ply_encoding::ascii;
    std::vector<ply_element> elements;
    std::uint64_t data_start = 0;
    std::int64_t data_line = 0;  // the header's last line
    int vertex = -1;             // the vertex element, or -1
    int face = -1;
    bool normals = false;
};

// Works in two passes: the loop collects the declarations as they stand, and only after end_header
// are the vertex and face elements examined, since whether nx counts depends on ny and nz that may
// come later.
ply_header read_header(byte_source& in)
{
    ply_header h;
    line_reader lines(in);
    std::string_view line;
    std::vector<std::string_view> words;
    if (!lines.next(line) || line != "ply") {
        fail(point_file_fault::malformed, 1, -1, "a PLY file begins with the line 'ply'.");
    }
    bool format_seen = false;
    for (;;) {
        if (!lines.next(line)) {
            fail(point_file_fault::truncated, lines.line(), -1, "the header ends without 'end_header'.");
        }
        // Taken once per line, so that every fault below names the line being parsed.
        const std::int64_t at = lines.line();
        split_blanks(line, words);
        if (words.empty()) continue;
        const std::string_view key = words[0];
        // Checked before any count of words, as the text after these keys is free.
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
            // Names must be unique because the header keeps a single index for vertex and one for
            // face; the second pass would otherwise let a later element replace an earlier one.
            for (const ply_element& other : h.elements) {
                if (other.name == e.name) {
                    fail(point_file_fault::malformed, at, -1, "a second element named %s.", shown(words[1]).text);
                }
            }
            h.elements.push_back(std::move(e));
        } else if (key == "property") {
            // A property belongs to the element declared last, so one must exist before back() is
            // used below.
            if (h.elements.empty()) fail(point_file_fault::malformed, at, -1, "a property before any element.");
            ply_property p;
            // The number of words tells the two forms apart: "property list uchar int
            // vertex_indices" has five, "property float x" three. A three-word line with "list" as
            // its type falls through to the malformed case.
            if (words.size() == 5 && words[1] == "list") {
                p.is_list = true;
                if (!ply_type(words[2], p.count_type) || !ply_type(words[3], p.type)) {
                    fail(point_file_fault::malformed, at, -1, "unknown type in 'property list %s %s'.",
                         shown(words[2]).text, shown(words[3]).text);
                }
                // A length has to be a whole number. The values of the list may still be floating
                // here; only the face's index list is held to integers, further down.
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
    // Checked after the loop because the format line is accepted at any place in the header, not
    // just second.
    if (!format_seen) fail(point_file_fault::malformed, lines.line(), -1, "the header has no format line.");
    // Taken right after end_header has been read and before anything else is, so this is where the
    // data begin: the size checks count their bytes from here.
    h.data_start = lines.position();
    h.data_line = lines.line();

    // What the reader takes from the vertex and face elements.
    for (std::size_t e = 0; e < h.elements.size(); ++e) {
        ply_element& el = h.elements[e];
        if (el.name == "vertex") {
            h.vertex = static_cast<int>(e);
            static const char* const names[] = {"x", "y", "z", "nx", "ny", "nz"};
            int found[6] = {};
            // Roles are the positions in names, so "y" gets 1 and "ny" gets 4. A property matching
            // no name keeps -1 and is read past, whatever its type.
            for (ply_property& p : el.properties) {
                for (int r = 0; r < 6; ++r) {
                    if (p.name != names[r]) continue;
                    if (p.is_list) fail(point_file_fault::malformed, el.line, -1, "vertex property %s is a list.", names[r]);
                    // The count also catches a repeated name, where two columns would be written
                    // to the same place in the arrays.
                    if (found[r]++ > 0) fail(point_file_fault::malformed, el.line, -1, "two vertex properties %s.", names[r]);
                    p.role = r;
                }
            }
            if (!found[0] || !found[1] || !found[2]) {
                fail(point_file_fault::malformed, el.line, -1, "the vertex element has no x, y and z properties.");
            }
            h.normals = found[3] && found[4] && found[5];
            // With only some of nx, ny, nz, their roles are taken back. Without this store would
            // write into out.normals, which reserve leaves empty when normals is false.
            if (!h.normals) {
                for (ply_property& p : el.properties)
                    if (p.role >= 3) p.role = -1;
            }
        } else if (el.name == "face") {
            h.face = static_cast<int>(e);
            int found = 0;
            for (ply_property& p : el.properties) {
                // Both spellings mean the same list, so an element that has one of each is refused
                // by the count below just as two of the same name would be.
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
    // A list counts only its length, since it may be empty. Three float coordinates give 12 bytes
    // in binary and 6 in ascii; a face with a uchar length and int indices gives 1 and 2.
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

// The counts of the header against the bytes after it, before anything
// is allocated. Items of no properties take no bytes: any count of them
// fits, and they are read past without a step.
void check_counts(const ply_header& h, std::uint64_t size)
{
    const std::uint64_t left = size - h.data_start;
    // ascii: the last value needs no blank after it.
    std::uint64_t room = h.encoding == ply_encoding::ascii ? left + 1 : left;
    // Each element must fit in what the ones before it leave. With 100 binary bytes, 5 vertices of
    // 12 take 60, so faces with a one-byte length can number 40 at most.
    for (const ply_element& e : h.elements) {
        const std::uint64_t least = least_item_bytes(e, h.encoding);
        const std::uint64_t count = static_cast<std::uint64_t>(e.count);
        if (!fits(count, least, room)) {
            fail(point_file_fault::truncated, e.line, -1,
                 "element %s declares %lld items, but the %llu bytes of data hold at most %llu.", shown(e.name).text,
                 static_cast<long long>(e.count), static_cast<unsigned long long>(left),
                 static_cast<unsigned long long>(room / least));
        }
        // Cannot overflow or go below zero, because fits has just accepted this very product
        // against room.
        room -= count * least;
    }
}

// The vertex arrays, and room for the triangles of as many faces as the
// data can hold triangles: a face item that gives one takes its fewest
// bytes and three indices more. A face element without an index list
// gives none, whatever its count.
void reserve(const ply_header& h, std::uint64_t size, point_file& out)
{
    // The arrays get their full length here, not just capacity, since store writes by index. This
    // is why check_counts must come first: the count is by now bounded by the bytes of the file.
    if (h.vertex >= 0) {
        const std::size_t n = static_cast<std::size_t>(h.elements[h.vertex].count);
        out.points.assign(3 * n, 0.0);
        if (h.normals) out.normals.assign(3 * n, 0.0);
    }
    if (h.face < 0) return;
    const ply_element& face = h.elements[h.face];
    for (const ply_property& p : face.properties) {
        if (p.role != 6) continue;
        const std::uint64_t index_bytes =
            h.encoding == ply_encoding::ascii ? 2 : static_cast<std::uint64_t>(scalar_size(p.type));
        // The least a face that yields a triangle can take. With a uchar length and int indices
        // that is 1 + 12 = 13 bytes, so 130 bytes of data give room for 10 triangles, even if the
        // header declares 1000 faces.
        const std::uint64_t triangle_bytes = least_item_bytes(face, h.encoding) + 3 * index_bytes;
        const std::uint64_t room = size - h.data_start + 1;
        // An estimate, not a limit: a polygon of k indices gives k - 2 triangles, so larger
        // polygons can need more. The body readers call reserve_triangles again for each face.
        const std::uint64_t most = std::min<std::uint64_t>(static_cast<std::uint64_t>(face.count), room / triangle_bytes);
        out.faces.reserve(3 * static_cast<std::size_t>(most));
    }
}

// The declared count, known before the body is read, so that face indices can be checked even when
// the face element comes before the vertex element. It is 0 when there are no vertices.
std::int64_t vertex_count(const ply_header& h) { return h.vertex >= 0 ? h.elements[h.vertex].count : 0; }

// Stores value v of a vertex property of role 0..5 for vertex item.
void store(point_file& out, int role, std::int64_t item, double v)
{
    // Roles 0..2 and 3..5 are both turned into columns 0..2 by the remainder. Role 4 (ny) of item
    // 2 goes to normals[3 * 2 + 1], which is normals[7].
    std::vector<double>& to = role < 3 ? out.points : out.normals;
    to[3 * static_cast<std::size_t>(item) + static_cast<std::size_t>(role % 3)] = v;
}

// Items of scalars alone (record bytes each): the vertex element's values
// read from each record, only those the reader takes; other elements'
// records moved past at once. A fault when the items run past the data.
void fixed_items(byte_source& in, const ply_element& el, std::size_t record, bool is_vertex, bool big,
                 point_file& out)
{
    const std::uint64_t count = static_cast<std::uint64_t>(el.count);
    const std::uint64_t left = in.remaining();
    // record is above zero here, as elements without properties are passed over by the caller; the
    // divisions below depend on that. With 30 bytes left and records of 12, the fault names item
    // 2, the first incomplete one counting from 0, and its offset 24 bytes further on.
    if (!fits(count, record, left)) {
        fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(in.position() + left / record * record),
             "the data end inside item %llu of element %s.", static_cast<unsigned long long>(left / record),
             shown(el.name).text);
    }
    if (!is_vertex) {
        in.skip(count * record);
        return;
    }
    // Where one wanted value lies within a record, worked out once for the element instead of
    // again for each item.
    struct taken {
        std::size_t offset;
        scalar_type type;
        int role;
    };
    std::vector<taken> values;
    std::size_t offset = 0;
    for (const ply_property& p : el.properties) {
        if (p.role >= 0) values.push_back({offset, p.type, p.role});
        // Moves on for unwanted properties too, and without padding: float x, float y, uchar red,
        // float z lie at 0, 4, 8 and 9.
        offset += static_cast<std::size_t>(scalar_size(p.type));
    }
    for (std::uint64_t item = 0; item < count; ++item) {
        // The whole record is asked for before here is taken, so one pointer serves all its
        // values; it is not used after the skip.
        in.want(record);
        const unsigned char* at = in.here();
        for (const taken& t : values) store(out, t.role, static_cast<std::int64_t>(item), read_scalar(at + t.offset, t.type, big));
        in.skip(record);
    }
}

// Takes the elements in file order, as each one starts where the last ended. Elements of scalars
// alone go to fixed_items; one with a list has items of varying size and has to be walked property
// by property.
void read_binary(byte_source& in, const ply_header& h, point_file& out)
{
    const bool big = h.encoding == ply_encoding::big;
    const std::int64_t vertices = vertex_count(h);
    for (std::size_t e = 0; e < h.elements.size(); ++e) {
        const ply_element& el = h.elements[e];
        // Never true when there is no vertex element, since the index is then -1.
        const bool is_vertex = static_cast<int>(e) == h.vertex;
        if (el.properties.empty()) continue;  // items of no bytes
        std::size_t record = 0;
        bool lists = false;
        for (const ply_property& p : el.properties) {
            lists = lists || p.is_list;
            // Only meaningful when no property is a list; with one, the sum is dropped.
            record += static_cast<std::size_t>(scalar_size(p.type));
        }
        if (!lists) {
            fixed_items(in, el, record, is_vertex, big, out);
            continue;
        }
        for (std::int64_t item = 0; item < el.count; ++item) {
            for (const ply_property& p : el.properties) {
                // Kept before anything is consumed, so that a fault in a list points at its
                // length, not somewhere among its values.
                const std::uint64_t offset = in.position();
                if (!p.is_list) {
                    const std::size_t n = static_cast<std::size_t>(scalar_size(p.type));
                    if (in.remaining() < n) {
                        fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(offset),
                             "the data end inside item %lld of element %s.", static_cast<long long>(item),
                             shown(el.name).text);
                    }
                    in.want(n);
                    if (is_vertex && p.role >= 0) store(out, p.role, item, read_scalar(in.here(), p.type, big));
                    in.skip(n);
                    continue;
                }
                const std::size_t cn = static_cast<std::size_t>(scalar_size(p.count_type));
                if (in.remaining() < cn) {
                    fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(offset),
                         "the data end inside item %lld of element %s.", static_cast<long long>(item),
                         shown(el.name).text);
                }
                in.want(cn);
                std::int64_t k = 0;
                // A signed length type such as char can hold a negative value, which must be
                // refused before the casts to unsigned below turn it into a huge one.
                if (!read_integer(in.here(), p.count_type, big, k) || k < 0) {
                    fail(point_file_fault::malformed, 0, static_cast<std::int64_t>(offset),
                         "list %s of item %lld of element %s has a negative length.", shown(p.name).text,
                         static_cast<long long>(item), shown(el.name).text);
                }
                in.skip(cn);
                const std::size_t vn = static_cast<std::size_t>(scalar_size(p.type));
                // Has to come before reserve_triangles: a four-byte length can claim billions of
                // values, and only this check ties the memory asked for to the bytes there are.
                if (!fits(static_cast<std::uint64_t>(k), vn, in.remaining())) {
                    fail(point_file_fault::truncated, 0, static_cast<std::int64_t>(offset),
                         "list %s of item %lld of element %s holds %lld values, beyond the end of the data.",
                         shown(p.name).text, static_cast<long long>(item), shown(el.name).text,
                         static_cast<long long>(k));
                }
                if (p.role != 6) {
                    in.skip(static_cast<std::uint64_t>(k) * vn);
                    continue;
                }
                // Without the test, a list of 0 or 1 indices would make k - 2 negative and the
                // cast a huge number.
                reserve_triangles(out.faces, k > 2 ? static_cast<std::uint64_t>(k - 2) : 0);
                fan_builder fan(out.faces, vertices, 0, static_cast<std::int64_t>(offset));
                for (std::int64_t i = 0; i < k; ++i) {
                    in.want(vn);
                    std::int64_t index = -1;
                    // An index that cannot be read is passed on as -1, a number no vertex has.
                    if (!read_integer(in.here(), p.type, big, index)) index = -1;
                    fan.add(index);
                    in.skip(vn);
                }
                fan.finish();
            }
        }
    }
}

// Reads the same walk as read_binary, but word by word. Values that are not kept are still parsed,
// so a word that is no number is a fault even in a property the reader ignores.
void read_ascii(byte_source& in, const ply_header& h, point_file& out)
{
    // The data begin on the line after end_header.
    token_reader tokens(in, h.data_line + 1);
    const std::int64_t vertices = vertex_count(h);
    std::string_view token;
    // Leaves the word in the shared token, which bad quotes in its message; bad must therefore be
    // called before the next word is fetched.
    const auto next = [&](const ply_element& el, std::int64_t item) {
        if (!tokens.next(token)) {
            fail(point_file_fault::truncated, tokens.line(), -1, "the data end inside item %lld of element %s.",
                 static_cast<long long>(item), shown(el.name).text);
        }
    };
    const auto bad = [&](const ply_element& el, const ply_property& p, std::int64_t item) {
        fail(point_file_fault::bad_number, tokens.line(), -1, "'%s' is not a number (%s of item %lld of element %s).",
             shown(token).text, shown(p.name).text, static_cast<long long>(item), shown(el.name).text);
    };
    for (std::size_t e = 0; e < h.elements.size(); ++e) {
        const ply_element& el = h.elements[e];
        const bool is_vertex = static_cast<int>(e) == h.vertex;
        if (el.properties.empty()) continue;  // items of no bytes
        for (std::int64_t item = 0; item < el.count; ++item) {
            for (const ply_property& p : el.properties) {
                next(el, item);
                double v = 0;
                if (!p.is_list) {
                    if (!parse_double(token, v)) bad(el, p, item);
                    if (is_vertex && p.role >= 0) store(out, p.role, item, v);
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
                if (p.role != 6) {
                    // The values have no fixed width in text, so the list cannot be skipped in one
                    // step as in binary.
                    for (std::int64_t i = 0; i < k; ++i) {
                        next(el, item);
                        if (!parse_double(token, v)) bad(el, p, item);
                    }
                    continue;
                }
                reserve_triangles(out.faces, k > 2 ? static_cast<std::uint64_t>(k - 2) : 0);
                fan_builder fan(out.faces, vertices, tokens.line(), -1);
                for (std::int64_t i = 0; i < k; ++i) {
                    next(el, item);
                    if (!parse_double(token, v)) bad(el, p, item);
                    // Parsed as a double, so "3.0" is accepted as 3 and "3.5" refused. The bounds
                    // lie inside the range of a 64-bit integer, without which the cast below would
                    // be undefined; NaN fails every comparison and infinity the bounds.
                    if (!(v > -9e18 && v < 9e18 && v == std::floor(v))) {
                        fail(point_file_fault::bad_number, tokens.line(), -1,
                             "face vertex index '%s' is not a whole number.", shown(token).text);
                    }
                    fan.add(static_cast<std::int64_t>(v));
                }
                fan.finish();
            }
        }
    }
}

}  // namespace

// check_counts must run between the other two: it needs the parsed header, and reserve allocates
// by counts that it has bounded. Both measure against the size of the whole source, header
// included, and subtract data_start themselves.
void read_ply(byte_source& in, point_file& out)
{
    const ply_header h = read_header(in);
    check_counts(h, in.size());
    reserve(h, in.size(), out);
    if (h.encoding == ply_encoding::ascii) {
        read_ascii(in, h, out);
    } else {
        read_binary(in, h, out);
    }
}

}  // namespace point_files
