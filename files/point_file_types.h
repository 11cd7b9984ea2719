// What the point-file readers give and how they fail, shared by the
// public interface (files/point_file.h) and the readers inside files/
// (files/file_scan.h): the formats, the faults with their place, and the
// arrays of a file read.
//
// The result:
//   points   3 doubles per vertex, x y z, vertex after vertex (row-major n-by-3)
//   normals  3 doubles per vertex (nx ny nz), or empty when the file has none
//   faces    3 0-based vertex indices per triangle (row-major m-by-3): each
//            polygon of k >= 3 vertices v0..v(k-1) becomes the fan
//            (v0, v1, v2), (v0, v2, v3), ..., in the file's order; faces of
//            fewer than 3 vertices give no triangle
#pragma once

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
    out_of_memory,   // the arrays of the file (or the reader's buffer) could not be had
    stopped,         // the caller's stop_poll asked to stop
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
