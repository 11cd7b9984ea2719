// Fuzzes the tavrin_sparse entry point through the harness. Most calls
// start from a plausible one: a well-formed layout (int32 index arrays, a
// row or column A_rows, any values), size = n, init_idx in 1..n (sometimes
// fractional), any toll and max_iters; some then get one index, lookup
// value or entry corrupted (out of range, moved into another run, stored
// twice), and up to three arguments may be replaced by arbitrary ones. An
// accepted valid call must give exactly what the core gives.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_entry.h"
#include "fuzz_layout.h"
#include "common/convert.h"
#include "sparse/sparse_dynamics.h"

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

enum { A_ROWS, A_COLS, A_VALS, A_COLS_LOOKUP, SIZE, INIT_IDX, TOLL, MAX_ITERS };

// A number near n: n itself mostly, else n with a fraction, or any double.
double count_near(fuzz_input& in, std::int32_t n)
{
    const std::uint8_t kind = in.byte();
    if (kind < 200) return n;
    if (kind < 240) return n + static_cast<double>(kind - 200) / 40.0;
    return in.value();
}

fuzz_plausible plausible(fuzz_input& in)
{
    const std::int32_t n = 1 + static_cast<std::int32_t>(in.below(12));
    fuzz_layout A = fuzz_make_layout(in, n);
    fuzz_plausible p;
    p.valid = true;
    const std::int32_t nnz = static_cast<std::int32_t>(A.rows.size());
    const std::uint8_t corrupt = in.byte();
    switch (corrupt % 8) {
    case 1:
        if (nnz > 0) A.rows[in.below(static_cast<std::uint32_t>(nnz))] = static_cast<std::int32_t>(in.below(n + 2)) - 1;
        p.valid = false;
        break;
    case 2:
        if (nnz > 0) A.cols[in.below(static_cast<std::uint32_t>(nnz))] = static_cast<std::int32_t>(in.below(n + 2)) - 1;
        p.valid = false;
        break;
    case 3:
        A.lookup[in.below(static_cast<std::uint32_t>(n))] = static_cast<std::int32_t>(in.below(nnz + 3)) - 1;
        p.valid = false;
        break;
    case 4:
        // An entry stored twice: within its run (accepted, the solver defines
        // what it does), or again at the end (outside its run unless that is
        // where the run ends).
        if (nnz > 0) {
            const std::int32_t q = static_cast<std::int32_t>(in.below(static_cast<std::uint32_t>(nnz)));
            const bool at_end = in.byte() & 1;
            const std::int32_t at = at_end ? nnz : q + 1;
            A.rows.insert(A.rows.begin() + at, A.rows[static_cast<std::size_t>(q)]);
            A.cols.insert(A.cols.begin() + at, A.cols[static_cast<std::size_t>(q)]);
            A.vals.insert(A.vals.begin() + at, A.vals[static_cast<std::size_t>(q)]);
            for (std::int32_t& start : A.lookup) start += start >= at && start < INT32_MAX;
            if (at_end) p.valid = false;
        }
        break;
    default: break;
    }
    const std::size_t count = A.rows.size();
    const bool column = in.byte() & 1;
    mxArray* rows = column ? make_int32s(count, 1, A.rows) : make_int32_row(A.rows);
    const double size = count_near(in, n);
    const double init_idx = 1 + static_cast<double>(in.below(static_cast<std::uint32_t>(n))) +
                            (in.byte() < 200 ? 0.0 : 0.5);
    const double toll = in.value();
    const std::uint8_t steps = in.byte();
    const double max_iters = steps < 200 ? static_cast<double>(in.below(300)) - 5 : in.value();
    if (truncate_to_int32(size) != n) p.valid = false;
    p.args = {rows,
              make_int32_row(A.cols),
              make_row(A.vals),
              make_int32_row(A.lookup),
              make_scalar(size),
              make_scalar(init_idx),
              make_scalar(toll),
              make_scalar(max_iters)};
    return p;
}

bool same(const mxArray* out, const std::vector<double>& expected)
{
    if (out == nullptr) return false;
    const std::vector<double> got = values_of(out);
    return got.size() == expected.size() &&
           (got.empty() || std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)) == 0);
}

void check(const std::vector<const mxArray*>& args, const call_result& r)
{
    const std::int32_t n = truncate_to_int32(mxGetPr(args[SIZE])[0]);
    const std::int32_t b = truncate_to_int32(mxGetPr(args[INIT_IDX])[0]) - 1;
    const std::int32_t nnz = static_cast<std::int32_t>(rows_of(args[A_ROWS]) * cols_of(args[A_ROWS]));
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    x[static_cast<std::size_t>(b)] = 1.0;
    double iters = 0;
    double err = 0;
    double energy = 0;
    run_sparse_dynamics(static_cast<const std::int32_t*>(mxGetData(args[A_ROWS])),
                        static_cast<const std::int32_t*>(mxGetData(args[A_COLS])), mxGetPr(args[A_VALS]),
                        static_cast<const std::int32_t*>(mxGetData(args[A_COLS_LOOKUP])), b, x.data(), n, nnz,
                        mxGetPr(args[TOLL])[0], truncate_to_int32(mxGetPr(args[MAX_ITERS])[0]), &iters, &err,
                        &energy);
    const std::vector<std::vector<double>> expected = {{iters}, {err}, x, {energy}};
    for (std::size_t k = 0; k < r.outputs.size(); ++k) {
        if (!same(r.outputs[k], expected[k])) __builtin_trap();
    }
    if (r.outputs.size() >= 3 && rows_of(r.outputs[2]) != 1) __builtin_trap();
}

const fuzz_plan plan = {8, 4, "tavrin_sparse:", plausible, check, MAX_ITERS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in{data, size};
    fuzz_entry_call(mexFunction, plan, in);
    return 0;
}
