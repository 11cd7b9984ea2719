// tavrin: infection-immunization dynamics on a dense payoff matrix.
//
//   [iters, err, pop] = tavrin(A, x, toll, max_iters)
//
// Checks the call, copies x into a private population buffer, runs the
// dense solver on it and returns the final population as a 1-by-n row.
// Warns about calls whose result is almost never what the caller meant
// (results unchanged); Ctrl-C stops the run, and a call whose buffers do
// not fit ends with tavrin:outOfMemory, both leaving nothing behind.
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "common/convert.h"
#include "dense/dense_dynamics.h"
#include "host/host.h"
#include "host/interrupt.h"
#include "host/memory.h"

namespace {

enum { IN_A, IN_X, IN_TOLL, IN_MAX_ITERS, IN_COUNT };
enum { OUT_ITERS, OUT_ERR, OUT_POP, OUT_COUNT };

// A step cap the conversion turns into no step at all: NaN, Inf or beyond
// the 32-bit range.
bool cap_out_of_range(double value) { return value != value || value >= 2147483648.0; }

// Warnings about the arguments, before anything is allocated.
void warn_about_arguments(const mxArray* A, const mxArray* x, std::int32_t n, double max_iters)
{
    char message[320];
    if (host_rows(x) > 1 && host_cols(x) == 1) {
        std::snprintf(message, sizeof message,
                      "x is a column of %llu elements, but n is the number of columns of x: the run has one "
                      "strategy. Pass x as a row (x.').",
                      static_cast<unsigned long long>(host_rows(x)));
        host_warn("tavrin:columnPopulation", message);
    }
    const std::uint64_t n64 = static_cast<std::uint64_t>(n);
    if (host_numel(A) > n64 * n64) {
        std::snprintf(message, sizeof message,
                      "A holds %llu elements, more than n*n = %llu (n = %d, the number of columns of x): only "
                      "its first n*n elements, in column order, are read.",
                      static_cast<unsigned long long>(host_numel(A)), static_cast<unsigned long long>(n64 * n64), n);
        host_warn("tavrin:longA", message);
    }
    if (cap_out_of_range(max_iters)) {
        char value[32];
        host_format_double(value, sizeof value, max_iters);
        std::snprintf(message, sizeof message, "max_iters is %s: NaN, Inf and values beyond 2^31-1 run no step.",
                      value);
        host_warn("tavrin:maxItersOutOfRange", message);
    }
}

// True when none of the n shares is positive (n >= 1): the normalization
// then divides by zero and the population becomes NaN.
bool no_positive_share(const double* x, std::int32_t n)
{
    for (std::int32_t i = 0; i < n; ++i) {
        if (x[i] > 0.0) return false;
    }
    return n > 0;
}

// True when the n*n elements read are all zero.
bool all_zero(const double* A, std::int32_t n)
{
    const std::uint64_t count = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
    for (std::uint64_t k = 0; k < count; ++k) {
        if (A[k] != 0.0) return false;
    }
    return true;
}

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
    const double toll = host_first_double(prhs[IN_TOLL]);
    const double max_iters_value = host_first_double(prhs[IN_MAX_ITERS]);
    const std::int32_t max_iters = truncate_to_int32(max_iters_value);
    warn_about_arguments(A, x, n, max_iters_value);
    const bool unnormalizable = no_positive_share(x_data, n);
    if (unnormalizable) {
        host_warn("tavrin:noPositiveShare",
                  "x has no positive share: the population cannot be normalized, and pop is NaN.");
    }

    // The blocks held at once: the population buffer, the solver's payoff
    // vector, and pop.
    host_memory_check memory("tavrin:outOfMemory");
    memory.need("the population buffer", 1, n64);
    memory.need("the payoff vector", 1, n64);
    memory.need("pop", 1, n64);
    memory.release();

    mxArray* outputs[OUT_COUNT] = {nullptr, nullptr, nullptr};
    host_interrupt interrupt;
    bool out_of_memory = false;
    {
        std::vector<double> population;
        try {
            population.assign(x_data, x_data + n);
            outputs[OUT_ITERS] = mxCreateDoubleScalar(0.0);
            outputs[OUT_ERR] = mxCreateDoubleScalar(0.0);
            run_dense_dynamics(mxGetPr(A), population.data(), n, toll, max_iters,
                               mxGetPr(outputs[OUT_ITERS]), mxGetPr(outputs[OUT_ERR]), interrupt.poll());
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
        if (!out_of_memory && !interrupt.stopped()) {
            outputs[OUT_POP] = mxCreateDoubleMatrix(1, n, mxREAL);
            double* pop = mxGetPr(outputs[OUT_POP]);
            for (std::int32_t i = 0; i < n; ++i) pop[i] = population[static_cast<std::size_t>(i)];
        }
    }
    if (interrupt.stopped()) {
        host_release(outputs, OUT_COUNT);
        interrupt.end("tavrin:interrupted");
    }
    if (out_of_memory) {
        host_release(outputs, OUT_COUNT);
        char bytes[32];
        format_double_bytes(bytes, sizeof bytes, 2 * n64);
        char message[256];
        std::snprintf(message, sizeof message,
                      "out of memory: the population buffer and the payoff vector need %s bytes (2-by-%d doubles).",
                      bytes, n);
        host_fail("tavrin:outOfMemory", message);
    }

    const double iters = mxGetPr(outputs[OUT_ITERS])[0];
    const double err = mxGetPr(outputs[OUT_ERR])[0];
    host_hand_over(nlhs, plhs, outputs, OUT_COUNT);

    // Warnings about the run, once the outputs are the host's.
    if (max_iters >= 1 && err != err && !unnormalizable) {
        host_warn("tavrin:nonFinitePayoff",
                  "The run ended with a NaN error: A holds NaN or Inf values (or values whose sums overflow), "
                  "so the result is not meaningful.");
    } else if (max_iters >= 1 && iters == 0.0 && err == 0.0 && n >= 2 && all_zero(mxGetPr(A), n)) {
        host_warn("tavrin:zeroPayoff",
                  "A is zero (its first n*n elements): every population is an equilibrium, so the run took no "
                  "step and pop is x normalized.");
    }
}
