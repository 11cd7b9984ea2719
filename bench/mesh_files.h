// Triangle meshes for the geodesic benchmark and the accuracy test, read
// from Wavefront OBJ and 3D Studio (.3ds) files and made fit for the mesh
// cores: vertices at one position welded, repeated or flat triangles and
// those beyond two on an edge dropped, the largest connected piece kept,
// unreferenced vertices removed. Vertices column-major nV-by-3, faces
// row by row (3 a face, 0-based). Also an irregular sphere, generated.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Turns mesh files or a generated sphere into one connected, consistently numbered mesh. The
// readers and irregular_sphere return a loose_mesh, which may still hold duplicates and stray
// parts; make_clean turns that into a clean_mesh. subdivide takes a clean mesh and returns a loose
// one, so repeated refinement alternates the two. The readers report no errors: a file that cannot
// be opened gives an empty mesh, which make_clean passes through as one with no vertices.
struct loose_mesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<std::int64_t, 3>> faces;
};

inline loose_mesh read_obj(const std::string& path)
{
    loose_mesh m;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            std::array<double, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            m.points.push_back(p);
        } else if (kind == "f") {
            std::vector<std::int64_t> corner;
            std::string w;
            while (words >> w) corner.push_back(std::stoll(w.substr(0, w.find('/'))) - 1);
            // Cuts a polygon into a fan around its first corner: "f 1 2 3 4" gives {0, 1, 2} and
            // {0, 2, 3}. A corner such as "7/2/5" keeps only the part before the first slash, less
            // one, so 6.
            for (std::size_t k = 2; k < corner.size(); ++k) m.faces.push_back({corner[0], corner[k - 1], corner[k]});
        }
    }
    return m;
}

// The 3DS chunks of meshes: 0x4D4D main, 0x3D3D editor, 0x4000 object
// (a name, then chunks), 0x4100 triangle mesh, 0x4110 vertices, 0x4120 faces.
inline void read_3ds_chunks(const std::vector<unsigned char>& b, std::size_t at, std::size_t end, loose_mesh* m,
                            std::int64_t* base)
{
    // Puts the low byte first, whatever the machine's order: the bytes 0x10 0x41 read as 0x4110.
    auto u16 = [&](std::size_t p) { return static_cast<std::uint32_t>(b[p] | (b[p + 1] << 8)); };
    auto u32 = [&](std::size_t p) { return static_cast<std::uint32_t>(u16(p) | (u16(p + 2) << 16)); };
    while (at + 6 <= end) {
        const std::uint32_t id = u16(at), size = u32(at + 2);
        // The size includes the 6-byte header. A smaller one would keep the loop from advancing
        // past the chunk, and one reaching beyond the parent cannot be followed, so either ends
        // this level; what was read before stays.
        if (size < 6 || at + size > end) return;
        const std::size_t body = at + 6, stop = at + size;
        if (id == 0x4D4D || id == 0x3D3D || id == 0x4100) {
            read_3ds_chunks(b, body, stop, m, base);
        } else if (id == 0x4000) {
            // Skips the zero-terminated name; the object's chunks start after the zero byte.
            std::size_t p = body;
            while (p < stop && b[p] != 0) ++p;
            read_3ds_chunks(b, p + 1, stop, m, base);
        } else if (id == 0x4110) {
            *base = static_cast<std::int64_t>(m->points.size());
            const std::uint32_t n = u16(body);
            // Vertices take 12 bytes each after the 2-byte count, so a chunk of 2 vertices has
            // size 6 + 2 + 24 = 32. The second test stops at the chunk's end when the count
            // promises more than it holds.
            for (std::uint32_t v = 0; v < n && body + 2 + 12 * (v + 1) <= stop; ++v) {
                std::array<double, 3> p{};
                for (int c = 0; c < 3; ++c) {
                    float f;
                    std::memcpy(&f, &b[body + 2 + 12 * v + 4 * c], 4);
                    p[c] = f;
                }
                m->points.push_back(p);
            }
        } else if (id == 0x4120) {
            // Each face record is 8 bytes, of which the first three 16-bit values are the corners.
            // They count from the object's own first vertex, so base shifts them: after 100
            // earlier points, corner 0 becomes 100. An object's vertices must therefore come
            // before its faces.
            const std::uint32_t n = u16(body);
            for (std::uint32_t f = 0; f < n && body + 2 + 8 * (f + 1) <= stop; ++f)
                m->faces.push_back({*base + u16(body + 2 + 8 * f), *base + u16(body + 4 + 8 * f),
                                    *base + u16(body + 6 + 8 * f)});
        }
        // Unknown chunks are passed over by their size alone.
        at = stop;
    }
}

