// The readers' bytes from memory or from a file in chunks (files/byte_source.h).
#include "files/byte_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/file_fault.h"

namespace point_files {

byte_source::byte_source(const unsigned char* data, std::size_t size, stop_poll* poll)
    : size_(size), data_(data), held_(size), poll_(poll)
{
}

byte_source::byte_source(int fd, std::uint64_t size, stop_poll* poll)
    : fd_(fd), size_(size), data_(nullptr), held_(0), poll_(poll)
{
}

void byte_source::rewind()
{
    pos_ = 0;
    next_poll_ = poll_bytes;
    if (fd_ >= 0 && held_from_ != 0) {
        held_from_ = 0;
        held_ = 0;
    }
}

void byte_source::poll_now()
{
    next_poll_ = pos_ + poll_bytes;
    if (stop_requested(poll_)) fail(point_file_fault::stopped, 0, -1, "stopped by the caller.");
}

void byte_source::fill(std::size_t n)
{
    // In memory every byte is held already.
    if (fd_ < 0) return;
    const std::size_t need = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining()));
    // Keep the bytes from position() on (those past it once skipped over are dropped), at the front.
    std::size_t kept = 0;
    if (pos_ >= held_from_ && pos_ < held_from_ + held_) {
        kept = static_cast<std::size_t>(held_from_ + held_ - pos_);
        std::memmove(buffer_.data(), buffer_.data() + (pos_ - held_from_), kept);
    }
    held_from_ = pos_;
    held_ = kept;
    // Room for what is asked, a chunk at least (twice the last room when
    // that is short), never beyond the file's end.
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(
        std::max<std::size_t>(need, chunk), remaining()));
    if (buffer_.size() < room) {
        std::vector<unsigned char> bigger(std::max(room, std::min(2 * buffer_.size(), static_cast<std::size_t>(remaining()))));
        if (kept > 0) std::memcpy(bigger.data(), buffer_.data(), kept);
        buffer_.swap(bigger);
    }
    data_ = buffer_.data();
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size(), remaining()));
    while (held_ < need) {
        const ssize_t got = ::pread(fd_, buffer_.data() + held_, end - held_,
                                    static_cast<off_t>(held_from_ + held_));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail_system(point_file_fault::cannot_read, errno, "cannot read it: ", nullptr);
        if (got == 0) fail_system(point_file_fault::cannot_read, 0, "cannot read it: ", "it ended early");
        held_ += static_cast<std::size_t>(got);
    }
}

}  // namespace point_files
