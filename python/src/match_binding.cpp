// find_candidates for Python: descriptors one per row (a C-ordered (n, D)
// array is the core's column-major D-by-n layout), the list as (K, 2)
// int64 (scene, model) pairs and K distances. Runs without the GIL.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "binding.h"
#include "match/candidates.h"

namespace tavrin_python {
namespace {

// Checks the input, reserves room for the largest possible list, lets the core fill it without the
// GIL, and copies only the pairs found into NumPy arrays.
py::tuple find(const py::array_t<double, py::array::c_style>& S, const py::array_t<double, py::array::c_style>& M,
               std::int64_t k, bool mutual, double ratio, std::int64_t block, int threads)
{
    require_array(S, 2, "scene_descriptors");
    require_array(M, 2, "model_descriptors");
    if (S.shape(1) != M.shape(1)) fail("scene_descriptors and model_descriptors must have as many columns.");
    if (S.shape(1) > max_count) fail("descriptors must have fewer than 2^31 columns.");
    if (k < 1 || block < 1) fail("k and block_size must be positive.");
    // Written as a negation so that NaN, for which both comparisons are false, is refused as well.
    if (!(ratio > 0 && ratio <= 1)) fail("ratio must lie in (0, 1].");
    threads = thread_cap(threads);
    const std::int64_t nS = S.shape(0);
    const std::int64_t nM = M.shape(0);
    const int D = static_cast<int>(S.shape(1));
    // No model sample can have more neighbours than there are scene samples: k = 5 with nS = 3
    // becomes 3, which also bounds the memory reserved below.
    const std::int64_t kk = k < nS ? k : nS;
    // 24 bytes a pair, for up to kk pairs per model sample (0 when the product passes 2^64).
    const bool countable = nM == 0 || static_cast<std::uint64_t>(kk) <= UINT64_MAX / 24 / static_cast<std::uint64_t>(nM);
    // With kk = 5 and nM = 1000 this is 5000 pairs, or 120000 bytes. The 0 for an uncountable
    // product is never used as a size, because the test in the try block throws first.
    const std::uint64_t room = countable ? static_cast<std::uint64_t>(kk) * static_cast<std::uint64_t>(nM) : 0;
    candidate_options options;
    options.k = kk;
    options.mutual = mutual;
    options.ratio = ratio;
    options.block = block;

    std::vector<std::int64_t> scene;
    std::vector<std::int64_t> model;
    std::vector<double> dist;
    interrupt_poll poll;
    std::int64_t count = 0;
    try {
        // Thrown by hand so that a refused size and a failed resize end in the same message.
        // countable is tested first, since a room of 0 would pass may_allocate.
        if (!countable || !may_allocate(24 * room)) throw std::bad_alloc();
        // The core writes through plain pointers and cannot grow the vectors, so they get their
        // full size before it starts.
        scene.resize(room);
        model.resize(room);
        dist.resize(room);
        py::gil_scoped_release release;
        count = find_candidates(S.data(), nS, M.data(), nM, D, options, scene.data(), model.data(), dist.data(),
                                threads, poll.get());
    } catch (const std::bad_alloc&) {
        fail_memory("out of memory: the candidate list of " + std::to_string(nM) + " model samples with " +
                    std::to_string(kk) + " neighbours each does not fit.");
    }
    // Comes before count is used, so a list cut short by an interrupt is not returned.
    poll.raise_if_stopped();
    py::array_t<std::int64_t> matches({static_cast<py::ssize_t>(count), py::ssize_t{2}});
    py::array_t<double> distances(static_cast<py::ssize_t>(count));
    std::int64_t* pairs = matches.mutable_data();
    double* d = distances.mutable_data();
    // Pair p goes to places 2p and 2p + 1, which makes it row p of the C-ordered result; the room
    // beyond count is left out.
    for (std::int64_t p = 0; p < count; ++p) {
        pairs[2 * p] = scene[static_cast<std::size_t>(p)];
        pairs[2 * p + 1] = model[static_cast<std::size_t>(p)];
        d[p] = dist[static_cast<std::size_t>(p)];
    }
    return py::make_tuple(matches, distances);
}

}  // namespace

void bind_match(py::module_& m)
{
    // noconvert refuses descriptors of another type or memory order instead of copying them
    // unnoticed.
    m.def("find_candidates", &find, py::arg("scene").noconvert(), py::arg("model").noconvert(), py::arg("k"),
          py::arg("mutual"), py::arg("ratio"), py::arg("block"), py::arg("threads"),
          "Candidate matches of float64 C-ordered (nS, D) and (nM, D) descriptors; returns ((K, 2) int64 "
          "(scene, model) pairs, (K,) distances).");
}

}  // namespace tavrin_python
