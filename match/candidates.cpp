// The nearest descriptors by a scan of every (query, base) pair: the base
// is copied into tiles of eight columns, element i of the eight side by
// side, so that the squared-difference sums of four queries against one
// tile run in eight vector accumulators, each lane adding its terms in
// index order exactly as squared_difference_sum does. Each query keeps its
// k + 1 best in a max-heap; a pair whose sum already exceeds that of the
// heap's worst cannot enter, which settles almost every pair with one
// comparison.
#include "match/candidates.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "common/parallel.h"
#include "common/point_distance.h"

namespace {

constexpr int lanes = 8;          // base columns per tile
constexpr int query_group = 4;    // queries summed together against one tile
constexpr std::int64_t max_rows = 64;
constexpr double largest = std::numeric_limits<double>::max();
constexpr double infinity = std::numeric_limits<double>::infinity();

typedef double v4 __attribute__((vector_size(32)));

struct neighbour {
    double d;  // point_distance
    double s;  // squared_difference_sum
    std::int64_t index;
};

// The heap order: nearer first, ties by the lower index.
bool nearer(const neighbour& a, const neighbour& b) { return a.d < b.d || (a.d == b.d && a.index < b.index); }

// The neighbours kept for one query, and the sum above which a pair
// cannot enter (+Inf until the heap is full, or while its worst's sum is
// not one whose square root is the distance).
struct query_heap {
    neighbour* entries;
    std::int64_t size;
    double gate;
};

struct scan {
    const double* queries;
    const double* base;
    const double* tiles;
    std::int64_t nB;
    int D;
    std::int64_t keep;       // heap capacity: min(k + 1, nB)
    std::int64_t back_keep;  // the base columns' heaps of nearest queries: kb, or 0 for none
};

// Offers the pair of query and column (sum s) to h as index, which h
// keeps while it is among the capacity nearest.
inline void offer(query_heap& h, std::int64_t capacity, const double* query, const double* column, int D,
                  double s, std::int64_t index)
{
    const double d = (s >= distance_underflow_floor && s <= largest) ? std::sqrt(s)
                                                                    : point_distance(query, 1, column, 1, D);
    const neighbour offered{d, s, index};
    if (h.size < capacity) {
        h.entries[h.size++] = offered;
        std::push_heap(h.entries, h.entries + h.size, nearer);
    } else if (nearer(offered, h.entries[0])) {
        std::pop_heap(h.entries, h.entries + h.size, nearer);
        h.entries[h.size - 1] = offered;
        std::push_heap(h.entries, h.entries + h.size, nearer);
    } else {
        return;
    }
    if (h.size == capacity) {
        const double worst = h.entries[0].s;
        h.gate = (worst >= distance_underflow_floor && worst <= largest) ? worst : infinity;
    }
}

// The sums of NQ queries (D apart) against one tile: out[r * lanes + lane].
template <int NQ>
inline __attribute__((always_inline)) void tile_sums(const double* q, int D, const double* tile, double* out)
{
    v4 lo[NQ];
    v4 hi[NQ];
    for (int r = 0; r < NQ; ++r) {
        lo[r] = v4{0.0, 0.0, 0.0, 0.0};
        hi[r] = lo[r];
    }
    for (int i = 0; i < D; ++i) {
        v4 b0;
        v4 b1;
        std::memcpy(&b0, tile + i * lanes, sizeof b0);
        std::memcpy(&b1, tile + i * lanes + 4, sizeof b1);
        for (int r = 0; r < NQ; ++r) {
            const double a = q[r * D + i];
            const v4 e0 = a - b0;
            const v4 e1 = a - b1;
            lo[r] += e0 * e0;
            hi[r] += e1 * e1;
        }
    }
    for (int r = 0; r < NQ; ++r) {
        std::memcpy(out + r * lanes, &lo[r], sizeof lo[r]);
        std::memcpy(out + r * lanes + 4, &hi[r], sizeof hi[r]);
    }
}

// Queries q0.. (NQ of them, from q) against one tile: each pair offered
// to the query's heap, and with back heaps (one per base column) to the
// column's.
template <int NQ>
inline __attribute__((always_inline)) void group_against_tile(const scan& p, query_heap* heaps, query_heap* back,
                                                               const double* q, std::int64_t q0,
                                                               std::int64_t tile, int width)
{
    double sums[NQ * lanes];
    tile_sums<NQ>(q, p.D, p.tiles + tile * lanes * p.D, sums);
    for (int r = 0; r < NQ; ++r) {
        query_heap& h = heaps[r];
        const double* query = q + r * p.D;
        for (int lane = 0; lane < width; ++lane) {
            const double s = sums[r * lanes + lane];
            const std::int64_t b = tile * lanes + lane;
            // Past the gate the distance is at least the worst's (sqrt is
            // monotone), and a later index loses the tie; an overflowed sum
            // is ranked by its rescaled distance.
            if (s <= h.gate || s > largest) offer(h, p.keep, query, p.base + b * p.D, p.D, s, b);
            if (back != nullptr && (s <= back[b].gate || s > largest)) {
                offer(back[b], p.back_keep, query, p.base + b * p.D, p.D, s, q0 + r);
            }
        }
    }
}

// Scans queries first..first+rows-1 against every tile into heaps (and back).
template <class Stop>
inline __attribute__((always_inline)) bool scan_block_body(const scan& p, std::int64_t first, std::int64_t rows,
                                                           query_heap* heaps, query_heap* back, const Stop& stop)
{
    const std::int64_t tiles = (p.nB + lanes - 1) / lanes;
    for (std::int64_t t = 0; t < tiles; ++t) {
        if ((t & 63) == 63 && stop()) return false;
        const int width = static_cast<int>(std::min<std::int64_t>(lanes, p.nB - t * lanes));
        std::int64_t r = 0;
        for (; r + query_group <= rows; r += query_group) {
            group_against_tile<query_group>(p, heaps + r, back, p.queries + (first + r) * p.D, first + r, t,
                                            width);
        }
        for (; r < rows; ++r) {
            group_against_tile<1>(p, heaps + r, back, p.queries + (first + r) * p.D, first + r, t, width);
        }
    }
    return true;
}

template <class Stop>
__attribute__((target("avx"))) bool scan_block_avx(const scan& p, std::int64_t first, std::int64_t rows,
                                                   query_heap* heaps, query_heap* back, const Stop& stop)
{
    return scan_block_body(p, first, rows, heaps, back, stop);
}

template <class Stop>
bool scan_block_plain(const scan& p, std::int64_t first, std::int64_t rows, query_heap* heaps, query_heap* back,
                      const Stop& stop)
{
    return scan_block_body(p, first, rows, heaps, back, stop);
}

// A worker's heaps of the nearest queries of every base column.
struct back_heaps {
    std::vector<neighbour> room;
    std::vector<query_heap> heaps;
};

// Every operation is rounded on its own in either version, so both give
// the same sums bit for bit.
bool has_avx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx && candidate_scan_avx;
}

}  // namespace

