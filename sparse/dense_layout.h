// The sparse payoff layout (sparse/payoff_layout.h) of a full payoff
// matrix: the conversion sparse_payoff_layout.m makes, as a core. A pure
// routine on plain arrays: it checks nothing and reports nothing; the
// caller makes the output arrays once their size is known.
#pragma once

#include <cstdint>

#include "common/layout_sink.h"
#include "common/stop_poll.h"

// Writes the layout of the n-by-n matrix S (column by column, entry (i, j)
// at i + j*n): the entries that are NaN, or nonzero with |S(i, j)| >
// threshold, column by column (j = 0..n-1), rows ascending within each
// column, 0-based; rows[k], cols[k], vals[k] (the entry's bits as they
// are) the k-th stored entry; lookup[j] the position of column j's first
// stored entry, and for an empty column the position where the next
// non-empty column's entries start, or nnz. That is, bit for bit, what
// sparse_payoff_layout(S, threshold) gives for a full double S.
//
// S is read twice, once to count each column's entries and once to write
// them; the memory taken besides the outputs is 8 bytes per column.
// threads: the most threads to split the work over (values below 2: the
// calling thread alone), the layout the same for every count. poll
// (optional): asked on the calling thread every few milliseconds.
// Throws std::bad_alloc when its scratch space cannot be had (before make
// is asked). With n <= 0 the layout has no entries and no columns.
sparse_build_result dense_payoff_layout(const double* S, std::int32_t n, double threshold,
                                        sparse_layout_sink sink, int threads = 1,
                                        stop_poll* poll = nullptr);

// The same layout, bit for bit, of an n-by-n matrix S stored row by row
// (entry (i, j) at i*n + j, as a C-ordered array is): still S's own layout,
// column by column with rows ascending, for a non-symmetric S too. Reads S
// twice in row order, split into one run of rows per thread; the memory
// taken besides the outputs is 8 bytes per column and 8 per column and
// thread. The threads, the poll and std::bad_alloc are as above.
sparse_build_result dense_payoff_layout_row_major(const double* S, std::int32_t n, double threshold,
                                                  sparse_layout_sink sink, int threads = 1,
                                                  stop_poll* poll = nullptr);
