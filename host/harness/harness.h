// Test harness: builds argument arrays, calls an entry point the way the
// host does, and reports what it did (outputs, error, console text).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "mex.h"

using mex_entry = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Array makers. The harness owns every array; harness_reset() frees them.
mxArray* make_doubles(std::size_t rows, std::size_t cols, const std::vector<double>& values);
mxArray* make_row(const std::vector<double>& values);
mxArray* make_scalar(double value);
mxArray* make_int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& values);
mxArray* make_int32_row(const std::vector<std::int32_t>& values);
// A row of text (mxCHAR_CLASS, one character a byte of text).
mxArray* make_string(const std::string& text);
// A rows-by-cols sparse double array from its compressed columns, taken
// as they are (also malformed ones): cols + 1 starts jc, and the row and
// value of each stored entry (room for ir.size() entries).
mxArray* make_sparse(std::size_t rows, std::size_t cols, const std::vector<std::size_t>& jc,
                     const std::vector<std::size_t>& ir, const std::vector<double>& vals);
// An array of any class with the given shape and zeroed data (for class
// checks); a sparse one stores no entry (its columns are empty when there
// are at most 2^20 of them, and it has no column starts when more).
mxArray* make_array(mxClassID cls, std::size_t rows, std::size_t cols, bool complex = false,
                    bool sparse = false);
// A rows-by-cols struct array with the given fields, none set.
mxArray* make_struct(std::size_t rows, std::size_t cols, const std::vector<std::string>& names);
// A 1-by-1 struct of options: each field's name and value, in order (the
// values stay the test's: a struct made here owns nothing).
mxArray* make_options(const std::vector<std::pair<std::string, const mxArray*>>& fields);
// A function handle whose call through mexCallMATLAB("feval") returns a
// copy of result, made in the call (the entry's own); with a null result
// the call fails with harness:handleFailed.
mxArray* make_function_handle(const mxArray* result);

// A warning the entry issued through mexWarnMsgIdAndTxt.
struct call_warning {
    std::string id;
    std::string message;
};

struct call_result {
    bool failed = false;
    std::string id;                 // error identifier, when failed
    std::string message;            // error message, when failed
    std::string console;            // everything printed through mexPrintf
    std::vector<call_warning> warnings;  // in the order issued
    std::vector<mxArray*> outputs;  // the host's output slots after the call
    bool slots_overrun = false;     // the entry wrote past the slots the host gave
    bool arguments_changed = false; // an argument's data differ after the call
    long leaked = 0;                // arrays created by the call and neither handed over nor released
                                    // (a failed call hands nothing over)
    long interrupt_polls = 0;       // times the entry asked whether to stop
};

// Calls entry with nlhs requested outputs and the given arguments. Like
// Octave, it offers max(nlhs, 1) output slots, and guards the slots beyond.
call_result harness_call(mex_entry entry, int nlhs, const std::vector<const mxArray*>& args);

// Reading outputs in tests.
std::vector<double> values_of(const mxArray* a);
std::size_t rows_of(const mxArray* a);
std::size_t cols_of(const mxArray* a);

// Host conditions for the calls that follow, until harness_reset():
// the user interrupts once the entry has asked `polls` times whether to
// stop (the next ask sees it; negative: never, the default) ...
void harness_set_interrupt_after(long polls);
// ... arrays and memory probes above max_bytes fail, as in a host that is
// out of memory: mxCreateDoubleMatrix then fails the call as Octave does
// (empty identifier, "failed to allocate N bytes of memory") ...
void harness_limit_allocations(std::uint64_t max_bytes);
// ... and every memory probe after the first `probes` fails (negative:
// none, the default).
void harness_fail_probes_after(long probes);

// How often the last call called a function handle.
long harness_handle_calls();

// Frees every array made or created since the last reset and restores
// the default host conditions.
void harness_reset();