inline loose_mesh read_3ds(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    loose_mesh m;
    std::int64_t base = 0;
    read_3ds_chunks(bytes, 0, bytes.size(), &m, &base);
    return m;
}

// Holds the same mesh twice, as flat columns and as rows, with one numbering for both. A change to
// one form must be made in the other too.
struct clean_mesh {
    std::vector<double> V;  // nV-by-3 column-major
    std::vector<double> F;  // nF-by-3 column-major, 0-based
    std::vector<std::array<std::int64_t, 3>> faces;
    std::vector<std::array<double, 3>> points;
    std::int64_t nV = 0, nF = 0;
};

// Finds the representative of a vertex's set, shortening the path on the way by pointing visited
// vertices at their grandparents. A chain 3 -> 2 -> 1 -> 0 searched from 3 becomes 3 -> 1 -> 0,
// which is why parent is not const.
inline std::int64_t root_of(std::vector<std::int64_t>& parent, std::int64_t v)
{
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
}

// The steps depend on their order: welding comes first because edges, repeats and pieces are
// recognized by shared vertex numbers, and the pieces are counted only over faces that survived.
// Faces are accepted in input order, so on a crowded edge the earlier ones win.
inline clean_mesh make_clean(const loose_mesh& in)
{
    // Weld equal positions.
    std::map<std::array<double, 3>, std::int64_t> at;
    std::vector<std::int64_t> weld(in.points.size());
    std::vector<std::array<double, 3>> points;
    for (std::size_t v = 0; v < in.points.size(); ++v) {
        // emplace leaves an existing entry alone, so a repeated position gets the number of its
        // first occurrence: points A, B, A give weld {0, 1, 0}. Only equal coordinates weld; a
        // difference in the last digit keeps two vertices.
        auto it = at.emplace(in.points[v], static_cast<std::int64_t>(points.size()));
        if (it.second) points.push_back(in.points[v]);
        weld[v] = it.first->second;
    }
    // Drop repeated corners, flat triangles, repeated triangles, and faces past two on an edge.
    std::vector<std::array<std::int64_t, 3>> faces;
    std::map<std::pair<std::int64_t, std::int64_t>, int> on_edge;
    std::map<std::array<std::int64_t, 3>, int> seen;
    for (const auto& f0 : in.faces) {
        std::array<std::int64_t, 3> f = {weld[f0[0]], weld[f0[1]], weld[f0[2]]};
        if (f[0] == f[1] || f[1] == f[2] || f[0] == f[2]) continue;
        double e1[3], e2[3];
        for (int c = 0; c < 3; ++c) {
            e1[c] = points[f[1]][c] - points[f[0]][c];
            e2[c] = points[f[2]][c] - points[f[0]][c];
        }
        const double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2],
                     nz = e1[0] * e2[1] - e1[1] * e2[0];
        const double l = std::max(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2], e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
        // The cross product's length is twice the area, compared with the larger squared length of
        // two edges, so the test does not depend on the mesh's scale. Written as a negation, it
        // also drops triangles with NaN coordinates.
        if (!(std::sqrt(nx * nx + ny * ny + nz * nz) > 1e-10 * l)) continue;
        std::array<std::int64_t, 3> key = f;
        // Sorting makes the key the same for any starting corner or winding; the face itself keeps
        // its winding.
        std::sort(key.begin(), key.end());
        if (seen[key]++) continue;
        // All three edges are tested before any is counted, so a rejected face does not use up
        // room on its other edges.
        bool full = false;
        for (int c = 0; c < 3; ++c) {
            const auto e = std::minmax(f[c], f[(c + 1) % 3]);
            if (on_edge[{e.first, e.second}] >= 2) full = true;
        }
        if (full) continue;
        for (int c = 0; c < 3; ++c) {
            const auto e = std::minmax(f[c], f[(c + 1) % 3]);
            ++on_edge[{e.first, e.second}];
        }
        faces.push_back(f);
    }
    // The largest piece, by faces.
    std::vector<std::int64_t> parent(points.size());
    std::iota(parent.begin(), parent.end(), std::int64_t{0});
    // Joins faces through shared vertices, so two parts that touch at a single point count as one
    // piece.
    for (const auto& f : faces)
        for (int c = 1; c < 3; ++c) parent[root_of(parent, f[c])] = root_of(parent, f[0]);
    std::map<std::int64_t, std::int64_t> size;
    for (const auto& f : faces) ++size[root_of(parent, f[0])];
    std::int64_t biggest = -1, most = 0;
    // The strict comparison settles a tie for the piece with the smallest root number.
    for (const auto& s : size)
        if (s.second > most) {
            most = s.second;
            biggest = s.first;
        }
    clean_mesh out;
    std::vector<std::int64_t> renumber(points.size(), -1);
    for (const auto& f : faces) {
        if (root_of(parent, f[0]) != biggest) continue;
        std::array<std::int64_t, 3> g{};
        for (int c = 0; c < 3; ++c) {
            // Numbers are given at first use, which leaves out points without a kept face: faces
            // {5, 2, 9} and {2, 5, 7} become {0, 1, 2} and {1, 0, 3}.
            if (renumber[f[c]] < 0) {
                renumber[f[c]] = static_cast<std::int64_t>(out.points.size());
                out.points.push_back(points[f[c]]);
            }
            g[c] = renumber[f[c]];
        }
        out.faces.push_back(g);
    }
    out.nV = static_cast<std::int64_t>(out.points.size());
    out.nF = static_cast<std::int64_t>(out.faces.size());
    out.V.resize(3 * out.nV);
    out.F.resize(3 * out.nF);
    for (std::int64_t v = 0; v < out.nV; ++v)
        for (int c = 0; c < 3; ++c) out.V[v + c * out.nV] = out.points[v][c];
    for (std::int64_t f = 0; f < out.nF; ++f)
        for (int c = 0; c < 3; ++c) out.F[f + c * out.nF] = static_cast<double>(out.faces[f][c]);
    return out;
}

