// The one layer between the entry points and the host's MEX interface:
// reading arguments, handing outputs over, failing, printing. The call
// itself (identifiers, arguments by position and name, its end) is
// host/entry.h and host/ending.h.
//
// Every entry includes "mex.h" only through this file. Which mex.h that is
// the include path decides: Octave's or MATLAB's for the plug-ins, and
// host/harness/mex.h (a stand-alone stand-in with an array model of its own)
// for the entry tests and fuzzers, whose targets put host/harness first.
// The Octave-native plug-ins (TAVRIN_OCTAVE_NATIVE) take
// host/octave/mex.h, the same operations over Octave's C++ interface.
#pragma once

#if defined(MATLAB_MEX_FILE) && !defined(MX_COMPAT_32)
// MATLAB: the 32-bit-dimension interface, so that mxCreateDoubleMatrix
// binds to mxCreateDoubleMatrix_700.
#define MX_COMPAT_32
#endif
#if defined(TAVRIN_OCTAVE_NATIVE)
#include "host/octave/mex.h"
#else
#include "mex.h"
#endif

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// --- reading arguments -----------------------------------------------------

// Host sizes as unsigned 64-bit counts, whatever the host's mwSize.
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

// The data of an int32 array; only called once its class is checked.
inline const std::int32_t* host_int32s(const mxArray* a)
{
    return static_cast<const std::int32_t*>(mxGetData(a));
}

// The first double of a non-empty double array.
inline double host_first_double(const mxArray* a) { return mxGetPr(a)[0]; }

// --- messages ------------------------------------------------------------------

// Ends the call with message; the host shows it to its user. Never returns.
[[noreturn]] inline void host_fail(const char* id, const char* message)
{
    mexErrMsgIdAndTxt(id, "%s", message);
    std::abort();  // not reached: the host's error exit does not return
}

// A warning with identifier id, which users can turn off by it
// (warning('off', id)); the call goes on. Where the host turns warnings into
// errors it ends the call like host_fail, so callers warn while holding no
// output they have not handed over.
inline void host_warn(const char* id, const char* message) { mexWarnMsgIdAndTxt(id, "%s", message); }

// A double as a user would write it: NaN, Inf, -Inf, or the shortest of
// 15 to 17 significant digits that reads back as the same value.
inline void host_format_double(char* text, std::size_t size, double value)
{
    if (value != value) {
        std::snprintf(text, size, "NaN");
    } else if (value > 1.7976931348623157e308 || value < -1.7976931348623157e308) {
        std::snprintf(text, size, value > 0 ? "Inf" : "-Inf");
    } else {
        for (int digits = 15; digits <= 17; ++digits) {
            std::snprintf(text, size, "%.*g", digits, value);
            if (std::strtod(text, nullptr) == value) break;
        }
    }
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

// --- handing outputs over ------------------------------------------------------

// Releases the outputs created so far (null entries are skipped), before a
// call ends without handing them over.
inline void host_release(mxArray* outputs[], int count)
{
    for (int k = 0; k < count; ++k) {
        if (outputs[k] != nullptr) mxDestroyArray(outputs[k]);
        outputs[k] = nullptr;
    }
}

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
