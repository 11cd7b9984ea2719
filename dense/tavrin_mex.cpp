// tavrin: infection-immunization dynamics on a dense payoff matrix.
//
//   [iters, err, pop] = tavrin(A, x, toll, max_iters)
//
// Checks the call, copies x into a private population buffer, runs the
// dense solver on it and returns the final population as a 1-by-n row.
#include <cstdint>
#include <vector>

#include "common/convert.h"
#include "dense/dense_dynamics.h"
#include "host/host.h"

namespace {

enum { IN_A, IN_X, IN_TOLL, IN_MAX_ITERS, IN_COUNT };
enum { OUT_ITERS, OUT_ERR, OUT_POP, OUT_COUNT };

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    if (nrhs != IN_COUNT) {
        host_fail("tavrin:usage", "Usage: [iters err pop] = tavrin(A, x, toll, max_iters).");
    }
    if (nlhs > OUT_COUNT) host_fail("tavrin:tooManyOutputs", "Too many output arguments.");

    const mxArray* A = prhs[IN_A];
    const mxArray* x = prhs[IN_X];
    host_check_real_double(A, "tavrin:invalidA", "A must be a real, full double matrix.");
    host_check_real_double(x, "tavrin:invalidX", "x must be a real, full double vector.");
    // n is the column count of x; its first n elements are the population.
    const std::int32_t n = narrow_to_int32(host_cols(x));
    if (n < 0) host_fail("tavrin:invalidX", "x must have fewer than 2^31 columns.");
    if (host_numel(x) < static_cast<std::uint64_t>(n)) {
        host_fail("tavrin:invalidX", "x must have at least one row.");
    }
    const std::uint64_t n64 = static_cast<std::uint64_t>(n);
    if (host_numel(A) < n64 * n64) {
        host_fail("tavrin:shortA", "A must hold at least n*n elements, where n is the number of columns of x.");
    }
    host_check_scalar(prhs[IN_TOLL], "tavrin:invalidToll", "toll must be a non-empty real double.");
    host_check_scalar(prhs[IN_MAX_ITERS], "tavrin:invalidMaxIters", "max_iters must be a non-empty real double.");

    const double* x_data = mxGetPr(x);
    std::vector<double> population(x_data, x_data + n);
    const double toll = host_first_double(prhs[IN_TOLL]);
    const std::int32_t max_iters = truncate_to_int32(host_first_double(prhs[IN_MAX_ITERS]));

    mxArray* outputs[OUT_COUNT];
    outputs[OUT_ITERS] = mxCreateDoubleScalar(0.0);
    outputs[OUT_ERR] = mxCreateDoubleScalar(0.0);
    run_dense_dynamics(mxGetPr(A), population.data(), n, toll, max_iters,
                       mxGetPr(outputs[OUT_ITERS]), mxGetPr(outputs[OUT_ERR]));

    outputs[OUT_POP] = mxCreateDoubleMatrix(1, n, mxREAL);
    double* pop = mxGetPr(outputs[OUT_POP]);
    for (std::int32_t i = 0; i < n; ++i) pop[i] = population[static_cast<std::size_t>(i)];
    host_hand_over(nlhs, plhs, outputs, OUT_COUNT);
}
