// Fuzzes the tavrin_samples entry point through the harness: a grid mesh
// of fuzzed heights (fuzz_mesh_entries.h) and a sample count from 0 to
// nV + 1; then up to three arguments may be replaced by arbitrary ones. A
// valid call must be accepted with k distinct samples in range and a
// symmetric, finite, non-negative D with a zero diagonal.
#include <cstdint>
#include <set>
#include <vector>

#include "fuzz_mesh_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    fuzz_mesh m = fuzz_grid_mesh(in);
    const double k = static_cast<double>(in.below(static_cast<std::uint32_t>(m.nV + 2)));
    fuzz_plausible p;
    p.args = {m.args[0], m.args[1], make_scalar(k)};
    p.valid = m.valid && k >= 1 && k <= static_cast<double>(m.nV);
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    const std::size_t k = static_cast<std::size_t>(values_of(args[2])[0]), n = rows_of(args[0]);
    if (!r.outputs.empty() && r.outputs[0] != nullptr) {
        const std::vector<double> s = values_of(r.outputs[0]);
        if (s.size() != k || std::set<double>(s.begin(), s.end()).size() != k) __builtin_trap();
        for (double v : s)
            if (!(v >= 1 && v <= static_cast<double>(n))) __builtin_trap();
    }
    if (r.outputs.size() >= 2 && r.outputs[1] != nullptr) {
        const std::vector<double> D = values_of(r.outputs[1]);
        if (D.size() != k * k) __builtin_trap();
        fuzz_expect_finite(r.outputs[1], 0.0);
        for (std::size_t a = 0; a < k; ++a)
            for (std::size_t b = 0; b < k; ++b)
                if (D[a + b * k] != D[b + a * k] || (a == b && D[a + a * k] != 0)) __builtin_trap();
    }
}

const fuzz_plan plan = {3, 2, "tavrin_samples:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
