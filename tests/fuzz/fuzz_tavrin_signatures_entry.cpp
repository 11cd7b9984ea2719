// Fuzzes the tavrin_signatures entry point through the harness: a grid
// mesh of fuzzed heights (fuzz_mesh_entries.h) with 'Kind', 'Eigenpairs'
// (0 to nV) and 'Scales' (0 to 8); then up to three arguments may be
// replaced by arbitrary ones. A valid call must end with outputs of the
// documented shapes, finite, or with the eigensolver's own errors.
#include <cstdint>
#include <vector>

#include "fuzz_mesh_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    fuzz_mesh m = fuzz_grid_mesh(in);
    const double n = static_cast<double>(in.below(static_cast<std::uint32_t>(m.nV + 1)));
    const double scales = static_cast<double>(in.below(9));
    fuzz_plausible p;
    p.args = {m.args[0], m.args[1], make_string("Kind"), make_string(in.byte() & 1 ? "hks" : "WKS"),
              make_string("Eigenpairs"), make_scalar(n), make_string("Scales"), make_scalar(scales)};
    p.valid = m.valid && n >= 2 && n <= static_cast<double>(m.nV) - 1 && scales >= 1;
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    const std::size_t nV = rows_of(args[0]);
    const std::size_t n = static_cast<std::size_t>(values_of(args[5])[0]), m = static_cast<std::size_t>(values_of(args[7])[0]);
    const std::size_t sizes[4] = {m * nV, n, nV * n, nV};
    for (std::size_t k = 0; k < r.outputs.size() && k < 4; ++k) {
        if (r.outputs[k] == nullptr) continue;
        if (values_of(r.outputs[k]).size() != sizes[k]) __builtin_trap();
        fuzz_expect_finite(r.outputs[k], -1e300);
    }
}

const fuzz_plan plan = {8, 4, "tavrin_signatures:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
