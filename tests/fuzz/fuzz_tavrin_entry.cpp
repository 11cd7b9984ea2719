// Fuzzes the tavrin entry point through the harness. Most calls start from
// a plausible one: an n-by-n payoff, a 1-by-n population, a tolerance and a
// step cap; then up to three arguments may be replaced by arbitrary ones.
// An accepted valid call must return exactly what the core gives.
#include <cstdint>
#include <cstring>
#include <vector>

#include "dense/dense_dynamics.h"
#include "fuzz_entry.h"
#include "common/convert.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

mxArray* values(fuzz_input& in, std::size_t rows, std::size_t cols)
{
    std::vector<double> v(rows * cols);
    for (double& e : v) e = in.value();
    return make_doubles(rows, cols, v);
}

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t n = in.below(9);
    fuzz_plausible p;
    p.args = {values(in, n, n), values(in, 1, n), make_scalar(in.value()),
              make_scalar(static_cast<double>(in.below(64)) - 2.0)};
    p.valid = true;
    return p;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    const std::int32_t n = static_cast<std::int32_t>(cols_of(args[1]));
    std::vector<double> x = values_of(args[1]);
    const std::vector<double> A = values_of(args[0]);
    double iters = 0;
    double err = 0;
    run_dense_dynamics(A.data(), x.data(), n, values_of(args[2])[0],
                       truncate_to_int32(values_of(args[3])[0]), &iters, &err);
    if (!same_bits(values_of(r.outputs[0])[0], iters)) __builtin_trap();
    if (r.outputs.size() > 1 && !same_bits(values_of(r.outputs[1])[0], err)) __builtin_trap();
    if (r.outputs.size() > 2) {
        const std::vector<double> pop = values_of(r.outputs[2]);
        if (pop.size() != x.size()) __builtin_trap();
        for (std::size_t k = 0; k < x.size(); ++k) {
            if (!same_bits(pop[k], x[k])) __builtin_trap();
        }
    }
}

const fuzz_plan plan = {4, 3, "tavrin:", plausible, check, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
