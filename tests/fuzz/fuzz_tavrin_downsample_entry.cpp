// Fuzzes the tavrin_downsample entry point through the harness: n-by-d
// points (d = 1 to 3) of fuzzed values and a fuzzed voxel; then up to three
// arguments may be replaced by arbitrary ones. A call of finite points and
// a positive finite voxel must be accepted, with every owner and nearest
// row a 1-based number in range and each nearest row owned by its keypoint.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t n = in.below(13), d = 1 + in.below(3);
    fuzz_plausible p;
    std::vector<double> v(n * d);
    bool finite = true;
    for (double& e : v) {
        e = in.value();
        finite = finite && std::isfinite(e);
    }
    p.args = {make_doubles(n, d, v), make_scalar(in.value())};
    const double voxel = mxGetPr(p.args[1])[0];
    p.valid = finite && voxel > 0 && std::isfinite(voxel);
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    if (r.outputs.size() < 3 || r.outputs[2] == nullptr) return;
    const std::size_t n = rows_of(args[0]);
    const std::size_t m = rows_of(r.outputs[0]);
    const std::vector<double> owner = values_of(r.outputs[1]), nearest = values_of(r.outputs[2]);
    if (owner.size() != n || nearest.size() != m || m > n || (n > 0 && m == 0)) __builtin_trap();
    for (double o : owner)
        if (!(o >= 1 && o <= static_cast<double>(m))) __builtin_trap();
    for (std::size_t j = 0; j < m; ++j) {
        if (!(nearest[j] >= 1 && nearest[j] <= static_cast<double>(n))) __builtin_trap();
        if (owner[static_cast<std::size_t>(nearest[j]) - 1] != static_cast<double>(j + 1)) __builtin_trap();
    }
}

const fuzz_plan plan = {2, 3, "tavrin_downsample:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