// Each triangle split into four at its edges' midpoints (the same surface,
// four times the faces).
inline loose_mesh subdivide(const clean_mesh& m)
{
    loose_mesh out;
    // The old vertices keep their numbers and the midpoints are appended after them.
    out.points = m.points;
    std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> mid;
    auto middle = [&](std::int64_t a, std::int64_t b) {
        // Ordering the ends lets the two triangles on an edge find the same midpoint, so the
        // surface does not open along it.
        const auto e = std::minmax(a, b);
        auto it = mid.find({e.first, e.second});
        if (it != mid.end()) return it->second;
        std::array<double, 3> p{};
        for (int c = 0; c < 3; ++c) p[c] = 0.5 * (m.points[a][c] + m.points[b][c]);
        out.points.push_back(p);
        const std::int64_t id = static_cast<std::int64_t>(out.points.size()) - 1;
        mid[{e.first, e.second}] = id;
        return id;
    };
    for (const auto& f : m.faces) {
        const std::int64_t a = middle(f[0], f[1]), b = middle(f[1], f[2]), c = middle(f[2], f[0]);
        // The three corner triangles and the middle one all keep the winding of f.
        out.faces.push_back({f[0], a, c});
        out.faces.push_back({f[1], b, a});
        out.faces.push_back({f[2], c, b});
        out.faces.push_back({a, b, c});
    }
    return out;
}

// An icosphere of `levels` subdivisions with each vertex moved along the
// sphere by up to `jitter` of an edge, seeded: irregular triangles, obtuse
// ones among them.
inline loose_mesh irregular_sphere(int levels, double jitter, unsigned seed)
{
    const double t = (1 + std::sqrt(5.0)) / 2;
    loose_mesh m;
    m.points = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    m.faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4}, {11, 10, 2},
               {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5},
               {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    // The midpoints stay on the icosahedron's flat faces here; the loop below moves them onto the
    // sphere. Five levels turn 20 faces into 20 * 4^5 = 20480.
    for (int l = 0; l < levels; ++l) m = subdivide(make_clean(m));
    std::mt19937 rng(seed);
    const double edge = 1.1 / (1 << levels);
    // For 5 levels and a jitter of 0.35, edge is 1.1 / 32 = 0.034 and each coordinate moves by at
    // most about 0.012.
    std::uniform_real_distribution<double> move(-jitter * edge, jitter * edge);
    for (auto& p : m.points) {
        double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (auto& x : p) x = x / n + move(rng);
        n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // The random move also changes the radius, so a second scaling returns the vertex to the
        // unit sphere.
        for (auto& x : p) x /= n;
    }
    return m;
}
