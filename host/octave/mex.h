// The MEX operations the entry points use, over Octave's own C++ interface,
// so that an entry compiles unchanged into an Octave-native plug-in (.oct,
// which Octave prefers to a .mex of the same name in one folder).
//
// What it changes for the caller: an output made with
// mxCreateUninitNumericMatrix is a buffer of the plug-in's that Octave takes
// over as the data of the result when the call returns; no zero-filled
// copy is made, as Octave's MEX layer makes of every result. Arguments are
// read in place, as there. Errors and warnings carry the function's name
// before their message and its identifier, as from a MEX file. Arrays a
// call made and did not hand over are released when it ends, also when it
// fails.
//
// host/host.h includes this file instead of the host's mex.h when
// TAVRIN_OCTAVE_NATIVE is defined; octave_host.cpp implements it and
// oct_entry.cpp defines the Octave function around an entry's
// mexFunction.
#pragma once

#include <cstddef>
#include <cstdint>

// mxClassID, mxComplexity and mwSize as Octave defines them.
#include <octave/mxtypes.h>

// The host is Octave: host/interrupt.h and host/memory.h take its paths.
#ifndef HAVE_OCTAVE
#define HAVE_OCTAVE
#endif

// An array of this layer. Not Octave's own mxArray (a class of its MEX
// layer, which Octave's headers declare): octave_host.cpp, which includes
// those, names it tavrin_native_array, and the functions below link to it
// under that name.
struct tavrin_native_array;
typedef tavrin_native_array mxArray;

double* mxGetPr(const mxArray* a);
void* mxGetData(const mxArray* a);
std::size_t mxGetM(const mxArray* a);
std::size_t mxGetN(const mxArray* a);
std::size_t mxGetNumberOfElements(const mxArray* a);
bool mxIsDouble(const mxArray* a);
bool mxIsInt32(const mxArray* a);
bool mxIsComplex(const mxArray* a);
bool mxIsSparse(const mxArray* a);
bool mxIsChar(const mxArray* a);
// A text argument as a C string: 0, or 1 when it is cut to fit buflen bytes.
int mxGetString(const mxArray* a, char* buf, mwSize buflen);
// The compressed columns of a sparse double argument, read in place:
// column starts, rows, and the room for stored entries (mxGetPr: values).
mwIndex* mxGetJc(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwSize mxGetNzmax(const mxArray* a);
// Real double or int32 matrices; the uninitialized ones are the buffers
// handed over without a copy, the others are zero-filled.
mxArray* mxCreateDoubleMatrix(std::size_t rows, std::size_t cols, mxComplexity complexity);
mxArray* mxCreateNumericMatrix(std::size_t rows, std::size_t cols, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateUninitNumericMatrix(std::size_t rows, std::size_t cols, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
void mxDestroyArray(mxArray* a);
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
int mexPrintf(const char* format, ...);
