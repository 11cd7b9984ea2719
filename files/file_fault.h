// Faults raised inside the readers: a reader throws one where it finds
// it, and parse_point_file / read_point_file catch it, so none leaves the
// core. Internal to files/.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string_view>

#include "files/point_file_types.h"

namespace point_files {

// A fault inside a reader, carried to the entry into the readers.
struct file_fault {
    point_file_error error;
};

// Throws a fault at a line (1-based, 0 for none) or a byte offset (-1 for
// none); the message is printf-style.
[[noreturn]]
#if defined(__GNUC__)
__attribute__((format(printf, 4, 5)))
#endif
void fail(point_file_fault fault, std::int64_t line, std::int64_t offset, const char* format, ...);

// Throws fault with the system's reason: message what then reason (the
// text of errno value code when reason is null) and a full stop, as
// "cannot read it: Input/output error.".
[[noreturn]] void fail_system(point_file_fault fault, int code, const char* what, const char* reason);

// A token shown in a message: at most 24 characters of it, printable ones.
struct shown {
    char text[40];
    explicit shown(std::string_view token);
};

// Runs read() and returns true, or false with error set and out emptied
// when it raised a fault or could not have its memory: the standard
// library's only throws in the readers are of memory (std::bad_alloc,
// std::length_error), and each becomes out_of_memory. Nothing leaves.
template <class Read>
bool guarded(point_file& out, point_file_error& error, Read&& read) noexcept
{
    out = point_file();
    error = point_file_error();
    try {
        read();
        return true;
    } catch (const file_fault& f) {
        error = f.error;
    } catch (const std::exception&) {
        error.fault = point_file_fault::out_of_memory;
        std::snprintf(error.message, sizeof error.message, "its contents do not fit in memory.");
    }
    out = point_file();
    return false;
}

}  // namespace point_files
