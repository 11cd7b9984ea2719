// tavrin_samples: farthest-point samples of a triangle mesh by geodesic
// distance, and their distance matrix.
//
//   [samples, D] = tavrin_samples(V, F, k)
//
// Checks the call and the mesh (host/mesh_arguments.h) and k, and has
// farthest_point_samples choose the k samples (1-based, as a column) and
// fill their k-by-k geodesic matrix, its fields split over the threads
// (TAVRIN_THREADS, else every core). Ctrl-C stops between samples.
#include <cstdint>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/mesh_arguments.h"
#include "host/threads.h"
#include "mesh/mesh_options.h"
#include "mesh/samples.h"

namespace {

enum { IN_V, IN_F, IN_K, IN_COUNT };
enum { OUT_SAMPLES, OUT_D, OUT_COUNT };

const char* const usage = "Usage: [samples, D] = tavrin_samples(V, F, k).";

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call ---
    host_entry entry("tavrin_samples", nlhs, plhs, nrhs, prhs);
    entry.take_positional(IN_COUNT, IN_COUNT, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // --- the mesh and k ---
    host_mesh mesh;
    read_mesh_arguments(entry, entry.argument(IN_V), entry.argument(IN_F), mesh);
    const std::int64_t nV = mesh.mesh.nV;
    const double k_value = read_number(entry, entry.argument(IN_K), "invalidK", "k must be a real scalar (a number of samples).");
    fail_unless_empty(entry, "invalidK", check_sample_count(k_value, nV));
    const auto k = static_cast<std::int64_t>(k_value);
    const int threads = host_thread_count(entry);

    // --- the samples ---
    host_memory_check memory(entry);
    memory.need("D", static_cast<std::uint64_t>(k), static_cast<std::uint64_t>(k));
    memory.need("the distance fields", static_cast<std::uint64_t>(nV), 2);
    memory.release();
    mxArray* outputs[OUT_COUNT] = {};
    host_end_call(entry, outputs, OUT_COUNT, "out of memory: the samples' distances do not fit.",
                  [&](stop_poll* poll) {
                      geodesic_solver solver;
                      solver.build(mesh.mesh);
                      std::vector<std::int64_t> samples;
                      std::vector<double> D;
                      if (!farthest_point_samples(solver, k, threads, poll, &samples, &D, nullptr)) return host_done();
                      outputs[OUT_SAMPLES] = mxCreateDoubleMatrix(k, 1, mxREAL);
                      outputs[OUT_D] = mxCreateDoubleMatrix(k, k, mxREAL);
                      double* s = mxGetPr(outputs[OUT_SAMPLES]);
                      for (std::int64_t j = 0; j < k; ++j) s[j] = static_cast<double>(samples[j] + 1);
                      double* d = mxGetPr(outputs[OUT_D]);
                      for (std::size_t e = 0; e < D.size(); ++e) d[e] = D[e];
                      return host_done();
                  });
}
