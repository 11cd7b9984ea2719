// How a core that writes a sparse payoff layout (sparse/payoff_layout.h)
// of a size it learns only while it works gets its output arrays from the
// caller, and what it reports. Shared by build_sparse_match_payoff
// (payoff/) and dense_payoff_layout (sparse/).
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "common/huge_pages.h"

// The caller's side of the output: asked once, on the calling thread,
// when the number of stored entries is known.
struct sparse_layout_sink {
    // Sets *rows, *cols (nnz int32 each), *vals (nnz doubles) and *lookup
    // (one int32 per column) to arrays with room for them and returns
    // true; or returns false, and the core ends without writing anything.
    // 0 <= nnz <= 2^31 - 1. It must not throw.
    bool (*make)(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols,
                 double** vals, std::int32_t** lookup);
    void* context;
};

enum class sparse_build_status {
    done,              // the layout is written
    too_many_entries,  // more than 2^31 - 1 entries would be stored; make was not asked
    declined,          // make returned false
    stopped,           // the poll stopped the core (outputs, if made, partly written)
};

struct sparse_build_result {
    sparse_build_status status;
    std::int64_t entries;  // the number of stored entries; with too_many_entries, the count
                           // reached when the core gave up (already above 2^31 - 1)
};

// A layout held in vectors, for callers that keep it themselves: lookup
// sized by the caller (one per column) before the core runs; make sizes
// the entry arrays, or declines when they do not fit in memory.
struct layout_vectors {
    std::vector<std::int32_t> rows, cols, lookup;
    std::vector<double> vals;
};

inline bool make_layout_vectors(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols,
                                double** vals, std::int32_t** lookup)
{
    layout_vectors& out = *static_cast<layout_vectors*>(context);
    try {
        out.rows.resize(static_cast<std::size_t>(nnz));
        out.cols.resize(static_cast<std::size_t>(nnz));
        out.vals.resize(static_cast<std::size_t>(nnz));
    } catch (const std::bad_alloc&) {
        return false;
    }
    *rows = out.rows.data();
    *cols = out.cols.data();
    *vals = out.vals.data();
    *lookup = out.lookup.data();
    return true;
}

// The same in blocks that stay uninitialized until the core writes them
// (it writes every entry), for callers that only read the layout: a layout
// of gigabytes then costs no zero-filling pass, which nothing could stop.
struct layout_blocks {
    std::unique_ptr<std::int32_t[]> rows, cols;
    std::unique_ptr<double[]> vals;
    std::vector<std::int32_t> lookup;
    std::int64_t nnz = 0;
};

inline bool make_layout_blocks(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols,
                               double** vals, std::int32_t** lookup)
{
    layout_blocks& out = *static_cast<layout_blocks*>(context);
    const std::size_t count = static_cast<std::size_t>(nnz > 0 ? nnz : 1);
    out.rows.reset(new (std::nothrow) std::int32_t[count]);
    out.cols.reset(new (std::nothrow) std::int32_t[count]);
    out.vals.reset(new (std::nothrow) double[count]);
    if (!out.rows || !out.cols || !out.vals) {
        out = layout_blocks{{}, {}, {}, std::move(out.lookup), 0};
        return false;
    }
    out.nnz = nnz;
    prefer_huge_pages(out.rows.get(), count * sizeof(std::int32_t));
    prefer_huge_pages(out.cols.get(), count * sizeof(std::int32_t));
    prefer_huge_pages(out.vals.get(), count * sizeof(double));
    *rows = out.rows.get();
    *cols = out.cols.get();
    *vals = out.vals.get();
    *lookup = out.lookup.data();
    return true;
}
