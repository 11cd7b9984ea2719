// The hint the entries append when two matrices that must agree in one of
// their sizes do not, but would once one or both are transposed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// For A (rows_a-by-cols_a) and B (rows_b-by-cols_b), whose column counts
// must agree and do not: writes message followed by " (one ITEM per row:
// transpose A?)", naming A, B or both, and a full stop, into out. A
// transpose is named only for a matrix with fewer rows than columns (items
// given one per column look like that where there are more items than
// coordinates), and only where it makes the two agree, one matrix before
// both; message and the stop alone when none does. For two matrices whose
// row counts must agree, pass each one's sizes swapped, and "column" as
// orientation. Writes no more than size bytes (the text cut short there).
inline void transpose_hint(char* out, std::size_t size, const char* message, std::uint64_t rows_a,
                           std::uint64_t cols_a, std::uint64_t rows_b, std::uint64_t cols_b, const char* a,
                           const char* b, const char* item, const char* orientation = "row")
{
    const bool wide_a = rows_a < cols_a;
    const bool wide_b = rows_b < cols_b;
    const char* which = nullptr;
    const char* also = "";
    if (wide_a && rows_a == cols_b) {
        which = a;
    } else if (wide_b && cols_a == rows_b) {
        which = b;
    } else if (wide_a && wide_b && rows_a == rows_b) {
        which = a;
        also = b;
    }
    if (which == nullptr) {
        std::snprintf(out, size, "%s.", message);
    } else {
        std::snprintf(out, size, "%s (one %s per %s: transpose %s%s%s?).", message, item, orientation, which,
                      *also != '\0' ? " and " : "", also);
    }
}
