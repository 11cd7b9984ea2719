// Stand-alone stand-in for the host's mex.h, for tests only.
// It offers the operations the entry points use, over a small array model
// of its own (harness.cpp). mexErrMsgIdAndTxt throws harness_failure, which
// harness_call catches, so a failed check returns control to the test.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::size_t mwSize;
typedef std::size_t mwIndex;
struct mxArray;

enum mxClassID { mxUNKNOWN_CLASS, mxCELL_CLASS, mxCHAR_CLASS, mxLOGICAL_CLASS,
                 mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT32_CLASS, mxUINT8_CLASS };
enum mxComplexity { mxREAL, mxCOMPLEX };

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
// A text as a C string: 0, or 1 when it is cut to fit buflen bytes.
int mxGetString(const mxArray* a, char* buf, mwSize buflen);
// The compressed columns of a sparse array: cols + 1 column starts, the
// row of each stored entry, and the room for stored entries.
mwIndex* mxGetJc(const mxArray* a);
mwIndex* mxGetIr(const mxArray* a);
mwSize mxGetNzmax(const mxArray* a);
mxArray* mxCreateDoubleMatrix(std::int64_t rows, std::int64_t cols, mxComplexity complexity);
mxArray* mxCreateNumericMatrix(std::int64_t rows, std::int64_t cols, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateUninitNumericMatrix(std::int64_t rows, std::int64_t cols, mxClassID cls, mxComplexity complexity);
mxArray* mxCreateDoubleScalar(double value);
void mxDestroyArray(mxArray* a);
[[noreturn]] void mexErrMsgTxt(const char* message);
[[noreturn]] void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
void mexWarnMsgIdAndTxt(const char* id, const char* format, ...);
int mexPrintf(const char* format, ...);

// Host state the harness lets tests set (see harness.h): whether the user
// has asked to interrupt, and whether a block of bytes can be allocated now.
bool harness_interrupt_pending();
bool harness_can_allocate(std::uint64_t bytes);
