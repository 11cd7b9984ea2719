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

// The classes in the order Octave's mxtypes.h gives them.
enum mxClassID { mxUNKNOWN_CLASS, mxCELL_CLASS, mxSTRUCT_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,
                 mxVOID_CLASS, mxDOUBLE_CLASS, mxSINGLE_CLASS, mxINT8_CLASS, mxUINT8_CLASS,
                 mxINT16_CLASS, mxUINT16_CLASS, mxINT32_CLASS, mxUINT32_CLASS, mxINT64_CLASS,
                 mxUINT64_CLASS, mxFUNCTION_CLASS };
enum mxComplexity { mxREAL, mxCOMPLEX };
typedef unsigned char mxLogical;

// Signed, so that the harness can refuse a negative dimension.
typedef std::int64_t mx_dimension;
#include "host/mex_operations.h"

// Host state the harness lets tests set (see harness.h): whether the user
// has asked to interrupt, and whether a block of bytes can be allocated now.
bool harness_interrupt_pending();
bool harness_can_allocate(std::uint64_t bytes);
