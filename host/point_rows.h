// Points given one per row (n-by-d), as the descriptor and downsampling
// entries take them: read as doubles, with a message that tells how to fix
// a call that gives them one per column.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/magnitude.h"
#include "host/entry.h"
#include "host/host.h"
#include "host/numeric.h"

// What the refusal of points with NaN or Inf adds: how to drop them where
// they come from a file.
constexpr const char* non_finite_points_hint =
    ": tavrin_read(file, 'RemoveNonFinite', true) drops the rows that hold them";

// The shape a point matrix is described by in messages: "n-by-3", or
// "n-by-d, d = 1 to 3".
inline void describe_point_shape(char* text, std::size_t size, int min_d, int max_d)
{
    if (min_d == max_d) {
        std::snprintf(text, size, "n-by-%d", max_d);
    } else {
        std::snprintf(text, size, "n-by-d, d = %d to %d", min_d, max_d);
    }
}

// Reads a (called name, a `noun` per row: "point", "normal") as a
// column-major n-by-d matrix of doubles, d from min_d to max_d: a real numeric 2-D matrix (not logical, complex or
// sparse) of finite values. Fails with the entry's mnemonic `invalid` for a
// class or shape it cannot be, with `transposed` when it holds the points
// one per column (min_d..max_d rows and more columns than max_d), and with
// `non_finite` for NaN or Inf, naming the row (and, for points, how to
// drop them). An empty 0-by-d matrix
// holds no points; any other empty shape is a wrong shape.
inline void read_point_rows(const host_entry& entry, const mxArray* a, const char* name, const char* noun,
                            int min_d, int max_d, const char* invalid, const char* transposed, const char* non_finite,
                            std::vector<double>& out)
{
    char shape[32];
    describe_point_shape(shape, sizeof shape, min_d, max_d);
    char message[256];
    if (mxIsLogical(a) || mxGetNumberOfDimensions(a) != 2 || !host_real_numeric_to_doubles(a, out)) {
        std::snprintf(message, sizeof message, "%s must be a real numeric matrix with one %s per row (%s).", name,
                      noun, shape);
        entry.fail(invalid, message);
    }
    const std::uint64_t rows = host_rows(a), cols = host_cols(a);
    if (rows >= static_cast<std::uint64_t>(min_d) && rows <= static_cast<std::uint64_t>(max_d) &&
        cols > static_cast<std::uint64_t>(max_d)) {
        std::snprintf(message, sizeof message,
                      "%s must have one %s per row (%s); it is %llu-by-%llu: transpose it (%s.') to pass "
                      "%ss one per column.",
                      name, noun, shape, static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols),
                      name, noun);
        entry.fail(transposed, message);
    }
    if (cols < static_cast<std::uint64_t>(min_d) || cols > static_cast<std::uint64_t>(max_d)) {
        std::snprintf(message, sizeof message, "%s must have one %s per row (%s); it is %llu-by-%llu.", name,
                      noun, shape, static_cast<unsigned long long>(rows), static_cast<unsigned long long>(cols));
        entry.fail(invalid, message);
    }
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (std::isfinite(out[k])) continue;
        std::snprintf(message, sizeof message, "%s must not hold NaN or Inf; row %llu does%s.", name,
                      static_cast<unsigned long long>(k % rows + 1),
                      std::strcmp(noun, "point") == 0 ? non_finite_points_hint : "");
        entry.fail(non_finite, message);
    }
}

// Fails with `outOfRange` when the coordinates (finite, read as doubles)
// break common/magnitude.h's rule, naming the argument.
inline void require_magnitudes(const host_entry& entry, const char* name, const std::vector<double>& values)
{
    if (magnitudes_in_range(values.data(), values.size())) return;
    char message[256];
    std::snprintf(message, sizeof message, "%s %s.", name, magnitude_rule);
    entry.fail("outOfRange", message);
}
