// The Octave function TAVRIN_OCT_NAME around its entry's mexFunction, for
// an Octave-native plug-in. Built once per plug-in with
//   -DTAVRIN_OCTAVE_NATIVE -DTAVRIN_OCT_NAME=name
// and the folder of a generated oct_help.h on the include path, which
// defines TAVRIN_OCT_HELP: the help text of the plug-in's .m file, which
// Octave shows for the function (it reads no help file beside a .oct).
#include <octave/oct.h>

#include "host/octave/octave_host.h"
#include "oct_help.h"

void mexFunction(int nlhs, tavrin_native_array* plhs[], int nrhs, const tavrin_native_array* prhs[]);

#define TAVRIN_TEXT(name) #name
#define TAVRIN_NAME_TEXT(name) TAVRIN_TEXT(name)

DEFUN_DLD(TAVRIN_OCT_NAME, args, nargout, TAVRIN_OCT_HELP)
{
    return octave_native_call(mexFunction, TAVRIN_NAME_TEXT(TAVRIN_OCT_NAME), args, nargout);
}
