// Fuzzes the pairloom_sparse entry point through the harness, on one
// thread and on several (TAVRIN_THREADS, with even the smallest problems
// split). Most calls start from a plausible one: a 2-by-N match list whose
// sample numbers name samples (now and then one is any double), square
// distance matrices of any values, sigma and min_dist, and five to seven
// arguments with threshold and max_dist of any value or empty, also as
// name-value pairs; then up to
// three arguments may be replaced by arbitrary ones. An accepted valid
// call must print nothing and return bit for bit the layout that
// converting build_match_payoff's S would give (the pairs beyond max_dist
// set to +0.0).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_entry.h"
#include "common/convert.h"
#include "common/parallel.h"
#include "payoff/match_payoff.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

// A sample number that names one of count samples (count >= 1), sometimes
// with a fractional part.
double sample_number(fuzz_input& in, std::int32_t count)
{
    const double v = 1.0 + static_cast<double>(in.below(static_cast<std::uint32_t>(count)));
    const std::uint8_t fraction = in.byte();
    return fraction < 128 ? v : v + static_cast<double>(fraction - 128) / 128.0;
}

mxArray* values(fuzz_input& in, std::size_t rows, std::size_t cols)
{
    std::vector<double> v(rows * cols);
    for (double& e : v) e = in.value();
    return make_doubles(rows, cols, v);
}

// The threshold and max_dist of the last plausible call, however given.
double planned_threshold = 0.0;
double planned_max_dist = __builtin_inf();

fuzz_plausible plausible(fuzz_input& in)
{
    const std::int32_t N = static_cast<std::int32_t>(in.below(13));
    const auto samples = [&in, N]() {
        const std::uint8_t none = in.byte();
        const bool empty = N == 0 ? none < 128 : none == 255;
        return empty ? 0 : 1 + static_cast<std::int32_t>(in.below(6));
    };
    const std::int32_t nS = samples();
    const std::int32_t nM = samples();
    fuzz_plausible p;
    p.valid = true;
    std::vector<double> matches(2 * static_cast<std::size_t>(N));
    for (std::int32_t k = 0; k < N; ++k) {
        matches[2 * static_cast<std::size_t>(k)] = nS > 0 ? sample_number(in, nS) : 1.0;
        matches[2 * static_cast<std::size_t>(k) + 1] = nM > 0 ? sample_number(in, nM) : 1.0;
    }
    if (N > 0 && in.byte() >= 224) matches[in.below(2 * static_cast<std::uint32_t>(N))] = in.value();
    for (std::int32_t k = 0; k < N; ++k) {
        const std::int32_t s = truncate_to_int32(matches[2 * static_cast<std::size_t>(k)]);
        const std::int32_t m = truncate_to_int32(matches[2 * static_cast<std::size_t>(k) + 1]);
        if (s < 1 || s > nS || m < 1 || m > nM) p.valid = false;
    }
    const std::size_t s = static_cast<std::size_t>(nS);
    const std::size_t m = static_cast<std::size_t>(nM);
    p.args = {make_doubles(2, static_cast<std::size_t>(N), matches), values(in, s, s), values(in, m, m),
              values(in, 1, 1 + in.below(2)), values(in, 1, 1 + in.below(2))};
    // threshold and max_dist: left out, empty, or a scalar of any value
    // (a NaN or negative threshold is refused); now and then given as
    // name-value pairs instead, in either order and any case.
    const std::uint32_t extra = in.below(3);
    std::vector<const mxArray*> given;
    planned_threshold = 0.0;
    planned_max_dist = __builtin_inf();
    for (std::uint32_t k = 0; k < extra; ++k) {
        if (in.byte() < 32) {
            given.push_back(make_doubles(0, 0, {}));
        } else {
            const double v = in.value();
            if (k == 0 && !(v >= 0)) p.valid = false;
            (k == 0 ? planned_threshold : planned_max_dist) = v;
            given.push_back(make_scalar(v));
        }
    }
    const std::uint8_t named = extra > 0 ? in.byte() : 0;
    if (named >= 160) {
        static const char* const names[2][2] = {{"Threshold", "threshold"}, {"MaxDist", "MAXDIST"}};
        const bool reversed = extra == 2 && (named & 1);
        for (std::uint32_t k = 0; k < extra; ++k) {
            const std::uint32_t option = reversed ? extra - 1 - k : k;
            p.args.push_back(make_string(names[option][(named >> 1) & 1]));
            p.args.push_back(given[option]);
        }
    } else {
        p.args.insert(p.args.end(), given.begin(), given.end());
    }
    // The threads of the call: unset (every core), or 1 to 4.
    const std::uint8_t threads = in.byte() % 5;
    if (threads == 0) {
        unsetenv("TAVRIN_THREADS");
    } else {
        const char text[2] = {static_cast<char>('0' + threads), '\0'};
        setenv("TAVRIN_THREADS", text, 1);
    }
    return p;
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    if (!r.console.empty()) __builtin_trap();
    const std::int32_t N = static_cast<std::int32_t>(cols_of(args[0]));
    const std::int32_t nS = static_cast<std::int32_t>(rows_of(args[1]));
    const std::int32_t nM = static_cast<std::int32_t>(rows_of(args[2]));
    const double* cm = mxGetPr(args[0]);
    const double* DS = mxGetPr(args[1]);
    const double* DM = mxGetPr(args[2]);
    const double threshold = planned_threshold;
    const double max_dist = planned_max_dist;
    const std::size_t n = static_cast<std::size_t>(N);
    std::vector<double> S(n * n);
    build_match_payoff(cm, DS, DM, mxGetPr(args[3])[0], mxGetPr(args[4])[0], N, nS, nM, S.data());
    for (std::size_t p = 0; p < n; ++p) {
        for (std::size_t q = p + 1; q < n; ++q) {
            const std::size_t sp = static_cast<std::size_t>(truncate_to_int32(cm[2 * p]) - 1);
            const std::size_t mp = static_cast<std::size_t>(truncate_to_int32(cm[2 * p + 1]) - 1);
            const std::size_t sq = static_cast<std::size_t>(truncate_to_int32(cm[2 * q]) - 1);
            const std::size_t mq = static_cast<std::size_t>(truncate_to_int32(cm[2 * q + 1]) - 1);
            if (DS[sq + sp * static_cast<std::size_t>(nS)] > max_dist ||
                DM[mq + mp * static_cast<std::size_t>(nM)] > max_dist) {
                S[p + q * n] = S[q + p * n] = 0.0;
            }
        }
    }
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
    for (std::size_t j = 0; j < n; ++j) {
        lookup.push_back(static_cast<std::int32_t>(vals.size()));
        for (std::size_t i = 0; i < n; ++i) {
            const double v = S[i + j * n];
            if (v != 0.0 && (v != v || std::fabs(v) > threshold)) {
                rows.push_back(static_cast<std::int32_t>(i));
                cols.push_back(static_cast<std::int32_t>(j));
                vals.push_back(v);
            }
        }
    }
    fuzz_expect_layout(r, rows, cols, vals, lookup);
}

const fuzz_plan plan = {5, 4, "pairloom_sparse:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    units_per_thread = 1;
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
