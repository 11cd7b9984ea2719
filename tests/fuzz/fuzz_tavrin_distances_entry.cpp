// Fuzzes the tavrin_distances entry point through the harness: one or two
// point matrices of the same width; then up to three arguments may be
// replaced by arbitrary ones.
#include <cstdint>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t d = in.below(4), n = in.below(9);
    fuzz_plausible p;
    p.args = {fuzz_values(in, n, d)};
    if (in.byte() % 2 == 0) p.args.push_back(fuzz_values(in, in.below(9), d));
    return p;
}

const fuzz_plan plan = {1, 1, "tavrin_distances:", plausible, nullptr, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
