// Plausible meshes for the fuzzers of the mesh entries (tavrin_geodesics,
// tavrin_samples, tavrin_signatures): a grid of 2-by-2 to 5-by-5 vertices
// with fuzzed heights and its triangles, now and then one triangle or one
// coordinate spoiled (then the call is no longer known to be valid).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_entry.h"

struct fuzz_mesh {
    std::vector<const mxArray*> args;  // V, F
    std::size_t nV = 0;
    bool valid = true;
};

inline fuzz_mesh fuzz_grid_mesh(fuzz_input& in)
{
    const std::size_t nx = 2 + in.below(4), ny = 2 + in.below(4), n = nx * ny;
    std::vector<double> V(3 * n);
    fuzz_mesh m;
    m.nV = n;
    for (std::size_t j = 0; j < ny; ++j)
        for (std::size_t i = 0; i < nx; ++i) {
            const std::size_t v = j * nx + i;
            const double z = in.value();
            // Heights beyond 1e6 of a unit grid may flatten triangles to rounding.
            m.valid = m.valid && std::isfinite(z) && std::abs(z) < 1e6;
            V[v] = static_cast<double>(i);
            V[v + n] = static_cast<double>(j);
            V[v + 2 * n] = z;
        }
    std::vector<double> F;
    for (std::size_t j = 0; j + 1 < ny; ++j)
        for (std::size_t i = 0; i + 1 < nx; ++i) {
            const double a = static_cast<double>(j * nx + i + 1), b = a + 1, c = a + static_cast<double>(nx),
                         d = c + 1;
            for (double e : {a, b, d, a, d, c}) F.push_back(e);
        }
    const std::size_t nF = F.size() / 3;
    std::vector<double> columns(F.size());
    for (std::size_t f = 0; f < nF; ++f)
        for (std::size_t k = 0; k < 3; ++k) columns[f + k * nF] = F[3 * f + k];
    if (in.byte() >= 224) {
        columns[in.below(static_cast<std::uint32_t>(columns.size()))] = in.value();
        m.valid = false;
    }
    m.args = {make_doubles(n, 3, V), make_doubles(nF, 3, columns)};
    return m;
}

// Traps unless every value of a is finite and at least low.
inline void fuzz_expect_finite(const mxArray* a, double low)
{
    for (double v : values_of(a))
        if (!std::isfinite(v) || v < low) __builtin_trap();
}
