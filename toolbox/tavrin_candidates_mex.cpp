// tavrin_candidates: candidate matches, the k nearest scene descriptors of
// each model descriptor.
//
//   [candidate_matches, dist] = tavrin_candidates(Sdescr, Mdescr, k, 'Mutual', m, 'Ratio', r, 'BlockSize', b)
//
// Checks the call, reads the descriptors of any real numeric class as
// doubles, and has find_candidates make the list; the pairs come out
// 1-based, scene sample over model sample, with their distances. Ctrl-C
// stops the search. The threads: TAVRIN_THREADS, else every core.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "host/ending.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/memory.h"
#include "host/numeric.h"
#include "host/threads.h"
#include "host/transpose_hint.h"
#include "match/candidates.h"

namespace {

enum { IN_S, IN_M, IN_K, IN_COUNT };
enum { OPT_MUTUAL = IN_COUNT, OPT_RATIO, OPT_BLOCK };
enum { OUT_MATCHES, OUT_DIST, OUT_COUNT };
const host_option options[] = {{"Mutual", OPT_MUTUAL}, {"Ratio", OPT_RATIO}, {"BlockSize", OPT_BLOCK}};

const char* const usage = "Usage: candidate_matches = tavrin_candidates(Sdescr, Mdescr, k, name, value, ...).";

// The descriptors named name as doubles, D-by-n; fails with invalidDescriptors.
void read_descriptors(const host_entry& entry, const mxArray* a, const char* name, std::vector<double>& values)
{
    char message[160];
    if (!mxIsNumeric(a) || mxIsComplex(a) || mxIsSparse(a) || mxGetNumberOfDimensions(a) != 2 ||
        !host_real_numeric_to_doubles(a, values)) {
        std::snprintf(message, sizeof message,
                      "%s must be a real, full numeric matrix with one descriptor per column.", name);
        entry.fail("invalidDescriptors", message);
    }
    for (const double v : values) {
        if (!std::isfinite(v)) {
            std::snprintf(message, sizeof message, "%s must not hold NaN or Inf.", name);
            entry.fail("invalidDescriptors", message);
        }
    }
}

// k: a positive whole number or Inf (empty: 1), as a count of at most nS.
std::int64_t read_k(const host_entry& entry, const mxArray* a, std::int64_t nS)
{
    if (a == nullptr || host_numel(a) == 0) return 1;
    double k = 0;
    if (!host_real_scalar(a, &k, true) || std::isnan(k) || k < 1 || (k != std::floor(k) && !std::isinf(k))) {
        entry.fail("invalidK", "k must be a positive whole number.");
    }
    return k >= static_cast<double>(nS) ? nS : static_cast<std::int64_t>(k);
}

candidate_options read_options(const host_entry& entry, std::int64_t k)
{
    candidate_options o;
    o.k = k;
    double v = 0;
    if (const mxArray* a = entry.argument(OPT_MUTUAL)) {
        bool ok = host_real_scalar(a, &v, true);
        if (mxIsLogical(a) && host_numel(a) == 1) {
            ok = true;
            v = *static_cast<const unsigned char*>(mxGetData(a)) != 0 ? 1.0 : 0.0;
        }
        if (!ok || !(v == 0 || v == 1)) entry.fail("invalidOption", "Mutual must be true or false.");
        o.mutual = v == 1;
    }
    if (const mxArray* a = entry.argument(OPT_RATIO)) {
        if (!host_real_scalar(a, &v, true) || !(v > 0 && v <= 1)) {
            entry.fail("invalidOption", "Ratio must be a real number in (0, 1].");
        }
        o.ratio = v;
    }
    if (const mxArray* a = entry.argument(OPT_BLOCK)) {
        if (!host_real_scalar(a, &v, true) || !(v >= 1 && v == std::floor(v) && std::isfinite(v))) {
            entry.fail("invalidOption", "BlockSize must be a positive whole number.");
        }
        o.block = v >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    return o;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[])
{
    // --- the call: after k only name-value pairs, or one struct of them ---
    host_entry entry("tavrin_candidates", nlhs, plhs, nrhs, prhs);
    if (nrhs < 2) entry.fail("usage", usage);
    const bool one_struct = nrhs == IN_COUNT + 1 && mxIsStruct(prhs[IN_COUNT]) && host_numel(prhs[IN_COUNT]) == 1;
    // k stands at its place: a name there is no k.
    if (nrhs > IN_K && mxIsChar(prhs[IN_K])) entry.fail("invalidK", "k must be a positive whole number.");
    if (nrhs > IN_COUNT && !one_struct) {
        if ((nrhs - IN_COUNT) % 2 != 0) entry.fail("usage", "Options must come in name-value pairs.");
        if (!mxIsChar(prhs[IN_COUNT])) entry.fail("unknownOption", "Option names must be strings.");
    }
    entry.take_positional(2, IN_COUNT, options, 3, usage);
    entry.limit_outputs(OUT_COUNT, "usage", usage);

    // --- descriptors ---
    const mxArray* S = entry.argument(IN_S);
    const mxArray* M = entry.argument(IN_M);
    std::vector<double> Sdescr;
    std::vector<double> Mdescr;
    read_descriptors(entry, S, "Sdescr", Sdescr);
    read_descriptors(entry, M, "Mdescr", Mdescr);
    if (host_rows(S) != host_rows(M)) {
        // Descriptors given one per row: the hint names the transpose that mends the call.
        char message[160];
        transpose_hint(message, sizeof message,
                       "Sdescr and Mdescr must have the same number of rows (descriptor dimensions)", host_cols(S),
                       host_rows(S), host_cols(M), host_rows(M), "Sdescr", "Mdescr", "descriptor", "column");
        entry.fail("dimensionMismatch", message);
    }
    if (host_rows(S) > 2147483647) entry.fail("invalidDescriptors", "Descriptors must have fewer than 2^31 rows.");
    // Descriptors of as many samples given one per row look the same as
    // descriptors of more dimensions than samples: both legal, so only a
    // warning, when both matrices have one size and more rows than columns
    // (and samples at all).
    if (host_rows(S) > host_cols(S) && host_cols(S) > 0 && host_rows(S) == host_rows(M) &&
        host_cols(S) == host_cols(M)) {
        char message[320];
        std::snprintf(message, sizeof message,
                      "Sdescr and Mdescr are both %llu-by-%llu: read as %llu samples of %llu dimensions each (one "
                      "descriptor per column). Descriptors given one per row must be transposed.",
                      static_cast<unsigned long long>(host_rows(S)), static_cast<unsigned long long>(host_cols(S)),
                      static_cast<unsigned long long>(host_cols(S)), static_cast<unsigned long long>(host_rows(S)));
        entry.warn("tallDescriptors", message);
    }
    const int D = static_cast<int>(host_rows(S));
    const std::int64_t nS = static_cast<std::int64_t>(host_cols(S));
    const std::int64_t nM = static_cast<std::int64_t>(host_cols(M));
    const candidate_options o = read_options(entry, read_k(entry, entry.argument(IN_K), nS));
    const int threads = host_thread_count(entry);

    // --- the list ---
    // Its room (24 bytes a pair, three doubles' worth, for up to k pairs
    // per model sample) is asked of the host first, as the other entries'
    // blocks are.
    const double room_pairs = nS == 0 ? 0.0 : static_cast<double>(o.k) * static_cast<double>(nM);
    if (room_pairs >= 4294967296.0) entry.fail("outOfMemory", "out of memory: the candidate list does not fit.");
    host_memory_check memory(entry);
    memory.need("the candidate list", 3, static_cast<std::uint64_t>(room_pairs));
    memory.release();
    mxArray* outputs[OUT_COUNT] = {};
    const char* out_of_memory = "out of memory: the candidate list does not fit.";
    host_end_call(entry, outputs, OUT_COUNT, out_of_memory, [&](stop_poll* poll) {
        // 24 bytes a pair, for up to k pairs per model sample.
        if (nM > 0 && static_cast<std::uint64_t>(o.k) > UINT64_MAX / 24 / static_cast<std::uint64_t>(nM)) {
            throw std::bad_alloc();
        }
        const std::size_t room = static_cast<std::size_t>(nS == 0 ? 0 : o.k * nM);
        std::vector<std::int64_t> scene(room);
        std::vector<std::int64_t> model(room);
        std::vector<double> dist(room);
        const std::int64_t count = find_candidates(Sdescr.data(), nS, Mdescr.data(), nM, D, o, scene.data(),
                                                   model.data(), dist.data(), threads, poll);
        if (count < 0) return host_done();  // stopped: the ending reports it
        outputs[OUT_MATCHES] = mxCreateDoubleMatrix(2, count, mxREAL);
        outputs[OUT_DIST] = mxCreateDoubleMatrix(1, count, mxREAL);
        double* pairs = mxGetPr(outputs[OUT_MATCHES]);
        double* d = mxGetPr(outputs[OUT_DIST]);
        for (std::int64_t p = 0; p < count; ++p) {
            pairs[2 * p] = static_cast<double>(scene[static_cast<std::size_t>(p)] + 1);
            pairs[2 * p + 1] = static_cast<double>(model[static_cast<std::size_t>(p)] + 1);
            d[p] = dist[static_cast<std::size_t>(p)];
        }
        return host_done();
    });
}
