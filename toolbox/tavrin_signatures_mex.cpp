// tavrin_signatures: heat or wave kernel signatures of a triangle mesh's
// vertices, from the low eigenpairs of its cotangent Laplacian.
//
//   [S, values, vectors, mass] = tavrin_signatures(V, F, 'Kind', kind, 'Eigenpairs', n, 'Scales', m)
//
// Checks the call and the mesh (host/mesh_arguments.h) and the options
// (their rules in mesh/mesh_options.h), and has mesh_signatures find the
// eigenpairs and the signatures: S m-by-nV (one descriptor per column, as
// tavrin_candidates takes them), values n-by-1, vectors nV-by-n, mass
// nV-by-1.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/mesh_arguments.h"
#include "mesh/mesh_options.h"
#include "mesh/signatures.h"

namespace {

enum { IN_V, IN_F, IN_COUNT };
enum { OPT_KIND = IN_COUNT, OPT_EIGENPAIRS, OPT_SCALES };
enum { OUT_S, OUT_VALUES, OUT_VECTORS, OUT_MASS, OUT_COUNT };
const host_option options[] = {{"Kind", OPT_KIND}, {"Eigenpairs", OPT_EIGENPAIRS}, {"Scales", OPT_SCALES}};

const char* const usage = "Usage: [S, values, vectors, mass] = tavrin_signatures(V, F, name, value, ...).";

signature_kind read_kind(const host_entry& entry)
{
    const mxArray* a = entry.optional(OPT_KIND);
    signature_kind kind = signature_kind::wave;
    char text[8] = {};
    if (a == nullptr) return kind;
    if (!mxIsChar(a) || host_rows(a) != 1 || host_numel(a) >= sizeof text || mxGetString(a, text, sizeof text) != 0 ||
        !parse_signature_kind(text, &kind)) {
        entry.fail("invalidKind", signature_kind_message);
    }
    return kind;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call: V, F, then name-value pairs or one struct of them ---
    host_entry entry("tavrin_signatures", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, options, 3, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // --- the mesh and the options ---
    host_mesh mesh;
    read_mesh_arguments(entry, entry.argument(IN_V), entry.argument(IN_F), mesh);
    const std::int64_t nV = mesh.mesh.nV;
    const signature_kind kind = read_kind(entry);
    std::int64_t eigenpairs = std::min(default_eigenpairs, nV - 1);
    if (const mxArray* a = entry.optional(OPT_EIGENPAIRS)) {
        const double n = read_number(entry, a, "invalidEigenpairs", "Eigenpairs must be a real scalar (a number of eigenpairs).");
        fail_unless_empty(entry, "invalidEigenpairs", check_eigenpairs(n, nV));
        eigenpairs = static_cast<std::int64_t>(n);
    }
    std::int64_t scales = default_scales;
    if (const mxArray* a = entry.optional(OPT_SCALES)) {
        const double m = read_number(entry, a, "invalidScales", "Scales must be a real scalar (a number of scales).");
        fail_unless_empty(entry, "invalidScales", check_scales(m));
        scales = static_cast<std::int64_t>(m);
    }

    // --- the eigenpairs and the signatures ---
    host_memory_check memory(entry);
    memory.need("S", static_cast<std::uint64_t>(scales), static_cast<std::uint64_t>(nV));
    memory.need("vectors", static_cast<std::uint64_t>(nV), static_cast<std::uint64_t>(eigenpairs));
    memory.need("the Lanczos basis", static_cast<std::uint64_t>(nV), static_cast<std::uint64_t>(2 * eigenpairs + 41));
    memory.release();
    mxArray* outputs[OUT_COUNT] = {};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the eigenpairs of the mesh do not fit.",
                  [&](stop_poll* poll) {
                      std::vector<double> S;
                      Eigen::VectorXd values, mass;
                      Eigen::MatrixXd vectors;
                      const spectrum_fault fault =
                          mesh_signatures(mesh.mesh, kind, eigenpairs, scales, &S, &values, &vectors, &mass, poll);
                      if (fault == spectrum_fault::stopped) return host_done();  // the ending reports it
                      if (fault != spectrum_fault::none) {
                          return host_failure(fault == spectrum_fault::no_convergence ? "noConvergence" : "notFactored",
                                              spectrum_fault_message(fault));
                      }
                      outputs[OUT_S] = mxCreateDoubleMatrix(scales, nV, mxREAL);
                      outputs[OUT_VALUES] = mxCreateDoubleMatrix(eigenpairs, 1, mxREAL);
                      outputs[OUT_VECTORS] = mxCreateDoubleMatrix(nV, eigenpairs, mxREAL);
                      outputs[OUT_MASS] = mxCreateDoubleMatrix(nV, 1, mxREAL);
                      std::memcpy(mxGetPr(outputs[OUT_S]), S.data(), S.size() * sizeof(double));
                      std::memcpy(mxGetPr(outputs[OUT_VALUES]), values.data(), values.size() * sizeof(double));
                      std::memcpy(mxGetPr(outputs[OUT_VECTORS]), vectors.data(), vectors.size() * sizeof(double));
                      std::memcpy(mxGetPr(outputs[OUT_MASS]), mass.data(), mass.size() * sizeof(double));
                      return host_done();
                  });
}
