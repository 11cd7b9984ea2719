// Out of memory: the blocks a plug-in call will hold at the same time are
// tried before any of them is made, so that a call that cannot have them
// ends with an identified error naming the size ("name:outOfMemory"),
// instead of the host's own unidentified failure (Octave: "failed to
// allocate N bytes of memory") or a C++ exception crossing into the host.
//
//   host_memory_check memory(entry);   // fails with tavrin:outOfMemory
//   memory.need("the population buffer", 1, n);
//   memory.need("pop", 1, n);
//   memory.release();            // before the blocks are made for real
//
// Each block is taken from the C library and held until release(), so the
// blocks are tried together, as the call will hold them; their pages are
// never touched. The hosts' arrays come from the same heap, so blocks the
// check cannot have, the arrays cannot have either. A block that becomes
// unavailable between the check and its use still fails, through the host's
// message or the entry's std::bad_alloc handler.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/entry.h"
#include "host/host.h"

// A block of bytes from the host's heap, or null when there is none that
// large now; host_return_block gives it back.
inline void* host_try_block(std::uint64_t bytes)
{
#if defined(HAVE_OCTAVE) || defined(MATLAB_MEX_FILE)
    if (bytes > SIZE_MAX) return nullptr;
    return std::malloc(static_cast<std::size_t>(bytes == 0 ? 1 : bytes));
#else
    static char token;
    return harness_can_allocate(bytes) ? &token : nullptr;
#endif
}

inline void host_return_block(void* block)
{
#if defined(HAVE_OCTAVE) || defined(MATLAB_MEX_FILE)
    std::free(block);
#else
    (void)block;
#endif
}

// How many arrays a large result takes at its peak: a .mex under Octave
// has the MEX layer copy each result into an array of Octave's own while
// the plug-in's still lives (two); an Octave-native plug-in hands its
// buffer over, and MATLAB takes a MEX file's array as it is (one).
#if defined(HAVE_OCTAVE) && !defined(TAVRIN_OCTAVE_NATIVE) && !defined(MATLAB_MEX_FILE)
constexpr int host_result_copies = 2;
#else
constexpr int host_result_copies = 1;
#endif

// The decimal digits of count * 8, exact for every 64-bit count.
inline void format_double_bytes(char* text, std::size_t size, std::uint64_t count)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(count));
    // The decimal string times 8, from its last digit.
    char product[32];
    std::size_t at = sizeof product - 1;
    product[at] = '\0';
    int carry = 0;
    for (std::size_t k = std::strlen(digits); k-- > 0;) {
        const int d = (digits[k] - '0') * 8 + carry;
        product[--at] = static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    while (carry > 0) {
        product[--at] = static_cast<char>('0' + carry % 10);
        carry /= 10;
    }
    std::snprintf(text, size, "%s", product + at);
}

class host_memory_check {
public:
    // A failed check ends the call with the entry's outOfMemory.
    explicit host_memory_check(const host_entry& entry) : entry_(entry) {}
    ~host_memory_check() { release(); }
    host_memory_check(const host_memory_check&) = delete;
    host_memory_check& operator=(const host_memory_check&) = delete;

    // Fails the call, naming what ("S", "the payoff vector") and its size,
    // unless a rows-by-cols block of doubles can be had as well as the
    // blocks needed before. rows and cols are below 2^32.
    void need(const char* what, std::uint64_t rows, std::uint64_t cols)
    {
        const std::uint64_t count = rows * cols;
        void* block = count <= UINT64_MAX / 8 && held_ < max_blocks ? host_try_block(count * 8) : nullptr;
        if (block != nullptr) {
            blocks_[held_++] = block;
            return;
        }
        release();
        char bytes[32];
        format_double_bytes(bytes, sizeof bytes, count);
        char message[256];
        std::snprintf(message, sizeof message, "out of memory: %s needs %s bytes (%llu-by-%llu doubles).", what,
                      bytes, static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols));
        entry_.fail("outOfMemory", message);
    }

    // Gives the blocks back.
    void release()
    {
        while (held_ > 0) host_return_block(blocks_[--held_]);
    }

private:
    static constexpr int max_blocks = 4;
    const host_entry& entry_;
    void* blocks_[max_blocks] = {};
    int held_ = 0;
};
