// The call of an entry's mexFunction as an Octave function, for the
// Octave-native plug-ins (see host/octave/mex.h).
#pragma once

#include <octave/oct.h>

// An entry's arrays (mxArray in host/octave/mex.h, which cannot be included
// beside Octave's headers: they declare an mxArray of their own).
struct tavrin_native_array;

using native_entry = void (*)(int nlhs, tavrin_native_array* plhs[], int nrhs, const tavrin_native_array* prhs[]);

// Runs entry on args as the host's MEX layer would, with name before the
// messages of its errors and warnings, and returns the outputs it handed
// over; the buffers of those made uninitialized become their data.
octave_value_list octave_native_call(native_entry entry, const char* name, const octave_value_list& args,
                                     int nargout);
