// Fuzzes the tavrin_map_error entry point through the harness: a grid mesh
// of fuzzed heights (fuzz_mesh_entries.h) and two lists of up to six
// vertex numbers from 0 to nV + 1; then up to three arguments may be
// replaced by arbitrary ones. A valid call (a valid mesh, numbers in
// range, lists of one length) must be accepted with one finite,
// non-negative error per point, zero where the two vertices agree.
#include <cstdint>
#include <vector>

#include "fuzz_mesh_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    fuzz_mesh m = fuzz_grid_mesh(in);
    const std::size_t n = in.below(7), n2 = in.byte() >= 240 ? in.below(7) : n;
    std::vector<double> map(n), truth(n2);
    bool in_range = n == n2;
    for (double& v : map) {
        v = in.below(static_cast<std::uint32_t>(m.nV + 2));
        in_range = in_range && v >= 1 && v <= static_cast<double>(m.nV);
    }
    for (double& v : truth) {
        v = in.below(static_cast<std::uint32_t>(m.nV + 2));
        in_range = in_range && v >= 1 && v <= static_cast<double>(m.nV);
    }
    fuzz_plausible p;
    p.args = {m.args[0], m.args[1], make_doubles(1, n, map), make_doubles(n2, 1, truth)};
    p.valid = m.valid && in_range;
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    if (r.outputs.empty() || r.outputs[0] == nullptr) return;
    const std::vector<double> e = values_of(r.outputs[0]), map = values_of(args[2]), truth = values_of(args[3]);
    if (e.size() != map.size()) __builtin_trap();
    fuzz_expect_finite(r.outputs[0], 0.0);
    for (std::size_t k = 0; k < e.size(); ++k)
        if (map[k] == truth[k] && e[k] != 0.0) __builtin_trap();
}

const fuzz_plan plan = {4, 1, "tavrin_map_error:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
