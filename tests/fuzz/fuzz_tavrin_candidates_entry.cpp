// Fuzzes the tavrin_candidates entry point through the harness: two
// descriptor matrices of the same dimension and a neighbour count; then up
// to three arguments may be replaced by arbitrary ones.
#include <cstdint>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t D = in.below(5), nS = in.below(9), nM = in.below(9);
    fuzz_plausible p;
    p.args = {fuzz_values(in, D, nS), fuzz_values(in, D, nM), make_scalar(static_cast<double>(in.below(6)))};
    return p;
}

const fuzz_plan plan = {3, 2, "tavrin_candidates:", plausible, nullptr, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
