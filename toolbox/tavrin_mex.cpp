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
#include <vector>

#include "common/convert.h"
#include "dense/dense_dynamics.h"
#include "dynamics/run_outcome.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/run_warnings.h"

namespace {

enum { IN_A, IN_X, IN_TOLL, IN_MAX_ITERS, IN_COUNT };
enum { OUT_ITERS, OUT_ERR, OUT_POP, OUT_COUNT };

// Warnings about the shapes of A and x, before anything is allocated.
void warn_about_shapes(const host_entry& entry, const mxArray* A, const mxArray* x, std::int32_t n)
{
    char message[320];
    if (host_rows(x) > 1 && host_cols(x) == 1) {
        std::snprintf(message, sizeof message,
                      "x is a column of %llu elements, but n is the number of columns of x: the run has one "
                      "strategy. Pass x as a row (x.').",
                      static_cast<unsigned long long>(host_rows(x)));
        entry.warn("columnPopulation", message);
    }
    const std::uint64_t n64 = static_cast<std::uint64_t>(n);
    if (host_numel(A) > n64 * n64) {
        std::snprintf(message, sizeof message,
                      "A holds %llu elements, more than n*n = %llu (n = %d, the number of columns of x): only "
                      "its first n*n elements, in column order, are read.",
                      static_cast<unsigned long long>(host_numel(A)), static_cast<unsigned long long>(n64 * n64), n);
        entry.warn("longA", message);
    }
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, "Usage: [iters err pop] = tavrin(A, x, toll, max_iters).");
    entry.limit_outputs(OUT_COUNT, "tooManyOutputs", "Too many output arguments.");

    const mxArray* A = entry.argument(IN_A);
    const mxArray* x = entry.argument(IN_X);
    entry.require_real_double(A, "invalidA", "A must be a real, full double matrix.");
    entry.require_real_double(x, "invalidX", "x must be a real, full double vector.");
    // n is the column count of x; its first n elements are the population.
    const std::int32_t n = narrow_to_int32(host_cols(x));
    if (n < 0) entry.fail("invalidX", "x must have fewer than 2^31 columns.");
    if (host_numel(x) < static_cast<std::uint64_t>(n)) entry.fail("invalidX", "x must have at least one row.");
    const std::uint64_t n64 = static_cast<std::uint64_t>(n);
    if (host_numel(A) < n64 * n64) {
        entry.fail("shortA", "A must hold at least n*n elements, where n is the number of columns of x.");
    }
    const mxArray* toll_given = entry.argument(IN_TOLL);
    const mxArray* max_iters_given = entry.argument(IN_MAX_ITERS);
    entry.require_scalar(toll_given, "invalidToll", "toll");
    entry.require_scalar(max_iters_given, "invalidMaxIters", "max_iters");

    const double* x_data = mxGetPr(x);
    const double toll = host_first_double(toll_given);
    const double max_iters_value = host_first_double(max_iters_given);
    const std::int32_t max_iters = truncate_to_int32(max_iters_value);
    warn_about_shapes(entry, A, x, n);
    warn_about_step_cap(entry, max_iters_value);
    const bool unnormalizable = no_positive_share(x_data, n);
    if (unnormalizable) {
        entry.warn("noPositiveShare", "x has no positive share: the population cannot be normalized, and pop is NaN.");
    }

    // The blocks held at once: the population buffer, the solver's payoff
    // vector, and pop.
    host_memory_check memory(entry);
    memory.need("the population buffer", 1, n64);
    memory.need("the payoff vector", 1, n64);
    memory.need("pop", 1, n64);
    memory.release();

    char out_of_memory[256];
    char bytes[32];
    format_double_bytes(bytes, sizeof bytes, 2 * n64);
    std::snprintf(out_of_memory, sizeof out_of_memory,
                  "out of memory: the population buffer and the payoff vector need %s bytes (2-by-%d doubles).",
                  bytes, n);
    mxArray* outputs[OUT_COUNT] = {nullptr, nullptr, nullptr};
    double iters = 0.0;
    double err = 0.0;
    host_end_call(entry, outputs, OUT_COUNT, out_of_memory, [&](stop_poll* poll) {
        std::vector<double> population(x_data, x_data + n);
        outputs[OUT_ITERS] = mxCreateDoubleScalar(0.0);
        outputs[OUT_ERR] = mxCreateDoubleScalar(0.0);
        run_dense_dynamics(mxGetPr(A), population.data(), n, toll, max_iters, mxGetPr(outputs[OUT_ITERS]),
                           mxGetPr(outputs[OUT_ERR]), poll);
        iters = mxGetPr(outputs[OUT_ITERS])[0];
        err = mxGetPr(outputs[OUT_ERR])[0];
        if (poll->stopped) return host_done();
        outputs[OUT_POP] = mxCreateDoubleMatrix(1, n, mxREAL);
        double* pop = mxGetPr(outputs[OUT_POP]);
        for (std::int32_t i = 0; i < n; ++i) pop[i] = population[static_cast<std::size_t>(i)];
        return host_done();
    });

    // Warnings about the run, once the outputs are the host's.
    const run_outcome outcome =
        classify_run(max_iters, iters, err, n, unnormalizable, mxGetPr(A), static_cast<std::int64_t>(n64 * n64));
    warn_about_run(entry, outcome,
                   "The run ended with a NaN error: A holds NaN or Inf values (or values whose sums overflow), "
                   "so the result is not meaningful.",
                   "A is zero (its first n*n elements): every population is an equilibrium, so the run took no "
                   "step and pop is x normalized.");
}
