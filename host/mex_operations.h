// The MEX operations the entries use (through host/host.h), declared once
// for the two stand-ins of the host's mex.h that implement them:
// host/harness/mex.h (the test harness) and host/octave/mex.h (the
// Octave-native plug-ins). The including header first defines mxArray,
// mwSize, mwIndex, mxClassID, mxComplexity and mx_dimension, the type of
// the dimensions the create functions take, and mxLogical.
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
// 2 for a matrix, more for an N-D array.
mwSize mxGetNumberOfDimensions(const mxArray* a);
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

// Classes, logical arrays and function handles.
mxClassID mxGetClassID(const mxArray* a);
bool mxIsNumeric(const mxArray* a);
bool mxIsLogical(const mxArray* a);
mxLogical* mxGetLogicals(const mxArray* a);
// True when a is of the named class ("function_handle", "double", ...).
bool mxIsClass(const mxArray* a, const char* name);
mxArray* mxCreateLogicalScalar(mxLogical value);
mxArray* mxCreateString(const char* text);

// Struct arrays: a struct owns the values set into its fields (released
// with it); a field never set reads as null.
bool mxIsStruct(const mxArray* a);
int mxGetNumberOfFields(const mxArray* a);
const char* mxGetFieldNameByNumber(const mxArray* a, int field);
mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field);
mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);
mxArray* mxCreateStructMatrix(mx_dimension rows, mx_dimension cols, int nfields, const char** names);
void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value);

// Calls the host's function name ("feval": prhs[0] a function handle) with
// nrhs arguments for nlhs outputs, which the caller then owns; an error
// inside it ends the plug-in's call with that error.
int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
