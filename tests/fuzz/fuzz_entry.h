// Drives an entry point through the harness with arbitrary argument
// counts, output counts, classes, shapes and values. Traps when the entry
// changes an argument, writes past the host's output slots, leaves an array
// it created neither stored nor released, or fails without a message.
//
// fuzz_entry_call(entry, plan, in): most calls start from the plan's
//     plausible call (right classes and shapes, in-range numbers), of which
//     a few arguments may then be replaced by arbitrary ones, so that the
//     entry is reached past its checks often; the rest are arbitrary. Also
//     traps on an error identifier without the plan's prefix, and on a
//     plausible call marked valid that fails or whose outputs the plan's
//     check rejects.
// fuzz_limited_entry(entry, plan, data, size): a fuzzer's whole body, one
//     fuzz_entry_call with blocks of more than a gigabyte refused.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "harness.h"

// A host size: mostly small, sometimes at or beyond the 32-bit range (the
// other dimension is then 0, so the array holds no data).
inline void fuzz_shape(fuzz_input& in, std::size_t& rows, std::size_t& cols)
{
    static const std::size_t huge[] = {2147483647u, 2147483648u, 4294967295u, 4294967296u,
                                       4294967298u, 4294967299u, std::size_t(1) << 62};
    const std::uint8_t shape = in.byte();
    rows = in.below(7);
    cols = in.below(9);
    if (shape % 4 == 0) rows = 1;          // a row vector
    if (shape % 4 == 1) rows = 2;          // a match list
    if (shape % 16 == 2) rows = cols;      // a square matrix
    if (shape % 32 == 3) {                 // huge columns, no rows
        rows = 0;
        cols = huge[in.below(sizeof huge / sizeof huge[0])];
    }
    if (shape % 32 == 7) {                 // huge rows, no columns
        rows = huge[in.below(sizeof huge / sizeof huge[0])];
        cols = 0;
    }
}

inline mxArray* fuzz_argument(fuzz_input& in)
{
    std::size_t rows;
    std::size_t cols;
    fuzz_shape(in, rows, cols);
    const std::size_t count = rows * cols;
    switch (in.byte() % 12) {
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
    case 7: return make_array(mxINT32_CLASS, rows, cols, true, false);
    case 8: {
        // A text: an option name of some entry, in some case, or another word.
        static const char* const words[] = {"Threshold", "maxdist", "MaxDist", "THRESHOLD", "Bogus", ""};
        return make_string(words[in.below(sizeof words / sizeof words[0])]);
    }
    default: {
        std::vector<double> v(count);
        for (auto& e : v) e = in.value();
        return make_doubles(rows, cols, v);
    }
    }
}

// A plausible call: its arguments, and whether it must be accepted.
struct fuzz_plausible {
    std::vector<const mxArray*> args;
    bool valid = false;
};

struct fuzz_plan {
    int usual;         // the usual argument count
    int max_outputs;   // the largest accepted output count
    const char* id_prefix;  // every error identifier starts with it ("name:")
    fuzz_plausible (*plausible)(fuzz_input& in);
    // Called on an accepted valid call with its arguments and result; traps
    // when the outputs are wrong. May be nullptr.
    void (*check)(const std::vector<const mxArray*>& args, const call_result& r);
    int step_cap;      // position of a step-count argument, or -1
};

// A step count between 2^12 and 2^31 only makes a run long (a hang for the
// fuzzer, not a fault): its first value is cut below 2^12. NaN, infinities
// and values beyond the 32-bit range stay, as they take the INT32_MIN path.
inline void fuzz_cap_steps(const mxArray* a)
{
    if (!mxIsDouble(a) || mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfElements(a) == 0) return;
    double* v = mxGetPr(a);
    if (*v > 4096.0 && *v < 2147483648.0) *v = std::fmod(*v, 4096.0);
}

// Traps unless the layout outputs a call handed over (A_rows, A_cols,
// A_vals, A_cols_lookup, as many as it has slots for) are 1-by-n rows
// holding exactly the expected arrays, bit for bit.
inline void fuzz_expect_layout(const call_result& r, const std::vector<std::int32_t>& rows,
                               const std::vector<std::int32_t>& cols, const std::vector<double>& vals,
                               const std::vector<std::int32_t>& lookup)
{
    const void* want[4] = {rows.data(), cols.data(), vals.data(), lookup.data()};
    const std::size_t bytes[4] = {4 * rows.size(), 4 * cols.size(), 8 * vals.size(), 4 * lookup.size()};
    for (std::size_t k = 0; k < 4 && k < r.outputs.size(); ++k) {
        const mxArray* out = r.outputs[k];
        if (out == nullptr || rows_of(out) != 1) __builtin_trap();
        if (mxGetNumberOfElements(out) * (k == 2 ? 8 : 4) != bytes[k]) __builtin_trap();
        if (bytes[k] != 0 && std::memcmp(mxGetData(out), want[k], bytes[k]) != 0) __builtin_trap();
    }
}

inline void fuzz_entry_call(mex_entry entry, const fuzz_plan& plan, fuzz_input& in)
{
    const std::uint8_t how = in.byte();
    int nlhs;
    bool valid = false;
    std::vector<const mxArray*> args;
    if (how < 224) {
        // Zero bytes give the plausible call itself, with no output asked.
        const std::uint8_t outputs = in.byte();
        nlhs = outputs < 240 ? outputs % (plan.max_outputs + 1) : plan.max_outputs + 1 + outputs % 2;
        fuzz_plausible p = plan.plausible(in);
        args = p.args;
        valid = p.valid && nlhs <= plan.max_outputs;
        // Half the calls as they are, the others with one to three arguments replaced.
        const std::uint8_t change = in.byte();
        const int swaps = change < 128 ? 0 : change < 224 ? 1 : change < 248 ? 2 : 3;
        for (int k = 0; k < swaps; ++k) {
            args[in.below(static_cast<std::uint32_t>(args.size()))] = fuzz_argument(in);
            valid = false;
        }
        if (how % 32 == 31) {  // one argument too many or too few
            if (in.byte() & 1) {
                args.push_back(fuzz_argument(in));
            } else {
                args.pop_back();
            }
            valid = false;
        }
    } else {
        nlhs = static_cast<int>(in.below(8)) - 1;
        const int nargs = how < 248 ? plan.usual : static_cast<int>(how % 11);
        for (int k = 0; k < nargs; ++k) args.push_back(fuzz_argument(in));
    }
    if (plan.step_cap >= 0 && plan.step_cap < static_cast<int>(args.size())) fuzz_cap_steps(args[plan.step_cap]);

    const call_result r = harness_call(entry, nlhs, args);
    if (r.arguments_changed || r.slots_overrun || r.leaked != 0) __builtin_trap();
    if (r.failed) {
        if (r.message.empty()) __builtin_trap();
        if (r.id.compare(0, std::string(plan.id_prefix).size(), plan.id_prefix) != 0) __builtin_trap();
        if (valid) __builtin_trap();
    } else if (valid && plan.check != nullptr) {
        plan.check(args, r);
    }
    harness_reset();
}

// The body of a fuzzer whose entry makes large blocks: one call of entry by
// plan, blocks of more than a gigabyte (arrays, lists, what a file claims)
// ending as out of memory, as in a host that cannot give them, instead of
// being made.
inline int fuzz_limited_entry(mex_entry entry, const fuzz_plan& plan, const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    harness_limit_allocations(std::uint64_t{1} << 30);
    fuzz_entry_call(entry, plan, in);
    return 0;
}
