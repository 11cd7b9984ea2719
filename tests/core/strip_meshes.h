// Strips for the correspondence's tests: a planar domain triangulated on a
// jittered grid of its own resolution, laid flat or rolled onto a cylinder
// (an isometry), so that two poses share no vertex while every point's true
// match is known from its planar coordinates.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace strip_meshes {

struct strip {
    std::vector<double> V, F;      // nV-by-3 and nF-by-3, column-major; faces 0-based
    std::vector<double> x, y;      // the planar coordinates of each vertex
    std::int64_t nV = 0, nF = 0;
};

// The domain 0 <= x <= length, 0 <= y <= width(x): asymmetric unless
// symmetric, when width is 1 everywhere.
inline double width(double x, bool symmetric) { return symmetric ? 1.0 : 1.0 + 0.12 * x + 0.2 * std::sin(2.3 * x); }

// nx-by-ny grid points, interior ones jittered by up to a third of a cell
// (seeded); rolled: bent onto a cylinder of radius length / pi (a half turn).
inline strip make_strip(int nx, int ny, unsigned seed, bool rolled, bool symmetric, double length = 4.0)
{
    strip s;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-1.0 / 3.0, 1.0 / 3.0);
    for (int i = 0; i < nx; ++i) {
        for (int j = 0; j < ny; ++j) {
            double u = i, v = j;
            if (i > 0 && i < nx - 1) u += jitter(random);
            if (j > 0 && j < ny - 1) v += jitter(random);
            const double x = length * u / (nx - 1);
            s.x.push_back(x);
            s.y.push_back(width(x, symmetric) * v / (ny - 1));
        }
    }
    s.nV = static_cast<std::int64_t>(s.x.size());
    const double R = length / M_PI;
    s.V.resize(3 * s.x.size());
    for (std::size_t k = 0; k < s.x.size(); ++k) {
        const double x = s.x[k], y = s.y[k];
        s.V[k] = rolled ? R * std::sin(x / R) : x;
        s.V[k + s.x.size()] = y;
        s.V[k + 2 * s.x.size()] = rolled ? R * (1.0 - std::cos(x / R)) : 0.0;
    }
    std::vector<double> a, b, c;
    auto at = [ny](int i, int j) { return static_cast<double>(i * ny + j); };
    for (int i = 0; i + 1 < nx; ++i) {
        for (int j = 0; j + 1 < ny; ++j) {
            if ((i + j + static_cast<int>(seed)) % 2 == 0) {
                a.insert(a.end(), {at(i, j), at(i, j)});
                b.insert(b.end(), {at(i + 1, j), at(i + 1, j + 1)});
                c.insert(c.end(), {at(i + 1, j + 1), at(i, j + 1)});
            } else {
                a.insert(a.end(), {at(i, j), at(i + 1, j)});
                b.insert(b.end(), {at(i + 1, j), at(i + 1, j + 1)});
                c.insert(c.end(), {at(i, j + 1), at(i, j + 1)});
            }
        }
    }
    s.nF = static_cast<std::int64_t>(a.size());
    s.F = a;
    s.F.insert(s.F.end(), b.begin(), b.end());
    s.F.insert(s.F.end(), c.begin(), c.end());
    return s;
}

// The true match on `scene` of each vertex of `model`: the scene vertex
// nearest in planar coordinates.
inline std::vector<std::int64_t> true_matches(const strip& scene, const strip& model)
{
    std::vector<std::int64_t> truth(model.x.size());
    for (std::size_t i = 0; i < model.x.size(); ++i) {
        double best = INFINITY;
        for (std::size_t j = 0; j < scene.x.size(); ++j) {
            const double dx = scene.x[j] - model.x[i], dy = scene.y[j] - model.y[i];
            const double d = dx * dx + dy * dy;
            if (d < best) {
                best = d;
                truth[i] = static_cast<std::int64_t>(j);
            }
        }
    }
    return truth;
}

}  // namespace strip_meshes
