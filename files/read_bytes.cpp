// A file's bytes into memory (read_file_bytes, files/point_file.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "files/point_file.h"

namespace {

// Loads a whole regular file into memory, checking what the path is before opening it and how
// large it is before allocating. Each failure fills the error afresh and yields false, so the
// checks can return it directly.
bool failed(point_file_error& error, point_file_fault fault, const char* what, const char* reason, int code)
{
    error = point_file_error();
    error.fault = fault;
    error.system_error = code;
    std::snprintf(error.message, sizeof error.message, "%s%s.", what, reason);
    return false;
}

}  // namespace

bool read_file_bytes(const char* path, std::vector<unsigned char>& bytes, point_file_error& error)
{
    bytes.clear();
    error = point_file_error();
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return failed(error, point_file_fault::cannot_open, "cannot open it: ", ec.message().c_str(), ec.value());
    // Tested ahead of the regular-file check, which would also refuse a directory but with a
    // vaguer message and no error code.
    if (fs::is_directory(status)) return failed(error, point_file_fault::cannot_open, "it is a directory", "", EISDIR);
    // Devices and pipes could stream without end.
    if (!fs::is_regular_file(status)) {
        return failed(error, point_file_fault::cannot_open, "it is not a regular file", "", 0);
    }
    // Library calls need not reset errno on success, so it is cleared to keep an older failure
    // from being reported as this one.
    errno = 0;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file) {
        const int reason = errno;
        return failed(error, point_file_fault::cannot_open, "cannot open it: ",
                      reason != 0 ? std::strerror(reason) : "unknown reason", reason);
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return failed(error, point_file_fault::cannot_read, "cannot read it: ", ec.message().c_str(), ec.value());
    // The read below takes a signed count, so a larger size could not be passed to it.
    if (size > static_cast<std::uintmax_t>(PTRDIFF_MAX)) {
        return failed(error, point_file_fault::cannot_read, "it is too large to read", "", EFBIG);
    }
    bytes.resize(static_cast<std::size_t>(size));
    errno = 0;
    // A read that gets fewer than size bytes fails the stream. If the file shrank after it was
    // measured, errno may stay 0, which gives "it ended early". An empty file skips the read and
    // succeeds with no bytes.
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        const int reason = errno;
        bytes.clear();
        return failed(error, point_file_fault::cannot_read, "cannot read it: ",
                      reason != 0 ? std::strerror(reason) : "it ended early", reason);
    }
    return true;
}