bool candidate_scan_avx = true;

namespace {

bool scan_nearest(const double* queries, std::int64_t nQ, const double* base, std::int64_t nB, int D,
                  std::int64_t k, std::int64_t rows, std::int64_t* index, double* dist, double* next,
                  std::int64_t kb, std::int64_t* back_index, int threads, stop_poll* poll)
{
    if (nQ <= 0) return !stop_requested(poll);
    if (D <= 0) {
        // Every distance is 0: the first k base columns (kb queries), without a scan.
        for (std::int64_t q = 0; q < nQ; ++q) {
            for (std::int64_t j = 0; j < k; ++j) {
                index[q * k + j] = j;
                if (dist != nullptr) dist[q * k + j] = 0.0;
            }
            if (next != nullptr) next[q] = k < nB ? 0.0 : infinity;
        }
        for (std::int64_t b = 0; b < nB && kb > 0; ++b) {
            for (std::int64_t j = 0; j < kb; ++j) back_index[b * kb + j] = j;
        }
        return !stop_requested(poll);
    }
    rows = std::max<std::int64_t>(1, std::min(rows, max_rows));
    const std::int64_t tiles = (nB + lanes - 1) / lanes;
    std::vector<double> tiled(static_cast<std::size_t>(tiles * lanes * D), 0.0);
    for (std::int64_t b = 0; b < nB; ++b) {
        double* tile = tiled.data() + (b / lanes) * lanes * D + b % lanes;
        const double* column = base + b * D;
        for (int i = 0; i < D; ++i) tile[i * lanes] = column[i];
    }
    const scan p{queries, base, tiled.data(), nB, D, std::min(k + 1, nB), kb};
    const std::int64_t blocks = (nQ + rows - 1) / rows;
    // The pairs' work, saturated (nQ * nB itself may pass 2^63).
    const double work = static_cast<double>(nQ) * static_cast<double>(nB) * (D + 1);
    threads = threads_for_work(work >= 0x1p62 ? std::int64_t{1} << 62 : static_cast<std::int64_t>(work), threads);
    if (threads > blocks) threads = static_cast<int>(blocks);
    if (threads < 1) threads = 1;
    std::vector<std::vector<neighbour>> scratch(static_cast<std::size_t>(threads));
    std::vector<back_heaps> backs(static_cast<std::size_t>(kb > 0 ? threads : 0));
    const bool avx = has_avx();

    const bool done = run_tasks(blocks, threads, poll, [&](std::int64_t block, int worker, const task_stop& stop) {
        std::vector<neighbour>& room = scratch[static_cast<std::size_t>(worker)];
        query_heap* back = nullptr;
        if (kb > 0) {
            back_heaps& mine = backs[static_cast<std::size_t>(worker)];
            if (mine.heaps.empty()) {
                mine.room.resize(static_cast<std::size_t>(nB * kb));
                mine.heaps.resize(static_cast<std::size_t>(nB));
                for (std::int64_t b = 0; b < nB; ++b) mine.heaps[b] = {mine.room.data() + b * kb, 0, infinity};
            }
            back = mine.heaps.data();
        }
        const std::int64_t first = block * rows;
        const std::int64_t count = std::min(rows, nQ - first);
        room.resize(static_cast<std::size_t>(rows * p.keep));
        query_heap heaps[max_rows];
        for (std::int64_t r = 0; r < count; ++r) heaps[r] = {room.data() + r * p.keep, 0, infinity};
        const bool scanned = avx ? scan_block_avx(p, first, count, heaps, back, stop)
                                 : scan_block_plain(p, first, count, heaps, back, stop);
        if (!scanned) return;
        for (std::int64_t r = 0; r < count; ++r) {
            query_heap& h = heaps[r];
            std::sort(h.entries, h.entries + h.size, nearer);
            const std::int64_t q = first + r;
            for (std::int64_t j = 0; j < k; ++j) {
                index[q * k + j] = h.entries[j].index;
                if (dist != nullptr) dist[q * k + j] = h.entries[j].d;
            }
            if (next != nullptr) next[q] = h.size > k ? h.entries[k].d : infinity;
        }
    });
    if (!done || kb <= 0) return done;
    // Each pair was offered to one worker's heaps: the kb nearest of their
    // union are the kb nearest of all, whichever worker saw which.
    std::vector<neighbour> merged;
    for (std::int64_t b = 0; b < nB; ++b) {
        merged.clear();
        for (const back_heaps& w : backs) {
            if (w.heaps.empty()) continue;
            const query_heap& h = w.heaps[static_cast<std::size_t>(b)];
            merged.insert(merged.end(), h.entries, h.entries + h.size);
        }
        std::sort(merged.begin(), merged.end(), nearer);
        for (std::int64_t j = 0; j < kb; ++j) back_index[b * kb + j] = merged[static_cast<std::size_t>(j)].index;
    }
    return true;
}

}  // namespace

