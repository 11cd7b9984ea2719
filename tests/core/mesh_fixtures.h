// Small meshes whose geodesic distances are known in closed form, for the
// mesh cores' tests: a jittered flat sheet, the same sheet rolled into a
// polygonal cylinder (an exact isometry: its rectangles stay flat), and a
// subdivided icosahedron on the unit sphere. Vertices column-major
// nV-by-3, faces column-major nF-by-3 as doubles (0-based).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct mesh_arrays {
    std::vector<double> V, F;
    std::int64_t nV = 0, nF = 0;
};

inline void put_vertex(std::vector<std::vector<double>>* rows, double x, double y, double z)
{
    rows->push_back({x, y, z});
}

inline mesh_arrays pack(const std::vector<std::vector<double>>& rows, const std::vector<std::vector<std::int64_t>>& tri)
{
    mesh_arrays m;
    m.nV = static_cast<std::int64_t>(rows.size());
    m.nF = static_cast<std::int64_t>(tri.size());
    m.V.resize(3 * m.nV);
    m.F.resize(3 * m.nF);
    for (std::int64_t v = 0; v < m.nV; ++v)
        for (int c = 0; c < 3; ++c) m.V[v + c * m.nV] = rows[v][c];
    for (std::int64_t f = 0; f < m.nF; ++f)
        for (int c = 0; c < 3; ++c) m.F[f + c * m.nF] = static_cast<double>(tri[f][c]);
    return m;
}

// A grid of (nu+1) x (nz+1) vertices, column i at u = i * du, row j at a
// jittered height z_j; cells split along alternating diagonals. roll > 0
// rolls the sheet onto a cylinder of radius roll with angle step
// 2 asin(du / (2 roll)), so that the chord between columns stays du.
inline mesh_arrays sheet(int nu, int nz, double du, double roll, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<double> z(nz + 1);
    for (int j = 0; j <= nz; ++j) z[j] = (j + (j > 0 && j < nz ? jitter(rng) : 0.0)) * du;
    std::vector<std::vector<double>> rows;
    const double step = roll > 0 ? 2 * std::asin(du / (2 * roll)) : 0;
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nu; ++i) {
            if (roll > 0) put_vertex(&rows, roll * std::cos(i * step), roll * std::sin(i * step), z[j]);
            else put_vertex(&rows, i * du, z[j], 0);
        }
    std::vector<std::vector<std::int64_t>> tri;
    auto at = [&](int i, int j) { return static_cast<std::int64_t>(j * (nu + 1) + i); };
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nu; ++i) {
            if ((i + j) % 2 == 0) {
                tri.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
                tri.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
            } else {
                tri.push_back({at(i, j), at(i + 1, j), at(i, j + 1)});
                tri.push_back({at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
            }
        }
    return pack(rows, tri);
}

// Exact distances on a sheet from vertex s: straight lines in the flat
// development (columns du apart, rows at the sheet's heights).
inline std::vector<double> sheet_distances(const mesh_arrays& flat, std::int64_t s)
{
    std::vector<double> d(flat.nV);
    for (std::int64_t v = 0; v < flat.nV; ++v) {
        const double dx = flat.V[v] - flat.V[s], dy = flat.V[v + flat.nV] - flat.V[s + flat.nV];
        d[v] = std::sqrt(dx * dx + dy * dy);
    }
    return d;
}

// An icosahedron subdivided `levels` times, its vertices on the unit sphere.
inline mesh_arrays icosphere(int levels)
{
    const double t = (1 + std::sqrt(5.0)) / 2;
    std::vector<std::vector<double>> rows = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::vector<std::int64_t>> tri = {
        {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6},
        {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10},
        {8, 6, 7}, {9, 8, 1}};
    for (int l = 0; l < levels; ++l) {
        std::vector<std::vector<std::int64_t>> next;
        std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> mids(rows.size());
        auto mid = [&](std::int64_t a, std::int64_t b) {
            const std::int64_t lo = std::min(a, b), hi = std::max(a, b);
            for (auto& p : mids[lo])
                if (p.first == hi) return p.second;
            put_vertex(&rows, (rows[lo][0] + rows[hi][0]) / 2, (rows[lo][1] + rows[hi][1]) / 2,
                       (rows[lo][2] + rows[hi][2]) / 2);
            const std::int64_t m = static_cast<std::int64_t>(rows.size()) - 1;
            mids[lo].push_back({hi, m});
            return m;
        };
        for (auto& f : tri) {
            const std::int64_t a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
            next.push_back({f[0], a, c});
            next.push_back({f[1], b, a});
            next.push_back({f[2], c, b});
            next.push_back({a, b, c});
        }
        tri = next;
    }
    for (auto& r : rows) {
        const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        for (auto& x : r) x /= n;
    }
    return pack(rows, tri);
}

// Great-circle distances on the unit sphere from vertex s.
inline std::vector<double> sphere_distances(const mesh_arrays& m, std::int64_t s)
{
    std::vector<double> d(m.nV);
    for (std::int64_t v = 0; v < m.nV; ++v) {
        double c = 0;
        for (int k = 0; k < 3; ++k) c += m.V[v + k * m.nV] * m.V[s + k * m.nV];
        d[v] = std::acos(std::max(-1.0, std::min(1.0, c)));
    }
    return d;
}
