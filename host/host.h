// The one layer between the entry points and the host's MEX interface.
// Entry points read arguments, create outputs, print and fail only through
// these functions, so the same entry builds against Octave's mex.h,
// MATLAB's mex.h, or the stand-alone test harness (host/harness/mex.h).
#pragma once

#if defined(MATLAB_MEX_FILE) && !defined(MX_COMPAT_32)
// MATLAB: the 32-bit-dimension interface, so that mxCreateDoubleMatrix
// binds to mxCreateDoubleMatrix_700.
#define MX_COMPAT_32
#endif
#include "mex.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/convert.h"

// --- reading arguments -----------------------------------------------------

inline std::uint64_t host_rows(const mxArray* a) { return static_cast<std::uint64_t>(mxGetM(a)); }
inline std::uint64_t host_cols(const mxArray* a) { return static_cast<std::uint64_t>(mxGetN(a)); }
inline std::uint64_t host_numel(const mxArray* a)
{
    return static_cast<std::uint64_t>(mxGetNumberOfElements(a));
}

// True for a real, full (not sparse) double array.
inline bool host_is_real_double(const mxArray* a)
{
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

// True for a real int32 array.
inline bool host_is_int32(const mxArray* a) { return mxIsInt32(a) && !mxIsComplex(a); }

// The data of a double array; only called once its class is checked.
inline const double* host_doubles(const mxArray* a) { return mxGetPr(a); }

// The data of an int32 array; only called once its class is checked.
inline const std::int32_t* host_int32s(const mxArray* a)
{
    return static_cast<const std::int32_t*>(mxGetData(a));
}

// The first double of a non-empty double array.
inline double host_first_double(const mxArray* a) { return mxGetPr(a)[0]; }

// --- creating outputs --------------------------------------------------------

// A new real rows-by-cols double matrix (32-bit dimensions).
inline mxArray* host_create_matrix(std::int32_t rows, std::int32_t cols)
{
    return mxCreateDoubleMatrix(rows, cols, mxREAL);
}

// A new 1-by-1 double holding value.
inline mxArray* host_create_scalar(double value) { return mxCreateDoubleScalar(value); }

inline double* host_out_doubles(mxArray* a) { return mxGetPr(a); }

// Hands the created outputs to the host. The host provides max(nlhs, 1)
// slots; writing past them corrupts its memory, so outputs without a slot
// are released instead.
inline void host_hand_over(int nlhs, mxArray* plhs[], mxArray* const outputs[], int count)
{
    const int slots = nlhs < 1 ? 1 : nlhs;
    for (int k = 0; k < count; ++k) {
        if (k < slots) {
            plhs[k] = outputs[k];
        } else {
            mxDestroyArray(outputs[k]);
        }
    }
}

// --- messages ------------------------------------------------------------------

// Ends the call with message; the host shows it to its user. Never returns.
[[noreturn]] inline void host_fail(const char* id, const char* message)
{
    mexErrMsgIdAndTxt(id, "%s", message);
    std::abort();  // not reached: the host's error exit does not return
}

// printf-style output to the host console.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void host_print(const char* format, ...)
{
    char line[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    mexPrintf("%s", line);
}
