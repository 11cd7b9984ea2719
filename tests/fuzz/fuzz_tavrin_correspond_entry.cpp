// Fuzzes the tavrin_correspond entry point through the harness: two grid
// meshes of fuzzed heights (fuzz_mesh_entries.h) with 'Samples' (0 to
// 12), 'Eigenpairs' (0 to 6) and 'Anchors' (0 to 4); then up to three
// arguments may be replaced by arbitrary ones. A valid call must end with
// a result struct whose map, when there is one, holds a scene vertex for
// every model vertex, or with one of the entry's own errors.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_mesh_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

fuzz_plausible plausible(fuzz_input& in)
{
    fuzz_mesh scene = fuzz_grid_mesh(in), model = fuzz_grid_mesh(in);
    const double samples = in.below(13), eigenpairs = in.below(7), anchors = in.below(5);
    fuzz_plausible p;
    p.args = {scene.args[0], scene.args[1], model.args[0], model.args[1], make_string("Samples"),
              make_scalar(samples), make_string("Eigenpairs"), make_scalar(eigenpairs), make_string("Anchors"),
              make_scalar(anchors)};
    // Valid meshes and options may still end with the eigensolver's or the
    // meshes' own errors (too few vertices for the eigenpairs): only the
    // identifiers are checked then.
    p.valid = false;
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    if (r.outputs.empty() || r.outputs[0] == nullptr) return;
    const mxArray* map = mxGetField(r.outputs[0], 0, "map");
    if (map == nullptr) __builtin_trap();
    const std::vector<double> m = values_of(map);
    if (!m.empty() && m.size() != rows_of(args[2])) __builtin_trap();
    for (double v : m)
        if (!(v >= 1 && v <= static_cast<double>(rows_of(args[0])))) __builtin_trap();
}

const fuzz_plan plan = {10, 1, "tavrin_correspond:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
