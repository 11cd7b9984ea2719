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

typedef std::size_t mx_dimension;
#include "host/mex_operations.h"
// Of the struct operations there, this layer has the readers of an options
// struct argument (mxIsStruct, the field names and the fields of its first
// element); the plug-ins that make structs or call handles are .mex only.
