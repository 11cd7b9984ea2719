// A program using the installed cores on plain arrays: both payoff
// builders, both solvers and the layout check, against known results.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dense/dense_dynamics.h"
#include "payoff/match_payoff.h"
#include "payoff/sparse_match_payoff.h"
#include "sparse/payoff_layout.h"
#include "sparse/sparse_dynamics.h"

// Each core runs on inputs small enough to work out by hand and is compared exactly, with no
// tolerance; the first mismatch prints which part failed and returns 1, and 0 means that all of
// them passed. The dense payoff S also serves as the reference for the sparse build, so it has to
// be filled first.
int main()
{
    // Three pairs of 1-based indices, stored one after the other: sample i of DS goes with sample
    // i of DM.
    const std::vector<double> matches = {1, 1, 2, 2, 3, 3};
    const std::vector<double> DS = {0, 1, 2, 1, 0, 4, 2, 4, 0};
    const std::vector<double> DM = {0, 1.5, 2, 1.5, 0, 3, 2, 3, 0};
    std::vector<double> S(9);
    build_match_payoff(matches.data(), DS.data(), DM.data(), 0.5, 0.0, 3, 3, 3, S.data());
    // S is column-major, so S[6] is row 0, column 2, and S[2] its mirror. Both distances there are
    // 2, and a difference of 0 gives exactly 1; the diagonal stays 0.
    if (S[6] != 1.0 || S[2] != 1.0 || S[0] != 0.0) return std::puts("payoff: wrong"), 1;

    // The same payoff straight into the sparse layout, on two threads:
    // exp(-0.5) is below the threshold 0.7.
    struct layout {
        // The sink is told only the entry count, so lookup needs its three columns before the
        // build starts.
        std::vector<std::int32_t> rows, cols, lookup = std::vector<std::int32_t>(3);
        std::vector<double> vals;
    } out;
    // The lambda captures nothing and reaches the vectors through context. The pointers it hands
    // out stay valid because nothing resizes the vectors afterwards.
    const sparse_layout_sink sink{[](void* context, std::int64_t nnz, std::int32_t** r, std::int32_t** c,
                                     double** v, std::int32_t** l) {
                                      layout& o = *static_cast<layout*>(context);
                                      o.rows.resize(nnz);
                                      o.cols.resize(nnz);
                                      o.vals.resize(nnz);
                                      *r = o.rows.data();
                                      *c = o.cols.data();
                                      *v = o.vals.data();
                                      *l = o.lookup.data();
                                      return true;
                                  },
                                  &out};
    const sparse_build_result built = build_sparse_match_payoff(matches.data(), DS.data(), DM.data(), 0.5, 0.0,
                                                                0.7, 1e300, 3, 3, 3, sink, 2);
    // Column 0 holds rows 1 and 2, columns 1 and 2 hold row 0 each, hence the starts 0, 2, 3. The
    // pair (1, 2) is absent.
    if (built.status != sparse_build_status::done || out.rows != std::vector<std::int32_t>{1, 2, 0, 0} ||
        out.lookup != std::vector<std::int32_t>{0, 2, 3} || out.vals[1] != 1.0 || out.vals[0] != S[1]) {
        return std::puts("sparse payoff: wrong"), 1;
    }

    std::vector<double> x = {0.75, 0.25};
    const std::vector<double> A = {0, 1, 1, 0};
    double iters, err;
    run_dense_dynamics(A.data(), x.data(), 2, 1e-6, 10, &iters, &err);
    // At x = (0.5, 0.5) both strategies earn 0.5, so neither can gain and the error is exactly 0.
    if (iters != 1 || err != 0 || x[0] != 0.5) return std::puts("dense: wrong"), 1;

    const std::vector<std::int32_t> rows = {1, 2, 0, 2, 0, 1}, cols = {0, 0, 1, 1, 2, 2}, lookup = {0, 2, 4};
    const std::vector<double> vals = {1, 2, 1, 3, 2, 3};
    if (check_layout(rows.data(), cols.data(), lookup.data(), 3, 6) != layout_fault::none) {
        return std::puts("layout: wrong"), 1;
    }
    // Every index stays in range, but column 0 now sits at positions 0 and 5 with the other
    // columns between.
    const std::vector<std::int32_t> shuffled = {1, 2, 0, 2, 0, 1}, apart = {0, 1, 1, 2, 2, 0};
    if (check_layout(shuffled.data(), apart.data(), lookup.data(), 3, 6) != layout_fault::ungrouped_entries) {
        return std::puts("layout check: wrong"), 1;
    }
    std::vector<double> xs = {0, 1, 0};
    double energy = 0;
    run_sparse_dynamics(rows.data(), cols.data(), vals.data(), lookup.data(), 1, xs.data(), 3, 6, 1e-6, 100,
                        &iters, &err, &energy);
    // From all weight on index 1, sharing it equally with index 2 gives 2 * 0.5 * 0.5 * 3 = 1.5.
    // All three rows then earn 1.5, so the error is 0.
    if (iters != 1 || err != 0 || xs[1] != 0.5 || energy != 1.5) return std::puts("sparse: wrong"), 1;
    std::puts("consumer: the installed cores work");
    return 0;
}
