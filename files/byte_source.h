// The bytes the readers take, one pass from the start: either a block in
// memory, or an open file read in chunks into a buffer that holds only
// the part being parsed (it grows to the longest line or record asked
// for). A reader asks for the bytes it needs next (want), reads them
// where they are (here) and moves past them (skip); a view of them lasts
// until the next want. Every few hundred kilobytes of progress it asks
// the caller's stop_poll. Internal to files/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/stop_poll.h"

namespace point_files {

class byte_source {
public:
    // The size bytes at data.
    byte_source(const unsigned char* data, std::size_t size, stop_poll* poll);
    // The first size bytes of the open file descriptor fd (not owned),
    // read with pread as asked for.
    byte_source(int fd, std::uint64_t size, stop_poll* poll);
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    std::uint64_t size() const { return size_; }
    std::uint64_t position() const { return pos_; }
    std::uint64_t remaining() const { return size_ - pos_; }

    // The bytes from position() on that are in memory now (at least n
    // after want(n), or all that remain).
    const unsigned char* here() const { return data_ + (pos_ - held_from_); }
    std::size_t available() const { return static_cast<std::size_t>(held_from_ + held_ - pos_); }

    // Has at least min(n, remaining()) bytes from position() in memory.
    // Throws a fault: cannot_read when the file cannot be read or ends
    // before its size, out_of_memory through std::bad_alloc.
    void want(std::size_t n)
    {
        if (available() < n && available() < remaining()) fill(n);
    }

    // Moves n <= remaining() bytes on; throws stopped when the poll asks.
    void skip(std::uint64_t n)
    {
        pos_ += n;
        if (pos_ >= next_poll_) poll_now();
    }

    // Back to the first byte.
    void rewind();

private:
    void fill(std::size_t n);
    void poll_now();

    static constexpr std::uint64_t poll_bytes = std::uint64_t{1} << 18;
    static constexpr std::size_t chunk = std::size_t{1} << 20;

    int fd_ = -1;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    // held_ bytes at data_, those of the file from offset held_from_.
    const unsigned char* data_;
    std::uint64_t held_from_ = 0;
    std::size_t held_;
    std::vector<unsigned char> buffer_;
    stop_poll* poll_;
    std::uint64_t next_poll_ = poll_bytes;
};

}  // namespace point_files
