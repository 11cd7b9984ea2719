// Fuzzes the dense_payoff_layout entry point through the harness, on one
// thread and on several (TAVRIN_THREADS, with even the smallest matrices
// split). Most calls start from a plausible one, a square S of any values,
// full or sparse, and a threshold of any value or none, of which up to three arguments may
// then be replaced by arbitrary ones. An accepted valid call must print
// nothing and return, bit for bit, find's entries of S that are NaN or
// above threshold in magnitude, column by column.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_entry.h"
#include "common/parallel.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

// The entries of the last plausible S, column by column, and whether a
// sparse S stores each column's rows descending.
std::vector<double> planned_S;
bool planned_order = false;

fuzz_plausible plausible(fuzz_input& in)
{
    const std::size_t n = in.below(7);
    fuzz_plausible p;
    p.valid = true;
    std::vector<double> S(n * n);
    for (double& v : S) v = in.value();
    planned_S = S;
    // Now and then as a sparse S: its nonzero entries in order, with some
    // zeros stored too, and rows of a column now and then reversed.
    const std::uint8_t sparse = in.byte();
    if (sparse >= 160) {
        std::vector<std::size_t> jc{0}, ir;
        std::vector<double> vals;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t begin = ir.size();
            for (std::size_t i = 0; i < n; ++i) {
                const double v = S[i + j * n];
                if (v != 0.0 || in.byte() >= 224) {
                    ir.push_back(i);
                    vals.push_back(v);
                }
            }
            if (sparse & 1) {
                std::reverse(ir.begin() + static_cast<std::ptrdiff_t>(begin), ir.end());
                std::reverse(vals.begin() + static_cast<std::ptrdiff_t>(begin), vals.end());
            }
            jc.push_back(ir.size());
        }
        planned_order = (sparse & 1) != 0;
        p.args = {make_sparse(n, n, jc, ir, vals)};
    } else {
        planned_order = false;
        p.args = {make_doubles(n, n, S)};
    }
    if (in.byte() >= 64) {
        const double t = in.value();
        if (!(t >= 0)) p.valid = false;
        p.args.push_back(make_scalar(t));
    }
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
    const std::size_t n = rows_of(args[0]);
    const double* S = planned_S.data();
    const double threshold = args.size() > 1 ? mxGetPr(args[1])[0] : 0.0;
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
    for (std::size_t j = 0; j < n; ++j) {
        lookup.push_back(static_cast<std::int32_t>(vals.size()));
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = planned_order ? n - 1 - k : k;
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

const fuzz_plan plan = {2, 4, "dense_payoff_layout:", plausible, check, -1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    units_per_thread = 1;
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
