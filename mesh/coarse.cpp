// A coarser mesh over a subset of a fine mesh's vertices (see mesh/coarse.h).
#include "mesh/coarse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <queue>
#include <tuple>

namespace {

// The vertices next to each vertex over the triangles' edges (CSR, with
// repeats): those of v at next[start[v]] .. next[start[v + 1] - 1].
void edges_of(const triangle_mesh& m, std::vector<std::int64_t>* start, std::vector<std::int64_t>* next)
{
    const std::int64_t nV = m.nV, nF = m.nF();
    start->assign(static_cast<std::size_t>(nV + 1), 0);
    for (std::int64_t v : m.faces) (*start)[static_cast<std::size_t>(v + 1)] += 2;
    for (std::int64_t v = 0; v < nV; ++v) (*start)[v + 1] += (*start)[v];
    next->assign(static_cast<std::size_t>(6 * nF), 0);
    std::vector<std::int64_t> fill(start->begin(), start->end() - 1);
    for (std::int64_t f = 0; f < nF; ++f)
        for (int r = 0; r < 3; ++r) {
            const std::int64_t v = m.faces[3 * f + r];
            (*next)[fill[v]++] = m.faces[3 * f + (r + 1) % 3];
            (*next)[fill[v]++] = m.faces[3 * f + (r + 2) % 3];
        }
}

double edge_length(const triangle_mesh& m, std::int64_t a, std::int64_t b)
{
    double sum = 0;
    for (int k = 0; k < 3; ++k) sum += (m.x(a, k) - m.x(b, k)) * (m.x(a, k) - m.x(b, k));
    return std::sqrt(sum);
}

}  // namespace

int coarse_rings(std::int64_t nV)
{
    // Seeds two rings apart leave about one vertex in eight or nine: from
    // 80000 vertices on, coarse meshes of 10^4 vertices or more, as fine as
    // the meshes whose geodesics were measured against exact ones. One
    // ring apart too often leaves seeds whose cells are not disks.
    const int rings = static_cast<int>(std::floor(std::sqrt(static_cast<double>(nV) / 20000.0)));
    return rings >= 2 ? rings : 0;
}

