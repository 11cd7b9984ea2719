// tavrin_features: FPFH descriptors of a point cloud, with its normals.
//
//   [F, N] = tavrin_features(P, 'Radius', r, 'NormalRadius', rn, 'MaxNeighbours', k,
//                            'NormalNeighbours', kn, 'Normals', N0, 'Keys', keys)
//
// Checks the call, reads P (n-by-3, any real numeric class) as doubles,
// takes the radii the caller leaves out from the spacing of P, has
// estimate_normals orient the normals (unless given) and compute_fpfh
// describe the keys (every row by default). F comes out 33-by-nk, one
// descriptor per column; N n-by-3. Ctrl-C stops both cores. The threads:
// TAVRIN_THREADS, else every core.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/numeric.h"
#include "host/point_rows.h"
#include "host/threads.h"
#include "geometry/features.h"

namespace {

enum { IN_P, IN_COUNT };
enum { OPT_RADIUS = IN_COUNT, OPT_NORMAL_RADIUS, OPT_MAX_NN, OPT_NORMAL_NN, OPT_NORMALS, OPT_KEYS };
enum { OUT_F, OUT_N, OUT_COUNT };
const host_option options[] = {{"Radius", OPT_RADIUS},        {"NormalRadius", OPT_NORMAL_RADIUS},
                               {"MaxNeighbours", OPT_MAX_NN}, {"NormalNeighbours", OPT_NORMAL_NN},
                               {"Normals", OPT_NORMALS},      {"Keys", OPT_KEYS}};

const char* const usage = "Usage: [F, N] = tavrin_features(P, name, value, ...).";


// A radius option: a positive finite real scalar; NaN when not given.
double read_radius(const host_entry& entry, int position, const char* name, const char* mnemonic)
{
    const mxArray* a = entry.optional(position);
    if (a == nullptr) return NAN;
    double v = 0.0;
    if (!host_real_scalar(a, &v) || !(v > 0.0) || !std::isfinite(v)) {
        char message[96];
        std::snprintf(message, sizeof message, "%s must be a positive, finite real scalar.", name);
        entry.fail(mnemonic, message);
    }
    return v;
}

// A neighbour count option: a positive whole number or Inf (every
// neighbour within the radius); fallback when not given.
std::int64_t read_count(const host_entry& entry, int position, const char* name, const char* mnemonic,
                        std::int64_t fallback)
{
    const mxArray* a = entry.optional(position);
    if (a == nullptr) return fallback;
    double v = 0.0;
    if (!host_real_scalar(a, &v) || !(v >= 1.0) || (v != std::floor(v) && !std::isinf(v))) {
        char message[96];
        std::snprintf(message, sizeof message, "%s must be a positive whole number (or Inf).", name);
        entry.fail(mnemonic, message);
    }
    return v >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(v);
}

// Keys: a vector of whole numbers from 1 to n, any real numeric class; 0-based.
std::vector<std::int64_t> read_keys(const host_entry& entry, const mxArray* a, std::int64_t n)
{
    std::vector<double> v;
    const bool vector = host_rows(a) <= 1 || host_cols(a) <= 1;
    if (mxIsLogical(a) || mxGetNumberOfDimensions(a) != 2 || !vector || !host_real_numeric_to_doubles(a, v)) {
        entry.fail("invalidKeys", "Keys must be a vector of row numbers of P (whole numbers from 1 to n).");
    }
    std::vector<std::int64_t> keys(v.size());
    for (std::size_t j = 0; j < v.size(); ++j) {
        if (!(v[j] >= 1.0 && v[j] <= static_cast<double>(n) && v[j] == std::floor(v[j]))) {
            char value[32];
            host_format_double(value, sizeof value, v[j]);
            char message[192];
            std::snprintf(message, sizeof message, "Keys(%llu) is %s, but P has %lld row%s (valid: 1 to %lld).",
                          static_cast<unsigned long long>(j + 1), value, static_cast<long long>(n),
                          n == 1 ? "" : "s", static_cast<long long>(n));
            entry.fail("keyOutOfRange", message);
        }
        keys[j] = static_cast<std::int64_t>(v[j]) - 1;  // 1-based rows to the core's 0-based
    }
    return keys;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call: P, then name-value pairs or one struct of them ---
    host_entry entry("tavrin_features", nlhs, plhs, nrhs, prhs);
    entry.take_positional(1, IN_COUNT, options, 6, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // --- points, then the options ---
    const mxArray* P = entry.argument(IN_P);
    std::vector<double> points;
    read_point_rows(entry, P, "P", "point", 3, 3, "invalidPoints", "transposedPoints", "nonFinitePoints", points);
    const std::int64_t n = static_cast<std::int64_t>(host_rows(P));
    double radius = read_radius(entry, OPT_RADIUS, "Radius", "invalidRadius");
    double normal_radius = read_radius(entry, OPT_NORMAL_RADIUS, "NormalRadius", "invalidNormalRadius");
    const std::int64_t max_nn = read_count(entry, OPT_MAX_NN, "MaxNeighbours", "invalidMaxNeighbours",
                                           default_feature_max_nn);
    const std::int64_t normal_nn = read_count(entry, OPT_NORMAL_NN, "NormalNeighbours", "invalidNormalNeighbours",
                                              default_normal_max_nn);
    std::vector<double> given_normals;
    const mxArray* N0 = entry.optional(OPT_NORMALS);
    if (N0 != nullptr) {
        read_point_rows(entry, N0, "Normals", "normal", 3, 3, "invalidNormals", "invalidNormals", "invalidNormals",
                        given_normals);
        if (host_rows(N0) != host_rows(P)) {
            entry.fail("invalidNormals", "Normals must have one normal per row of P (as many rows as P).");
        }
    }
    std::vector<std::int64_t> keys;
    const mxArray* K = entry.argument(OPT_KEYS);
    if (K != nullptr) keys = read_keys(entry, K, n);
    const std::int64_t nk = K != nullptr ? static_cast<std::int64_t>(keys.size()) : n;
    const bool need_normals = N0 == nullptr;
    const bool need_scale = std::isnan(radius) || (need_normals && std::isnan(normal_radius));
    const int threads = host_thread_count(entry);

    // --- normals and descriptors ---
    host_memory_check memory(entry);
    memory.need("F", fpfh_bins, static_cast<std::uint64_t>(nk));
    memory.need("N", static_cast<std::uint64_t>(n), 3);
    memory.release();
    mxArray* outputs[OUT_COUNT] = {};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the neighbourhoods do not fit.", [&](stop_poll* poll) {
        if (n > 0 && need_scale) {
            const feature_parameters scale = feature_defaults(points.data(), n, poll);
            if (poll->stopped) return host_done();  // the ending reports it
            if (std::isnan(scale.spacing)) {
                return host_failure("noSpacing",
                                    "P has no point apart from its nearest neighbour to take the radii from: give "
                                    "'Radius' (and "
                                    "'NormalRadius').");
            }
            if (std::isnan(radius)) radius = scale.feature_radius;
            if (std::isnan(normal_radius)) normal_radius = scale.normal_radius;
        }
        outputs[OUT_F] = mxCreateDoubleMatrix(fpfh_bins, nk, mxREAL);
        outputs[OUT_N] = mxCreateDoubleMatrix(n, 3, mxREAL);
        double* normals = mxGetPr(outputs[OUT_N]);
        if (need_normals) {
            if (!estimate_normals(points.data(), n, normal_radius, normal_nn, normals, threads, poll)) {
                return host_done();  // stopped: the ending reports it
            }
        } else {
            for (std::size_t e = 0; e < given_normals.size(); ++e) normals[e] = given_normals[e];
        }
        // No keys: no descriptor (a null key list would ask for every row).
        if (nk > 0) {
            compute_fpfh(points.data(), n, normals, K != nullptr ? keys.data() : nullptr, nk, radius, max_nn,
                         mxGetPr(outputs[OUT_F]), threads, poll);
        }
        return host_done();
    });
}
