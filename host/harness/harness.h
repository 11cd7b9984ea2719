// Test harness: builds argument arrays, calls an entry point the way the
// host does, and reports what it did (outputs, error, console text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mex.h"

using mex_entry = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// Array makers. The harness owns every array; harness_reset() frees them.
mxArray* make_doubles(std::size_t rows, std::size_t cols, const std::vector<double>& values);
mxArray* make_row(const std::vector<double>& values);
mxArray* make_scalar(double value);
mxArray* make_int32s(std::size_t rows, std::size_t cols, const std::vector<std::int32_t>& values);
mxArray* make_int32_row(const std::vector<std::int32_t>& values);
// An array of any class with the given shape and zeroed data (for class checks).
mxArray* make_array(mxClassID cls, std::size_t rows, std::size_t cols, bool complex = false,
                    bool sparse = false);

struct call_result {
    bool failed = false;
    std::string id;                 // error identifier, when failed
    std::string message;            // error message, when failed
    std::string console;            // everything printed through mexPrintf
    std::vector<mxArray*> outputs;  // the host's output slots after the call
    bool slots_overrun = false;     // the entry wrote past the slots the host gave
    bool arguments_changed = false; // an argument's data differ after the call
    long leaked = 0;                // arrays created by the call and neither stored nor released
};

// Calls entry with nlhs requested outputs and the given arguments. Like
// Octave, it offers max(nlhs, 1) output slots, and guards the slots beyond.
call_result harness_call(mex_entry entry, int nlhs, const std::vector<const mxArray*>& args);

// Reading outputs in tests.
std::vector<double> values_of(const mxArray* a);
std::size_t rows_of(const mxArray* a);
std::size_t cols_of(const mxArray* a);

// Frees every array made or created since the last reset.
void harness_reset();
