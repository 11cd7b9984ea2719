// Drives an entry point through the harness with arbitrary argument
// counts, output counts, classes, shapes and values. Traps when the entry
// changes an argument, writes past the host's output slots, or leaves an
// array it created neither stored nor released.
#pragma once

#include <cstdint>
#include <vector>

#include "fuzz_input.h"
#include "harness.h"

inline mxArray* fuzz_argument(fuzz_input& in)
{
    const std::uint8_t shape = in.byte();
    std::size_t rows = in.below(7);
    std::size_t cols = in.below(9);
    if (shape % 4 == 0) rows = 1;          // a row vector
    if (shape % 4 == 1) rows = 2;          // a match list
    if (shape % 16 == 2) rows = cols;      // a square matrix
    const std::size_t count = rows * cols;
    switch (in.byte() % 10) {
    case 0: {
        std::vector<std::int32_t> v(count);
        for (auto& e : v) e = static_cast<std::int32_t>(in.below(12)) - 2;
        return make_int32s(rows, cols, v);
    }
    case 1: {
        std::vector<std::int32_t> v(count);
        for (auto& e : v) e = in.int32();
        return make_int32s(rows, cols, v);
    }
    case 2: return make_array(mxSINGLE_CLASS, rows, cols);
    case 3: return make_array(mxCHAR_CLASS, rows, cols);
    case 4: return make_array(mxDOUBLE_CLASS, rows, cols, true, false);
    case 5: return make_array(mxDOUBLE_CLASS, rows, cols, false, true);
    case 6: return make_array(mxLOGICAL_CLASS, rows, cols);
    default: {
        std::vector<double> v(count);
        for (auto& e : v) e = in.value();
        return make_doubles(rows, cols, v);
    }
    }
}

// Calls entry once; `usual` is its usual argument count, tried most often.
inline void fuzz_entry_call(mex_entry entry, int usual, fuzz_input& in)
{
    const std::uint8_t how = in.byte();
    const int nargs = how < 200 ? usual : static_cast<int>(how % 11);
    const int nlhs = static_cast<int>(in.below(8)) - 1;
    std::vector<const mxArray*> args;
    for (int k = 0; k < nargs; ++k) args.push_back(fuzz_argument(in));
    const call_result r = harness_call(entry, nlhs, args);
    if (r.arguments_changed || r.slots_overrun || r.leaked != 0) __builtin_trap();
    if (r.failed && r.message.empty()) __builtin_trap();
    harness_reset();
}
