// tavrin_downsample: one keypoint per occupied cell of a voxel grid.
//
//   [K, owner, nearest] = tavrin_downsample(P, voxel)
//
// Checks the call, reads P (n-by-d, d = 1 to 3, any real numeric class) as
// doubles and has voxel_downsample make the keypoints; owner and nearest
// come out 1-based, as columns.
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/numeric.h"
#include "host/point_rows.h"
#include "geometry/downsample.h"

namespace {

enum { IN_P, IN_VOXEL, IN_COUNT };
enum { OUT_K, OUT_OWNER, OUT_NEAREST, OUT_COUNT };

const char* const usage = "Usage: [K, owner, nearest] = tavrin_downsample(P, voxel).";

// voxel: a positive finite real scalar of any numeric class.
double read_voxel(const host_entry& entry, const mxArray* a)
{
    double v = 0.0;
    if (!host_real_scalar(a, &v) || !(v > 0.0) || !std::isfinite(v)) {
        entry.fail("invalidVoxel", "voxel must be a positive, finite real scalar (the side of a cell).");
    }
    return v;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call ---
    host_entry entry("tavrin_downsample", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // --- points and voxel ---
    const mxArray* P = entry.argument(IN_P);
    std::vector<double> points;
    read_point_rows(entry, P, "P", "point", 1, 3, "invalidPoints", "transposedPoints", "nonFinitePoints", points);
    const double voxel = read_voxel(entry, entry.argument(IN_VOXEL));
    const std::int64_t n = static_cast<std::int64_t>(host_rows(P));
    const int d = static_cast<int>(host_cols(P));

    // --- the keypoints ---
    // At most n keypoints: their room and the owners' asked of the host first.
    host_memory_check memory(entry);
    memory.need("the keypoints", static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(d) + 2);
    memory.release();
    mxArray* outputs[OUT_COUNT] = {};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the voxel grid does not fit.", [&](stop_poll* poll) {
        std::vector<double> K;
        std::vector<std::int64_t> owner, nearest;
        const std::int64_t m = voxel_downsample(points.data(), n, d, voxel, &K, &owner, &nearest, poll);
        if (m < 0) return host_done();  // stopped: the ending reports it
        outputs[OUT_K] = mxCreateDoubleMatrix(m, d, mxREAL);
        outputs[OUT_OWNER] = mxCreateDoubleMatrix(n, 1, mxREAL);
        outputs[OUT_NEAREST] = mxCreateDoubleMatrix(m, 1, mxREAL);
        double* k = mxGetPr(outputs[OUT_K]);
        for (std::size_t e = 0; e < K.size(); ++e) k[e] = K[e];
        // 0-based rows and keypoints to the host's 1-based numbers.
        double* o = mxGetPr(outputs[OUT_OWNER]);
        for (std::int64_t i = 0; i < n; ++i) o[i] = static_cast<double>(owner[static_cast<std::size_t>(i)] + 1);
        double* r = mxGetPr(outputs[OUT_NEAREST]);
        for (std::int64_t j = 0; j < m; ++j) r[j] = static_cast<double>(nearest[static_cast<std::size_t>(j)] + 1);
        return host_done();
    });
}
