// Fuzzes the tavrin_groups entry point through the harness: an n-by-n
// payoff, now and then its candidates; then up to three arguments may be
// replaced by arbitrary ones.
#include <cstdint>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t n = in.below(9);
    fuzz_plausible p;
    p.args = {fuzz_values(in, n, n)};
    if (in.byte() % 2 == 0) {
        p.args.push_back(make_string("Candidates"));
        p.args.push_back(fuzz_candidates(in, n, 1 + in.below(6), 1 + in.below(6)));
    }
    return p;
}

const fuzz_plan plan = {1, 2, "tavrin_groups:", plausible, nullptr, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
