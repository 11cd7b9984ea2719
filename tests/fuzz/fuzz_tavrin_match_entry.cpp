// Fuzzes the tavrin_match entry point through the harness: points of 2 to
// 5 coordinates, candidates mostly in range, now and then an option; or,
// a third of the time, 3-D points alone with an option of that form; then
// up to three arguments may be replaced by arbitrary ones. Every call must
// end with a tavrin_match identifier or a result, leaving nothing behind.
#include <cstdint>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    if (in.byte() % 3 == 0) {
        fuzz_plausible p;
        p.args = {fuzz_values(in, in.below(12), 3), fuzz_values(in, in.below(12), 3)};
        static const char* const names[] = {"Voxel", "Keypoints", "NormalRadius", "FeatureRadius", "Neighbours",
                                            "Mutual", "Ratio"};
        if (in.byte() % 2 == 0) {
            p.args.push_back(make_string(names[in.below(7)]));
            p.args.push_back(make_scalar(in.value()));
        }
        return p;
    }
    const std::size_t nS = in.below(9), nM = in.below(9), d = 2 + in.below(4);
    fuzz_plausible p;
    p.args = {fuzz_values(in, nS, d), fuzz_values(in, nM, d), fuzz_candidates(in, in.below(12), nS, nM)};
    static const char* const names[] = {"Layout", "Spacing", "Tolerance", "MaxGroups", "Rigid", "MaxDist"};
    if (in.byte() % 2 == 0) {
        const char* name = names[in.below(6)];
        p.args.push_back(make_string(name));
        p.args.push_back(name[0] == 'L' ? make_string(in.byte() % 2 ? "sparse" : "dense") : make_scalar(in.value()));
    }
    return p;
}

const fuzz_plan plan = {3, 1, "tavrin_match:", plausible, nullptr, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
