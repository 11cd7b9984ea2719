// Fuzzes the tavrin entry point through the harness.
#include "fuzz_entry.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, 4, in);
    return 0;
}