bool coarsen_mesh(const triangle_mesh& fine, const std::int64_t* keep, std::int64_t count, int rings, coarse_mesh* out)
{
    const std::int64_t nV = fine.nV, nF = fine.nF();
    std::vector<std::int64_t> start, next;
    edges_of(fine, &start, &next);
    // The seeds, each marking the vertices within `rings` edges.
    std::vector<int> hops(static_cast<std::size_t>(nV), -1);
    std::vector<std::int64_t>& seeds = out->vertex;
    seeds.clear();
    std::vector<std::int64_t> front, later;
    auto mark = [&](std::int64_t s) {
        seeds.push_back(s);
        hops[s] = 0;
        front.assign(1, s);
        for (int h = 1; h <= rings; ++h) {
            later.clear();
            for (std::int64_t v : front)
                for (std::int64_t q = start[v]; q < start[v + 1]; ++q) {
                    const std::int64_t w = next[q];
                    if (hops[w] >= 0 && hops[w] <= h) continue;
                    hops[w] = h;
                    later.push_back(w);
                }
            front.swap(later);
        }
    };
    for (std::int64_t i = 0; i < count; ++i) {
        if (hops[keep[i]] == 0) return false;   // kept twice
        mark(keep[i]);
    }
    for (std::int64_t v = 0; v < nV; ++v)
        if (hops[v] < 0) mark(v);
    // Each vertex's nearest seed over the edges.
    std::vector<std::int64_t> label(static_cast<std::size_t>(nV), -1);
    std::vector<double> dist(static_cast<std::size_t>(nV), std::numeric_limits<double>::infinity());
    using entry = std::tuple<double, std::int64_t, std::int64_t>;   // distance, seed, vertex
    std::priority_queue<entry, std::vector<entry>, std::greater<entry>> heap;
    for (std::size_t s = 0; s < seeds.size(); ++s) {
        dist[seeds[s]] = 0;
        heap.push({0.0, static_cast<std::int64_t>(s), seeds[s]});
    }
    while (!heap.empty()) {
        const auto [d, s, v] = heap.top();
        heap.pop();
        if (label[v] >= 0 || d > dist[v]) continue;
        label[v] = s;
        for (std::int64_t q = start[v]; q < start[v + 1]; ++q) {
            const std::int64_t w = next[q];
            if (label[w] >= 0) continue;
            const double e = d + edge_length(fine, v, w);
            if (e <= dist[w]) {
                dist[w] = e;
                heap.push({e, s, w});
            }
        }
    }
    // The coarse triangles: one per three seeds meeting in a fine triangle.
    std::vector<std::array<std::int64_t, 4>> found;   // sorted seeds, then the fine face
    for (std::int64_t f = 0; f < nF; ++f) {
        const std::int64_t a = label[fine.faces[3 * f]], b = label[fine.faces[3 * f + 1]], c = label[fine.faces[3 * f + 2]];
        if (a == b || b == c || a == c) continue;
        std::array<std::int64_t, 4> t = {a, b, c, f};
        std::sort(t.begin(), t.begin() + 3);
        found.push_back(t);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::int64_t> faces;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (i > 0 && std::equal(found[i].begin(), found[i].begin() + 3, found[i - 1].begin())) continue;
        const std::int64_t f = found[i][3];
        for (int r = 0; r < 3; ++r) faces.push_back(label[fine.faces[3 * f + r]]);
    }
    // Leave out triangles on an edge of more than two, or with an edge of
    // zero length.
    const std::int64_t nC = static_cast<std::int64_t>(seeds.size());
    std::vector<std::array<std::int64_t, 3>> edges;   // two seeds, then the coarse face
    for (std::size_t t = 0; t < faces.size() / 3; ++t)
        for (int r = 0; r < 3; ++r) {
            const std::int64_t a = faces[3 * t + r], b = faces[3 * t + (r + 1) % 3];
            edges.push_back({std::min(a, b), std::max(a, b), static_cast<std::int64_t>(t)});
        }
    std::sort(edges.begin(), edges.end());
    std::vector<char> drop(faces.size() / 3, 0);
    for (std::size_t e = 0; e < edges.size();) {
        std::size_t end = e;
        while (end < edges.size() && edges[end][0] == edges[e][0] && edges[end][1] == edges[e][1]) ++end;
        const bool zero = !(edge_length(fine, seeds[edges[e][0]], seeds[edges[e][1]]) > 0);
        if (end - e > 2 || zero)
            for (std::size_t q = e; q < end; ++q) drop[edges[q][2]] = 1;
        e = end;
    }
    out->mesh.faces.clear();
    for (std::size_t t = 0; t < drop.size(); ++t)
        if (!drop[t])
            for (int r = 0; r < 3; ++r) out->mesh.faces.push_back(faces[3 * t + r]);
    out->V.assign(static_cast<std::size_t>(3 * nC), 0.0);
    for (std::int64_t c = 0; c < nC; ++c)
        for (int k = 0; k < 3; ++k) out->V[static_cast<std::size_t>(c + k * nC)] = fine.x(seeds[c], k);
    out->mesh.V = out->V.data();
    out->mesh.nV = nC;
    // One connected piece holding every seed.
    std::vector<std::int64_t> cstart, cnext;
    edges_of(out->mesh, &cstart, &cnext);
    if (count == 0) return true;
    std::vector<char> seen(static_cast<std::size_t>(nC), 0);
    std::vector<std::int64_t> stack = {0};
    seen[0] = 1;
    while (!stack.empty()) {
        const std::int64_t v = stack.back();
        stack.pop_back();
        for (std::int64_t q = cstart[v]; q < cstart[v + 1]; ++q)
            if (!seen[cnext[q]]) {
                seen[cnext[q]] = 1;
                stack.push_back(cnext[q]);
            }
    }
    // Seeds of no triangle, or apart, are allowed when no kept one is: the
    // distances between kept ones need only the piece holding them.
    for (std::int64_t i = 0; i < count; ++i)
        if (!seen[i]) return false;
    return true;
}
