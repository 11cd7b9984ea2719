// The MEX operations the entries use (through host/host.h), declared once
// for the two stand-ins of the host's mex.h that implement them:
// host/harness/mex.h (the test harness) and host/octave/mex.h (the
// Octave-native plug-ins). The including header first defines mxArray,
// mwSize, mwIndex, mxClassID, mxComplexity and mx_dimension, the type of
// the dimensions the create functions take.
#pragma once

#include <cstddef>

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
// cols + 1 column starts, the row of each stored entry, and the room for
// stored entries (mxGetPr: their values).
mwIndex* mxGetJc(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwSize mxGetNzmax(const mxArray* a);
// Real double or int32 matrices; the uninitialized ones are the buffers
// the Octave-native plug-ins hand over without a copy, the others are
// zero-filled.
mxArray* mxCreateDoubleMatrix(mx_dimension rows, mx_dimension cols, mxComplexity complexity);
mxArray* mxCreateNumericMatrix(mx_dimension rows, mx_dimension cols, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateUninitNumericMatrix(mx_dimension rows, mx_dimension cols, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
void mxDestroyArray(mxArray* a);
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
int mexPrintf(const char* format, ...);
