// tavrin_geodesics: geodesic distances on a triangle mesh from source
// vertices to every vertex.
//
//   D = tavrin_geodesics(V, F, sources)
//
// Checks the call and the mesh (host/mesh_arguments.h), reads the 1-based
// sources, and has geodesic_columns fill D (nV-by-numel(sources)), one
// column per source, the sources split over the threads (TAVRIN_THREADS,
// else every core). Ctrl-C stops between sources.
#include <cstdint>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/mesh_arguments.h"
#include "host/numeric.h"
#include "host/threads.h"
#include "mesh/geodesics.h"
#include "mesh/mesh_options.h"

namespace {

enum { IN_V, IN_F, IN_SOURCES, IN_COUNT };
enum { OUT_D, OUT_COUNT };

const char* const usage = "Usage: D = tavrin_geodesics(V, F, sources).";

// sources: a vector of vertex numbers from 1 to nV, any real numeric class; 0-based.
std::vector<std::int64_t> read_sources(const host_entry& entry, const mxArray* a, std::int64_t nV)
{
    // Of an N-D array, host_cols counts every dimension past the first
    // (asking Octave for the dimensions of an argument leaks them when the
    // call then ends with an error).
    std::vector<double> v;
    const bool vector = host_rows(a) <= 1 || host_cols(a) <= 1;
    if (mxIsLogical(a) || !vector || !host_real_numeric_to_doubles(a, v)) {
        entry.fail("invalidSources", "sources must be a vector of vertex numbers (rows of V).");
    }
    std::vector<std::int64_t> sources(v.size());
    for (std::size_t j = 0; j < v.size(); ++j) {
        fail_unless_empty(entry, "sourceOutOfRange", check_source(v[j], static_cast<std::int64_t>(j) + 1, nV, 1));
        sources[j] = static_cast<std::int64_t>(v[j]) - 1;
    }
    return sources;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call ---
    host_entry entry("tavrin_geodesics", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // --- the mesh and the sources ---
    host_mesh mesh;
    read_mesh_arguments(entry, entry.argument(IN_V), entry.argument(IN_F), mesh);
    const std::int64_t nV = mesh.mesh.nV;
    const std::vector<std::int64_t> sources = read_sources(entry, entry.argument(IN_SOURCES), nV);
    const std::int64_t count = static_cast<std::int64_t>(sources.size());
    const int threads = host_thread_count(entry);

    // --- the distances ---
    host_memory_check memory(entry);
    memory.need("D", static_cast<std::uint64_t>(nV), static_cast<std::uint64_t>(count));
    memory.release();
    mxArray* outputs[OUT_COUNT] = {};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the mesh's distance fields do not fit.",
                  [&](stop_poll* poll) {
                      outputs[OUT_D] = mxCreateDoubleMatrix(nV, count, mxREAL);
                      geodesic_solver solver;
                      solver.build(mesh.mesh);
                      geodesic_columns(solver, sources.data(), count, threads, poll, mxGetPr(outputs[OUT_D]));
                      return host_done();
                  });
}
