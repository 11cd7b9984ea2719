// Fuzzes the tavrin_geodesics entry point through the harness: a grid mesh
// of fuzzed heights (fuzz_mesh_entries.h) and 0 to 4 sources, now and then
// out of range; then up to three arguments may be replaced by arbitrary
// ones. A valid call must be accepted with finite, non-negative distances,
// zero at each source.
#include <cstdint>
#include <vector>

#include "fuzz_mesh_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    fuzz_mesh m = fuzz_grid_mesh(in);
    std::vector<double> sources(in.below(5));
    for (double& s : sources) {
        s = static_cast<double>(in.below(static_cast<std::uint32_t>(m.nV + 1)) + 1);
        m.valid = m.valid && s <= static_cast<double>(m.nV);
    }
    fuzz_plausible p;
    p.args = {m.args[0], m.args[1], make_doubles(1, sources.size(), sources)};
    p.valid = m.valid;
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    if (r.outputs.empty() || r.outputs[0] == nullptr) return;
    const std::vector<double> sources = values_of(args[2]);
    const std::size_t n = rows_of(args[0]);
    if (rows_of(r.outputs[0]) != n || values_of(r.outputs[0]).size() != n * sources.size()) __builtin_trap();
    fuzz_expect_finite(r.outputs[0], 0.0);
    const std::vector<double> D = values_of(r.outputs[0]);
    for (std::size_t c = 0; c < sources.size(); ++c)
        if (D[c * n + static_cast<std::size_t>(sources[c]) - 1] != 0.0) __builtin_trap();
}

const fuzz_plan plan = {3, 1, "tavrin_geodesics:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
