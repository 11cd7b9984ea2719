// Point-cloud and mesh files read into plain arrays: PLY (ascii and both
// binary byte orders), OFF (with the N, C and ST prefixes), XYZ (3 or 6
// columns of text) and PCD 0.7 (ascii and binary).
//
// read_point_file opens a file once and reads it in chunks as its format
// is parsed; parse_point_file reads bytes held in memory. Neither throws:
// every fault, an out-of-memory and a stop included, is returned. Every
// read stays inside the data, and every count the file declares is checked
// against the bytes that remain before anything is allocated for it, so a
// short file that claims 10^12 vertices fails at once, and what is
// allocated stays proportional to the file's bytes (a fan's triangles to
// its polygon's indices). A file is refused at its first bad line: the
// bytes after it are never read.
//
// The arrays and faults: files/point_file_types.h. Values are read as they
// are written: NaN and Inf coordinates (an organised PCD marks missing
// points with NaN) come out unchanged, for the functions that take the
// points to accept or refuse. Text numbers are rounded correctly to the
// nearest double; a number beyond the range of doubles is a bad number.
#pragma once

#include <cstddef>

#include "common/stop_poll.h"
#include "files/point_file_types.h"

// The format called name ("ply", "off", "xyz", "pcd", any case), or unknown.
point_file_format point_file_format_named(const char* name);

// The format told by path's extension (any case), or unknown.
point_file_format point_file_format_of_path(const char* path);

// The format told by the first line of data (PLY's "ply", OFF's keyword,
// PCD's VERSION or FIELDS line after its comments), or unknown; XYZ has
// no first line of its own. (Unknown too when memory for the line's words
// cannot be had.)
point_file_format point_file_format_of_data(const unsigned char* data, std::size_t size);

// The format a file is read as: given when not unknown, else the path's
// extension's, else the data's.
point_file_format point_file_format_to_read(point_file_format given, const char* path, const unsigned char* data,
                                            std::size_t size);

// The lower-case name of a format ("ply"), "unknown" for unknown.
const char* point_file_format_name(point_file_format format);

// Parses size bytes at data as format (not unknown: that fails with
// unknown_format). On success returns true with out filled and error
// cleared; else returns false with error set and out empty. poll (may be
// null) is asked every few hundred kilobytes; a stop fails with stopped.
bool parse_point_file(const unsigned char* data, std::size_t size, point_file_format format, point_file& out,
                      point_file_error& error, stop_poll* poll = nullptr);

// Reads the regular file at path as given (unknown: as its name's
// extension or its first line tell). Opens path once, for reading and
// without blocking (O_NONBLOCK, O_CLOEXEC, O_NOCTTY), refuses what that
// descriptor is if not a regular file (a directory, a pipe, a device),
// then reads it through the same descriptor in chunks. Returns as
// parse_point_file does; a file that cannot be had fails with cannot_open
// or cannot_read and the system's reason ("cannot open it: No such file
// or directory.", "it is a directory.", "it is not a regular file.").
bool read_point_file(const char* path, point_file_format given, point_file& out, point_file_error& error,
                     stop_poll* poll = nullptr);
