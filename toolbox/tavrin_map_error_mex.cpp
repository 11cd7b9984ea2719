// tavrin_map_error: the normalized geodesic error of a map onto a mesh, by
// the deform core (deform/map_error.h).
//
//   e = tavrin_map_error(VS, FS, map, truth)
//
// Checks the call, reads the scene mesh and the two lists of 1-based scene
// vertices, and returns e, one error per point, as a column.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "deform/correspond.h"
#include "deform/map_error.h"
#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/numeric.h"
#include "host/point_rows.h"
#include "host/threads.h"

namespace {

// The positions of the four required arguments; IN_COUNT serves as both the least and the greatest
// number accepted.
enum { IN_VS, IN_FS, IN_MAP, IN_TRUTH, IN_COUNT };

const char* const usage = "Usage: e = tavrin_map_error(VS, FS, map, truth).";

// A vector of whole scene vertex numbers in 1..nV, as 0-based vertices.
std::vector<std::int64_t> read_vertices(const host_entry& entry, const mxArray* a, const char* name, std::int64_t nV)
{
    std::vector<double> v;
    char mnemonic[24], message[200];
    // Builds the error name from the argument's own: "map" gives "invalidMap". This needs a name
    // that starts with a lowercase letter and has at most 16 characters, or the 24 bytes cut it
    // short.
    std::snprintf(mnemonic, sizeof mnemonic, "invalid%c%s", name[0] - 'a' + 'A', name + 1);
    std::snprintf(message, sizeof message, "%s must be a vector of whole scene vertex numbers (rows of VS).", name);
    // The conversion runs before the shape tests because v.empty() needs its result: an empty
    // matrix of any two-dimensional shape passes as an empty list.
    if (mxIsLogical(a) || !host_real_numeric_to_doubles(a, v) || mxGetNumberOfDimensions(a) != 2 ||
        (host_rows(a) != 1 && host_cols(a) != 1 && !v.empty())) {
        entry.fail(mnemonic, message);
    }
    std::vector<std::int64_t> out(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        // Must precede the cast below. NaN fails the range test, and with nV = 0 every number is
        // refused.
        if (!(v[k] >= 1.0 && v[k] <= static_cast<double>(nV)) || v[k] != std::floor(v[k])) {
            std::snprintf(message, sizeof message, "%s(%zu) = %.17g names no vertex of VS (1..%lld).", name, k + 1,
                          v[k], static_cast<long long>(nV));
            entry.fail(mnemonic, message);
        }
        out[k] = static_cast<std::int64_t>(v[k]) - 1;
    }
    return out;
}

}  // namespace

// Reads the mesh first, since its vertex count bounds both lists, then lets map_errors write
// straight into the output column.
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    host_entry entry("tavrin_map_error", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, usage);
    entry.limit_outputs(1, "usage", usage);

    // --- the scene mesh, then the two lists ---
    std::vector<double> V, F;
    read_point_rows(entry, entry.argument(IN_VS), "VS", "vertex", 3, 3, "invalidVS", "transposedVS", "nonFiniteVS", V);
    const mxArray* f = entry.argument(IN_FS);
    // Only class and shape are checked here; a mesh the core refuses comes back as the scene_mesh
    // fault.
    if (mxIsLogical(f) || mxGetNumberOfDimensions(f) != 2 || !host_real_numeric_to_doubles(f, F) || host_cols(f) != 3)
        entry.fail("invalidFS", "FS must be a real numeric matrix with one triangle per row (m-by-3 vertex numbers of VS).");
    // Borrows V and F, so neither vector may change until map_errors has returned.
    const mesh_input scene{V.data(), static_cast<std::int64_t>(host_rows(entry.argument(IN_VS))), F.data(),
                           static_cast<std::int64_t>(host_rows(f))};
    const std::vector<std::int64_t> map = read_vertices(entry, entry.argument(IN_MAP), "map", scene.nV);
    const std::vector<std::int64_t> truth = read_vertices(entry, entry.argument(IN_TRUTH), "truth", scene.nV);
    // Entry k of map is compared with entry k of truth, and the core is given a single count for
    // both lists.
    if (map.size() != truth.size()) entry.fail("invalidTruth", "truth must hold as many vertices as map.");

    // --- the errors ---
    const int threads = host_thread_count(entry);
    mxArray* outputs[1] = {nullptr};
    host_end_call(entry, outputs, 1, "out of memory: the scene's geodesics do not fit.", [&](stop_poll* poll) {
        outputs[0] = mxCreateDoubleMatrix(static_cast<mwSize>(map.size()), 1, mxREAL);
        mesh_report mesh;
        switch (map_errors(scene, 1, map.data(), truth.data(), static_cast<std::int64_t>(map.size()),
                           mxGetPr(outputs[0]), &mesh, threads, poll)) {
        case map_error_fault::none: break;
        case map_error_fault::scene_mesh:
            return host_failure(mesh_fault_id(mesh.fault), pair_mesh_message(mesh, 1, true).c_str());
        case map_error_fault::factorization:
            return host_failure("factorization", correspond_fault_message(correspond_fault::factorization, "").c_str());
        // Rethrown as bad_alloc, so that it ends like an allocation that fails in this body.
        case map_error_fault::out_of_memory: throw std::bad_alloc();
        // Returns as a finished call does; the ending is left to report the stop.
        case map_error_fault::stopped: break;
        }
        return host_done();
    });
}