bool nearest_descriptors(const double* queries, std::int64_t nQ, const double* base, std::int64_t nB, int D,
                         std::int64_t k, std::int64_t rows, std::int64_t* index, double* dist, double* next,
                         int threads, stop_poll* poll)
{
    return scan_nearest(queries, nQ, base, nB, D, k, rows, index, dist, next, 0, nullptr, threads, poll);
}

bool nearest_descriptors_both_ways(const double* queries, std::int64_t nQ, const double* base, std::int64_t nB,
                                   int D, std::int64_t k, std::int64_t rows, std::int64_t* index, double* dist,
                                   double* next, std::int64_t kb, std::int64_t* back_index, int threads,
                                   stop_poll* poll)
{
    return scan_nearest(queries, nQ, base, nB, D, k, rows, index, dist, next, kb, back_index, threads, poll);
}

std::int64_t find_candidates(const double* Sdescr, std::int64_t nS, const double* Mdescr, std::int64_t nM, int D,
                             const candidate_options& options, std::int64_t* scene, std::int64_t* model,
                             double* dist, int threads, stop_poll* poll)
{
    if (nS <= 0 || nM <= 0) return stop_requested(poll) ? -1 : 0;
    const std::int64_t k = std::min(std::max<std::int64_t>(options.k, 1), nS);
    const std::int64_t block = std::max<std::int64_t>(options.block, 1);
    // Neighbour lists beyond what an index can count cannot be had.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max() / 16;
    if (nM > most / k || nS > most / std::min(k, nM)) throw std::bad_alloc();
    std::vector<std::int64_t> near(static_cast<std::size_t>(nM * k));
    std::vector<double> near_dist(static_cast<std::size_t>(nM * k));
    std::vector<double> next_dist(static_cast<std::size_t>(nM));
    // With the mutual test, the model neighbours of each scene sample come
    // from the same scan.
    const std::int64_t kb = std::min(k, nM);
    std::vector<std::int64_t> back(options.mutual ? static_cast<std::size_t>(nS * kb) : 0);
    if (!scan_nearest(Mdescr, nM, Sdescr, nS, D, k, block / (k + 1), near.data(), near_dist.data(),
                      next_dist.data(), options.mutual ? kb : 0, back.data(), threads, poll)) {
        return -1;
    }
    const bool ratio_test = options.ratio < 1 && k < nS;
    std::int64_t count = 0;
    for (std::int64_t m = 0; m < nM; ++m) {
        const double limit = options.ratio * next_dist[static_cast<std::size_t>(m)];
        for (std::int64_t j = 0; j < k; ++j) {
            const std::int64_t s = near[static_cast<std::size_t>(m * k + j)];
            const double d = near_dist[static_cast<std::size_t>(m * k + j)];
            if (ratio_test && !(d < limit)) continue;
            if (options.mutual) {
                const std::int64_t* chosen = back.data() + s * kb;
                if (std::find(chosen, chosen + kb, m) == chosen + kb) continue;
            }
            scene[count] = s;
            model[count] = m;
            dist[count] = d;
            ++count;
        }
    }
    return count;
}
