// Fuzzes the tavrin_features entry point through the harness: n-by-3
// points of fuzzed values and some of the options with fuzzed values
// (radii, neighbour counts, given normals, 1-based keys now and then out
// of range); then up to three arguments may be replaced by arbitrary ones.
// A call of finite points with a radius given (and a normal radius or
// normals) must be accepted, with a 33-by-nk F and an n-by-3 N.
#include <cmath>
#include <cstdint>
#include <vector>

#include "fuzz_match_entries.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

std::size_t key_count = 0;

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t n = in.below(13);
    fuzz_plausible p;
    std::vector<double> v(3 * n);
    bool finite = true;
    for (double& e : v) {
        e = in.value();
        finite = finite && std::isfinite(e);
    }
    p.args = {make_doubles(n, 3, v), make_string("Radius"), make_scalar(in.value())};
    const double radius = mxGetPr(p.args[2])[0];
    bool valid = finite && radius > 0 && std::isfinite(radius);
    key_count = n;
    const std::uint8_t options = in.byte();
    if (options & 1) {
        p.args.push_back(make_string("MaxNeighbours"));
        p.args.push_back(make_scalar(static_cast<double>(in.below(6))));
        valid = valid && mxGetPr(p.args.back())[0] >= 1;
    }
    if (options & 2) {
        p.args.push_back(make_string("normalradius"));
        p.args.push_back(make_scalar(in.value()));
        const double r = mxGetPr(p.args.back())[0];
        valid = valid && r > 0 && std::isfinite(r);
    }
    if (options & 4) {
        std::vector<double> normals(3 * n);
        for (double& e : normals) e = in.value();
        for (double e : normals) valid = valid && std::isfinite(e);
        p.args.push_back(make_string("Normals"));
        p.args.push_back(make_doubles(n, 3, normals));
    }
    if (options & 8) {
        const std::size_t nk = in.below(5);
        std::vector<double> keys(nk);
        for (double& k : keys) {
            k = static_cast<double>(in.below(static_cast<std::uint32_t>(n + 2)));  // 0 and n + 1 out of range
            valid = valid && k >= 1 && k <= static_cast<double>(n);
        }
        p.args.push_back(make_string("Keys"));
        p.args.push_back(make_doubles(1, nk, keys));
        key_count = nk;
    }
    // Without a normal radius or normals, the normals' radius comes from
    // the spacing, which coincident points may leave undefined: such a call
    // may be refused.
    if (!(options & 6)) valid = false;
    p.valid = valid;
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    const std::size_t n = rows_of(args[0]);
    if (!r.outputs.empty() && r.outputs[0] != nullptr &&
        (rows_of(r.outputs[0]) != 33 || cols_of(r.outputs[0]) != key_count)) {
        __builtin_trap();
    }
    if (r.outputs.size() > 1 && r.outputs[1] != nullptr && (rows_of(r.outputs[1]) != n || cols_of(r.outputs[1]) != 3))
        __builtin_trap();
}

const fuzz_plan plan = {3, 2, "tavrin_features:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzz_limited_entry(mexFunction, plan, data, size);
}
