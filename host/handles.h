// Function handle arguments: recognizing one and calling it.
#pragma once

#include "host/host.h"

inline bool host_is_function_handle(const mxArray* a) { return mxIsClass(a, "function_handle"); }

// Calls handle with no argument for one result, which the caller then owns
// (and releases, or hands over). An error inside the handle's function ends
// the plug-in's call with that error.
inline mxArray* host_call_handle(const mxArray* handle)
{
    mxArray* args[1] = {const_cast<mxArray*>(handle)};
    mxArray* result[1] = {nullptr};
    mexCallMATLAB(1, result, 1, args, "feval");
    return result[0];
}
