// The four outputs of a sparse payoff layout made through the host once a
// core knows their size: 1-by-nnz A_rows, A_cols (int32) and A_vals
// (double), and 1-by-columns A_cols_lookup (int32), in that slot order.
#pragma once

#include <cstdint>
#include <cstdio>

#include "common/layout_sink.h"
#include "host/ending.h"
#include "host/host.h"
#include "host/memory.h"

struct host_layout_outputs {
    enum { ROWS, COLS, VALS, LOOKUP, COUNT };
    mxArray* outputs[COUNT] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t columns = 0;
    std::int64_t declined_entries = -1;  // the entries that did not fit, when declined

    // The core's sink. Each block is tried before any array is made, so that
    // a layout that does not fit is declined (and reported by the entry)
    // instead of ending the call from inside the core.
    sparse_layout_sink sink() { return {make, this}; }

    // What a finished build asks of the end of the call (the poll's stop is
    // the ending's own): too_many_entries ends with too_many_mnemonic and
    // its message, a declined layout with outOfMemory and a message naming
    // the entries and the bytes the layout needed.
    host_verdict outcome(sparse_build_result built, const char* too_many_mnemonic,
                         const char* too_many_message) const
    {
        if (built.status == sparse_build_status::too_many_entries) {
            return host_failure(too_many_mnemonic, too_many_message);
        }
        if (built.status != sparse_build_status::declined) return host_done();
        const unsigned long long entries = static_cast<unsigned long long>(declined_entries);
        host_verdict verdict{"outOfMemory", {}};
        std::snprintf(verdict.message, sizeof verdict.message,
                      "out of memory: the layout of %llu stored entries needs %llu bytes (16 per entry and 4 per "
                      "column).",
                      entries, 16 * entries + 4 * static_cast<unsigned long long>(columns));
        return verdict;
    }

    static bool make(void* context, std::int64_t nnz, std::int32_t** rows, std::int32_t** cols, double** vals,
                     std::int32_t** lookup)
    {
        host_layout_outputs& self = *static_cast<host_layout_outputs*>(context);
        const std::uint64_t entries = static_cast<std::uint64_t>(nnz);
        const std::uint64_t sizes[] = {4 * entries, 4 * entries, 8 * entries,
                                       4 * static_cast<std::uint64_t>(self.columns)};
        void* blocks[4] = {nullptr, nullptr, nullptr, nullptr};
        bool fit = true;
        for (int k = 0; k < 4 && fit; ++k) {
            blocks[k] = host_try_block(sizes[k]);
            fit = blocks[k] != nullptr;
        }
        for (void* block : blocks) {
            if (block != nullptr) host_return_block(block);
        }
        if (!fit) {
            self.declined_entries = nnz;
            return false;
        }
        // Every element is written: uninitialized arrays spare their zeroing.
        self.outputs[ROWS] = mxCreateUninitNumericMatrix(1, nnz, mxINT32_CLASS, mxREAL);
        self.outputs[COLS] = mxCreateUninitNumericMatrix(1, nnz, mxINT32_CLASS, mxREAL);
        self.outputs[VALS] = mxCreateUninitNumericMatrix(1, nnz, mxDOUBLE_CLASS, mxREAL);
        self.outputs[LOOKUP] = mxCreateUninitNumericMatrix(1, self.columns, mxINT32_CLASS, mxREAL);
        *rows = static_cast<std::int32_t*>(mxGetData(self.outputs[ROWS]));
        *cols = static_cast<std::int32_t*>(mxGetData(self.outputs[COLS]));
        *vals = mxGetPr(self.outputs[VALS]);
        *lookup = static_cast<std::int32_t*>(mxGetData(self.outputs[LOOKUP]));
        return true;
    }
};
