// A file read from one open descriptor (read_point_file, files/point_file.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/file_scan.h"
#include "files/point_file.h"

namespace {

bool failed(point_file_error& error, point_file_fault fault, const char* what, const char* reason, int code)
{
    error = point_file_error();
    error.fault = fault;
    error.system_error = code;
    std::snprintf(error.message, sizeof error.message, "%s%s.", what, reason);
    return false;
}

// A descriptor closed when it goes.
struct descriptor {
    int fd;
    ~descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool read_point_file(const char* path, point_file_format given, point_file& out, point_file_error& error,
                     stop_poll* poll)
{
    out = point_file();
    error = point_file_error();
    // One open, which never waits (a pipe or a device whose other end is
    // not there), then what that descriptor is: the name may be switched
    // to another file in between, the descriptor not.
    const descriptor file{::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        const int reason = errno;
        return failed(error, point_file_fault::cannot_open, "cannot open it: ", std::strerror(reason), reason);
    }
    struct stat status;
    if (::fstat(file.fd, &status) != 0) {
        const int reason = errno;
        return failed(error, point_file_fault::cannot_read, "cannot read it: ", std::strerror(reason), reason);
    }
    if (S_ISDIR(status.st_mode)) return failed(error, point_file_fault::cannot_open, "it is a directory", "", EISDIR);
    // Devices and pipes could stream without end.
    if (!S_ISREG(status.st_mode)) return failed(error, point_file_fault::cannot_open, "it is not a regular file", "", 0);
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int reason = errno;
        return failed(error, point_file_fault::cannot_read, "cannot read it: ", std::strerror(reason), reason);
    }
    using namespace point_files;
    return guarded(out, error, [&] {
        byte_source in(file.fd, static_cast<std::uint64_t>(status.st_size), poll);
        point_file_format format = given;
        if (format == point_file_format::unknown) format = point_file_format_of_path(path);
        if (format == point_file_format::unknown) {
            format = format_of_source(in);
            in.rewind();
        }
        read_as(format, in, out);
    });
}
