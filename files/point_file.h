// Point-cloud and mesh files read into plain arrays: PLY (ascii and both
// binary byte orders), OFF (with the N, C and ST prefixes), XYZ (3 or 6
// columns of text) and PCD 0.7 (ascii and binary).
//
// parse_point_file reads a file's bytes held in memory; read_file_bytes
// fetches them. Neither throws, except std::bad_alloc when the arrays of
// a well-formed file (or a file's bytes) cannot be had. Every read stays
// inside the buffer, and every count the file declares is checked against
// the bytes that remain before anything is allocated for it, so a short
// file that claims 10^12 vertices fails at once.
//
// The result:
//   points   3 doubles per vertex, x y z, vertex after vertex (row-major n-by-3)
//   normals  3 doubles per vertex (nx ny nz), or empty when the file has none
//   faces    3 0-based vertex indices per triangle (row-major m-by-3): each
//            polygon of k >= 3 vertices v0..v(k-1) becomes the fan
//            (v0, v1, v2), (v0, v2, v3), ..., in the file's order; faces of
//            fewer than 3 vertices give no triangle
// Values are read as they are written: NaN and Inf coordinates (an
// organised PCD marks missing points with NaN) come out unchanged, for the
// functions that take the points to accept or refuse. Text numbers are
// rounded correctly to the nearest double; a number beyond the range of
// doubles is a bad number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class point_file_format { unknown, ply, off, xyz, pcd };

// What went wrong; none when the file was read.
enum class point_file_fault {
    none,
    cannot_open,     // the file does not exist, cannot be opened, or is not a regular file
    cannot_read,     // reading its bytes failed
    unknown_format,  // no format given, none told by the name or the first line
    unsupported,     // a variant this reader does not take (binary_compressed PCD, binary OFF, 4-D OFF, ...)
    malformed,       // a header or a line that does not follow the format
    bad_number,      // a text value that is not a number, or a count that is not a whole number
    truncated,       // the data end before what the header declares, or counts the file cannot hold
    face_index,      // a face names a vertex the file does not have
};

// Where and what: line (1-based) for faults in text, else 0; offset (from
// the start of the file) for faults in binary data, else -1. message
// reads "line 12: ..." or "byte 4096: ..." (or just what, when neither
// applies), without the file's name, which the caller puts in front.
struct point_file_error {
    point_file_fault fault = point_file_fault::none;
    std::int64_t line = 0;
    std::int64_t offset = -1;
    int system_error = 0;  // cannot_open, cannot_read: the errno value where one applies (EISDIR for a directory)
    char message[256] = {};
};

struct point_file {
    std::vector<double> points;
    std::vector<double> normals;
    std::vector<std::int64_t> faces;
};

// The format called name ("ply", "off", "xyz", "pcd", any case), or unknown.
point_file_format point_file_format_named(const char* name);

// The format told by path's extension (any case), or unknown.
point_file_format point_file_format_of_path(const char* path);

// The format told by the first line of data (PLY's "ply", OFF's keyword,
// PCD's VERSION or FIELDS line after its comments), or unknown; XYZ has
// no first line of its own.
point_file_format point_file_format_of_data(const unsigned char* data, std::size_t size);

// The format a file is read as: given when not unknown, else the path's
// extension's, else the data's.
point_file_format point_file_format_to_read(point_file_format given, const char* path, const unsigned char* data,
                                            std::size_t size);

// The lower-case name of a format ("ply"), "unknown" for unknown.
const char* point_file_format_name(point_file_format format);

// Parses size bytes at data as format (not unknown: that fails with
// unknown_format). On success returns true with out filled and error
// cleared; else returns false with error set and out empty.
bool parse_point_file(const unsigned char* data, std::size_t size, point_file_format format, point_file& out,
                      point_file_error& error);

// Reads the regular file at path into bytes (std::ifstream, binary). On
// failure returns false with cannot_open or cannot_read and a message
// with the system's reason ("cannot open it: No such file or directory.",
// "it is a directory."). Only ever opens path for reading.
bool read_file_bytes(const char* path, std::vector<unsigned char>& bytes, point_file_error& error);
