// Normals, FPFH descriptors and voxel downsampling for Python: points one
// per row as Fortran-ordered (n, d) float64 arrays (the cores' column-major
// n-by-d layout), descriptors out as a C-ordered (nk, 33) array (the core's
// 33-by-nk), normals as a Fortran-ordered (n, 3) array. Runs without the GIL.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "binding.h"
#include "geometry/downsample.h"
#include "geometry/features.h"

namespace tavrin_python {
namespace {

using fortran_array = py::array_t<double, py::array::f_style>;

// Fails unless a is a (n, columns) array of finite values (columns 0: 1 to 3).
void require_points(const fortran_array& a, py::ssize_t columns, const char* name)
{
    // The number of dimensions must be settled before shape(1) is read below.
    require_array(a, 2, name);
    const bool fits = columns > 0 ? a.shape(1) == columns : a.shape(1) >= 1 && a.shape(1) <= 3;
    if (!fits) {
        fail(std::string(name) + " must have " + (columns > 0 ? std::to_string(columns) : std::string("1 to 3")) +
             " columns (one point per row), not " + std::to_string(a.shape(1)) + ".");
    }
    // The array is contiguous in column-major order, so one flat index reaches every value without
    // regard to rows. An empty array passes.
    const double* v = a.data();
    for (py::ssize_t k = 0; k < a.size(); ++k)
        if (!std::isfinite(v[k])) fail(std::string(name) + " must not hold NaN or Inf.");
}

// Validates everything under the GIL, allocates both outputs, then runs up to three steps without
// it: radii from the spacing, normals, descriptors. The normals are written into the returned
// array N, and the descriptor step reads them from there, whether given or estimated.
py::tuple features(const fortran_array& P, const py::object& given_normals, const py::object& given_keys,
                   double radius, double normal_radius, std::int64_t max_nn, std::int64_t normal_max_nn,
                   int threads)
{
    require_points(P, 3, "points");
    const std::int64_t n = P.shape(0);
    threads = thread_cap(threads);
    if (max_nn < 1 || normal_max_nn < 1) fail("max_nn and normal_max_nn must be at least 1.");
    // NaN is let through on purpose: it means that the radius is to be taken from the point
    // spacing. Zero, negative and infinite values are refused.
    auto radius_ok = [](double r) { return std::isnan(r) || (r > 0.0 && std::isfinite(r)); };
    if (!radius_ok(radius)) fail("radius must be a positive, finite number.");
    if (!radius_ok(normal_radius)) fail("normal_radius must be a positive, finite number.");
    fortran_array N0;
    const bool have_normals = !given_normals.is_none();
    if (have_normals) {
        N0 = given_normals.cast<fortran_array>();
        require_points(N0, 3, "normals");
        if (N0.shape(0) != n) fail("normals must have one row per point.");
    }
    py::array_t<std::int64_t, py::array::c_style> keys;
    const bool have_keys = !given_keys.is_none();
    if (have_keys) {
        keys = given_keys.cast<py::array_t<std::int64_t, py::array::c_style>>();
        require_array(keys, 1, "keys");
        // Keys index rows of P, so with 10 points 0 to 9 pass. Repeated keys are accepted, and
        // each entry has its own descriptor row.
        for (py::ssize_t j = 0; j < keys.size(); ++j) {
            if (keys.data()[j] < 0 || keys.data()[j] >= n) {
                fail("keys[" + std::to_string(j) + "] is " + std::to_string(keys.data()[j]) + ", but there are " +
                     std::to_string(n) + " points (valid: 0 to " + std::to_string(n - 1) + ").");
            }
        }
    }
    // No keys means one descriptor per point, while an empty key array means none at all.
    const std::int64_t nk = have_keys ? static_cast<std::int64_t>(keys.size()) : n;
    // Asked before the arrays are created, so that a refusal names the array and its size. A
    // million points need 1,000,000 * 3 * 8 = 24,000,000 bytes for the normals. The cast makes the
    // product 64-bit.
    if (!may_allocate(static_cast<std::uint64_t>(nk) * fpfh_bins * 8)) fail_doubles("features", nk, fpfh_bins);
    if (!may_allocate(static_cast<std::uint64_t>(n) * 3 * 8)) fail_doubles("normals", n, 3);
    py::array_t<double, py::array::c_style> F({static_cast<py::ssize_t>(nk), static_cast<py::ssize_t>(fpfh_bins)});
    fortran_array N({static_cast<py::ssize_t>(n), py::ssize_t{3}});
    // The raw pointers are fetched while the GIL is held, because the released block below must
    // not touch the array objects.
    double* normals = N.mutable_data();
    double* out = F.mutable_data();
    const double* X = P.data();
    const std::int64_t* key_rows = have_keys ? keys.data() : nullptr;
    // A missing normal_radius matters only when normals are to be estimated. With normals given
    // and radius 0.5, the spacing pass is skipped even if normal_radius is NaN.
    const bool need_scale = std::isnan(radius) || (!have_normals && std::isnan(normal_radius));
    // Both arrays are column-major with 3 * n values, so a flat copy keeps every coordinate in
    // place. The caller's array is left unchanged.
    if (have_normals) {
        for (std::int64_t e = 0; e < 3 * n; ++e) normals[e] = N0.data()[e];
    }
    interrupt_poll poll;
    bool no_spacing = false;
    try {
        py::gil_scoped_release release;
        if (n > 0 && need_scale) {
            const feature_parameters scale = feature_defaults(X, n, poll.get());
            // A stopped run may leave the spacing unset, so NaN counts as a lack of spacing only
            // when the poll has not stopped.
            no_spacing = std::isnan(scale.spacing) && !poll.stopped();
            // Only a radius left as NaN is replaced; one given by the caller stays, even when the
            // other comes from the spacing.
            if (std::isnan(radius)) radius = scale.feature_radius;
            if (std::isnan(normal_radius)) normal_radius = scale.normal_radius;
        }
        if (!no_spacing && !poll.stopped()) {
            bool going = true;
            // A false return skips the descriptors, which would otherwise be computed from
            // unfinished normals.
            if (!have_normals) going = estimate_normals(X, n, normal_radius, normal_max_nn, normals, threads, poll.get());
            // No keys: no descriptor (a null key list would ask for every row).
            if (going && nk > 0) compute_fpfh(X, n, normals, key_rows, nk, radius, max_nn, out, threads, poll.get());
        }
    } catch (const std::bad_alloc&) {
        // Leaving the try block destroyed the GIL guard, so the lock is held again and a Python
        // exception can be raised.
        fail_memory("out of memory: the neighbourhoods of " + std::to_string(n) + " points do not fit.");
    }
    // Comes before the spacing error and the return, so an interrupt wins over both and partly
    // filled arrays are not handed out.
    poll.raise_if_stopped();
    if (no_spacing) {
        fail("points has no point apart from its nearest neighbour to take the radii from: give radius (and "
             "normal_radius).");
    }
    return py::make_tuple(F, N);
}

// The number of keypoints is known only after the core has run, so it fills vectors first, and
// arrays of the right size are made and filled afterwards.
py::tuple downsample(const fortran_array& P, double voxel)
{
    require_points(P, 0, "points");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(voxel > 0.0) || !std::isfinite(voxel)) fail("voxel must be a positive, finite number.");
    const std::int64_t n = P.shape(0);
    const int d = static_cast<int>(P.shape(1));
    std::vector<double> K;
    std::vector<std::int64_t> owner, nearest;
    std::int64_t m = 0;
    interrupt_poll poll;
    try {
        // For ten million points in 3-D this asks for 10,000,000 * (3 + 3) * 8 = 480,000,000
        // bytes. Throwing bad_alloc sends a refusal through the same handler as a failed
        // allocation in the core.
        if (!may_allocate(static_cast<std::uint64_t>(n) * (static_cast<std::uint64_t>(d) + 3) * 8))
            throw std::bad_alloc();
        py::gil_scoped_release release;
        m = voxel_downsample(P.data(), n, d, voxel, &K, &owner, &nearest, poll.get());
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the voxel grid of " + std::to_string(n) + " points does not fit.");
    }
    poll.raise_if_stopped();
    // Creating NumPy arrays needs the GIL, so it is done between the two released blocks.
    // Keypoints and nearest rows have m entries, while owners has one per input point.
    fortran_array keypoints({static_cast<py::ssize_t>(m), static_cast<py::ssize_t>(d)});
    py::array_t<std::int64_t> owners(static_cast<py::ssize_t>(n));
    py::array_t<std::int64_t> nearest_rows(static_cast<py::ssize_t>(m));
    double* to_k = keypoints.mutable_data();
    std::int64_t* to_o = owners.mutable_data();
    std::int64_t* to_n = nearest_rows.mutable_data();
    {
        // Hundreds of megabytes at ten million points: copied without the
        // GIL, the poll asked between pieces.
        py::gil_scoped_release release;
        poll_meter meter(poll.get());
        // The && chain stops at the first copy that reports a stop. Its value is not used, since
        // the poll itself remembers the stop and the next check raises it.
        copy_polled(K.data(), K.size(), to_k, meter) && copy_polled(owner.data(), owner.size(), to_o, meter) &&
            copy_polled(nearest.data(), nearest.size(), to_n, meter);
    }
    poll.raise_if_stopped();
    return py::make_tuple(keypoints, owners, nearest_rows);
}

}  // namespace

// With noconvert, points of another type or memory order are refused rather than silently copied.
// Normals and keys are taken as plain objects so that None can pass.
void bind_features(py::module_& m)
{
    m.def("features", &features, py::arg("points").noconvert(), py::arg("normals"), py::arg("keys"),
          py::arg("radius"), py::arg("normal_radius"), py::arg("max_nn"), py::arg("normal_max_nn"),
          py::arg("threads"),
          "FPFH descriptors of Fortran-ordered (n, 3) float64 points (radii NaN: from the spacing); normals None "
          "or (n, 3), keys None or int64 rows; returns ((nk, 33) descriptors, (n, 3) normals).");
    m.def("voxel_downsample", &downsample, py::arg("points").noconvert(), py::arg("voxel"),
          "Keypoints of Fortran-ordered (n, d) float64 points, d = 1..3; returns ((m, d) keypoints, (n,) int64 "
          "owners, (m,) int64 nearest rows).");
}

}  // namespace tavrin_python
